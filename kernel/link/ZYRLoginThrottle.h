#pragma once
// The pace of the workstations' failed logins, ticket codes and recharge
// codes, and what the console knows of the room's own workstations (where
// logins succeeded) that lets them through while strangers are held.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <utility>
#include <list>
#include <map>
#include <set>
#include <vector>

class QTimer;

// Failed logins, ticket codes and recharge codes pay with time. Failures
// are counted by key: the address an attempt came from, whatever it tried
// (every address is its own key, IPv6 ones too: on a café's network every
// workstation has an address of the same /64); the account name it tried,
// from whatever address (letter case aside), when the database has that
// account and its password was tried; and for ticket and recharge codes,
// the room as a whole. A key whose attempts failed c_LoginFreeFailures
// times waits c_LoginFirstDelay before its next attempt, then twice as
// long after each further failure, up to c_LoginMaxDelay; an attempt waits
// for each key that holds it. A success clears the failures its address
// made with the same name or code, there and, for those that reached it,
// in the name's count (the failures of other names, those other addresses
// made with the name, and those of the addresses left out of a full table,
// stay until they are forgotten). A key's count is forgotten
// c_LoginFailureMemory after its last failure, never sooner: a table of
// keys that is full takes no new key, whose failures are counted together
// with those of every other key left out (so a new address starts paced
// once strangers have filled the table of addresses, by changing
// addresses as often as they like). A workstation of the room always has
// a place of its own in the table of addresses.
//
// Who is not held back: a key without failures holds nobody. A workstation
// of the room (an address where an account or a ticket logged in within
// c_LoginHomeMemory; the throttle keeps these with the database it is
// given, so they outlive a restart of the console) is not held by the pace
// of a name, nor by the room's budget of code misses, when it was one
// before that name's or the room's run of failures began, or when the
// account or ticket it tries logged in there, and while it has failed
// fewer than c_LoginFreeFailures times itself on that name (on codes, in
// that run). A workstation that failed with more names or codes than it
// tells apart is not let through at all until its failures are forgotten.
// The misses it makes free of the room's budget add nothing to the room's
// debt. Nothing else lets an attempt through: what strangers try from
// addresses of their own stays bounded for the whole room, and their own
// logins make at most c_LoginHomesPerName addresses an account or ticket
// a workstation of the room, and none that earns an exemption from a run
// already under way. A first login from an address never seen, while
// strangers guess that name, waits behind them. Workstations behind one
// address (a router) share its pace. Accounts asked for by workstations are
// paced alike, by their address, in a throttle of their own.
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
// their address, but those of the room's workstations (above).
inline constexpr int c_RoomCodeMisses = 100;
inline constexpr qint64 c_RoomCodeMissInterval = 20000; // ms
// At most this many addresses are kept with their failures (and the
// room's workstations beside them), and this many account names (names
// exist only for the database's accounts); the failures of further keys
// are counted together. An address tells its failures apart by the
// c_LoginMarksPerAddress names or codes it failed with last (older ones
// stay counted, and only time clears them).
inline constexpr int c_LoginKeysMax = 4096;
inline constexpr int c_LoginNamesMax = 65536;
inline constexpr int c_LoginMarksPerAddress = 8;
// Where logins succeeded, remembered this long after the last one: at
// most c_LoginHomesPerName addresses an account or ticket (the latest),
// c_LoginKnownAddressesMax workstations of the room in all (what makes
// them is bounded by the accounts and tickets that log in, not by what a
// stranger's own account does), and c_LoginHomesSaved accounts and tickets
// in the file that keeps them across a restart (those that logged in
// last).
inline constexpr qint64 c_LoginHomeMemory = 24 * 3600 * 1000; // ms
inline constexpr int c_LoginHomesPerName = 4;
inline constexpr int c_LoginKnownAddressesMax = 4096;
inline constexpr int c_LoginHomesSaved = 4096;
// What was learnt is written this long after it was, at the latest (and
// when the throttle goes): a write waits for the disk, and a roomful of
// logins makes one.
inline constexpr int c_LoginHomesSaveDelay = 60000; // ms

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
    // Writes what it learnt and has not written yet.
    ~TZYRLoginThrottle() override;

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

    // The file where the room's workstations are kept (beside the
    // database): what it holds is read now, in place of what was known,
    // and what is learnt is written there (within c_LoginHomesSaveDelay,
    // and when the throttle goes). The same file again changes nothing; an
    // empty name keeps them in memory only. A file that cannot be read as
    // one of ours is taken as empty.
    void SetHomesFile(const QString &aFileName);
    QString HomesFile() const { return fHomesFile; }
    // Writes what was learnt now; false when the file could not be written.
    bool SaveHomes();

    // The wait before the next attempt after aFailures failures in a row.
    static int DelayFor(int aFailures);
    // The attempts a paced address may keep waiting in a room of aRoom.
    static int PacedShare(int aRoom) { return std::max(1, aRoom / c_PacedShareDivisor); }
    // The key an address is counted by: an IPv4 address (mapped into IPv6
    // or not) as it is, an IPv6 address whole.
    static QByteArray AddressKey(const QString &aAddress);
    // Failures counted against address aPeer (those of the keys left out,
    // for an address the full table does not hold), and against account
    // name aName.
    int Failures(const QString &aPeer) const;
    int NameFailures(const QString &aName) const;
    // Code misses the room may still make without waiting.
    int CodeMissesLeft() const;
    // aPeer is a workstation of the room.
    bool Known(const QString &aPeer) const;
    // Addresses and names kept with their failures, and workstations of
    // the room kept.
    int AddressesKept() const { return int(fAddresses.Size()); }
    int NamesKept() const { return int(fNames.Size()); }
    int HomesKept() const { return int(fKnown.size()); }
    // Attempts submitted and not run yet, of every address, and of aPeer.
    int Pending() const { return int(fWaiting.size()); }
    int Pending(const QString &aPeer) const;

private:
    // What a key counts: one address, one account name, one ticket or
    // recharge code, the room's budget of code misses, or every address
    // left out of a full table.
    enum class TZYRKeyKind : char { Address, Name, Code, Room, LeftOut };
    using TZYRKey = std::pair<TZYRKeyKind, QByteArray>;
    static QByteArray KeyOf(TZYRKeyKind aKind, const QString &aText);

    // An address's failures with one name or code, and those of them that
    // reached the name's count.
    struct TZYRMark {
        QByteArray Key;
        int Failures = 0;
        int Named = 0;
    };
    // The failures of one key.
    struct TZYRPace {
        int Failures = 0;
        qint64 RunStart = 0, LastFailure = 0; // ms of fClock
        // (an address's failures by the name or code they were made with,
        // the latest last; MarksLost once older ones had to go)
        std::vector<TZYRMark> Marks;
        bool MarksLost = false;
        const TZYRMark *MarkOf(const QByteArray &aKey) const;
    };
    // Keys with failures, the least recently failed first out; past its
    // size (and for the keys that may have a reserved place, past the
    // reserve too), the failures of further keys go to one pace of them all.
    class TZYRPaceTable {
    public:
        TZYRPaceTable(size_t aMax, size_t aReserve) : fMax(aMax), fReserve(aReserve) {}
        // The key's pace, or null when it has no failures to remember; the
        // pace of the keys left out for a key the table does not hold while
        // it is full (for aReserved, full with the reserve).
        const TZYRPace *Find(const QByteArray &aKey, qint64 aNow, bool aReserved = false) const;
        // The key's own pace (not that of the keys left out); null when it
        // has none.
        const TZYRPace *Own(const QByteArray &aKey, qint64 aNow) const;
        TZYRPace *Own(const QByteArray &aKey, qint64 aNow) {
            return const_cast<TZYRPace *>(std::as_const(*this).Own(aKey, aNow));
        }
        // One more failure.
        TZYRPace &Fail(const QByteArray &aKey, qint64 aNow, bool aReserved = false);
        // The key's own pace is forgotten.
        void Erase(const QByteArray &aKey);
        // Forgets what is past memory.
        void Prune(qint64 aNow);
        size_t Size() const { return fPaces.size(); }
        // The key has a pace of its own.
        bool Holds(const QByteArray &aKey) const { return fPaces.count(aKey) != 0; }

    private:
        bool Full(bool aReserved) const { return fPaces.size() >= fMax + (aReserved ? fReserve : 0); }
        static const TZYRPace *Live(const TZYRPace &aPace, qint64 aNow);

        size_t fMax, fReserve;
        std::map<QByteArray, std::pair<TZYRPace, std::list<QByteArray>::iterator>> fPaces;
        std::list<QByteArray> fOrder;
        TZYRPace fLeftOut;
    };
    // A workstation of the room: since when (without a break), how many
    // accounts and tickets logged in there lately, and the codes it missed
    // in the run of misses that began at MissRun.
    struct TZYRKnown {
        qint64 First = 0; // ms of fClock
        int Homes = 0;
        qint64 MissRun = -1;
        int Misses = 0;
    };
    // Where an account or ticket logged in (address keys, the latest
    // last, with when).
    using TZYRHomes = std::vector<std::pair<QByteArray, qint64>>;
    using TZYRSource = std::pair<const void *, quint64>;
    struct TZYRQueued {
        TZYRSource Source;
        // Name: the account name's key, empty for none; Mark: the name's or
        // code's key (the account or ticket it logs in).
        QByteArray Address, Name, Mark;
        bool Code = false;
        TZYRAttempt Attempt;
    };
    using TZYRWaiting = std::map<quint64, TZYRQueued>;
    static int FailuresOf(const TZYRPace *aPace) { return aPace ? aPace->Failures : 0; }
    static qint64 ReadyAt(const TZYRPace *aPace) {
        return aPace ? aPace->LastFailure + DelayFor(aPace->Failures) : 0;
    }
    qint64 CodeDebt(qint64 aNow) const;
    // The misses past the room's budget (one more must fit); > 0: held.
    qint64 CodeOverBudget(qint64 aNow) const;
    const TZYRKnown *KnownAt(const QByteArray &aAddress) const;
    // The pace of address aKey: its own, or that of the addresses left out.
    const TZYRPace *AddressPace(const QByteArray &aKey, qint64 aNow) const;
    // aQueued's account or ticket logged in at its address.
    bool Home(const TZYRQueued &aQueued, qint64 aNow) const;
    // aQueued comes from a workstation of the room that a run of failures
    // begun at aRunStart does not hold (names).
    bool NameFree(const TZYRQueued &aQueued, const TZYRPace *aName, qint64 aNow) const;
    // The same for the room's budget of code misses.
    bool CodeFree(const TZYRQueued &aQueued, qint64 aNow) const;
    // When aQueued may run (at or before aNow: now), and the keys that
    // pace it (to aHeldBy).
    qint64 ReadyAt(const TZYRQueued &aQueued, qint64 aNow, std::vector<TZYRKey> *aHeldBy = nullptr) const;
    // The walk over the waiting attempts, in the order submitted: the
    // first free to run (Next), else the soonest time one may (Soonest).
    struct TZYRPick {
        TZYRWaiting::iterator Next;
        qint64 Soonest;
    };
    TZYRPick Pick(qint64 aNow);
    // The timer is set for the next attempt due, if it is not due sooner.
    void Arm();
    // The timer fired: the attempt picked runs and its outcome is counted.
    void RunNext();
    void Failed(const TZYRQueued &aQueued, TZYRLoginOutcome aOutcome, bool aFreeMiss, qint64 aNow);
    void Succeeded(const TZYRQueued &aQueued, qint64 aNow);
    // aIdentity (an account's or ticket's key, aCode for a ticket's) logged
    // in at aAddress.
    void AddHome(const QByteArray &aIdentity, bool aCode, const QByteArray &aAddress, qint64 aNow);
    void DropHome(const QByteArray &aAddress);
    void Prune(qint64 aNow);
    void PruneHomes(qint64 aNow);
    void LoadHomes();
    void HomesChanged();

    QElapsedTimer fClock;
    QTimer *fTimer = nullptr, *fSaveTimer = nullptr;
    qint64 fArmedFor = -1; // ms of fClock the timer fires at; -1: idle
    quint64 fNextSeq = 0;
    TZYRPaceTable fAddresses{size_t(c_LoginKeysMax), size_t(c_LoginKnownAddressesMax)};
    TZYRPaceTable fNames{size_t(c_LoginNamesMax), 0};
    // Misses owed by the room's codes, in ms of refill, as of fCodeDebtAt;
    // the run of misses owed began at fCodeRunStart.
    qint64 fCodeDebt = 0, fCodeDebtAt = 0, fCodeRunStart = -1;
    // Where each account and ticket logged in, and the room's workstations
    // that makes.
    std::map<QByteArray, TZYRHomes> fHomes;
    // Those of them that are tickets': a code is a secret, and its digest
    // (of a few characters) is never written.
    std::set<QByteArray> fCodeHomes;
    std::map<QByteArray, TZYRKnown> fKnown;
    qint64 fHomesPruned = 0;
    QString fHomesFile;
    bool fHomesDirty = false;
    // The waiting attempts in the order submitted, the source of each, and
    // how many each address has waiting.
    TZYRWaiting fWaiting;
    std::map<TZYRSource, quint64> fPending;
    std::map<QByteArray, int> fWaitingAt;
};
