#pragma once
// The groups page ("Groupes d'utilisateurs").
#include "ZYRConsolePage.h"

class TTabSheetUsersGroups : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetUsersGroups(TfrmServer *aServer, QWidget *aParent = nullptr);
};
