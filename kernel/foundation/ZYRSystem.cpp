/*
 * Locks down and restores the workstation's desktop, lists and ends running applications, and
 * docks the program's bar to a screen edge. The lock goes through three routes: a library loaded
 * on first use, registry values, and the windows and process of the desktop's panel. What a
 * lockdown hid or ended is kept in process-wide, mutex-guarded records, so that a different lock
 * object can bring it back. The task lists are snapshots of the top-level windows: they need a
 * refresh to follow the desktop, and their ending functions ask windows to close before they
 * resort to force.
 */
#include "ZYRSystem.h"
#include "ZYRRegistry.h"

#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

using namespace ZYRPlatform;

// ------------------------------------------------------- lock library

namespace {
// The mutex guards the loading, the look-up and the release of the one library handle shared by
// the wrappers below.
struct TClientBinding {
    QMutex Mutex;
    std::unique_ptr<QLibrary> Library;
};

TClientBinding &Binding() {
    static TClientBinding b;
    return b;
}

// Loads the library at the first call and looks the name up at every call. Library is set only
// after a successful load, so a failed load is tried again next time. The mutex is released on
// return, before the caller uses the pointer.
QFunctionPointer Entry(const char *Name) {
    TClientBinding &b = Binding();
    QMutexLocker lock(&b.Mutex);
    if (!b.Library) {
        auto lib = std::make_unique<QLibrary>(ZYRClientLib::LibraryPath());
        if (!lib->load())
            throw EZYRException(QStringLiteral("Unable to load library '%1'").arg(c_ClientLibrary));
        b.Library = std::move(lib);
    }
    const QFunctionPointer f = b.Library->resolve(Name);
    if (!f)
        throw EZYRException(QStringLiteral("Entry point '%1' not found in library '%2'")
                                .arg(QLatin1String(Name), c_ClientLibrary));
    return f;
}
} // namespace

namespace ZYRClientLib {
QString LibraryPath() {
    return ProgramFolder() + QLatin1Char('/') + c_ClientLibrary;
}

// The cast must match the C signature of the entry exactly, since a look-up by name checks no
// types. Like the other wrappers, it raises EZYRException when the library or the entry is
// missing.
qint32 LLKeyboardHookSetup(qint32 Install, qint32 Reserved) {
    return reinterpret_cast<int (*)(int, int)>(Entry("LLKeyboardHookSetup"))(Install, Reserved);
}

void SetStartMenu(qint32 Enable) {
    reinterpret_cast<void (*)(int)>(Entry("SetStartMenu"))(Enable);
}

void SetFastTaskSwitch(qint32 Enable) {
    reinterpret_cast<void (*)(int)>(Entry("SetFastTaskSwitch"))(Enable);
}

qint32 StartMenuDisabled() {
    return reinterpret_cast<int (*)()>(Entry("StartMenuDisabled"))();
}

qint32 FastTaskSwitchDisabled() {
    return reinterpret_cast<int (*)()>(Entry("FastTaskSwitchDisabled"))();
}

// Call it only when no wrapper is running, because the pointers Entry returned become invalid with
// the unload. The next wrapper call loads the library again.
void Unbind() {
    TClientBinding &b = Binding();
    QMutexLocker lock(&b.Mutex);
    if (b.Library)
        b.Library->unload();
    b.Library.reset();
}
} // namespace ZYRClientLib

// ------------------------------------------------------------- lockdown

namespace {
// True for the workstation program's own windows: its application bar is a
// dock like the desktop's panel, and is never taken for the desktop's.
bool OwnWindow(TZYRWindowHandle Window) {
    return Windows().ProcessId(Window) == Processes().CurrentProcessId();
}

// The desktop's and the panels' windows that a lockdown hid, by class, for
// every lockdown of the process: a hidden window may leave the window list,
// and whichever lockdown unlocks shows it again.
struct THiddenShell {
    QMutex Mutex;
    QList<QPair<QString, TZYRWindowHandle>> Windows;
};

THiddenShell &Hidden() {
    static THiddenShell h;
    return h;
}

// The top-level windows of the class (compared without regard to case, as
// window classes are) that are not this program's own; with a Title, only
// those with that caption. WithHidden: also those a lockdown hid that still
// exist.
QList<TZYRWindowHandle> WindowsOfClass(const QString &Class, const QString *Title = nullptr,
                                       bool WithHidden = false) {
    IZYRWindows &w = Windows();
    QList<TZYRWindowHandle> out;
    QList<TZYRWindowHandle> candidates = w.TopLevelWindows();
    if (WithHidden) {
        THiddenShell &hidden = Hidden();
        QMutexLocker lock(&hidden.Mutex);
        // The stored class is compared exactly, which is enough because HideShell stores the same
        // constant it is later asked for. Handles still in the window list are skipped so that
        // none is returned twice.
        for (const auto &entry : hidden.Windows)
            if (entry.first == Class && !candidates.contains(entry.second) && w.IsWindow(entry.second))
                candidates.append(entry.second);
    }
    // Remembered handles pass the same class, caption and owner tests as listed ones, so a handle
    // that now belongs to another kind of window is dropped here.
    for (TZYRWindowHandle h : candidates) {
        QString name;
        if (!w.ClassName(h, name) || name.compare(Class, Qt::CaseInsensitive) != 0)
            continue;
        if (Title && w.Caption(h) != *Title)
            continue;
        if (OwnWindow(h))
            continue;
        out.append(h);
    }
    return out;
}

// The desktop's task bar (with an empty title), hidden or not.
TZYRWindowHandle TaskBarWindow() {
    const QString empty;
    // The first match, or 0 when there is none.
    return WindowsOfClass(c_TaskBarWindowClass, &empty, true).value(0);
}

bool ShellVisible(const QString &Class) {
    // Asks without the remembered windows: those were hidden by a lockdown and could not make the
    // answer true.
    for (TZYRWindowHandle h : WindowsOfClass(Class))
        if (Windows().IsVisible(h))
            return true;
    return false;
}

// Only windows visible now are hidden and remembered. A second call therefore finds nothing to do
// and leaves the record as it is.
void HideShell(const QString &Class) {
    IZYRWindows &w = Windows();
    THiddenShell &hidden = Hidden();
    for (TZYRWindowHandle h : WindowsOfClass(Class)) {
        if (!w.IsVisible(h))
            continue;
        {
            // The window is recorded before it is hidden, since it may leave the window list at
            // once and could then not be found again. The lock ends with this block and is not
            // held during the call to the window system.
            QMutexLocker lock(&hidden.Mutex);
            if (!hidden.Windows.contains(qMakePair(Class, h)))
                hidden.Windows.append(qMakePair(Class, h));
        }
        w.SetVisible(h, false, false);
    }
}

// Shows the windows of the class in the list and those hidden before.
void ShowShell(const QString &Class, bool Activate) {
    IZYRWindows &w = Windows();
    QList<TZYRWindowHandle> windows = WindowsOfClass(Class);
    {
        // Moves the remembered windows of this class into the list to show and forgets them,
        // including those that no longer exist. Entries of other classes stay for their own call.
        THiddenShell &hidden = Hidden();
        QMutexLocker lock(&hidden.Mutex);
        for (auto it = hidden.Windows.begin(); it != hidden.Windows.end();) {
            if (it->first == Class) {
                if (!windows.contains(it->second))
                    windows.append(it->second);
                it = hidden.Windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    // A remembered window may have been closed since it was hidden, so its existence is checked
    // before it is shown.
    for (TZYRWindowHandle h : windows)
        if (w.IsWindow(h))
            w.SetVisible(h, true, Activate);
}

// The command line of the desktop's panel that a lockdown ended, to start
// it again as it was.
struct TEndedShell {
    QMutex Mutex;
    QStringList CommandLine;
};

TEndedShell &Ended() {
    static TEndedShell e;
    return e;
}

// Does nothing when the key cannot be opened; registry exceptions go through to the caller.
void WriteLogonShell(const QString &Value) {
    TZYRRegistry reg(c_KeyAllAccess);
    reg.SetRootKey(rkLocalMachine);
    if (reg.OpenKey(c_WinLogonKey, true))
        reg.WriteString(c_WinLogonShell, Value);
}
} // namespace

// Raises when the lock library or its entry is missing, so no lock object exists without it. A
// registry failure is tolerated instead and leaves the shell name empty, which SetExplorerEnabled
// tests.
TZYRLockWindows::TZYRLockWindows(QObject *aOwner) : QObject(aOwner) {
    ZYRClientLib::LLKeyboardHookSetup(-1, -1);
    fCtrlAltDelEnabled = true;
    try {
        TZYRRegistry reg(c_KeyAllAccess);
        reg.SetRootKey(rkLocalMachine);
        if (reg.OpenKey(c_WinLogonKey, true))
            fShellProcess = reg.ReadString(c_WinLogonShell);
    } catch (const EZYRException &) {
        fShellProcess.clear();
    }
}

TZYRLockWindows::~TZYRLockWindows() {
    // This step has a try block of its own so that a registry failure does not keep the keyboard
    // hook call below from being made.
    try {
        TZYRRegistry reg(c_KeyAllAccess);
        reg.SetRootKey(rkLocalMachine);
        if (reg.OpenKey(c_WinLogonKey, true))
            reg.WriteString(c_WinLogonAutoRestartShell, QStringLiteral("1"));
    } catch (const EZYRException &) {
    }
    // A destructor cannot raise: a library that went away meanwhile leaves
    // nothing to remove.
    try {
        ZYRClientLib::LLKeyboardHookSetup(0, -1);
    } catch (const EZYRException &) {
    }
}

bool TZYRLockWindows::GetDesktopVisible() {
    return ShellVisible(c_DesktopWindowClass);
}

// Only the desktop window asks to be activated when shown; the task bar is shown without taking
// the activation.
void TZYRLockWindows::SetDesktopVisible(bool Value) {
    if (Value)
        ShowShell(c_DesktopWindowClass, true);
    else
        HideShell(c_DesktopWindowClass);
}

bool TZYRLockWindows::GetShellTrayWindowVisible() {
    return ShellVisible(c_TaskBarWindowClass);
}

void TZYRLockWindows::SetShellTrayWindowVisible(bool Value) {
    if (Value)
        ShowShell(c_TaskBarWindowClass, false);
    else
        HideShell(c_TaskBarWindowClass);
}

// The registry value has the opposite sense: 0 means enabled and anything else disabled. A key
// that cannot be opened or a read that raises counts as enabled.
bool TZYRLockWindows::GetCtrlAltDelEnabled() {
    try {
        TZYRRegistry reg(c_KeyAllAccess);
        reg.SetRootKey(rkCurrentUser);
        if (!reg.OpenKey(cKey_DisableTaskMgr, true))
            return true;
        return reg.ReadInteger(cVal_DisableTaskMgr) == 0;
    } catch (const EZYRException &) {
        return true;
    }
}

// Writes 0 to enable and 1 to disable, for the current user only. Failures are swallowed, so a
// caller that must know the outcome has to read the state back with GetCtrlAltDelEnabled.
void TZYRLockWindows::SetCtrlAltDelEnabled(bool Value) {
    try {
        TZYRRegistry reg(c_KeyAllAccess);
        reg.SetRootKey(rkCurrentUser);
        if (reg.OpenKey(cKey_DisableTaskMgr, true))
            reg.WriteInteger(cVal_DisableTaskMgr, Value ? 0 : 1);
    } catch (const EZYRException &) {
    }
}

// A task bar that a lockdown merely hid still counts, so hiding it is not mistaken for an ended
// panel.
bool TZYRLockWindows::GetExplorerEnabled() {
    return TaskBarWindow() != 0;
}

// Ends or restarts the panel's process, where SetShellTrayWindowVisible only hides its windows.
// Nothing is raised or returned, whatever fails; GetExplorerEnabled tells whether a task bar
// exists afterwards.
void TZYRLockWindows::SetExplorerEnabled(bool Value) {
    try {
        const TZYRWindowHandle taskBar = WindowsOfClass(c_TaskBarWindowClass, nullptr, true).value(0);
        IZYRProcesses &p = Processes();
        if (Value || fShellProcess.isEmpty()) {
            if (taskBar != 0)
                return;
            // "Explorer.exe" stays the stored name of the desktop's own
            // shell; what starts is the panel program a lockdown ended, as
            // it was started.
            fShellProcess = c_defShellProcess;
            WriteLogonShell(fShellProcess);
            QStringList command;
            {
                TEndedShell &ended = Ended();
                QMutexLocker lock(&ended.Mutex);
                // The swap empties the shared record while taking it, so one ended panel is
                // started once, even if two lock objects ask. The lock is released before the
                // process is started.
                command.swap(ended.CommandLine);
            }
            if (!command.isEmpty())
                p.Start(command.first(), command.mid(1));
        } else {
            if (taskBar == 0)
                return;
            WriteLogonShell(fShellProcess);
            const quint32 pid = Windows().ProcessId(taskBar);
            // Never this program, nor the system's own processes.
            if (pid > 1 && pid != p.CurrentProcessId() && p.CanTerminate(pid)) {
                // The command line must be read while the process still exists. It is kept only if
                // the process was really ended and the line is not empty, so a failed attempt does
                // not overwrite an earlier record.
                const QStringList command = p.CommandLine(pid);
                if (p.Terminate(pid, true) && !command.isEmpty()) {
                    TEndedShell &ended = Ended();
                    QMutexLocker lock(&ended.Mutex);
                    ended.CommandLine = command;
                }
            }
        }
    } catch (...) {
    }
}

void TZYRLockWindows::SetFaskTaskSwitchEnabled(bool Value) {
    ZYRClientLib::SetFastTaskSwitch(Value ? -1 : 0);
    // The field holds what the library answers after the change, not the value asked for; a
    // non-zero answer counts as enabled.
    fFaskTaskSwitchEnabled = ZYRClientLib::FastTaskSwitchDisabled() != 0;
}

bool TZYRLockWindows::GetStartMenuEnabled() {
    return ZYRClientLib::StartMenuDisabled() != 0;
}

void TZYRLockWindows::SetStartMenuEnabled(bool Value) {
    ZYRClientLib::SetStartMenu(Value ? -1 : 0);
}

bool TZYRLockWindows::LockAll() {
    SetDesktopVisible(false);
    SetShellTrayWindowVisible(false);
    SetCtrlAltDelEnabled(false);
    SetFaskTaskSwitchEnabled(false);
    SetStartMenuEnabled(false);
    return GetDesktopVisible() || GetShellTrayWindowVisible() || fCtrlAltDelEnabled || fFaskTaskSwitchEnabled;
}

bool TZYRLockWindows::UnLockAll() {
    SetDesktopVisible(true);
    SetShellTrayWindowVisible(true);
    SetCtrlAltDelEnabled(true);
    SetFaskTaskSwitchEnabled(true);
    SetStartMenuEnabled(true);
    return GetDesktopVisible() && GetShellTrayWindowVisible() && fCtrlAltDelEnabled && fFaskTaskSwitchEnabled;
}

// ------------------------------------------------ running applications

namespace {
// The desktop's own windows (the desktop window, panels and docks) are no
// running applications: ending them would end the desktop.
bool IsShellWindow(TZYRWindowHandle Window) {
    // A window whose class cannot be read is not taken for the desktop's, so it can still appear
    // among the applications.
    QString cls;
    if (!Windows().ClassName(Window, cls))
        return false;
    return cls.compare(c_DesktopWindowClass, Qt::CaseInsensitive) == 0 ||
           cls.compare(c_TaskBarWindowClass, Qt::CaseInsensitive) == 0;
}

// Covers id 0, which stands for no known process, id 1, the system's first process, and this
// program. The ending functions test it before they touch a window.
bool SystemProcess(quint32 ProcessID) {
    return ProcessID <= 1 || ProcessID == Processes().CurrentProcessId();
}

// Asks every top-level window of the process to close (only those without
// an owner when Unowned; only those of the thread when Thread is not 0).
void CloseWindowsOf(quint32 ProcessID, bool Unowned, quint64 Thread = 0) {
    IZYRWindows &w = Windows();
    for (TZYRWindowHandle h : w.TopLevelWindows()) {
        if (w.ProcessId(h) != ProcessID)
            continue;
        if (Unowned && w.Owner(h) != 0)
            continue;
        if (Thread != 0 && w.ThreadId(h) != Thread)
            continue;
        // This only posts the request. The program may refuse it or ask its user first, so callers
        // that need the process gone must wait and then use force.
        w.PostClose(h);
    }
}
} // namespace

// Adds to List without emptying it; TZYRTaskListEx::Refresh clears it first. List takes ownership
// of each new task.
bool GetTasksList(TZYRTaskListEx &List) {
    for (TZYRWindowHandle h : Windows().TopLevelWindows())
        if (IsMainAppWindow(h))
            List.Add(new TZYRTaskEx(h));
    return true;
}

// Decides what the list shows: a visible window, owned by nothing or by the desktop window, and
// not part of the shell. A tool window is left out unless it is also marked as an application
// window.
bool IsMainAppWindow(TZYRWindowHandle Window) {
    IZYRWindows &w = Windows();
    if (!w.IsVisible(Window))
        return false;
    const TZYRWindowHandle owner = w.Owner(Window);
    if (owner != 0 && owner != w.DesktopWindow())
        return false;
    if (IsShellWindow(Window))
        return false;
    return !w.IsToolWindow(Window) || w.IsAppWindow(Window);
}

bool IsWindowResponding(TZYRWindowHandle Window, int Timeout) {
    return Windows().IsResponding(Window, Timeout);
}

// Only widths are compared. For a wanted size of 32, pictures 24 and 40 wide both differ by 8, and
// the 40 wins. The result is stretched to a square whatever its proportions, and is a null image
// when the window has no usable picture.
QImage GetWindowIcon(TZYRWindowHandle Window, bool Large) {
    const int size = Large ? c_LargeIconSize : c_SmallIconSize;
    const QList<QImage> icons = Windows().Icons(Window);
    // The picture nearest the size wanted, the larger one on a tie.
    const QImage *best = nullptr;
    for (const QImage &icon : icons) {
        if (icon.isNull())
            continue;
        if (!best) {
            best = &icon;
            continue;
        }
        const int d = qAbs(icon.width() - size), bestD = qAbs(best->width() - size);
        if (d < bestD || (d == bestD && icon.width() > best->width()))
            best = &icon;
    }
    if (!best)
        return QImage();
    return best->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString GetWindowCaption(TZYRWindowHandle Window) {
    return Windows().Caption(Window);
}

QString GetWindowClassName(TZYRWindowHandle Window) {
    QString name;
    return Windows().ClassName(Window, name) ? name.left(255) : QString();
}

TJclTerminateAppResult TerminateTask(TZYRWindowHandle Window, int Timeout) {
    const quint32 pid = Windows().ProcessId(Window);
    if (pid == 0)
        return taError;
    return TerminateApp(pid, Timeout);
}

// Asks all the windows of the process to close, waits up to Timeout, then uses force: taClean if
// it left by itself, taKill if it was forced. The right to end it is checked first, so a process
// that could not be forced gets no close request at all.
TJclTerminateAppResult TerminateApp(quint32 ProcessID, int Timeout) {
    if (SystemProcess(ProcessID))
        return taError;
    IZYRProcesses &p = Processes();
    if (!p.CanTerminate(ProcessID))
        return taError;
    CloseWindowsOf(ProcessID, false);
    if (p.WaitForExit(ProcessID, Timeout))
        return taClean;
    return p.Terminate(ProcessID, true) ? taKill : taError;
}

// The entry is tested before use because the constructor of TZYRNTLibrary does not set it. The
// callback keeps an earlier match even if it is called again for another process.
bool IsProcVdmWin16(quint32 ProcessID) {
    TZYRNTLibrary lib;
    if (!lib.VDMEnumProcessWOW)
        return false;
    bool found = false;
    lib.VDMEnumProcessWOW([&](quint32 Pid) {
        found = found || Pid == ProcessID;
        return found;
    });
    return found;
}

// Looks at the base name of the first module only. A Win16 host runs under the same program name,
// so it has to be ruled out separately. False when the modules cannot be read.
bool IsProcVdmDOS(quint32 ProcessID) {
    TZYRNTLibrary lib;
    QStringList modules;
    if (!lib.EnumProcessModules || !lib.GetModuleBaseName || !lib.EnumProcessModules(ProcessID, modules) ||
        modules.isEmpty())
        return false;
    const QString name = lib.GetModuleBaseName(ProcessID, modules.first()).trimmed().toUpper();
    return name == QLatin1String("NTVDM.EXE") && !IsProcVdmWin16(ProcessID);
}

bool ProcessClose(quint32 ProcessID, int Timeout, const QString &, const QImage &) {
    // This program and the system's own processes are never ended.
    if (SystemProcess(ProcessID))
        return false;
    // Only windows without an owner are asked, which leaves a program's dialogs to their main
    // window. Unlike TerminateApp, the request is sent before the right to use force is checked.
    CloseWindowsOf(ProcessID, true);
    IZYRProcesses &p = Processes();
    // A process that is already gone counts as closed, so there is no wait for it.
    if (!p.Exists(ProcessID))
        return true;
    if (p.WaitForExit(ProcessID, Timeout))
        return true;
    return p.CanTerminate(ProcessID) && p.Terminate(ProcessID, true);
}

bool ProcessClose16(TZYRWindowHandle Window, int Timeout, const QString &, const QImage &) {
    IZYRWindows &w = Windows();
    struct {
        quint32 ProcessID = 0;
        quint64 ThreadID = 0;
        quint16 hTask16 = 0;
        bool MsgBoxUp = false;
    } info;
    // Both ids are read before the close requests, because the window may be gone afterwards and
    // could no longer be asked.
    info.ProcessID = w.ProcessId(Window);
    info.ThreadID = w.ThreadId(Window);
    if (SystemProcess(info.ProcessID))
        return true;
    CloseWindowsOf(info.ProcessID, true, info.ThreadID);
    // A window's thread lives as long as its process here.
    IZYRProcesses &p = Processes();
    // A short wait of 100 ms comes first, then the caller's Timeout if the process is still there.
    // Neither result decides what follows: the task look-up below runs in both cases.
    if (!p.WaitForExit(info.ProcessID, 100))
        p.WaitForExit(info.ProcessID, Timeout);
    TZYRNTLibrary lib;
    if (lib.VDMEnumTaskWOWEx) {
        lib.VDMEnumTaskWOWEx(info.ProcessID, [&](quint32, quint16 Task, const QString &, const QString &) {
            info.hTask16 = Task;
            return true;
        });
    }
    if (info.hTask16 != 0) {
        for (TZYRWindowHandle h : w.TopLevelWindows()) {
            QString cls;
            // #32770 is the class of standard Windows dialog boxes. The task is ended by force
            // only when such a box is open on the same process and thread, a sign that the close
            // request is waiting for an answer.
            if (w.ProcessId(h) == info.ProcessID && w.ThreadId(h) == info.ThreadID && w.ClassName(h, cls) &&
                cls == QLatin1String("#32770")) {
                info.MsgBoxUp = true;
                break;
            }
        }
        if (info.MsgBoxUp && lib.VDMTerminateTaskWOW)
            lib.VDMTerminateTaskWOW(info.ProcessID, info.hTask16);
    }
    return true;
}

// Sends the close request and returns at once: there is no wait and no use of force.
bool ProcessCloseDOS(quint32 ProcessID) {
    CloseWindowsOf(ProcessID, true);
    return true;
}

// ---------------------------------------------------------- TZYRTaskEx

TZYRTaskEx::TZYRTaskEx(TZYRWindowHandle Window) {
    SetWindowHandle(Window);
}

// The caption and the process id are read once, when the handle changes. They do not follow the
// window later, and setting the same handle again does not refresh them.
void TZYRTaskEx::SetWindowHandle(TZYRWindowHandle Value) {
    if (Value == FWindowHandle)
        return;
    FWindowHandle = Value;
    fCaption = GetWindowCaption(Value);
    fProcessID = Windows().ProcessId(Value);
}

// A minimised window is restored before it is brought to the front. Success is read back from the
// window system, and handle 0 never counts, even when no window is in front.
bool TZYRTaskEx::Activate() {
    IZYRWindows &w = Windows();
    if (w.IsMinimized(FWindowHandle))
        w.Restore(FWindowHandle);
    w.SetForegroundWindow(FWindowHandle);
    return FWindowHandle != 0 && w.ForegroundWindow() == FWindowHandle;
}

// A clean exit and a forced one both count as success.
bool TZYRTaskEx::Terminate(int Timeout) {
    return TerminateApp(fProcessID, Timeout) != taError;
}

// ------------------------------------------------------ TZYRTaskListEx

TZYRTaskListEx::TZYRTaskListEx() = default;
TZYRTaskListEx::~TZYRTaskListEx() = default;

// Indexes start at 0 here, unlike in TZYRTaskList. The list keeps ownership: the pointer is valid
// only until the task is deleted or the list is cleared or refreshed.
TZYRTaskEx *TZYRTaskListEx::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EZYRInvalidValue(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return fItems[size_t(Index)].get();
}

// Takes ownership of Task, which must come from new and must not be deleted by the caller. Returns
// the index of the new entry.
int TZYRTaskListEx::Add(TZYRTaskEx *Task) {
    fItems.emplace_back(Task);
    return Count() - 1;
}

void TZYRTaskListEx::Delete(int Index) {
    // Called for its range check alone: it raises on a bad index, before erase could be given an
    // invalid position.
    Items(Index);
    fItems.erase(fItems.begin() + Index);
}

void TZYRTaskListEx::Clear() {
    fItems.clear();
}

// Destroys the old task objects and builds new ones, so pointers obtained from Items before this
// call must not be used after it.
bool TZYRTaskListEx::Refresh() {
    Clear();
    return GetTasksList(*this);
}

// Acts on the first entry of the process only; a program with several listed windows has the one
// that comes first in the list activated.
bool TZYRTaskListEx::ActivateByProcessId(quint32 ProcessID) {
    for (const auto &t : fItems)
        if (t->ProcessID() == ProcessID)
            return t->Activate();
    return false;
}

bool TZYRTaskListEx::ActivateByWindowHAndle(TZYRWindowHandle Window) {
    for (const auto &t : fItems)
        if (t->WindowHandle() == Window)
            return t->Activate();
    return false;
}

// The entry stays in the list after the process has ended, until the next Refresh or Delete.
bool TZYRTaskListEx::TerminateByProcessId(quint32 ProcessID) {
    for (const auto &t : fItems)
        if (t->ProcessID() == ProcessID)
            return t->Terminate(fHungTimeout);
    return false;
}

bool TZYRTaskListEx::TerminateByWindowHandle(TZYRWindowHandle Window) {
    for (const auto &t : fItems)
        if (t->WindowHandle() == Window)
            return t->Terminate(fHungTimeout);
    return false;
}

// ------------------------------------------------------------ TZYRTask

std::unique_ptr<TZYRTask> TZYRTask::Copy(const TZYRTask *Task) {
    // A null Task gives a default task, so the result is never null.
    auto out = std::make_unique<TZYRTask>();
    if (Task)
        *out = *Task;
    return out;
}

// -------------------------------------------------------- TZYRTaskList

TZYRTaskList::TZYRTaskList(QObject *aOwner) : QObject(aOwner), fTasks(20) {
    // Owned by this list through the QObject parent. Creating it calls the lock library, so
    // building a task list raises when that library is missing.
    fWinLock = new TZYRLockWindows(this);
}

TZYRTaskList::~TZYRTaskList() = default;

// Zero and negative values are ignored and the previous timeout stays in force.
void TZYRTaskList::SetHungTimeout(int Value) {
    if (Value > 0)
        fHungTimeout = Value;
}

void TZYRTaskList::SetMode(TZYRTaskListModes Value) {
    if (Value == tlAltTab || Value == tlTaskMgr)
        fMode = Value;
}

// Closes the gaps in place and keeps the order. Tasks sit in slots 1 to fCount and slot 0 is
// unused. With four tasks and the second gone, 3 moves to 2, 4 moves to 3, slot 4 is reset and
// fCount becomes 3. Indexes held by a caller may therefore point to another task afterwards.
void TZYRTaskList::DropGoneTasks() {
    IZYRWindows &w = Windows();
    int kept = 0;
    for (int i = 1; i <= fCount; ++i) {
        if (!w.IsWindow(fTasks[size_t(i)].fhWindow))
            continue;
        ++kept;
        if (kept != i)
            fTasks[size_t(kept)] = fTasks[size_t(i)];
    }
    for (int i = kept + 1; i <= fCount; ++i)
        fTasks[size_t(i)] = TZYRTask();
    fCount = kept;
}

// Known tasks keep their relative order and new ones go to the end. A listed window that still
// exists but no longer passes IsTask stays until Valid is called for it.
void TZYRTaskList::Refresh() {
    DropGoneTasks();
    for (TZYRWindowHandle h : Windows().TopLevelWindows())
        if (IsTask(h))
            AddTask(h);
}

void TZYRTaskList::AddTask(TZYRWindowHandle Window) {
    IZYRWindows &w = Windows();
    const int existing = GetIndex(Window);
    const TZYRWindowHandle owner = w.Owner(Window);
    // An owned window is represented by its owner: the owner is asked whether it responds and
    // gives the caption, while the entry keeps the handle and process of the window itself.
    const TZYRWindowHandle asked = owner != 0 ? owner : Window;
    QString text;
    nRet = w.IsResponding(asked, fHungTimeout);
    // A window that hangs is not asked for its caption. If it is already listed, its entry stays
    // as it was; if it is new, it is added with an empty caption.
    if (!nRet) {
        if (existing > 0)
            return;
    } else {
        text = w.Caption(asked);
    }
    int index = existing;
    if (index == 0) {
        // Slot 0 is unused, so 20 slots hold 19 tasks. The 20th task gives 20 > 19 and the array
        // grows to 39 slots, room for 38.
        if (fCount + 1 > int(fTasks.size()) - 1)
            fTasks.resize(fTasks.size() + 19);
        index = ++fCount;
    }
    // Taken only after the possible resize, which would leave an earlier reference dangling.
    TZYRTask &task = fTasks[size_t(index)];
    task.fhWindow = Window;
    task.fProcessID = w.ProcessId(Window);
    task.fCaption = text.trimmed();
}

bool TZYRTaskList::IsToolWindow(TZYRWindowHandle Window) {
    return Windows().IsToolWindow(Window);
}

// Top-level windows have no parent here: a window's parent on Linux is the
// window manager's frame, which the lists never see.
bool TZYRTaskList::IsTask(TZYRWindowHandle Window) {
    IZYRWindows &w = Windows();
    // The task bar and the shell's windows are refused in both modes, so ending a listed task
    // never ends the desktop through them.
    if (!w.IsVisible(Window) || Window == TaskBarWindow() || IsShellWindow(Window))
        return false;
    const TZYRWindowHandle owner = w.Owner(Window);
    // In this mode a window counts when it is no tool window itself and has no owner, or an owner
    // that is a tool window.
    if (fMode == tlAltTab)
        return (owner == 0 || IsToolWindow(owner)) && !IsToolWindow(Window);
    if (owner != 0)
        return false;
    if (!IsToolWindow(Window))
        return true;
    QString cls;
    // In the other mode an unowned tool window counts too, unless its class is Progman. If the
    // class cannot be read, the window is accepted.
    return !(w.ClassName(Window, cls) && cls.compare(QLatin1String("Progman"), Qt::CaseInsensitive) == 0);
}

// Indexes run from 1 to fCount; outside that range the accessors give a placeholder, here "...",
// instead of raising.
QString TZYRTaskList::Caption(int Index) const {
    if (Index < 1 || Index > fCount)
        return QStringLiteral("...");
    return fTasks[size_t(Index)].fCaption;
}

TZYRWindowHandle TZYRTaskList::hWnd(int Index) const {
    return (Index < 1 || Index > fCount) ? 0 : fTasks[size_t(Index)].fhWindow;
}

quint32 TZYRTaskList::ProcessID(int Index) const {
    return (Index < 1 || Index > fCount) ? 0 : fTasks[size_t(Index)].fProcessID;
}

// The caller owns the copy, which later changes to the list do not touch. Null for an index out of
// range.
std::unique_ptr<TZYRTask> TZYRTaskList::GetTaskItem(int Index) const {
    if (Index < 1 || Index > fCount)
        return nullptr;
    return TZYRTask::Copy(&fTasks[size_t(Index)]);
}

// 0 means not found, which is unambiguous because the first task has index 1.
int TZYRTaskList::GetIndex(TZYRWindowHandle Window) const {
    for (int i = 1; i <= fCount; ++i)
        if (fTasks[size_t(i)].fhWindow == Window)
            return i;
    return 0;
}

int TZYRTaskList::GetActiveTask(std::unique_ptr<TZYRTask> &Task) {
    IZYRWindows &w = Windows();
    TZYRWindowHandle h = w.ForegroundWindow();
    // An owned window in front, such as a dialog, is replaced by its owner, one level up only,
    // before the look-up.
    if (const TZYRWindowHandle owner = w.Owner(h))
        h = owner;
    const int index = h != 0 ? GetIndex(h) : 0;
    // Task is left untouched when the window is not in the list, so the caller must test the
    // returned index first.
    if (index > 0)
        Task = TZYRTask::Copy(&fTasks[size_t(index)]);
    return index;
}

// A window handle takes priority over the index: when Window is given but not listed, the result
// is 0 even if Index is valid.
int TZYRTaskList::Select(int Index, TZYRWindowHandle Window) const {
    if (Window != 0)
        return GetIndex(Window);
    return (Index < 1 || Index > fCount) ? 0 : Index;
}

bool TZYRTaskList::Activate(int Index, TZYRWindowHandle Window) {
    const int i = Select(Index, Window);
    if (i == 0)
        return false;
    IZYRWindows &w = Windows();
    const TZYRTask &task = fTasks[size_t(i)];
    // A minimised window with an empty caption, as AddTask leaves for one that hung when it was
    // added, is not restored; only the foreground is requested.
    if (w.IsMinimized(task.fhWindow) && !task.fCaption.isEmpty())
        w.Restore(task.fhWindow);
    w.SetForegroundWindow(task.fhWindow);
    return w.ForegroundWindow() == task.fhWindow;
}

// True means that the window does not respond. An index out of range gives false, so false alone
// does not prove that the task exists.
bool TZYRTaskList::Status(int Index) {
    if (Index < 1 || Index > fCount)
        return false;
    nRet = Windows().IsResponding(fTasks[size_t(Index)].fhWindow, fHungTimeout);
    lpdwResult = 0;
    return !nRet;
}

bool TZYRTaskList::Valid(int Index, TZYRWindowHandle Window) {
    const int i = Select(Index, Window);
    if (i == 0)
        return false;
    if (IsTask(fTasks[size_t(i)].fhWindow))
        return true;
    // Handle 0 is no window, so DropGoneTasks removes this entry along with others that have gone.
    // The tasks behind it move down and their indexes change.
    fTasks[size_t(i)].fhWindow = 0;
    DropGoneTasks();
    return false;
}

TVdmTypes TZYRTaskList::VDM(int Index, TZYRWindowHandle Window) {
    const int i = Select(Index, Window);
    if (!fRunningNT || i == 0)
        return tlNotVdm;
    TZYRTask &task = fTasks[size_t(i)];
    // Win16 is tested first because both kinds run under the same host program. The answer is also
    // stored in the task.
    if (IsProcVdmWin16(task.fProcessID))
        task.fNTVDM = tlVdmWin16;
    else if (IsProcVdmDOS(task.fProcessID))
        task.fNTVDM = tlVdmDos;
    else
        task.fNTVDM = tlNotVdm;
    return task.fNTVDM;
}

bool TZYRTaskList::Terminate(int Index, TZYRWindowHandle Window, int Timeout) {
    const int i = Select(Index, Window);
    if (i == 0)
        return false;
    const TZYRTask task = fTasks[size_t(i)];
    // The index is already resolved, so it is passed with window 0 and Select returns the same
    // slot. The kind found decides how the task is closed; the DOS way takes no timeout. The entry
    // stays listed until Refresh or Valid drops it.
    switch (VDM(i, 0)) {
    case tlNotVdm: return ProcessClose(task.fProcessID, Timeout);
    case tlVdmWin16: return ProcessClose16(task.fhWindow, Timeout);
    case tlVdmDos: return ProcessCloseDOS(task.fProcessID);
    }
    return false;
}

// ---------------------------------------------------------- TZYRAppBar

TZYRAppBar::TZYRAppBar(QObject *aOwner) : QObject(aOwner) {}

// Takes back the registration, so that none outlives the object.
TZYRAppBar::~TZYRAppBar() {
    if (fRegistered)
        UnregisterAccessBar();
}

// SetHandle must come first, since the handle is what gets registered. fRegistered is set only
// once the registration succeeded, and the window is then made a tool window if it is not one yet.
// The bar is not positioned here.
bool TZYRAppBar::RegisterAccessBar(quint32 APPBAR_CALLBACK, bool fRegister) {
    IZYRWindows &windows = Windows();
    if (fRegister) {
        if (!windows.AppBarNew(fHandle, APPBAR_CALLBACK))
            return false;
        fRegistered = true;
        if (!windows.IsToolWindow(fHandle))
            windows.SetToolWindow(fHandle);
        return true;
    }
    windows.AppBarRemove(fHandle);
    fRegistered = false;
    return true;
}

bool TZYRAppBar::UnregisterAccessBar() {
    return RegisterAccessBar(0, false);
}

void TZYRAppBar::SetHandle(TZYRWindowHandle Window) {
    // The handle is frozen while registered, because the removal must name the same window as the
    // registration.
    if (!fRegistered)
        fHandle = Window;
}

// Unknown edges and the current one are ignored. Before registration the new side is only
// remembered; a registered bar moves at once.
void TZYRAppBar::SetSide(int Side) {
    if (Side == fSide || Side < abeLeft || Side > abeBottom)
        return;
    fSide = Side;
    if (fRegistered) {
        TAppBarData data;
        PosChanged(data);
    }
}

void TZYRAppBar::DoActivate() {
    if (fRegistered)
        Windows().AppBarActivate(fHandle);
}

void TZYRAppBar::DoWindowPosChanged() {
    if (fRegistered)
        Windows().AppBarWindowPosChanged(fHandle);
}

// Starts from the whole screen and keeps the window's present thickness at its edge. On a 1920 x
// 1080 screen a window 40 high at the bottom gives Top = 1080 - 40 = 1040, across the full width.
void TZYRAppBar::PosChanged(TAppBarData &Data) {
    IZYRWindows &windows = Windows();
    const QSize screen = windows.ScreenSize();
    TZYRRect rc{0, 0, screen.width(), screen.height()};
    const TZYRRect window = windows.WindowRect(fHandle);
    const int height = window.Height(), width = window.Width();
    switch (fSide) {
    case abeLeft: rc.Right = rc.Left + width; break;
    case abeTop: rc.Bottom = rc.Top + height; break;
    case abeRight: rc.Left = rc.Right - width; break;
    case abeBottom: rc.Top = screen.height() - height; break;
    }
    QuerySetPos(rc, Data);
}

void TZYRAppBar::QuerySetPos(TZYRRect &Rect, TAppBarData &Data) {
    IZYRWindows &windows = Windows();
    const QSize screen = windows.ScreenSize();
    Data.hWnd = fHandle;
    Data.uEdge = quint32(fSide);
    Data.rc = Rect;
    // A bar spans the whole edge it docks to, at most half the screen
    // thick: a window of a bad size never takes the whole screen from the
    // other windows.
    int width = 0, height = 0;
    if (fSide == abeLeft || fSide == abeRight) {
        width = qMin(Data.rc.Width(), screen.width() / 2);
        Data.rc.Top = 0;
        Data.rc.Bottom = screen.height();
    } else {
        // On a screen 1080 high, a window 900 high is cut to 540.
        height = qMin(Data.rc.Height(), screen.height() / 2);
        Data.rc.Left = 0;
        Data.rc.Top = 0;
        Data.rc.Right = screen.width();
    }
    windows.AppBarQueryPos(fHandle, fSide, Data.rc);
    // The query may have moved the docked edge, so the thickness is applied again from that edge.
    // If Bottom comes back as 1050 for a bar 40 high, Top becomes 1010. This must be done before
    // the position is set and the window moved.
    switch (fSide) {
    case abeLeft: Data.rc.Right = Data.rc.Left + width; break;
    case abeTop: Data.rc.Bottom = Data.rc.Top + height; break;
    case abeRight: Data.rc.Left = Data.rc.Right - width; break;
    case abeBottom: Data.rc.Top = Data.rc.Bottom - height; break;
    }
    windows.AppBarSetPos(fHandle, fSide, Data.rc);
    windows.MoveWindow(fHandle, Data.rc, true);
    // Hands the final rectangle back to the caller, which may differ from the one proposed.
    Rect = Data.rc;
}

void TZYRAppBar::PlaceInZOrder() {
    IZYRWindows &windows = Windows();
    windows.SetTopmost(fHandle, windows.AppBarAlwaysOnTop());
}

void TZYRAppBar::CallBack(TZYRAppBarMessage &Message) {
    switch (Message.WParam) {
    case ABN_STATECHANGE:
        PlaceInZOrder();
        break;
    // Works the position out again from the window's current size; data only serves as working
    // space for the call.
    case ABN_POSCHANGED: {
        TAppBarData data;
        PosChanged(data);
        break;
    }
    case ABN_FULLSCREENAPP:
        if (Message.LParam != 0)
            PlaceInZOrder();
        else if (Windows().AppBarAlwaysOnTop())
            Windows().SetTopmost(fHandle, true);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------- TZYRNTLibrary

TZYRNTLibrary::TZYRNTLibrary() {
    EnumProcessModules = [](quint32 ProcessID, QStringList &Modules) {
        return Processes().Modules(ProcessID, Modules);
    };
    // A module is named by its file path here, so both name functions work on the text alone and
    // ignore the process id.
    GetModuleBaseName = [](quint32, const QString &Module) { return QFileInfo(Module).fileName(); };
    GetModuleFileNameEx = [](quint32, const QString &Module) { return Module; };
}
