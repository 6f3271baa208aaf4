/*
 * Builds a titled dialog, owned by the server window it keeps a pointer to.
 */
#include "RecovePasswordForm.h"

#include "ServerForm.h"

TfrmRecovePassword::TfrmRecovePassword(TfrmServer *aServer) : QDialog(aServer), fServer(aServer) {
    setObjectName(QStringLiteral("frmRecovePassword"));
    setWindowTitle(QStringLiteral("Récupération de mot de passe"));
}
