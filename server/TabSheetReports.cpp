/*
 * Adds only the name TabSheetReports to what TZYRConsolePage provides.
 */
#include "TabSheetReports.h"

TTabSheetReports::TTabSheetReports(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetReports"), aParent) {}
