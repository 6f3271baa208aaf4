/*
 * Manages the desktop entry that starts a program with the user's graphical session. Install and
 * Remove both get the entry's path from EntryFileName, which builds on AutostartFolder, so a
 * removal finds an earlier entry only when it gets the same program base name and resolves to the
 * same folder. Nothing is remembered between calls, and failure is reported by a false result.
 */
#include "ZYRAutoStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ZYRAutoStart {
QString AutostartFolder(const QString &Folder) {
    if (!Folder.isEmpty())
        return QDir::cleanPath(Folder);
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules have relative values ignored, so such a value falls back to
    // ~/.config as an unset one does.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/autostart"));
}

QString EntryFileName(const QString &ExeName, const QString &Folder) {
    // Only the last extension is dropped and the directory does not count: "/opt/a.b.exe" gives
    // "a.b", and programs with the same base name in different directories share one entry.
    return AutostartFolder(Folder) + QStringLiteral("/varentis-zentora-")
         + QFileInfo(ExeName).completeBaseName() + QStringLiteral(".desktop");
}

// A path "/a$b" comes out as "/a\\$b" within its quotes: the loop puts one backslash before the
// dollar sign, and the last replacement doubles it.
QString QuoteExec(const QString &Path) {
    QString out = QStringLiteral("\"");
    for (const QChar c : Path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        // A single percent sign would start a field code in an Exec key; doubled, it stands for
        // itself.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    out += QLatin1Char('"');
    // The key file format then escapes the backslashes once more.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return out;
}

bool Install(const QString &ExeName, const QString &Folder) {
    if (QFileInfo(ExeName).completeBaseName().isEmpty())
        return false;
    const QString dir = AutostartFolder(Folder);
    if (!QDir().mkpath(dir))
        return false;
    QString path = ExeName;
    // A line break left in the path would end the Exec line and let the rest be read as another
    // key.
    path.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Varentis Zentora 2\n");
    text += QStringLiteral("Exec=") + QuoteExec(path) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + QFileInfo(path).absolutePath().replace(QLatin1Char('\\'), QStringLiteral("\\\\")) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    // QSaveFile replaces the entry only at commit, so a failed write leaves the former one in
    // place.
    QSaveFile f(EntryFileName(ExeName, Folder));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    return f.write(bytes) == bytes.size() && f.commit();
}

bool Remove(const QString &ExeName, const QString &Folder) {
    const QString name = EntryFileName(ExeName, Folder);
    return !QFile::exists(name) || QFile::remove(name);
}
}
