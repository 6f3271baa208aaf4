#pragma once
// The lost-password dialog of an account.
#include <QDialog>

class TfrmServer;

class TfrmRecovePassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRecovePassword(TfrmServer *aServer);

    TfrmServer *Server() const { return fServer; }
    // The account name the dialog starts with (the login window's).
    QString AccountName() const { return fAccountName; }
    void SetAccountName(const QString &aName) { fAccountName = aName; }

private:
    TfrmServer *fServer;
    QString fAccountName;
};
