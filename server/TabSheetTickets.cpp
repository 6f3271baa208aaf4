/*
 * Adds only the name TabSheetTickets to what TZYRConsolePage provides.
 */
#include "TabSheetTickets.h"

TTabSheetTickets::TTabSheetTickets(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetTickets"), aParent) {}
