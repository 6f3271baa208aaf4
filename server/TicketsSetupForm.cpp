/*
 * Names and titles a dialog that the main window owns as Qt parent.
 */
#include "TicketsSetupForm.h"

#include "ServerForm.h"

TfrmTicketsSetup::TfrmTicketsSetup(TfrmServer *aServer) : QDialog(aServer), fServer(aServer) {
    setObjectName(QStringLiteral("frmTicketsSetup"));
    setWindowTitle(QStringLiteral("Création de tickets"));
}
