#pragma once
// The error log: one line per failure appended to a UTF-8 file, between
// start and stop marker lines. Components that can fail hold a logger (not
// owned) in their ErrorLogger property and pass their own LogError calls to
// it, with the four texts in this order: message, unit, location, action.
//
// The log takes a known room on disk: a file that an entry would take past
// c_ErrorLogMaxBytes is moved aside to the same name with ".old" added (one
// older file, replacing the one there) and a new file begun. What one source
// that may say anything (a workstation's connection) logs goes through a
// TZYRLogOnce: each kind of entry written once, then counted.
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
    // set. The texts are written as they are, ';' included, except line
    // breaks, written \r and \n: an entry is one line; a message longer
    // than c_ErrorLogMessageMax characters is cut. The file is created
    // readable and writable by its owner only. A file that cannot be opened
    // loses the entry and nothing is raised: callers log from their
    // exception handlers and must get control back.
    void LogError(const QString &Message, const QString &Unit, const QString &Location,
                  const QString &Action);

    // Year "-" month ".lgf" of today, without leading zeros ("2027-1.lgf").
    QString AutoFileName() const;
    void StartLog();
    void StopLog();

protected:
    QString LogFileValue() const { return fLogFile; }
    // Same name: nothing. Otherwise stops the current file, takes the new
    // name ("Auto" meaning AutoFileName, computed now) and starts it.
    void SetLogFileValue(const QString &Value);
    // The clock of the markers, the entries and the automatic name.
    virtual QDateTime Now() const;

private:
    enum TZYRLogLine { llStart, llEntry, llStop };
    // Appends Line (scrambled, then UTF-8) at the end of the log file;
    // creates the file, except for a stop marker. False when nothing was
    // written. A start marker or an entry that would leave no room for the
    // stop marker within c_ErrorLogMaxBytes first moves the file aside (an
    // entry closes it with a stop marker and begins the new one with a start
    // marker); a file that cannot be moved aside loses the line.
    bool Append(const QString &Line, TZYRLogLine Kind) const;
    QByteArray Scrambled(const QString &Line) const;
    // The file moved aside, replacing the older one; false when it is still
    // there.
    bool MoveAside() const;
    QString StartMarker() const;
    QString StopMarker() const;
    QString Stamp() const;

    QString fLogFile;
    TZYRCrypt *fCrypt;
};

class TZYRErrorLogger : public TZYRCustomErrorLogger {
public:
    explicit TZYRErrorLogger(QObject *aOwner = nullptr) : TZYRCustomErrorLogger(aOwner) {}
    // The path of the log file; empty means logging is off.
    QString LogFile() const { return LogFileValue(); }
    void SetLogFile(const QString &Value) { SetLogFileValue(Value); }
};

// The least time (ms) between two count lines of one kind of entry.
inline constexpr int c_LogRepeatInterval = 60 * 1000;
// Kinds of entry one source has told apart; entries of further kinds are
// counted together.
inline constexpr int c_LogRepeatKindsMax = 64;
// Characters of a kind's first message quoted again in its count line.
inline constexpr qsizetype c_LogRepeatQuoteMax = 200;

// One source's share of the error log (a workstation's connection): the
// first entry of each kind is written, the next ones of that kind only
// counted. A kind's count is written at most once every RepeatInterval, and
// when the source goes (Flush), as one line with the kind's unit, location
// and action: "Repeated <n> more times from <source> since first logged:
// <first message>". Lost while no logger is set.
class TZYRLogOnce : public QObject {
public:
    explicit TZYRLogOnce(QObject *aOwner = nullptr);
    // Writes the counts not written yet.
    ~TZYRLogOnce() override;

    // Not owned.
    TZYRErrorLogger *ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZYRErrorLogger *Value) { fErrorLogger = Value; }
    // Names the source in the count lines ("workstation "PC-01"
    // 192.168.0.5"); asked when a kind's first entry is written.
    void SetSource(const std::function<QString()> &Value) { fSource = Value; }
    int RepeatInterval() const;
    void SetRepeatInterval(int Msecs);

    // Writes the entry when it is the first of its kind since the last
    // Flush, counts it otherwise. aKind names the kind; empty, the kind is
    // the entry's unit, location and action.
    void LogError(const QString &aKind, const QString &aMessage, const QString &aUnit, const QString &aLocation,
                  const QString &aAction);
    // The source is gone (or another takes its place): the counts not
    // written yet are written, and every kind is forgotten.
    void Flush();
    // Entries counted and not written yet, of every kind.
    qint64 Counted() const;

private:
    struct TZYRKind {
        QString Unit, Location, Action, First, Source;
        qint64 Counted = 0;
        size_t Order = 0; // the counts are written in the order the kinds came
    };
    // Writes the count of every kind that has one, and starts it again.
    void WriteCounts();
    void WriteCount(const TZYRKind &aKind, const QString &aText);

    QPointer<TZYRErrorLogger> fErrorLogger;
    std::function<QString()> fSource;
    std::map<QString, TZYRKind> fKinds;
    // The entries of kinds past c_LogRepeatKindsMax, all counted.
    TZYRKind fOthers;
    QTimer *fTimer = nullptr;
};
