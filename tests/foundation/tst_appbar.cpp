// The application bar: docking on the scripted platform, and on a real X
// server with a window manager that keeps the work area.
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ZYRFakePlatform.h"
#include "ZYRSystem.h"
#include "ZYRXSession.h"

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

void Script(TZYRFakePlatform &fake, int Side, int Panel, const TZYRRect &Window = {10, 20, 70, 60}) {
    fake.AddWindow(FakeWindow(cBar, Window));
    if (Panel == 0)
        return;
    fake.AddWindow(FakeWindow(cPanel, {}));
    const TZYRRect strips[] = {{0, 0, Panel, 768}, {0, 0, 1024, Panel}, {1024 - Panel, 0, 1024, 768},
                               {0, 768 - Panel, 1024, 768}};
    fake.AppBars.insert(cPanel, {0, Side, strips[Side]});
}

} // namespace

class TestAppBar : public QObject {
    Q_OBJECT
private slots:
    void docksToEachSide_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("panel");
        QTest::addColumn<TZYRRect>("window");
        QTest::addColumn<TZYRRect>("bar");
        QTest::addColumn<TZYRRect>("workArea");
        const TZYRRect small{10, 20, 70, 60}, huge{10, 20, 210, 2020};
        QTest::newRow("left") << int(abeLeft) << 0 << small << TZYRRect{0, 0, 60, 768} << TZYRRect{60, 0, 1024, 768};
        QTest::newRow("top") << int(abeTop) << 0 << small << TZYRRect{0, 0, 1024, 40} << TZYRRect{0, 40, 1024, 768};
        QTest::newRow("right") << int(abeRight) << 0 << small << TZYRRect{964, 0, 1024, 768}
                               << TZYRRect{0, 0, 964, 768};
        QTest::newRow("bottom") << int(abeBottom) << 0 << small << TZYRRect{0, 728, 1024, 768}
                                << TZYRRect{0, 0, 1024, 728};
        // Beside a panel that already holds 30 pixels of the same edge.
        QTest::newRow("left, panel") << int(abeLeft) << 30 << small << TZYRRect{30, 0, 90, 768}
                                     << TZYRRect{90, 0, 1024, 768};
        QTest::newRow("top, panel") << int(abeTop) << 30 << small << TZYRRect{0, 30, 1024, 70}
                                    << TZYRRect{0, 70, 1024, 768};
        QTest::newRow("right, panel") << int(abeRight) << 30 << small << TZYRRect{934, 0, 994, 768}
                                      << TZYRRect{0, 0, 934, 768};
        QTest::newRow("bottom, panel") << int(abeBottom) << 30 << small << TZYRRect{0, 698, 1024, 738}
                                       << TZYRRect{0, 0, 1024, 698};
        // A window thicker than half the screen (200 x 2000) is held to half.
        QTest::newRow("top, too thick") << int(abeTop) << 0 << huge << TZYRRect{0, 0, 1024, 384}
                                        << TZYRRect{0, 384, 1024, 768};
        QTest::newRow("right, too thick") << int(abeRight) << 0 << TZYRRect{10, 20, 810, 60}
                                          << TZYRRect{512, 0, 1024, 768} << TZYRRect{0, 0, 512, 768};
        QTest::newRow("bottom, panel, too thick") << int(abeBottom) << 30 << huge << TZYRRect{0, 354, 1024, 738}
                                                  << TZYRRect{0, 0, 1024, 354};
    }
    // The bar spans its edge at its window's thickness, the other windows
    // lose that strip, and get it back when the bar goes.
    void docksToEachSide() {
        QFETCH(int, side);
        QFETCH(int, panel);
        QFETCH(TZYRRect, window);
        TZYRFakePlatform fake;
        Script(fake, side, panel, window);
        const TZYRRect before = fake.WorkArea();

        TZYRAppBar bar;
        bar.SetHandle(cBar);
        bar.SetSide(side);
        QCOMPARE(bar.Side(), side);
        QCOMPARE(fake.WindowRect(cBar), window); // unregistered: only stored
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

    void shrinksTheWorkAreaOnX11_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("thickness");
        QTest::newRow("40 high") << 40 << 40;
        // A 200 x 2000 window would leave the others 4% of the screen.
        QTest::newRow("2000 high: half the screen") << 2000 << 300;
    }
    // On an X server with a window manager that keeps the work area, the
    // bar shrinks the work area of every desktop and gives it back.
    void shrinksTheWorkAreaOnX11() {
        QFETCH(int, height);
        QFETCH(int, thickness);
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || wm.isEmpty())
            QSKIP("Xvfb and openbox are needed (scripts/install-deps installs them)");
        TXSession x;
        QVERIFY2(x.Start(xvfb, wm), qPrintable(x.fError));

        // The window is already shown when it becomes a bar.
        const Window window = XCreateSimpleWindow(x.fDpy, x.fRoot, 100, 100, 200, unsigned(height), 0, 0, 0);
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
            QCOMPARE(data.rc, (TZYRRect{0, 0, 800, thickness}));
            QTRY_COMPARE_WITH_TIMEOUT(x.WorkAreas(), x.Every({0, thickness, 800, 600}), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(x11.WindowRect(window), (TZYRRect{0, 0, 800, thickness}), 30000);

            QVERIFY(bar.UnregisterAccessBar());
            QTRY_COMPARE_WITH_TIMEOUT(x.WorkAreas(), x.Every({0, 0, 800, 600}), 30000);
        }
        XDestroyWindow(x.fDpy, window);
    }
};

QTEST_GUILESS_MAIN(TestAppBar)
#include "tst_appbar.moc"
