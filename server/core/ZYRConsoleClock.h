#pragma once
// The console's one clock: "now" and "today" for the pages, the cash desk,
// the maintenance and the history files. The console object owns it and
// hands it to the kernel components that take a clock; tests freeze or move
// it.
//
// How to use it:
//
//   const QDateTime now = Console()->Clock()->Now();
//   database->SetClock(Console()->Clock()->AsFunction());  // kernel clocks
//   // tests:
//   rig.Clock()->Freeze(QDateTime(QDate(2027, 1, 31), QTime(23, 59, 58)));
//   rig.Clock()->Advance(5);   // seconds
//
// Times are wall-clock local date-times, as the stored dates are.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <functional>

class TZYRConsoleClock : public QObject {
    Q_OBJECT
public:
    explicit TZYRConsoleClock(QObject *aOwner = nullptr);

    QDateTime Now() const;
    QDate Today() const { return Now().date(); }
    // A clock function reading this clock for as long as it lives (the
    // system's clock afterwards).
    std::function<QDateTime()> AsFunction() const;

    // Tests: a fixed time, moved only by Advance; Release goes back to the
    // system's clock.
    void Freeze(const QDateTime &aNow);
    void Advance(qint64 aSeconds);
    void Release();
    bool Frozen() const { return fFrozen; }

private:
    bool fFrozen = false;
    QDateTime fNow;
};
