// The workstation lockdown and the running-application lists on a real X
// server with a window manager: the desktop's panel and desktop window (and
// the programs listed) are separate X clients, started from this executable
// in its client mode; the keys pressed are fake input of the server.
#include <QCoreApplication>
#include <QLibrary>
#include <QStandardPaths>
#include <QTest>

#include "ZYRRegistry.h"
#include "ZYRSystem.h"
#include "ZYRXSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// Xlib's type macro would hide the task list's Status.
#undef Status

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace ZYRPlatform;

namespace {
// ------------------------------------------------------------ client mode

const char cClientMode[] = "--x11-client";
const char cLockMode[] = "--x11-lock";

Atom A(Display *Dpy, const char *Name) { return XInternAtom(Dpy, Name, False); }

// A program with one window of the kind asked ("panel", "desktop" or
// "app"), which says it is process ClaimedPid (its own when 0), answers the
// window manager's ping and closes when asked. It prints its window.
int ClientMain(const char *Kind, long ClaimedPid) {
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 2;
    const Window root = DefaultRootWindow(dpy);
    const bool panel = std::strcmp(Kind, "panel") == 0, desktop = std::strcmp(Kind, "desktop") == 0;
    const Window w = panel ? XCreateSimpleWindow(dpy, root, 0, 570, 800, 30, 0, 0, 0)
                           : XCreateSimpleWindow(dpy, root, 0, 0, desktop ? 800 : 300, desktop ? 600 : 200, 0, 0, 0);
    XClassHint hint{const_cast<char *>("zyrclient"), const_cast<char *>("ZyrClient")};
    XSetClassHint(dpy, w, &hint);
    XStoreName(dpy, w, panel || desktop ? "" : Kind);
    const Atom type = A(dpy, panel ? "_NET_WM_WINDOW_TYPE_DOCK"
                                   : desktop ? "_NET_WM_WINDOW_TYPE_DESKTOP" : "_NET_WM_WINDOW_TYPE_NORMAL");
    XChangeProperty(dpy, w, A(dpy, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&type), 1);
    const long pid = ClaimedPid != 0 ? ClaimedPid : long(::getpid());
    XChangeProperty(dpy, w, A(dpy, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    Atom protocols[] = {A(dpy, "WM_DELETE_WINDOW"), A(dpy, "_NET_WM_PING")};
    XSetWMProtocols(dpy, w, protocols, 2);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    std::printf("%lu\n", w);
    std::fflush(stdout);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type != ClientMessage || ev.xclient.message_type != A(dpy, "WM_PROTOCOLS"))
            continue;
        if (Atom(ev.xclient.data.l[0]) == protocols[0])
            return 0;
        if (Atom(ev.xclient.data.l[0]) == protocols[1]) {
            ev.xclient.window = root;
            XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
            XFlush(dpy);
        }
    }
}

// A program that turns the task-switch lock on through the lock library
// and waits to be ended.
int LockMain(const char *Library) {
    QLibrary lib(QString::fromLocal8Bit(Library));
    auto setup = reinterpret_cast<int (*)(int, int)>(lib.resolve("LLKeyboardHookSetup"));
    auto taskSwitch = reinterpret_cast<void (*)(int)>(lib.resolve("SetFastTaskSwitch"));
    if (!setup || !taskSwitch)
        return 2;
    setup(-1, -1);
    taskSwitch(0);
    std::printf("locked\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// ------------------------------------------------------------ the server

// Every combination the locks take is bound by the window manager to
// "go to desktop 3", and F12 to "go to the next desktop": from desktop 1,
// F12 after a combination ends on desktop 4 when the window manager had the
// combination, on desktop 2 when it did not (desktop 3 is on the way).
const QByteArray cConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
    "  <desktops><number>4</number></desktops>\n"
    "  <keyboard>\n"
    "    <keybind key=\"A-Tab\"><action name=\"GoToDesktop\"><to>3</to></action></keybind>\n"
    "    <keybind key=\"A-S-Tab\"><action name=\"GoToDesktop\"><to>3</to></action></keybind>\n"
    "    <keybind key=\"W-d\"><action name=\"GoToDesktop\"><to>3</to></action></keybind>\n"
    "    <keybind key=\"C-Escape\"><action name=\"GoToDesktop\"><to>3</to></action></keybind>\n"
    "    <keybind key=\"A-F1\"><action name=\"GoToDesktop\"><to>3</to></action></keybind>\n"
    "    <keybind key=\"A-F2\"><action name=\"GoToDesktop\"><to>3</to></action></keybind>\n"
    "    <keybind key=\"F12\"><action name=\"GoToDesktop\"><to>next</to><wrap>no</wrap></action></keybind>\n"
    "  </keyboard>\n"
    "</openbox_config>\n";

enum { cReached = 4, cTaken = 2 };

// A separate X client of the test: a program shown on the desktop.
class TClient {
public:
    ~TClient() { End(); }
    bool Start(const QString &Display, const QStringList &Args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Display);
        fProcess.setProcessEnvironment(env);
        fProcess.start(QCoreApplication::applicationFilePath(), Args);
        if (!fProcess.waitForStarted(30000))
            return false;
        QDeadlineTimer deadline(60000);
        while (!fProcess.canReadLine() && !deadline.hasExpired() && fProcess.state() == QProcess::Running)
            fProcess.waitForReadyRead(1000);
        fLine = fProcess.readLine().trimmed();
        return !fLine.isEmpty();
    }
    Window Handle() const { return fLine.toULong(); }
    quint32 Pid() const { return quint32(fProcess.processId()); }
    void End() {
        if (fProcess.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(fProcess.processId()), SIGCONT);
        fProcess.kill();
        fProcess.waitForFinished(30000);
    }
    QProcess fProcess;

private:
    QByteArray fLine;
};
} // namespace

class TestDesktopX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TXSession> fX;
    std::unique_ptr<TX11Installed> fInstalled;
    std::shared_ptr<TZYRMemoryRegistryBackend> fRegistry;

    TZYRX11Windows &X11() { return fInstalled->fWindows; }
    bool Listed(Window W) { return X11().TopLevelWindows().contains(W); }

    long CurrentDesktop() {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        long out = -1;
        if (XGetWindowProperty(fX->fDpy, fX->fRoot, A(fX->fDpy, "_NET_CURRENT_DESKTOP"), 0, 1, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success && data) {
            if (format == 32 && count == 1)
                out = *reinterpret_cast<const long *>(data);
            XFree(data);
        }
        return out;
    }

    // Presses the keys (by name) together, releases them, then presses F12;
    // the desktop the window manager ends on (1-based), 0 when it did not
    // move in time.
    int Press(const QStringList &Keys, bool CapsLock) {
        Display *dpy = fX->fDpy;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = fX->fRoot;
        ev.xclient.message_type = A(dpy, "_NET_CURRENT_DESKTOP");
        ev.xclient.format = 32;
        XSendEvent(dpy, fX->fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        XSync(dpy, False);
        if (!QTest::qWaitFor([this] { return CurrentDesktop() == 0; }, 30000))
            return 0;
        auto tap = [dpy](KeySym Sym) {
            const KeyCode code = XKeysymToKeycode(dpy, Sym);
            XTestFakeKeyEvent(dpy, code, True, CurrentTime);
            XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        };
        if (CapsLock)
            tap(XK_Caps_Lock);
        QList<KeyCode> codes;
        for (const QString &k : Keys)
            codes.append(XKeysymToKeycode(dpy, XStringToKeysym(k.toLatin1().constData())));
        for (KeyCode c : codes)
            XTestFakeKeyEvent(dpy, c, True, CurrentTime);
        for (auto it = codes.crbegin(); it != codes.crend(); ++it)
            XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
        if (CapsLock)
            tap(XK_Caps_Lock);
        tap(XK_F12);
        XSync(dpy, False);
        int desktop = 0;
        QTest::qWaitFor(
            [&] {
                desktop = int(CurrentDesktop()) + 1;
                return desktop == cTaken || desktop == cReached;
            },
            30000);
        return desktop;
    }

    // Started, shown and listed by the window manager.
    bool StartClient(TClient &Client, const QStringList &Args) {
        if (!Client.Start(fX->fName, Args))
            return false;
        return QTest::qWaitFor([&] { return Listed(Client.Handle()) && X11().IsVisible(Client.Handle()); }, 30000);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || wm.isEmpty())
            QSKIP("Xvfb and openbox are needed (scripts/install-deps installs them)");
        fX = std::make_unique<TXSession>();
        QVERIFY2(fX->Start(xvfb, wm, cConfig), qPrintable(fX->fError));
        int event = 0, error = 0, major = 0, minor = 0;
        QVERIFY(XTestQueryExtension(fX->fDpy, &event, &error, &major, &minor));
        fInstalled = std::make_unique<TX11Installed>(fX->fName.toLatin1());
        QVERIFY(X11().HasDisplay());
    }
    void init() {
        fRegistry = std::make_shared<TZYRMemoryRegistryBackend>();
        ZYRRegistry::SetDefaultBackend(fRegistry);
    }
    void cleanup() { ZYRRegistry::SetDefaultBackend(nullptr); }
    void cleanupTestCase() {
        fInstalled.reset();
        fX.reset();
    }

    // The panel and the desktop window leave the window manager's list when
    // hidden, and come back when shown; the workstation's own bar, a dock
    // too, stays as it is, and any lockdown unlocks what another locked.
    void lockAndUnlockWithOwnBar() {
        TClient panel, desktop;
        QVERIFY(StartClient(panel, {cClientMode, QStringLiteral("panel")}));
        QVERIFY(StartClient(desktop, {cClientMode, QStringLiteral("desktop")}));
        Display *dpy = fX->fDpy;
        const Window bar = XCreateSimpleWindow(dpy, fX->fRoot, 0, 0, 800, 30, 0, 0, 0);
        const Atom dock = A(dpy, "_NET_WM_WINDOW_TYPE_DOCK");
        XChangeProperty(dpy, bar, A(dpy, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&dock), 1);
        XMapWindow(dpy, bar);
        XSync(dpy, False);
        QTRY_VERIFY_WITH_TIMEOUT(Listed(bar), 30000);
        QCOMPARE(X11().ProcessId(bar), quint32(::getpid()));
        QCOMPARE(X11().ProcessId(panel.Handle()), panel.Pid());

        {
            TZYRWinRestrictions lock;
            QVERIFY(lock.ShellTrayWindowVisible());
            QVERIFY(lock.DesktopVisible());
            QVERIFY(lock.ExplorerEnabled());
            lock.SetShellTrayWindowVisible(false);
            QVERIFY(!lock.ShellTrayWindowVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!Listed(panel.Handle()), 30000);
            QVERIFY(lock.ExplorerEnabled()); // hidden, not ended
            lock.SetShellTrayWindowVisible(true);
            QVERIFY(lock.ShellTrayWindowVisible());
            QVERIFY(Listed(panel.Handle()));
            lock.SetDesktopVisible(false);
            QVERIFY(!lock.DesktopVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!Listed(desktop.Handle()), 30000);
            lock.SetDesktopVisible(true);
            QVERIFY(lock.DesktopVisible());
            QVERIFY(Listed(desktop.Handle()));

            // The Ctrl-Alt-Del field stays on: the lock reads as incomplete.
            QVERIFY(lock.LockAll());
            QVERIFY(!lock.ShellTrayWindowVisible());
            QVERIFY(!lock.DesktopVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!Listed(panel.Handle()) && !Listed(desktop.Handle()), 30000);
            QVERIFY(X11().IsVisible(bar));
            QVERIFY(Listed(bar));
        }
        TZYRWinRestrictions other;
        QVERIFY(other.UnLockAll());
        QVERIFY(X11().IsVisible(panel.Handle()));
        QVERIFY(X11().IsVisible(desktop.Handle()));
        QVERIFY(Listed(panel.Handle()) && Listed(desktop.Handle()) && Listed(bar));
        XDestroyWindow(dpy, bar);
        XSync(dpy, False);
    }

    // The panel ended to run another shell comes back as it was started
    // when the desktop's shell is turned on again.
    void endedPanelStartsAgain() {
        TClient panel;
        QVERIFY(StartClient(panel, {cClientMode, QStringLiteral("panel")}));
        TZYRWinRestrictions lock;
        lock.SetShellProcess(QStringLiteral("kiosk"));
        lock.SetExplorerEnabled(false);
        QVERIFY(panel.fProcess.waitForFinished(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!lock.ExplorerEnabled(), 30000);
        lock.SetExplorerEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(lock.ExplorerEnabled(), 30000);
        TZYRWindowHandle again = 0;
        for (TZYRWindowHandle h : X11().TopLevelWindows())
            if (GetWindowClassName(h) == QLatin1String("Shell_TrayWnd"))
                again = h;
        const quint32 pid = X11().ProcessId(again);
        QVERIFY(pid != 0 && pid != panel.Pid());
        QCOMPARE(Processes().CommandLine(pid),
                 (QStringList{QCoreApplication::applicationFilePath(), cClientMode, QStringLiteral("panel")}));
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!Listed(again), 30000);
    }

    void keysTakenAndReleased_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("capsLock");
        QTest::addColumn<bool>("taskSwitch"); // the lock that takes them
        const QString alt = QStringLiteral("Alt_L"), super = QStringLiteral("Super_L");
        QTest::newRow("Alt+Tab") << QStringList{alt, "Tab"} << false << true;
        QTest::newRow("Alt+Tab, CapsLock on") << QStringList{alt, "Tab"} << true << true;
        QTest::newRow("Alt+Shift+Tab") << QStringList{alt, "Shift_L", "Tab"} << false << true;
        QTest::newRow("Super+d") << QStringList{super, "d"} << false << false;
        QTest::newRow("Ctrl+Esc") << QStringList{"Control_L", "Escape"} << false << false;
        QTest::newRow("Alt+F1") << QStringList{alt, "F1"} << false << false;
        QTest::newRow("Alt+F2, CapsLock on") << QStringList{alt, "F2"} << true << false;
    }
    // While its lock is on, a combination no longer reaches the window
    // manager; it does again once the lock is off, or once the lockdown
    // goes (the keyboard hook is removed).
    void keysTakenAndReleased() {
        QFETCH(QStringList, keys);
        QFETCH(bool, capsLock);
        QFETCH(bool, taskSwitch);
        QCOMPARE(Press(keys, capsLock), int(cReached));
        {
            TZYRWinRestrictions lock;
            QCOMPARE(Press(keys, capsLock), int(cReached)); // the hook alone takes nothing
            if (taskSwitch)
                lock.SetFaskTaskSwitchEnabled(false);
            else
                lock.SetStartMenuEnabled(false);
            QCOMPARE(Press(keys, capsLock), int(cTaken));
            if (taskSwitch)
                lock.SetFaskTaskSwitchEnabled(true);
            else
                lock.SetStartMenuEnabled(true);
            QCOMPARE(Press(keys, capsLock), int(cReached));

            QVERIFY(lock.LockAll());
            QCOMPARE(Press(keys, capsLock), int(cTaken));
            QVERIFY(!lock.UnLockAll()); // no panel, no desktop window here
            QCOMPARE(Press(keys, capsLock), int(cReached));
            QVERIFY(lock.LockAll());
            QCOMPARE(Press(keys, capsLock), int(cTaken));
        }
        QCOMPARE(Press(keys, capsLock), int(cReached));
        // The locks are still on: the next lockdown's hook takes the keys
        // again until it unlocks.
        TZYRWinRestrictions again;
        QCOMPARE(Press(keys, capsLock), int(cTaken));
        QVERIFY(!again.UnLockAll());
        QCOMPARE(Press(keys, capsLock), int(cReached));
    }

    // A program that dies while locked gives the keys back: the server
    // releases what its connection held.
    void keysReleasedWhenTheProgramEnds() {
        TClient locker;
        QVERIFY(locker.Start(fX->fName, {cLockMode, ZYRClientLib::LibraryPath()}));
        const QStringList altTab{QStringLiteral("Alt_L"), QStringLiteral("Tab")};
        QCOMPARE(Press(altTab, false), int(cTaken));
        locker.End();
        QCOMPARE(Press(altTab, false), int(cReached));
    }

    // The desktop window and the panels are not running programs.
    void shellWindowsNotListed() {
        TClient panel, desktop, app;
        QVERIFY(StartClient(panel, {cClientMode, QStringLiteral("panel")}));
        QVERIFY(StartClient(desktop, {cClientMode, QStringLiteral("desktop")}));
        QVERIFY(StartClient(app, {cClientMode, QStringLiteral("app")}));
        QCOMPARE(GetWindowClassName(panel.Handle()), QStringLiteral("Shell_TrayWnd"));
        QCOMPARE(GetWindowClassName(desktop.Handle()), QStringLiteral("Progman"));
        TZYRSystemEx current;
        QVERIFY(current.Refresh());
        QList<TZYRWindowHandle> listed;
        for (int i = 0; i < current.Count(); ++i)
            listed.append(current.Items(i)->WindowHandle());
        QCOMPARE(listed, QList<TZYRWindowHandle>{app.Handle()});
        QCOMPARE(current.Items(0)->ProcessID(), app.Pid());
        QVERIFY(!current.TerminateByWindowHandle(panel.Handle()));
        TZYRSystem older;
        for (TZYRTaskListModes mode : {tlAltTab, tlTaskMgr}) {
            older.SetMode(mode);
            older.Refresh();
            QCOMPARE(older.Count(), 1);
            QCOMPARE(older.hWnd(1), TZYRWindowHandle(app.Handle()));
        }
        QCOMPARE(panel.fProcess.state(), QProcess::Running);
    }

    // A stopped program does not answer the window manager's ping: hung;
    // it answers again once it runs.
    void stoppedProgramReadsAsHung() {
        TClient app;
        QVERIFY(StartClient(app, {cClientMode, QStringLiteral("app")}));
        const TZYRWindowHandle w = app.Handle();
        QVERIFY(IsWindowResponding(w, 30000));
        TZYRSystem list;
        list.Refresh();
        const int index = list.GetIndex(w);
        QVERIFY(index > 0);
        list.SetHungTimeout(30000);
        QVERIFY(!list.Status(index));
        QCOMPARE(::kill(pid_t(app.Pid()), SIGSTOP), 0);
        QVERIFY(!IsWindowResponding(w, 300));
        list.SetHungTimeout(300);
        QVERIFY(list.Status(index));
        QCOMPARE(::kill(pid_t(app.Pid()), SIGCONT), 0);
        QVERIFY(IsWindowResponding(w, 30000));
        // A window that cannot be pinged counts as answering, a gone one not.
        const Window plain = XCreateSimpleWindow(fX->fDpy, fX->fRoot, 0, 0, 10, 10, 0, 0, 0);
        XSync(fX->fDpy, False);
        QVERIFY(IsWindowResponding(plain, 300));
        XDestroyWindow(fX->fDpy, plain);
        XSync(fX->fDpy, False);
        QVERIFY(!IsWindowResponding(plain, 300));
    }

    // A window that names another process in _NET_WM_PID: the process the
    // server knows behind the window is the one listed and ended.
    void lyingProcessIdNotObeyed() {
        QProcess victim;
        victim.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("300")});
        QVERIFY(victim.waitForStarted(30000));
        TClient liar;
        QVERIFY(StartClient(liar, {cClientMode, QStringLiteral("app"), QString::number(victim.processId())}));
        QCOMPARE(X11().ProcessId(liar.Handle()), liar.Pid());
        TZYRSystemEx list;
        QVERIFY(list.Refresh());
        QVERIFY(!list.TerminateByProcessId(quint32(victim.processId())));
        QVERIFY(list.TerminateByWindowHandle(liar.Handle()));
        QVERIFY(liar.fProcess.waitForFinished(30000));
        QCOMPARE(victim.state(), QProcess::Running);
        victim.kill();
        victim.waitForFinished(30000);
    }
};

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], cClientMode) == 0)
        return ClientMain(argv[2], argc >= 4 ? std::atol(argv[3]) : 0);
    if (argc >= 3 && std::strcmp(argv[1], cLockMode) == 0)
        return LockMain(argv[2]);
    QCoreApplication app(argc, argv);
    TestDesktopX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopx11.moc"
