/*
 * Names and titles a dialog whose Qt parent, the main window, deletes it.
 */
#include "TicketsPrintReport.h"

#include "ServerForm.h"

TfrmPrintTickets::TfrmPrintTickets(TfrmServer *aServer) : QDialog(aServer), fServer(aServer) {
    setObjectName(QStringLiteral("frmPrintTickets"));
    setWindowTitle(QStringLiteral("Impression des tickets"));
}
