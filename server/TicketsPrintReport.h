#pragma once
// The ticket printing dialog ("Impression des tickets").
#include <QDialog>

class TfrmServer;

class TfrmPrintTickets : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrintTickets(TfrmServer *aServer);

    TfrmServer *Server() const { return fServer; }

private:
    TfrmServer *fServer;
};
