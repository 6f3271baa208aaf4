/*
 * Runs the outside set-up wizard for the console or the workstation and reads or removes the
 * install mark kept in each side's registry key. The install functions differ only in the entry
 * name and the key they hand to RunSetup, and the two readers share SetupValue in the same way.
 */
#include "ZYRSetupLib.h"
#include "ZYRClientConfig.h"
#include "ZYRCommon.h"
#include "ZYRPlatform.h"
#include "ZYRRegistry.h"
#include "ZYRServerConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QString ZyrSetupLibraryPath() {
    return ZYRPlatform::ProgramFolder() + QLatin1Char('/') + c_ZyrSetupLibrary;
}

QString ZyrSetupLibraryFile() {
    const QString home = ZyrSetupLibraryPath();
    if (QFileInfo::exists(home))
        return home;
    const QString exe = QDir::cleanPath(QCoreApplication::applicationDirPath()) + QLatin1Char('/') + c_ZyrSetupLibrary;
    return QFileInfo::exists(exe) ? exe : home;
}

namespace {
bool RunSetup(const char *Entry, const QString &Key, quintptr Window, const QString &ExeName) {
    QLibrary lib(ZyrSetupLibraryPath());
    if (!lib.load())
        return false;
    // Declared only after a successful load, so the library is unloaded on every later way out: a
    // missing entry, a normal return or the exception below.
    struct TUnload {
        QLibrary &l;
        ~TUnload() { l.unload(); }
    } unload{lib};
    const auto proc = reinterpret_cast<TZYRSetupCSProc>(lib.resolve(Entry));
    if (!proc)
        return false;
    // The UTF-16 buffer belongs to ExeName, which outlives this blocking call. The mark is written
    // only after the entry has returned.
    proc(Window, reinterpret_cast<const char16_t *>(ExeName.utf16()));
    TZYRRegistry reg(c_KeyAllAccess);
    reg.SetRootKey(rkLocalMachine);
    if (!reg.OpenKey(Key, true))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(c_SetupValue));
    reg.WriteInteger(c_SetupValue, 1);
    return true;
}

// The key is opened with full access and may be created, so even this read needs write rights;
// without them the exception is turned into 0, the same answer as not installed.
qint32 SetupValue(const QString &Key) {
    try {
        TZYRRegistry reg(c_KeyAllAccess);
        reg.SetRootKey(rkLocalMachine);
        if (!reg.OpenKey(Key, true))
            return 0;
        return reg.ReadInteger(c_SetupValue);
    } catch (const EZYRException &) {
        return 0;
    }
}
} // namespace

bool InstallServer(quintptr Window, const QString &ExeName) {
    return RunSetup("DoServerSetup", ZYRServerConfig::c_MAINKEY, Window, ExeName);
}

bool InstallClient(quintptr Window, const QString &ExeName) {
    return RunSetup("DoClientSetup", ZYRClientConfig::c_MAINKEY, Window, ExeName);
}

bool UnInstallServer(quintptr, const QString &) {
    TZYRServerConfig cfg(nullptr);
    return cfg.Uninstall();
}

bool UnInstallClient(quintptr, const QString &) {
    TZYRClientConfig cfg(nullptr);
    return cfg.Uninstall();
}

qint32 ServerSetupValue() { return SetupValue(ZYRServerConfig::c_MAINKEY); }
qint32 ClientSetupValue() { return SetupValue(ZYRClientConfig::c_MAINKEY); }
