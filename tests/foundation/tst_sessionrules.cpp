// What a workstation may do with an account or a ticket, decided without a
// socket: the recharge window, expiry, "in use on another workstation", the
// session a workstation kept and the rights of the customers' group.
#include <QtTest>

#include "ZYRDateTime.h"
#include "ZYRSessionRules.h"
#include "ZYRUserTicket.h"

using namespace ZYRSessionRules;

// Registers the enum with Qt's meta-type system, which QTest::addColumn and QFETCH need to carry
// it as a column. The macro has to stand outside the anonymous namespace below.
Q_DECLARE_METATYPE(ZYRSessionRules::TZYRRechargeVerdict)

namespace {
// Monday 4 January 2027 is a Monday.
QDateTime At(int aDayOfWeek, int aHour, int aMinute = 0) {
    // Day 1 gives 3 + 1, Monday the 4th, and day 7 gives Sunday the 10th. The trip through ToDays
    // and FromDays leaves a value that the day-number form can hold.
    return ZYRDateTime::FromDays(ZYRDateTime::ToDays(QDateTime(QDate(2027, 1, 3 + aDayOfWeek), QTime(aHour, aMinute))));
}
// The order is first day, first hour, last day, last hour, with both ends inside the window.
const qint32 c_WeekDays = ZYRHourFormula::Pack(1, 8, 6, 22); // Monday 08h .. Saturday 22h
const qint32 c_Always = ZYRHourFormula::Pack(1, 0, 7, 23);
} // namespace

// Each test runs one function of ZYRSessionRules on plain values; nothing is shared between tests,
// so they can run in any order.
class TestSessionRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row sets up one ticket and one moment. Rows that test validity use c_Always, so that
    // the window cannot decide the verdict first.
    void rechargeVerdict_data() {
        QTest::addColumn<qint32>("formula");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QDateTime>("activation");
        QTest::addColumn<qint32>("days");
        QTest::addColumn<quint32>("credit");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<TZYRRechargeVerdict>("verdict");
        const QDateTime none;
        const QDateTime monday9 = At(1, 9);
        QTest::newRow("sold, unused, in window") << c_WeekDays << true << none << 30 << 3600u << monday9 << rvAccepted;
        QTest::newRow("first hour of the window") << c_WeekDays << true << none << 30 << 3600u << At(1, 8) << rvAccepted;
        QTest::newRow("before the first hour") << c_WeekDays << true << none << 30 << 3600u << At(1, 7, 59) << rvNotNow;
        // The last hour counts whole: 22:59 still has the hour 22, while 23:00 in the next row is
        // outside.
        QTest::newRow("last hour, to its end") << c_WeekDays << true << none << 30 << 3600u << At(6, 22, 59) << rvAccepted;
        QTest::newRow("after the last hour") << c_WeekDays << true << none << 30 << 3600u << At(6, 23) << rvNotNow;
        QTest::newRow("day outside") << c_WeekDays << true << none << 30 << 3600u << At(7, 12) << rvNotNow;
        // Both reasons to refuse apply here; rvNotNow shows that the window is checked before the
        // sold flag.
        QTest::newRow("outside the window before unsold") << c_WeekDays << false << none << 30 << 3600u << At(7, 12) << rvNotNow;
        QTest::newRow("unsold") << c_Always << false << none << 30 << 3600u << monday9 << rvNotSold;
        // No activation date is set, so the empty credit alone makes the ticket expired.
        QTest::newRow("emptied: redeemed before") << c_Always << true << none << 30 << 0u << monday9 << rvExpired;
        // Activated Saturday at 09:00 for 2 days, the ticket ends Monday at 09:00, exactly now:
        // the end itself is still valid. One second less in the next row turns it into rvExpired.
        QTest::newRow("last second of validity") << c_Always << true << monday9.addDays(-2) << 2 << 60u << monday9 << rvAccepted;
        QTest::newRow("a second past validity") << c_Always << true << monday9.addDays(-2).addSecs(-1) << 2 << 60u << monday9 << rvExpired;
        QTest::newRow("zero days: spent once activated") << c_Always << true << monday9.addSecs(-1) << 0 << 60u << monday9 << rvExpired;
        // A negative number of days means no end, even 9999 days after activation.
        QTest::newRow("negative validity never ends") << c_Always << true << monday9.addDays(-9999) << -1 << 60u << monday9 << rvAccepted;
        // ZeroDateTime() must read as "never activated", like a null date. Taken as a real date
        // with 0 days allowed, it would give rvExpired, as in the row on zero days.
        QTest::newRow("zero date: not activated") << c_Always << true << ZYRDateTime::ZeroDateTime() << 0 << 60u << monday9 << rvAccepted;
    }
    void rechargeVerdict() {
        QFETCH(qint32, formula);
        QFETCH(bool, active);
        QFETCH(QDateTime, activation);
        QFETCH(qint32, days);
        QFETCH(quint32, credit);
        QFETCH(QDateTime, now);
        QFETCH(TZYRRechargeVerdict, verdict);
        TZYRUserTicket ticket;
        ticket.SetHourFormula(formula);
        ticket.SetActive(active);
        ticket.SetActivationDate(activation);
        ticket.SetDaysAllowed(days);
        ticket.SetCredit(credit);
        QCOMPARE(RechargeVerdict(ticket, now), verdict);
    }

    void inUseElsewhere_data() {
        // The session type travels as an int and is cast back in the test, so this enum needs no
        // meta-type declaration.
        QTest::addColumn<int>("type");
        QTest::addColumn<quint32>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        // The list also holds a stLocalAccount with key 7; a count of 1 shows that it is not taken
        // for an account.
        QTest::newRow("account by key") << int(stAccount) << 7u << QString() << 1;
        QTest::newRow("account by key, other key") << int(stAccount) << 8u << QString() << 0;
        QTest::newRow("ticket key is not an account key") << int(stTicket) << 7u << QString() << 0;
        QTest::newRow("ticket by key, open twice") << int(stTicket) << 3u << QString() << 2;
        // Key 0 makes the search go by name. The accented first letter shows that ignoring case
        // must work beyond ASCII.
        QTest::newRow("account by name, letter case aside") << int(stAccount) << 0u << QStringLiteral("ÉLODIE") << 1;
        QTest::newRow("ticket by code, letter case aside") << int(stTicket) << 0u << QStringLiteral("ab12") << 2;
        QTest::newRow("name of another type") << int(stTicket) << 0u << QStringLiteral("élodie") << 0;
        // The beginning of a name is not a match; the whole name is compared.
        QTest::newRow("unknown name") << int(stAccount) << 0u << QStringLiteral("Élo") << 0;
    }
    void inUseElsewhere() {
        QFETCH(int, type);
        QFETCH(quint32, id);
        QFETCH(QString, name);
        QFETCH(int, count);
        const QList<TZYROpenSession> sessions{{stAccount, 7, QStringLiteral("élodie")},
                                              {stTicket, 3, QStringLiteral("AB12")},
                                              {stTicket, 3, QStringLiteral("Ab12")},
                                              {stLocalAccount, 7, QStringLiteral("admin")}};
        QCOMPARE(SessionsUsing(sessions, TZYRSessionType(type), id, name), count);
        // With no open session the result is 0 for the same row, whatever the search.
        QCOMPARE(SessionsUsing({}, TZYRSessionType(type), id, name), 0);
    }

    void keptSession_data() {
        QTest::addColumn<quint32>("machine");
        QTest::addColumn<quint32>("lastUsePC");
        QTest::addColumn<quint32>("lastUseTime");
        QTest::addColumn<bool>("lastUsedHere");
        QTest::newRow("used here") << 4u << 4u << 120u << true;
        QTest::newRow("used on another") << 4u << 5u << 120u << false;
        // The workstation numbers agree, 1 and 1, but a last use time of 0 means the record was
        // never used, so the match must not count.
        QTest::newRow("never used: new records carry 1") << 1u << 1u << 0u << false;
        // Workstation 0 stands for none, so two equal zeros are no match.
        QTest::newRow("workstation unknown") << 0u << 0u << 120u << false;
    }
    void keptSession() {
        QFETCH(quint32, machine);
        QFETCH(quint32, lastUsePC);
        QFETCH(quint32, lastUseTime);
        QFETCH(bool, lastUsedHere);
        QCOMPARE(LastUsedOn(machine, lastUsePC, lastUseTime), lastUsedHere);
    }

    // A reported credit may move only in the direction of its counter: counting down keeps the
    // lower of the two values, counting up the higher.
    void reportedCredit_data() {
        QTest::addColumn<quint32>("stored");
        QTest::addColumn<quint32>("reported");
        QTest::addColumn<bool>("incremental");
        QTest::addColumn<quint32>("kept");
        QTest::newRow("count-down goes down") << 600u << 540u << false << 540u;
        // A report of 9999 against 600 stored would hand out credit, so the stored 600 stays.
        QTest::newRow("count-down cannot go up") << 600u << 9999u << false << 600u;
        QTest::newRow("count-up goes up") << 600u << 660u << true << 660u;
        QTest::newRow("count-up cannot go down") << 600u << 0u << true << 600u;
    }
    void reportedCredit() {
        QFETCH(quint32, stored);
        QFETCH(quint32, reported);
        QFETCH(bool, incremental);
        QFETCH(quint32, kept);
        QCOMPARE(ReportedCredit(stored, reported, incremental), kept);
    }

    void customerRights() {
        // The rights add up through the test, so the last check fails the group for
        // urInfiniteCredit alone: games and applications were already accepted together.
        TZYRUserRights rights = TZYRUserRights::FromInteger(0);
        QVERIFY(CustomerRights(rights));
        rights.Include(urGamesAll);
        rights.Include(urApplicationsAll);
        QVERIFY(CustomerRights(rights));
        rights.Include(urInfiniteCredit);
        QVERIFY(!CustomerRights(rights));
    }
};

// The tests run on a QCoreApplication, without a display. The .moc file has to be included after
// the class, since Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestSessionRules)
#include "tst_sessionrules.moc"
