#include "ZYRErrorLogger.h"
#include "ZYRCommon.h"
#include "ZYRDateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <vector>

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
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : Path.left(slash);
}
}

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
        else if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (n < Text.size())
        out += MoreCharacters(Text.size() - n);
    return out;
}

TZYRCustomErrorLogger::TZYRCustomErrorLogger(QObject *aOwner)
    : QObject(aOwner), fCrypt(new TZYRCrypt(this)) {
    fCrypt->SetCryptAlgorythm(caInvert);
}

TZYRCustomErrorLogger::~TZYRCustomErrorLogger() {
    if (!fLogFile.isEmpty())
        StopLog();
}

QDateTime TZYRCustomErrorLogger::Now() const { return QDateTime::currentDateTime(); }

QString TZYRCustomErrorLogger::Stamp() const { return ZYRDateTime::DateTimeToStr(Now()); }

QString TZYRCustomErrorLogger::AutoFileName() const {
    const QDate today = Now().date();
    return QString::number(today.year()) + QLatin1Char('-') + QString::number(today.month()) +
           QStringLiteral(".lgf");
}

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

bool TZYRCustomErrorLogger::MoveAside() const {
    const QString older = fLogFile + c_ErrorLogOldSuffix;
    if (QFileInfo::exists(older) && !QFile::remove(older))
        return false;
    return QFile::rename(fLogFile, older);
}

bool TZYRCustomErrorLogger::Append(const QString &Line, TZYRLogLine Kind) const {
    const QFileInfo info(fLogFile);
    if (Kind == llStop && !info.exists())
        return false;
    const QByteArray bytes = Scrambled(Line);
    // The stop marker has its room kept by every other line.
    if (Kind != llStop && info.isFile() && info.size() > 0 && info.size() + bytes.size() + kStopRoom > c_ErrorLogMaxBytes) {
        // The stop marker only while it fits: a file that cannot be moved
        // aside takes no more markers past its bound, one at each entry.
        const QByteArray stop = Scrambled(StopMarker());
        if (Kind == llEntry && info.size() + stop.size() <= c_ErrorLogMaxBytes)
            WriteBytes(fLogFile, stop);
        if (!MoveAside())
            return false;
        if (Kind == llEntry && !WriteBytes(fLogFile, Scrambled(StartMarker())))
            return false;
    }
    return WriteBytes(fLogFile, bytes);
}

void TZYRCustomErrorLogger::SetLogFileValue(const QString &Value) {
    if (Value == fLogFile)
        return;
    if (!fLogFile.isEmpty())
        StopLog();
    fLogFile = (Value == c_AutoFileName) ? AutoFileName() : Value;
    if (!fLogFile.isEmpty())
        StartLog();
}

void TZYRCustomErrorLogger::StartLog() {
    if (fLogFile.isEmpty())
        return;
    const QString folder = FolderOf(fLogFile);
    // One level only: the last folder of the path, when its parent exists.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        fLogFile.clear();
        return;
    }
    Append(StartMarker(), llStart);
}

void TZYRCustomErrorLogger::StopLog() {
    if (fLogFile.isEmpty())
        return;
    Append(StopMarker(), llStop);
}

void TZYRCustomErrorLogger::LogError(const QString &Message, const QString &Unit,
                                     const QString &Location, const QString &Action) {
    if (fLogFile.isEmpty())
        return;
    const QChar sep = QLatin1Char(';');
    QString message = OneLine(Message);
    if (message.size() > c_ErrorLogMessageMax)
        message = message.left(c_ErrorLogMessageMax) + MoreCharacters(message.size() - c_ErrorLogMessageMax);
    const QString line = QLatin1Char('[') + Stamp() + QLatin1Char(']') + sep + message + sep + OneLine(Unit) + sep +
                         OneLine(Location) + sep + OneLine(Action) + sep + kCrLf;
    if (!Append(line, llEntry))
        qWarning("Error log %s cannot be written; entry lost: %s", qUtf8Printable(fLogFile),
                 qUtf8Printable(Message));
}

// ============================================================ once per kind

TZYRLogOnce::TZYRLogOnce(QObject *aOwner) : QObject(aOwner), fTimer(new QTimer(this)) {
    fTimer->setSingleShot(true);
    fTimer->setInterval(c_LogRepeatInterval);
    connect(fTimer, &QTimer::timeout, this, [this]() { WriteCounts(); });
}

TZYRLogOnce::~TZYRLogOnce() { WriteCounts(); }

int TZYRLogOnce::RepeatInterval() const { return fTimer->interval(); }

void TZYRLogOnce::SetRepeatInterval(int Msecs) { fTimer->setInterval(std::max(Msecs, 1)); }

void TZYRLogOnce::LogError(const QString &aKind, const QString &aMessage, const QString &aUnit,
                           const QString &aLocation, const QString &aAction) {
    if (!fErrorLogger)
        return;
    const QChar sep(0x1F);
    const QString key = aKind.isEmpty() ? aUnit + sep + aLocation + sep + aAction : aKind;
    const auto seen = fKinds.find(key);
    const auto first = [&]() {
        return TZYRKind{aUnit, aLocation, aAction, ZYRLogQuote(aMessage, c_LogRepeatQuoteMax),
                        fSource ? fSource() : QString(), 0, fKinds.size()};
    };
    if (seen == fKinds.end() && fKinds.size() < size_t(c_LogRepeatKindsMax)) {
        fKinds.emplace(key, first());
        fErrorLogger->LogError(aMessage, aUnit, aLocation, aAction);
        return;
    }
    if (seen == fKinds.end() && fOthers.Counted == 0)
        fOthers = first(); // quoted by the count of further kinds
    TZYRKind *kind = seen != fKinds.end() ? &seen->second : &fOthers;
    ++kind->Counted;
    if (!fTimer->isActive())
        fTimer->start();
}

void TZYRLogOnce::WriteCount(const TZYRKind &aKind, const QString &aText) {
    if (fErrorLogger)
        fErrorLogger->LogError(aText, aKind.Unit, aKind.Location, aKind.Action);
}

void TZYRLogOnce::WriteCounts() {
    auto source = [](const TZYRKind &aKind) {
        return aKind.Source.isEmpty() ? QStringLiteral("an unnamed source") : aKind.Source;
    };
    std::vector<TZYRKind *> counted;
    for (auto &[key, kind] : fKinds)
        if (kind.Counted > 0)
            counted.push_back(&kind);
    std::sort(counted.begin(), counted.end(), [](const TZYRKind *a, const TZYRKind *b) { return a->Order < b->Order; });
    for (TZYRKind *kind : counted) {
        WriteCount(*kind, QStringLiteral("Repeated %1 more times from %2 since first logged: %3")
                              .arg(kind->Counted)
                              .arg(source(*kind), kind->First));
        kind->Counted = 0;
    }
    if (fOthers.Counted > 0) {
        WriteCount(fOthers, QStringLiteral("%1 entries of further kinds from %2 not written; the first: %3")
                                .arg(fOthers.Counted)
                                .arg(source(fOthers), fOthers.First));
        fOthers.Counted = 0;
    }
}

void TZYRLogOnce::Flush() {
    fTimer->stop();
    WriteCounts();
    fKinds.clear();
    fOthers = TZYRKind();
}

qint64 TZYRLogOnce::Counted() const {
    qint64 n = fOthers.Counted;
    for (const auto &[key, kind] : fKinds)
        n += kind.Counted;
    return n;
}
