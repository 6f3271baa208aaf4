#pragma once
// What the console's long lists (accounts, tickets) share: how their views
// are set up, the texts of their cells and the gauge that moves while they
// fill.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

class QAbstractItemModel;
class QDate;
class QLabel;
class QWidget;
class QMenu;
class QProgressBar;
class QTableView;

namespace ZYRConsoleLists {
// A read-only view over aModel: whole rows selected, several at a time,
// rows one line high, no row numbers, no wrapping; aPopup (when given)
// opens on a right click.
void SetUpList(QTableView *aList, QAbstractItemModel *aModel, QMenu *aPopup);
// Every column caption of aList shows whole, also after its model is
// filled again.
void FitCaptions(QTableView *aList);
// The gauge aName and the label aText shown in a list's place while it
// fills, both made on aPage and hidden.
QProgressBar *MakeGauge(QWidget *aPage, const QString &aName, const QString &aText, QLabel *&aBackground);
// A list model's headerData: the captions of the columns, shown across.
QVariant HeaderText(const QStringList &aCaptions, int aSection, Qt::Orientation aOrientation, int aRole);
// "Oui" / "Non".
QString YesNo(bool aValue);
// Seconds as "%.2uh%.2um%.2us" ("01h02m05s").
QString CreditText(quint32 aSeconds);
// The same text written into aBuffer (no allocation, for filters over long
// lists); a view of the characters written.
QStringView CreditText(quint32 aSeconds, char16_t (&aBuffer)[24]);
// "Infini" for a negative number of days, else the number.
QString DaysText(qint32 aDays);
// The end of an expiry box: "sera expiré le:" (or, from that day on,
// "s'est expiré le:") and the French long date ("mardi 12 janvier 2027"),
// each on its own line.
QString ExpiryText(const QDate &aExpiry, const QDate &aToday);
// A stored day count as date-time text; with aDash, "-" for no date.
QString DateText(double aDays, bool aDash);
// Shows aDone of aTotal on the gauge and paints it at once.
void MoveGauge(QProgressBar *aGauge, int aDone, int aTotal);
} // namespace ZYRConsoleLists
