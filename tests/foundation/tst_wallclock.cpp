// Stored dates are wall-clock readings: every day converts to and from its
// day count, its text and the database, and the daily jobs run, also in a
// time zone whose clocks skip local midnight (America/Santiago, where
// Saturday 5 September 2026 23:59:59 is followed by Sunday 01:00:00).
#include <QtTest>

#include <ctime>

#include "ZYRAuctions.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRRegistry.h"
#include "ZYRServerConfig.h"
#include "ZYRServerInitialisations.h"
#include "ZYRTestDatabase.h"
#include "ZYRUserAccount.h"
#include "ZYRUserTicket.h"
#include "ZYRTestZone.h"

using namespace ZYRDateTime;

namespace {
const QDate c_Skipped(2026, 9, 6); // its local midnight does not exist
} // namespace

class TestWallClock : public QObject {
    Q_OBJECT

    std::unique_ptr<TZYRTestDatabase> fData;
    // What the clock lambdas return. They capture this and read the field at each call, so
    // assigning it moves the time for the database, the till and the daily tasks together.
    QDateTime fNow;

    TZYRSqlConnection &Sql() { return *fData->DataBase()->ADOConnection(); }
    // Gives the first column of the first row, or -1 without a row, so a missing row is not taken
    // for a 0.
    qint64 Value(const QString &aSql) {
        TZYRSqlStatement st(Sql(), aSql);
        return st.Next() ? st.Int64(0) : -1;
    }

private Q_SLOTS:
    // QtTest calls this once before the tests, and a QSKIP here skips them all. If local midnight
    // is valid on 6 September, the rows would pass without meeting the gap.
    void initTestCase() {
        // The zone's rule itself: without it there is nothing to show.
        const QDateTime local(c_Skipped, QTime(0, 0), Qt::LocalTime);
        if (local.isValid() && local.time() == QTime(0, 0))
            QSKIP("this system's time-zone data does not skip midnight in America/Santiago");
    }
    // Runs before each test and each data row, so every job starts on a fresh database and
    // registry; the ids written as 1 below rely on that.
    void init() {
        ZYRRegistry::SetDefaultBackend(std::make_shared<TZYRMemoryRegistryBackend>());
        fData = std::make_unique<TZYRTestDatabase>();
        QVERIFY(fData->IsValid());
        // The machine's clock on the skipped day, read as the system gives it.
        fNow = QDateTime(c_Skipped, QTime(10, 30), Qt::LocalTime);
        QVERIFY(fNow.isValid());
    }
    // The database goes first, while the memory registry is still in place.
    void cleanup() {
        fData.reset();
        ZYRRegistry::SetDefaultBackend(nullptr);
    }

    // Days count from 30 December 1899 and the fraction is the time of day: 00:30 is 30 of 1440
    // minutes, so 46271 + 1/48. The skipped hour still counts, otherwise 01:00 would be 46271 and
    // not 46271 + 1/24.
    void conversions_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("eve of the change, last second") << QDate(2026, 9, 5) << QTime(23, 59, 59) << 46270.0 + 86399.0 / 86400.0 << "05/09/2026 23:59:59";
        QTest::newRow("skipped midnight") << c_Skipped << QTime(0, 0) << 46271.0 << "06/09/2026";
        QTest::newRow("inside the skipped hour") << c_Skipped << QTime(0, 30) << 46271.0 + 1.0 / 48.0 << "06/09/2026 00:30:00";
        QTest::newRow("first hour that exists") << c_Skipped << QTime(1, 0) << 46271.0 + 1.0 / 24.0 << "06/09/2026 01:00:00";
        QTest::newRow("day after") << QDate(2026, 9, 7) << QTime(0, 0) << 46272.0 << "07/09/2026";
        // The clocks go back at the end of this day, so 23:00 to 24:00 passes twice; the reading
        // 23:30 has one day count for both.
        QTest::newRow("repeated hour, autumn") << QDate(2026, 4, 4) << QTime(23, 30) << 46116.0 + 47.0 / 48.0 << "04/04/2026 23:30:00";
        QTest::newRow("zero date") << QDate(1899, 12, 30) << QTime(0, 0) << 0.0 << "30/12/1899";
    }
    void conversions() {
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(double, days);
        QFETCH(QString, text);
        const QDateTime value = Wall(day, time);
        QVERIFY(value.isValid());
        // From the machine's own reading, even one its zone says cannot be.
        QCOMPARE(Wall(QDateTime(day, time, Qt::LocalTime)), value);
        // QCOMPARE lets doubles differ by about 1e-12 of their size, near 4 milliseconds at 46271
        // days: rounding passes, a slip of one second does not.
        QCOMPARE(ToDays(value), days);
        QCOMPARE(FromDays(days), value);
        // QDateTime equality compares instants, so day and time are checked apart too: equal
        // instants can read differently in two time specs.
        QCOMPARE(FromDays(days).date(), day);
        QCOMPARE(FromDays(days).time(), time);
        QCOMPARE(DateTimeToStr(value), text);
        QCOMPARE(StrToDateTime(text), value);

        // Through the database and back.
        Sql().Execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS zyr_days (d REAL)"));
        // The stored number is checked by itself with Real and then converted with DateTime, so
        // two errors that cancel each other out are still seen.
        TZYRSqlStatement put(Sql(), QStringLiteral("INSERT INTO zyr_days (d) VALUES (:d)"));
        put.Bind(":d", value);
        put.Exec();
        TZYRSqlStatement get(Sql(), QStringLiteral("SELECT d FROM zyr_days WHERE rowid = last_insert_rowid()"));
        QVERIFY(get.Next());
        QCOMPARE(get.Real(0), days);
        QCOMPARE(get.DateTime("d"), value);

        // Through the text forms of the records.
        TZYRUserAccount account;
        // The setter is given a local time and must keep its plain reading. The ticket below is
        // given the plain reading directly.
        account.SetLastUseDate(QDateTime(day, time, Qt::LocalTime));
        QCOMPARE(account.LastUseDate(), value);
        TZYRUserAccount back;
        back.LoadFromStringList(account.SaveToStringList());
        QCOMPARE(back.LastUseDate(), value);
        TZYRUserTicket ticket;
        ticket.SetActivationDate(value);
        TZYRUserTicket ticketBack;
        ticketBack.LoadFromStringList(ticket.SaveToStringList());
        QCOMPARE(ticketBack.ActivationDate(), value);
    }

    // What the console does on the skipped day, each with the clock above.
    void jobs_data() {
        // The number picks the case in jobs, so rows and cases must be renumbered together.
        QTest::addColumn<int>("job");
        QTest::newRow("ticket created") << 0;
        QTest::newRow("ticket sold: activated, expires") << 1;
        QTest::newRow("account saved") << 2;
        QTest::newRow("automatic credit, bonus and cleaning") << 3;
        QTest::newRow("period settings") << 4;
    }
    void jobs() {
        QFETCH(int, job);
        TZYRDataBase *db = fData->DataBase();
        db->SetClock([this] { return fNow; });
        // Two expected stamps: the day at 00:00, which the zone skips, and the day at 10:30. The
        // cases pin which of them is written where.
        const QDateTime today = Wall(c_Skipped);
        const QDateTime now = Wall(c_Skipped, QTime(10, 30));
        // Not handed to the daily tasks in case 3: its settings reach them, and their dates come
        // back to it, through storage that both use.
        TZYRServerConfig config;
        config.SetClock([this] { return fNow; });
        switch (job) {
        case 0: {
            TZYRGroup g;
            g.SetGroupName(QStringLiteral("Clients"));
            QVERIFY(db->AddGroup(&g));
            Sql().Execute(QStringLiteral("INSERT INTO tblAccounts (AccountName) VALUES ('owner')"));
            QVERIFY(db->AddHourFormula(QStringLiteral("Toujours"), 1, 0, 7, 23) != 0);
            TZYRUserTicket t;
            t.SetCode(QStringLiteral("SKIP01"));
            t.Group()->SetGroupName(QStringLiteral("Clients"));
            t.SetHourFormulaName(QStringLiteral("Toujours"));
            QVERIFY(db->AddTicket(&t, 1, false));
            std::unique_ptr<TZYRUserTicket> stored = db->ReadTicket(db->TicketExists(QStringLiteral("SKIP01")));
            QVERIFY(stored);
            // The clock says 10:30, but a ticket keeps only the day of its creation.
            QCOMPARE(stored->CreationDate(), today);
            break;
        }
        case 1: {
            // The only ticket in a fresh database, hence TicketId 1 below.
            Sql().Execute(QStringLiteral("INSERT INTO tblTickets (Code, Cost, Credit, DaysAllowed) VALUES ('S', 100, 60, 2)"));
            TZYRAuctions desk;
            desk.SetClock([this] { return fNow; });
            desk.SetDataBase(db);
            TZYRUserAccount cashier;
            cashier.SetAccountID(5);
            TZYRUserRights rights{urNone};
            rights.Include(urSellsView);
            cashier.Group()->SetAuthorisations(rights);
            QVERIFY(desk.OpenTill(&cashier, false));
            QCOMPARE(desk.StartDate(), now);
            TZYRTicketInfos infos;
            infos.TicketId = 1;
            infos.Cost = 100;
            QVERIFY(desk.SellTicket(infos));
            TZYRSqlStatement st(Sql(), QStringLiteral("SELECT ActivationDate FROM tblTickets"));
            QVERIFY(st.Next());
            QCOMPARE(st.DateTime("ActivationDate"), today);
            // Valid through its last day, expired the day after.
            fNow = QDateTime(QDate(2026, 9, 8), QTime(23, 0));
            QVERIFY(desk.CheckTicket(infos) && !infos.Expired);
            // Activated on 6 September with 2 days allowed, the ticket lasts through 6 + 2 = 8
            // September and is expired at the first moment of the 9th. CheckTicket returns true
            // both times; the answer is in infos.Expired.
            fNow = QDateTime(QDate(2026, 9, 9), QTime(0, 0));
            QVERIFY(desk.CheckTicket(infos) && infos.Expired);
            break;
        }
        case 2: {
            TZYRGroup g;
            g.SetGroupName(QStringLiteral("Clients"));
            QVERIFY(db->AddGroup(&g));
            TZYRUserAccount a;
            a.SetAccountName(QStringLiteral("Élodie"));
            a.Group()->SetGroupID(g.GroupID());
            a.SecretQuestion()->SetQuestion(QStringLiteral("?"));
            // AddAccount replaces this 09:00 with the clock's 10:30.
            a.SetCreationDate(Wall(c_Skipped, QTime(9, 0)));
            QVERIFY(db->AddAccount(&a));
            QCOMPARE(a.CreationDate(), now);
            QCOMPARE(a.LastUseDate(), today); // created after its last use: today
            QVERIFY(db->UpdateAccount(&a));
            std::unique_ptr<TZYRUserAccount> stored = db->ReadAccount(a.AccountID());
            QCOMPARE(stored->LastUpdateDate(), now);
            QCOMPARE(stored->LastUseDate(), today);
            // Midnight is written without a time, even on a day whose local clock starts at 01:00.
            QCOMPARE(ZYRText::Value(stored->SaveToStringList(), "UAt_LUD"), QStringLiteral("06/09/2026"));
            break;
        }
        case 3: {
            Sql().Execute(QStringLiteral("INSERT INTO tblGroups (GroupName, Authorisations1, AutoCredit) VALUES ('g', 1, 3600)"));
            Sql().Execute(QStringLiteral("INSERT INTO tblAccounts (\"Group\", Credit, CreditTotal, DaysAllowed) "
                                         "VALUES (1, 5, 600, -1)"));
            TZYRServerInitialisations jobs;
            jobs.SetClock([this] { return fNow; });
            jobs.SetDB(db);
            config.SetBonus_AutoBonus(true);
            config.SetBonus_ValueMode(0);
            config.SetBonus_Minutes(10);
            config.SetBonus_Frequency(0);
            // Set after the frequency, because setting a frequency moves this date to the clock's
            // time, as case 4 shows, and the bonus would then not be due. 30 August + 7 days is 6
            // September.
            config.SetBonus_LastBonusDate(Wall(QDate(2026, 8, 30))); // weekly: due on the skipped day
            QCOMPARE(jobs.GiveAutomaticCredit(), 1u);
            QCOMPARE(config.LastAutoCreditDate(), today);
            QCOMPARE(jobs.GiveAutomaticBonus(), 1u);
            QCOMPARE(config.Bonus_LastBonusDate(), today);
            // The former 5 is not added in: automatic credit brings the account to 3600, then the
            // bonus adds 600, giving 4200.
            QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblAccounts")), 3600 + 600);
            jobs.AutomaticFreeDataBase();
            QCOMPARE(config.DB_LastCleanDate(), today);
            // Run once a day: the same day again does nothing.
            QCOMPARE(jobs.GiveAutomaticCredit(), 0u);
            break;
        }
        case 4:
            // Setting a frequency starts the period at the clock's time, 10:30 included, whereas
            // the tasks in case 3 store midnight.
            config.SetBonus_Frequency(3);
            QCOMPARE(config.Bonus_LastBonusDate(), now);
            config.SetDB_CleanFrequency(2);
            QCOMPARE(config.DB_LastCleanDate(), now);
            break;
        }
    }
};

// Qt::LocalTime follows the zone of the process, so the zone is given for the whole program and
// not inside a test.
ZYR_TEST_MAIN_IN_ZONE(TestWallClock, "America/Santiago")

#include "tst_wallclock.moc"
