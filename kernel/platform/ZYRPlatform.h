#pragma once
// The facilities of the operating system that the kernel's utility routines
// reach: top-level windows, processes, power (log off, reboot, power off),
// the shell (opening files and web addresses), the well-known system folders
// and the programs started with the session. Each is an interface with a
// Linux implementation, installed by default, and tests install a scripted
// fake in its place (tests/support/ZYRFakePlatform.h).
//
// Window classes on Linux
// -----------------------
// The routines that look for browser and folder windows compare class names
// of the original desktop ("ieframe", "cabinetwclass", ...). On Linux a
// window's class is the class part of its X11 WM_CLASS property, translated
// once, here, by ZYRPlatform::WindowClassFromX11:
//
//   X11 window                                         class name reported
//   file managers (nautilus, org.gnome.Nautilus,        "CabinetWClass"
//     thunar, pcmanfm, pcmanfm-qt, caja, nemo,
//     dolphin, konqueror in file mode is not told apart)
//   the desktop's own browser (epiphany,               "IEFrame"
//     org.gnome.Epiphany, konqueror, falkon)
//   firefox, firefox-esr, iceweasel, "Navigator"       "MozillaWindowClass"
//   google-chrome, chromium, chromium-browser          "Chrome_WidgetWin_0"
//   opera                                              "Opera"
//   the desktop window (_NET_WM_WINDOW_TYPE_DESKTOP)   "Progman"
//   panels and docks (_NET_WM_WINDOW_TYPE_DOCK)        "Shell_TrayWnd"
//   anything else                                      its WM_CLASS class
//                                                      part, unchanged
//
// Browsers with no counterpart here ("tfrmavantbrowser", the older
// "MozillaUIWindowClass", "CConvWndBase") never match on Linux. A window
// without WM_CLASS has no class: reading it fails, as on the original when
// the class cannot be read. The desktop window itself is the X11 root window.
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace ZYRPlatform {

// A top-level window; 0 is "no window".
using TZYRWindowHandle = quint64;

enum TZYRKey { kControl, kShift, kAlt };

// A rectangle of the screen, as the desktop's shell gives it: Right and
// Bottom lie just outside it.
struct TZYRRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TZYRRect &) const = default;
};

// The screen edges an application bar docks to, numbered as the shell's.
enum TZYRAppBarEdge { abeLeft = 0, abeTop = 1, abeRight = 2, abeBottom = 3 };

class IZYRWindows {
public:
    virtual ~IZYRWindows() = default;
    // Every top-level window, in the system's stacking order (top first).
    virtual QList<TZYRWindowHandle> TopLevelWindows() = 0;
    // The window's class name (see the table above); False when it cannot
    // be read.
    virtual bool ClassName(TZYRWindowHandle Window, QString &Name) = 0;
    virtual QString Caption(TZYRWindowHandle Window) = 0;
    // Process and thread (connection, on X11) that own the window; 0 when
    // unknown. The process is the one the system knows holds the window;
    // what a window says of itself is believed only for a process of this
    // user (a window could otherwise name any process to be ended).
    virtual quint32 ProcessId(TZYRWindowHandle Window) = 0;
    virtual quint64 ThreadId(TZYRWindowHandle Window) = 0;
    // The window's owner (transient-for); 0 when it has none.
    virtual TZYRWindowHandle Owner(TZYRWindowHandle Window) = 0;
    virtual TZYRWindowHandle DesktopWindow() = 0;
    // Asks the window to close, as the system menu's "Close" does; True when
    // the request was delivered.
    virtual bool PostClose(TZYRWindowHandle Window) = 0;
    virtual TZYRWindowHandle ForegroundWindow() = 0;
    virtual bool SetForegroundWindow(TZYRWindowHandle Window) = 0;
    virtual void BringToTop(TZYRWindowHandle Window) = 0;
    virtual bool IsMinimized(TZYRWindowHandle Window) = 0;
    virtual void Restore(TZYRWindowHandle Window) = 0;
    virtual void Minimize(TZYRWindowHandle Window) = 0;
    // Shows or hides the desktop (the shell's desktop toggle).
    virtual bool ToggleDesktop() = 0;
    // True while the key is held down.
    virtual bool KeyDown(TZYRKey Key) = 0;

    // The workstation lockdown and the running-application lists also need
    // the following. Each has a plain answer here, so that a facility that
    // cannot tell says "exists, visible, ordinary window".
    //
    // True while the window exists.
    virtual bool IsWindow(TZYRWindowHandle Window);
    // True when the window is shown (a minimised window counts as shown).
    virtual bool IsVisible(TZYRWindowHandle Window);
    // Shows the window (Activate: and gives it the focus) or hides it. A
    // hidden window may drop out of TopLevelWindows; its handle still shows
    // it again.
    virtual void SetVisible(TZYRWindowHandle Window, bool Visible, bool Activate);
    // A tool window is kept off the task bar and the task switcher; an
    // application window is one that asks to be listed there.
    virtual bool IsToolWindow(TZYRWindowHandle Window);
    virtual bool IsAppWindow(TZYRWindowHandle Window);
    virtual void SetToolWindow(TZYRWindowHandle Window);
    // True when the window's program answers within TimeoutMs (False for a
    // window that does not exist; a window that cannot be asked counts as
    // answering).
    virtual bool IsResponding(TZYRWindowHandle Window, int TimeoutMs);
    // The pictures the window offers as its icon, in any sizes; empty when
    // it has none.
    virtual QList<QImage> Icons(TZYRWindowHandle Window);

    // The application bar needs the following; a facility without
    // application bars refuses to register one and does nothing else.
    //
    // The window's rectangle on the screen (empty when it does not exist).
    virtual TZYRRect WindowRect(TZYRWindowHandle Window);
    // Moves and sizes the window (Repaint: and draws it again).
    virtual void MoveWindow(TZYRWindowHandle Window, const TZYRRect &Rect, bool Repaint);
    // The size of the whole screen, which is also what a full-screen window
    // covers; empty without a screen.
    virtual QSize ScreenSize();
    // Makes the window an application bar: a window docked to one edge of
    // the screen, whose strip the other windows leave free. The shell's
    // notifications come as the message CallbackMessage. False when
    // refused: no shell, no such window, or already a bar.
    virtual bool AppBarNew(TZYRWindowHandle Window, quint32 CallbackMessage);
    // The bar goes: its strip is given back to the other windows.
    virtual void AppBarRemove(TZYRWindowHandle Window);
    // Narrows Rect, on the side of Edge, so that it does not overlap the
    // strips other bars and panels hold on that edge.
    virtual void AppBarQueryPos(TZYRWindowHandle Window, int Edge, TZYRRect &Rect);
    // Reserves Rect for the bar, on Edge, on every desktop.
    virtual void AppBarSetPos(TZYRWindowHandle Window, int Edge, TZYRRect &Rect);
    // The bar was activated; the bar's window moved.
    virtual void AppBarActivate(TZYRWindowHandle Window);
    virtual void AppBarWindowPosChanged(TZYRWindowHandle Window);
    // True when the shell's panels stay above the other windows.
    virtual bool AppBarAlwaysOnTop();
    // Keeps the window above every other window (Topmost) or below them;
    // it is neither moved, sized nor activated.
    virtual void SetTopmost(TZYRWindowHandle Window, bool Topmost);
};

class IZYRProcesses {
public:
    virtual ~IZYRProcesses() = default;
    virtual quint32 CurrentProcessId() = 0;
    virtual bool Exists(quint32 ProcessId) = 0;
    // The program name of the process (empty when it does not exist).
    virtual QString Name(quint32 ProcessId) = 0;
    // Asks the process to end (Force: ends it at once); True when the
    // request was delivered.
    virtual bool Terminate(quint32 ProcessId, bool Force) = 0;

    // True when the process exists and this process may end it.
    virtual bool CanTerminate(quint32 ProcessId);
    // Waits at most TimeoutMs for the process to end; True when it is gone.
    virtual bool WaitForExit(quint32 ProcessId, int TimeoutMs);
    // The files loaded into the process, its program first; False when the
    // process cannot be read.
    virtual bool Modules(quint32 ProcessId, QStringList &Files);
    // The program and arguments the process was started with; empty when
    // they cannot be read.
    virtual QStringList CommandLine(quint32 ProcessId);
    // Starts Program (an absolute path or a name on the search path) with
    // Arguments, on its own: it outlives this process. True when started.
    virtual bool Start(const QString &Program, const QStringList &Arguments);
};

// The bits of the original's exit flag byte.
enum TZYRExitFlag : quint8 {
    EWX_LOGOFF = 0x00,
    EWX_SHUTDOWN = 0x01,
    EWX_REBOOT = 0x02,
    EWX_FORCE = 0x04,
    EWX_POWEROFF = 0x08,
};

class IZYRPower {
public:
    virtual ~IZYRPower() = default;
    // Enables or drops a named privilege of the process (the shutdown
    // privilege, for one); False when it cannot be adjusted.
    virtual bool SetPrivilege(const QString &Name, bool Enable) = 0;
    // Ends the session or the machine as the flag byte asks (TZYRExitFlag
    // bits); True when the request was accepted.
    virtual bool ExitSystem(quint8 Flags) = 0;
};

class IZYRShell {
public:
    virtual ~IZYRShell() = default;
    // Opens a file, a program or a shortcut as the desktop does on a
    // double click; True when the desktop accepted it.
    virtual bool Open(const QString &Target) = 0;
    // Opens a web address (http or https only) in the default browser.
    virtual bool OpenWebAddress(const QString &Url) = 0;
};

enum TZYRSystemFolder { sfWindows, sfSystem, sfProgramFiles, sfCommonStartup, sfUserStartup };

class IZYRFolders {
public:
    virtual ~IZYRFolders() = default;
    // The folder, or the empty text with Error set to the system's message.
    virtual QString Folder(TZYRSystemFolder Which, QString &Error) = 0;
};

// One program started with the session: its name and its command.
struct TZYRAutostartEntry {
    QString Name;
    QString Command;
};

class IZYRAutostart {
public:
    virtual ~IZYRAutostart() = default;
    // AllUsers: the entries of every user of the machine; otherwise those
    // of the current user. Listing fails (False) when the place cannot be
    // read.
    virtual bool Entries(bool AllUsers, QList<TZYRAutostartEntry> &List) = 0;
    virtual bool SetEntry(bool AllUsers, const TZYRAutostartEntry &Entry) = 0;
    virtual bool RemoveEntry(bool AllUsers, const QString &Name) = 0;
};

// The facilities in use. The Linux implementations are created on first
// use; Install* replaces one (nullptr puts the Linux one back). The caller
// keeps ownership of what it installs and installs before any thread uses
// the facility.
IZYRWindows &Windows();
IZYRProcesses &Processes();
IZYRPower &Power();
IZYRShell &Shell();
IZYRFolders &Folders();
IZYRAutostart &Autostart();
void InstallWindows(IZYRWindows *Value);
void InstallProcesses(IZYRProcesses *Value);
void InstallPower(IZYRPower *Value);
void InstallShell(IZYRShell *Value);
void InstallFolders(IZYRFolders *Value);
void InstallAutostart(IZYRAutostart *Value);

// The translation of an X11 window's WM_CLASS (instance and class parts)
// and window type (the _NET_WM_WINDOW_TYPE atom's name, may be empty) into
// the class name of the table above.
QString WindowClassFromX11(const QString &Instance, const QString &Class, const QString &WindowType);

// The folder "beside the program": ZYR_HOME when it is set, else the folder
// of the running executable; an absolute path without a final "/".
QString ProgramFolder();

// True when a display can be reached (or a platform was chosen); otherwise
// aWhy says in one French line why aProgram ("le serveur zyr", "statview")
// cannot start.
bool DisplayReachable(const QString &aProgram, QString &aWhy);

// True when the running user may read and write the file or folder (a
// folder: create files in it).
bool AccessibleForWriting(const QString &aPath);
// The running user's login name (its number when it has no name).
QString CurrentUserName();

// Installs Qt's own French translations (standard buttons, file and print
// dialogs) on the running application, once; False when they are not
// installed on this machine.
bool InstallQtFrench();

// The console and the viewers speak French (France) whatever the machine's regional
// settings and language. FrenchRegion runs before the application object
// is made: Qt's reading of the machine's settings (its file dialogs' dates
// and sizes) is made French, then the environment is put back, so the C
// library and the programs they start keep the machine's.
// SpeakFrench makes French (France) the default locale (dates, month
// names, numbers of every widget) and installs Qt's French translations with
// the few names Qt's own catalogue leaves out. The data formats of the
// kernel (dd/MM/yyyy, "%.2uh%.2um%.2us") do not depend on either. Both may run more than once.
void FrenchRegion();
void SpeakFrench();

// True when Url is a web address (http or https with a host).
bool IsWebAddress(const QString &Url);

// The Linux implementations, also usable on their own.
IZYRWindows *CreateLinuxWindows();
IZYRProcesses *CreateLinuxProcesses();
IZYRPower *CreateLinuxPower();
IZYRShell *CreateLinuxShell();
IZYRFolders *CreateLinuxFolders();
// Autostart entries kept as XDG ".desktop" files in UserDir (the current
// user's) and SystemDir (every user's).
IZYRAutostart *CreateXdgAutostart(const QString &UserDir, const QString &SystemDir);
}
