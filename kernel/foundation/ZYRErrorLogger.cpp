#include "ZYRErrorLogger.h"
#include "ZYRCommon.h"
#include "ZYRDateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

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
        out += QStringLiteral("...(%1 more characters)").arg(Text.size() - n);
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

bool TZYRCustomErrorLogger::Append(const QString &Line, bool MustExist) const {
    if (MustExist && !QFileInfo::exists(fLogFile))
        return false;
    QString text = Line;
    fCrypt->Encrypt(text);
    QFile file(fLogFile);
    // A new log is its owner's only: it may quote what peers sent.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray bytes = text.toUtf8();
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    return ok;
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
    Append(QStringLiteral("[ZYR2-LOGSTART=") + Stamp() + QLatin1Char(']') + kCrLf, false);
}

void TZYRCustomErrorLogger::StopLog() {
    if (fLogFile.isEmpty())
        return;
    Append(QStringLiteral("[ZYR2-LOGSTOP=") + Stamp() + QLatin1Char(']') + kCrLf + kCrLf, true);
}

void TZYRCustomErrorLogger::LogError(const QString &Message, const QString &Unit,
                                     const QString &Location, const QString &Action) {
    if (fLogFile.isEmpty())
        return;
    const QChar sep = QLatin1Char(';');
    const QString line = QLatin1Char('[') + Stamp() + QLatin1Char(']') + sep + OneLine(Message) + sep +
                         OneLine(Unit) + sep + OneLine(Location) + sep + OneLine(Action) + sep + kCrLf;
    if (!Append(line, false))
        qWarning("Error log %s cannot be written; entry lost: %s", qUtf8Printable(fLogFile),
                 qUtf8Printable(Message));
}
