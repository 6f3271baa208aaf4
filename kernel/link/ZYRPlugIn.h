#pragma once
// Plug-in libraries of the workstation program, loaded at run time.
//
// A menu plug-in exports "InitPlugIn" (TZYRInitPlugIn), which fills a
// TZYRPlugInOptions: one command's caption, click action, shortcut and
// image. A workstation-configuration plug-in exports "CreatePlugIn"
// (TZYRDefClientCfgCreatePlugIn), which hands out a reference-counted
// IZYRDefClientCfgPlugIn. Both entries are plain C functions.
//
// Plug-ins are loaded only from the program's folder (ZYRPlatform::
// ProgramFolder), by absolute path: a bare file name is taken from there,
// an absolute path must name a file of that folder, and anything else (a
// relative path, "..") is refused like a library that cannot be loaded.
#include <QLibrary>
#include <QObject>
#include <QString>

extern "C" {
// Filled by a menu plug-in; the plug-in owns the caption text.
struct TZYRPlugInOptions {
    const char16_t *Caption;  // NUL-terminated UTF-16
    void (*OnClick)();        // may be null
    quint16 ShortCut;         // key code and modifier bits
    quint32 Bitmap;           // image handle; 0 for none
};

typedef void (*TZYRInitPlugIn)(TZYRPlugInOptions *Options);
}

// The configuration plug-in's interface: reference counting and interface
// query only. The plug-in frees the object when its count falls to 0.
class IZYRDefClientCfgPlugIn {
public:
    // Out gets an added reference when Iid names an interface the object
    // offers ("IZYRDefClientCfgPlugIn" at least); 0 on success.
    virtual qint32 QueryInterface(const char *Iid, void **Out) = 0;
    virtual quint32 AddRef() = 0;
    virtual quint32 Release() = 0;

protected:
    ~IZYRDefClientCfgPlugIn() = default;
};

extern "C" {
// The result comes back through Result (one added reference for the caller).
typedef void (*TZYRDefClientCfgCreatePlugIn)(IZYRDefClientCfgPlugIn **Result);
}

// The absolute path a plug-in named DllName is loaded from; empty when the
// name leads outside the program's folder.
QString ZYRPlugInPath(const QString &DllName);

class TZYRPlugIn : public QObject {
public:
    // Raises "DLL loading failure" CR LF DllName, or "This is not a plugin"
    // (the library is unloaded again).
    TZYRPlugIn(QObject *aOwner, const QString &DllName);
    ~TZYRPlugIn() override;

    const TZYRPlugInOptions &Options() const { return fOptions; }
    QString Caption() const;
    void DoClick();

private:
    QLibrary fHandle;
    TZYRInitPlugIn fInit = nullptr;
    TZYRPlugInOptions fOptions{};
};

class TZYRDefClientCfgPlugIn : public QObject {
public:
    // Raises "Unable to load DLL" CR LF DllName, or "That is not an
    // i-DefClientCfgPlugIn" (the library is unloaded again).
    explicit TZYRDefClientCfgPlugIn(const QString &DllName);
    // Releases the interface, then unloads the library.
    ~TZYRDefClientCfgPlugIn() override;

    IZYRDefClientCfgPlugIn *PlugIn() const { return fPlugIn; }

private:
    QLibrary fHandle;
    TZYRDefClientCfgCreatePlugIn fCreate = nullptr;
    IZYRDefClientCfgPlugIn *fPlugIn = nullptr;
};
