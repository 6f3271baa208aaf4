/*
 * Adds only the name TabSheetUsersGroups to what TZYRConsolePage provides.
 */
#include "TabSheetUsersGroups.h"

TTabSheetUsersGroups::TTabSheetUsersGroups(TfrmServer *aServer, QWidget *aParent)
    : TZYRConsolePage(aServer, QStringLiteral("TabSheetUsersGroups"), aParent) {}
