#include "TicketSheets.h"

#include "ZYRFunctions.h"
#include "ZYRReportLayout.h"

#include <QPainter>

#include <memory>

namespace {

const QStringList c_DayNames = {QStringLiteral("Lundi"),    QStringLiteral("Mardi"),  QStringLiteral("Mercredi"),
                                QStringLiteral("Jeudi"),    QStringLiteral("Vendredi"), QStringLiteral("Samedi"),
                                QStringLiteral("Dimanche")};

QString DayName(int Day) { return Day >= 1 && Day <= 7 ? c_DayNames[Day - 1] : QString(); }

struct TLine {
    QString Text;
    double Points;
    bool Bold;
    bool Italic;
};

// Stacks the lines of a cell from its top, centred, in a frame.
void PaintCell(QPainter &P, const QRect &Cell, const QList<TLine> &Lines) {
    P.setPen(QPen(Qt::black, 4));
    P.drawRect(Cell.adjusted(5, 5, -5, -5));
    const QRect inner = Cell.adjusted(25, 20, -25, -20);
    int y = inner.top();
    for (const TLine &line : Lines) {
        const int height = qRound(line.Points * 254 / 72.0 * 1.35);
        P.setFont(ZYRReportFont(line.Points, line.Bold, line.Italic));
        P.drawText(QRect(inner.left(), y, inner.width(), height), int(Qt::AlignHCenter | Qt::AlignVCenter),
                   line.Text);
        y += height;
    }
}

} // namespace

QString ZYRTicketSheets::ValidityText(const TZYRTicketSheetRow &Ticket) {
    return QStringLiteral("Valable ") + QString::number(Ticket.DaysAllowed) + QStringLiteral(" jours de ") +
           DayName(Ticket.StartDay) + QLatin1Char(' ') + QString::number(Ticket.StartHour) + QLatin1Char('h') +
           QStringLiteral(" à ") + DayName(Ticket.EndDay) + QLatin1Char(' ') + QString::number(Ticket.EndHour) +
           QLatin1Char('h');
}

int ZYRTicketSheets::Columns(int Layout) { return Layout == 2 ? 4 : 3; }

void ZYRTicketSheets::Prepare(TZYRReportDocument &Document, int Layout, const QList<TZYRTicketSheetRow> &Tickets,
                              const TZYRTicketCompanyTexts &Company, const QString &PersonalMessage) {
    const int layout = qBound(0, Layout, 2);
    const auto tickets = std::make_shared<const QList<TZYRTicketSheetRow>>(Tickets);
    TZYRReportGrid grid;
    grid.Columns = Columns(layout);
    grid.Spacing = 20;
    const int width = (c_ReportA4Portrait.width() - grid.Margins.left() - grid.Margins.right() -
                       (grid.Columns - 1) * grid.Spacing) / grid.Columns;
    grid.CellSize = QSize(width, layout == 0 ? 640 : layout == 1 ? 420 : 330);
    grid.PaintCell = [tickets, layout, Company, PersonalMessage](QPainter &P, const QRect &Cell, int Index) {
        const TZYRTicketSheetRow &t = (*tickets)[Index];
        const QString credit = CreditFormatted(t.Credit);
        const QString number = QStringLiteral("N° %1").arg(t.TicketID);
        const QString price = QString::number(t.Cost) + QLatin1Char('F');
        QList<TLine> lines;
        switch (layout) {
        case 0:
            lines = {{credit, 13, true, false},
                     {number, 10, true, false},
                     {t.Code, 14, true, false},
                     {price, 12, true, false},
                     {ValidityText(t), 7, false, false},
                     {Company.CompanyName, 9, false, false},
                     {Company.CompanyLine(), 7, false, false},
                     {PersonalMessage, 7, false, false},
                     {ZYRTicketSheets::c_VendorLine, 6, false, true}};
            break;
        case 1:
            lines = {{credit, 12, true, false},   {number, 9, true, false},
                     {t.Code, 13, true, false},   {price, 11, true, false},
                     {Company.CompanyName, 8, false, false}, {ValidityText(t), 7, false, false}};
            break;
        default:
            lines = {{credit + QStringLiteral(" / ") + price, 9, true, false},
                     {number, 8, false, false},
                     {Company.CompanyName, 7, false, false},
                     {t.HourFormulaName, 7, false, false},
                     {t.Code, 11, true, false},
                     {ZYRTicketSheets::c_ProductLabel, 6, false, true}};
            break;
        }
        PaintCell(P, Cell, lines);
    };
    Document.SetTitle(QStringLiteral("Tickets"));
    grid.Prepare(Document, int(Tickets.size()));
    Document.SetPrivate(true);
}
