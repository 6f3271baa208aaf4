#pragma once
// The error log: one line per failure appended to a UTF-8 file, between
// start and stop marker lines. Components that can fail hold a logger (not
// owned) in their ErrorLogger property and pass their own LogError calls to
// it, with the four texts in this order: message, unit, location, action.
#include <QDateTime>
#include <QObject>
#include <QString>

#include "ZYRCrypt.h"

// At most this many characters of a text that came from outside (a peer's
// message, a value read from it) are quoted in one log entry.
inline constexpr qsizetype c_LogQuoteMax = 1024;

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
    // breaks, written \r and \n: an entry is one line. The file is
    // created readable and writable by its owner only. A file that
    // cannot be opened loses the entry and nothing is raised: callers log
    // from their exception handlers and must get control back.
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
    // Appends Line (scrambled, then UTF-8) at the end of the log file;
    // creates the file unless MustExist. False when nothing was written.
    bool Append(const QString &Line, bool MustExist) const;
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
