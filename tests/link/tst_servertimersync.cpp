#include <QtTest>
#include <QTimeZone>
#include <QTimer>

#include "ZYRServerTimerSync.h"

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

    // A tick adds a second to the clock's reading, as the clock on the wall
    // would show it: when the clocks go back, the reading goes on from
    // 02:59:59 to 03:00:00, and a reading the change skips moves on past it.
    void ticksOnTheReading() {
        const QTimeZone paris("Europe/Paris");
        if (!paris.isValid())
            QSKIP("no time-zone data on this machine");
        TZYRServerTimerSync clock;
        clock.SetsDateTime(QDateTime(QDate(2024, 10, 27), QTime(2, 59, 59), paris));
        clock.Handler_OnTimer();
        QCOMPARE(clock.sDateTime().date(), QDate(2024, 10, 27));
        QCOMPARE(clock.sDateTime().time(), QTime(3, 0, 0));
        QCOMPARE(clock.sDateTime().timeSpec(), Qt::TimeZone);
        clock.SetsDateTime(QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59), paris));
        clock.Handler_OnTimer();
        QCOMPARE(clock.sDateTime().time(), QTime(3, 0, 0));
        // A wall-clock reading (no zone) stays one.
        const QDateTime wall(QDate(2024, 3, 31), QTime(1, 59, 59), Qt::UTC);
        clock.SetsDateTime(wall);
        for (int i = 0; i < 3601; ++i)
            clock.Handler_OnTimer();
        QCOMPARE(clock.sDateTime(), wall.addSecs(3601));
        QCOMPARE(clock.sDateTime().timeSpec(), Qt::UTC);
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

QTEST_GUILESS_MAIN(TestServerTimerSync)
#include "tst_servertimersync.moc"
