#pragma once
// The outside set-up library "zyrsetup", bound by name at run time from the
// program's folder, and the install marks "Setup" of the console and the
// workstation in the registry (HKEY_LOCAL_MACHINE, directly under each
// side's settings key; 1 = installed).
//
// Entries of the library (plain C, TZYRSetupCSProc of ZYRCommon.h: a window
// handle and the executable's path as zero-terminated UTF-16; they return
// when the wizard is closed): "DoServerSetup", "DoClientSetup",
// "InstallServerConfigFR".
#include <QString>

inline const QString c_ZyrSetupLibrary = QStringLiteral("libzyrsetup.so");
inline const QString c_SetupValue = QStringLiteral("Setup");

// The library's absolute path: beside the program.
QString ZyrSetupLibraryPath();
// The library the console's first run loads: the one beside the program
// when it is there, else the one in the executable's own folder (a
// ZYR_HOME naming an empty folder still finds the set-up).
QString ZyrSetupLibraryFile();

// Runs the wizard, then writes "Setup" = 1 whatever the wizard did. False,
// with nothing written, when the library or its entry is missing. A
// registry failure while writing raises.
bool InstallServer(quintptr Window, const QString &ExeName);
bool InstallClient(quintptr Window, const QString &ExeName);
// Delete the side's settings key; the arguments are not used.
bool UnInstallServer(quintptr Window, const QString &ExeName);
bool UnInstallClient(quintptr Window, const QString &ExeName);
// The side's "Setup" value (the key is created when missing); 0 on any
// failure, a missing value or a value of another type.
qint32 ServerSetupValue();
qint32 ClientSetupValue();
