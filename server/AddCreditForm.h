#pragma once
// The credit and bonus dialog.
#include <QDialog>

class TfrmServer;

class TfrmAddCredit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddCredit(TfrmServer *aServer);

    TfrmServer *Server() const { return fServer; }

private:
    TfrmServer *fServer;
};
