/*
 * Adds only the name TabSheetTarifications to what TZYRConsolePage provides.
 */
#include "TabSheetTarifications.h"

TTabSheetTarifications::TTabSheetTarifications(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetTarifications"), aParent) {}
