#pragma once
// The workstation settings page ("Configuration des modules clients").
#include "ZYRConsolePage.h"

class TTabSheetClientsConfig : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetClientsConfig(TfrmServer *aServer, QWidget *aParent = nullptr);
};
