/*
 * Lays out prepaid tickets as a grid of framed cells. Prepare copies the tickets, takes column
 * count and cell size from Grid, and gives the grid a paint function that turns one ticket into a
 * list of TLine for PaintCell to stack. Ticket codes take their own path through PaintCode, which
 * shrinks them to fit and places them letter by letter. FrameRect and TicketsPerPage use the same
 * Grid, so they agree with what is drawn.
 */
#include "TicketSheets.h"

#include "ZYRFunctions.h"
#include "ZYRReportLayout.h"

#include <QFontMetricsF>
#include <QPainter>

#include <memory>

namespace {

const QStringList c_DayNames = {QStringLiteral("Lundi"),    QStringLiteral("Mardi"),  QStringLiteral("Mercredi"),
                                QStringLiteral("Jeudi"),    QStringLiteral("Vendredi"), QStringLiteral("Samedi"),
                                QStringLiteral("Dimanche")};

// Days count from 1 (Lundi) to 7 (Dimanche). Other values give an empty name instead of reading
// outside the list.
QString DayName(int Day) { return Day >= 1 && Day <= 7 ? c_DayNames[Day - 1] : QString(); }

// One line of text in a cell. Points sets both the font size and the height the line takes in the
// stack.
struct TLine {
    QString Text;
    double Points;
    bool Bold;
    bool Italic;
    bool Code = false; // a ticket code: fitted to the width, letter by letter
};

constexpr int c_FramePen = 4;

// Layout must already be within 0 to 2: a value such as 5 would mix three columns with the lowest
// cell height. The callers clamp it first.
TZYRReportGrid Grid(int Layout) {
    TZYRReportGrid grid;
    grid.Columns = ZYRTicketSheets::Columns(Layout);
    grid.Spacing = 20;
    // The gaps between columns are taken off before dividing. If 1800 lies between the margins,
    // three columns get (1800 - 40) / 3 = 586 and four get (1800 - 60) / 4 = 435; a remainder
    // stays unused.
    const int width = (c_ReportA4Portrait.width() - grid.Margins.left() - grid.Margins.right() -
                       (grid.Columns - 1) * grid.Spacing) / grid.Columns;
    grid.CellSize = QSize(width, Layout == 0 ? 640 : Layout == 1 ? 420 : 330);
    return grid;
}

// The inset of 5 is more than half the frame pen (2), so the stroke stays within its own cell.
QRect Frame(const QRect &Cell) { return Cell.adjusted(5, 5, -5, -5); }

// The advance of each letter of Text in Font (a letter outside the basic
// plane keeps its two halves together).
QList<QPair<QString, qreal>> Letters(const QString &Text, const QFont &Font, qreal &Width) {
    const QFontMetricsF metrics(Font);
    QList<QPair<QString, qreal>> letters;
    // Reset here because PaintCode passes the same variable again after each change of font size.
    Width = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // A high surrogate takes the next unit with it; one at the very end of the text counts
        // alone.
        const qsizetype n = Text.at(i).isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
        const QString letter = Text.mid(i, n);
        const qreal advance = metrics.horizontalAdvance(letter);
        letters.append({letter, advance});
        Width += advance;
        i += n - 1;
    }
    return letters;
}

// A code prints whole and as its plain letters, whatever its length: the
// font shrinks until the code fits the width, and each letter is drawn by
// itself at its own advance, so no font or printer can join letters into
// a ligature ("fi" stays "f" and "i" when the code is copied from a file).
void PaintCode(QPainter &P, const QRect &Rect, const QString &Code, QFont Font) {
    // The flag is added to the strategy the font already has. With kerning off too, the letter
    // advances add up to the width that is drawn.
    Font.setStyleStrategy(QFont::StyleStrategy(Font.styleStrategy() | QFont::PreferNoShaping));
    Font.setKerning(false);
    qreal width = 0;
    QList<QPair<QString, qreal>> letters = Letters(Code, Font, width);
    // Room for rounding on devices of another resolution.
    const qreal room = Rect.width() * 0.97;
    // Scales by the ratio of room to width, but by at least one pixel, so each round makes
    // progress. At 50 pixels, a width of 600 and room for 500 give 41. The loop also ends at one
    // pixel or after 64 rounds.
    for (int guard = 0; width > room && Font.pixelSize() > 1 && guard < 64; ++guard) {
        const int size = qMax(1, qMin(Font.pixelSize() - 1, int(Font.pixelSize() * room / width)));
        Font.setPixelSize(size);
        letters = Letters(Code, Font, width);
    }
    P.setFont(Font);
    const QFontMetricsF metrics(Font);
    qreal x = Rect.left() + (Rect.width() - width) / 2;
    // Centres ascent plus descent in the height. With height 66, ascent 40 and descent 10 the
    // baseline is 48 down, and the text runs from 8 to 58.
    const qreal baseline = Rect.top() + (Rect.height() + metrics.ascent() - metrics.descent()) / 2;
    for (const auto &letter : letters) {
        P.drawText(QPointF(x, baseline), letter.first);
        x += letter.second;
    }
}

// Stacks the lines of a cell from its top, centred, in a frame.
void PaintCell(QPainter &P, const QRect &Cell, const QList<TLine> &Lines) {
    P.setPen(QPen(Qt::black, c_FramePen));
    P.drawRect(Frame(Cell));
    const QRect inner = Cell.adjusted(25, 20, -25, -20);
    int y = inner.top();
    for (const TLine &line : Lines) {
        // Points become tenths of a millimetre (254 / 72), with 35% added for line spacing: 14
        // points give 67. An empty text still takes its height.
        const int height = qRound(line.Points * 254 / 72.0 * 1.35);
        const QRect rect(inner.left(), y, inner.width(), height);
        if (line.Code) {
            PaintCode(P, rect, line.Text, ZYRReportFont(line.Points, line.Bold, line.Italic));
        } else {
            P.setFont(ZYRReportFont(line.Points, line.Bold, line.Italic));
            P.drawText(rect, int(Qt::AlignHCenter | Qt::AlignVCenter), line.Text);
        }
        y += height;
    }
}

} // namespace

// Day numbers 1 and 5 with hours 8 and 18 and 30 days give "Valable 30 jours de Lundi 8h à
// Vendredi 18h". Hours have no leading zero.
QString ZYRTicketSheets::ValidityText(const TZYRTicketSheetRow &Ticket) {
    return QStringLiteral("Valable ") + QString::number(Ticket.DaysAllowed) + QStringLiteral(" jours de ") +
           DayName(Ticket.StartDay) + QLatin1Char(' ') + QString::number(Ticket.StartHour) + QLatin1Char('h') +
           QStringLiteral(" à ") + DayName(Ticket.EndDay) + QLatin1Char(' ') + QString::number(Ticket.EndHour) +
           QLatin1Char('h');
}

int ZYRTicketSheets::Columns(int Layout) { return Layout == 2 ? 4 : 3; }

int ZYRTicketSheets::TicketsPerPage(int Layout) { return Grid(qBound(0, Layout, 2)).CellsPerPage(); }

QRect ZYRTicketSheets::FrameRect(int Layout, int Index) { return Frame(Grid(qBound(0, Layout, 2)).CellRect(Index)); }

void ZYRTicketSheets::Prepare(TZYRReportDocument &Document, int Layout, const QList<TZYRTicketSheetRow> &Tickets,
                              const TZYRTicketCompanyTexts &Company, const QString &PersonalMessage) {
    const int layout = qBound(0, Layout, 2);
    const auto tickets = std::make_shared<const QList<TZYRTicketSheetRow>>(Tickets);
    TZYRReportGrid grid = Grid(layout);
    grid.PaintCell = [tickets, layout, Company, PersonalMessage](QPainter &P, const QRect &Cell, int Index) {
        // Index counts through the whole batch, not from the start of each page, unlike the Index
        // of FrameRect.
        const TZYRTicketSheetRow &t = (*tickets)[Index];
        const QString credit = CreditFormatted(t.Credit);
        const QString number = QStringLiteral("N° %1").arg(t.TicketID);
        const QString price = QString::number(t.Cost) + QLatin1Char('F');
        QList<TLine> lines;
        switch (layout) {
        case 0:
            // These nine lines add up to 405 of the 600 available inside the cell. PaintCell does
            // not check the sum, so added lines or larger fonts must be worked out against the
            // cell height in Grid.
            lines = {{credit, 13, true, false},
                     {number, 10, true, false},
                     {t.Code, 14, true, false, true},
                     {price, 12, true, false},
                     {ValidityText(t), 7, false, false},
                     {Company.CompanyName, 9, false, false},
                     {Company.CompanyLine(), 7, false, false},
                     {PersonalMessage, 7, false, false},
                     {ZYRTicketSheets::c_VendorLine, 6, false, true}};
            break;
        case 1:
            lines = {{credit, 12, true, false},   {number, 9, true, false},
                     {t.Code, 13, true, false, true},   {price, 11, true, false},
                     {Company.CompanyName, 8, false, false}, {ValidityText(t), 7, false, false}};
            break;
        default:
            // Layout 2, the one value left after clamping. Credit and price share a line to save
            // height.
            lines = {{credit + QStringLiteral(" / ") + price, 9, true, false},
                     {number, 8, false, false},
                     {Company.CompanyName, 7, false, false},
                     {t.HourFormulaName, 7, false, false},
                     {t.Code, 11, true, false, true},
                     {ZYRTicketSheets::c_ProductLabel, 6, false, true}};
            break;
        }
        PaintCell(P, Cell, lines);
    };
    Document.SetTitle(QStringLiteral("Tickets"));
    grid.Prepare(Document, int(Tickets.size()));
    Document.SetPrivate(true);
}
