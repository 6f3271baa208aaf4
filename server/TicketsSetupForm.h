#pragma once
// The ticket batch dialog ("Création de tickets").
#include <QDialog>

class TfrmServer;

class TfrmTicketsSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTicketsSetup(TfrmServer *aServer);

    TfrmServer *Server() const { return fServer; }

private:
    TfrmServer *fServer;
};
