/*
 * Holds what the console's lists have in common: view set-up, progress gauges and the French
 * wording of credits, dates and counts. The functions keep no state of their own and can be called
 * separately, except that FitCaptions needs the view's model to be set, as SetUpList does.
 */
#include "ZYRConsoleLists.h"

#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QTableView>

#include "ZYRDateTime.h"

namespace ZYRConsoleLists {

void SetUpList(QTableView *aList, QAbstractItemModel *aModel, QMenu *aPopup) {
    aList->setModel(aModel);
    aList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    aList->setSelectionBehavior(QAbstractItemView::SelectRows);
    aList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    aList->verticalHeader()->setDefaultSectionSize(aList->fontMetrics().height() + 6);
    aList->verticalHeader()->hide();
    aList->setWordWrap(false);
    if (!aPopup)
        return;
    aList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context object, so the connection ends with it. The position is
    // in viewport coordinates, hence the mapping through the viewport.
    QObject::connect(aList, &QWidget::customContextMenuRequested, aPopup, [aList, aPopup](const QPoint &aPos) {
        aPopup->popup(aList->viewport()->mapToGlobal(aPos));
    });
}

// Follows resets of the model set at the time of the call; a model set later is not watched.
void FitCaptions(QTableView *aList) {
    auto fit = [h = aList->horizontalHeader()]() {
        // Columns only grow: one already wider than its caption keeps its width.
        for (int c = 0; c < h->count(); ++c)
            h->resizeSection(c, qMax(h->sectionSize(c), h->sectionSizeHint(c)));
    };
    fit();
    QObject::connect(aList->model(), &QAbstractItemModel::modelReset, aList->horizontalHeader(), fit);
}

// The page owns both widgets, which start hidden; the label is handed back through aBackground.
QProgressBar *MakeGauge(QWidget *aPage, const QString &aName, const QString &aText, QLabel *&aBackground) {
    aBackground = new QLabel(aText, aPage);
    aBackground->setAlignment(Qt::AlignCenter);
    auto *gauge = new QProgressBar(aPage);
    gauge->setObjectName(aName);
    aBackground->hide();
    gauge->hide();
    return gauge;
}

QVariant HeaderText(const QStringList &aCaptions, int aSection, Qt::Orientation aOrientation, int aRole) {
    if (aRole != Qt::DisplayRole || aOrientation != Qt::Horizontal)
        return {};
    // A section outside the list gives an empty string.
    return aCaptions.value(aSection);
}

// The expiry day itself already reads as expired, since aToday must be strictly earlier. The
// locale is fixed, so day and month names are French on any system.
QString ExpiryText(const QDate &aExpiry, const QDate &aToday) {
    return (aToday < aExpiry ? QStringLiteral("\r\nsera expiré le:\r\n") : QStringLiteral("\r\ns'est expiré le:\r\n")) +
           QLocale(QLocale::French, QLocale::France).toString(aExpiry, QStringLiteral("dddd dd MMMM yyyy"));
}

QString YesNo(bool aValue) { return aValue ? QStringLiteral("Oui") : QStringLiteral("Non"); }

// The view points into aBuffer and lasts only as long as it does; no terminating zero is written.
// The largest value has 1193046 hours, so 14 characters at most.
QStringView CreditText(quint32 aSeconds, char16_t (&aBuffer)[24]) {
    // Lists format a credit per row: built by hand, as
    // TZYRCredit::CreditFormatted with the default format would.
    quint32 hours = aSeconds / 3600;
    const quint32 minutes = (aSeconds / 60) % 60;
    const quint32 seconds = aSeconds % 60;
    char16_t digits[12];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse: 125 hours are stored as 5, 2,
    // 1. The loop runs once even for 0, which the padding then makes "00".
    do {
        digits[n++] = char16_t(u'0' + hours % 10);
        hours /= 10;
    } while (hours > 0);
    if (n < 2)
        digits[n++] = u'0';
    int size = 0;
    while (n > 0)
        aBuffer[size++] = digits[--n];
    const char16_t tail[] = {u'h', char16_t(u'0' + minutes / 10), char16_t(u'0' + minutes % 10), u'm',
                             char16_t(u'0' + seconds / 10), char16_t(u'0' + seconds % 10), u's'};
    for (char16_t c : tail)
        aBuffer[size++] = c;
    return QStringView(aBuffer, size);
}

QString CreditText(quint32 aSeconds) {
    char16_t buffer[24];
    // toString() copies the text before the local buffer goes.
    return CreditText(aSeconds, buffer).toString();
}

// Any negative count stands for no limit.
QString DaysText(qint32 aDays) { return aDays < 0 ? QStringLiteral("Infini") : QString::number(aDays); }

QString DateText(double aDays, bool aDash) {
    if (aDash && aDays == 0)
        return QStringLiteral("-");
    return ZYRDateTime::DateTimeToStr(ZYRDateTime::FromDays(aDays));
}

void MoveGauge(QProgressBar *aGauge, int aDone, int aTotal) {
    // A maximum of 0 would turn the bar into a busy indicator, so an empty job gets 1. The value
    // is capped because QProgressBar ignores one above its maximum.
    aGauge->setMaximum(qMax(aTotal, 1));
    aGauge->setValue(qMin(aDone, qMax(aTotal, 1)));
    // Paints at once, so the bar moves even while a long loop keeps events waiting.
    if (aGauge->isVisible())
        aGauge->repaint();
}

} // namespace ZYRConsoleLists
