/*
 * Adds only the name TabSheetBonus to what TZYRConsolePage provides.
 */
#include "TabSheetBonus.h"

TTabSheetBonus::TTabSheetBonus(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetBonus"), aParent) {}
