#pragma once
// The database administration page ("Base de données").
#include "ZYRConsolePage.h"

class TTabSheetDatabase : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetDatabase(TfrmServer *aServer, QWidget *aParent = nullptr);
};
