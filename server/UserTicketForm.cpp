/*
 * Sets up a titled dialog that its parent, the main window, deletes.
 */
#include "UserTicketForm.h"

#include "ServerForm.h"

TfrmUserTicket::TfrmUserTicket(TfrmServer *aServer) : QDialog(aServer), fServer(aServer) {
    setObjectName(QStringLiteral("frmUserTicket"));
    setWindowTitle(QStringLiteral("Ticket"));
}
