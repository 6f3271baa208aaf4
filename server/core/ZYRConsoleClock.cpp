/*
 * Follows the system's time until Freeze pins a moment; Now then repeats that moment, moved by
 * Advance or another Freeze, until Release.
 */
#include "ZYRConsoleClock.h"

#include <QPointer>

TZYRConsoleClock::TZYRConsoleClock(QObject *aOwner) : QObject(aOwner) {
    setObjectName(QStringLiteral("ConsoleClock"));
}

QDateTime TZYRConsoleClock::Now() const { return fFrozen ? fNow : QDateTime::currentDateTime(); }

std::function<QDateTime()> TZYRConsoleClock::AsFunction() const {
    // The function may outlive the clock: the QPointer turns null then, so no dead object is read.
    QPointer<const TZYRConsoleClock> self(this);
    return [self]() { return self ? self->Now() : QDateTime::currentDateTime(); };
}

void TZYRConsoleClock::Freeze(const QDateTime &aNow) {
    fFrozen = true;
    fNow = aNow;
}

void TZYRConsoleClock::Advance(qint64 aSeconds) {
    // A running clock is first pinned at the present moment, so Advance also stops it.
    if (!fFrozen)
        Freeze(QDateTime::currentDateTime());
    fNow = fNow.addSecs(aSeconds);
}

void TZYRConsoleClock::Release() { fFrozen = false; }
