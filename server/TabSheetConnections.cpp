/*
 * Adds only the name TabSheetConnections to what TZYRConsolePage provides.
 */
#include "TabSheetConnections.h"

TTabSheetConnections::TTabSheetConnections(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetConnections"), aParent) {}
