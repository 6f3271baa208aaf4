/*
 * Adds only the name TabSheetDatabase to what TZYRConsolePage provides.
 */
#include "TabSheetDatabase.h"

TTabSheetDatabase::TTabSheetDatabase(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetDatabase"), aParent) {}
