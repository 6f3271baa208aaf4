#pragma once
// The three ticket-sheet layouts of the print dialog, as grid documents
// (A4 portrait, framed cells never split across pages):
//  0 "Formule 1 [Grand]"  three per row, every text;
//  1 "Formule 2 [Moyen]"  three per row, no company line or message;
//  2 "Formule 3 [Réduit]" four per row, short form.
#include "ZYRDataBase.h"
#include "ZYRReportDocument.h"

#include <QList>
#include <QRect>
#include <QString>

// Company texts of the console settings, as the sheets print them.
struct TZYRTicketCompanyTexts {
    QString CompanyName;
    QString BP;     // "BP:" + box, or empty
    QString Phone;  // "Tel:" + number, or empty
    QString Email;  // "e-mail:" + address, or empty
    // BP text + " " + phone text + " " + e-mail text.
    QString CompanyLine() const { return BP + QLatin1Char(' ') + Phone + QLatin1Char(' ') + Email; }
};

namespace ZYRTicketSheets {
inline const QString c_VendorLine = QStringLiteral("Ticket prépayé - temps de connexion Internet");
inline const QString c_ProductLabel = QStringLiteral("Ticket Internet");

// "Valable " + days + " jours de " + start day + " " + hour + "h à " + end day + " " + hour + "h".
QString ValidityText(const TZYRTicketSheetRow &Ticket);
// Columns of a layout (3, 3 or 4).
int Columns(int Layout);
// Tickets on one page of a layout.
int TicketsPerPage(int Layout);
// The frame of ticket Index (on its page) in tenths of a millimetre from
// the page's corner; every text of the ticket prints inside it.
QRect FrameRect(int Layout, int Index);
// Lays out the tickets; the document is private (it holds ticket codes).
void Prepare(TZYRReportDocument &Document, int Layout, const QList<TZYRTicketSheetRow> &Tickets,
             const TZYRTicketCompanyTexts &Company, const QString &PersonalMessage);
} // namespace ZYRTicketSheets
