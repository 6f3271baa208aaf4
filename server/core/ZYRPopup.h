#pragma once
// The console's binding of the notice library "libzyrpopup.so", beside the
// program. The library is loaded on the first call of either entry and kept;
// while it cannot be loaded every call tries again. The entry is looked up at
// each call; the library stays loaded until the program ends. Main thread
// only.
#include <QString>

namespace ZYRPopup {

inline const QString c_PopupLibrary = QStringLiteral("libzyrpopup.so");

// The library's absolute path.
QString LibraryPath();
// Shows a notice with the console's settings (no font name, 10 points,
// regular, colour 0, button set 1, no transparency, no callback) and gives
// the library's answer: above 0 the notice was shown; -1 when the library
// or its entry is missing.
qint32 Popup(const QString &aTitle, const QString &aMsg, quint32 aTimeOut);
// Closes every notice; nothing when the library or its entry is missing.
void ResetPopups();
// Whether the library is loaded now.
bool Loaded();

} // namespace ZYRPopup
