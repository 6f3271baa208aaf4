#pragma once
// The cash-desk page ("Caisse / Ventes").
#include "ZYRConsolePage.h"

class TTabSheetSells : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetSells(TfrmServer *aServer, QWidget *aParent = nullptr);
};
