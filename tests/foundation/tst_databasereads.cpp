// Records read from the database belong to the caller: reading again and
// again leaves nothing behind on the component, and a record of another
// workstation never asks this machine who it is.
#include <QtTest>

#include <QFile>
#include <unistd.h>

#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRSystemProbe.h"
#include "ZYRTestDatabase.h"
#include "ZYRUserAccount.h"
#include "ZYRUserTicket.h"

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer run-time: the bytes the program holds allocated.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The memory the process holds, in bytes: its resident size, read from
// /proc/self/statm. Under AddressSanitizer the resident size also holds
// the blocks waiting in its quarantine before reuse; there the bytes the
// program holds allocated are measured instead.
qint64 MemoryInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
#endif
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool c_Sanitized = true;
#else
constexpr bool c_Sanitized = false;
#endif

// A probe that counts how often it is asked.
class TCountingProbe : public IZYRSystemProbe {
public:
    mutable int Calls = 0;
    QString ComputerName() const override { return ++Calls, QStringLiteral("CONSOLE"); }
    QString UserName() const override { return ++Calls, QStringLiteral("caissier"); }
    quint32 TotalMemoryMiB() const override { return ++Calls, 1024; }
    qint64 CpuClockMHz() const override { return ++Calls, 1000; }
    QString OSystem() const override { return ++Calls, QStringLiteral("Linux"); }
};

struct TProbeGuard {
    explicit TProbeGuard(IZYRSystemProbe *p) : before(ZYRSystemProbe::SetCurrent(p)) {}
    ~TProbeGuard() { ZYRSystemProbe::SetCurrent(before); }
    IZYRSystemProbe *before;
};

} // namespace

class TestDataBaseReads : public QObject {
    Q_OBJECT

    TZYRTestDatabase t;
    TZYRDataBase *db = nullptr;
    quint32 fAccount = 0, fTicket = 0, fGroup = 0, fMachine = 0;

    // Reads every kind of record once, each with what it references.
    void ReadAll() {
        std::unique_ptr<TZYRUserAccount> account = db->ReadAccount(fAccount);
        std::unique_ptr<TZYRUserTicket> ticket = db->ReadTicket(fTicket);
        std::unique_ptr<TZYRGroup> group;
        std::unique_ptr<TZYRMachine> machine;
        if (!account || !ticket || !db->ReadGroup(fGroup, group) || !db->ReadMachine(fMachine, machine))
            QFAIL("a stored record could not be read");
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(t.IsValid());
        db = t.DataBase();
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblApplications (ApplicationName, CommandLine) VALUES ('Word', 'w.exe')"));
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblGames (GameName, CommandLine) VALUES ('Quake', 'q.exe')"));
        TZYRMachine pc;
        pc.SetMachineName(QStringLiteral("PC-07"));
        auto *app = new TZYRApplication;
        app->SetApplicationID(1);
        pc.Applications()->Add(app);
        QVERIFY(db->AddMachine(&pc));
        fMachine = pc.MachineID();
        TZYRGroup g;
        g.SetGroupName(QStringLiteral("Clients"));
        auto *game = new TZYRGame;
        game->SetGameID(1);
        g.AllowedGames()->Add(game);
        QVERIFY(db->AddGroup(&g));
        fGroup = g.GroupID();
        TZYRUserAccount a;
        a.SetAccountName(QStringLiteral("Élodie"));
        a.Group()->SetGroupID(fGroup);
        a.SecretQuestion()->SetQuestion(QStringLiteral("Nom du chien ?"));
        a.LastUsePC()->SetMachineID(fMachine);
        QVERIFY(db->AddAccount(&a));
        fAccount = a.AccountID();
        QVERIFY(db->AddHourFormula(QStringLiteral("Toujours"), 1, 0, 7, 23) != 0);
        TZYRUserTicket ticket;
        ticket.SetCode(QStringLiteral("ABC123"));
        ticket.Group()->SetGroupName(QStringLiteral("Clients"));
        ticket.SetHourFormulaName(QStringLiteral("Toujours"));
        QVERIFY(db->AddTicket(&ticket, fAccount, false));
        fTicket = db->TicketExists(QStringLiteral("ABC123"));
        db->ExecuteSQLAction(QStringLiteral("UPDATE tblTickets SET LastUsePC = %1").arg(fMachine));
    }

    void readRecordsBelongToTheCaller() {
        std::unique_ptr<TZYRUserAccount> account = db->ReadAccount(fAccount);
        QVERIFY(account);
        QCOMPARE(account->parent(), nullptr);
        QCOMPARE(account->Group()->parent(), account.get());
        QCOMPARE(account->Group()->AllowedGames()->Count(), 1);
        QCOMPARE(account->LastUsePC()->parent(), account.get());
        QCOMPARE(account->LastUsePC()->Applications()->Count(), 1);
        std::unique_ptr<TZYRUserTicket> ticket = db->ReadTicket(fTicket);
        QVERIFY(ticket);
        QCOMPARE(ticket->parent(), nullptr);
        QCOMPARE(ticket->LastUsePC()->MachineName(), QStringLiteral("PC-07"));
        QVERIFY(db->children().size() == db->findChildren<TZYRSqlConnection *>(Qt::FindDirectChildrenOnly).size());
    }

    void recordsOfOtherMachinesNeverProbe() {
        TCountingProbe probe;
        TProbeGuard guard(&probe);
        for (int i = 0; i < 10; ++i)
            ReadAll();
        std::unique_ptr<TZYRUserAccount> account = db->ReadAccount(fAccount);
        TZYRUserTicket fresh;
        TZYRMachine blank;
        QCOMPARE(probe.Calls, 0);
        QCOMPARE(account->LastUsePC()->MachineName(), QStringLiteral("PC-07"));
        QVERIFY(account->LastUsePC()->LoggedUserName().isEmpty()); // not this console's user
        QVERIFY(fresh.LastUsePC()->MachineName().isEmpty());
        QVERIFY(blank.MachineName().isEmpty() && blank.LoggedUserName().isEmpty());
        // Only the record of this machine asks, and only when told to.
        blank.ProbeLocalNames();
        QCOMPARE(blank.MachineName(), QStringLiteral("CONSOLE"));
        QCOMPARE(blank.LoggedUserName(), QStringLiteral("caissier"));
        QCOMPARE(probe.Calls, 2);
    }

    void manyReadsKeepMemoryFlat() {
        // Each round reads an account, a ticket, a group and a workstation,
        // each with its applications, games and references: a round that
        // left its records behind would keep well over a kilobyte. The
        // growth allowed is proportional to the rounds, 32 bytes each, far
        // below one record; a quarter of a million rounds (a million reads)
        // stays as flat as the rounds run here, a tenth of that or less.
        const int rounds = c_Sanitized ? 5000 : 25000;
        for (int i = 0; i < 2000; ++i)
            ReadAll(); // caches, statement preparation and allocator pools settle
        const qint64 before = MemoryInUse();
        QVERIFY(before > 0);
        for (int i = 0; i < rounds; ++i)
            ReadAll();
        const qint64 grown = MemoryInUse() - before;
        qInfo("%d reads: memory in use grew by %lld KiB", rounds * 4, grown / 1024);
        const qint64 allowed = 64 * 1024 + qint64(rounds) * 32;
        QVERIFY2(grown < allowed, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown / 1024)));
        QVERIFY(db->findChildren<QObject *>().size() == db->findChildren<TZYRSqlConnection *>().size());
    }
};

QTEST_GUILESS_MAIN(TestDataBaseReads)
#include "tst_databasereads.moc"
