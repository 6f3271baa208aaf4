/*
 * Adds only the name TabSheetAccounts to what TZYRConsolePage provides.
 */
#include "TabSheetAccounts.h"

TTabSheetAccounts::TTabSheetAccounts(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetAccounts"), aParent) {}
