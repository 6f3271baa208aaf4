#include "ZYRServerTimerSync.h"

#include <QTimer>
#include <QTimeZone>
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
    fCounter = 0;
    fActive = Value;
}

void TZYRServerTimerSync::SetInterval(quint32 Value) {
    fCounter = 0;
    fInterval = Value;
}

QDateTime TZYRServerTimerSync::sDateTime() const {
    if (!fsDateTime.isValid() || fsDateTime.timeSpec() == Qt::UTC)
        return fWall;
    const QDateTime set = ZYRDateTime::Wall(fsDateTime);
    if (fWall == set)
        return fsDateTime; // no tick since the value was set
    // The reading given back in the kind of the value set (local time by
    // default); a reading that the zone skips keeps the elapsed seconds.
    const Qt::TimeSpec spec = fsDateTime.timeSpec();
    QDateTime value = spec == Qt::TimeZone ? QDateTime(fWall.date(), fWall.time(), fsDateTime.timeZone())
                      : spec == Qt::OffsetFromUTC
                          ? QDateTime(fWall.date(), fWall.time(), spec, fsDateTime.offsetFromUtc())
                          : QDateTime(fWall.date(), fWall.time(), spec);
    if (!value.isValid() || value.time() != fWall.time())
        value = fsDateTime.addSecs(set.secsTo(fWall));
    return value;
}

void TZYRServerTimerSync::SetsDateTime(const QDateTime &Value) {
    fsDateTime = Value;
    fWall = ZYRDateTime::Wall(Value);
}

bool TZYRServerTimerSync::TickOnItsOwn() const { return fTimer->isActive(); }

void TZYRServerTimerSync::SetTickOnItsOwn(bool Value) {
    if (Value && !fTimer->isActive())
        fTimer->start();
    else if (!Value)
        fTimer->stop();
}

void TZYRServerTimerSync::Handler_OnTimer() {
    // A plain count of milliseconds: the reading has no zone to consult.
    fWall = fWall.addMSecs(c_TimerInterval);
    if (!fActive)
        return;
    ++fCounter;
    if (fInterval != 0 && fCounter >= fInterval) {
        fCounter = 0;
        DoTimer();
    }
}

void TZYRServerTimerSync::DoTimer() {
    emit Timer(this);
    if (fOnTimer)
        fOnTimer(this);
}
