#pragma once
// The tickets page ("Tickets de crédit").
#include "ZYRConsolePage.h"

class TTabSheetTickets : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetTickets(TfrmServer *aServer, QWidget *aParent = nullptr);
};
