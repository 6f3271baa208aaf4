#pragma once
// What the console keeps to itself about its workstations, who may say
// anything: the texts of their messages made fit for the error log, the
// pace of their failed logins, and the sessions it saw cut by a dropped
// connection (the only ones a workstation may resume with a stored report).
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "ZYRCommon.h"

// A message with the value of every line whose key names a secret
// ("AccountPassword", "UAt_APw", "SecretAnswer", "UAt_SAw", in any case)
// written "***". Lines end wherever the message reader ends them: CR LF,
// a lone CR or a lone LF. One pass over the text, however long.
QString ZYRMaskSecrets(const QString &aMessageText);
// A peer's message as a log entry quotes it: secrets masked, on one line,
// cut after c_LogQuoteMax characters.
QString ZYRQuotedMessage(const QString &aMessageText);

// Failed logins, ticket codes and recharge codes pay with time: an address
// whose attempts failed c_LoginFreeFailures times in a row waits
// c_LoginFirstDelay before its next attempt, then twice as long after each
// further failure, up to c_LoginMaxDelay. A success, or c_LoginFailureMemory
// without any attempt, clears the count. An address without failures is not
// held back, and other addresses are never delayed by it. Accounts asked for
// by workstations are paced alike, by a throttle of their own.
inline constexpr int c_LoginFreeFailures = 3;
inline constexpr int c_LoginFirstDelay = 250;                 // ms
inline constexpr int c_LoginMaxDelay = 8000;                  // ms
inline constexpr qint64 c_LoginFailureMemory = 15 * 60 * 1000; // ms
// A paced address keeps at most this part of the room waiting (1 / n).
inline constexpr int c_PacedShareDivisor = 2;

class TZYRLoginThrottle : public QObject {
public:
    enum TZYRLoginOutcome { loNone, loRefused, loAccepted };
    // Runs the attempt and tells how it ended (loNone: no answer was due,
    // the count stays).
    using TZYRAttempt = std::function<TZYRLoginOutcome()>;

    explicit TZYRLoginThrottle(QObject *aOwner = nullptr);

    // Queues the attempt that connection aConnection (its serial aSerial,
    // so a reused connection is another one) made from address aPeer. The
    // attempts of one address run from the event loop, after the current
    // handler, one per turn and in their order; each waits until the
    // address's delay after its last failure has passed. A connection has
    // one attempt waiting at most. aRoom is the number of connections the
    // console serves (negative: no bound): an address being paced has an
    // attempt queued only while fewer than PacedShare(aRoom) of its own
    // wait, so that it never fills the room however many connections it
    // opens; an address that is not paced is bounded only by its
    // connections, whatever the others do. False, and nothing queued, past
    // either bound. The attempt should hold only what it needs to run: it
    // may wait long.
    bool Submit(const QString &aPeer, const void *aConnection, quint64 aSerial, const TZYRAttempt &aAttempt,
                int aRoom = -1);
    // The connection closed: its waiting attempt (whatever its serial) leaves
    // the queue without running.
    void Withdraw(const void *aConnection);
    // The wait before the next attempt after aFailures failures in a row.
    static int DelayFor(int aFailures);
    // The attempts a paced address may keep waiting in a room of aRoom.
    static int PacedShare(int aRoom) { return std::max(1, aRoom / c_PacedShareDivisor); }
    // Failures in a row of aPeer.
    int Failures(const QString &aPeer) const;
    // Attempts submitted and not run yet, of every address, and of aPeer.
    int Pending() const { return int(fPending.size()); }
    int Pending(const QString &aPeer) const;

private:
    using TZYRSource = std::pair<const void *, quint64>;
    struct TZYRQueued {
        TZYRSource Source;
        TZYRAttempt Attempt;
    };
    struct TZYRPeer {
        int Failures = 0;
        qint64 ReadyAt = 0;  // ms of fClock
        qint64 LastSeen = 0; // ms of fClock
        bool Armed = false;
        std::deque<TZYRQueued> Waiting;
    };
    void Arm(const QString &aPeer);
    void RunNext(const QString &aPeer);
    void Prune(qint64 aNow);

    QElapsedTimer fClock;
    std::map<QString, TZYRPeer> fPeers;
    // Each waiting attempt, with the address it waits under.
    std::map<TZYRSource, QString> fPending;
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
