#include "ZYRServerTimerSync.h"

#include <QTimer>
#include <exception>

TZYRServerTimerSync::TZYRServerTimerSync(QObject *aOwner)
    : QObject(aOwner), fTimer(new QTimer(this)), fsDateTime(QDateTime::currentDateTime()) {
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

void TZYRServerTimerSync::Handler_OnTimer() {
    fsDateTime = fsDateTime.addMSecs(c_TimerInterval);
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
