// The application bar: docking on the scripted platform, and on a real X
// server with a window manager that keeps the work area.
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ZYRFakePlatform.h"
#include "ZYRSystem.h"
#include "ZYRX11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace ZYRPlatform;

Q_DECLARE_METATYPE(ZYRPlatform::TZYRRect)

namespace ZYRPlatform {
char *toString(const TZYRRect &r) {
    return qstrdup(QStringLiteral("(%1, %2, %3, %4)").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom).toUtf8());
}
}

namespace {
const TZYRWindowHandle cBar = 7;
const TZYRWindowHandle cPanel = 9;
const quint32 cCallback = 0x0400 + 1;

// A 1024 x 768 screen with the bar's window (60 wide, 40 high, on no
// edge) and, when Panel is not 0, another bar already holding a strip of
// that width on Side.
TZYRFakePlatform::TWindow FakeWindow(TZYRWindowHandle Handle, const TZYRRect &Rect, bool ToolWindow = false) {
    TZYRFakePlatform::TWindow w;
    w.Handle = Handle;
    w.Rect = Rect;
    w.ToolWindow = ToolWindow;
    return w;
}

void Script(TZYRFakePlatform &fake, int Side, int Panel) {
    fake.AddWindow(FakeWindow(cBar, {10, 20, 70, 60}));
    if (Panel == 0)
        return;
    fake.AddWindow(FakeWindow(cPanel, {}));
    const TZYRRect strips[] = {{0, 0, Panel, 768}, {0, 0, 1024, Panel}, {1024 - Panel, 0, 1024, 768},
                               {0, 768 - Panel, 1024, 768}};
    fake.AppBars.insert(cPanel, {0, Side, strips[Side]});
}

// The X11 windows of Display (empty: no display), installed for the
// holder's lifetime.
class TX11Installed {
public:
    explicit TX11Installed(const QByteArray &Display) : fSaved(qgetenv("DISPLAY")) {
        if (Display.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", Display);
        InstallWindows(&fWindows);
    }
    ~TX11Installed() {
        InstallWindows(nullptr);
        if (fSaved.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", fSaved);
    }
    TZYRX11Windows fWindows;

private:
    QByteArray fSaved;
};

// An X server and a window manager of the test's own, both ended by their
// process ids when it goes.
class TXSession {
public:
    QString fName, fError;
    Display *fDpy = nullptr;
    Window fRoot = 0;
    int fDesktops = 0;

    bool Start(const QString &Xvfb, const QString &Wm) {
        // The server picks a free display and writes its number.
        fServer.start(Xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        if (!fServer.waitForStarted(30000))
            return Fail("Xvfb did not start");
        QByteArray out;
        QDeadlineTimer deadline(60000);
        while (!out.contains('\n') && !deadline.hasExpired() && fServer.state() == QProcess::Running) {
            fServer.waitForReadyRead(1000);
            out += fServer.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            return Fail("Xvfb gave no display number");
        fName = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        fDpy = XOpenDisplay(fName.toLatin1().constData());
        if (!fDpy)
            return Fail("cannot open the display " + fName);
        fRoot = DefaultRootWindow(fDpy);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", fName);
        env.insert("HOME", fHome.path());
        env.insert("XDG_CONFIG_HOME", fHome.path());
        env.insert("XDG_CACHE_HOME", fHome.path());
        fWm.setProcessEnvironment(env);
        fWm.start(Wm, {});
        if (!fWm.waitForStarted(30000))
            return Fail("the window manager did not start");
        deadline = QDeadlineTimer(60000);
        while (WorkAreas().isEmpty() && !deadline.hasExpired())
            QTest::qWait(100);
        fDesktops = int(WorkAreas().size());
        if (fDesktops == 0)
            return Fail("the window manager published no work area");
        return true;
    }

    // The work area of each desktop.
    QList<TZYRRect> WorkAreas() {
        QList<TZYRRect> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(fDpy, fRoot, XInternAtom(fDpy, "_NET_WORKAREA", False), 0, 1024, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) != Success || !data)
            return out;
        const long *v = reinterpret_cast<const long *>(data);
        if (format == 32)
            for (unsigned long i = 0; i + 4 <= count; i += 4)
                out.append({int(v[i]), int(v[i + 1]), int(v[i] + v[i + 2]), int(v[i + 1] + v[i + 3])});
        XFree(data);
        return out;
    }

    // Rect on each desktop the window manager had at the start.
    QList<TZYRRect> Every(const TZYRRect &Rect) const { return QList<TZYRRect>(fDesktops, Rect); }

    ~TXSession() {
        if (fDpy)
            XCloseDisplay(fDpy);
        for (QProcess *p : {&fWm, &fServer}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(30000)) {
                p->kill();
                p->waitForFinished(30000);
            }
        }
    }

private:
    bool Fail(const QString &Text) {
        fError = Text;
        return false;
    }

    QProcess fServer, fWm;
    QTemporaryDir fHome;
};
} // namespace

class TestAppBar : public QObject {
    Q_OBJECT
private slots:
    void docksToEachSide_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("panel");
        QTest::addColumn<TZYRRect>("bar");
        QTest::addColumn<TZYRRect>("workArea");
        QTest::newRow("left") << int(abeLeft) << 0 << TZYRRect{0, 0, 60, 768} << TZYRRect{60, 0, 1024, 768};
        QTest::newRow("top") << int(abeTop) << 0 << TZYRRect{0, 0, 1024, 40} << TZYRRect{0, 40, 1024, 768};
        QTest::newRow("right") << int(abeRight) << 0 << TZYRRect{964, 0, 1024, 768} << TZYRRect{0, 0, 964, 768};
        QTest::newRow("bottom") << int(abeBottom) << 0 << TZYRRect{0, 728, 1024, 768} << TZYRRect{0, 0, 1024, 728};
        // Beside a panel that already holds 30 pixels of the same edge.
        QTest::newRow("left, panel") << int(abeLeft) << 30 << TZYRRect{30, 0, 90, 768} << TZYRRect{90, 0, 1024, 768};
        QTest::newRow("top, panel") << int(abeTop) << 30 << TZYRRect{0, 30, 1024, 70} << TZYRRect{0, 70, 1024, 768};
        QTest::newRow("right, panel") << int(abeRight) << 30 << TZYRRect{934, 0, 994, 768}
                                      << TZYRRect{0, 0, 934, 768};
        QTest::newRow("bottom, panel") << int(abeBottom) << 30 << TZYRRect{0, 698, 1024, 738}
                                       << TZYRRect{0, 0, 1024, 698};
    }
    // The bar spans its edge at its window's thickness, the other windows
    // lose that strip, and get it back when the bar goes.
    void docksToEachSide() {
        QFETCH(int, side);
        QFETCH(int, panel);
        TZYRFakePlatform fake;
        Script(fake, side, panel);
        const TZYRRect before = fake.WorkArea();

        TZYRAppBar bar;
        bar.SetHandle(cBar);
        bar.SetSide(side);
        QCOMPARE(bar.Side(), side);
        QCOMPARE(fake.WindowRect(cBar), (TZYRRect{10, 20, 70, 60})); // unregistered: only stored
        QVERIFY(bar.RegisterAccessBar(cCallback, true));
        QVERIFY(bar.Registered());
        QCOMPARE(fake.AppBars.value(cBar).CallbackMessage, cCallback);
        QVERIFY(fake.IsToolWindow(cBar));

        TAppBarData data;
        bar.PosChanged(data);
        QTEST(fake.WindowRect(cBar), "bar");
        QTEST(data.rc, "bar");
        QCOMPARE(data.hWnd, cBar);
        QCOMPARE(data.uEdge, quint32(side));
        QTEST(fake.WorkArea(), "workArea");

        QVERIFY(bar.UnregisterAccessBar());
        QVERIFY(!bar.Registered());
        QVERIFY(!fake.AppBars.contains(cBar));
        QCOMPARE(fake.WorkArea(), before);
    }

    // A registered bar moves to a new side at once; the same side, a side
    // that does not exist, or a new window are ignored while registered.
    void changesWhileRegistered() {
        TZYRFakePlatform fake;
        Script(fake, abeBottom, 0);
        fake.AddWindow(FakeWindow(8, {}));
        TZYRAppBar bar;
        bar.SetHandle(cBar);
        QCOMPARE(bar.Side(), int(abeBottom));
        QVERIFY(bar.RegisterAccessBar(cCallback, true));
        TAppBarData data;
        bar.PosChanged(data);
        QCOMPARE(fake.WindowRect(cBar), (TZYRRect{0, 728, 1024, 768}));

        bar.SetHandle(8);
        QCOMPARE(bar.Handle(), cBar);
        fake.MoveWindow(cBar, {5, 5, 65, 45}, false);
        bar.SetSide(abeBottom);
        bar.SetSide(4);
        bar.SetSide(-1);
        QCOMPARE(bar.Side(), int(abeBottom));
        QCOMPARE(fake.WindowRect(cBar), (TZYRRect{5, 5, 65, 45}));

        bar.SetSide(abeRight);
        QCOMPARE(fake.WindowRect(cBar), (TZYRRect{964, 0, 1024, 768}));
        QCOMPARE(fake.WorkArea(), (TZYRRect{0, 0, 964, 768}));

        // Once unregistered, the window can change again.
        QVERIFY(bar.UnregisterAccessBar());
        bar.SetHandle(8);
        QCOMPARE(bar.Handle(), TZYRWindowHandle(8));
    }

    // Refused by the shell: not registered, the window left as it was.
    // Without a display the X11 windows have no shell to take a bar.
    void registrationRefused() {
        {
            TZYRFakePlatform fake;
            Script(fake, abeBottom, 0);
            fake.AppBarShell = false;
            TZYRAppBar bar;
            bar.SetHandle(cBar);
            QVERIFY(!bar.RegisterAccessBar(cCallback, true));
            QVERIFY(!bar.Registered());
            QVERIFY(fake.ToolWindowCalls.isEmpty());
            // A window that is already a bar is refused a second time.
            fake.AppBarShell = true;
            QVERIFY(bar.RegisterAccessBar(cCallback, true));
            QVERIFY(!bar.RegisterAccessBar(cCallback, true));
            QVERIFY(bar.Registered());
        }
        TX11Installed x11("");
        TZYRAppBar bar;
        bar.SetHandle(0x400001);
        QVERIFY(!bar.RegisterAccessBar(cCallback, true));
        QVERIFY(!bar.Registered());
    }

    // A window already kept off the task bar is left as it is; a bar
    // destroyed while registered gives its strip back.
    void toolWindowAndRelease() {
        TZYRFakePlatform fake;
        fake.AddWindow(FakeWindow(cBar, {0, 0, 60, 40}, true));
        {
            TZYRAppBar bar;
            bar.SetHandle(cBar);
            QVERIFY(bar.RegisterAccessBar(cCallback, true));
            QVERIFY(fake.ToolWindowCalls.isEmpty());
            TAppBarData data;
            bar.PosChanged(data);
            QCOMPARE(fake.WorkArea(), (TZYRRect{0, 0, 1024, 728}));
        }
        QVERIFY(fake.AppBars.isEmpty());
        QCOMPARE(fake.WorkArea(), (TZYRRect{0, 0, 1024, 768}));
    }

    void callBack_data() {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<qint64>("lParam");
        QTest::addColumn<bool>("panelsOnTop");
        QTest::addColumn<QList<bool>>("topmost");
        QTest::newRow("state, panels on top") << quint64(ABN_STATECHANGE) << qint64(0) << true << QList<bool>{true};
        QTest::newRow("state, panels below") << quint64(ABN_STATECHANGE) << qint64(0) << false << QList<bool>{false};
        QTest::newRow("full screen opens, on top")
            << quint64(ABN_FULLSCREENAPP) << qint64(1) << true << QList<bool>{true};
        QTest::newRow("full screen opens, below")
            << quint64(ABN_FULLSCREENAPP) << qint64(1) << false << QList<bool>{false};
        QTest::newRow("full screen closes, on top")
            << quint64(ABN_FULLSCREENAPP) << qint64(0) << true << QList<bool>{true};
        QTest::newRow("full screen closes, below")
            << quint64(ABN_FULLSCREENAPP) << qint64(0) << false << QList<bool>{};
        QTest::newRow("unknown code") << quint64(3) << qint64(1) << true << QList<bool>{};
    }
    // The shell's notifications place the bar in the stacking order.
    void callBack() {
        QFETCH(quint64, code);
        QFETCH(qint64, lParam);
        QFETCH(bool, panelsOnTop);
        QFETCH(QList<bool>, topmost);
        TZYRFakePlatform fake;
        Script(fake, abeBottom, 0);
        fake.PanelsOnTop = panelsOnTop;
        TZYRAppBar bar;
        bar.SetHandle(cBar);
        QVERIFY(bar.RegisterAccessBar(cCallback, true));
        TZYRAppBarMessage message{cCallback, code, lParam, 0};
        bar.CallBack(message);
        QList<bool> placed;
        for (const auto &call : fake.TopmostCalls) {
            QCOMPARE(call.first, cBar);
            placed.append(call.second);
        }
        QCOMPARE(placed, topmost);
        QCOMPARE(fake.WindowRect(cBar), (TZYRRect{10, 20, 70, 60}));
    }

    // "Position changed" docks the bar again; activation and moves are
    // told to the shell only while registered.
    void positionAndActivation() {
        TZYRFakePlatform fake;
        Script(fake, abeBottom, 0);
        TZYRAppBar bar;
        bar.SetHandle(cBar);
        bar.DoActivate();
        bar.DoWindowPosChanged();
        QVERIFY(fake.AppBarCalls.isEmpty());
        QVERIFY(bar.RegisterAccessBar(cCallback, true));
        TZYRAppBarMessage message{cCallback, ABN_POSCHANGED, 0, 0};
        bar.CallBack(message);
        QCOMPARE(fake.WindowRect(cBar), (TZYRRect{0, 728, 1024, 768}));
        bar.DoActivate();
        bar.DoWindowPosChanged();
        QCOMPARE(fake.AppBarCalls, (QStringList{"activate 7", "moved 7"}));
    }

    // On an X server with a window manager that keeps the work area, the
    // bar shrinks the work area of every desktop and gives it back.
    void shrinksTheWorkAreaOnX11() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || wm.isEmpty())
            QSKIP("Xvfb and openbox are needed (scripts/install-deps installs them)");
        TXSession x;
        QVERIFY2(x.Start(xvfb, wm), qPrintable(x.fError));

        // The window is already shown when it becomes a bar.
        const Window window = XCreateSimpleWindow(x.fDpy, x.fRoot, 100, 100, 200, 40, 0, 0, 0);
        XMapWindow(x.fDpy, window);
        XSync(x.fDpy, False);

        TX11Installed installed(x.fName.toLatin1());
        TZYRX11Windows &x11 = installed.fWindows;
        QTRY_VERIFY_WITH_TIMEOUT(x11.IsVisible(window), 30000);
        {
            TZYRAppBar bar;
            bar.SetHandle(window);
            bar.SetSide(abeTop);
            QVERIFY(bar.RegisterAccessBar(cCallback, true));
            TAppBarData data;
            bar.PosChanged(data);
            QCOMPARE(data.rc, (TZYRRect{0, 0, 800, 40}));
            QTRY_COMPARE_WITH_TIMEOUT(x.WorkAreas(), x.Every({0, 40, 800, 600}), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(x11.WindowRect(window), (TZYRRect{0, 0, 800, 40}), 30000);

            QVERIFY(bar.UnregisterAccessBar());
            QTRY_COMPARE_WITH_TIMEOUT(x.WorkAreas(), x.Every({0, 0, 800, 600}), 30000);
        }
        XDestroyWindow(x.fDpy, window);
    }
};

QTEST_GUILESS_MAIN(TestAppBar)
#include "tst_appbar.moc"
