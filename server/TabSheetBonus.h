#pragma once
// The bonus page ("Bonus").
#include "ZYRConsolePage.h"

class TTabSheetBonus : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetBonus(TfrmServer *aServer, QWidget *aParent = nullptr);
};
