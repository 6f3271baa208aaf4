/*
 * Keeps a clock as a base value plus a running total of milliseconds, so a tick only adds to a
 * number and the date is worked out on reading. Each timeout of the owned timer runs
 * Handler_OnTimer, which moves the clock on and, while active, counts towards the interval that
 * triggers DoTimer.
 */
#include "ZYRServerTimerSync.h"

#include <QTimer>
#include <exception>

#include "ZYRDateTime.h"

TZYRServerTimerSync::TZYRServerTimerSync(QObject *aOwner) : QObject(aOwner), fTimer(new QTimer(this)) {
    SetsDateTime(QDateTime::currentDateTime());
    fTimer->setInterval(c_TimerInterval);
    QObject::connect(fTimer, &QTimer::timeout, this, [this] {
        // Nothing raised by the periodic event may reach the event loop.
        try {
            Handler_OnTimer();
        } catch (const std::exception &e) {
            qWarning("TZYRServerTimerSync.OnTimer: %s", e.what());
        } catch (...) {
            qWarning("TZYRServerTimerSync.OnTimer: unknown exception");
        }
    });
    fTimer->start();
}

TZYRServerTimerSync::~TZYRServerTimerSync() = default;

void TZYRServerTimerSync::SetActive(bool Value) {
    if (Value == fActive)
        return;
    // With Interval 60, switching off after 59 ticks and on again takes 60 more to fire.
    fCounter = 0;
    fActive = Value;
}

void TZYRServerTimerSync::SetInterval(quint32 Value) {
    fCounter = 0;
    fInterval = Value;
}

QDateTime TZYRServerTimerSync::sDateTime() const {
    // Seconds elapsed: the zone's rules, if any, give the reading.
    const QDateTime set = fsDateTime.isValid() ? fsDateTime : ZYRDateTime::Wall(fsDateTime);
    return fTicked == 0 ? set : set.addMSecs(fTicked);
}

void TZYRServerTimerSync::SetsDateTime(const QDateTime &Value) {
    fsDateTime = Value;
    fTicked = 0;
}

bool TZYRServerTimerSync::TickOnItsOwn() const { return fTimer->isActive(); }

void TZYRServerTimerSync::SetTickOnItsOwn(bool Value) {
    if (Value && !fTimer->isActive())
        fTimer->start();
    else if (!Value)
        fTimer->stop();
}

void TZYRServerTimerSync::Handler_OnTimer() {
    // A plain count: the zone is consulted when the clock is read.
    fTicked += c_TimerInterval;
    if (!fActive)
        return;
    ++fCounter;
    if (fInterval != 0 && fCounter >= fInterval) {
        // Reset before the call, so a listener that throws still leaves a fresh count for the next
        // interval.
        fCounter = 0;
        DoTimer();
    }
}

void TZYRServerTimerSync::DoTimer() {
    emit Timer(this);
    if (fOnTimer)
        fOnTimer(this);
}
