#pragma once
// The workstation's system tools: the desktop lockdown (TZYRLockWindows and
// its published form TZYRWinRestrictions), the running-application lists
// (TZYRTaskListEx / TZYRSystemEx, and the older TZYRTaskList / TZYRSystem),
// the application bar (TZYRAppBar) and the process-status helpers
// (TZYRNTLibrary).
//
// Everything that reaches the operating system goes through the facilities
// of ZYRPlatform.h; the keyboard hook, the start-menu lock and the
// task-switch lock go through the workstation lock library "libClient.so",
// bound by name from the program's folder on first use.
//
// The system family. The original ran on two families of systems, one with
// a registry policy for the task manager and a log-on "Shell" value, and an
// older one with "system.ini" and screen-saver tricks. Linux is treated as
// the first: the policy and log-on values live in our registry store, where
// the workstation program reads them. The older family's branches have no
// counterpart and are not built.
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "ZYRException.h"
#include "ZYRPlatform.h"

using ZYRPlatform::TZYRWindowHandle;

// ------------------------------------------------------------- lockdown

// The task-manager policy, under HKEY_CURRENT_USER.
inline const QString cKey_DisableTaskMgr = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
inline const QString cVal_DisableTaskMgr = QStringLiteral("DisableTaskMgr");
// The log-on key, under HKEY_LOCAL_MACHINE, with the shell program to run
// and whether a shell that ends is started again.
inline const QString c_WinLogonKey = QStringLiteral("\\Software\\Microsoft\\Windows NT\\CurrentVersion\\WinLogon");
inline const QString c_WinLogonShell = QStringLiteral("Shell");
inline const QString c_WinLogonAutoRestartShell = QStringLiteral("AutoRestartShell");
inline const QString c_9xShellSection = QStringLiteral("Boot");
inline const QString c_9xShellKey = QStringLiteral("Shell");
inline const QString c_defShellProcess = QStringLiteral("Explorer.exe");
// The shell's windows, by class (see ZYRPlatform.h for what they are on
// Linux): the desktop icons and the task bar.
inline const QString c_DesktopWindowClass = QStringLiteral("ProgMan");
inline const QString c_TaskBarWindowClass = QStringLiteral("Shell_TrayWnd");

// The workstation lock library. Each entry is bound on its first call; a
// library or entry that cannot be bound raises EZYRException, and the next
// call tries again.
inline const QString c_ClientLibrary = QStringLiteral("libClient.so");
namespace ZYRClientLib {
// The library's absolute path: beside the program.
QString LibraryPath();
// -1 as first argument installs the keyboard hook, 0 removes it.
qint32 LLKeyboardHookSetup(qint32 Install, qint32 Reserved);
// -1 enables, 0 disables.
void SetStartMenu(qint32 Enable);
void SetFastTaskSwitch(qint32 Enable);
// Non-zero while the start menu / task switching is enabled.
qint32 StartMenuDisabled();
qint32 FastTaskSwitchDisabled();
// Forgets the binding (the library is unloaded); the next call binds again.
void Unbind();
}

// Locks the desktop against the customer. Creating one installs the
// keyboard hook of the lock library (and raises when the library cannot be
// bound); destroying one writes "AutoRestartShell" = "1" in the log-on key
// and removes the hook, whatever other instances exist.
//
// The desktop's windows are every window of the desktop class and every
// panel, never this program's own (its application bar is a dock too). The
// windows hidden are remembered for the whole process, so that showing, by
// this or any other lockdown, brings back exactly those, even after they
// left the window list. A panel program ended with SetExplorerEnabled(False)
// is started again, with its command line as it was, by the next
// SetExplorerEnabled(True); "Explorer.exe" stays the stored name of the
// desktop's own shell and is never started.
class TZYRLockWindows : public QObject {
    Q_OBJECT
public:
    explicit TZYRLockWindows(QObject *aOwner = nullptr);
    ~TZYRLockWindows() override;

    bool GetDesktopVisible();
    void SetDesktopVisible(bool Value);
    bool GetShellTrayWindowVisible();
    void SetShellTrayWindowVisible(bool Value);
    bool GetCtrlAltDelEnabled();
    void SetCtrlAltDelEnabled(bool Value);
    bool GetExplorerEnabled();
    void SetExplorerEnabled(bool Value);
    void SetFaskTaskSwitchEnabled(bool Value);
    bool GetStartMenuEnabled();
    void SetStartMenuEnabled(bool Value);
    // Stores only.
    void SetShellProcess(const QString &Value) { fShellProcess = Value; }

    // Turns off what can be turned off without ending the shell; True when
    // the lock is incomplete (something is still on).
    bool LockAll();
    // Turns it all back on; True when everything is on.
    bool UnLockAll();

protected:
    bool fCtrlAltDelEnabled = true;
    bool fFaskTaskSwitchEnabled = false;
    QString fShellProcess;
};

// The lockdown with its switches as properties, for the workstation
// settings.
class TZYRWinRestrictions : public TZYRLockWindows {
    Q_OBJECT
public:
    using TZYRLockWindows::TZYRLockWindows;
    bool DesktopVisible() { return GetDesktopVisible(); }
    bool ShellTrayWindowVisible() { return GetShellTrayWindowVisible(); }
    bool CtrlAltDelEnabled() { return GetCtrlAltDelEnabled(); }
    bool ExplorerEnabled() { return GetExplorerEnabled(); }
    bool FaskTaskSwitchEnabled() const { return fFaskTaskSwitchEnabled; }
    bool StartMenuEnabled() { return GetStartMenuEnabled(); }
    QString ShellProcess() const { return fShellProcess; }
};

// ------------------------------------------------ running applications

enum TJclTerminateAppResult { taError = 0, taClean = 1, taKill = 2 };
enum TVdmTypes { tlNotVdm, tlVdmWin16, tlVdmDos };
enum TZYRTaskListModes { tlAltTab = 0, tlTaskMgr = 1 };

inline constexpr int c_LargeIconSize = 32;
inline constexpr int c_SmallIconSize = 16;

class TZYRTaskListEx;

// Appends a task for every main application window, in stacking order
// (top first); True when the windows could be walked.
bool GetTasksList(TZYRTaskListEx &List);
bool IsMainAppWindow(TZYRWindowHandle Window);
bool IsWindowResponding(TZYRWindowHandle Window, int Timeout);
// The window's icon at the large (32) or small (16) size; a null image when
// it has none.
QImage GetWindowIcon(TZYRWindowHandle Window, bool Large);
QString GetWindowCaption(TZYRWindowHandle Window);
QString GetWindowClassName(TZYRWindowHandle Window);
TJclTerminateAppResult TerminateTask(TZYRWindowHandle Window, int Timeout);
// Asks every window of the process to close, waits up to Timeout ms, then
// ends it. This process and the system's own (0, 1) are never ended.
TJclTerminateAppResult TerminateApp(quint32 ProcessID, int Timeout);
bool IsProcVdmWin16(quint32 ProcessID);
bool IsProcVdmDOS(quint32 ProcessID);
bool ProcessClose(quint32 ProcessID, int Timeout, const QString &Caption = QString(), const QImage &Icon = QImage());
bool ProcessClose16(TZYRWindowHandle Window, int Timeout, const QString &Caption = QString(),
                    const QImage &Icon = QImage());
bool ProcessCloseDOS(quint32 ProcessID);

// One running application: a top-level window, its caption and process.
class TZYRTaskEx {
public:
    explicit TZYRTaskEx(TZYRWindowHandle Window = 0);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString &Value) { fCaption = Value; }
    TZYRWindowHandle WindowHandle() const { return FWindowHandle; }
    // A new window also takes its caption and process.
    void SetWindowHandle(TZYRWindowHandle Value);
    quint32 ProcessID() const { return fProcessID; }
    void SetProcessID(quint32 Value) { fProcessID = Value; }

    bool Activate();
    QImage GetTaskIcon(bool Large) const { return GetWindowIcon(FWindowHandle, Large); }
    bool Terminate(int Timeout);

private:
    QString fCaption;
    TZYRWindowHandle FWindowHandle = 0;
    quint32 fProcessID = 0;
};

// A snapshot of the running applications; the list owns its tasks.
class TZYRTaskListEx {
public:
    TZYRTaskListEx();
    virtual ~TZYRTaskListEx();
    TZYRTaskListEx(const TZYRTaskListEx &) = delete;
    TZYRTaskListEx &operator=(const TZYRTaskListEx &) = delete;

    int Count() const { return int(fItems.size()); }
    // 0-based.
    TZYRTaskEx *Items(int Index) const;
    // Takes ownership.
    int Add(TZYRTaskEx *Task);
    void Delete(int Index);
    void Clear();

    int HungTimeout() const { return fHungTimeout; }
    void SetHungTimeout(int Value) { fHungTimeout = Value; }

    bool Refresh();
    bool ActivateByProcessId(quint32 ProcessID);
    bool ActivateByWindowHAndle(TZYRWindowHandle Window);
    bool TerminateByProcessId(quint32 ProcessID);
    bool TerminateByWindowHandle(TZYRWindowHandle Window);

private:
    std::vector<std::unique_ptr<TZYRTaskEx>> fItems;
    int fHungTimeout = 500;
};

class TZYRSystemEx : public TZYRTaskListEx {
public:
    using TZYRTaskListEx::TZYRTaskListEx;
};

// One task of the older list.
class TZYRTask {
public:
    TZYRWindowHandle fhWindow = 0;
    QString fCaption;
    quint32 fProcessID = 0;
    TVdmTypes fNTVDM = tlNotVdm;
    // A new task with the same values; an empty one from nothing.
    static std::unique_ptr<TZYRTask> Copy(const TZYRTask *Task);
};

// The running applications, kept across refreshes and addressed from 1.
// Creating the list creates its own lockdown component (keyboard hook).
class TZYRTaskList : public QObject {
    Q_OBJECT
public:
    explicit TZYRTaskList(QObject *aOwner = nullptr);
    ~TZYRTaskList() override;

    int Count() const { return fCount; }
    int HungTimeout() const { return fHungTimeout; }
    // Stores only values above 0.
    void SetHungTimeout(int Value);
    TZYRTaskListModes Mode() const { return fMode; }
    void SetMode(TZYRTaskListModes Value);
    TZYRLockWindows *WinLock() const { return fWinLock; }

    void Refresh();
    void AddTask(TZYRWindowHandle Window);
    bool IsTask(TZYRWindowHandle Window);
    bool IsToolWindow(TZYRWindowHandle Window);
    // "..." when Index is out of range.
    QString Caption(int Index) const;
    TZYRWindowHandle hWnd(int Index) const;
    quint32 ProcessID(int Index) const;
    // A new copy of the task; nothing when Index is out of range.
    std::unique_ptr<TZYRTask> GetTaskItem(int Index) const;
    int GetIndex(TZYRWindowHandle Window) const;
    int hWndToIndex(TZYRWindowHandle Window) const { return GetIndex(Window); }
    int GetActiveTask(std::unique_ptr<TZYRTask> &Task);
    bool Activate(int Index, TZYRWindowHandle Window = 0);
    // True when the task's window does not answer (hung).
    bool Status(int Index);
    bool Valid(int Index, TZYRWindowHandle Window = 0);
    TVdmTypes VDM(int Index, TZYRWindowHandle Window = 0);
    bool Terminate(int Index, TZYRWindowHandle Window, int Timeout);

private:
    // The index selected by Window when not 0, else Index; 0 when none.
    int Select(int Index, TZYRWindowHandle Window) const;
    void DropGoneTasks();

    int fCount = 0;
    std::vector<TZYRTask> fTasks; // index 0 unused
    TZYRTaskListModes fMode = tlAltTab;
    int fHungTimeout = 500;
    bool fRunningNT = true;
    bool nRet = true;
    quint32 lpdwResult = 0;
    TZYRLockWindows *fWinLock = nullptr;
};

class TZYRSystem : public TZYRTaskList {
    Q_OBJECT
public:
    using TZYRTaskList::TZYRTaskList;
};

// ----------------------------------------------------- application bar

// The shell's notification codes to an application bar (first parameter of
// its callback message).
enum TZYRAppBarNotification : quint32 {
    ABN_STATECHANGE = 0,
    ABN_POSCHANGED = 1,
    ABN_FULLSCREENAPP = 2,
};

// The record passed to the shell: the bar's window, its callback message,
// the edge and the rectangle (Right and Bottom just outside), and a
// parameter.
struct TAppBarData {
    TZYRWindowHandle hWnd = 0;
    quint32 uCallbackMessage = 0;
    quint32 uEdge = 0;
    ZYRPlatform::TZYRRect rc;
    qint64 lParam = 0;
};

// A message the shell sends to the bar's window.
struct TZYRAppBarMessage {
    quint32 Msg = 0;
    quint64 WParam = 0;
    qint64 LParam = 0;
    qint64 Result = 0;
};

// Docks a window to one screen edge as an application bar: the strip it
// takes is left free by the other windows. It works on the window through
// ZYRPlatform::Windows() and needs no widget. Without a display the shell
// refuses the registration.
class TZYRAppBar : public QObject {
    Q_OBJECT
public:
    explicit TZYRAppBar(QObject *aOwner = nullptr);
    // A bar still registered is removed, giving its strip back.
    ~TZYRAppBar() override;

    int Side() const { return fSide; }
    TZYRWindowHandle Handle() const { return fHandle; }
    bool Registered() const { return fRegistered; }

    // fRegister: registers the window as a bar that receives the shell's
    // notifications as the message APPBAR_CALLBACK (False when the shell
    // refuses), and keeps it off the task bar; otherwise removes the bar.
    bool RegisterAccessBar(quint32 APPBAR_CALLBACK, bool fRegister);
    bool UnregisterAccessBar();
    // Changes the window only while the bar is not registered.
    void SetHandle(TZYRWindowHandle Window);
    // The edge (ZYRPlatform::TZYRAppBarEdge: 0 left, 1 top, 2 right,
    // 3 bottom); a registered bar moves to it. Other values are ignored.
    void SetSide(int Side);
    void DoActivate();
    void DoWindowPosChanged();
    // Places the bar on its edge at the size of its window.
    void PosChanged(TAppBarData &Data);
    // Asks the shell for Rect on the bar's edge, keeps the bar's size (at
    // most half the screen) from the edge granted, reserves the result and
    // moves the window there.
    void QuerySetPos(ZYRPlatform::TZYRRect &Rect, TAppBarData &Data);
    // The shell's notifications.
    void CallBack(TZYRAppBarMessage &Message);

private:
    // Topmost when the shell's panels stay on top, else at the bottom.
    void PlaceInZOrder();

    int fSide = ZYRPlatform::abeBottom;
    TZYRWindowHandle fHandle = 0;
    bool fRegistered = false;
};

// ---------------------------------------------------- process helpers

// The process-status entries that the running-application lists use. On
// Linux they read /proc: a process's modules are its program followed by
// the files mapped into it. The 16-bit subsystem entries have no
// counterpart and stay empty; callers must not call an empty entry.
class TZYRNTLibrary {
public:
    using TEnumProcessModules = std::function<bool(quint32 ProcessID, QStringList &Modules)>;
    using TGetModuleBaseName = std::function<QString(quint32 ProcessID, const QString &Module)>;
    using TGetModuleFileNameEx = std::function<QString(quint32 ProcessID, const QString &Module)>;
    // (process, 16-bit task, module name, file name) → False to go on.
    using TTaskEnumProc = std::function<bool(quint32, quint16, const QString &, const QString &)>;
    using TVDMEnumProcessWOW = std::function<int(const std::function<bool(quint32 ProcessID)> &)>;
    using TVDMEnumTaskWOWEx = std::function<int(quint32 ProcessID, const TTaskEnumProc &)>;
    using TVDMTerminateTaskWOW = std::function<bool(quint32 ProcessID, quint16 Task)>;

    TZYRNTLibrary();

    TEnumProcessModules EnumProcessModules;
    TGetModuleBaseName GetModuleBaseName;
    TGetModuleFileNameEx GetModuleFileNameEx;
    TVDMEnumProcessWOW VDMEnumProcessWOW;
    TVDMEnumTaskWOWEx VDMEnumTaskWOWEx;
    TVDMTerminateTaskWOW VDMTerminateTaskWOW;
};
