#pragma once
// The reports page ("Etats").
#include "ZYRConsolePage.h"

class TTabSheetReports : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetReports(TfrmServer *aServer, QWidget *aParent = nullptr);
};
