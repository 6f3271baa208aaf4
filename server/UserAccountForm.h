/*
 * Declares a dialog that keeps a plain, non-owning pointer to its main window.
 */
#pragma once
// The account details dialog.
#include <QDialog>

class TfrmServer;

class TFrmUserAccount : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUserAccount(TfrmServer *aServer);

    TfrmServer *Server() const { return fServer; }

private:
    TfrmServer *fServer;
};
