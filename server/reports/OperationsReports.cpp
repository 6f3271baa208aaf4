/*
 * Turns rows of cash operations into reports built of stacked bands. Each report moves its rows
 * into a shared TRows, describes its bands (column labels, group headers and footers, detail,
 * totals) and hands them with the row count to TZYRBandedReport. The paint functions receive a
 * TZYRBandContext that tells them which row or range of rows to draw, and they hold the shared
 * rows, so they can still draw after Prepare has returned. Totals come from running sums made once
 * in Share.
 */
#include "OperationsReports.h"

#include "ZYRDateTime.h"
#include "ZYRReportLayout.h"

#include <QPainter>

#include <memory>
#include <vector>

namespace {

// Columns across the 180 mm between the margins (tenths of a millimetre).
constexpr int c_ColRubric = 0, c_ColOperation = 380, c_ColValue = 1100, c_ColDate = 1400, c_ColEnd = 1800;
// Height of one line of text (5 mm): the default height in Text and the step between the two lines
// of EmployeeLines.
constexpr int c_Line = 50;

// Keeps the rows with their running sums, so that the total of a range is one subtraction. Amounts
// 5, 7 and 3 give Sums 0, 5, 12, 15, and Total(1, 2) is 15 - 5 = 10.
struct TRows {
    TZYRReportRows Rows;
    std::vector<qint64> Sums; // Sums[i]: total of rows before i
    // First and Last are both included. A negative First gives 0 before Last or Sums is looked at.
    qint64 Total(int First, int Last) const { return First < 0 ? 0 : Sums[size_t(Last) + 1] - Sums[size_t(First)]; }
};

// The result is const because Sums is computed here once: a row changed later would no longer
// agree with the totals.
std::shared_ptr<const TRows> Share(TZYRReportRows &&Rows) {
    auto rows = std::make_shared<TRows>();
    rows->Rows = std::move(Rows);
    const int count = rows->Rows.Count();
    // One entry more than there are rows, since Total reads Sums[Last + 1] even for the last row.
    // Without rows a single 0 remains.
    rows->Sums.resize(size_t(count) + 1, 0);
    for (int i = 0; i < count; ++i)
        rows->Sums[size_t(i) + 1] = rows->Sums[size_t(i)] + rows->Rows.Amount(i);
    return rows;
}

QString DateText(double Days) { return ZYRDateTime::DateTimeToStr(ZYRDateTime::FromDays(Days)); }
QString Money(qint64 Amount) { return QString::number(Amount); }

// Left and Right count from the band's left edge, Top from its upper edge. Vertical centring is
// added here, so Align need only give the horizontal part.
void Text(QPainter &P, const QRect &Band, int Left, int Right, const QString &Value,
          Qt::Alignment Align = Qt::AlignLeft, int Top = 0, int Height = c_Line) {
    P.drawText(QRect(Band.left() + Left, Band.top() + Top, Right - Left, Height), int(Align | Qt::AlignVCenter),
               Value);
}

// The pen stays set after the line is drawn, and text drawn next on the same painter takes its
// black.
void Rule(QPainter &P, const QRect &Band, int Y) {
    P.setPen(QPen(Qt::black, 3));
    P.drawLine(Band.left(), Band.top() + Y, Band.right(), Band.top() + Y);
}

TZYRReportBand Band(int Height, TZYRBandPaint Paint) {
    TZYRReportBand b;
    b.Height = Height;
    b.Paint = std::move(Paint);
    return b;
}

// Page numbers at the foot of every page (the number alone on a first page
// shown while the rest of the rows are read).
TZYRReportBand PageFooter() {
    return Band(c_Line, [](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        P.setFont(ZYRReportFont(8));
        Text(P, R, 0, c_ColEnd,
             C.PageCount > 0 ? QStringLiteral("Page %1 / %2").arg(C.Page).arg(C.PageCount)
                             : QStringLiteral("Page %1").arg(C.Page),
             Qt::AlignRight);
    });
}

// The date, operation and value of one row.
TZYRReportBand Detail(const std::shared_ptr<const TRows> &Rows) {
    // Capturing the pointer by value keeps the rows alive as long as the band's paint function
    // exists.
    return Band(c_Line, [Rows](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        const TZYRReportRows &r = Rows->Rows;
        P.setFont(ZYRReportFont(9));
        Text(P, R, c_ColOperation, c_ColValue - 40, r.Label(C.Row));
        // The amount ends 6 mm before the date column, so that right-aligned digits do not touch
        // the date.
        Text(P, R, c_ColValue, c_ColDate - 60, Money(r.Amount(C.Row)), Qt::AlignRight);
        Text(P, R, c_ColDate, c_ColEnd, DateText(r.Date(C.Row)));
    });
}

TZYRReportBand Labels(bool WithRubric) {
    return Band(70, [WithRubric](QPainter &P, const QRect &R, const TZYRBandContext &) {
        P.setFont(ZYRReportFont(9, true));
        if (WithRubric)
            Text(P, R, c_ColRubric, c_ColOperation, QStringLiteral(" Rubrique"));
        Text(P, R, c_ColOperation, c_ColValue, QStringLiteral(" Opération"));
        Text(P, R, c_ColValue, c_ColDate - 60, QStringLiteral("Valeur "), Qt::AlignRight);
        Text(P, R, c_ColDate, c_ColEnd, WithRubric ? QStringLiteral("Date ") : QStringLiteral(" Date "));
        // The band is 70 high, so the line lies just above its lower edge, under the captions.
        Rule(P, R, 65);
    });
}

// "Nom de l'employé :" and "Groupe d'utilisateurs :" of a group's first row.
void EmployeeLines(QPainter &P, const QRect &R, const TZYRReportRows::TCashier &Row) {
    P.setFont(ZYRReportFont(10, true));
    // The two lines fill 20 to 70 and 70 to 120 from the top; bands that call this need at least
    // 120 of height.
    Text(P, R, 0, 500, QStringLiteral("Nom de l'employé :"), Qt::AlignLeft, 20);
    Text(P, R, 0, 500, QStringLiteral("Groupe d'utilisateurs :"), Qt::AlignLeft, 20 + c_Line);
    P.setFont(ZYRReportFont(10));
    Text(P, R, 520, c_ColEnd, Row.Name, Qt::AlignLeft, 20);
    Text(P, R, 520, c_ColEnd, Row.GroupName, Qt::AlignLeft, 20 + c_Line);
}

// Serves both as a group footer and as the summary of a whole report: the range to add up comes
// from the context, not from the caller.
TZYRReportBand TotalBand(const std::shared_ptr<const TRows> &Rows, const QString &Caption) {
    return Band(90, [Rows, Caption](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        Rule(P, R, 10);
        P.setFont(ZYRReportFont(10, true));
        Text(P, R, c_ColRubric, c_ColValue - 40, Caption, Qt::AlignLeft, 20, 60);
        Text(P, R, c_ColValue, c_ColDate - 60, Money(Rows->Total(C.First, C.Last)), Qt::AlignRight, 20, 60);
    });
}

} // namespace

void TfrmCashesReport::Prepare(TZYRReportDocument &Document, TZYRReportRows Rows) const {
    const auto rows = Share(std::move(Rows));
    // Copied to a local because the footer's paint function needs it later, when this object may
    // have changed or be gone.
    const bool detailed = Detailed;
    TZYRBandedReport report;
    if (detailed)
        report.ColumnLabels = Labels(true);
    // Sized before the references below are taken; growing Groups afterwards could leave them
    // dangling.
    report.Groups.resize(2);

    TZYRReportGroup &till = report.Groups[0];
    till.Key = [rows](int Row) { return qint64(rows->Rows.TillIndex(Row)); };
    // The height is used up exactly: employee lines to 120, then the period from 30 + 2 * 50 = 130
    // over 70, down to 200.
    till.Header = Band(200, [rows](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        EmployeeLines(P, R, rows->Rows.Cashier(C.Row));
        const TZYRReportRows::TTill &t = rows->Rows.Till(C.Row);
        P.setFont(ZYRReportFont(11, true));
        Text(P, R, 0, c_ColEnd,
             QStringLiteral("CAISSE DU    ") + DateText(t.Start) + QStringLiteral("    AU    ") + DateText(t.End),
             Qt::AlignHCenter, 30 + 2 * c_Line, 70);
    });
    till.Footer = TotalBand(rows, QStringLiteral("Total de caisse"));

    TZYRReportGroup &rubric = report.Groups[1];
    rubric.Key = [rows](int Row) { return qint64(rows->Rows.RubricIndex(Row)); };
    if (detailed)
        rubric.Header = Band(60, [rows](QPainter &P, const QRect &R, const TZYRBandContext &C) {
            P.setFont(ZYRReportFont(10, true, true));
            Text(P, R, c_ColRubric, c_ColValue, rows->Rows.Rubric(C.Row).Label, Qt::AlignLeft, 5);
        });
    rubric.Footer = Band(60, [rows, detailed](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        P.setFont(ZYRReportFont(9, true));
        Text(P, R, c_ColRubric, c_ColOperation, QStringLiteral("Total rubrique"));
        // The short form has no rubric header, so the label goes beside the total. It is read from
        // the first row of the range, as the rows of a rubric share it.
        if (!detailed)
            Text(P, R, c_ColOperation, c_ColValue - 40, rows->Rows.Rubric(C.First).Label);
        Text(P, R, c_ColValue, c_ColDate - 60, Money(rows->Total(C.First, C.Last)), Qt::AlignRight);
    });
    if (detailed)
        report.Detail = Detail(rows);
    report.PageFooter = PageFooter();
    Document.SetTitle(c_Caption);
    // The count comes from the shared rows, because the parameter Rows was emptied by the move at
    // the top.
    report.Prepare(Document, rows->Rows.Count());
}

void TfrmCashiersReport::Prepare(TZYRReportDocument &Document, TZYRReportRows Rows) const {
    const auto rows = Share(std::move(Rows));
    TZYRBandedReport report;
    report.ColumnLabels = Labels(false);
    report.Groups.resize(1);
    TZYRReportGroup &cashier = report.Groups[0];
    // One group level: a change of cashier index separates one cashier's rows and total from the
    // next.
    cashier.Key = [rows](int Row) { return qint64(rows->Rows.CashierIndex(Row)); };
    cashier.Header = Band(140, [rows](QPainter &P, const QRect &R, const TZYRBandContext &C) {
        EmployeeLines(P, R, rows->Rows.Cashier(C.Row));
    });
    cashier.Footer = TotalBand(rows, QStringLiteral("Total de caisse"));
    report.Detail = Detail(rows);
    report.PageFooter = PageFooter();
    Document.SetTitle(c_Caption);
    report.Prepare(Document, rows->Rows.Count());
}

void TfrmPeriodsReport::Prepare(TZYRReportDocument &Document, TZYRReportRows Rows) const {
    Plan(Document, std::move(Rows), false);
}

bool TfrmPeriodsReport::PrepareFirstPage(TZYRReportDocument &Document, TZYRReportRows FirstRows) const {
    return Plan(Document, std::move(FirstRows), true);
}

// Builds the same bands for the full report and for the first page alone, so both look alike;
// RowsFollow is the one difference passed on to the layout.
bool TfrmPeriodsReport::Plan(TZYRReportDocument &Document, TZYRReportRows Rows, bool RowsFollow) const {
    const auto rows = Share(std::move(Rows));
    // The title is copied for the paint function, which then does not depend on this object or on
    // later changes to QRLabelTitle.
    const QString title = QRLabelTitle;
    TZYRBandedReport report;
    report.Title = Band(120, [title](QPainter &P, const QRect &R, const TZYRBandContext &) {
        P.setFont(ZYRReportFont(13, true));
        Text(P, R, 0, c_ColEnd, title, Qt::AlignHCenter, 10, 90);
    });
    report.ColumnLabels = Labels(false);
    report.Detail = Detail(rows);
    report.Summary = TotalBand(rows, QStringLiteral("Total"));
    report.PageFooter = PageFooter();
    report.RowsFollow = RowsFollow;
    Document.SetTitle(c_Caption);
    return report.Prepare(Document, rows->Rows.Count());
}
