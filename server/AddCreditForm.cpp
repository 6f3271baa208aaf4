/*
 * Builds a titled dialog owned by the server window it serves.
 */
#include "AddCreditForm.h"

#include "ServerForm.h"

TfrmAddCredit::TfrmAddCredit(TfrmServer *aServer) : QDialog(aServer), fServer(aServer) {
    setObjectName(QStringLiteral("frmAddCredit"));
    setWindowTitle(QStringLiteral("Ajout de crédit"));
}
