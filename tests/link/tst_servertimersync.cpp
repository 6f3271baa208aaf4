#include <QtTest>
#include <QTimeZone>
#include <QTimer>
#include <ctime>

#include "ZYRDateTime.h"
#include "ZYRServerTimerSync.h"
#include "ZYRTestZone.h"

class TestServerTimerSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsAtMachineTimeAndMovesOneSecondPerTick() {
        const QDateTime before = QDateTime::currentDateTime();
        TZYRServerTimerSync clock;
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime start = clock.sDateTime();
        QVERIFY(before <= start && start <= after);
        QCOMPARE(clock.Active(), false);
        QCOMPARE(clock.Interval(), 60u);
        // The tick runs from creation, once a second, whatever Active says.
        const QList<QTimer *> timers = clock.findChildren<QTimer *>();
        QCOMPARE(timers.size(), 1);
        QVERIFY(timers.first()->isActive());
        QCOMPARE(timers.first()->interval(), 1000);

        for (int i = 0; i < 3; ++i)
            clock.Handler_OnTimer();
        QCOMPARE(clock.sDateTime(), start.addSecs(3));

        // An assignment between ticks: the next tick reads it plus one second.
        const QDateTime console(QDate(2024, 12, 31), QTime(23, 59, 59));
        clock.SetsDateTime(console);
        QCOMPARE(clock.sDateTime(), console);
        clock.Handler_OnTimer();
        QCOMPARE(clock.sDateTime(), QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)));
    }

    // A tick is a second elapsed: a clock of a zone gives the zone's reading
    // when the clocks go back (02:59:59 summer time, then 02:00:00 winter
    // time) or forward (01:59:59, then 03:00:00), the machine's local time
    // (Europe/Paris for this test) as any other zone; a wall-clock reading
    // (no zone, as a handshake's text gives it) moves on as read.
    void ticksAreSecondsElapsed_data() {
        QTest::addColumn<QDateTime>("set");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QDateTime>("reading"); // date and time read
        QTest::addColumn<int>("offset");        // from UTC, seconds
        QTest::addColumn<Qt::TimeSpec>("spec");
        const QTimeZone paris("Europe/Paris");
        auto in = [](const QTimeZone &aZone, const QDate &aDate, const QTime &aUtc) {
            return QDateTime(aDate, aUtc, Qt::UTC).toTimeZone(aZone);
        };
        const QDate autumn(2024, 10, 27), spring(2024, 3, 31);
        const QDateTime summerEnds = in(paris, autumn, QTime(0, 59, 59)); // 02:59:59 summer time
        const QDateTime winterEnds = in(paris, spring, QTime(0, 59, 59)); // 01:59:59 winter time
        auto wall = [](const QDate &aDate, int aHour, int aMinute, int aSecond) {
            return ZYRDateTime::Wall(aDate, QTime(aHour, aMinute, aSecond));
        };
        QTest::newRow("zone, autumn") << summerEnds << 1 << wall(autumn, 2, 0, 0) << 3600 << Qt::TimeZone;
        QTest::newRow("zone, autumn, an hour on") << summerEnds << 3601 << wall(autumn, 3, 0, 0) << 3600 << Qt::TimeZone;
        QTest::newRow("zone, spring") << winterEnds << 1 << wall(spring, 3, 0, 0) << 7200 << Qt::TimeZone;
        QTest::newRow("local, autumn") << summerEnds.toLocalTime() << 1 << wall(autumn, 2, 0, 0) << 3600 << Qt::LocalTime;
        QTest::newRow("local, spring") << winterEnds.toLocalTime() << 1 << wall(spring, 3, 0, 0) << 7200 << Qt::LocalTime;
        // A local reading that the zone skips is read as a wall-clock reading.
        QTest::newRow("local, in the skipped hour")
            << QDateTime(spring, QTime(2, 30), Qt::LocalTime) << 1 << wall(spring, 2, 30, 1) << 0 << Qt::UTC;
        QTest::newRow("wall, autumn") << wall(autumn, 2, 59, 59) << 1 << wall(autumn, 3, 0, 0) << 0 << Qt::UTC;
        QTest::newRow("wall, spring, an hour on") << wall(spring, 1, 59, 59) << 3601 << wall(spring, 3, 0, 0) << 0 << Qt::UTC;
    }
    void ticksAreSecondsElapsed() {
        QFETCH(QDateTime, set);
        QFETCH(int, ticks);
        QFETCH(QDateTime, reading);
        QFETCH(int, offset);
        QFETCH(Qt::TimeSpec, spec);
        if (!QTimeZone("Europe/Paris").isValid() || QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc() != 7200)
            QSKIP("no Europe/Paris time-zone data on this machine");
        TZYRServerTimerSync clock;
        clock.SetsDateTime(set);
        for (int i = 0; i < ticks; ++i)
            clock.Handler_OnTimer();
        const QDateTime now = clock.sDateTime();
        QCOMPARE(ZYRDateTime::Wall(now), reading);
        QCOMPARE(now.offsetFromUtc(), offset);
        QCOMPARE(now.timeSpec(), spec);
    }

    void firesEveryIntervalTicksWhileActive_data() {
        QTest::addColumn<quint32>("interval");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QList<int>>("firedAt");
        QTest::newRow("60, active") << 60u << true << 180 << QList<int>{60, 120, 180};
        QTest::newRow("60, inactive") << 60u << false << 180 << QList<int>{};
        QTest::newRow("1") << 1u << true << 3 << QList<int>{1, 2, 3};
        QTest::newRow("0 never fires") << 0u << true << 500 << QList<int>{};
    }
    void firesEveryIntervalTicksWhileActive() {
        QFETCH(quint32, interval);
        QFETCH(bool, active);
        QFETCH(int, ticks);
        QFETCH(QList<int>, firedAt);
        TZYRServerTimerSync clock;
        clock.SetsDateTime(QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        clock.SetInterval(interval);
        clock.SetActive(active);
        QList<int> fired;
        int tick = 0;
        clock.SetOnTimer([&](QObject *Sender) {
            QCOMPARE(Sender, &clock);
            fired.append(tick);
        });
        for (tick = 1; tick <= ticks; ++tick)
            clock.Handler_OnTimer();
        QCOMPARE(fired, firedAt);
        // The clock moves on in every case.
        QCOMPARE(clock.sDateTime(), QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(ticks));
    }

    void resetsOfTheCount() {
        TZYRServerTimerSync clock;
        clock.SetInterval(3);
        clock.SetActive(true);
        int fired = 0;
        clock.SetOnTimer([&](QObject *) { ++fired; });
        clock.Handler_OnTimer();
        clock.Handler_OnTimer();
        // Active set to true again: no reset, the third tick fires.
        clock.SetActive(true);
        clock.Handler_OnTimer();
        QCOMPARE(fired, 1);
        clock.Handler_OnTimer();
        clock.Handler_OnTimer();
        // Interval set to its own value: the count starts again.
        clock.SetInterval(3);
        clock.Handler_OnTimer();
        clock.Handler_OnTimer();
        QCOMPARE(fired, 1);
        clock.Handler_OnTimer();
        QCOMPARE(fired, 2);
        // Switching off and on resets the count too.
        clock.Handler_OnTimer();
        clock.Handler_OnTimer();
        clock.SetActive(false);
        clock.Handler_OnTimer();
        clock.SetActive(true);
        clock.Handler_OnTimer();
        clock.Handler_OnTimer();
        QCOMPARE(fired, 2);
        clock.Handler_OnTimer();
        QCOMPARE(fired, 3);
    }
};

ZYR_TEST_MAIN_IN_ZONE(TestServerTimerSync, "Europe/Paris")
#include "tst_servertimersync.moc"
