/*
 * Checks two holders of the same client settings: TZYRClientConfig, whose setters and loads go
 * straight to the registry, and TZYRServerClientConfig, which keeps them in memory. Both exchange
 * the settings as ordered key=value lines, so most tests load a variant of Changed() and compare
 * what SaveToStringList gives back with kDefaultLines or an edited list. The tests share one
 * fRegistry, which init() empties before each of them. The order of the lines matters throughout,
 * because a load can stop halfway and keep what came before.
 */
#include <QtTest>

#include "ZYRClientConfig.h"
#include "ZYRFakePlatform.h"
#include "ZYRTestRegistry.h"

using namespace ZYRClientConfig;

namespace {
// The text form when nothing is stored, in the exact order SaveToStringList writes it. Booleans
// are written as -1 for true and 0 for false. There are 31 entries, and the loading tests address
// lines by position (9 is ClC_AL, 11 ClC_DD, 14 ClC_SPt, 15 ClC_BootC, 17 ClC_WRTME), so a setting
// added or moved here shifts those indexes too.
const QStringList kDefaultLines = {
    "ClC_UION=", "ClC_UICN=", "ClC_UIA=", "ClC_UIPh=", "ClC_UIPoB=", "ClC_UIEm=", "ClC_UIGeo=", "ClC_UITwn=",
    "ClC_UICnt=", "ClC_AL=-1", "ClC_SIF=", "ClC_DD=600000", "ClC_BM=1", "ClC_SAd=Serveur", "ClC_SPt=12345",
    "ClC_BootC=0", "ClC_WRFTSE=-1", "ClC_WRTME=0", "ClC_WRDV=-1", "ClC_WRSME=-1", "ClC_WRSTV=-1",
    "ClC_WRLPFF=-1", "ClC_WRLSF=-1", "ClC_WRLWF=-1", "ClC_WRLCP=-1", "ClC_WRLDS=-1", "ClC_WRLIES=-1",
    "ClC_WRLR=-1", "ClC_WRLL=-1", "ClC_WRLS=-1", "ClC_LHF="};

// A full list with every value changed from its default.
QStringList Changed() {
    // Must keep the same keys in the same order as kDefaultLines, because the tests compare whole
    // lists and edit entries by index. Each value has to differ from its default, or a setting
    // that was not loaded would go unnoticed.
    return {"ClC_UION=Owner", "ClC_UICN=Company", "ClC_UIA=1 rue", "ClC_UIPh=0102", "ClC_UIPoB=BP 9",
            "ClC_UIEm=a@b.c", "ClC_UIGeo=Nord", "ClC_UITwn=Ville", "ClC_UICnt=Pays", "ClC_AL=0",
            "ClC_SIF=/pic.png", "ClC_DD=5000", "ClC_BM=2", "ClC_SAd=10.0.0.1", "ClC_SPt=4000", "ClC_BootC=7",
            "ClC_WRFTSE=0", "ClC_WRTME=-1", "ClC_WRDV=0", "ClC_WRSME=0", "ClC_WRSTV=0", "ClC_WRLPFF=0",
            "ClC_WRLSF=0", "ClC_WRLWF=0", "ClC_WRLCP=0", "ClC_WRLDS=0", "ClC_WRLIES=0", "ClC_WRLR=0",
            "ClC_WRLL=0", "ClC_WRLS=0", "ClC_LHF=Happy hour"};
}
} // namespace

class TestClientConfig : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so whatever one test stores or switches on would reach the
    // next without the reset in init().
    TZYRTestRegistry fRegistry;

private Q_SLOTS:
    void initTestCase() { QVERIFY(fRegistry.IsValid()); }
    void init() { fRegistry.Reset(); }
    // Puts the file-backed registry back in use after a test, also when the test failed halfway.
    void cleanup() { fRegistry.UseFiles(); }

    void defaultsOnAnEmptyStore() {
        TZYRClientConfig c;
        QCOMPARE(c.SaveToStringList(), kDefaultLines);
        QCOMPARE(c.ExeName(), QString());
        QCOMPARE(c.PingInterval(), 120000);
        QCOMPARE(c.PingTimeOut(), 60000);
        QCOMPARE(c.ClientPingEnabled(), false);
        QCOMPARE(c.StoredSession(), QString());
        QVERIFY(c.UrlBaseSwf().endsWith(QStringLiteral("/zyr/ads/swfquery.php")));
        QCOMPARE(c.UrlBrightmoorsHomePage(), c_DefBrightmoorsHomePage);
        // The buffer form is the same list with CR LF after every line, the last one included,
        // which is why a separator is added after the join.
        QCOMPARE(c.SaveToBuffer(), kDefaultLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    // Reads the registry directly, beside the class, to pin the stored names. They are part of the
    // data format: renaming one would orphan settings already stored on a machine.
    void valueNamesAsStored() {
        TZYRClientConfig c;
        c.SetBackgroundMode(3);
        c.SetWRLockLogOff(false);
        c.setStoredSession(QStringLiteral("Session text"));
        c.SetLockedHourFormula(QStringLiteral("Nuit"));
        auto reg = TZYRCustomConfig::CreateHKLM(c_KeyAllAccess);
        QVERIFY(reg->OpenKey(c_MAINKEY + QStringLiteral("\\General"), false));
        QCOMPARE(reg->ReadInteger(QStringLiteral("BackGroundMode")), 3);
        QCOMPARE(reg->ReadString(QStringLiteral("Session")), QStringLiteral("Session text"));
        QCOMPARE(reg->ReadString(QStringLiteral("LockedHourFormula")), QStringLiteral("Nuit"));
        QVERIFY(reg->OpenKey(c_MAINKEY + QStringLiteral("\\Windows Restrictions"), false));
        // The list holds one name only, so a setter stores just its own value and the defaults of
        // its neighbours are not written along with it.
        QCOMPARE(reg->GetValueNames(), QStringList({"LockLogoff"}));
        // A second object sees the text at once because the value is in the registry and not in
        // the object that set it.
        QCOMPARE(TZYRClientConfig().StoredSession(), QStringLiteral("Session text"));
    }

    void loadWritesEverySetting() {
        TZYRClientConfig c;
        c.LoadFromStringList(Changed());
        QCOMPARE(c.SaveToStringList(), Changed());
        // Read through a new object to show that the load reached the store.
        QCOMPARE(TZYRClientConfig().ServerAddress(), QStringLiteral("10.0.0.1"));
        // the buffer form with CR LF applies the same
        init();
        // The store was emptied just before this. Otherwise d would find the values of the first
        // load there and the comparison would pass even if LoadFromBuffer did nothing.
        TZYRClientConfig d;
        d.LoadFromBuffer(Changed().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        QCOMPARE(d.SaveToStringList(), Changed());
    }

    // Each row loads a list into an empty store and looks at one key afterwards. Together they fix
    // how a load fails: a missing or unreadable Boolean ends it at that point, with earlier lines
    // already written and later ones left alone, while an unreadable integer counts as 0 and the
    // load goes on.
    void loadRules_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QStringList badBool = Changed();
        // ClC_AL is the first Boolean in the list, so the owner texts before it are stored, while
        // ClC_SAd and ClC_LHF after it keep their defaults.
        badBool[9] = QStringLiteral("ClC_AL=abc");
        QTest::newRow("bad Boolean: owner texts written") << badBool << "ClC_UIEm" << "a@b.c";
        QTest::newRow("bad Boolean: nothing after") << badBool << "ClC_SAd" << "Serveur";
        QTest::newRow("bad Boolean: LHF kept") << badBool << "ClC_LHF" << "";
        QStringList noBool = Changed();
        // Takes out ClC_WRTME. ClC_WRFTSE just before it becomes 0 as loaded, and ClC_WRDV just
        // after it stays at its default -1.
        noBool.removeAt(17);
        QTest::newRow("missing Boolean stops") << noBool << "ClC_WRDV" << "-1";
        QTest::newRow("missing Boolean: before written") << noBool << "ClC_WRFTSE" << "0";
        QStringList ten = Changed();
        ten[11] = QStringLiteral("ClC_DD=ten");
        QTest::newRow("bad integer is 0") << ten << "ClC_DD" << "0";
        QTest::newRow("bad integer goes on") << ten << "ClC_LHF" << "Happy hour";
        QStringList noBoot = Changed();
        noBoot.removeAt(15);
        QTest::newRow("no BootC resets to 0") << noBoot << "ClC_BootC" << "0";
        QStringList lower = Changed();
        lower[2] = QStringLiteral("clc_uia=lower");
        QTest::newRow("key case ignored") << lower << "ClC_UIA" << "lower";
        QStringList twice = Changed();
        twice.append(QStringLiteral("ClC_UIA=second"));
        QTest::newRow("first wins") << twice << "ClC_UIA" << "1 rue";
        QStringList eq = Changed();
        // Only the first equals sign separates key and value, so the text after it may hold more
        // of them.
        eq[2] = QStringLiteral("ClC_UIA=a=b");
        QTest::newRow("value with =") << eq << "ClC_UIA" << "a=b";
        QStringList breaks = Changed();
        // CR LF together become one space, and the vertical tab becomes another. With the space
        // already before the y, that gives the two spaces in the expected text.
        breaks[2] = QStringLiteral("ClC_UIA=a\r\nMessageReason=X\x0b y");
        QTest::newRow("no extra lines") << breaks << "ClC_UIA" << "a MessageReason=X  y";
        QTest::newRow("empty list changes nothing") << QStringList() << "ClC_SAd" << "Serveur";
    }
    void loadRules() {
        QFETCH(QStringList, lines);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TZYRClientConfig c;
        c.LoadFromStringList(lines);
        const QStringList saved = c.SaveToStringList();
        // The number of lines must not depend on what was loaded, whatever the row.
        QCOMPARE(saved.size(), kDefaultLines.size());
        QCOMPARE(ZYRText::Value(saved, key), expected);
    }

    // The first line with a key wins on loading. If the line break in the address survived, its
    // ClC_SAd line would come before the real one and replace the server address for whoever reads
    // the list.
    void savedValuesCannotAddLines() {
        TZYRClientConfig c;
        c.SetUIAddress(QStringLiteral("1 rue\r\nClC_SAd=evil"));
        const QStringList saved = c.SaveToStringList();
        QCOMPARE(saved.size(), kDefaultLines.size());
        QCOMPARE(ZYRText::SplitLines(c.SaveToBuffer()).size(), kDefaultLines.size());
        QCOMPARE(ZYRText::Value(saved, QStringLiteral("ClC_SAd")), QStringLiteral("Serveur"));
    }

    void refusedAccessGivesDefaults() {
        TZYRClientConfig c;
        c.SetServerPort(1);
        fRegistry.Memory()->SetAccessDenied(true);
        // A read that is refused gives the default and raises nothing, although 1 is stored.
        QCOMPARE(c.ServerPort(), 12345);
        c.LoadFromStringList(Changed());
        QCOMPARE(c.SaveToStringList(), kDefaultLines);
        QVERIFY(!c.Uninstall());
        fRegistry.Memory()->SetAccessDenied(false);
        // The port is still 1 and not the 4000 from Changed(), so the load made while access was
        // refused wrote nothing and lost nothing.
        QCOMPARE(c.ServerPort(), 1);
    }

    void uninstall() {
        TZYRFakePlatform fake; // the lockdown is lifted on these windows only
        // Window classes of the Windows desktop and taskbar. Both start hidden, so the check at
        // the end can tell that they were shown again.
        for (const auto &[handle, cls] : {std::pair{10, "Progman"}, std::pair{11, "Shell_TrayWnd"}}) {
            TZYRFakePlatform::TWindow w;
            w.Handle = handle;
            w.ClassName = QString::fromLatin1(cls);
            w.Visible = false;
            fake.AddWindow(w);
        }
        TZYRClientConfig c;
        // With nothing stored there is no key to remove, and the result is false. The same call
        // succeeds below once settings exist.
        QVERIFY(!c.Uninstall());
        c.LoadFromStringList(Changed());
        c.setStoredSession(QStringLiteral("s"));
        QVERIFY(c.Uninstall());
        QVERIFY(!TZYRCustomConfig::CreateHKLM(c_KeyAllAccess)->KeyExists(c_MAINKEY));
        // The same object falls back to the defaults after its key is gone, so it holds no copy of
        // the loaded values.
        QCOMPARE(c.SaveToStringList(), kDefaultLines);
        for (const TZYRFakePlatform::TWindow &w : fake.WindowList)
            QVERIFY2(w.Visible, qPrintable(w.ClassName));
    }

    // ------------------------------------------------ the console's copy

    void consoleCopyDefaults() {
        TZYRServerClientConfig s;
        const QStringList lines = s.SaveToStringList();
        QCOMPARE(lines.size(), 30);
        QVERIFY(!ZYRText::HasKey(lines, QStringLiteral("ClC_BootC")));
        QCOMPARE(lines.first(), QStringLiteral("ClC_UION="));
        QCOMPARE(lines.last(), QStringLiteral("ClC_LHF="));
        const QList<QPair<QString, QString>> expected = {
            {"ClC_AL", "-1"}, {"ClC_DD", "60000"}, {"ClC_BM", "1"}, {"ClC_SPt", "12345"}, {"ClC_WRTME", "-1"},
            {"ClC_SAd", ""}, {"ClC_WRLDS", "0"}, {"ClC_WRDV", "-1"}, {"ClC_WRFTSE", "-1"}, {"ClC_WRLS", "0"}};
        for (const auto &e : expected)
            QCOMPARE(ZYRText::Value(lines, e.first), e.second);
    }

    // The expected lists are put together from changed lines up to the stopping point and default
    // lines after it, always 30 in all. Unlike TZYRClientConfig, where ClC_DD=ten is taken as 0,
    // an unreadable port ends the load here.
    void consoleCopyLoad_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        QStringList noAL = Changed();
        noAL.removeAt(9);
        QStringList stopAtAL = Changed().mid(0, 9);
        // Nine changed lines, twenty defaults from position 9 on and the closing ClC_LHF line make
        // 30.
        stopAtAL += TZYRServerClientConfig().SaveToStringList().mid(9, 20);
        stopAtAL.append(QStringLiteral("ClC_LHF="));
        QTest::newRow("no ClC_AL: owner data only") << noAL << stopAtAL;
        QStringList badPort = Changed();
        badPort[14] = QStringLiteral("ClC_SPt=port");
        QStringList stopAtPort = Changed().mid(0, 14);
        // Positions 0 to 13 are loaded, so the server address is kept, and the fifteen lines from
        // the port on are defaults.
        stopAtPort += TZYRServerClientConfig().SaveToStringList().mid(14, 15);
        stopAtPort.append(QStringLiteral("ClC_LHF="));
        QTest::newRow("bad port: before it only") << badPort << stopAtPort;
        QStringList all = Changed();
        all.removeAt(15); // BootC is not held
        QTest::newRow("every value; BootC ignored") << Changed() << all;
    }
    void consoleCopyLoad() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        TZYRServerClientConfig s;
        s.LoadFromStringList(lines);
        QCOMPARE(s.SaveToStringList(), expected);
    }

    void consoleCopyClearAndBuffer() {
        TZYRServerClientConfig s;
        s.LoadFromStringList(Changed());
        QCOMPARE(s.LockedHourFormula(), QStringLiteral("Happy hour"));
        QCOMPARE(s.DiaporamaDelay(), 5000);
        TZYRServerClientConfig t;
        t.LoadFromBuffer(s.SaveToBuffer());
        QCOMPARE(t.SaveToStringList(), s.SaveToStringList());
        // Clear resets everything except LockedHourFormula. The comparison with a fresh object
        // given the same formula proves both halves.
        s.Clear();
        QCOMPARE(s.LockedHourFormula(), QStringLiteral("Happy hour"));
        TZYRServerClientConfig fresh;
        fresh.SetLockedHourFormula(QStringLiteral("Happy hour"));
        QCOMPARE(s.SaveToStringList(), fresh.SaveToStringList());
        // a value cannot carry lines of its own, in or out
        s.LoadFromStringList({QStringLiteral("ClC_UION=a\nClC_AL=0")});
        // The line feed became a space, so the rest of the entry stayed part of the owner name and
        // did not act as a ClC_AL line.
        QCOMPARE(s.UIOwnerName(), QStringLiteral("a ClC_AL=0"));
        s.SetUITown(QStringLiteral("x\r\ny"));
        QCOMPARE(ZYRText::SplitLines(s.SaveToBuffer()).size(), 30);
        // the console's copy never touches the registry
        QVERIFY(!TZYRCustomConfig::CreateHKLM(c_KeyAllAccess)->KeyExists(c_MAINKEY));
    }
};

QTEST_GUILESS_MAIN(TestClientConfig)
#include "tst_clientconfig.moc"
