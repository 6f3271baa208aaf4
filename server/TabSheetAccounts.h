#pragma once
// The accounts page ("Comptes d'utilisateurs").
#include "ZYRConsolePage.h"

class TTabSheetAccounts : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetAccounts(TfrmServer *aServer, QWidget *aParent = nullptr);
};
