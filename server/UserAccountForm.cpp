/*
 * Sets up a titled dialog, owned by the main window through Qt parenting.
 */
#include "UserAccountForm.h"

#include "ServerForm.h"

TFrmUserAccount::TFrmUserAccount(TfrmServer *aServer) : QDialog(aServer), fServer(aServer) {
    setObjectName(QStringLiteral("frmUserAccount"));
    setWindowTitle(QStringLiteral("Compte utilisateur"));
}
