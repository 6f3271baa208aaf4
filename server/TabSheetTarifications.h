#pragma once
// The price setup page ("Tarification et ventes").
#include "ZYRConsolePage.h"

class TTabSheetTarifications : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetTarifications(TfrmServer *aServer, QWidget *aParent = nullptr);
};
