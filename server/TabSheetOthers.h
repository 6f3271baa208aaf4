#pragma once
// The console settings page ("Divers").
#include "ZYRConsolePage.h"

class TTabSheetOthers : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetOthers(TfrmServer *aServer, QWidget *aParent = nullptr);
};
