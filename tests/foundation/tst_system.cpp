// The workstation lockdown, the running-application lists and the process
// helpers, against the scripted platform and the lock library stand-in.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ZYRFakePlatform.h"
#include "ZYRRegistry.h"
#include "ZYRSystem.h"

#include <unistd.h>

using W = TZYRFakePlatform::TWindow;

// Each slot builds its own in-memory registry and scripted desktop, drives the code under test,
// then checks what the fake recorded: closed windows, waits, terminations, started command lines
// and the foreground window. Calls into the lock library are seen through a trace file that init()
// deletes, so a test counts its calls from zero. Qt Test runs the slots in the order they are
// declared, and withoutLockLibrary has to stay first because the library is still unbound only
// then. linuxProcesses is the exception that looks at the real system.
class TestSystem : public QObject {
    Q_OBJECT

    std::shared_ptr<TZYRMemoryRegistryBackend> fRegistry;
    // Tests reach into WindowList by position to change a window halfway through, so its indexes
    // follow the order of the AddWindow calls and shift when an entry is removed.
    std::unique_ptr<TZYRFakePlatform> fFake;
    // Holds the trace file. It lives as long as the test object, so the path put into the
    // environment stays valid for all the slots.
    QTemporaryDir fHome;
    QString fTrace;

    // Returns one entry per recorded call. A missing file gives an empty list, which is what lets
    // ClearTrace simply delete it.
    QStringList Trace() {
        QFile f(fTrace);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void ClearTrace() { QFile::remove(fTrace); }
    QString ReadLogon(const QString &Name, TZYRRegDataType *Type = nullptr) {
        TZYRRegistry reg(c_KeyRead);
        reg.SetRootKey(rkLocalMachine);
        if (!reg.OpenKeyReadOnly(c_WinLogonKey))
            return QStringLiteral("<no key>");
        if (Type)
            *Type = reg.GetDataType(Name);
        return reg.ValueExists(Name) ? reg.ReadString(Name) : QStringLiteral("<none>");
    }
    // Writes through a registry object of its own, so a lockdown under test sees the change as
    // coming from outside. A failing QVERIFY leaves only this helper; the calling slot carries on.
    void WritePolicy(qint32 Value) {
        TZYRRegistry reg;
        reg.SetRootKey(rkCurrentUser);
        QVERIFY(reg.OpenKey(cKey_DisableTaskMgr, true));
        reg.WriteInteger(cVal_DisableTaskMgr, Value);
    }
    // The shell: desktop icons (10, process 500) and the task bar (11,
    // process 501).
    void AddShell() {
        // The icons window goes in before the task bar. A test that calls this first finds them at
        // WindowList[0] and WindowList[1].
        fFake->AddWindow(W{10, QStringLiteral("Progman"), QString(), 500});
        fFake->AddWindow(W{11, QStringLiteral("Shell_TrayWnd"), QString(), 501});
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(fHome.isValid());
        fTrace = fHome.filePath(QStringLiteral("client-trace.txt"));
        // Set before the first lock object is created, so the variable is already there whenever
        // the library gets bound.
        qputenv("ZYR_CLIENT_TRACE", fTrace.toLocal8Bit());
    }
    void init() {
        fRegistry = std::make_shared<TZYRMemoryRegistryBackend>();
        // The fixture keeps its own reference to the backend so that a test can switch on refused
        // access or failing writes while lock objects are using it.
        ZYRRegistry::SetDefaultBackend(fRegistry);
        fFake = std::make_unique<TZYRFakePlatform>();
        ClearTrace();
    }
    // Objects local to a slot are destroyed before this runs, so a lockdown's destructor, which
    // writes to the registry, still finds the slot's backend and platform.
    void cleanup() {
        fFake.reset();
        ZYRRegistry::SetDefaultBackend(nullptr);
    }

    // Runs first: the library is not bound yet.
    void withoutLockLibrary() {
        QTemporaryDir empty;
        // An empty directory makes the resolved path point at a library that does not exist.
        qputenv("ZYR_HOME", empty.path().toLocal8Bit());
        QCOMPARE(ZYRClientLib::LibraryPath(), QDir(empty.path()).filePath(QStringLiteral("libClient.so")));
        try {
            TZYRLockWindows lock;
            QFAIL("created without the lock library");
        } catch (const EZYRException &e) {
            QVERIFY(e.Message().contains(QStringLiteral("libClient.so")));
        }
        // The older task list needs the lock library as well and fails in the same way.
        QVERIFY_THROWS_EXCEPTION(EZYRException, TZYRTaskList());
        // Without the variable the path falls back to the program's directory. It has to be worked
        // out again on each call, since the same process has just been given a different answer.
        qunsetenv("ZYR_HOME");
        // Bound on the next call once the library is there.
        QCOMPARE(ZYRClientLib::LibraryPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/libClient.so"));
        TZYRLockWindows lock;
        // value(0) yields an empty string when nothing was traced, so a missing call shows up as a
        // failed comparison and not as an index error.
        QCOMPARE(Trace().value(0), QStringLiteral("LLKeyboardHookSetup -1 -1"));
    }

    void lifecycle() {
        {
            TZYRRegistry reg;
            reg.SetRootKey(rkLocalMachine);
            QVERIFY(reg.OpenKey(c_WinLogonKey, true));
            reg.WriteString(c_WinLogonShell, QStringLiteral("kiosk.sh"));
        }
        // Created on the heap so that it can outlive the second lockdown and be freed at a chosen
        // moment.
        auto *first = new TZYRWinRestrictions();
        QCOMPARE(first->ShellProcess(), QStringLiteral("kiosk.sh"));
        {
            TZYRLockWindows second;
            // With both lockdowns alive the restart value is still absent, which ties its later
            // appearance to the destructor.
            QCOMPARE(ReadLogon(c_WinLogonAutoRestartShell), QStringLiteral("<none>"));
        }
        // Freeing one of two removes the hook for both, and asks for a shell
        // restart even though nothing was changed.
        QCOMPARE(Trace(), QStringList({QStringLiteral("LLKeyboardHookSetup -1 -1"),
                                       QStringLiteral("LLKeyboardHookSetup -1 -1"),
                                       QStringLiteral("LLKeyboardHookSetup 0 -1")}));
        // Starts as unknown so that the check below can pass only if the type was really read. The
        // value must be the text "1", not the integer 1.
        TZYRRegDataType type = rdUnknown;
        QCOMPARE(ReadLogon(c_WinLogonAutoRestartShell, &type), QStringLiteral("1"));
        QCOMPARE(type, rdString);
        delete first;
        // Two set-ups and one removal made three lines; freeing the last lockdown adds the fourth,
        // so each destructor removes the hook without regard to the others.
        QCOMPARE(Trace().size(), 4);
        QCOMPARE(Trace().last(), QStringLiteral("LLKeyboardHookSetup 0 -1"));
    }

    void shellValueMissingOrUnreachable() {
        {
            TZYRWinRestrictions lock;
            QCOMPARE(lock.ShellProcess(), QString());
            QCOMPARE(ReadLogon(c_WinLogonShell), QStringLiteral("<none>")); // key created
        }
        // A registry that refuses access is treated like one without values: the shell name is
        // empty, and a policy that cannot be read counts as Ctrl-Alt-Del being enabled.
        fRegistry->SetAccessDenied(true);
        TZYRWinRestrictions lock; // nothing raises
        QCOMPARE(lock.ShellProcess(), QString());
        QVERIFY(lock.CtrlAltDelEnabled());
    }

    // The stored policy is the inverse of the property: 1 disables the task manager, so
    // CtrlAltDelEnabled becomes false. The getter must follow the registry and not a remembered
    // state, because other programs may write the same value.
    void ctrlAltDelPolicy() {
        TZYRWinRestrictions lock;
        QVERIFY(lock.CtrlAltDelEnabled()); // missing value
        lock.SetCtrlAltDelEnabled(false);
        QVERIFY(!lock.CtrlAltDelEnabled());
        lock.SetCtrlAltDelEnabled(true);
        QVERIFY(lock.CtrlAltDelEnabled());
        WritePolicy(1); // another program
        QVERIFY(!lock.CtrlAltDelEnabled());
        {
            TZYRRegistry reg;
            reg.SetRootKey(rkCurrentUser);
            QVERIFY(reg.OpenKey(cKey_DisableTaskMgr, false));
            reg.WriteString(cVal_DisableTaskMgr, QStringLiteral("1")); // unreadable as a number
        }
        QVERIFY(lock.CtrlAltDelEnabled());
        // Only the absence of an exception is tested here; the setter gives the caller no sign
        // that the write failed.
        fRegistry->SetFailWrites(true);
        lock.SetCtrlAltDelEnabled(false); // ignored
    }

    void desktopAndTaskBar() {
        TZYRWinRestrictions lock;
        // Windows that do not exist read as not visible, and without a task bar the shell counts
        // as switched off.
        QVERIFY(!lock.DesktopVisible());
        QVERIFY(!lock.ShellTrayWindowVisible());
        QVERIFY(!lock.ExplorerEnabled());
        AddShell();
        QVERIFY(lock.DesktopVisible());
        QVERIFY(lock.ShellTrayWindowVisible());
        QVERIFY(lock.ExplorerEnabled());
        // Visibility and presence are separate answers: hiding the task bar changes
        // ShellTrayWindowVisible but leaves ExplorerEnabled true, because the window still exists.
        lock.SetShellTrayWindowVisible(false);
        QVERIFY(!lock.ShellTrayWindowVisible());
        QVERIFY(lock.ExplorerEnabled()); // hidden, still there
        lock.SetDesktopVisible(false);
        QVERIFY(!lock.DesktopVisible());
        lock.SetDesktopVisible(true);
        QCOMPARE(fFake->Foreground, TZYRWindowHandle(10)); // shown normally: activated
        lock.SetShellTrayWindowVisible(true);
        QCOMPARE(fFake->Foreground, TZYRWindowHandle(10)); // without activating
        QVERIFY(lock.ShellTrayWindowVisible());
        // A task bar with a title is not the shell's.
        fFake->WindowList[1].Caption = QStringLiteral("panel");
        QVERIFY(!lock.ExplorerEnabled());
    }

    void explorer_data() {
        QTest::addColumn<QString>("shellProcess");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("taskBar");
        QTest::addColumn<QString>("shellAfter");
        QTest::addColumn<QString>("logonShell");
        // The process expected to be ended, with 0 for none. 501 is the owner of the task bar that
        // AddShell creates.
        QTest::addColumn<int>("terminated");
        // No program named "Explorer.exe" is ever opened here: the stored
        // name stands for the desktop's own shell.
        QTest::newRow("on, no task bar: stored") << "kiosk" << true << false << "Explorer.exe" << "Explorer.exe" << 0;
        QTest::newRow("on, task bar there: nothing") << "kiosk" << true << true << "kiosk" << "<none>" << 0;
        QTest::newRow("off without a shell: as on") << "" << false << false << "Explorer.exe" << "Explorer.exe" << 0;
        QTest::newRow("off without a shell, task bar there") << "" << false << true << "" << "<none>" << 0;
        QTest::newRow("off: shell written, task bar ended") << "kiosk" << false << true << "kiosk" << "kiosk" << 501;
        // Switching off acts only when there is a task bar to end. Without one the logon value is
        // left unwritten, even though a shell name is set.
        QTest::newRow("off, no task bar: nothing") << "kiosk" << false << false << "kiosk" << "<none>" << 0;
    }
    void explorer() {
        QFETCH(QString, shellProcess);
        QFETCH(bool, value);
        QFETCH(bool, taskBar);
        TZYRWinRestrictions lock;
        // The shell appears after the lockdown was created, so SetExplorerEnabled has to look for
        // the task bar when it is called.
        if (taskBar)
            AddShell();
        lock.SetShellProcess(shellProcess);
        lock.SetExplorerEnabled(value);
        QTEST(lock.ShellProcess(), "shellAfter");
        QTEST(ReadLogon(c_WinLogonShell), "logonShell");
        QVERIFY(fFake->Opened.isEmpty());
        QVERIFY(fFake->Started.isEmpty());
        QFETCH(int, terminated);
        if (terminated == 0)
            QVERIFY(fFake->Terminations.isEmpty());
        else
            QCOMPARE(fFake->Terminations, (QList<QPair<quint32, bool>>{{quint32(terminated), true}}));
    }

    // The panel ended is started again as it was, once, by whichever
    // lockdown turns the shell back on.
    void explorerRestartsTheEndedPanel() {
        AddShell();
        // The last argument contains a blank. It must come back as one argument, so the command
        // line has to be kept as a list and not joined into a string.
        const QStringList panel{QStringLiteral("/usr/bin/panel"), QStringLiteral("--profile"),
                                QStringLiteral("salle 2")};
        fFake->CommandLines.insert(501, panel);
        {
            // This lockdown is gone before the panel is restarted, so the remembered command line
            // must outlive the object that ended the panel.
            TZYRWinRestrictions lock;
            lock.SetShellProcess(QStringLiteral("kiosk"));
            lock.SetExplorerEnabled(false);
            QVERIFY(!lock.ExplorerEnabled());
        }
        TZYRWinRestrictions other;
        other.SetExplorerEnabled(true);
        QCOMPARE(fFake->Started, QList<QStringList>{panel});
        QCOMPARE(other.ShellProcess(), QStringLiteral("Explorer.exe"));
        other.SetExplorerEnabled(true); // the panel did not come back: not started twice
        QCOMPARE(fFake->Started.size(), 1);
        QVERIFY(fFake->Opened.isEmpty());
    }

    void explorerNeverEndsThisProgram() {
        TZYRWinRestrictions lock;
        // The task bar belongs to the running program itself, so switching the shell off must not
        // end its process.
        fFake->AddWindow(W{11, QStringLiteral("Shell_TrayWnd"), QString(), fFake->CurrentProcessId()});
        lock.SetShellProcess(QStringLiteral("kiosk"));
        lock.SetExplorerEnabled(false);
        QVERIFY(fFake->Terminations.isEmpty());
        fRegistry->SetFailWrites(true); // swallowed
        // With the bar now owned by another process, switching off takes the path that writes the
        // logon shell. The write fails, and the failure must not reach the caller.
        fFake->WindowList[0].ProcessId = 501;
        lock.SetExplorerEnabled(false);
    }

    void lockAndUnlock() {
        AddShell();
        TZYRWinRestrictions lock;
        // Drops the hook set-up line written by the constructor, leaving only what LockAll sends
        // to the library.
        ClearTrace();
        // The Ctrl-Alt-Del field stays on: the lock reads as incomplete.
        QVERIFY(lock.LockAll());
        QVERIFY(!lock.DesktopVisible());
        QVERIFY(!lock.ShellTrayWindowVisible());
        QVERIFY(!lock.CtrlAltDelEnabled());
        QVERIFY(!lock.FaskTaskSwitchEnabled());
        QVERIFY(!lock.StartMenuEnabled());
        // Just two of the five switches go through the library. The desktop and the task bar are
        // handled by hiding windows, and Ctrl-Alt-Del through the registry policy.
        QCOMPARE(Trace(), QStringList({QStringLiteral("SetFastTaskSwitch 0"), QStringLiteral("SetStartMenu 0")}));
        QVERIFY(lock.UnLockAll());
        QVERIFY(lock.DesktopVisible());
        QVERIFY(lock.ShellTrayWindowVisible());
        QVERIFY(lock.CtrlAltDelEnabled());
        QVERIFY(lock.FaskTaskSwitchEnabled());
        QVERIFY(lock.StartMenuEnabled());
        // Without a shell there is nothing to show: unlocking is incomplete.
        fFake->WindowList.clear();
        QVERIFY(!lock.UnLockAll());
    }

    // The workstation's own bar is a dock too: never hidden nor taken for
    // the panel. Hidden windows that leave the window list (as withdrawn
    // windows do under a window manager) are shown again, by any lockdown.
    void lockSparesOwnWindowsAndRestoresHidden() {
        // Once hidden, a window no longer appears in TopLevelWindows. Its handle has to be
        // remembered when it is hidden, or nothing could find it again to show it.
        fFake->HiddenUnlisted = true;
        // Placed ahead of the real task bar with the same class and an empty caption, so taking
        // the first match without looking at the owning process would pick the wrong window.
        fFake->AddWindow(W{12, QStringLiteral("Shell_TrayWnd"), QString(), fFake->CurrentProcessId()});
        AddShell();
        fFake->AddWindow(W{13, QStringLiteral("Shell_TrayWnd"), QStringLiteral("second panel"), 502});
        {
            TZYRWinRestrictions lock;
            QVERIFY(lock.LockAll());
            QVERIFY(!lock.DesktopVisible());
            QVERIFY(!lock.ShellTrayWindowVisible());
            QVERIFY(lock.ExplorerEnabled()); // hidden, still there
            QVERIFY(fFake->IsVisible(12));
            // The titled second panel is hidden too. A caption keeps a dock from counting as the
            // shell's task bar, but does not spare it from the lock.
            QCOMPARE(fFake->TopLevelWindows(), QList<TZYRWindowHandle>{12});
        }
        // A second lockdown does the unlocking, so the record of hidden windows cannot belong to
        // the object that hid them.
        TZYRWinRestrictions other;
        QVERIFY(other.UnLockAll());
        for (TZYRWindowHandle h : {10, 11, 12, 13})
            QVERIFY2(fFake->IsVisible(h), qPrintable(QString::number(h)));
        QCOMPARE(fFake->Foreground, TZYRWindowHandle(10)); // the desktop shown normally
        // Only the desktop's panel was ended, never the own bar.
        other.SetShellProcess(QStringLiteral("kiosk"));
        other.SetExplorerEnabled(false);
        // Three windows share the task bar class, but 12 belongs to this program and 13 has a
        // title, which leaves process 501 as the only one to end.
        QCOMPARE(fFake->Terminations, (QList<QPair<quint32, bool>>{{501, true}}));
        QVERIFY(fFake->IsWindow(12));
    }

    // ------------------------------------------------ running applications

    void terminateApp_data() {
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("killable");
        QTest::addColumn<int>("result");
        QTest::newRow("closes in time") << true << true << int(taClean);
        QTest::newRow("ignores the request") << false << true << int(taKill);
        QTest::newRow("may not be ended") << false << false << int(taError);
    }
    void terminateApp() {
        QFETCH(bool, closes);
        QFETCH(bool, killable);
        W main{20, QStringLiteral("App"), QStringLiteral("Editor"), 700};
        main.ClosesOnRequest = closes;
        // The last two values are the thread and the owner, so this dialog is owned by window 20
        // and belongs to the same process.
        W dialog{21, QStringLiteral("Dlg"), QStringLiteral("Save?"), 700, 0, 20};
        dialog.ClosesOnRequest = closes;
        fFake->AddWindow(main);
        fFake->AddWindow(dialog);
        fFake->AddWindow(W{22, QStringLiteral("App"), QStringLiteral("Other"), 701});
        if (!killable)
            fFake->ProtectedProcesses.insert(700);
        // The timeout of 500 is what must turn up again in the recorded wait for process 700.
        QTEST(int(TerminateApp(700, 500)), "result");
        if (killable) {
            // The outer parentheses keep the commas inside the braces and template arguments from
            // being read as separate macro arguments.
            QCOMPARE(fFake->Closed, (QList<TZYRWindowHandle>{20, 21})); // owned windows too
            QCOMPARE(fFake->Waits, (QList<QPair<quint32, int>>{{700, 500}}));
        } else {
            // Whether the process may be ended is checked before its windows are asked to close,
            // so a refusal leaves the program undisturbed.
            QVERIFY(fFake->Closed.isEmpty());
        }
        // The condition groups as (closes || !killable) ? 0 : 1. The three rows give 0, 1 and 0,
        // so force is used only on a process that may be ended and ignored the request.
        QCOMPARE(fFake->Terminations.size(), closes || !killable ? 0 : 1);
        QVERIFY(fFake->IsWindow(22));
    }

    // The refusal has to come before the first close request: neither this program's window nor
    // the one of process 1 may be asked to close, whichever helper is called.
    void terminateRefusesOwnAndSystemProcesses() {
        const quint32 self = fFake->CurrentProcessId();
        fFake->AddWindow(W{20, QStringLiteral("App"), QStringLiteral("Me"), self});
        fFake->AddWindow(W{21, QStringLiteral("App"), QStringLiteral("Init"), 1});
        QCOMPARE(TerminateApp(self, 500), taError);
        QCOMPARE(TerminateApp(1, 500), taError);
        QCOMPARE(TerminateApp(0, 500), taError);
        QCOMPARE(TerminateTask(20, 500), taError);
        QCOMPARE(TerminateTask(99, 500), taError); // no such window
        QVERIFY(!ProcessClose(self, 500));
        QVERIFY(fFake->Closed.isEmpty());
        QVERIFY(fFake->Terminations.isEmpty());
    }

    void mainAppWindows() {
        W tool{31, QStringLiteral("T"), QStringLiteral("Tool"), 600};
        tool.ToolWindow = true;
        W toolApp{32, QStringLiteral("T"), QStringLiteral("Tool app"), 600};
        // The application flag outweighs the tool flag, so this window is listed while the plain
        // tool window 31 is not.
        toolApp.ToolWindow = toolApp.AppWindow = true;
        W hidden{33, QStringLiteral("H"), QStringLiteral("Hidden"), 600};
        hidden.Visible = false;
        fFake->AddWindow(W{30, QStringLiteral("A"), QStringLiteral("Editor"), 600});
        fFake->AddWindow(tool);
        fFake->AddWindow(toolApp);
        fFake->AddWindow(hidden);
        fFake->AddWindow(W{34, QStringLiteral("D"), QStringLiteral("Owned"), 600, 0, 30});
        // Owner 1 is the desktop and not a program's window, so this entry counts as unowned and
        // is listed, unlike 34, which is owned by window 30.
        fFake->AddWindow(W{35, QStringLiteral("D"), QStringLiteral("Desktop-owned"), 601, 0, 1});
        // The desktop's panel and desktop window, even claiming to be
        // application windows, are not programs the console may end.
        for (W shell : {W{36, QStringLiteral("Shell_TrayWnd"), QString(), 602},
                        W{37, QStringLiteral("Progman"), QString(), 603}}) {
            shell.AppWindow = true;
            fFake->AddWindow(shell);
        }
        TZYRSystemEx list;
        QCOMPARE(list.HungTimeout(), 500);
        QVERIFY(list.Refresh());
        // Of the eight windows only 30, 32 and 35 qualify, and they keep the order of the window
        // list. Items counts from 0.
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.Items(0)->WindowHandle(), TZYRWindowHandle(30));
        QCOMPARE(list.Items(0)->Caption(), QStringLiteral("Editor"));
        QCOMPARE(list.Items(0)->ProcessID(), quint32(600));
        QCOMPARE(list.Items(1)->WindowHandle(), TZYRWindowHandle(32));
        QCOMPARE(list.Items(2)->WindowHandle(), TZYRWindowHandle(35));
        // A snapshot: a refresh starts over.
        fFake->WindowList.removeFirst();
        QVERIFY(list.Refresh());
        QCOMPARE(list.Count(), 2);
        // Zero is accepted as it stands here, whereas the older list answers 500 after being given
        // zero.
        list.SetHungTimeout(0);
        QCOMPARE(list.HungTimeout(), 0);
    }

    void taskListExOperations() {
        W stubborn{40, QStringLiteral("A"), QStringLiteral("Stubborn"), 800};
        stubborn.ClosesOnRequest = false;
        fFake->AddWindow(stubborn);
        fFake->AddWindow(W{41, QStringLiteral("A"), QStringLiteral("Second of 800"), 800});
        fFake->AddWindow(W{42, QStringLiteral("A"), QStringLiteral("Polite"), 801});
        TZYRSystemEx list;
        list.Refresh();
        QCOMPARE(list.Count(), 3);
        // Added after the refresh. The operations work on the snapshot, so a window that exists
        // but was not listed is refused.
        fFake->AddWindow(W{43, QStringLiteral("A"), QStringLiteral("Late"), 802});
        QVERIFY(!list.TerminateByWindowHandle(43)); // exists, but not in the list
        QVERIFY(!list.ActivateByWindowHAndle(43));
        QVERIFY(list.ActivateByProcessId(801));
        QCOMPARE(fFake->Foreground, TZYRWindowHandle(42));
        fFake->WindowList[0].Minimized = true;
        QVERIFY(list.ActivateByWindowHAndle(40));
        QVERIFY(!fFake->WindowList[0].Minimized);
        fFake->Foreground = 42;
        // The platform now declines to change the foreground, and the list must report that
        // instead of assuming success.
        fFake->ForegroundRefused = true;
        QVERIFY(!list.ActivateByProcessId(800));
        QVERIFY(list.TerminateByProcessId(801));
        QCOMPARE(fFake->Waits.last(), (QPair<quint32, int>(801, 500)));
        QVERIFY(fFake->Terminations.isEmpty()); // closed in time
        // Window 41 would close by itself, but its process also owns the stubborn window 40. The
        // process therefore survives the request and is ended by force.
        QVERIFY(list.TerminateByWindowHandle(41));
        QCOMPARE(fFake->Terminations, (QList<QPair<quint32, bool>>{{800, true}}));
        QVERIFY(!list.TerminateByProcessId(999));
        // Three tasks were listed, so the valid indexes are 0 to 2 and 3 is the first one out of
        // range.
        QVERIFY_THROWS_EXCEPTION(EZYRInvalidValue, list.Items(3));
    }

    void windowHelpers() {
        W w{50, QStringLiteral("Editor"), QStringLiteral("Doc"), 900};
        // Two sizes in two colours show which source was used: the 32 by 32 result must be blue,
        // scaled down from 48, and not red, scaled up from 16.
        QImage small(16, 16, QImage::Format_ARGB32), big(48, 48, QImage::Format_ARGB32);
        small.fill(Qt::red);
        big.fill(Qt::blue);
        w.Icons = {small, big};
        w.Responding = false;
        fFake->AddWindow(w);
        fFake->AddWindow(W{51, QString(), QStringLiteral("No class"), 900});
        QCOMPARE(GetWindowClassName(50), QStringLiteral("Editor"));
        QCOMPARE(GetWindowClassName(51), QString());
        QCOMPARE(GetWindowCaption(50), QStringLiteral("Doc"));
        QVERIFY(!IsWindowResponding(50, 100));
        // A window that does not exist counts as not responding.
        QVERIFY(!IsWindowResponding(99, 100));
        const QImage large = GetWindowIcon(50, true);
        QCOMPARE(large.size(), QSize(32, 32));
        QCOMPARE(large.pixelColor(5, 5), QColor(Qt::blue));
        const QImage little = GetWindowIcon(50, false);
        QCOMPARE(little.size(), QSize(16, 16));
        QCOMPARE(little.pixelColor(5, 5), QColor(Qt::red));
        QVERIFY(GetWindowIcon(51, true).isNull());
        TZYRTaskEx task(50);
        QCOMPARE(task.GetTaskIcon(false).size(), QSize(16, 16));
        // Changes only the object's copy of the caption, which then works as a marker: had the
        // window been read again, the text would be "Doc".
        task.SetCaption(QStringLiteral("changed"));
        task.SetWindowHandle(50); // the same window: nothing re-read
        QCOMPARE(task.Caption(), QStringLiteral("changed"));
        // An unknown window clears the old data, so nothing of window 50 remains.
        task.SetWindowHandle(77);
        QCOMPARE(task.ProcessID(), quint32(0));
        QCOMPARE(task.Caption(), QString());
    }

    // ------------------------------------------------------- older list

    void olderListRefresh() {
        W tool{61, QStringLiteral("T"), QStringLiteral("Palette"), 1001};
        tool.ToolWindow = true;
        W toolOwner{62, QStringLiteral("T"), QStringLiteral("Hidden owner"), 1002};
        toolOwner.ToolWindow = true;
        toolOwner.Visible = false;
        AddShell();
        fFake->AddWindow(W{60, QStringLiteral("A"), QStringLiteral("  Editor  "), 1000});
        fFake->AddWindow(tool);
        fFake->AddWindow(toolOwner);
        // Owned by window 62, a hidden tool window. Such an owner does not disqualify it, whereas
        // 64, owned by the ordinary window 60, is left out.
        fFake->AddWindow(W{63, QStringLiteral("A"), QStringLiteral("Owned by a tool"), 1002, 0, 62});
        fFake->AddWindow(W{64, QStringLiteral("A"), QStringLiteral("Owned"), 1000, 0, 60});
        TZYRSystem list;
        QCOMPARE(list.Mode(), tlAltTab);
        list.Refresh();
        // Neither the desktop icons window nor the task bar is a task.
        QCOMPARE(list.Count(), 2);
        // This list counts from 1. An index of 0 means "not found" in the lookups, and the getters
        // answer it with the same placeholders as an index past the end.
        QCOMPARE(list.hWnd(1), TZYRWindowHandle(60));
        // The blanks around the window's text are trimmed.
        QCOMPARE(list.Caption(1), QStringLiteral("Editor"));
        QCOMPARE(list.ProcessID(1), quint32(1000));
        QCOMPARE(list.hWnd(2), TZYRWindowHandle(63));
        QCOMPARE(list.Caption(2), QStringLiteral("Hidden owner")); // the owner's text
        QCOMPARE(list.ProcessID(2), quint32(1002));
        QCOMPARE(list.Caption(3), QStringLiteral("..."));
        QCOMPARE(list.Caption(0), QStringLiteral("..."));
        QCOMPARE(list.hWnd(3), TZYRWindowHandle(0));
        QCOMPARE(list.GetIndex(63), 2);
        QCOMPARE(list.hWndToIndex(61), 0);

        list.SetMode(tlTaskMgr);
        // A value outside the known modes is ignored and the previous mode stays.
        list.SetMode(TZYRTaskListModes(7));
        QCOMPARE(list.Mode(), tlTaskMgr);
        fFake->WindowList[0].ToolWindow = true; // the desktop icons as a tool window
        // The two modes judge windows differently: in this one tool window 61 is a task and owned
        // window 63 is not, the reverse of the first mode. The shell's own windows are refused in
        // both.
        QVERIFY(!list.IsTask(10));
        QVERIFY(list.IsTask(61)); // other tool windows are accepted
        QVERIFY(!list.IsTask(63)); // owned
        QVERIFY(!list.IsTask(11));
        QVERIFY(list.IsTask(60));
    }

    void olderListKeepsTasksAcrossRefreshes() {
        // Handles 70 to 94 make 25 windows, each in a process of its own. Task n is window 69 + n
        // until something is removed.
        for (TZYRWindowHandle h = 70; h < 95; ++h)
            fFake->AddWindow(W{h, QStringLiteral("A"), QStringLiteral("w%1").arg(h), quint32(h + 1000)});
        TZYRTaskList list;
        list.Refresh();
        QCOMPARE(list.Count(), 25); // grown past the first 20 slots
        QCOMPARE(list.Caption(25), QStringLiteral("w94"));
        // A window that stops answering keeps its entry as it was.
        fFake->WindowList[1].Caption = QStringLiteral("renamed");
        fFake->WindowList[1].Responding = false;
        fFake->WindowList[2].Caption = QStringLiteral("renamed too");
        list.Refresh();
        QCOMPARE(list.Count(), 25);
        QCOMPARE(list.Caption(2), QStringLiteral("w71"));
        QVERIFY(list.Status(2)); // hung
        QVERIFY(!list.Status(3));
        // An index past the end also gives false, so false alone does not prove that the task
        // exists.
        QVERIFY(!list.Status(26));
        QCOMPARE(list.Caption(3), QStringLiteral("renamed too"));
        // Two consecutive tasks whose windows are gone go in one refresh.
        fFake->WindowList.removeAt(3);
        fFake->WindowList.removeAt(3);
        list.Refresh();
        QCOMPARE(list.Count(), 23);
        QCOMPARE(list.hWnd(4), TZYRWindowHandle(75));
        // A new window that does not answer gets an empty caption.
        W mute{99, QStringLiteral("A"), QStringLiteral("mute"), 2000};
        mute.Responding = false;
        fFake->AddWindow(mute);
        list.Refresh();
        QCOMPARE(list.Count(), 24);
        QCOMPARE(list.Caption(24), QString());
    }

    void olderListItems() {
        fFake->AddWindow(W{80, QStringLiteral("A"), QStringLiteral("One"), 1100});
        fFake->AddWindow(W{81, QStringLiteral("A"), QStringLiteral("Two"), 1101});
        W dialog{82, QStringLiteral("D"), QStringLiteral("Dialog"), 1101, 0, 81};
        fFake->AddWindow(dialog);
        fFake->AddWindow(W{83, QStringLiteral("A"), QStringLiteral("Three"), 1102});
        TZYRTaskList list;
        list.Refresh();
        QCOMPARE(list.Count(), 3);
        auto item = list.GetTaskItem(1);
        QVERIFY(item);
        QCOMPARE(item->fhWindow, TZYRWindowHandle(80));
        QCOMPARE(item->fCaption, QStringLiteral("One"));
        QVERIFY(!list.GetTaskItem(4));
        // Copying nothing gives a blank task with handle 0, not a null pointer.
        QVERIFY(TZYRTask::Copy(nullptr));
        QCOMPARE(TZYRTask::Copy(nullptr)->fhWindow, TZYRWindowHandle(0));

        std::unique_ptr<TZYRTask> active;
        fFake->Foreground = 82; // a dialog: its owner's task
        QCOMPARE(list.GetActiveTask(active), 2);
        QCOMPARE(active->fhWindow, TZYRWindowHandle(81));
        // Emptied first, so the later check proves that GetActiveTask leaves the pointer alone
        // when no task is active.
        active.reset();
        fFake->Foreground = 0;
        QCOMPARE(list.GetActiveTask(active), 0);
        QVERIFY(!active);

        list.SetHungTimeout(0);
        QCOMPARE(list.HungTimeout(), 500);
        list.SetHungTimeout(200);
        QCOMPARE(list.HungTimeout(), 200);

        fFake->WindowList[0].Minimized = true;
        QVERIFY(list.Activate(9, 80)); // the window wins over the index
        QVERIFY(!fFake->WindowList[0].Minimized);
        QVERIFY(list.Activate(3));
        QCOMPARE(fFake->Foreground, TZYRWindowHandle(83));
        QVERIFY(!list.Activate(4));
        // A handle that is given but not listed fails outright; it does not fall back to the valid
        // index 1.
        QVERIFY(!list.Activate(1, 55));

        // After a window closes, its task is no longer valid and the tasks
        // behind it move up.
        QVERIFY(list.Valid(1));
        // Valid does more than answer: finding the window gone, it drops the task. The order 80,
        // 81, 83 becomes 81, 83, so an index held from before the call may now mean another task.
        fFake->WindowList.removeFirst();
        QVERIFY(!list.Valid(1));
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.hWnd(1), TZYRWindowHandle(81));
        QCOMPARE(list.hWnd(2), TZYRWindowHandle(83));
        // A window that is still there but no longer a task is forgotten.
        fFake->WindowList[2].Visible = false; // 83
        QVERIFY(!list.Valid(0, 83));
        QCOMPARE(list.Count(), 1);
        QVERIFY(!list.Valid(5));
    }

    void olderListTerminate() {
        W stubborn{90, QStringLiteral("A"), QStringLiteral("Stubborn"), 1200};
        stubborn.ClosesOnRequest = false;
        fFake->AddWindow(stubborn);
        fFake->AddWindow(W{91, QStringLiteral("A"), QStringLiteral("Polite"), 1201});
        TZYRTaskList list;
        list.Refresh();
        QCOMPARE(list.VDM(1), tlNotVdm);
        // Only two tasks exist, so this index is past the end and gets the same answer as an
        // ordinary program.
        QCOMPARE(list.VDM(3), tlNotVdm);
        QVERIFY(list.Terminate(0, 91, 300));
        QCOMPARE(fFake->Closed, (QList<TZYRWindowHandle>{91}));
        QVERIFY(fFake->Waits.isEmpty()); // gone at once
        QVERIFY(fFake->Terminations.isEmpty());
        // A handle of 0 selects by index. Window 90 ignores the request, so the recorded wait of
        // 300 comes first and the forced end after it.
        QVERIFY(list.Terminate(1, 0, 300));
        QCOMPARE(fFake->Waits, (QList<QPair<quint32, int>>{{1200, 300}}));
        QCOMPARE(fFake->Terminations, (QList<QPair<quint32, bool>>{{1200, true}}));
        QVERIFY(!list.Terminate(5, 0, 300));
        // Not even this program's own window ends this program.
        fFake->AddWindow(W{92, QStringLiteral("A"), QStringLiteral("Me"), fFake->CurrentProcessId()});
        list.Refresh();
        // The window is listed like others, but ending it is refused and the count stays at the
        // one termination made above.
        QVERIFY(!list.Terminate(0, 92, 300));
        QCOMPARE(fFake->Terminations.size(), 1);
    }

    void virtualMachines() {
        fFake->ExtraProcesses = {1300, 1301};
        // The path ends in a blank and has directories in front, so the module name must be
        // cleaned up before it is compared.
        fFake->ModuleMap[1300] = {QStringLiteral("C:/WINNT/system32/ntvdm.exe "), QStringLiteral("/lib/x.so")};
        fFake->ModuleMap[1301] = {QStringLiteral("/usr/bin/bash")};
        QVERIFY(IsProcVdmDOS(1300));
        QVERIFY(!IsProcVdmDOS(1301));
        QVERIFY(!IsProcVdmDOS(1302)); // cannot be read
        QVERIFY(!IsProcVdmWin16(1300)); // no 16-bit subsystem here
        TZYRNTLibrary lib;
        QVERIFY(lib.EnumProcessModules && lib.GetModuleBaseName && lib.GetModuleFileNameEx);
        // The 16-bit entry points stay empty on this platform, so a caller has to test them before
        // calling.
        QVERIFY(!lib.VDMEnumProcessWOW && !lib.VDMEnumTaskWOWEx && !lib.VDMTerminateTaskWOW);
        QCOMPARE(lib.GetModuleBaseName(1301, QStringLiteral("/usr/bin/bash")), QStringLiteral("bash"));

        W dos{95, QStringLiteral("ConsoleWindowClass"), QStringLiteral("DOS"), 1300};
        // Refusing to close shows that neither a wait nor a forced end follows; Terminate reports
        // success once the request is sent.
        dos.ClosesOnRequest = false;
        fFake->AddWindow(dos);
        TZYRTaskList list;
        list.Refresh();
        QCOMPARE(list.VDM(1), tlVdmDos);
        // A DOS session is only asked to close.
        QVERIFY(list.Terminate(1, 0, 300));
        QCOMPARE(fFake->Closed, (QList<TZYRWindowHandle>{95}));
        QVERIFY(fFake->Terminations.isEmpty());
        QVERIFY(fFake->Waits.isEmpty());
    }

    void processClose16() {
        // The fifth value is the thread. Windows 96 and 97 share process 1400 but run on threads 7
        // and 8, and only those of the target's thread may be asked to close.
        W a{96, QStringLiteral("A"), QStringLiteral("Win16"), 1400, 7};
        a.ClosesOnRequest = false;
        fFake->AddWindow(a);
        fFake->AddWindow(W{97, QStringLiteral("A"), QStringLiteral("Other thread"), 1400, 8});
        QVERIFY(ProcessClose16(96, 300));
        QCOMPARE(fFake->Closed, (QList<TZYRWindowHandle>{96}));
        // A wait of 100 comes before the caller's 300. The process outlasts both, yet it is not
        // ended by force and the call still succeeds.
        QCOMPARE(fFake->Waits, (QList<QPair<quint32, int>>{{1400, 100}, {1400, 300}}));
        QVERIFY(fFake->Terminations.isEmpty());
    }

    // Read-only on the real system: this test's own process.
    void linuxProcesses() {
        std::unique_ptr<ZYRPlatform::IZYRProcesses> p(ZYRPlatform::CreateLinuxProcesses());
        const quint32 self = quint32(::getpid());
        QStringList modules;
        QVERIFY(p->Modules(self, modules));
        QCOMPARE(modules.value(0), QCoreApplication::applicationFilePath());
        QVERIFY(modules.size() > 1);
        // A set drops repeats, so equal sizes mean that no file is listed twice, even though a
        // library is normally mapped in several pieces.
        QCOMPARE(modules.size(), QSet<QString>(modules.cbegin(), modules.cend()).size());
        QVERIFY(!p->Modules(0, modules));
        QVERIFY(p->CanTerminate(self));
        // This process is running, so the wait has to time out and return false.
        QVERIFY(!p->WaitForExit(self, 1));
        QVERIFY(!p->CanTerminate(0));
        // Process 0 counts as already gone: waiting for it succeeds at once, while ending it or
        // listing its modules is refused.
        QVERIFY(p->WaitForExit(0, 1));
    }
};

// A core application is enough, because the windows are scripted and QImage works without a
// display.
QTEST_GUILESS_MAIN(TestSystem)
#include "tst_system.moc"
