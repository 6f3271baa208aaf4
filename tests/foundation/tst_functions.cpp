/*
 * Tests free helper functions: text and number conversions, web addresses, window handling,
 * folders, start-up entries, the address history and list clearing. Where a function would act on
 * the desktop, the test first creates a TZYRFakePlatform, which supplies windows, folders and
 * results and records what was asked of it. The fake is not passed to the functions, so creating
 * it is what puts it in place, and it must exist before the first call. The history test sets a
 * registry backend held in memory and takes it out at the end.
 */
#include <QtTest>
#include <QStandardItemModel>
#include <QPointer>
#include <atomic>

#include "ZYRException.h"
#include "ZYRFakePlatform.h"
#include "ZYRFunctions.h"
#include "ZYRRegistry.h"

using namespace ZYRPlatform;
using W = TZYRFakePlatform::TWindow;

class TestFunctions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creditFormatted_data() {
        QTest::addColumn<quint32>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0u << "00h00m00s";
        QTest::newRow("59") << 59u << "00h00m59s";
        QTest::newRow("3725") << 3725u << "01h02m05s";
        QTest::newRow("100h") << 360000u << "100h00m00s";
        QTest::newRow("125h") << 450000u << "125h00m00s";
        // 1193046 whole hours take 4294965600 of these seconds; the 1695 left are 28 minutes and
        // 15 seconds. Hours take as many digits as they need, with two as the least.
        QTest::newRow("max") << 4294967295u << "1193046h28m15s";
    }
    void creditFormatted() {
        QFETCH(quint32, seconds);
        QFETCH(QString, text);
        QCOMPARE(CreditFormatted(seconds), text);
    }

    void unformatCredit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("seconds");
        QTest::newRow("01h02m05s") << "01h02m05s" << 3725u;
        // The length of nine and the digit pairs at positions 0, 3 and 6 decide: 1 * 3600 + 2 * 60
        // + 5 = 3725.
        QTest::newRow("separators not examined") << "01:02:05?" << 3725u;
        QTest::newRow("8 characters") << "1h02m05s" << 0u;
        // A credit of 100 hours or more, as CreditFormatted() writes it, does not convert back:
        // ten characters give 0.
        QTest::newRow("10 characters") << "100h00m00s" << 0u;
        QTest::newRow("letters") << "abhcdmefs" << 0u;
        QTest::newRow("sign") << "-1h02m05s" << 0u;
        // QChar::isDigit() is true for these as well, so it cannot serve as the check here; digits
        // outside 0 to 9 give 0.
        QTest::newRow("other script digits") << QStringLiteral("\u0661\u0662h02m05s") << 0u;
        QTest::newRow("full-width digits") << QStringLiteral("01h\uFF10\uFF12m05s") << 0u;
        QTest::newRow("empty") << "" << 0u;
        QTest::newRow("99h99m99s") << "99h99m99s" << 99u * 3600 + 99 * 60 + 99;
    }
    void unformatCredit() {
        QFETCH(QString, text);
        QFETCH(quint32, seconds);
        QCOMPARE(UnformatCredit(text), seconds);
    }

    void hourFormula() {
        // The value packs four fields from the lowest bit up: start day in 3 bits, start hour in
        // 5, end day in 3, end hour in 5. 1 + 16 * 8 + 7 * 256 + 11 * 2048 = 24449, which is
        // 0x5F81.
        QCOMPARE(GetStartDay(0x5F81), 1);
        QCOMPARE(GetStartHour(0x5F81), 16);
        QCOMPARE(GetEndDay(0x5F81), 7);
        QCOMPARE(GetEndHour(0x5F81), 11);
        // Bits above 15 and the sign do not leak into the fields.
        QCOMPARE(GetEndHour(qint32(0xFFFF5F81)), 11);
        QCOMPARE(GetStartDay(-1), 7);
        QCOMPARE(GetEndHour(-1), 31);
    }

    void nValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("value");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("12a") << "12a" << 0;
        // One above the largest qint32: the result is 0, not a wrapped or clipped number, so a
        // caller cannot tell it from a real 0.
        QTest::newRow("too big") << "2147483648" << 0;
        QTest::newRow("-5") << "-5" << -5;
        QTest::newRow("max") << "2147483647" << 2147483647;
        QTest::newRow("min") << "-2147483648" << qint32(-2147483647 - 1);
    }
    void nValue() {
        QFETCH(QString, text);
        QFETCH(qint32, value);
        QCOMPARE(NValue(text), value);
    }

    void iif() {
        QCOMPARE(IIF(true, QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
        QCOMPARE(IIF(false, quint32(1), quint32(2)), 2u);
        QCOMPARE(IIF(false, quint8(1), quint8(2)), quint8(2));
    }

    void lastDirectory_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("last");
        QTest::newRow("System32") << "C:\\Windows\\System32" << "System32";
        QTest::newRow("slashes") << "/usr/bin" << "bin";
        QTest::newRow("none") << "abc" << "abc";
        QTest::newRow("trailing") << "C:\\Windows\\" << "";
    }
    void lastDirectory() {
        QFETCH(QString, path);
        QFETCH(QString, last);
        QCOMPARE(GetLastDirectory(path), last);
    }

    // Only web addresses reach the browser; a local program named by a
    // setting or a peer is never opened.
    void openUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened"); // empty: refused
        QTest::newRow("http") << "http://www.exemple.fr/tarifs" << "http://www.exemple.fr/tarifs";
        QTest::newRow("https") << "HTTPS://exemple.fr" << "HTTPS://exemple.fr";
        QTest::newRow("bare host") << "www.exemple.fr/maj?v=2.3" << "http://www.exemple.fr/maj?v=2.3";
        QTest::newRow("file") << "file:///usr/bin/xterm" << "";
        QTest::newRow("path") << "/usr/bin/xterm" << "";
        QTest::newRow("windows path") << "C:\\Windows\\notepad.exe" << "";
        QTest::newRow("program") << "calc" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("command line") << "xterm -e sh" << "";
        QTest::newRow("empty") << "" << "";
    }
    void openUrl() {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        TZYRFakePlatform fake;
        // Both ways of opening must give the same answer, so an accepted address is recorded
        // twice, and a refused one raises twice and is not recorded.
        for (bool useIE : {false, true}) {
            if (opened.isEmpty()) {
                QVERIFY_THROWS_EXCEPTION(EZYRInvalidValue, OpenUrl(url, useIE));
            } else {
                OpenUrl(url, useIE);
            }
        }
        QCOMPARE(fake.WebAddresses, (opened.isEmpty() ? QStringList() : QStringList{opened, opened}));
        QVERIFY(fake.Opened.isEmpty());
    }
    void openUrlBrowserFails() {
        TZYRFakePlatform fake;
        // The browser call fails from here on. The plain form ignores that; with useIE set, the
        // same failure raises.
        fake.ShellResult = false;
        OpenUrl(QStringLiteral("http://a.fr")); // not examined
        QVERIFY_THROWS_EXCEPTION(EZYRException, OpenUrl(QStringLiteral("http://a.fr"), true));
    }

    void closeAllNavigators() {
        TZYRFakePlatform fake;
        QCOMPARE(CloseAllNavigators(), 0);
        QVERIFY(WinHandles().isEmpty());
        fake.AddWindow(W{10, QStringLiteral("IEFrame")});
        fake.AddWindow(W{11, QStringLiteral("CabinetWClass")});
        fake.AddWindow(W{12, QStringLiteral("TfrmAvantBrowser.UnicodeClass")});
        fake.AddWindow(W{13, QStringLiteral("MozillaWindowClass")});
        fake.AddWindow(W{14, QString()}); // class cannot be read
        fake.AddWindow(W{15, QStringLiteral("Chrome_WidgetWin_0")}); // only the workstation's closer
        fake.AddWindow(W{16, QStringLiteral("IEFrame"), {}, 0, 0, 0, false, true, true}); // refuses the post
        // Handles 10, 12 and 13 count. 11 belongs to CloseAllExplorer(), 14 has no class to
        // compare, 15 is not among the classes closed here and 16 refused the request.
        QCOMPARE(CloseAllNavigators(), 3);
        QCOMPARE(fake.Closed, (QList<TZYRWindowHandle>{10, 12, 13}));
        QVERIFY(WinHandles().isEmpty());
    }

    void closeAllOfClass() {
        TZYRFakePlatform fake;
        QCOMPARE(CloseAllExplorer(0), 0);
        fake.AddWindow(W{20, QStringLiteral("CabinetWClass")});
        fake.AddWindow(W{21, QStringLiteral("IEFrame")});
        fake.AddWindow(W{22, QStringLiteral("cabinetwclass")});
        QCOMPARE(CloseAllExplorer(0), 2);
        QCOMPARE(fake.Closed, (QList<TZYRWindowHandle>{20, 22}));
        // A window that stays open (a confirmation box) is asked once and
        // does not keep the routine forever.
        W stubborn{30, QStringLiteral("IEFrame")};
        stubborn.ClosesOnRequest = false;
        fake.AddWindow(stubborn);
        // The count is of requests, not of windows gone: 21 closes and 30 stays, yet both count.
        // Closed keeps growing across calls, so the earlier 20 and 22 come first.
        QCOMPARE(CloseAllInternetExplorer(0), 2);
        QCOMPARE(fake.Closed, (QList<TZYRWindowHandle>{20, 22, 21, 30}));
    }

    // The shared window-handle list: two enumerations never overlap and the
    // list is never read while another thread appends to it.
    void windowListIsShared() {
        TZYRFakePlatform fake;
        for (TZYRWindowHandle h = 100; h < 140; ++h)
            fake.AddWindow(W{h, QStringLiteral("Other")});
        std::atomic<int> inside{0}, overlap{0};
        // Runs during an enumeration. A counter that is not 0 on entry means another thread is in
        // there too; the 2 ms pause gives such an overlap time to show.
        fake.OnEnumerate = [&] {
            if (inside.fetch_add(1) != 0)
                overlap.fetch_add(1);
            QThread::msleep(2);
            inside.fetch_sub(1);
        };
        std::atomic<int> bad{0};
        auto worker = [&] {
            for (int i = 0; i < 25; ++i) {
                // Holds the shared list while it lives, so both sizes must be the 40 windows 100
                // to 139. The next turn must find 40 again although WinEnumProc() has added an
                // entry, so old entries may not carry over into a new enumeration.
                TZYRWindowEnumeration e;
                if (e.Handles().size() != 40 || WinHandles().size() != 40)
                    bad.fetch_add(1);
                WinEnumProc(0, 0); // extra appends from this holder only
            }
        };
        std::unique_ptr<QThread> a(QThread::create(worker)), b(QThread::create(worker));
        a->start();
        b->start();
        for (int i = 0; i < 25; ++i)
            CloseAllNavigators();
        // The time limit turns a deadlock between the threads into a failed test.
        QVERIFY(a->wait(20000));
        QVERIFY(b->wait(20000));
        QCOMPARE(overlap.load(), 0);
        QCOMPARE(bad.load(), 0);
        QVERIFY(WinHandles().isEmpty());
    }

    void forceForeground() {
        TZYRFakePlatform fake;
        W w{40, QStringLiteral("App")};
        w.Minimized = true;
        fake.AddWindow(W{41, QStringLiteral("Other")});
        fake.AddWindow(w);
        // 41 is in front and 40 is behind and minimised, so success has to restore 40, give it the
        // foreground and move it to the head of the list.
        fake.Foreground = 41;
        QVERIFY(ForceForegroundWindow(40));
        QCOMPARE(fake.Foreground, TZYRWindowHandle(40));
        QVERIFY(!fake.IsMinimized(40));
        QCOMPARE(fake.WindowList.first().Handle, TZYRWindowHandle(40));
        QVERIFY(ForceForegroundWindow(40)); // already in front
        fake.Foreground = 41;
        fake.ForegroundRefused = true;
        QVERIFY(!ForceForegroundWindow(40));
    }

    void minimizeForeground() {
        TZYRFakePlatform fake;
        fake.AddWindow(W{50, QStringLiteral("Client"), {}, 7, 70});
        // After the title come the process, the thread and the owner: 51 is owned by 52, while 54
        // below shares process 7 with 50 but has thread 71, not 70.
        fake.AddWindow(W{51, QStringLiteral("Dialog"), {}, 8, 80, 52});
        fake.AddWindow(W{52, QStringLiteral("Main"), {}, 8, 80});
        fake.AddWindow(W{53, QStringLiteral("Progman"), QString(), 9, 90});
        fake.AddWindow(W{54, QStringLiteral("Same"), {}, 7, 71});
        // A dialog in front: its top-level owner is minimised.
        fake.Foreground = 51;
        MinimizeForegroundWindow(50);
        QCOMPARE(fake.MinimizeCalls, (QList<TZYRWindowHandle>{52}));
        // The window itself, one of its own process, the desktop window, the
        // desktop (Progman with an empty title): left alone.
        for (TZYRWindowHandle fg : {TZYRWindowHandle(50), TZYRWindowHandle(54), TZYRWindowHandle(1), TZYRWindowHandle(53)}) {
            fake.Foreground = fg;
            MinimizeForegroundWindow(50);
        }
        QCOMPARE(fake.MinimizeCalls.size(), 1);
        // A window whose thread is not known is not "the same thread" as
        // another unknown one.
        fake.AddWindow(W{60, QStringLiteral("Unknown"), {}, 0, 0});
        fake.AddWindow(W{61, QStringLiteral("Other"), {}, 0, 0});
        fake.Foreground = 61;
        MinimizeForegroundWindow(60);
        QCOMPARE(fake.MinimizeCalls, (QList<TZYRWindowHandle>{52, 61}));
    }

    void showDesktop() {
        TZYRFakePlatform fake;
        QTemporaryDir dir;
        QVERIFY(!ShowDesktop(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(fake.Opened.isEmpty());
        QVERIFY(ShowDesktop(dir.path()));
        const QString file = dir.filePath(QStringLiteral("Min.scf"));
        QCOMPARE(fake.Opened, QStringList{file});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[Shell]\r\nCommand=2\r\nIconFile=Client.exe,1\r\n[Taskbar]\r\nCommand=ToggleDesktop"));
        f.close();
        // An existing command file is opened as it is.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
        f.close();
        QVERIFY(ShowDesktop(dir.path() + QLatin1Char('/')));
        QCOMPARE(fake.Opened, (QStringList{file, file}));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("mine"));
    }

    void keys() {
        TZYRFakePlatform fake;
        fake.KeysDown = {int(kShift)};
        QVERIFY(ShiftDown());
        QVERIFY(!CtrlDown());
        QVERIFY(!AltDown());
    }

    void winExit() {
        TZYRFakePlatform fake;
        QVERIFY(WinExit(EWX_REBOOT | EWX_FORCE));
        QCOMPARE(fake.Exits, QList<quint8>{quint8(EWX_REBOOT | EWX_FORCE)});
        // The privilege is switched on and then off again, so the process does not keep it after
        // the request.
        QCOMPARE(fake.PrivilegeCalls, (QStringList{"+SeShutdownPrivilege", "-SeShutdownPrivilege"}));
        fake.ExitResult = false;
        QVERIFY(!WinExit(EWX_POWEROFF));
        fake.PrivilegeResult = false;
        QVERIFY(!WinExit(EWX_POWEROFF));
        // The exit that failed was still asked for and makes the second entry; the call without
        // the privilege stopped earlier and adds none.
        QCOMPARE(fake.Exits.size(), 2); // no exit without the privilege
    }

    void folders() {
        TZYRFakePlatform fake;
        fake.FolderErrors[sfWindows] = QStringLiteral("Fichier introuvable");
        QVERIFY_THROWS_EXCEPTION(EZYRException, GetWindowsDir());
        // Called again by hand because the macro checks the type and does not hand over the
        // exception, whose message is compared here.
        try {
            GetWindowsDir();
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Fichier introuvable"));
        }
        // Given a default, the same failure returns it instead of raising. A folder that is found
        // wins over the default, as for sfSystem below.
        QCOMPARE(GetWindowsDir(QStringLiteral("Windows")), QStringLiteral("Windows"));
        fake.FolderMap[sfSystem] = QStringLiteral("/usr/bin");
        QCOMPARE(GetSystemDir(), QStringLiteral("/usr/bin"));
        QCOMPARE(GetSystemDir(QStringLiteral("System")), QStringLiteral("/usr/bin"));
        // Program Files: missing is empty, a failure raises or gives Default.
        QCOMPARE(GetProgramFilesDir(), QString());
        // No folder and no error is an answer in itself, so even here the default is not used.
        QCOMPARE(GetProgramFilesDir(QStringLiteral("Program Files")), QString());
        fake.FolderErrors[sfProgramFiles] = QStringLiteral("type");
        QVERIFY_THROWS_EXCEPTION(EZYRException, GetProgramFilesDir());
        QCOMPARE(GetProgramFilesDir(QStringLiteral("Program Files")), QStringLiteral("Program Files"));
    }

    void linuxFolders() {
        std::unique_ptr<IZYRFolders> folders(CreateLinuxFolders());
        QString error;
        QCOMPARE(folders->Folder(sfWindows, error), QStringLiteral("/usr"));
        QCOMPARE(folders->Folder(sfSystem, error), QStringLiteral("/usr/bin"));
        QVERIFY(folders->Folder(sfUserStartup, error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void startUpLists() {
        TZYRFakePlatform fake;
        fake.SystemEntries = {{QStringLiteral("a"), QStringLiteral("/opt/a/run")}, {QStringLiteral("b"), QStringLiteral("/opt/b")}};
        fake.UserEntries = {{QStringLiteral("c"), QStringLiteral("/home/u/c")}};
        LM_Run();
        QCOMPARE(fake.Opened, (QStringList{"/opt/a/run", "/opt/b"}));
        CU_Run();
        QCOMPARE(fake.Opened.last(), QStringLiteral("/home/u/c"));
        fake.AutostartReadable = false;
        fake.Opened.clear();
        LM_Run();
        QVERIFY(fake.Opened.isEmpty());

        QTemporaryDir dir;
        // Created out of order, and with a file that is no start-up entry, to show that entries
        // open sorted by name and that notes.txt is passed over.
        for (const char *name : {"b.lnk", "a.desktop", "notes.txt"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        UserStartUp(); // no folder: nothing
        QVERIFY(fake.Opened.isEmpty());
        fake.FolderMap[sfUserStartup] = dir.path();
        UserStartUp();
        QCOMPARE(fake.Opened, (QStringList{dir.filePath("a.desktop"), dir.filePath("b.lnk")}));
        AllUsersStartUp();
        QCOMPARE(fake.Opened.size(), 2);
    }

    void ieHistory() {
        auto memory = std::make_shared<TZYRMemoryRegistryBackend>();
        // The TZYRRegistry objects below and GetIEHistoryList() both work on this backend, so the
        // test can plant entries without touching a real registry.
        ZYRRegistry::SetDefaultBackend(memory);
        QStringList list{QStringLiteral("old")};
        QVERIFY(!GetIEHistoryList(nullptr));
        QVERIFY(GetIEHistoryList(&list)); // no key: an empty list
        QVERIFY(list.isEmpty());
        {
            TZYRRegistry reg;
            reg.SetRootKey(rkCurrentUser);
            QVERIFY(reg.OpenKey(c_IEUrlsKey, true));
            reg.WriteString(QStringLiteral("url1"), QStringLiteral("http://a.fr/"));
            reg.WriteString(QStringLiteral("URL3"), QStringLiteral("http://c.fr/"));
        }
        QVERIFY(GetIEHistoryList(&list));
        // Entries are read as url1, url2 and so on up to the first gap: url2 is missing, so URL3
        // is not reached.
        QCOMPARE(list, QStringList{QStringLiteral("http://a.fr/")});
        {
            TZYRRegistry reg;
            reg.SetRootKey(rkCurrentUser);
            QVERIFY(reg.OpenKey(c_IEUrlsKey, false));
            reg.WriteString(QStringLiteral("url2"), QStringLiteral("http://b.fr/"));
            reg.WriteInteger(QStringLiteral("url4"), 4);
        }
        QVERIFY(GetIEHistoryList(&list));
        // With url2 in place the reading goes on to URL3, whose capitals do not matter, and leaves
        // out url4, which is not a string.
        QCOMPARE(list, (QStringList{"http://a.fr/", "http://b.fr/", "http://c.fr/"}));
        ZYRRegistry::SetDefaultBackend(nullptr);
    }

    void clearLists() {
        QStandardItemModel model;
        // A QPointer becomes null when its object is deleted, which shows below that clearing the
        // list also deletes the objects its items carry.
        QPointer<QObject> a = new QObject, b = new QObject;
        auto *i1 = new QStandardItem(QStringLiteral("one"));
        i1->setData(QVariant::fromValue<QObject *>(a), Qt::UserRole);
        auto *i2 = new QStandardItem(QStringLiteral("two"));
        auto *i3 = new QStandardItem(QStringLiteral("three"));
        i3->setData(QVariant::fromValue<QObject *>(b), Qt::UserRole);
        auto *i4 = new QStandardItem(QStringLiteral("four"));
        i4->setData(12, Qt::UserRole); // not an object: left alone
        model.appendRow(i1);
        model.appendRow(i2);
        model.appendRow(i3);
        model.appendRow(i4);
        QVERIFY(ClearComboBox(&model));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(a.isNull());
        QVERIFY(b.isNull());
        QVERIFY(ClearListBox(&model));
        QVERIFY(!ClearComboBox(nullptr));
    }
};

QTEST_GUILESS_MAIN(TestFunctions)
#include "tst_functions.moc"
