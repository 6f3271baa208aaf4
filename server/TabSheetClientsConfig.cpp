/*
 * Adds only the name TabSheetClientsConfig to what TZYRConsolePage provides.
 */
#include "TabSheetClientsConfig.h"

TTabSheetClientsConfig::TTabSheetClientsConfig(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetClientsConfig"), aParent) {}
