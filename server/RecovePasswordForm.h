#pragma once
// The lost-password dialog of an account.
#include <QDialog>

class TfrmServer;

class TfrmRecovePassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRecovePassword(TfrmServer *aServer);

    TfrmServer *Server() const { return fServer; }

private:
    TfrmServer *fServer;
};
