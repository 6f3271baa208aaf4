#pragma once
// A scripted stand-in for every facility of ZYRPlatform.h. Creating one
// installs it; destroying it puts the Linux facilities back. Tests set the
// windows, folders, autostart entries and answers they need, and read back
// what the code asked for (windows asked to close, files and addresses
// opened, exit requests).
#include "ZYRPlatform.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSize>

#include <array>

class TZYRFakePlatform : public ZYRPlatform::IZYRWindows,
                         public ZYRPlatform::IZYRProcesses,
                         public ZYRPlatform::IZYRPower,
                         public ZYRPlatform::IZYRShell,
                         public ZYRPlatform::IZYRFolders,
                         public ZYRPlatform::IZYRAutostart {
public:
    struct TWindow {
        ZYRPlatform::TZYRWindowHandle Handle = 0;
        QString ClassName; // empty: the class cannot be read
        QString Caption;
        quint32 ProcessId = 0;
        quint64 ThreadId = 0;
        ZYRPlatform::TZYRWindowHandle Owner = 0;
        bool Minimized = false;
        // Asked to close: goes away (true) or stays (false, a confirmation
        // box); RefusePost: the request cannot even be delivered.
        bool ClosesOnRequest = true;
        bool RefusePost = false;
        bool Visible = true;
        bool ToolWindow = false;
        bool AppWindow = false;
        bool Responding = true;
        QList<QImage> Icons = {};
        ZYRPlatform::TZYRRect Rect = {0, 0, 100, 30};
    };

    TZYRFakePlatform();
    ~TZYRFakePlatform() override;

    // ------------------------------------------------------------- script
    mutable QMutex Mutex;
    QList<TWindow> WindowList; // top first
    ZYRPlatform::TZYRWindowHandle Foreground = 0;
    ZYRPlatform::TZYRWindowHandle Desktop = 1;
    bool ForegroundRefused = false; // SetForegroundWindow has no effect
    bool HiddenUnlisted = false;    // hidden windows leave TopLevelWindows
    QSet<int> KeysDown; // TZYRKey values
    QMap<ZYRPlatform::TZYRSystemFolder, QString> FolderMap;
    QMap<ZYRPlatform::TZYRSystemFolder, QString> FolderErrors;
    QList<ZYRPlatform::TZYRAutostartEntry> UserEntries, SystemEntries;
    bool AutostartReadable = true;
    bool PrivilegeResult = true;
    bool ExitResult = true;
    bool ShellResult = true;
    // Called inside TopLevelWindows (tests of concurrent enumerations).
    std::function<void()> OnEnumerate;
    // Processes that live without a window; processes that may not be
    // ended from here; the files loaded into a process.
    QSet<quint32> ExtraProcesses;
    QSet<quint32> ProtectedProcesses;
    QMap<quint32, QStringList> ModuleMap;
    // The command line of a process (program first).
    QMap<quint32, QStringList> CommandLines;
    // Application bars: the screen; whether there is a shell that takes
    // bars; whether its panels stay on top. A bar holds the strip the last
    // AppBarSetPos gave it (an empty rectangle before).
    QSize Screen = QSize(1024, 768);
    bool AppBarShell = true;
    bool PanelsOnTop = true;
    struct TAppBar {
        quint32 CallbackMessage = 0;
        int Edge = -1;
        ZYRPlatform::TZYRRect Strip;
    };
    QMap<ZYRPlatform::TZYRWindowHandle, TAppBar> AppBars;

    // ----------------------------------------------------------- recorded
    QList<ZYRPlatform::TZYRWindowHandle> Closed;  // PostClose requests delivered
    QList<ZYRPlatform::TZYRWindowHandle> MinimizeCalls; // Minimize calls
    QStringList Opened;                            // Shell::Open targets
    QStringList WebAddresses;                      // Shell::OpenWebAddress
    QList<quint8> Exits;
    QStringList PrivilegeCalls; // "+Name" / "-Name"
    int Enumerations = 0;
    QList<QPair<quint32, bool>> Terminations; // process, Force
    QList<QPair<quint32, int>> Waits;         // process, time-out (ms)
    QList<QStringList> Started;               // Start: program, then arguments
    QList<ZYRPlatform::TZYRWindowHandle> ToolWindowCalls; // SetToolWindow calls
    QStringList AppBarCalls; // "activate <window>", "moved <window>"
    QList<QPair<ZYRPlatform::TZYRWindowHandle, bool>> TopmostCalls; // window, topmost

    void AddWindow(const TWindow &w);
    // The screen less the strips the bars hold.
    ZYRPlatform::TZYRRect WorkArea();

    // IZYRWindows
    QList<ZYRPlatform::TZYRWindowHandle> TopLevelWindows() override;
    bool ClassName(ZYRPlatform::TZYRWindowHandle Window, QString &Name) override;
    QString Caption(ZYRPlatform::TZYRWindowHandle Window) override;
    quint32 ProcessId(ZYRPlatform::TZYRWindowHandle Window) override;
    quint64 ThreadId(ZYRPlatform::TZYRWindowHandle Window) override;
    ZYRPlatform::TZYRWindowHandle Owner(ZYRPlatform::TZYRWindowHandle Window) override;
    ZYRPlatform::TZYRWindowHandle DesktopWindow() override;
    bool PostClose(ZYRPlatform::TZYRWindowHandle Window) override;
    ZYRPlatform::TZYRWindowHandle ForegroundWindow() override;
    bool SetForegroundWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    void BringToTop(ZYRPlatform::TZYRWindowHandle Window) override;
    bool IsMinimized(ZYRPlatform::TZYRWindowHandle Window) override;
    void Restore(ZYRPlatform::TZYRWindowHandle Window) override;
    void Minimize(ZYRPlatform::TZYRWindowHandle Window) override;
    bool ToggleDesktop() override;
    bool KeyDown(ZYRPlatform::TZYRKey Key) override;
    bool IsWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    bool IsVisible(ZYRPlatform::TZYRWindowHandle Window) override;
    void SetVisible(ZYRPlatform::TZYRWindowHandle Window, bool Visible, bool Activate) override;
    bool IsToolWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    bool IsAppWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    void SetToolWindow(ZYRPlatform::TZYRWindowHandle Window) override;
    bool IsResponding(ZYRPlatform::TZYRWindowHandle Window, int TimeoutMs) override;
    QList<QImage> Icons(ZYRPlatform::TZYRWindowHandle Window) override;
    ZYRPlatform::TZYRRect WindowRect(ZYRPlatform::TZYRWindowHandle Window) override;
    void MoveWindow(ZYRPlatform::TZYRWindowHandle Window, const ZYRPlatform::TZYRRect &Rect, bool Repaint) override;
    QSize ScreenSize() override;
    bool AppBarNew(ZYRPlatform::TZYRWindowHandle Window, quint32 CallbackMessage) override;
    void AppBarRemove(ZYRPlatform::TZYRWindowHandle Window) override;
    void AppBarQueryPos(ZYRPlatform::TZYRWindowHandle Window, int Edge, ZYRPlatform::TZYRRect &Rect) override;
    void AppBarSetPos(ZYRPlatform::TZYRWindowHandle Window, int Edge, ZYRPlatform::TZYRRect &Rect) override;
    void AppBarActivate(ZYRPlatform::TZYRWindowHandle Window) override;
    void AppBarWindowPosChanged(ZYRPlatform::TZYRWindowHandle Window) override;
    bool AppBarAlwaysOnTop() override;
    void SetTopmost(ZYRPlatform::TZYRWindowHandle Window, bool Topmost) override;
    // IZYRProcesses
    quint32 CurrentProcessId() override { return 4242; }
    bool Exists(quint32 ProcessId) override;
    QString Name(quint32 ProcessId) override;
    bool Terminate(quint32 ProcessId, bool Force) override;
    bool CanTerminate(quint32 ProcessId) override;
    // Answers at once: the process is gone when it has no window left.
    bool WaitForExit(quint32 ProcessId, int TimeoutMs) override;
    bool Modules(quint32 ProcessId, QStringList &Files) override;
    QStringList CommandLine(quint32 ProcessId) override;
    bool Start(const QString &Program, const QStringList &Arguments) override;
    // IZYRPower
    bool SetPrivilege(const QString &Name, bool Enable) override;
    bool ExitSystem(quint8 Flags) override;
    // IZYRShell
    bool Open(const QString &Target) override;
    bool OpenWebAddress(const QString &Url) override;
    // IZYRFolders
    QString Folder(ZYRPlatform::TZYRSystemFolder Which, QString &Error) override;
    // IZYRAutostart
    bool Entries(bool AllUsers, QList<ZYRPlatform::TZYRAutostartEntry> &List) override;
    bool SetEntry(bool AllUsers, const ZYRPlatform::TZYRAutostartEntry &Entry) override;
    bool RemoveEntry(bool AllUsers, const QString &Name) override;

private:
    TWindow *Find(ZYRPlatform::TZYRWindowHandle Window);
    // The widths held from each edge (left, top, right, bottom) by the bars
    // other than Except.
    std::array<int, 4> Held(ZYRPlatform::TZYRWindowHandle Except);
};
