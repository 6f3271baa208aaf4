#pragma once
// What the console's long lists (accounts, tickets) share: the texts of
// their cells and the gauge that moves while they fill.
#include <QString>
#include <QStringView>

class QProgressBar;

namespace ZYRConsoleLists {
// "Oui" / "Non".
QString YesNo(bool aValue);
// Seconds as "%.2uh%.2um%.2us" ("01h02m05s").
QString CreditText(quint32 aSeconds);
// The same text written into aBuffer (no allocation, for filters over long
// lists); a view of the characters written.
QStringView CreditText(quint32 aSeconds, char16_t (&aBuffer)[24]);
// "Infini" for a negative number of days, else the number.
QString DaysText(qint32 aDays);
// A stored day count as date-time text; with aDash, "-" for no date.
QString DateText(double aDays, bool aDash);
// Shows aDone of aTotal on the gauge and paints it at once.
void MoveGauge(QProgressBar *aGauge, int aDone, int aTotal);
} // namespace ZYRConsoleLists
