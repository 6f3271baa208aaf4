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
// are counted by key: the address an attempt came from, whatever it tried
// (an IPv6 address by its /64, the network one machine holds); the account
// name it tried, from whatever address (letter case aside), when the
// database has that account and its password was tried; and for ticket
// and recharge codes, the room as a whole. A key whose attempts failed
// c_LoginFreeFailures times waits c_LoginFirstDelay before its next
// attempt, then twice as long after each further failure, up to
// c_LoginMaxDelay; an attempt waits for each key that holds it. A success
// clears the failures its address made with the same name or code, there
// and in the name's count (the failures of other names, those other
// addresses made with the name, and those of the addresses left out of a
// full table, stay until they are forgotten). A key's count is forgotten
// c_LoginFailureMemory after its last failure, never sooner: a table of
// keys that is full takes no new key, whose failures are counted together
// with those of every other key left out (so a new address starts paced
// once strangers have filled the table of addresses).
//
// Who is not held back: a key without failures holds nobody; an address
// where an account logged in before is that account's customer, not held
// by the pace of its name while the address has failed on that name fewer
// than c_LoginFreeFailures times; an address where anything logged in
// before the room's code misses began is not held by the room's budget of
// code misses while it has missed fewer than c_LoginFreeFailures codes
// since they began. Nothing else lets an attempt through: what strangers
// try from addresses of their own stays bounded for the whole room.
// Workstations behind one address (a router) share its pace. Accounts
// asked for by workstations are paced alike, by their address, in a
// throttle of their own.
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
// their address, but those of the room's known workstations (above).
inline constexpr int c_RoomCodeMisses = 100;
inline constexpr qint64 c_RoomCodeMissInterval = 20000; // ms
// At most this many addresses are kept with their failures, and this many
// account names (names exist only for the database's accounts); the
// failures of further keys are counted together. An address tells its
// failures apart by the c_LoginMarksPerAddress names or codes it failed
// with last (older ones stay counted, and only time clears them).
inline constexpr int c_LoginKeysMax = 4096;
inline constexpr int c_LoginNamesMax = 65536;
inline constexpr int c_LoginMarksPerAddress = 8;
// Where logins succeeded, remembered this long after the last one: at
// most c_LoginHomesPerName addresses an account (the latest), and
// c_LoginKnownAddressesMax addresses where anything did (a full table
// takes no new one). Each known address may miss c_LoginFreeFailures codes
// past the room's budget in one run of misses, so strangers who made their
// addresses known with a login of their own get at most that many times
// c_LoginKnownAddressesMax misses more, once, before the budget is
// whole again.
inline constexpr qint64 c_LoginHomeMemory = 24 * 3600 * 1000; // ms
inline constexpr int c_LoginHomesPerName = 4;
inline constexpr int c_LoginKnownAddressesMax = 512;

class TZYRLoginThrottle : public QObject {
public:
    // How an attempt ended: no answer was due (the counts stay); refused
    // after its secret was tried on a record the database has (its name,
    // its address and, for a code, the room count a failure); refused
    // without that (a name the database does not have, an account in use:
    // its address alone, and for a code the room); accepted.
    enum TZYRLoginOutcome { loNone, loRefused, loRefusedUntried, loAccepted };
    // Runs the attempt and tells how it ended.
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
    // waits until none of the keys that hold it is held back by its
    // failures. Of the attempts free to run, the first submitted goes
    // first: attempts held by one key run in the order they came. Every
    // attempt runs in the end (failures are forgotten in time, and each
    // connection waits once at most). A connection has one attempt waiting
    // at most. aRoom is the number of connections the console serves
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
    // The key an address is counted by: an IPv4 address (mapped into IPv6
    // or not) as it is, an IPv6 address by its first 64 bits.
    static QByteArray AddressKey(const QString &aAddress);
    // Failures counted against address aPeer (those of the keys left out,
    // for an address the full table does not hold), and against account
    // name aName.
    int Failures(const QString &aPeer) const;
    int NameFailures(const QString &aName) const;
    // Code misses the room may still make without waiting.
    int CodeMissesLeft() const;
    // Addresses and names kept with their failures, and addresses kept
    // where logins succeeded.
    int AddressesKept() const { return int(fAddresses.Size()); }
    int NamesKept() const { return int(fNames.Size()); }
    int HomesKept() const { return int(fHomes.size() + fKnown.size()); }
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
        int MarkOf(const QByteArray &aMark) const;
    };
    // Keys with failures, the least recently failed first out; past its
    // size, the failures of further keys go to one pace of them all.
    class TZYRPaceTable {
    public:
        explicit TZYRPaceTable(size_t aMax) : fMax(aMax) {}
        // The key's pace, or null when it has no failures to remember; the
        // pace of the keys left out for a key the table does not hold while
        // it is full.
        const TZYRPace *Find(const QByteArray &aKey, qint64 aNow) const;
        // The key's own pace (not that of the keys left out), to change;
        // null when it has none.
        TZYRPace *Own(const QByteArray &aKey, qint64 aNow);
        // One more failure.
        TZYRPace &Fail(const QByteArray &aKey, qint64 aNow);
        // The key's own pace is forgotten.
        void Erase(const QByteArray &aKey);
        // Forgets what is past memory.
        void Prune(qint64 aNow);
        size_t Size() const { return fPaces.size(); }
        // The key has a pace of its own.
        bool Holds(const QByteArray &aKey) const { return fPaces.count(aKey) != 0; }

    private:
        bool Full() const { return fPaces.size() >= fMax; }
        const TZYRPace *Live(const TZYRPace &aPace, qint64 aNow) const;

        size_t fMax;
        std::map<QByteArray, std::pair<TZYRPace, std::list<QByteArray>::iterator>> fPaces;
        std::list<QByteArray> fOrder;
        TZYRPace fLeftOut;
    };
    // An address where logins succeeded.
    struct TZYRKnown {
        qint64 First = 0, Last = 0; // ms of fClock
        // Codes it missed in the run of misses that began at MissRun.
        qint64 MissRun = -1;
        int Misses = 0;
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
    // The pace of address aKey: its own, or that of the addresses left out
    // for a new one (not for a known address).
    const TZYRPace *AddressPace(const QByteArray &aKey, qint64 aNow) const;
    bool Known(const QByteArray &aKey, qint64 aNow) const;
    // The address of aQueued's customer for its name: an account that
    // logged in there, and few failures of it there.
    bool Home(const TZYRQueued &aQueued, const TZYRPace *aAddress, qint64 aNow) const;
    // A known address free of the room's code budget.
    bool CodeFree(const TZYRQueued &aQueued, qint64 aNow) const;
    // When aQueued may run (at or before aNow: now), and the keys that
    // pace it (to aHeldBy).
    qint64 ReadyAt(const TZYRQueued &aQueued, qint64 aNow, std::vector<QByteArray> *aHeldBy = nullptr) const;
    // The first attempt free to run (to aNext, when given), else the
    // soonest time one may.
    qint64 Walk(qint64 aNow, std::map<quint64, TZYRQueued>::iterator *aNext);
    void Succeeded(const TZYRQueued &aQueued, qint64 aNow);
    void Arm();
    void RunNext();
    void Prune(qint64 aNow);

    QElapsedTimer fClock;
    QTimer *fTimer = nullptr;
    qint64 fArmedFor = -1; // ms of fClock the timer fires at; -1: idle
    quint64 fNextSeq = 0;
    TZYRPaceTable fAddresses{size_t(c_LoginKeysMax)}, fNames{size_t(c_LoginNamesMax)};
    // Misses owed by the room's codes, in ms of refill, as of fCodeDebtAt;
    // the run of misses owed began at fCodeRunStart.
    qint64 fCodeDebt = 0, fCodeDebtAt = 0, fCodeRunStart = -1;
    // Where each account logged in (address keys, the latest last, with
    // when), and the addresses where anything did.
    std::map<QByteArray, std::vector<std::pair<QByteArray, qint64>>> fHomes;
    std::map<QByteArray, TZYRKnown> fKnown;
    qint64 fHomesPruned = 0;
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
