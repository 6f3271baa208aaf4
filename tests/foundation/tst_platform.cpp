/*
 * Checks window classification, web address tests, X11 access, process queries, XDG autostart
 * folders and the INI reader. Qt Test finds each private slot through the meta-object and runs it;
 * a slot with a partner named _data runs once for every row that partner adds. The slots hand no
 * fields to each other: each builds the objects it needs, and files go into a temporary directory
 * that dies with the slot. The DISPLAY variable is process-wide, so the slot that clears it does
 * its work inside a nested block.
 */
#include <QtTest>

#include "ZYRAnsiCodec.h"
#include "ZYRIniFile.h"
#include "ZYRPlatform.h"
#include "ZYRX11Windows.h"

using namespace ZYRPlatform;

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowClasses_data() {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("result");
        QTest::newRow("nautilus") << "org.gnome.Nautilus" << "Org.gnome.Nautilus" << "" << "CabinetWClass";
        QTest::newRow("thunar") << "thunar" << "Thunar" << "" << "CabinetWClass";
        QTest::newRow("firefox") << "Navigator" << "firefox" << "" << "MozillaWindowClass";
        QTest::newRow("chromium") << "chromium" << "Chromium" << "" << "Chrome_WidgetWin_0";
        QTest::newRow("epiphany") << "epiphany" << "Epiphany" << "" << "IEFrame";
        QTest::newRow("opera") << "opera" << "Opera" << "" << "Opera";
        // The window type outranks the class: the same file manager gives CabinetWClass in the
        // first row, where the type is empty, but Progman here.
        QTest::newRow("desktop") << "desktop_window" << "Nautilus" << "_NET_WM_WINDOW_TYPE_DESKTOP" << "Progman";
        QTest::newRow("dock") << "panel" << "Xfce4-panel" << "_NET_WM_WINDOW_TYPE_DOCK" << "Shell_TrayWnd";
        // Without a mapping the X11 class itself comes back, with its own spelling: XTerm from the
        // second column, not xterm from the first.
        QTest::newRow("other") << "xterm" << "XTerm" << "_NET_WM_WINDOW_TYPE_NORMAL" << "XTerm";
        QTest::newRow("no class") << "" << "" << "" << "";
    }
    void windowClasses() {
        QFETCH(QString, instance);
        QFETCH(QString, cls);
        QFETCH(QString, type);
        QFETCH(QString, result);
        QCOMPARE(WindowClassFromX11(instance, cls, type), result);
    }

    void webAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");
        QTest::newRow("http") << "http://exemple.fr/a?b=c" << true;
        QTest::newRow("https") << "https://exemple.fr" << true;
        // A web scheme is not enough; a host must follow it.
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://exemple.fr" << false;
        QTest::newRow("path") << "/bin/sh" << false;
        // A missing scheme is not filled in with http.
        QTest::newRow("relative") << "exemple.fr" << false;
    }
    void webAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, web);
        QCOMPARE(IsWebAddress(url), web);
    }

    // Without a display there are no windows and every request fails.
    void windowsWithoutDisplay() {
        const QByteArray saved = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        {
            // The block makes the object live and die while DISPLAY is unset; the variable comes
            // back only after its destructor has run.
            TZYRX11Windows w;
            QVERIFY(!w.HasDisplay());
            QVERIFY(w.TopLevelWindows().isEmpty());
            QString cls;
            QVERIFY(!w.ClassName(5, cls));
            QVERIFY(!w.PostClose(5));
            QCOMPARE(w.ForegroundWindow(), TZYRWindowHandle(0));
            QVERIFY(!w.KeyDown(kControl));
            QVERIFY(!w.ToggleDesktop());
        }
        if (!saved.isEmpty())
            qputenv("DISPLAY", saved);
    }

    void processes() {
        // The factory returns a plain pointer that the caller owns, hence the unique_ptr.
        std::unique_ptr<IZYRProcesses> p(CreateLinuxProcesses());
        const quint32 self = p->CurrentProcessId();
        QVERIFY(p->Exists(self));
        QVERIFY(!p->Name(self).isEmpty());
        // Process 0 has to be refused before any signal is sent: on POSIX, kill with pid 0 reaches
        // the caller's whole process group, here the test run itself.
        QVERIFY(!p->Exists(0));
        QVERIFY(!p->Terminate(0, false));
    }

    void xdgAutostart() {
        QTemporaryDir dir;
        const QString user = dir.filePath(QStringLiteral("user/autostart"));
        const QString system = dir.filePath(QStringLiteral("system/autostart"));
        std::unique_ptr<IZYRAutostart> a(CreateXdgAutostart(user, system));
        QList<TZYRAutostartEntry> list;
        QVERIFY(!a->Entries(false, list)); // no folder yet
        // SetEntry creates the missing folder. The command ends in a percent sign, which
        // introduces field codes in an Exec line, so it must be escaped on writing and restored on
        // reading to come back as 100%.
        QVERIFY(a->SetEntry(false, {QStringLiteral("Server"), QStringLiteral("/opt/zyr/Server -min 100%")}));
        // The name becomes a file name, so one that climbs out of the folder is refused; the list
        // below still holds one entry.
        QVERIFY(!a->SetEntry(false, {QStringLiteral("../evil"), QStringLiteral("/bin/true")}));
        QVERIFY(a->Entries(false, list));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().Name, QStringLiteral("Server"));
        QCOMPARE(list.first().Command, QStringLiteral("/opt/zyr/Server -min 100%"));
        QVERIFY(QDir().mkpath(system));
        QFile f(system + QStringLiteral("/tool.desktop"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Only Exec in the main group counts, and the field code %U is dropped with the blank
        // before it: the result is "/usr/bin/tool --open", not "other".
        f.write("[Desktop Entry]\nType=Application\nExec=/usr/bin/tool --open %U\n[Desktop Action x]\nExec=other\n");
        f.close();
        QFile h(system + QStringLiteral("/hidden.desktop"));
        QVERIFY(h.open(QIODevice::WriteOnly));
        h.write("[Desktop Entry]\nExec=/usr/bin/hidden\nHidden=true\n");
        h.close();
        // The list still holds "Server" from the user folder; a size of 1 shows that Entries
        // replaces its content and leaves out the entry marked Hidden.
        QVERIFY(a->Entries(true, list));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().Command, QStringLiteral("/usr/bin/tool --open"));
        // Blanks inside a path stay; a line break cannot add a key.
        QVERIFY(a->SetEntry(false, {QStringLiteral("Server"), QStringLiteral("\"/opt/my  dir/Server\"\nHidden=true")}));
        QVERIFY(a->Entries(false, list));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().Command, QStringLiteral("\"/opt/my  dir/Server\" Hidden=true"));
        QVERIFY(a->RemoveEntry(false, QStringLiteral("Server")));
        // An existing but empty folder is a success with no entries, unlike the missing folder at
        // the start.
        QVERIFY(a->Entries(false, list));
        QVERIFY(list.isEmpty());
    }

    void iniKeepsOrderAndIgnoresCase() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The sample has CRLF line ends, blanks around a key and its value, a line without an
        // equals sign, and one section opened twice in different case.
        f.write("; comment\r\n[Words]\r\n10=dix\r\n2=deux\r\n7 = sept \r\nnovalue\r\n[other]\r\nx=1\r\n[WORDS]\r\n10=again\r\n3=trois\r\n");
        f.close();
        TZYRIniFile ini(file);
        QCOMPARE(ini.ReadSections(), (QStringList{"Words", "other"}));
        // Names come in file order, so 10 stands before 2. The second [WORDS] block joins the
        // first: its 3 goes to the end and its repeated 10 adds nothing.
        QCOMPARE(ini.ReadSection(QStringLiteral("words")), (QStringList{"10", "2", "7", "novalue", "3"}));
        // The first of two equal names wins, so "again" is not seen.
        QCOMPARE(ini.ReadString(QStringLiteral("WORDS"), QStringLiteral("10")), QStringLiteral("dix"));
        QCOMPARE(ini.ReadString(QStringLiteral("Words"), QStringLiteral("7")), QStringLiteral("sept"));
        QVERIFY(ini.ValueExists(QStringLiteral("words"), QStringLiteral("NOVALUE")));
        QVERIFY(!ini.SectionExists(QStringLiteral("none")));
        ini.WriteString(QStringLiteral("OTHER"), QStringLiteral("X"), QStringLiteral("2"));
        ini.WriteString(QStringLiteral("new"), QStringLiteral("k"), QStringLiteral("é"));
        // A second object reads the file while the first is still alive, so each WriteString must
        // already have reached the disk.
        const TZYRIniFile back(file);
        QCOMPARE(back.ReadSections(), (QStringList{"Words", "other", "new"}));
        QCOMPARE(back.ReadString(QStringLiteral("other"), QStringLiteral("x")), QStringLiteral("2"));
        QCOMPARE(back.ReadString(QStringLiteral("new"), QStringLiteral("k")), QStringLiteral("é"));
    }

    void iniEncodings() {
        QTemporaryDir dir;
        const QString utf8 = dir.filePath(QStringLiteral("u.ini"));
        const QString ansi = dir.filePath(QStringLiteral("a.ini"));
        const QString text = QStringLiteral("[S]\r\nk=Crédit N° €\r\n");
        QFile u(utf8), a(ansi);
        QVERIFY(u.open(QIODevice::WriteOnly) && a.open(QIODevice::WriteOnly));
        // The same text is stored once as UTF-8 behind a byte order mark and once through
        // ZYRAnsi::Encode without a mark; the reader gets only the file name and must tell the two
        // apart by content.
        u.write("\xEF\xBB\xBF" + text.toUtf8());
        a.write(ZYRAnsi::Encode(text));
        u.close();
        a.close();
        QCOMPARE(TZYRIniFile(utf8).ReadString(QStringLiteral("s"), QStringLiteral("K")), QStringLiteral("Crédit N° €"));
        QCOMPARE(TZYRIniFile(ansi).ReadString(QStringLiteral("s"), QStringLiteral("K")), QStringLiteral("Crédit N° €"));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below it
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
