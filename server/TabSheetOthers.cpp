/*
 * Adds only the name TabSheetOthers to what TZYRConsolePage provides.
 */
#include "TabSheetOthers.h"

TTabSheetOthers::TTabSheetOthers(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetOthers"), aParent) {}
