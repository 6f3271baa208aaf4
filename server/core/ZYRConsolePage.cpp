#include "ZYRConsolePage.h"

TZYRConsolePage::TZYRConsolePage(TfrmServer *aServer, const QString &aName, QWidget *aParent)
    : QWidget(aParent), fServer(aServer) {
    setObjectName(aName);
}
