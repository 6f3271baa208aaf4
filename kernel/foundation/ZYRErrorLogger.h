#pragma once
// The error log: one line per failure appended to a UTF-8 file, between
// start and stop marker lines. Components that can fail hold a logger (not
// owned) in their ErrorLogger property and pass their own LogError calls to
// it, with the four texts in this order: message, unit, location, action.
//
// The log takes a known room on disk: a file that an entry would take past
// c_ErrorLogMaxBytes is moved aside to the same name with ".old" added (one
// older file, replaced in one step) and a new file begun.
//
// What the workstations cause (a stranger may send anything, and reconnect
// at will) goes through a TZYRPeerLog, per address: each kind of entry
// written once, then counted, whatever the address's connections; and all
// of it within one budget of the log's room (LogPeerError). The console's
// own entries are also kept in a file of their own (OwnLogFile) that
// nothing a workstation causes is written to: however the log is flooded,
// they stay.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

#include "ZYRCrypt.h"

class QTimer;

// At most this many characters of a text that came from outside (a peer's
// message, a value read from it) are quoted in one log entry.
inline constexpr qsizetype c_LogQuoteMax = 1024;
// The size (bytes) a log file never exceeds; with the one older file moved
// aside, a log takes at most twice this room.
inline constexpr qint64 c_ErrorLogMaxBytes = 4 * 1024 * 1024;
// Added to the log file's name to name the older file moved aside.
inline const QString c_ErrorLogOldSuffix = QStringLiteral(".old");
// At most this many characters of an entry's message are written.
inline constexpr qsizetype c_ErrorLogMessageMax = 16 * 1024;
// The file of the console's own entries: the log's name with this before
// its ".lgf" ("S2026-12.lgf" keeps them in "S2026-12.console.lgf"), or
// after it when the name has no ".lgf". It is bounded like the log, to this
// size, with its own older file.
inline const QString c_ErrorLogOwnInfix = QStringLiteral(".console");
inline constexpr qint64 c_ErrorLogOwnMaxBytes = 1024 * 1024;
// What the workstations cause may take this many bytes of the log at once,
// and this many again every c_PeerLogBudgetPeriod (given back evenly): a
// full log file takes them eight hours at least. Past it, their entries are
// counted and the number written once the budget allows again.
inline constexpr qint64 c_PeerLogBudget = 512 * 1024;
inline constexpr qint64 c_PeerLogBudgetPeriod = 3600 * 1000; // ms
// Entries lost because the log cannot be written are copied to the
// standard error, this many at most every c_LogRepeatInterval; the others
// only counted there.
inline constexpr int c_ErrorLogLostCopiesMax = 20;
// The longest time between two count lines of the console's own repeated
// failures (LogOwnRepeat).
inline constexpr qint64 c_OwnRepeatIntervalMax = 3600 * 1000; // ms

// Text from outside made fit for a log entry: on one line (CR, LF and the
// other control characters written as \r, \n, \xHH), cut after Max
// characters with the number of characters left out.
QString ZYRLogQuote(const QString &Text, qsizetype Max = c_LogQuoteMax);

class TZYRCustomErrorLogger : public QObject {
public:
    explicit TZYRCustomErrorLogger(QObject *aOwner = nullptr);
    // Writes the stop marker when a file is set.
    ~TZYRCustomErrorLogger() override;

    // Appends "[date time];message;unit;location;action;" when a file is
    // set, to the log and to the file of the console's own entries. The
    // texts are written as they are, ';' included, except line breaks,
    // written \r and \n: an entry is one line; a message longer than
    // c_ErrorLogMessageMax characters is cut. The files are created readable
    // and writable by their owner only. An entry that cannot be written is
    // copied to the standard error (cut and escaped as in the file, a few a
    // minute) and nothing is raised: callers log from their exception
    // handlers and must get control back.
    void LogError(const QString &Message, const QString &Unit, const QString &Location,
                  const QString &Action);
    // An entry a workstation caused: written to the log only, within the
    // workstations' budget (c_PeerLogBudget); past it, only counted. False
    // when not written.
    bool LogPeerError(const QString &Message, const QString &Unit, const QString &Location,
                      const QString &Action);

    // The console's own failure that may come again and again (a database
    // that refuses writes fails at every turn, whoever causes the turns):
    // the first of each kind (its unit, location, action and message) is
    // written as LogError writes it, the next ones counted, and their
    // number written ("Repeated <n> more times since first logged: <first
    // message>") c_LogRepeatInterval after the first repeat, then at
    // intervals doubling up to c_OwnRepeatIntervalMax: however long it
    // lasts, a kind takes a few lines an hour, and its first entry stays in
    // the console's own file for months. A kind quiet for
    // c_OwnRepeatIntervalMax is forgotten. Past c_LogRepeatKindsMax kinds,
    // the entries of further kinds are counted together.
    void LogOwnRepeat(const QString &Message, const QString &Unit, const QString &Location, const QString &Action);

    // Year "-" month ".lgf" of today, without leading zeros ("2027-1.lgf").
    QString AutoFileName() const;
    // The file of the console's own entries; empty while logging is off.
    QString OwnLogFile() const;
    void StartLog();
    void StopLog();

protected:
    QString LogFileValue() const { return fLogFile; }
    // Same name: nothing. Otherwise stops the current file, takes the new
    // name ("Auto" meaning AutoFileName, computed now) and starts it.
    void SetLogFileValue(const QString &Value);
    // The clock of the markers, the entries, the automatic name, the
    // workstations' budget and the pace of the copies to standard error.
    virtual QDateTime Now() const;

private:
    enum TZYRLogLine { llStart, llEntry, llStop };
    // Appends Line (scrambled, then UTF-8) at the end of the file aPath,
    // which never grows past aMax; creates the file, except for a stop
    // marker. False when nothing was written. A start marker or an entry
    // that would leave no room for the stop marker first moves the file
    // aside (an entry closes it with a stop marker and begins the new one
    // with a start marker); a file that cannot be moved aside keeps its
    // newest half instead.
    bool Append(const QString &aPath, qint64 aMax, const QString &Line, TZYRLogLine Kind) const;
    QByteArray Scrambled(const QString &Line) const;
    // The file moved aside, replacing the older one in one step (never
    // removed first); false when it is still there.
    bool MoveAside(const QString &aPath) const;
    // The file cut to its newest aKeep bytes, at a line's start.
    bool KeepNewest(const QString &aPath, qint64 aKeep) const;
    QString StartMarker() const;
    QString StopMarker() const;
    QString Stamp() const;
    QString EntryLine(const QString &Message, const QString &Unit, const QString &Location, const QString &Action) const;
    // An entry the log lost, copied to the standard error at a bounded pace.
    void Lost(const QString &aPath, const QString &aLine);
    void LostUncopied();
    // The workstations' budget given back for the time passed.
    void RefillPeerBudget();
    // Says how many of the workstations' entries the budget kept out
    // (charged to the budget), when it fits with aThen bytes more (any
    // room, or none, when negative); false when it does not.
    bool WritePeerShortfall(qint64 aThen);
    // The budget in bytes.
    qint64 PeerBudget() const { return fPeerBudget / c_PeerLogBudgetPeriod; }
    struct TZYROwnKind {
        QString Unit, Location, Action, First;
        qint64 Counted = 0;
        qint64 Due = -1;      // the count line, ms since the epoch by Now(); -1: none due
        qint64 Interval = 0;  // between two count lines
        qint64 LastSeen = 0;
    };
    // Writes the count lines due (all of them with aAll), forgets the
    // quiet kinds, and sets the timer for the next.
    void WriteOwnCounts(bool aAll);
    void WriteOwnCount(TZYROwnKind &aKind, qint64 aNow);
    // Nothing of it left to write, and not seen for c_OwnRepeatIntervalMax:
    // forgotten.
    static bool OwnKindQuiet(const TZYROwnKind &aKind, qint64 aNow);

    QString fLogFile;
    TZYRCrypt *fCrypt;
    // The file of the console's own entries was begun (start marker).
    bool fOwnStarted = false;
    // (in bytes times c_PeerLogBudgetPeriod: a millisecond gives back
    // c_PeerLogBudget of it, exactly, however often it is asked)
    qint64 fPeerBudget = c_PeerLogBudget * c_PeerLogBudgetPeriod;
    qint64 fPeerBudgetAt = 0; // ms since the epoch, by Now()
    qint64 fPeerKeptOut = 0;
    qint64 fLostWindow = -1; // ms since the epoch, by Now()
    int fLostCopies = 0;
    qint64 fLostUncopied = 0;
    std::map<QString, TZYROwnKind> fOwnKinds;
    TZYROwnKind fOwnOthers;
    QTimer *fOwnTimer = nullptr;
};

class TZYRErrorLogger : public TZYRCustomErrorLogger {
public:
    explicit TZYRErrorLogger(QObject *aOwner = nullptr) : TZYRCustomErrorLogger(aOwner) {}
    // The path of the log file; empty means logging is off.
    QString LogFile() const { return LogFileValue(); }
    void SetLogFile(const QString &Value) { SetLogFileValue(Value); }
};

// The least time (ms) between two count lines of one source.
inline constexpr int c_LogRepeatInterval = 60 * 1000;
// Kinds of entry one source has told apart; entries of further kinds are
// counted together.
inline constexpr int c_LogRepeatKindsMax = 64;
// Characters of a kind's first message quoted again in its count line.
inline constexpr qsizetype c_LogRepeatQuoteMax = 200;
// A kind is written again for a new connection of its address, at most
// this many times a repeat interval; then only counted.
inline constexpr int c_LogKindWritesMax = 4;
// Addresses a peer log follows one by one; the connections of further
// addresses are counted together, under c_PeerLogOtherAddresses.
inline constexpr int c_PeerLogAddressesMax = 256;
inline const QString c_PeerLogOtherAddresses = QStringLiteral("*");

// True while an error of the database is being handled (called from a
// catch block): what is logged then is the console's own failure, not the
// workstation's.
bool ZYRHandlingDatabaseError();

// What the workstations cause, in the error log, limited per address, not
// per connection. The first entry of each kind an address causes is
// written (again for a new connection of the address, c_LogKindWritesMax
// times an interval at most), the next ones counted. The counts of an
// address are written at most once every RepeatInterval, as one line a
// kind: "Repeated <n> more times from <source> since first logged: <first
// message>", the source being the connection the repeats came from, or
// "address <a> over <m> connections"; when a connection ends, at once if
// the address had no count line within the interval. An address's kinds
// and counts outlive its connections by RepeatInterval, then it is
// forgotten. The kind of an entry is the one its caller names, else its
// unit, location and action. The console's own failures met while serving
// an address (an error of the database) are the console's, whoever met
// them: they go to its logger's LogOwnRepeat, once per kind and message
// for the whole console. Lost while no logger is set.
class TZYRPeerLog : public QObject {
public:
    explicit TZYRPeerLog(QObject *aOwner = nullptr);
    // Writes the counts not written yet.
    ~TZYRPeerLog() override;

    // Not owned.
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value) { fErrorLogger = Value; }
    int RepeatInterval() const { return fInterval; }
    void SetRepeatInterval(int Msecs);

    // A connection from aAddress begins: aConnection gets its number; the
    // result is the address it is counted under (aAddress, or
    // c_PeerLogOtherAddresses when the log follows as many as it may).
    QString Opened(const QString &aAddress, quint64 &aConnection);
    // A connection counted under aKey ended.
    void Closed(const QString &aKey);
    // aSource names the connection in the count lines ("workstation
    // "PC-01" 192.168.0.5"); asked when it has its first entry counted.
    void LogError(const QString &aKey, quint64 aConnection, const std::function<QString()> &aSource,
                  const QString &aKind, const QString &aMessage, const QString &aUnit, const QString &aLocation,
                  const QString &aAction);
    // Writes the counts of aKey not written yet and forgets it.
    void Forget(const QString &aKey);
    // Entries of aKey counted and not written yet, of every kind.
    qint64 Counted(const QString &aKey) const;
    // The addresses followed now.
    int Followed() const { return int(fAddresses.size()); }

private:
    struct TZYRKind {
        QString Unit, Location, Action, First;
        qint64 Counted = 0;
        qint64 Connections = 0;        // connections whose entries were counted
        quint64 CountedConnection = 0; // the last of them
        QString CountedSource;         // and its name
        quint64 WrittenConnection = 0; // the connection of the last entry written
        int Writes = 0;                // entries written this interval
        size_t Order = 0;              // the counts are written in the order the kinds came
    };
    struct TZYRAddress {
        std::map<QString, TZYRKind> Kinds;
        // The entries of kinds past c_LogRepeatKindsMax, all counted.
        TZYRKind Others;
        int Open = 0;
        qint64 PendingSince = -1; // the first repeat counted since the last count lines
        qint64 LastCounts = -1;
        qint64 LastActive = 0;
        qint64 WritesSince = 0;
    };
    qint64 Elapsed() const;
    void Write(const QString &aMessage, const QString &aUnit, const QString &aLocation, const QString &aAction);
    // Writes the count of every kind that has one, and starts it again.
    void WriteCounts(const QString &aKey, TZYRAddress &aAddress);
    // Writes the counts due, forgets the addresses gone quiet, and sets
    // the timer for what comes next.
    void Sweep();
    void Due(qint64 aAt);

    QPointer<TZYRErrorLogger> fErrorLogger;
    std::map<QString, TZYRAddress> fAddresses;
    int fInterval = c_LogRepeatInterval;
    quint64 fConnections = 0;
    QTimer *fTimer = nullptr;
    qint64 fTimerDue = -1;
    qint64 fClockStart = 0;
};

// One source's share of the error log (a workstation's connection): its
// entries go through a TZYRPeerLog, its own one (the source alone) until it
// is attached to a shared one, where it counts as a connection of its
// address.
class TZYRLogOnce : public QObject {
public:
    explicit TZYRLogOnce(QObject *aOwner = nullptr);
    // Writes the counts not written yet of a source of its own.
    ~TZYRLogOnce() override;

    // Not owned.
    TZYRErrorLogger *ErrorLogger() const { return fOwnLog->ErrorLogger(); }
    void SetErrorLogger(TZYRErrorLogger *Value) { fOwnLog->SetErrorLogger(Value); }
    // Names the source in the count lines ("workstation "PC-01"
    // 192.168.0.5"); asked when it has an entry of a kind counted.
    void SetSource(const std::function<QString()> &Value) { fSource = Value; }
    // That of the log it writes into.
    int RepeatInterval() const;
    void SetRepeatInterval(int Msecs);
    // What follows is a new connection from aAddress, counted in aLog with
    // the address's other connections (aLog not owned; null: its own log).
    void Attach(TZYRPeerLog *aLog, const QString &aAddress);

    // Writes the entry when it is the first of its kind, counts it
    // otherwise. aKind names the kind; empty, the kind is the entry's unit,
    // location and action.
    void LogError(const QString &aKind, const QString &aMessage, const QString &aUnit, const QString &aLocation,
                  const QString &aAction);
    // The source is gone (or another takes its place). Of its own log: the
    // counts not written yet are written, and every kind is forgotten; of a
    // shared one: its connection ended.
    void Flush();
    // Entries counted and not written yet, of every kind (of the address,
    // when shared).
    qint64 Counted() const;

private:
    TZYRPeerLog *Log() const { return fSharedLog ? fSharedLog.data() : fOwnLog; }

    TZYRPeerLog *fOwnLog = nullptr;
    QPointer<TZYRPeerLog> fSharedLog;
    std::function<QString()> fSource;
    QString fKey;
    quint64 fConnection = 0;
    bool fOpen = false;
};
