/*
 * Resolves a plug-in name to a real file lying directly in the program's folder, loads exactly
 * that file and binds its one exported entry. Both classes do this in their constructors and throw
 * when the file, the load or the entry is wanting, so an object that exists holds a loaded
 * library. Whatever is reached through the entry lives in that library, so it may be used only
 * until the destructor unloads it.
 */
#include "ZYRPlugIn.h"
#include "ZYRException.h"
#include "ZYRPlatform.h"

#include <QDir>
#include <QFileInfo>

QString ZYRPlugInPath(const QString &DllName) {
    // A NUL inside the name would end it early for system calls that take C strings, so the file
    // opened could differ from the one checked.
    if (DllName.isEmpty() || DllName.contains(QChar(0)))
        return QString();
    const QString folder = ZYRPlatform::ProgramFolder();
    QString path;
    if (QDir::isAbsolutePath(DllName))
        path = DllName;
    else if (!DllName.contains(QLatin1Char('/')) && !DllName.contains(QLatin1Char('\\')))
        path = folder + QLatin1Char('/') + DllName;
    else
        return QString();
    // The file itself (links resolved) must lie in the program's folder.
    const QFileInfo file(path);
    if (!file.isFile())
        return QString();
    const QString real = file.canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // Only the direct parent counts, so a file in a subfolder is refused. The folder is resolved
    // too, otherwise a program folder reached through a link would match nothing.
    if (real.isEmpty() || realFolder.isEmpty() || QFileInfo(real).absolutePath() != realFolder)
        return QString();
    return real;
}

namespace {
// Loads exactly Path (no search, no name variations); False when it fails.
bool LoadExactly(QLibrary &Lib, const QString &Path) {
    if (Path.isEmpty())
        return false;
    Lib.setFileName(Path);
    return Lib.load();
}
} // namespace

TZYRPlugIn::TZYRPlugIn(QObject *aOwner, const QString &DllName) : QObject(aOwner) {
    if (!LoadExactly(fHandle, ZYRPlugInPath(DllName)))
        throw EZYRException(QStringLiteral("DLL loading failure\r\n") + DllName);
    fInit = reinterpret_cast<TZYRInitPlugIn>(fHandle.resolve("InitPlugIn"));
    if (!fInit) {
        // The destructor does not run after a throwing constructor, and QLibrary does not unload
        // by itself when destroyed.
        fHandle.unload();
        throw EZYRException(QStringLiteral("This is not a plugin"));
    }
    fInit(&fOptions);
}

TZYRPlugIn::~TZYRPlugIn() {
    if (fHandle.isLoaded())
        fHandle.unload();
}

QString TZYRPlugIn::Caption() const {
    return fOptions.Caption ? QString::fromUtf16(fOptions.Caption) : QString();
}

void TZYRPlugIn::DoClick() {
    if (fOptions.OnClick)
        fOptions.OnClick();
}

TZYRDefClientCfgPlugIn::TZYRDefClientCfgPlugIn(const QString &DllName) : QObject(nullptr) {
    if (!LoadExactly(fHandle, ZYRPlugInPath(DllName)))
        throw EZYRException(QStringLiteral("Unable to load DLL\r\n") + DllName);
    fCreate = reinterpret_cast<TZYRDefClientCfgCreatePlugIn>(fHandle.resolve("CreatePlugIn"));
    if (!fCreate) {
        fHandle.unload();
        throw EZYRException(QStringLiteral("That is not an i-DefClientCfgPlugIn"));
    }
    IZYRDefClientCfgPlugIn *temp = nullptr;
    fCreate(&temp);
    if (temp) {
        fPlugIn = temp;
        // The object's own reference is taken before the creator's is given back, so the count
        // cannot touch 0 in between.
        fPlugIn->AddRef();
        temp->Release();
    }
}

TZYRDefClientCfgPlugIn::~TZYRDefClientCfgPlugIn() {
    // Release runs code of the plug-in, so the library must still be loaded.
    if (fPlugIn) {
        fPlugIn->Release();
        fPlugIn = nullptr;
    }
    if (fHandle.isLoaded())
        fHandle.unload();
}
