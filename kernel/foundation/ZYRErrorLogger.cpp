/*
 * Writes error entries to scrambled log files of limited size and keeps repeated errors from
 * filling them. A connection reports through TZYRLogOnce to a TZYRPeerLog, which writes the first
 * entries of a kind for an address and counts the rest until a timer or the end of a connection
 * turns the counts into one line. Those lines pass through LogPeerError, which holds them to a
 * byte budget, while database errors are counted for the whole console by LogOwnRepeat. LogError
 * writes to the main log and to a second log of the console's own entries. Nothing is written
 * while no log file is set.
 */
#include "ZYRErrorLogger.h"
#include "ZYRCommon.h"
#include "ZYRDateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <vector>

#include "ZYRSqlite.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
// Room (bytes) every line but the stop marker leaves at the end of a full
// file, for the stop marker (some 40 bytes, whatever the date).
constexpr qint64 kStopRoom = 64;

// What a text cut after some characters says of the rest.
QString MoreCharacters(qsizetype aLeftOut) { return QStringLiteral("...(%1 more characters)").arg(aLeftOut); }

// Appends the bytes at the end of the file, creating it readable and
// writable by its owner only (a log may quote what peers sent).
bool WriteBytes(const QString &aPath, const QByteArray &aBytes) {
    // The file is opened and closed for each write, so no handle stays on a file that MoveAside
    // renames between two lines.
    QFile file(aPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const bool ok = file.write(aBytes) == aBytes.size();
    file.close();
    return ok;
}

// CR and LF written as the two characters \r and \n.
QString OneLine(const QString &Text) {
    if (!Text.contains(QLatin1Char('\r')) && !Text.contains(QLatin1Char('\n')))
        return Text;
    QString out = Text;
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}

// The folder part of a path, "" when it has none.
QString FolderOf(const QString &Path) {
    // "logs/a.lgf" gives "logs", "/a.lgf" gives "/" and "a.lgf" gives "".
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : Path.left(slash);
}
}

// Max counts characters of Text, not of the result, which can grow up to six times longer when
// control characters are spelled out. A negative Max is taken as 0.
QString ZYRLogQuote(const QString &Text, qsizetype Max) {
    const qsizetype n = std::min(Text.size(), std::max<qsizetype>(Max, 0));
    QString out;
    out.reserve(n + 32);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        const char16_t u = c.unicode();
        if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029) {
            // (written digit by digit: a peer's text may hold a thousand)
            static const char digits[] = "0123456789abcdef";
            out += QLatin1String("\\x");
            // Codes above 0xFF get four digits and the others two: U+2028 becomes \x2028 and the
            // escape character 0x1B becomes \x1b.
            if (u > 0xFF) {
                out += QLatin1Char(digits[(u >> 12) & 0xF]);
                out += QLatin1Char(digits[(u >> 8) & 0xF]);
            }
            out += QLatin1Char(digits[(u >> 4) & 0xF]);
            out += QLatin1Char(digits[u & 0xF]);
        } else
            out += c;
    }
    // A text of 10 characters with Max 4 ends in "...(6 more characters)".
    if (n < Text.size())
        out += MoreCharacters(Text.size() - n);
    return out;
}

TZYRCustomErrorLogger::TZYRCustomErrorLogger(QObject *aOwner)
    : QObject(aOwner), fCrypt(new TZYRCrypt(this)) {
    fCrypt->SetCryptAlgorythm(caInvert);
}

// StopLog has to run while the file name is still set, as it writes the waiting counts and the
// stop markers there. It also reports uncopied losses, so the last call then finds a count of zero
// and prints nothing.
TZYRCustomErrorLogger::~TZYRCustomErrorLogger() {
    if (!fLogFile.isEmpty())
        StopLog();
    LostUncopied();
}

QDateTime TZYRCustomErrorLogger::Now() const { return QDateTime::currentDateTime(); }

QString TZYRCustomErrorLogger::Stamp() const { return ZYRDateTime::DateTimeToStr(Now()); }

// March 2024 gives "2024-3.lgf": the month has no leading zero.
QString TZYRCustomErrorLogger::AutoFileName() const {
    const QDate today = Now().date();
    return QString::number(today.year()) + QLatin1Char('-') + QString::number(today.month()) +
           QStringLiteral(".lgf");
}

// Encrypt changes the text in place, so it works on a copy. Size checks must use the bytes
// returned here, since UTF-8 can take more bytes than the line has characters. KeepNewest looks
// for '\n' in such bytes, so its cut depends on line ends coming through the scrambling.
QByteArray TZYRCustomErrorLogger::Scrambled(const QString &Line) const {
    QString text = Line;
    fCrypt->Encrypt(text);
    return text.toUtf8();
}

QString TZYRCustomErrorLogger::StartMarker() const {
    return QStringLiteral("[ZYR2-LOGSTART=") + Stamp() + QLatin1Char(']') + kCrLf;
}

QString TZYRCustomErrorLogger::StopMarker() const {
    return QStringLiteral("[ZYR2-LOGSTOP=") + Stamp() + QLatin1Char(']') + kCrLf + kCrLf;
}

// The infix goes before the extension, which keeps its own upper or lower case. A name without
// ".lgf" gets the infix at its end.
QString TZYRCustomErrorLogger::OwnLogFile() const {
    if (fLogFile.isEmpty())
        return QString();
    static const QLatin1String ext(".lgf");
    if (fLogFile.endsWith(ext, Qt::CaseInsensitive))
        return fLogFile.chopped(ext.size()) + c_ErrorLogOwnInfix + fLogFile.right(ext.size());
    return fLogFile + c_ErrorLogOwnInfix;
}

bool TZYRCustomErrorLogger::MoveAside(const QString &aPath) const {
    // rename(2) replaces the older file in one step: a rename that fails
    // leaves it as it was (QFile::rename would refuse an existing target,
    // and removing it first would lose it when the rename then fails).
    const QByteArray from = QFile::encodeName(aPath), to = QFile::encodeName(aPath + c_ErrorLogOldSuffix);
    return std::rename(from.constData(), to.constData()) == 0;
}

// Shortens the file in place to at most its last aKeep bytes. A file already that small is left
// alone and counts as success.
bool TZYRCustomErrorLogger::KeepNewest(const QString &aPath, qint64 aKeep) const {
    QFile file(aPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    if (size <= aKeep)
        return true;
    if (!file.seek(size - aKeep))
        return false;
    // The read can begin in the middle of a line, so everything up to the first '\n' is dropped.
    // With a size of 1000, aKeep 400 and that '\n' at index 30, reading starts at 600 and 369
    // bytes remain. A tail without any '\n' leaves an empty file.
    QByteArray tail = file.read(aKeep);
    const qsizetype lineStart = tail.indexOf('\n');
    tail = lineStart < 0 ? QByteArray() : tail.mid(lineStart + 1);
    // The tail is written over the front first and the file is cut only after that succeeded.
    return file.seek(0) && file.write(tail) == tail.size() && file.resize(tail.size());
}

// Every line reaches its file through here, and this is where a full file is replaced. False means
// that the line was not written, and the callers that pass entries then hand it to Lost.
bool TZYRCustomErrorLogger::Append(const QString &aPath, qint64 aMax, const QString &Line, TZYRLogLine Kind) const {
    const QFileInfo info(aPath);
    // A stop marker never creates a file just to close it.
    if (Kind == llStop && !info.exists())
        return false;
    const QByteArray bytes = Scrambled(Line);
    // The stop marker has its room kept by every other line.
    if (Kind != llStop && info.isFile() && info.size() > 0 && info.size() + bytes.size() + kStopRoom > aMax) {
        // The stop marker only while it fits.
        const QByteArray stop = Scrambled(StopMarker());
        if (Kind == llEntry && info.size() + stop.size() <= aMax)
            WriteBytes(aPath, stop);
        // A file that cannot be moved aside keeps its newest entries: its
        // older half goes.
        if (!MoveAside(aPath) && !KeepNewest(aPath, aMax / 2))
            return false;
        // Only an entry needs this marker in front of it: a line of kind llStart is itself the
        // start marker.
        if (Kind == llEntry && !WriteBytes(aPath, Scrambled(StartMarker())))
            return false;
    }
    return WriteBytes(aPath, bytes);
}

// The old log is stopped before the name changes, because StopLog writes to whatever fLogFile
// names. The automatic name is worked out once, here. Setting c_AutoFileName again is compared
// with the worked-out name, so it stops and restarts the log.
void TZYRCustomErrorLogger::SetLogFileValue(const QString &Value) {
    if (Value == fLogFile)
        return;
    if (!fLogFile.isEmpty())
        StopLog();
    fLogFile = (Value == c_AutoFileName) ? AutoFileName() : Value;
    // The own log gets its start marker only with its first entry, in LogError.
    fOwnStarted = false;
    if (!fLogFile.isEmpty())
        StartLog();
}

void TZYRCustomErrorLogger::StartLog() {
    if (fLogFile.isEmpty())
        return;
    const QString folder = FolderOf(fLogFile);
    // One level only: the last folder of the path, when its parent exists.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        // Clearing the name turns logging off, since the logging methods return at once on an
        // empty name.
        fLogFile.clear();
        return;
    }
    Append(fLogFile, c_ErrorLogMaxBytes, StartMarker(), llStart);
}

// The order matters: the waiting counts are entries and must come before the stop markers. Writing
// them can also start the own log, so fOwnStarted is looked at only afterwards. The file name
// stays set.
void TZYRCustomErrorLogger::StopLog() {
    if (fLogFile.isEmpty())
        return;
    // -1 means that no entry follows, so the line is written even when the budget is used up.
    if (fPeerKeptOut > 0)
        WritePeerShortfall(-1);
    WriteOwnCounts(true);
    LostUncopied();
    Append(fLogFile, c_ErrorLogMaxBytes, StopMarker(), llStop);
    if (fOwnStarted)
        Append(OwnLogFile(), c_ErrorLogOwnMaxBytes, StopMarker(), llStop);
    fOwnStarted = false;
}

// Builds "[time];message;unit;location;action;" and a line end. Line breaks inside the fields are
// spelled out, so one entry stays one line.
QString TZYRCustomErrorLogger::EntryLine(const QString &Message, const QString &Unit, const QString &Location,
                                         const QString &Action) const {
    const QChar sep = QLatin1Char(';');
    QString message = OneLine(Message);
    // The limit applies after line breaks were spelled out, so each of them counts as two
    // characters.
    if (message.size() > c_ErrorLogMessageMax)
        message = message.left(c_ErrorLogMessageMax) + MoreCharacters(message.size() - c_ErrorLogMessageMax);
    return QLatin1Char('[') + Stamp() + QLatin1Char(']') + sep + message + sep + OneLine(Unit) + sep +
           OneLine(Location) + sep + OneLine(Action) + sep + kCrLf;
}

void TZYRCustomErrorLogger::LogError(const QString &Message, const QString &Unit,
                                     const QString &Location, const QString &Action) {
    if (fLogFile.isEmpty())
        return;
    const QString line = EntryLine(Message, Unit, Location, Action);
    if (!Append(fLogFile, c_ErrorLogMaxBytes, line, llEntry))
        Lost(fLogFile, line);
    const QString own = OwnLogFile();
    // A start marker that could not be written is tried again with the next entry.
    if (!fOwnStarted)
        fOwnStarted = Append(own, c_ErrorLogOwnMaxBytes, StartMarker(), llStart);
    if (!Append(own, c_ErrorLogOwnMaxBytes, line, llEntry))
        Lost(own, line);
}

// Writes to the main log only, so entries caused by peers never take room in the console's own
// log. Returns true only when the entry is in the file.
bool TZYRCustomErrorLogger::LogPeerError(const QString &Message, const QString &Unit, const QString &Location,
                                         const QString &Action) {
    if (fLogFile.isEmpty())
        return false;
    const QString line = EntryLine(Message, Unit, Location, Action);
    // The cost is the size in the file, after scrambling, not the length of the text.
    const qint64 bytes = Scrambled(line).size();
    RefillPeerBudget();
    // (the line that says how many were kept out is paid for first; it is
    // made only once the entry itself would fit)
    if (bytes > PeerBudget() || (fPeerKeptOut > 0 && !WritePeerShortfall(bytes))) {
        ++fPeerKeptOut;
        return false;
    }
    // The budget is held in bytes times the period in milliseconds, so a byte costs
    // c_PeerLogBudgetPeriod units. It is paid before the write and not given back if that fails.
    fPeerBudget -= bytes * c_PeerLogBudgetPeriod;
    if (!Append(fLogFile, c_ErrorLogMaxBytes, line, llEntry)) {
        Lost(fLogFile, line);
        return false;
    }
    return true;
}

// Adds the share earned since the last call, up to one full budget. With 1000 bytes per 60000 ms,
// 6 ms earn 6000 units, a tenth of a byte, which whole bytes would round away.
void TZYRCustomErrorLogger::RefillPeerBudget() {
    const qint64 now = Now().toMSecsSinceEpoch();
    const qint64 passed = now - fPeerBudgetAt;
    // The new time is kept even when the clock went back, so earning goes on from there instead of
    // waiting for the old time to return.
    fPeerBudgetAt = now;
    // (a clock set back gives nothing)
    if (passed <= 0)
        return;
    const qint64 full = c_PeerLogBudget * c_PeerLogBudgetPeriod;
    // A whole period or more gives the full budget without multiplying, so a very long gap cannot
    // overflow.
    fPeerBudget = passed >= c_PeerLogBudgetPeriod ? full : std::min(full, fPeerBudget + passed * c_PeerLogBudget);
}

// aThen is the size of the entry that is to follow, or negative for none. With 2000 bytes left, a
// line of 200 and an entry of 1900, it returns false, writes nothing and the count goes on. It
// returns true even if the file cannot be written, as the line then goes to Lost.
bool TZYRCustomErrorLogger::WritePeerShortfall(qint64 aThen) {
    const QString line = EntryLine(QStringLiteral("%1 entries caused by workstations were not written: their share of "
                                                  "the log (%2 bytes an hour) was used up")
                                       .arg(fPeerKeptOut)
                                       .arg(c_PeerLogBudget * 3600 * 1000 / c_PeerLogBudgetPeriod),
                                   QStringLiteral("ZYRErrorLogger"), QStringLiteral("TZYRCustomErrorLogger.LogPeerError"),
                                   QStringLiteral("Log"));
    const qint64 bytes = Scrambled(line).size();
    if (aThen >= 0 && bytes + aThen > PeerBudget())
        return false;
    fPeerBudget = std::max<qint64>(0, fPeerBudget - bytes * c_PeerLogBudgetPeriod);
    fPeerKeptOut = 0;
    if (!Append(fLogFile, c_ErrorLogMaxBytes, line, llEntry))
        Lost(fLogFile, line);
    return true;
}

// A new kind is logged at once and its repeats are only counted. When the table is full even after
// quiet kinds were dropped, further kinds share the one count in fOwnOthers.
void TZYRCustomErrorLogger::LogOwnRepeat(const QString &Message, const QString &Unit, const QString &Location,
                                         const QString &Action) {
    if (fLogFile.isEmpty())
        return;
    const qint64 now = Now().toMSecsSinceEpoch();
    const QChar sep(0x1F);
    // The start of the message is part of the key, so different failures at the same place are
    // separate kinds. The separator keeps neighbouring fields from running together.
    const QString key = Unit + sep + Location + sep + Action + sep + Message.left(c_LogQuoteMax);
    auto kind = fOwnKinds.find(key);
    // (a new kind takes the place of those gone quiet before it is counted
    // with the others)
    if (kind == fOwnKinds.end() && fOwnKinds.size() >= size_t(c_LogRepeatKindsMax))
        std::erase_if(fOwnKinds, [now](const auto &k) { return OwnKindQuiet(k.second, now); });
    if (kind == fOwnKinds.end() && fOwnKinds.size() < size_t(c_LogRepeatKindsMax)) {
        TZYROwnKind &k = fOwnKinds[key];
        k.Unit = Unit;
        k.Location = Location;
        k.Action = Action;
        k.First = ZYRLogQuote(Message, c_LogRepeatQuoteMax);
        k.Interval = c_LogRepeatInterval;
        k.LastSeen = now;
        LogError(Message, Unit, Location, Action);
        WriteOwnCounts(false);
        return;
    }
    TZYROwnKind &k = kind != fOwnKinds.end() ? kind->second : fOwnOthers;
    // Nothing is waiting for the further kinds, so this message becomes the one their next count
    // line quotes. The interval is set only the first time and keeps its later growth.
    if (kind == fOwnKinds.end() && fOwnOthers.Counted == 0 && fOwnOthers.Due < 0) {
        fOwnOthers.Unit = Unit;
        fOwnOthers.Location = Location;
        fOwnOthers.Action = Action;
        fOwnOthers.First = ZYRLogQuote(Message, c_LogRepeatQuoteMax);
        if (fOwnOthers.Interval == 0)
            fOwnOthers.Interval = c_LogRepeatInterval;
    }
    ++k.Counted;
    k.LastSeen = now;
    // (a repeat costs a count, not a walk of every kind: the kinds are
    // looked at when a count line falls due, or to set the timer for one)
    if (k.Due < 0)
        k.Due = now + k.Interval;
    else if (now < k.Due)
        return;
    WriteOwnCounts(false);
}

bool TZYRCustomErrorLogger::OwnKindQuiet(const TZYROwnKind &aKind, qint64 aNow) {
    // The absolute difference also lets a kind go when the clock was set far back. Otherwise it
    // would stay until the clock caught up.
    return aKind.Due < 0 && std::abs(aNow - aKind.LastSeen) >= c_OwnRepeatIntervalMax;
}

void TZYRCustomErrorLogger::WriteOwnCount(TZYROwnKind &aKind, qint64 aNow) {
    if (aKind.Counted > 0) {
        const bool others = &aKind == &fOwnOthers;
        LogError(others ? QStringLiteral("%1 entries of further kinds of the console's own not written; the first: %2")
                              .arg(aKind.Counted)
                              .arg(aKind.First)
                        : QStringLiteral("Repeated %1 more times since first logged: %2").arg(aKind.Counted).arg(aKind.First),
                 aKind.Unit, aKind.Location, aKind.Action);
        aKind.Counted = 0;
        // The wait doubles after each count line up to the maximum: an interval of 10 minutes
        // becomes 20, then 40.
        aKind.Interval = std::min(aKind.Interval * 2, c_OwnRepeatIntervalMax);
    }
    aKind.Due = -1;
    // The quiet time starts again at this line, so a kind is not forgotten in the same pass that
    // wrote its count.
    aKind.LastSeen = std::max(aKind.LastSeen, aNow);
}

// Writes the count lines that are due, or all waiting ones with aAll, forgets quiet kinds and sets
// the timer for the earliest line left.
void TZYRCustomErrorLogger::WriteOwnCounts(bool aAll) {
    const qint64 now = Now().toMSecsSinceEpoch();
    qint64 next = -1;
    const auto visit = [&](TZYROwnKind &aKind) {
        // The last test catches a clock set back by more than the longest interval, when Due would
        // lie too far ahead.
        if (aKind.Due >= 0 && (aAll || now >= aKind.Due || now < aKind.LastSeen - c_OwnRepeatIntervalMax))
            WriteOwnCount(aKind, now);
        // Looked at after the write, which sets Due to -1, so only kinds still waiting set the
        // timer.
        if (aKind.Due >= 0)
            next = next < 0 ? aKind.Due : std::min(next, aKind.Due);
    };
    for (auto it = fOwnKinds.begin(); it != fOwnKinds.end();) {
        visit(it->second);
        // (quiet for the longest interval: forgotten)
        if (OwnKindQuiet(it->second, now))
            it = fOwnKinds.erase(it);
        else
            ++it;
    }
    visit(fOwnOthers);
    if (next < 0) {
        if (fOwnTimer)
            fOwnTimer->stop();
        return;
    }
    if (!fOwnTimer) {
        fOwnTimer = new QTimer(this);
        fOwnTimer->setSingleShot(true);
        connect(fOwnTimer, &QTimer::timeout, this, [this]() { WriteOwnCounts(false); });
    }
    fOwnTimer->start(int(std::clamp<qint64>(next - now, 0, c_OwnRepeatIntervalMax)));
}

// Sends a line that no file took to the warning output. Each window of c_LogRepeatInterval copies
// up to c_ErrorLogLostCopiesMax lines and counts the others, so a full disk does not flood the
// terminal.
void TZYRCustomErrorLogger::Lost(const QString &aPath, const QString &aLine) {
    const qint64 now = Now().toMSecsSinceEpoch();
    // A clock set back also starts a new window. The rest of the old window is reported before the
    // new one begins.
    if (fLostWindow < 0 || now < fLostWindow || now - fLostWindow >= c_LogRepeatInterval) {
        LostUncopied();
        fLostWindow = now;
        fLostCopies = 0;
    }
    if (fLostCopies >= c_ErrorLogLostCopiesMax) {
        ++fLostUncopied;
        return;
    }
    ++fLostCopies;
    // As written in the file, and no control character reaches the
    // terminal.
    QString line = aLine;
    // The line end is removed first, or ZYRLogQuote would show it as \r\n at the end of the
    // warning.
    if (line.endsWith(kCrLf))
        line.chop(kCrLf.size());
    qWarning("Error log %s cannot be written; entry lost: %s", qUtf8Printable(ZYRLogQuote(aPath, 4096)),
             qUtf8Printable(ZYRLogQuote(line, line.size())));
}

void TZYRCustomErrorLogger::LostUncopied() {
    if (fLostUncopied > 0)
        qWarning("Error log %s cannot be written; %lld more entries lost", qUtf8Printable(ZYRLogQuote(fLogFile, 4096)),
                 fLostUncopied);
    fLostUncopied = 0;
}

// ============================================================ once per kind

bool ZYRHandlingDatabaseError() {
    // Only an exception being handled can be examined, so the answer is true only when called,
    // directly or deeper, from a catch block for a database error.
    const std::exception_ptr handled = std::current_exception();
    if (!handled)
        return false;
    try {
        // Rethrowing is the way to learn the type. The exception is caught again here, and the
        // caller's handler carries on.
        std::rethrow_exception(handled);
    } catch (const EZYRSqlError &) {
        return true;
    } catch (...) {
    }
    return false;
}

TZYRPeerLog::TZYRPeerLog(QObject *aOwner) : QObject(aOwner), fTimer(new QTimer(this)) {
    QElapsedTimer clock;
    clock.start();
    // Times here come from QElapsedTimer and count from this start, so setting the system's date
    // or time does not disturb the intervals.
    fClockStart = clock.msecsSinceReference();
    fTimer->setSingleShot(true);
    connect(fTimer, &QTimer::timeout, this, [this]() {
        // Cleared before Sweep, since Due would otherwise take the timer that just fired for one
        // still running.
        fTimerDue = -1;
        Sweep();
    });
}

TZYRPeerLog::~TZYRPeerLog() {
    // Counts still waiting would be lost with the object.
    for (auto &[key, address] : fAddresses)
        WriteCounts(key, address);
}

qint64 TZYRPeerLog::Elapsed() const {
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference() - fClockStart;
}

// The planned time rests on the old interval, so it is dropped and Sweep plans anew. Counts that
// are overdue under the new interval are written at once.
void TZYRPeerLog::SetRepeatInterval(int Msecs) {
    fInterval = std::max(Msecs, 1);
    fTimer->stop();
    fTimerDue = -1;
    Sweep();
}

// The returned key must be used for later calls, as it can differ from the address: once the table
// is full, new addresses share one entry.
QString TZYRPeerLog::Opened(const QString &aAddress, quint64 &aConnection) {
    aConnection = ++fConnections;
    QString key = aAddress;
    if (fAddresses.find(key) == fAddresses.end() && fAddresses.size() >= size_t(c_PeerLogAddressesMax))
        key = c_PeerLogOtherAddresses;
    TZYRAddress &address = fAddresses[key];
    ++address.Open;
    address.LastActive = Elapsed();
    return key;
}

void TZYRPeerLog::Closed(const QString &aKey) {
    const auto found = fAddresses.find(aKey);
    if (found == fAddresses.end())
        return;
    TZYRAddress &address = found->second;
    const qint64 now = Elapsed();
    // An entry made by LogError has no open connection, so the number is kept from going below
    // zero.
    address.Open = std::max(address.Open - 1, 0);
    address.LastActive = now;
    // The counts of a connection that ends are written at once, unless its
    // address had its count lines within the interval: reconnecting does
    // not buy a line.
    if (address.PendingSince >= 0 && (address.LastCounts < 0 || now - address.LastCounts >= fInterval))
        WriteCounts(found->first, address);
    // With nothing waiting and nobody connected, only the timer can get this address forgotten.
    // When counts are waiting, it was already set for them.
    if (address.PendingSince < 0 && address.Open == 0)
        Due(now + fInterval);
}

void TZYRPeerLog::Write(const QString &aMessage, const QString &aUnit, const QString &aLocation,
                        const QString &aAction) {
    if (fErrorLogger)
        fErrorLogger->LogPeerError(aMessage, aUnit, aLocation, aAction);
}

// Writes an entry if its kind is new to the address, or new to this connection while the kind has
// writes left in the interval. Anything else is counted.
void TZYRPeerLog::LogError(const QString &aKey, quint64 aConnection, const std::function<QString()> &aSource,
                           const QString &aKind, const QString &aMessage, const QString &aUnit,
                           const QString &aLocation, const QString &aAction) {
    if (!fErrorLogger)
        return;
    // The console's own failure (an error of the database) is the same
    // whoever's request met it: counted for the whole console, once per
    // kind and message, not once per address.
    if (aKind.isEmpty() && ZYRHandlingDatabaseError()) {
        fErrorLogger->LogOwnRepeat(aMessage, aUnit, aLocation, aAction);
        return;
    }
    const qint64 now = Elapsed();
    auto where = fAddresses.find(aKey);
    if (where == fAddresses.end()) {
        // (an entry after its connection ended and its address was forgotten)
        const QString key = fAddresses.size() >= size_t(c_PeerLogAddressesMax) ? c_PeerLogOtherAddresses : aKey;
        where = fAddresses.try_emplace(key).first;
        Due(now + fInterval);
    }
    TZYRAddress &address = where->second;
    address.LastActive = now;
    if (now - address.WritesSince >= fInterval) {
        address.WritesSince = now;
        for (auto &[name, kind] : address.Kinds)
            kind.Writes = 0;
    }
    const QChar sep(0x1F);
    // Without a given kind the place of the error decides, not the message, so texts that differ
    // only in details count as repeats.
    const QString key = aKind.isEmpty() ? aUnit + sep + aLocation + sep + aAction : aKind;
    const auto first = [&]() {
        TZYRKind kind;
        kind.Unit = aUnit;
        kind.Location = aLocation;
        kind.Action = aAction;
        kind.First = ZYRLogQuote(aMessage, c_LogRepeatQuoteMax);
        kind.Writes = 1;
        kind.WrittenConnection = aConnection;
        // Kinds are not removed one by one, so their number at this moment gives the order of
        // first appearance, by which WriteCounts sorts.
        kind.Order = address.Kinds.size();
        return kind;
    };
    const auto seen = address.Kinds.find(key);
    if (seen == address.Kinds.end() && address.Kinds.size() < size_t(c_LogRepeatKindsMax)) {
        address.Kinds.emplace(key, first());
        Write(aMessage, aUnit, aLocation, aAction);
        return;
    }
    // With c_LogKindWritesMax at 3, three connections in turn each get a line and a fourth is
    // counted. This keeps reconnecting from buying a line each time.
    if (seen != address.Kinds.end() && seen->second.WrittenConnection != aConnection &&
        seen->second.Writes < c_LogKindWritesMax) {
        // The first of its kind on this connection.
        ++seen->second.Writes;
        seen->second.WrittenConnection = aConnection;
        Write(aMessage, aUnit, aLocation, aAction);
        return;
    }
    if (seen == address.Kinds.end() && address.Others.Counted == 0)
        address.Others = first(); // quoted by the count of further kinds
    TZYRKind &kind = seen != address.Kinds.end() ? seen->second : address.Others;
    ++kind.Counted;
    if (kind.CountedConnection != aConnection) {
        ++kind.Connections;
        kind.CountedConnection = aConnection;
        // The source is asked for only when the connection changes, not for each repeat.
        kind.CountedSource = aSource ? aSource() : QString();
    }
    // The interval runs from the first counted repeat, not the last, so a steady stream of errors
    // still gets its count line.
    if (address.PendingSince < 0) {
        address.PendingSince = now;
        Due(now + fInterval);
    }
}

// Writes one line per kind with repeats, then one for the further kinds, and sets the counts back.
// The kinds themselves stay known, so their next repeats are counted again.
void TZYRPeerLog::WriteCounts(const QString &aKey, TZYRAddress &aAddress) {
    if (aAddress.PendingSince < 0)
        return;
    // The connection the repeats came from, or their address and how many
    // connections they came over.
    auto source = [&aKey](const TZYRKind &aKind) {
        if (aKind.Connections > 1)
            return QStringLiteral("%1 over %2 connections")
                .arg(aKey == c_PeerLogOtherAddresses ? QStringLiteral("further addresses") : QStringLiteral("address ") + aKey)
                .arg(aKind.Connections);
        return aKind.CountedSource.isEmpty() ? QStringLiteral("an unnamed source") : aKind.CountedSource;
    };
    std::vector<TZYRKind *> counted;
    for (auto &[key, kind] : aAddress.Kinds)
        if (kind.Counted > 0)
            counted.push_back(&kind);
    std::sort(counted.begin(), counted.end(), [](const TZYRKind *a, const TZYRKind *b) { return a->Order < b->Order; });
    for (TZYRKind *kind : counted) {
        // The two texts are filled in by one call: a "%3" inside a peer's text would be taken for
        // a place marker if they were filled in one after the other.
        Write(QStringLiteral("Repeated %1 more times from %2 since first logged: %3")
                  .arg(kind->Counted)
                  .arg(source(*kind), kind->First),
              kind->Unit, kind->Location, kind->Action);
        kind->Counted = 0;
        kind->Connections = 0;
        kind->CountedConnection = 0;
    }
    TZYRKind &others = aAddress.Others;
    if (others.Counted > 0) {
        Write(QStringLiteral("%1 entries of further kinds from %2 not written; the first: %3")
                  .arg(others.Counted)
                  .arg(source(others), others.First),
              others.Unit, others.Location, others.Action);
        others.Counted = 0;
        others.Connections = 0;
        others.CountedConnection = 0;
    }
    aAddress.PendingSince = -1;
    aAddress.LastCounts = Elapsed();
}

// Moves the timer only to an earlier time. Firing too early does no harm, because Sweep plans
// again for whatever is left.
void TZYRPeerLog::Due(qint64 aAt) {
    if (fTimerDue >= 0 && fTimerDue <= aAt)
        return;
    fTimerDue = aAt;
    fTimer->start(int(std::clamp<qint64>(aAt - Elapsed(), 0, std::numeric_limits<int>::max())));
}

void TZYRPeerLog::Sweep() {
    const qint64 now = Elapsed();
    qint64 next = -1;
    const auto later = [&next](qint64 aAt) { next = next < 0 ? aAt : std::min(next, aAt); };
    for (auto it = fAddresses.begin(); it != fAddresses.end();) {
        TZYRAddress &address = it->second;
        if (address.PendingSince >= 0 && now - address.PendingSince >= fInterval)
            WriteCounts(it->first, address);
        // WriteCounts clears PendingSince, so an address whose counts were just written is now
        // judged by whether it is still in use. One with open connections and nothing waiting
        // needs no timer.
        if (address.PendingSince >= 0) {
            later(address.PendingSince + fInterval);
        } else if (address.Open == 0) {
            // Quiet for an interval: forgotten.
            if (now - address.LastActive >= fInterval) {
                // Its kinds go with it, so the next error from this address is written in full
                // again.
                it = fAddresses.erase(it);
                continue;
            }
            later(address.LastActive + fInterval);
        }
        ++it;
    }
    if (next >= 0)
        Due(next);
}

void TZYRPeerLog::Forget(const QString &aKey) {
    const auto found = fAddresses.find(aKey);
    if (found == fAddresses.end())
        return;
    WriteCounts(found->first, found->second);
    fAddresses.erase(found);
}

// Gives the repeats not yet written as a count line, and 0 for an unknown key.
qint64 TZYRPeerLog::Counted(const QString &aKey) const {
    const auto found = fAddresses.find(aKey);
    if (found == fAddresses.end())
        return 0;
    qint64 n = found->second.Others.Counted;
    for (const auto &[key, kind] : found->second.Kinds)
        n += kind.Counted;
    return n;
}

// Until it is attached, it reports through a log of its own under an empty address.
TZYRLogOnce::TZYRLogOnce(QObject *aOwner) : QObject(aOwner), fOwnLog(new TZYRPeerLog(this)) {
    fKey = fOwnLog->Opened(QString(), fConnection);
    fOpen = true;
}

// The private entry is written out and dropped. In a shared log only this connection ends, as
// others from the same address may still use the entry.
TZYRLogOnce::~TZYRLogOnce() {
    if (!fSharedLog)
        fOwnLog->Forget(fKey);
    else if (fOpen)
        fSharedLog->Closed(fKey);
}

int TZYRLogOnce::RepeatInterval() const { return Log()->RepeatInterval(); }

void TZYRLogOnce::SetRepeatInterval(int Msecs) { Log()->SetRepeatInterval(Msecs); }

// The old log is left before fSharedLog changes, because fKey belongs to it. A null aLog leads
// back to the private log.
void TZYRLogOnce::Attach(TZYRPeerLog *aLog, const QString &aAddress) {
    if (!fSharedLog)
        fOwnLog->Forget(fKey);
    else if (fOpen)
        fSharedLog->Closed(fKey);
    fSharedLog = aLog;
    fKey = Log()->Opened(aLog ? aAddress : QString(), fConnection);
    fOpen = true;
}

void TZYRLogOnce::LogError(const QString &aKind, const QString &aMessage, const QString &aUnit,
                           const QString &aLocation, const QString &aAction) {
    Log()->LogError(fKey, fConnection, fSource, aKind, aMessage, aUnit, aLocation, aAction);
}

// In a private log the counts are written and every kind is new again. In a shared log the
// connection is closed, which writes counts only if the address had none within the interval.
void TZYRLogOnce::Flush() {
    if (!fSharedLog) {
        // A source of its own: it begins again.
        fOwnLog->Forget(fKey);
        fKey = fOwnLog->Opened(QString(), fConnection);
        fOpen = true;
        return;
    }
    if (fOpen)
        fSharedLog->Closed(fKey);
    // Keeps Attach, the destructor or a second Flush from closing the same connection twice.
    fOpen = false;
}

qint64 TZYRLogOnce::Counted() const { return Log()->Counted(fKey); }
