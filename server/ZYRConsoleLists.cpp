/*
 * Turns raw list values into the texts the console shows, and moves a progress bar during long
 * work. The functions keep no state between calls.
 */
#include "ZYRConsoleLists.h"

#include <QProgressBar>

#include "ZYRDateTime.h"

namespace ZYRConsoleLists {

QString YesNo(bool aValue) { return aValue ? QStringLiteral("Oui") : QStringLiteral("Non"); }

QString CreditText(quint32 aSeconds) {
    // The list formats a credit per row: built by hand, as
    // TZYRCredit::CreditFormatted with the default format would.
    const quint32 hours = aSeconds / 3600;
    // Minutes wrap at 60 but hours do not: 3725 gives 01h02m05s and 360000 gives 100h00m00s.
    const quint32 minutes = (aSeconds / 60) % 60;
    const quint32 seconds = aSeconds % 60;
    QString text = hours < 10 ? QStringLiteral("0") + QString::number(hours) : QString::number(hours);
    text.reserve(text.size() + 6);
    text += QLatin1Char('h');
    text += QLatin1Char(char('0' + minutes / 10));
    text += QLatin1Char(char('0' + minutes % 10));
    text += QLatin1Char('m');
    text += QLatin1Char(char('0' + seconds / 10));
    text += QLatin1Char(char('0' + seconds % 10));
    text += QLatin1Char('s');
    return text;
}

QString DaysText(qint32 aDays) { return aDays < 0 ? QStringLiteral("Infini") : QString::number(aDays); }

QString DateText(double aDays, bool aDash) {
    // Only an exact 0 becomes a dash, and only when the caller asks for it.
    if (aDash && aDays == 0)
        return QStringLiteral("-");
    return ZYRDateTime::DateTimeToStr(ZYRDateTime::FromDays(aDays));
}

void MoveGauge(QProgressBar *aGauge, int aDone, int aTotal) {
    // A maximum of 0 would turn the bar into a busy indicator, so an empty job gets 1. The value
    // is capped: 12 done of 10 shows 10.
    aGauge->setMaximum(qMax(aTotal, 1));
    aGauge->setValue(qMin(aDone, qMax(aTotal, 1)));
    // Paints at once, without waiting for the event loop, which a long job may keep from running.
    if (aGauge->isVisible())
        aGauge->repaint();
}

} // namespace ZYRConsoleLists
