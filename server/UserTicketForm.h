/*
 * Declares a dialog whose Server() returns the window given to its constructor, not owned.
 */
#pragma once
// The ticket details dialog ("Ticket").
#include <QDialog>

class TfrmServer;

class TfrmUserTicket : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserTicket(TfrmServer *aServer);

    TfrmServer *Server() const { return fServer; }

private:
    TfrmServer *fServer;
};
