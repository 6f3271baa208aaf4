#pragma once
// The connections page ("Connections au serveur"): the workstations connected to the console.
#include "ZYRConsolePage.h"

class TTabSheetConnections : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetConnections(TfrmServer *aServer, QWidget *aParent = nullptr);
};
