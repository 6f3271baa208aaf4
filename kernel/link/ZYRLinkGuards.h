#pragma once
// What the console keeps to itself about its workstations, who may say
// anything: the texts of their messages made fit for the error log, the
// pace of their failed logins, and the sessions it saw cut by a dropped
// connection (the only ones a workstation may resume with a stored report).
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "ZYRCommon.h"

class QTimer;

// A message with the value of every line whose key names a secret
// ("AccountPassword", "UAt_APw", "SecretAnswer", "UAt_SAw", in any case)
// written "***". Lines end wherever the message reader ends them: CR LF,
// a lone CR or a lone LF. One pass over the text, however long.
QString ZYRMaskSecrets(const QString &aMessageText);
// A peer's message as a log entry quotes it: secrets masked, on one line,
// cut after c_LogQuoteMax characters.
QString ZYRQuotedMessage(const QString &aMessageText);

// Failed logins, ticket codes and recharge codes pay with time. Failures
// are counted by key: the address an attempt came from, whatever it tried;
// the account name it tried, from whatever address (letter case aside); and
// for ticket and recharge codes, the room as a whole. A key whose attempts
// failed c_LoginFreeFailures times waits c_LoginFirstDelay before its next
// attempt, then twice as long after each further failure, up to
// c_LoginMaxDelay; an attempt waits for each of its keys. A success clears
// the failures of the name it succeeded on, and of its address only those
// made with the same name or code (the failures of other names stay until
// they are forgotten). A key's count is forgotten c_LoginFailureMemory
// after its last failure. A key without failures is not held back, and
// other keys are never delayed by it; workstations behind one address (a
// router) share its pace. Accounts asked for by workstations are paced
// alike, by their address, in a throttle of their own.
inline constexpr int c_LoginFreeFailures = 3;
inline constexpr int c_LoginFirstDelay = 250;                 // ms
inline constexpr int c_LoginMaxDelay = 8000;                  // ms
inline constexpr qint64 c_LoginFailureMemory = 15 * 60 * 1000; // ms
// A paced address keeps at most this part of the room waiting (1 / n).
inline constexpr int c_PacedShareDivisor = 2;
// The ticket and recharge codes that the whole room may miss: a burst of
// c_RoomCodeMisses, then one more every c_RoomCodeMissInterval (180 an
// hour). A room's customers mistype a code now and then, far from this;
// guessing codes from many addresses at once gets no further: with 1,000
// tickets of 5 characters, a hit is expected once in 60,000 guesses, two
// weeks at 180 an hour. Past it, code attempts wait their turn, whatever
// their address.
inline constexpr int c_RoomCodeMisses = 100;
inline constexpr qint64 c_RoomCodeMissInterval = 20000; // ms
// At most this many addresses, and as many account names, are kept with
// their failures (those with the fewest failures go first, then those
// failed longest ago); an address tells its
// failures apart by the c_LoginMarksPerAddress names or codes it failed
// with last (older ones stay counted, and only time clears them).
inline constexpr int c_LoginKeysMax = 4096;
inline constexpr int c_LoginMarksPerAddress = 8;

class TZYRLoginThrottle : public QObject {
public:
    enum TZYRLoginOutcome { loNone, loRefused, loAccepted };
    // Runs the attempt and tells how it ended (loNone: no answer was due,
    // the counts stay).
    using TZYRAttempt = std::function<TZYRLoginOutcome()>;
    // What an attempt is paced by: its address, and the account name it
    // tries, or the ticket or recharge code it tries (Code true). No name
    // and no code: the address alone.
    struct TZYRLoginKeys {
        QString Address;
        QString Name;
        bool Code = false;
    };

    explicit TZYRLoginThrottle(QObject *aOwner = nullptr);

    // Queues the attempt that connection aConnection (its serial aSerial,
    // so a reused connection is another one) made with aKeys. Attempts run
    // from the event loop, after the current handler, one per turn; each
    // waits until none of its keys is held back by its failures. Of the
    // attempts free to run, those of the address with the fewest failures
    // go first, and among equals the first submitted: a customer waiting on
    // a name that others guess goes before the guessers, whose failures
    // count against their addresses. Every attempt runs in the end (an
    // address's failures are forgotten in time, and each connection waits
    // once at most). A connection has one attempt waiting at most. aRoom is the number of connections the console serves
    // (negative: no bound): a paced address has an attempt queued only
    // while fewer than PacedShare(aRoom) of its own wait, so that it never
    // fills the room however many connections it opens; an address that is
    // not paced is bounded only by its connections, whatever the others do.
    // False, and nothing queued, past either bound. The attempt should hold
    // only what it needs to run: it may wait long.
    bool Submit(const TZYRLoginKeys &aKeys, const void *aConnection, quint64 aSerial, const TZYRAttempt &aAttempt,
                int aRoom = -1);
    // The same, paced by its address alone.
    bool Submit(const QString &aPeer, const void *aConnection, quint64 aSerial, const TZYRAttempt &aAttempt,
                int aRoom = -1) {
        return Submit(TZYRLoginKeys{aPeer, QString(), false}, aConnection, aSerial, aAttempt, aRoom);
    }
    // The connection closed: its waiting attempt (whatever its serial) leaves
    // the queue without running.
    void Withdraw(const void *aConnection);
    // The wait before the next attempt after aFailures failures in a row.
    static int DelayFor(int aFailures);
    // The attempts a paced address may keep waiting in a room of aRoom.
    static int PacedShare(int aRoom) { return std::max(1, aRoom / c_PacedShareDivisor); }
    // Failures counted against address aPeer, and against account name aName.
    int Failures(const QString &aPeer) const;
    int NameFailures(const QString &aName) const;
    // Code misses the room may still make without waiting.
    int CodeMissesLeft() const;
    // Addresses and names kept with their failures.
    int KeysKept() const { return int(fAddresses.Size() + fNames.Size()); }
    // Attempts submitted and not run yet, of every address, and of aPeer.
    int Pending() const { return int(fWaiting.size()); }
    int Pending(const QString &aPeer) const;

private:
    // The failures of one key.
    struct TZYRPace {
        int Failures = 0;
        qint64 LastFailure = 0; // ms of fClock
        // (an address's failures by the name or code they were made with,
        // the latest last)
        std::vector<std::pair<QByteArray, int>> Marks;
    };
    // Keys with failures, the least recently failed first out.
    class TZYRPaceTable {
    public:
        // The key's pace, or null when it has no failures to remember.
        const TZYRPace *Find(const QByteArray &aKey, qint64 aNow) const;
        // The same, to change.
        TZYRPace *Edit(const QByteArray &aKey, qint64 aNow);
        // One more failure (a new key, in a full table, takes the place of
        // the one with the fewest failures, failed longest ago).
        TZYRPace &Fail(const QByteArray &aKey, qint64 aNow);
        void Erase(const QByteArray &aKey);
        // Forgets what is past memory.
        void Prune(qint64 aNow);
        size_t Size() const { return fPaces.size(); }

    private:
        std::map<QByteArray, std::pair<TZYRPace, std::list<QByteArray>::iterator>> fPaces;
        std::list<QByteArray> fOrder;
    };
    using TZYRSource = std::pair<const void *, quint64>;
    struct TZYRQueued {
        TZYRSource Source;
        QByteArray Address, Name, Mark; // Name empty: no name key
        bool Code = false;
        TZYRAttempt Attempt;
    };
    static int FailuresOf(const TZYRPace *aPace) { return aPace ? aPace->Failures : 0; }
    static qint64 ReadyAt(const TZYRPace *aPace) {
        return aPace ? aPace->LastFailure + DelayFor(aPace->Failures) : 0;
    }
    qint64 CodeDebt(qint64 aNow) const;
    // When aQueued may run (at or before aNow: now).
    qint64 ReadyAt(const TZYRQueued &aQueued, qint64 aNow) const;
    void Arm();
    void RunNext();
    void Prune(qint64 aNow);

    QElapsedTimer fClock;
    QTimer *fTimer = nullptr;
    qint64 fArmedFor = -1; // ms of fClock the timer fires at; -1: idle
    quint64 fNextSeq = 0;
    TZYRPaceTable fAddresses, fNames;
    // Misses owed by the room's codes, in ms of refill, as of fCodeDebtAt.
    qint64 fCodeDebt = 0, fCodeDebtAt = 0;
    // The waiting attempts in the order submitted, the source of each, and
    // how many each address has waiting.
    std::map<quint64, TZYRQueued> fWaiting;
    std::map<TZYRSource, quint64> fPending;
    std::map<QByteArray, int> fWaitingAt;
};

// A stored session may be resumed for this long after its connection
// dropped.
inline constexpr qint64 c_DroppedSessionResumeTime = 60 * 60 * 1000; // ms
// At most this many dropped sessions are remembered (the oldest go first).
inline constexpr int c_DroppedSessionsMax = 1024;

class TZYRDroppedSessions {
public:
    TZYRDroppedSessions();
    // The session of account or ticket aID was cut by the connection of
    // workstation aMachine at aAddress dropping (not by a logout).
    void Note(const QString &aMachine, const QString &aAddress, TZYRSessionType aType, quint32 aID);
    // True, and forgotten, when such a drop was noted for this workstation
    // (name without regard to case, and address) and record within
    // c_DroppedSessionResumeTime.
    bool Take(const QString &aMachine, const QString &aAddress, TZYRSessionType aType, quint32 aID);
    // The record was logged in again: no stored report resumes it any more.
    void Forget(TZYRSessionType aType, quint32 aID);
    int Count() const { return int(fDrops.size()); }

private:
    struct TZYRDrop {
        QString Machine;
        QString Address;
        TZYRSessionType Type = stNone;
        quint32 ID = 0;
        qint64 At = 0;
    };
    void Prune();

    QElapsedTimer fClock;
    std::vector<TZYRDrop> fDrops;
};
