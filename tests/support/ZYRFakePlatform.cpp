/*
 * Answers platform calls from plain public fields instead of the real system. One object
 * implements six interfaces; tests fill the script fields, the code under test calls the
 * interfaces, and the recorded lists show what it asked for. Windows, processes and application
 * bars are linked: a process exists while a window names it or ExtraProcesses holds it, and a bar
 * can be registered only for a listed window. The overriding methods that touch this state take
 * Mutex, which is not recursive, so none may call another locking method while holding it.
 */
#include "ZYRFakePlatform.h"

using namespace ZYRPlatform;

TZYRFakePlatform::TZYRFakePlatform() {
    // Each facility is installed separately and the destructor clears each one, whoever installed
    // it, so two fakes must not overlap in time.
    InstallWindows(this);
    InstallProcesses(this);
    InstallPower(this);
    InstallShell(this);
    InstallFolders(this);
    InstallAutostart(this);
}

TZYRFakePlatform::~TZYRFakePlatform() {
    InstallWindows(nullptr);
    InstallProcesses(nullptr);
    InstallPower(nullptr);
    InstallShell(nullptr);
    InstallFolders(nullptr);
    InstallAutostart(nullptr);
}

void TZYRFakePlatform::AddWindow(const TWindow &w) {
    QMutexLocker lock(&Mutex);
    // Appended at the bottom of the stack, since the list runs top first: the first window added
    // stays topmost until BringToTop changes that.
    WindowList.append(w);
}

// Takes no lock itself: the caller must hold Mutex. The pointer leads into WindowList, so it is
// good only until the list changes or the lock is released.
TZYRFakePlatform::TWindow *TZYRFakePlatform::Find(TZYRWindowHandle Window) {
    for (TWindow &w : WindowList)
        if (w.Handle == Window)
            return &w;
    return nullptr;
}

QList<TZYRWindowHandle> TZYRFakePlatform::TopLevelWindows() {
    std::function<void()> hook;
    QList<TZYRWindowHandle> out;
    {
        QMutexLocker lock(&Mutex);
        ++Enumerations;
        // The hook is copied under the lock but run after its release, so it may call back into
        // the fake without deadlock. The result is already collected by then: windows the hook
        // adds or removes do not alter it.
        hook = OnEnumerate;
        for (const TWindow &w : WindowList)
            if (w.Visible || !HiddenUnlisted)
                out.append(w.Handle);
    }
    if (hook)
        hook();
    return out;
}

bool TZYRFakePlatform::ClassName(TZYRWindowHandle Window, QString &Name) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    // An unknown handle and a window with an empty ClassName give the same answer, and Name is
    // left untouched.
    if (!w || w->ClassName.isEmpty())
        return false;
    Name = w->ClassName;
    return true;
}

QString TZYRFakePlatform::Caption(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w ? w->Caption : QString();
}

quint32 TZYRFakePlatform::ProcessId(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w ? w->ProcessId : 0;
}

quint64 TZYRFakePlatform::ThreadId(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w ? w->ThreadId : 0;
}

TZYRWindowHandle TZYRFakePlatform::Owner(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w ? w->Owner : 0;
}

TZYRWindowHandle TZYRFakePlatform::DesktopWindow() {
    QMutexLocker lock(&Mutex);
    return Desktop;
}

bool TZYRFakePlatform::PostClose(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    if (!w || w->RefusePost)
        return false;
    // Recorded once delivered, even if the window then stays open; an unknown window or a refused
    // post leaves no trace.
    Closed.append(Window);
    if (w->ClosesOnRequest) {
        // The removal makes w dangle, so nothing may read it after this point.
        WindowList.removeIf([Window](const TWindow &x) { return x.Handle == Window; });
        if (Foreground == Window)
            Foreground = 0;
    }
    return true;
}

TZYRWindowHandle TZYRFakePlatform::ForegroundWindow() {
    QMutexLocker lock(&Mutex);
    return Foreground;
}

bool TZYRFakePlatform::SetForegroundWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    // A refused or unknown window leaves Foreground as it was. Success does not reorder
    // WindowList; that is left to BringToTop.
    if (ForegroundRefused || !Find(Window))
        return false;
    Foreground = Window;
    return true;
}

void TZYRFakePlatform::BringToTop(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    for (int i = 0; i < WindowList.size(); ++i)
        if (WindowList[i].Handle == Window) {
            // The others keep their order: with A, B, C listed, raising C gives C, A, B.
            // Foreground does not change.
            WindowList.move(i, 0);
            break;
        }
}

bool TZYRFakePlatform::IsMinimized(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w && w->Minimized;
}

void TZYRFakePlatform::Restore(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    if (TWindow *w = Find(Window))
        w->Minimized = false;
}

void TZYRFakePlatform::Minimize(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    // Recorded before the lookup, so calls for unknown windows are counted too.
    MinimizeCalls.append(Window);
    if (TWindow *w = Find(Window))
        w->Minimized = true;
}

bool TZYRFakePlatform::ToggleDesktop() {
    return true;
}

bool TZYRFakePlatform::KeyDown(TZYRKey Key) {
    QMutexLocker lock(&Mutex);
    return KeysDown.contains(int(Key));
}

bool TZYRFakePlatform::Exists(quint32 ProcessId) {
    QMutexLocker lock(&Mutex);
    // Windowless processes are looked up first, then the windows. CurrentProcessId gets no special
    // treatment: 4242 exists only if a test lists it.
    if (ExtraProcesses.contains(ProcessId))
        return true;
    for (const TWindow &w : WindowList)
        if (w.ProcessId == ProcessId)
            return true;
    return false;
}

QString TZYRFakePlatform::Name(quint32 ProcessId) {
    // No lock here, because Exists takes it. Process 42 is named "process42"; one that does not
    // exist gets an empty string.
    return Exists(ProcessId) ? QStringLiteral("process%1").arg(ProcessId) : QString();
}

bool TZYRFakePlatform::Terminate(quint32 ProcessId, bool Force) {
    QMutexLocker lock(&Mutex);
    // Every attempt is recorded, including those on protected processes, which then fail with
    // nothing removed.
    Terminations.append({ProcessId, Force});
    if (ProtectedProcesses.contains(ProcessId))
        return false;
    const qsizetype before = WindowList.size();
    WindowList.removeIf([ProcessId](const TWindow &w) { return w.ProcessId == ProcessId; });
    // Done as its own statement so that the process leaves ExtraProcesses even when windows were
    // removed too; inside the || below it could be skipped.
    const bool extra = ExtraProcesses.remove(ProcessId);
    return WindowList.size() != before || extra;
}

bool TZYRFakePlatform::CanTerminate(quint32 ProcessId) {
    {
        // The inner block releases the lock before Exists takes it again; holding it across that
        // call would deadlock.
        QMutexLocker lock(&Mutex);
        if (ProtectedProcesses.contains(ProcessId))
            return false;
    }
    return Exists(ProcessId);
}

bool TZYRFakePlatform::WaitForExit(quint32 ProcessId, int TimeoutMs) {
    {
        QMutexLocker lock(&Mutex);
        // The time-out is only recorded. No time passes, so a test that wants the wait to succeed
        // must have the process gone beforehand.
        Waits.append({ProcessId, TimeoutMs});
    }
    return !Exists(ProcessId);
}

QStringList TZYRFakePlatform::CommandLine(quint32 ProcessId) {
    QMutexLocker lock(&Mutex);
    return CommandLines.value(ProcessId);
}

bool TZYRFakePlatform::Start(const QString &Program, const QStringList &Arguments) {
    QMutexLocker lock(&Mutex);
    Started.append(QStringList{Program} + Arguments);
    // ShellResult is shared: it also decides the answers of Open and OpenWebAddress.
    return ShellResult;
}

bool TZYRFakePlatform::Modules(quint32 ProcessId, QStringList &Files) {
    QMutexLocker lock(&Mutex);
    Files = ModuleMap.value(ProcessId);
    // Tells a process with an empty module list (true) from one with no entry (false); Files is
    // empty in both cases.
    return ModuleMap.contains(ProcessId);
}

bool TZYRFakePlatform::IsWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    return Find(Window) != nullptr;
}

bool TZYRFakePlatform::IsVisible(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w && w->Visible;
}

void TZYRFakePlatform::SetVisible(TZYRWindowHandle Window, bool Visible, bool Activate) {
    QMutexLocker lock(&Mutex);
    if (TWindow *w = Find(Window)) {
        w->Visible = Visible;
        // Hiding a window leaves Foreground alone, even if it was the foreground one, and
        // ForegroundRefused is not consulted here.
        if (Visible && Activate)
            Foreground = Window;
    }
}

bool TZYRFakePlatform::IsToolWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w && w->ToolWindow;
}

bool TZYRFakePlatform::IsAppWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w && w->AppWindow;
}

void TZYRFakePlatform::SetToolWindow(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    ToolWindowCalls.append(Window);
    if (TWindow *w = Find(Window))
        w->ToolWindow = true;
}

bool TZYRFakePlatform::IsResponding(TZYRWindowHandle Window, int) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w && w->Responding;
}

QList<QImage> TZYRFakePlatform::Icons(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w ? w->Icons : QList<QImage>();
}

bool TZYRFakePlatform::SetPrivilege(const QString &Name, bool Enable) {
    QMutexLocker lock(&Mutex);
    PrivilegeCalls.append((Enable ? QStringLiteral("+") : QStringLiteral("-")) + Name);
    return PrivilegeResult;
}

bool TZYRFakePlatform::ExitSystem(quint8 Flags) {
    QMutexLocker lock(&Mutex);
    Exits.append(Flags);
    return ExitResult;
}

bool TZYRFakePlatform::Open(const QString &Target) {
    QMutexLocker lock(&Mutex);
    Opened.append(Target);
    return ShellResult;
}

bool TZYRFakePlatform::OpenWebAddress(const QString &Url) {
    QMutexLocker lock(&Mutex);
    WebAddresses.append(Url);
    return ShellResult;
}

QString TZYRFakePlatform::Folder(TZYRSystemFolder Which, QString &Error) {
    QMutexLocker lock(&Mutex);
    // Both maps are read independently, so a test can script a path, an error or both; a folder in
    // neither gives two empty strings.
    Error = FolderErrors.value(Which);
    return FolderMap.value(Which);
}

bool TZYRFakePlatform::Entries(bool AllUsers, QList<TZYRAutostartEntry> &List) {
    QMutexLocker lock(&Mutex);
    // List is filled even when AutostartReadable makes the answer false.
    List = AllUsers ? SystemEntries : UserEntries;
    return AutostartReadable;
}

bool TZYRFakePlatform::SetEntry(bool AllUsers, const TZYRAutostartEntry &Entry) {
    QMutexLocker lock(&Mutex);
    QList<TZYRAutostartEntry> &list = AllUsers ? SystemEntries : UserEntries;
    // Names match without regard to case. The whole entry is replaced in place, so its position is
    // kept but the spelling of its name becomes the new one.
    for (TZYRAutostartEntry &e : list)
        if (e.Name.compare(Entry.Name, Qt::CaseInsensitive) == 0) {
            e = Entry;
            return true;
        }
    list.append(Entry);
    return true;
}

bool TZYRFakePlatform::RemoveEntry(bool AllUsers, const QString &Name) {
    QMutexLocker lock(&Mutex);
    QList<TZYRAutostartEntry> &list = AllUsers ? SystemEntries : UserEntries;
    list.removeIf([&](const TZYRAutostartEntry &e) { return e.Name.compare(Name, Qt::CaseInsensitive) == 0; });
    // Succeeds even when no entry had that name.
    return true;
}

// ------------------------------------------------------ application bars

std::array<int, 4> TZYRFakePlatform::Held(TZYRWindowHandle Except) {
    // Strips on the same edge do not add up; the deepest one counts. Top bars reaching down to 30
    // and 50 hold 50. Right and bottom are measured back from the screen size: on a 1024 wide
    // screen, a right strip starting at 984 holds 40. The caller must hold Mutex.
    std::array<int, 4> held{0, 0, 0, 0};
    for (auto it = AppBars.cbegin(); it != AppBars.cend(); ++it) {
        const TZYRRect &r = it->Strip;
        // A bar that has not been placed yet has an empty strip and holds nothing.
        if (it.key() == Except || r.Width() <= 0 || r.Height() <= 0)
            continue;
        switch (it->Edge) {
        case abeLeft: held[abeLeft] = qMax(held[abeLeft], r.Right); break;
        case abeTop: held[abeTop] = qMax(held[abeTop], r.Bottom); break;
        case abeRight: held[abeRight] = qMax(held[abeRight], Screen.width() - r.Left); break;
        case abeBottom: held[abeBottom] = qMax(held[abeBottom], Screen.height() - r.Top); break;
        }
    }
    return held;
}

TZYRRect TZYRFakePlatform::WorkArea() {
    QMutexLocker lock(&Mutex);
    // Handle 0 stands for no exception here, so the bars of real windows all count. With 30 held
    // at the top and 40 at the right of a 1024 by 768 screen, the result is 0, 30, 984, 768.
    const std::array<int, 4> held = Held(0);
    return {held[abeLeft], held[abeTop], Screen.width() - held[abeRight], Screen.height() - held[abeBottom]};
}

TZYRRect TZYRFakePlatform::WindowRect(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    TWindow *w = Find(Window);
    return w ? w->Rect : TZYRRect();
}

void TZYRFakePlatform::MoveWindow(TZYRWindowHandle Window, const TZYRRect &Rect, bool) {
    QMutexLocker lock(&Mutex);
    if (TWindow *w = Find(Window))
        w->Rect = Rect;
}

QSize TZYRFakePlatform::ScreenSize() {
    QMutexLocker lock(&Mutex);
    return Screen;
}

bool TZYRFakePlatform::AppBarNew(TZYRWindowHandle Window, quint32 CallbackMessage) {
    QMutexLocker lock(&Mutex);
    // Registering the same window twice fails and keeps the first registration with its strip.
    if (!AppBarShell || !Find(Window) || AppBars.contains(Window))
        return false;
    AppBars.insert(Window, {CallbackMessage, -1, {}});
    return true;
}

void TZYRFakePlatform::AppBarRemove(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    // Needed to free the strip: PostClose and Terminate drop the window but leave its bar in
    // AppBars.
    AppBars.remove(Window);
}

void TZYRFakePlatform::AppBarQueryPos(TZYRWindowHandle Window, int Edge, TZYRRect &Rect) {
    QMutexLocker lock(&Mutex);
    if (!AppBars.contains(Window))
        return;
    // The window's own strip is left out, otherwise a bar would be pushed away by the place it
    // already holds.
    const std::array<int, 4> held = Held(Window);
    switch (Edge) {
    // Only the side on the docking edge moves, and only inwards; the opposite side stays. With 40
    // held at the left, a rectangle from 0 to 60 becomes 40 to 60, so a caller that wants its full
    // width must set the other side again.
    case abeLeft: Rect.Left = qMax(Rect.Left, held[abeLeft]); break;
    case abeTop: Rect.Top = qMax(Rect.Top, held[abeTop]); break;
    case abeRight: Rect.Right = qMin(Rect.Right, Screen.width() - held[abeRight]); break;
    case abeBottom: Rect.Bottom = qMin(Rect.Bottom, Screen.height() - held[abeBottom]); break;
    }
}

void TZYRFakePlatform::AppBarSetPos(TZYRWindowHandle Window, int Edge, TZYRRect &Rect) {
    QMutexLocker lock(&Mutex);
    auto it = AppBars.find(Window);
    if (it == AppBars.end())
        return;
    it->Edge = Edge;
    // Stored exactly as given, without checking for overlap, and Rect is not changed; making room
    // is the job of AppBarQueryPos beforehand. From here on WorkArea shrinks by this strip.
    it->Strip = Rect;
}

void TZYRFakePlatform::AppBarActivate(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    // Only noted, as "activate 7" for window 7; neither the stack nor Foreground changes.
    AppBarCalls.append(QStringLiteral("activate %1").arg(Window));
}

void TZYRFakePlatform::AppBarWindowPosChanged(TZYRWindowHandle Window) {
    QMutexLocker lock(&Mutex);
    AppBarCalls.append(QStringLiteral("moved %1").arg(Window));
}

bool TZYRFakePlatform::AppBarAlwaysOnTop() {
    QMutexLocker lock(&Mutex);
    return PanelsOnTop;
}

void TZYRFakePlatform::SetTopmost(TZYRWindowHandle Window, bool Topmost) {
    QMutexLocker lock(&Mutex);
    // Recorded in call order, known window or not, with no effect on WindowList.
    TopmostCalls.append({Window, Topmost});
}
