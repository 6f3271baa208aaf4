#pragma once
// Starting a program with the desktop session: an XDG autostart entry
// ("<folder>/varentis-zentora-<name>.desktop") in the autostart folder of
// the user's configuration ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart).
#include <QString>

namespace ZYRAutoStart {
// The autostart folder; Folder, when given, is used instead.
QString AutostartFolder(const QString &Folder = QString());
// The entry file of the program ExeName (its file name without extension).
QString EntryFileName(const QString &ExeName, const QString &Folder = QString());
// Writes (replaces) the entry that starts ExeName; false when it cannot be
// written or ExeName is empty.
bool Install(const QString &ExeName, const QString &Folder = QString());
// Removes the entry; true when there is none afterwards.
bool Remove(const QString &ExeName, const QString &Folder = QString());
// Quoting of a program path for the "Exec" key of a desktop entry.
QString QuoteExec(const QString &Path);
}
