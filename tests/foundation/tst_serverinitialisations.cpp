// The periodic database jobs: their due days, their statements, and that a
// job records its run only when its work was done.
#include <QtTest>

#include <QTimer>

#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRErrorLogger.h"
#include "ZYRRegistry.h"
#include "ZYRServerConfig.h"
#include "ZYRServerInitialisations.h"
#include "ZYRTestDatabase.h"

using ZYRDateTime::ToDays;

namespace {

// Midnight of the given day. The jobs store their run dates in this form, so a stored date can be
// compared directly with Day(...).
QDateTime Day(int aYear, int aMonth, int aDay) { return QDateTime(QDate(aYear, aMonth, aDay), QTime(0, 0)); }

// The jobs with the tick reachable.
class TTestInitialisations : public TZYRServerInitialisations {
public:
    using TZYRCustomServerInitialisations::Handler_OnTimer;
};

} // namespace

// Each test sets switches and last-run dates through fConfig, inserts rows, moves fNow if needed,
// calls a job on fJobs and then checks three things: the returned count, the rows and the stored
// date. The jobs and fConfig meet in the registry backend that init() installs, so a date written
// by one is seen by the other. Tests with a _data slot go through init() and cleanup() once per
// row, and no row sees what another left behind.
class TestServerInitialisations : public QObject {
    Q_OBJECT

    std::shared_ptr<TZYRMemoryRegistryBackend> fRegistry;
    // Must outlive fJobs, which is handed the database object owned here; cleanup() keeps that
    // order.
    std::unique_ptr<TZYRTestDatabase> fData;
    std::unique_ptr<TTestInitialisations> fJobs;
    // Lives as long as the whole test class while the registry backend is replaced before each
    // test. Tests count on this: they expect last-run dates of 0 without resetting them.
    TZYRServerConfig fConfig;
    // The present moment as the jobs see it. The clock set in init() reads this field at each
    // call, so assigning it is enough to move time.
    QDateTime fNow;

    TZYRSqlConnection &Sql() { return *fData->DataBase()->ADOConnection(); }
    // First column of the first row, or -1 when the query yields no row. An expected 0 therefore
    // also proves that the row still exists.
    qint64 Value(const QString &aSql) {
        TZYRSqlStatement st(Sql(), aSql);
        return st.Next() ? st.Int64(0) : -1;
    }
    // Values come in the order the query returns them, so a comparison with a list of several
    // values needs an ORDER BY.
    QList<qint64> Column(const QString &aSql) {
        QList<qint64> values;
        TZYRSqlStatement st(Sql(), aSql);
        while (st.Next())
            values << st.Int64(0);
        return values;
    }
    // aRights is a bit mask, while aAutoCredit is signed so that a negative amount can be stored
    // too. The returned row id is what an account carries in its Group field.
    quint32 AddGroup(quint32 aRights, qint32 aAutoCredit) {
        TZYRSqlStatement st(Sql(), QStringLiteral("INSERT INTO tblGroups (GroupName, Authorisations1, AutoCredit) "
                                                  "VALUES ('g', :r, :a)"));
        st.Bind(":r", aRights).Bind(":a", aAutoCredit);
        st.Exec();
        return quint32(Sql().LastInsertRowId());
    }
    // The tests fill this by position, as in {daily, 99999, 0, true}, so the order of the fields
    // matters: inserting or moving one silently changes the meaning of those calls. The defaults
    // describe a live account without expiry (DaysAllowed -1) that has not been used yet (LastUse
    // at day 0).
    struct TAccount {
        quint32 Group = 0;
        qint32 Credit = 0;
        qint32 CreditTotal = 0;
        bool Deleted = false;
        qint32 DaysAllowed = -1;
        QDateTime Created = Day(2027, 1, 1);
        QDateTime LastUse = ZYRDateTime::FromDays(0);
    };
    // "Group" is quoted in the statement because it is an SQL keyword.
    quint32 AddAccount(const TAccount &a) {
        TZYRSqlStatement st(Sql(), QStringLiteral("INSERT INTO tblAccounts (\"Group\", Credit, CreditTotal, DeletedFlag, "
                                                  "DaysAllowed, CreationDate, LastUseDate) "
                                                  "VALUES (:g, :c, :t, :d, :n, :cr, :lu)"));
        st.Bind(":g", a.Group).Bind(":c", a.Credit).Bind(":t", a.CreditTotal).Bind(":d", a.Deleted);
        st.Bind(":n", a.DaysAllowed).Bind(":cr", a.Created).Bind(":lu", a.LastUse);
        st.Exec();
        return quint32(Sql().LastInsertRowId());
    }
    // Yields -1 for an account that is gone, which differs from a credit of 0.
    qint64 CreditOf(quint32 aAccount) {
        return Value(QStringLiteral("SELECT Credit FROM tblAccounts WHERE Account_ID = %1").arg(aAccount));
    }
    // aWhen supplies the trigger's timing, table and optional WHEN clause. RAISE(ABORT) undoes the
    // failing statement but leaves an open transaction open, so a job has to roll back its earlier
    // statements itself. The trigger fires per affected row: a statement that matches no row does
    // not fail. Its name is fixed, so one trigger must be dropped before the next is created.
    void InjectFailure(const QString &aWhen) {
        Sql().Execute(QStringLiteral("CREATE TEMP TRIGGER zyr_injected %1 BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                          .arg(aWhen));
    }

private Q_SLOTS:
    void init() {
        // The new backend goes in before any job exists and starts empty, which makes the last-run
        // dates read as 0.
        fRegistry = std::make_shared<TZYRMemoryRegistryBackend>();
        ZYRRegistry::SetDefaultBackend(fRegistry);
        fData = std::make_unique<TZYRTestDatabase>();
        QVERIFY(fData->IsValid());
        // Deliberately not midnight: a job that stored the raw clock value would not match
        // Day(2027, 3, 15).
        fNow = QDateTime(QDate(2027, 3, 15), QTime(8, 30));
        fJobs = std::make_unique<TTestInitialisations>();
        fJobs->SetClock([this] { return fNow; });
        fJobs->SetDB(fData->DataBase());
    }
    // The jobs go first because they still refer to the database that fData owns. QtTest calls
    // this after a failed test as well.
    void cleanup() {
        fJobs.reset();
        fData.reset();
        ZYRRegistry::SetDefaultBackend(nullptr);
    }

    // job picks the call in the switch of databaseChecks(). assigned tells the two faults apart:
    // false means no database object at all, true means one that is closed. The texts differ from
    // job to job, so each pair has its own row.
    void databaseChecks_data() {
        QTest::addColumn<int>("job");
        QTest::addColumn<bool>("assigned");
        QTest::addColumn<QString>("message");
        QTest::newRow("credit, none") << 0 << false << QStringLiteral("Database property not assigned");
        QTest::newRow("credit, closed") << 0 << true << QStringLiteral("Database not ready");
        QTest::newRow("bonus, none") << 1 << false << QStringLiteral("Objet base de données non assigné");
        QTest::newRow("bonus, closed") << 1 << true << QStringLiteral("Base de données non prête");
        QTest::newRow("auto clean, none") << 2 << false << QStringLiteral("Objet base de données inassigné");
        QTest::newRow("auto clean, closed") << 2 << true << QStringLiteral("Base de données non prête");
        QTest::newRow("clean, none") << 3 << false << QStringLiteral("Objet base de données inassigné");
        QTest::newRow("clean, closed") << 3 << true << QStringLiteral("Base de données non prête");
    }
    void databaseChecks() {
        QFETCH(int, job);
        QFETCH(bool, assigned);
        QFETCH(QString, message);
        // A bonus that is switched off returns 0 instead of working, as firstStart() shows; it is
        // switched on so that the job has a reason to need its database.
        fConfig.SetBonus_AutoBonus(true);
        if (assigned)
            fData->DataBase()->Close();
        else
            fJobs->SetDB(nullptr);
        try {
            switch (job) {
            case 0: fJobs->GiveAutomaticCredit(); break;
            case 1: fJobs->GiveAutomaticBonus(); break;
            case 2: fJobs->AutomaticFreeDataBase(); break;
            default: fJobs->FreeDataBase(); break;
            }
            // Reached only when no exception came. QFAIL records the failure and returns, so the
            // checks below are not run.
            QFAIL("job ran without its database");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), message);
        }
        // A refused job must leave its date alone, otherwise it would count as done and wait a
        // full period before trying again.
        QCOMPARE(ToDays(fConfig.LastAutoCreditDate()), 0.0);
        QCOMPARE(ToDays(fConfig.Bonus_LastBonusDate()), 0.0);
        QCOMPARE(ToDays(fConfig.DB_LastCleanDate()), 0.0);
    }

    // A fresh registry: the credit and the cleaning run, the bonus waits
    // until it is switched on.
    void firstStart() {
        // No switch is set here, so this also pins the defaults: the bonus is off and the
        // automatic cleaning is on. A last date of 0 lies so far back that both other jobs are due
        // at once.
        QCOMPARE(fJobs->GiveAutomaticBonus(), 0u);
        fJobs->GiveAutomaticCredit();
        fJobs->AutomaticFreeDataBase();
        QCOMPARE(fConfig.LastAutoCreditDate(), Day(2027, 3, 15));
        QCOMPARE(fConfig.DB_LastCleanDate(), Day(2027, 3, 15));
        QCOMPARE(ToDays(fConfig.Bonus_LastBonusDate()), 0.0);
    }

    void automaticCredit() {
        // urInfiniteCredit is a bit number, hence the shift. This group also has an automatic
        // credit of 500, to show that the right wins: its account ends at 0, not 500.
        const quint32 unlimited = AddGroup((1u << urInfiniteCredit) | 1u, 500);
        const quint32 daily = AddGroup(1u, 3600);
        const quint32 none = AddGroup(1u, 0);
        const quint32 negative = AddGroup(1u, -5);
        const quint32 a1 = AddAccount({unlimited, 900});
        const quint32 a2 = AddAccount({daily, 10});
        const quint32 a3 = AddAccount({daily, 99999, 0, true}); // deleted accounts too
        const quint32 a4 = AddAccount({none, 77});
        const quint32 a5 = AddAccount({negative, 88});
        // Three accounts are touched: a1, a2 and a3. The credit is replaced, not added to, so 10
        // and 99999 both become 3600. A group amount of 0 or less leaves its accounts as they are.
        QCOMPARE(fJobs->GiveAutomaticCredit(), 3u);
        QCOMPARE(CreditOf(a1), 0);
        QCOMPARE(CreditOf(a2), 3600);
        QCOMPARE(CreditOf(a3), 3600);
        QCOMPARE(CreditOf(a4), 77);
        QCOMPARE(CreditOf(a5), 88);
        QCOMPARE(fConfig.LastAutoCreditDate(), Day(2027, 3, 15));

        // The same day again, even late: nothing.
        Sql().Execute(QStringLiteral("UPDATE tblAccounts SET Credit = 5"));
        fNow = QDateTime(QDate(2027, 3, 15), QTime(23, 59, 59));
        QCOMPARE(fJobs->GiveAutomaticCredit(), 0u);
        QCOMPARE(CreditOf(a2), 5);
        // The next day, just after midnight: due again.
        fNow = QDateTime(QDate(2027, 3, 16), QTime(0, 0, 1));
        QCOMPARE(fJobs->GiveAutomaticCredit(), 3u);
        QCOMPARE(CreditOf(a2), 3600);
        QCOMPARE(fConfig.LastAutoCreditDate(), Day(2027, 3, 16));
    }

    // Rows fill both minutes and percent, and the mode decides which counts. Mode 0 adds minutes *
    // 60 seconds: 10 minutes make 600, and the 50 percent is ignored. Mode 1 takes a percentage of
    // creditTotal: 10 % of 3600 is 360.
    void bonus_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("creditTotal");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("10 minutes") << 0 << 10 << 50 << 1234 << qint64(1000 + 600);
        QTest::newRow("10 percent") << 1 << 10 << 10 << 3600 << qint64(1000 + 360);
        // 10 % of 3605 is 360.5, which is rounded up to 361; cutting off the fraction would give
        // 360.
        QTest::newRow("percent rounded to the second") << 1 << 0 << 10 << 3605 << qint64(1000 + 361);
        // Nothing is added, yet bonus() still expects the account to be counted and the date to be
        // stored.
        QTest::newRow("percent, nothing used") << 2 << 0 << 10 << 0 << qint64(1000);
    }
    void bonus() {
        QFETCH(int, mode);
        QFETCH(int, minutes);
        QFETCH(int, percent);
        QFETCH(int, creditTotal);
        QFETCH(qint64, expected);
        fConfig.SetBonus_AutoBonus(true);
        fConfig.SetBonus_ValueMode(mode);
        fConfig.SetBonus_Minutes(minutes);
        fConfig.SetBonus_Percent(percent);
        fConfig.SetBonus_Frequency(0);
        // Frequency 0 is a period of seven days, and 8 March + 7 is 15 March, so the bonus falls
        // due exactly today.
        fConfig.SetBonus_LastBonusDate(Day(2027, 3, 8));
        const quint32 live = AddAccount({0, 1000, creditTotal});
        const quint32 deleted = AddAccount({0, 1000, creditTotal, true});
        // Only the live account counts. Its CreditTotal goes back to 0, so the next percentage
        // starts from fresh use. The deleted account keeps both values, unlike in the automatic
        // credit, which includes deleted accounts.
        QCOMPARE(fJobs->GiveAutomaticBonus(), 1u);
        QCOMPARE(CreditOf(live), expected);
        QCOMPARE(Value(QStringLiteral("SELECT CreditTotal FROM tblAccounts WHERE Account_ID = %1").arg(live)), 0);
        QCOMPARE(CreditOf(deleted), 1000);
        QCOMPARE(Value(QStringLiteral("SELECT CreditTotal FROM tblAccounts WHERE Account_ID = %1").arg(deleted)),
                 creditTotal);
        QCOMPARE(fConfig.Bonus_LastBonusDate(), Day(2027, 3, 15));
        // Twice the same day: nothing more.
        QCOMPARE(fJobs->GiveAutomaticBonus(), 0u);
        QCOMPARE(CreditOf(live), expected);
    }

    // Due days: calendar days, and calendar months clamped to the month's
    // last day.
    void bonusDueDay_data() {
        // Frequency 0 means 7 days, 1 one month, 2 two months and 3 the number of days in
        // interval, which the other values ignore. Most periods have a pair of rows: the day
        // before the due day, which must not run, and the due day itself.
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QDateTime>("today");
        QTest::addColumn<bool>("runs");
        const QDateTime jan31 = Day(2027, 1, 31);
        QTest::newRow("week, day 6") << 0 << 0 << Day(2027, 3, 1) << Day(2027, 3, 7) << false;
        QTest::newRow("week, day 7") << 0 << 0 << Day(2027, 3, 1) << Day(2027, 3, 8) << true;
        QTest::newRow("31 Jan + 1 month, 27 Feb") << 1 << 0 << jan31 << Day(2027, 2, 27) << false;
        QTest::newRow("31 Jan + 1 month, 28 Feb") << 1 << 0 << jan31 << Day(2027, 2, 28) << true;
        // In a leap year the clamped day is 29 February, so the 28th is still one day early.
        QTest::newRow("31 Jan + 1 month, leap 28 Feb") << 1 << 0 << Day(2028, 1, 31) << Day(2028, 2, 28) << false;
        QTest::newRow("31 Jan + 1 month, leap 29 Feb") << 1 << 0 << Day(2028, 1, 31) << Day(2028, 2, 29) << true;
        QTest::newRow("31 Dec + 2 months, 27 Feb") << 2 << 0 << Day(2026, 12, 31) << Day(2027, 2, 27) << false;
        QTest::newRow("31 Dec + 2 months, 28 Feb") << 2 << 0 << Day(2026, 12, 31) << Day(2027, 2, 28) << true;
        QTest::newRow("10 days, day 9") << 3 << 10 << Day(2027, 3, 1) << Day(2027, 3, 10) << false;
        QTest::newRow("10 days, day 10") << 3 << 10 << Day(2027, 3, 1) << Day(2027, 3, 11) << true;
        // No usable period: once a day, never twice the same day.
        QTest::newRow("0 days, same day") << 3 << 0 << Day(2027, 3, 1) << Day(2027, 3, 1) << false;
        QTest::newRow("0 days, next day") << 3 << 0 << Day(2027, 3, 1) << Day(2027, 3, 2) << true;
        QTest::newRow("negative days, same day") << 3 << -4 << Day(2027, 3, 1) << Day(2027, 3, 1) << false;
        QTest::newRow("negative days, next day") << 3 << -4 << Day(2027, 3, 1) << Day(2027, 3, 2) << true;
        // With frequency 7 the interval of 10 has no effect: the next day is already due.
        QTest::newRow("unknown frequency, same day") << 7 << 10 << Day(2027, 3, 1) << Day(2027, 3, 1) << false;
        QTest::newRow("unknown frequency, next day") << 7 << 10 << Day(2027, 3, 1) << Day(2027, 3, 2) << true;
        // bonusDueDay() sets the clock to 01:00 on 8 March, only 6 days and 3 hours after 22:00 on
        // 1 March. The job runs all the same, because dates are compared and hours are not.
        QTest::newRow("a time in the last date") << 0 << 0 << QDateTime(QDate(2027, 3, 1), QTime(22, 0))
                                                 << Day(2027, 3, 8) << true;
    }
    // One account with credit 0 and a bonus of one minute make a run visible: 60 afterwards if the
    // job ran, 0 if not.
    void bonusDueDay() {
        QFETCH(int, frequency);
        QFETCH(int, interval);
        QFETCH(QDateTime, last);
        QFETCH(QDateTime, today);
        QFETCH(bool, runs);
        fConfig.SetBonus_AutoBonus(true);
        fConfig.SetBonus_ValueMode(0);
        fConfig.SetBonus_Minutes(1);
        fConfig.SetBonus_Frequency(frequency);
        fConfig.SetBonus_DaysInterval(interval);
        fConfig.SetBonus_LastBonusDate(last);
        const quint32 a = AddAccount({0, 0});
        // One hour past midnight, so that a stored date equal to today proves the time was
        // dropped.
        fNow = today.addSecs(3600);
        QCOMPARE(fJobs->GiveAutomaticBonus(), runs ? 1u : 0u);
        QCOMPARE(CreditOf(a), runs ? 60 : 0);
        // When the job is not due, the old date has to stay. Writing today's date would push the
        // due day further away with each call.
        QCOMPARE(fConfig.Bonus_LastBonusDate(), runs ? today : last);
    }

    // The numbering differs from the bonus: here 0 is a day, 1 a week, 2 fourteen days and 3 a
    // month. A value outside these, such as -1, behaves like daily.
    void cleaningDueDay_data() {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QDateTime>("today");
        QTest::addColumn<bool>("runs");
        QTest::newRow("daily, same day") << 0 << Day(2027, 3, 1) << Day(2027, 3, 1) << false;
        QTest::newRow("daily, next day") << 0 << Day(2027, 3, 1) << Day(2027, 3, 2) << true;
        QTest::newRow("weekly, day 6") << 1 << Day(2027, 3, 1) << Day(2027, 3, 7) << false;
        QTest::newRow("weekly, day 7") << 1 << Day(2027, 3, 1) << Day(2027, 3, 8) << true;
        QTest::newRow("fortnight, day 13") << 2 << Day(2027, 3, 1) << Day(2027, 3, 14) << false;
        QTest::newRow("fortnight, day 14") << 2 << Day(2027, 3, 1) << Day(2027, 3, 15) << true;
        QTest::newRow("31 Jan + 1 month, 27 Feb") << 3 << Day(2027, 1, 31) << Day(2027, 2, 27) << false;
        QTest::newRow("31 Jan + 1 month, 28 Feb") << 3 << Day(2027, 1, 31) << Day(2027, 2, 28) << true;
        QTest::newRow("unknown frequency, same day") << -1 << Day(2027, 3, 1) << Day(2027, 3, 1) << false;
        QTest::newRow("unknown frequency, next day") << -1 << Day(2027, 3, 1) << Day(2027, 3, 2) << true;
    }
    // A deleted account serves as the marker, since a cleaning that runs removes it. The first
    // half relies on the automatic cleaning being on by default.
    void cleaningDueDay() {
        QFETCH(int, frequency);
        QFETCH(QDateTime, last);
        QFETCH(QDateTime, today);
        QFETCH(bool, runs);
        fConfig.SetDB_CleanFrequency(frequency);
        fConfig.SetDB_LastCleanDate(last);
        fConfig.SetDB_CleanExpiredAccounts(true);
        AddAccount({0, 0, 0, true});
        fNow = today.addSecs(60);
        fJobs->AutomaticFreeDataBase();
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblAccounts")), runs ? 0 : 1);
        QCOMPARE(fConfig.DB_LastCleanDate(), runs ? today : last);
        // Switched off: never.
        fConfig.SetDB_LastCleanDate(ZYRDateTime::FromDays(0));
        fConfig.SetDB_AutoClean(false);
        // A second marker joins whatever the first half left: 0 + 1 accounts if that cleaning ran,
        // 1 + 1 if it did not. The last date of 0 makes the job overdue, so only the switch can
        // hold it back.
        AddAccount({0, 0, 0, true});
        fJobs->AutomaticFreeDataBase();
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblAccounts")), runs ? 1 : 2);
        QCOMPARE(ToDays(fConfig.DB_LastCleanDate()), 0.0);
    }

    // FreeDataBase() is called directly here and does not look at the due day: it works again on
    // the same day further down. Rows are placed on both sides of each limit, so that a limit
    // moved by one shows up in the counts.
    void cleaning() {
        fConfig.SetDB_CleanExpiredAccounts(true);
        fConfig.SetDB_CleanExpiredTickets(true);
        fConfig.SetDB_CleanEmptyTickets(true);
        fConfig.SetDB_EmptyTicketsValue(60);
        // Today is 15 March.
        TAccount keep;
        keep.DaysAllowed = -1;
        keep.Created = Day(2000, 1, 1); // never expires
        AddAccount(keep);
        // A used account expires DaysAllowed days after its last use, and the day reached still
        // counts as valid.
        TAccount lastDay;
        lastDay.DaysAllowed = 5;
        lastDay.LastUse = Day(2027, 3, 10);
        AddAccount(lastDay); // 10 + 5 = 15 March: still today
        // LastUse stays at day 0, so the period runs from the creation date instead. At 08:30 the
        // end, 15 March 12:00, is still ahead.
        TAccount createdRecently;
        createdRecently.DaysAllowed = 10;
        createdRecently.Created = QDateTime(QDate(2027, 3, 5), QTime(12, 0));
        AddAccount(createdRecently); // 15 March 12:00
        const qint64 kept = 3;
        // One day earlier than lastDay: 9 + 5 = 14 March, so it is removed.
        TAccount expired = lastDay;
        expired.LastUse = Day(2027, 3, 9);
        AddAccount(expired);
        // 4 March 23:00 + 10 days ends on 14 March at 23:00, which is past.
        TAccount neverUsed;
        neverUsed.DaysAllowed = 10;
        neverUsed.Created = QDateTime(QDate(2027, 3, 4), QTime(23, 0));
        AddAccount(neverUsed);
        // Copied from keep, which does not expire, so the deleted flag alone must be enough for
        // its removal.
        TAccount deleted = keep;
        deleted.Deleted = true;
        AddAccount(deleted);

        // Inserts one ticket and returns its id. The ids are kept for the tickets that must
        // survive; those expected to vanish are inserted without keeping theirs.
        auto ticket = [this](bool active, const QDateTime &activation, int days, int credit, bool used, bool deleted) {
            TZYRSqlStatement st(Sql(), QStringLiteral("INSERT INTO tblTickets (Active, ActivationDate, DaysAllowed, "
                                                      "Credit, UsedFlag, DeletedFlag) VALUES (:a, :d, :n, :c, :u, :x)"));
            st.Bind(":a", active).Bind(":d", activation).Bind(":n", days).Bind(":c", credit).Bind(":u", used);
            st.Bind(":x", deleted);
            st.Exec();
            return quint32(Sql().LastInsertRowId());
        };
        // 12 + 3 = 15 March: as with accounts, the last day is still valid.
        const quint32 onLastDay = ticket(true, Day(2027, 3, 12), 3, 600, false, false);
        ticket(true, Day(2027, 3, 11), 3, 600, false, false);               // expired yesterday
        // Not active, so its old activation date and 0 days do not make it expire.
        const quint32 unsold = ticket(false, Day(2020, 1, 1), 0, 600, false, false);
        ticket(false, ZYRDateTime::FromDays(0), 0, 600, false, true);                  // in the recycle bin
        // Used, with 59 left against a limit of 60: this one is marked as deleted. The next
        // ticket, with exactly 60, is not, so the limit itself does not count as empty.
        const quint32 empty = ticket(true, Day(2027, 3, 15), 30, 59, true, false);
        const quint32 notEmpty = ticket(true, Day(2027, 3, 15), 30, 60, true, false);
        // Credit 0 but not used, so it is left alone: the empty test applies to used tickets.
        const quint32 unusedEmpty = ticket(true, Day(2027, 3, 15), 30, 0, false, false);

        // Three accounts and two tickets removed, plus one ticket marked. Marked tickets count in
        // the total although their row stays. Removal has to come before marking, or the empty
        // ticket would disappear in this same run.
        QCOMPARE(fJobs->FreeDataBase(), 3u + 2u + 1u);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblAccounts")), kept);
        QCOMPARE(Column(QStringLiteral("SELECT Ticket_ID FROM tblTickets ORDER BY Ticket_ID")),
                 (QList<qint64>{onLastDay, unsold, empty, notEmpty, unusedEmpty}));
        QCOMPARE(Column(QStringLiteral("SELECT Ticket_ID FROM tblTickets WHERE DeletedFlag <> 0")),
                 (QList<qint64>{empty}));
        QCOMPARE(fConfig.DB_LastCleanDate(), Day(2027, 3, 15));
        // The marked ticket goes with the next cleaning.
        QCOMPARE(fJobs->FreeDataBase(), 1u);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblTickets")), 4);

        // Every switch off: nothing, and the date is still written.
        fConfig.SetDB_CleanExpiredAccounts(false);
        fConfig.SetDB_CleanExpiredTickets(false);
        fConfig.SetDB_CleanEmptyTickets(false);
        fConfig.SetDB_LastCleanDate(Day(2027, 1, 1));
        QCOMPARE(fJobs->FreeDataBase(), 0u);
        QCOMPARE(fConfig.DB_LastCleanDate(), Day(2027, 3, 15));
    }

    // A failed job leaves the database as it was and does not record that
    // it ran, so that the next call tries again.
    void failedJobIsNotRecorded() {
        // a is live and b is deleted, which makes b the account that the cleaning removes and the
        // bonus skips, while the automatic credit updates both.
        const quint32 group = AddGroup(1u, 3600);
        const quint32 a = AddAccount({group, 10, 100});
        const quint32 b = AddAccount({group, 20, 100, true});
        fConfig.SetBonus_AutoBonus(true);
        fConfig.SetBonus_ValueMode(0);
        fConfig.SetBonus_Minutes(5);
        fConfig.SetDB_CleanExpiredAccounts(true);
        fConfig.SetDB_CleanEmptyTickets(true);
        fConfig.SetDB_AutoClean(true);

        // The trigger stops only the update of b, so a could already have its 3600 by then. Its
        // credit of 10 afterwards shows that nothing of the run was kept.
        InjectFailure(QStringLiteral("BEFORE UPDATE ON tblAccounts WHEN OLD.Account_ID = %1").arg(b));
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, fJobs->GiveAutomaticCredit());
        QCOMPARE(CreditOf(a), 10);
        QCOMPARE(ToDays(fConfig.LastAutoCreditDate()), 0.0);
        Sql().Execute(QStringLiteral("DROP TRIGGER temp.zyr_injected"));

        InjectFailure(QStringLiteral("BEFORE UPDATE ON tblTickets"));
        // A used ticket without credit gives the cleaning a row to mark. Without it no update
        // would touch tblTickets and the trigger would stay silent.
        Sql().Execute(QStringLiteral("INSERT INTO tblTickets (UsedFlag, Credit) VALUES (1, 0)"));
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, fJobs->AutomaticFreeDataBase());
        // Accounts and tickets must share one transaction for this to hold: the failure happens at
        // the tickets, after the account was removed.
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblAccounts")), 2); // b's removal undone
        QCOMPARE(ToDays(fConfig.DB_LastCleanDate()), 0.0);
        Sql().Execute(QStringLiteral("DROP TRIGGER temp.zyr_injected"));
        // An aborted statement does not end the transaction, so this checks that the failing jobs
        // closed theirs; one left open would get in the way of the next job.
        QVERIFY(!Sql().InTransaction());

        // The date cannot be stored: the bonus is taken back, else the next
        // call would give it a second time.
        fRegistry->SetFailWrites(true);
        try {
            fJobs->GiveAutomaticBonus();
            QFAIL("bonus without its date");
        } catch (const EZYRException &e) {
            QCOMPARE(e.Message(), QStringLiteral("La date de la dernière exécution n'a pas pu être enregistrée"));
        }
        // Credit and CreditTotal are both checked, since the bonus changes the two together and
        // both must come back.
        QCOMPARE(CreditOf(a), 10);
        QCOMPARE(Value(QStringLiteral("SELECT CreditTotal FROM tblAccounts WHERE Account_ID = %1").arg(a)), 100);
        fRegistry->SetFailWrites(false);

        // Once the fault is gone each job runs, once.
        QCOMPARE(fJobs->GiveAutomaticCredit(), 2u);
        QCOMPARE(fJobs->GiveAutomaticBonus(), 1u);
        QCOMPARE(CreditOf(a), 3600 + 300);
        fJobs->AutomaticFreeDataBase();
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblAccounts")), 1);
        QCOMPARE(fJobs->GiveAutomaticCredit(), 0u);
        QCOMPARE(fJobs->GiveAutomaticBonus(), 0u);
        QCOMPARE(CreditOf(a), 3600 + 300);
    }

    // The timer is looked up by its object name, so renaming it breaks this test. It ticks once an
    // hour, 3600000 ms, far more often than any job is due; the due-day checks inside the jobs
    // keep the extra ticks from repeating work. It stays stopped until SetAutomatic(true).
    void timer() {
        QTimer *timer = fJobs->findChild<QTimer *>(QStringLiteral("TimerHour"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 3600000);
        QVERIFY(!fJobs->Automatic());
        fJobs->SetAutomatic(true);
        QVERIFY(fJobs->Automatic());
        QVERIFY(timer->isActive());
        fJobs->SetAutomatic(false);
        QVERIFY(!timer->isActive());
    }

    // A tick runs the jobs in order; the first failure ends it and is logged.
    void tick() {
        // Declared before the logger, so the directory is deleted only after the logger is gone.
        QTemporaryDir dir;
        TZYRErrorLogger logger;
        logger.SetLogFile(dir.filePath(QStringLiteral("errors.lgf")));
        fJobs->SetErrorLogger(&logger);
        fConfig.SetBonus_AutoBonus(true);
        fConfig.SetBonus_ValueMode(0);
        fConfig.SetBonus_Minutes(1);
        const quint32 group = AddGroup(1u, 100);
        const quint32 a = AddAccount({group, 0});
        // UPDATE OF fires only for statements that set CreditTotal. The automatic credit sets
        // Credit alone and passes; the bonus also resets CreditTotal and fails.
        InjectFailure(QStringLiteral("BEFORE UPDATE OF CreditTotal ON tblAccounts")); // the bonus fails
        // The handler must not let the exception out: it is called from a timer, where nothing
        // above it would catch one.
        fJobs->Handler_OnTimer();
        QCOMPARE(CreditOf(a), 100);
        QCOMPARE(fConfig.LastAutoCreditDate(), Day(2027, 3, 15));
        QCOMPARE(ToDays(fConfig.Bonus_LastBonusDate()), 0.0);
        QCOMPARE(ToDays(fConfig.DB_LastCleanDate()), 0.0); // the cleaning waits for the next tick

        fData->DataBase()->Close();
        // With the database closed, the first job in the order fails at once, so the logged text
        // is the one from GiveAutomaticCredit().
        fJobs->Handler_OnTimer();
        // Also needed for lifetime: logger is local to this test, while fJobs lives on until
        // cleanup().
        fJobs->SetErrorLogger(nullptr);
        fJobs->Handler_OnTimer(); // no logger: nothing else happens
        QFile file(logger.LogFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        // Fields are separated by semicolons. Looking for the message together with its
        // neighbours, delimiters included, shows that the text was logged unchanged and under the
        // right unit and method.
        QVERIFY2(log.contains(QStringLiteral(
                     ";injected failure;ZYRServerInitialisations;TZYRCustomServerInitialisations.Handler_OnTimer;Nothing;")),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral(
            ";Database not ready;ZYRServerInitialisations;TZYRCustomServerInitialisations.Handler_OnTimer;Nothing;")));
    }
};

// Runs with a QCoreApplication and no display, which is enough for the timer. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServerInitialisations)
#include "tst_serverinitialisations.moc"
