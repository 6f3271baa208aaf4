/*
 * Adds only the name TabSheetSells to what TZYRConsolePage provides.
 */
#include "TabSheetSells.h"

TTabSheetSells::TTabSheetSells(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetSells"), aParent) {}
