/*
 * Checks the record that describes a workstation and the system probes that fill in its name,
 * user, memory, clock and system text. A fake probe is installed as the current one, so that
 * successful and failing answers are the same on every computer. Other tests save a machine with
 * its games and applications, load it back and follow who owns a replaced collection. The clock
 * calculation and the system text are tested on made-up inputs, and the last test asks the real
 * Linux probe.
 */
#include <QtTest>
#include "ZYRMachine.h"
#include "ZYRSystemProbe.h"

namespace {
// A probe that answers what the test says, or fails like a machine whose
// calls all fail.
class TFakeProbe : public IZYRSystemProbe {
public:
    // Switches every answer to its failure value: empty text, 0 for the memory and -1 for the
    // clock.
    bool Fail = false;
    QString ComputerName() const override { return Fail ? QString() : QStringLiteral("PC07"); }
    QString UserName() const override { return Fail ? QString() : QStringLiteral("caissier"); }
    quint32 TotalMemoryMiB() const override { return Fail ? 0 : 2048; }
    qint64 CpuClockMHz() const override { return Fail ? -1 : 2394; }
    QString OSystem() const override { return Fail ? QString() : QStringLiteral("Debian [Linux v6.1.0 18-amd64]"); }
};

// Installs a probe for the length of a scope and puts the previous one back, even when a failed
// check leaves the test early. Declare it after the probe it installs: locals are destroyed in
// reverse order, so the probe is uninstalled before it ceases to exist.
struct TProbeGuard {
    explicit TProbeGuard(IZYRSystemProbe *p) : before(ZYRSystemProbe::SetCurrent(p)) {}
    ~TProbeGuard() { ZYRSystemProbe::SetCurrent(before); }
    IZYRSystemProbe *before;
};

// The game is handed to the collection, and nothing here deletes it.
void AddGame(TZYRGames *g, quint32 id, const QString &name) {
    auto *game = new TZYRGame;
    game->SetGameID(id);
    game->SetGameName(name);
    game->SetCommandLine(QStringLiteral("/opt/%1/run").arg(name));
    g->Add(game);
}
}

class TestMachine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void localRecordTakesNamesFromProbes() {
        TFakeProbe fake;
        TProbeGuard guard(&fake);
        TZYRMachine m;
        QCOMPARE(m.MachineID(), 1u);
        QVERIFY(m.MachineName().isEmpty()); // another machine's record until told otherwise
        m.ProbeLocalNames();
        QCOMPARE(m.MachineName(), QStringLiteral("PC07"));
        QCOMPARE(m.LoggedUserName(), QStringLiteral("caissier"));
        QCOMPARE(m.Ram(), 0u); // not probed by the constructor
        QVERIFY(m.Cpu().isEmpty());
        QVERIFY(m.OSystem().isEmpty());
        // The static getters ask the current probe when called; they neither need a record nor
        // fill one.
        QCOMPARE(TZYRMachine::GetCpu(), QStringLiteral("2394 Mhz"));
        QCOMPARE(TZYRMachine::GetRam(), 2048u);
    }
    void failingProbesGiveFailureValues() {
        TFakeProbe fake;
        fake.Fail = true;
        TProbeGuard guard(&fake);
        TZYRMachine m;
        // Set beforehand to show that a failed probe replaces a known name with an empty one
        // instead of keeping it.
        m.SetMachineName(QStringLiteral("PC07"));
        m.ProbeLocalNames();
        QCOMPARE(m.MachineName(), QString());
        QCOMPARE(m.LoggedUserName(), QString());
        // The failure value -1 is formatted like any other clock value, so callers get a text that
        // is not empty.
        QCOMPARE(TZYRMachine::GetCpu(), QStringLiteral("-1 Mhz"));
        QCOMPARE(TZYRMachine::GetRam(), 0u);
        QCOMPARE(TZYRMachine::GetOSystem(), QString());
    }
    void roundTripWithGamesAndApplications() {
        TZYRMachine m;
        m.SetMachineID(42);
        m.SetRam(4096);
        m.SetMachineName(QStringLiteral("POSTE-3"));
        m.SetCpu(QStringLiteral("2394 Mhz"));
        m.SetOSystem(QStringLiteral("Debian GNU/Linux 12 [Linux v6.1.0 18-amd64]"));
        // The value contains "=", so only the first one in a line may separate key and value.
        m.SetGeography(QStringLiteral("Salle du fond = gauche"));
        AddGame(m.Games(), 5, QStringLiteral("Quake"));
        AddGame(m.Games(), 6, QStringLiteral("Doom"));
        auto *app = new TZYRApplication;
        app->SetApplicationID(9);
        app->SetApplicationName(QStringLiteral("Traitement de texte"));
        m.Applications()->Add(app);
        m.Applications()->SetOwnerID(42);
        // A load gives the games the machine's ID as owner, so using 42 here too lets the two
        // saved texts be compared as a whole.
        m.Games()->SetOwnerID(42);

        const QString buf = m.SaveToBuffer();
        QVERIFY(buf.endsWith(QLatin1String("\r\n")));
        const QStringList lines = ZYRText::SplitLines(buf);
        QCOMPARE(lines.at(0), QStringLiteral("Mcn_MID=42"));
        // The user name is always the seventh line; its value is not compared here.
        QCOMPARE(lines.at(6).left(8), QStringLiteral("Mcn_LUN="));
        QVERIFY(lines.contains(QStringLiteral("Mcn_Games_0Game_GameID=5")));
        QVERIFY(lines.contains(QStringLiteral("Mcn_Applications_OwnerID=42")));

        TZYRMachine back;
        back.LoadFromBuffer(buf);
        QCOMPARE(back.MachineID(), 42u);
        QCOMPARE(back.Ram(), 4096u);
        QCOMPARE(back.MachineName(), m.MachineName());
        QCOMPARE(back.Cpu(), m.Cpu());
        QCOMPARE(back.OSystem(), m.OSystem());
        QCOMPARE(back.Geography(), m.Geography());
        QCOMPARE(back.LoggedUserName(), m.LoggedUserName());
        QCOMPARE(back.Games()->Count(), 2);
        QCOMPARE(back.Games()->Game(1)->GameName(), QStringLiteral("Doom"));
        QCOMPARE(back.Games()->OwnerID(), 42u); // set from the machine's key
        QCOMPARE(back.Applications()->Count(), 1);
        QCOMPARE(back.Applications()->Application(0)->ApplicationName(), QStringLiteral("Traitement de texte"));
        // Saving the loaded record must give the same text, which also covers fields not compared
        // one by one.
        QCOMPARE(back.SaveToBuffer(), buf);
    }
    void loadKeepsWhatTheTextLacks() {
        TZYRMachine m;
        AddGame(m.Games(), 1, QStringLiteral("Quake"));
        m.SetGeography(QStringLiteral("Entrée"));
        // An empty list is ignored as a whole, so even the geography stays.
        m.LoadFromStringList({});
        QCOMPARE(m.Geography(), QStringLiteral("Entrée"));
        // The lower-case key is accepted. Because this list has lines, the absent geography is now
        // read as empty.
        m.LoadFromStringList({QStringLiteral("mcn_mid=7"), QStringLiteral("Mcn_Ram=512"), QStringLiteral("Mcn_LUN=bob")});
        QCOMPARE(m.MachineID(), 7u);
        QCOMPARE(m.LoggedUserName(), QStringLiteral("bob"));
        QCOMPARE(m.Geography(), QString()); // present fields are read, missing texts are empty
        QCOMPARE(m.Games()->Count(), 1);     // no game lines: the games stay
        QCOMPARE(m.Games()->OwnerID(), 7u);
    }
    void missingKeyRaises_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<quint32>("idAfter");
        // Without the ID nothing has been assigned yet, so the constructor's 1 remains.
        QTest::newRow("no MID") << QStringList{"Mcn_Ram=1", "Mcn_MNm=X"} << 1u;
        // The ID is read before the memory size, so 3 is already in place when "lots" fails to
        // convert.
        QTest::newRow("bad Ram") << QStringList{"Mcn_MID=3", "Mcn_Ram=lots"} << 3u;
    }
    void missingKeyRaises() {
        QFETCH(QStringList, lines);
        QFETCH(quint32, idAfter);
        TZYRMachine m;
        QVERIFY_THROWS_EXCEPTION(EConvertError, m.LoadFromStringList(lines));
        QCOMPARE(m.MachineID(), idAfter); // fields read before the fault keep their values
    }
    void replacedCollectionsAreFreedOnce() {
        // Run under the sanitizers: the replaced collection stays owned by
        // the record, one freed by its caller is forgotten, nothing leaks.
        auto *m = new TZYRMachine;
        // A QPointer becomes null when its object is destroyed, so it can be tested after a
        // deletion where a plain pointer could not.
        QPointer<TZYRGames> first = m->Games();
        auto *mine = new TZYRGames;
        AddGame(mine, 3, QStringLiteral("Tetris"));
        m->SetGames(mine);
        QCOMPARE(m->Games(), mine);
        QVERIFY(first);                   // not freed by the setter
        // Deleting a QObject removes it from its parent's children, so the machine will not free
        // it a second time.
        delete first.data();              // a caller may free the former one itself
        m->SetGames(nullptr);             // refused
        QCOMPARE(m->Games(), mine);
        QObject other;
        // This collection already has a parent. The setter must not take it over, or the machine
        // would free an object that belongs to another owner.
        auto *foreign = new TZYRApplications(&other);
        m->SetApplications(foreign);
        QCOMPARE(foreign->parent(), &other); // stays its owner's
        delete foreign;                      // ... who may free it
        // The record notices that the collection is gone and returns null, not a dangling pointer.
        QVERIFY(m->Applications() == nullptr);
        m->LoadFromStringList({"Mcn_MID=2", "Mcn_Ram=0", "Mcn_Applications_OwnerID=0", "Mcn_Applications_Count=0"});
        QVERIFY(m->Applications() != nullptr); // made again when needed
        delete m;
        QVERIFY(first.isNull());
    }
    void clockMeasurement() {
        ZYRSystemProbe::TZYRClockSource s;
        // Both counters are plain variables that move only inside the fake Sleep, so the result is
        // exact and does not depend on real time.
        qint64 q = 1000;
        quint64 t = 5000;
        int slept = -1;
        s.CounterFrequency = [](qint64 &f) { f = 10000000; return true; };
        s.Counter = [&q](qint64 &v) { v = q; return true; };
        s.CycleCounter = [&t](quint64 &v) { v = t; return true; };
        // 1,000,000 ticks at 10,000,000 per second are 0.1 s. The counters advance only for a
        // sleep of 100 ms, so a different waiting time would leave both differences at 0.
        s.Sleep = [&](int ms) { slept = ms; if (ms == 100) { q += 1000000; t += 240000000ull; } };
        s.ReportedClockMHz = [] { return qint64(1800); };
        // 240e6 cycles over 0.1 s: 2400 MHz.
        QCOMPARE(ZYRSystemProbe::MeasureClockMHz(s), qint64(2400));
        QCOMPARE(slept, 100);
        // No counter frequency: -1.
        s.CounterFrequency = [](qint64 &) { return false; };
        // Without a time base the result is -1, even though a reported clock of 1800 is available.
        QCOMPARE(ZYRSystemProbe::MeasureClockMHz(s), qint64(-1));
        // No usable cycle counter: what the system reports.
        s.CounterFrequency = [](qint64 &f) { f = 10000000; return true; };
        s.CycleCounter = [](quint64 &) { return false; };
        QCOMPARE(ZYRSystemProbe::MeasureClockMHz(s), qint64(1800));
        // A counter that answers but stands still gives a difference of 0 cycles. That is treated
        // like having no counter, and not as a clock of 0 MHz.
        s.CycleCounter = [](quint64 &v) { v = 77; return true; }; // does not move
        QCOMPARE(ZYRSystemProbe::MeasureClockMHz(s), qint64(1800));
    }
    void osText_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("text");
        // The release is cut at its first hyphen: "6.1.0" is the version, and "18-amd64" follows
        // it whole, with its own hyphen.
        QTest::newRow("debian") << "Debian GNU/Linux 12 (bookworm)" << "6.1.0-18-amd64"
                                << "Debian GNU/Linux 12 (bookworm) [Linux v6.1.0 18-amd64]";
        // An empty product leaves no space in front of the bracket, but an empty rest after the
        // version leaves its space before the closing one.
        QTest::newRow("no product") << "" << "5.15.0" << "[Linux v5.15.0 ]";
        // A missing third number counts as 0, so "6.7" becomes "6.7.0".
        QTest::newRow("two parts") << "Arch Linux" << "6.7-arch1" << "Arch Linux [Linux v6.7.0 arch1]";
    }
    void osText() {
        QFETCH(QString, product);
        QFETCH(QString, release);
        QFETCH(QString, text);
        ZYRSystemProbe::TZYROSVersion v;
        // Set by hand, since ParseRelease is given only the release text. A version left as
        // constructed, as in the last check, gives an empty text.
        v.Known = true;
        v.ProductName = product;
        v.SystemName = QStringLiteral("Linux");
        ZYRSystemProbe::ParseRelease(release, v);
        QCOMPARE(ZYRSystemProbe::FormatOSystem(v), text);
        QCOMPARE(ZYRSystemProbe::FormatOSystem(ZYRSystemProbe::TZYROSVersion{}), QString());
    }
    void linuxProbesAnswer() {
        // This machine's own facts: each probe answers without raising.
        ZYRSystemProbe::TZYRLinuxSystemProbe p;
        QVERIFY(!p.ComputerName().isEmpty());
        QVERIFY(!p.UserName().isEmpty());
        QVERIFY(p.TotalMemoryMiB() > 0);
        QVERIFY(p.OSystem().contains(QLatin1String(" v")));
        QVERIFY(p.OSystem().endsWith(QLatin1Char(']')));
        // Goes through the current probe, which is the fake one no longer, because each guard has
        // put the earlier probe back.
        const QString cpu = TZYRMachine::GetCpu();
        // The optional minus sign allows "-1 Mhz", the answer where the clock cannot be measured.
        QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d+ Mhz$")).match(cpu).hasMatch(), qPrintable(cpu));
    }
};

QTEST_GUILESS_MAIN(TestMachine)
#include "tst_machine.moc"
