#pragma once
// One-shot refreshes of a console's list of workstation connections from a
// server connection. Each object runs its RefreshView once on the main
// thread (list views are touched only there), then frees itself; several
// queued refreshes run one after the other.
//
// The list has nine columns: the caption (host) and the sub-items address,
// user, number, type, session, current credit, total credit, start date.
// The image index tells the state: 0 session open, 1 user connection open
// without a session, 2 no user connection, 3 the workstation reported its
// shutdown.
//
// A slot's own row is the row whose Data is the slot; linking row i and
// slot i sets the row's Data to the slot and the slot's ListItem to the
// list. A connected slot that has no row is left out of the refresh.
#include <QObject>
#include <QPointer>

class TZYRCustomServerConnection;
class TZYRListViewModel;
class TZYRServerClientConnection;

// Column numbers of the list.
enum TZYRConnectionsColumn : int {
    ccHost, ccAddress, ccUser, ccNumber, ccType, ccSession, ccCredit, ccTotalCredit, ccStartDate
};

class TZYRCustomRefreshConnectionsView : public QObject {
public:
    // Raises "Objet vue liste invalide" without a list, "Objet serveur
    // invalide" without a server connection; nothing is started then.
    // Unless CreateSuspended, the refresh is queued at once; a suspended one
    // waits for Start (and belongs to its creator until then).
    TZYRCustomRefreshConnectionsView(TZYRListViewModel *aListView, bool CreateSuspended,
                                     TZYRCustomServerConnection *aServer);

    // Queues the refresh to the main thread; the object frees itself once
    // it has run. Starting twice does nothing more.
    void Start();
    // Runs the refresh now (on the main thread), any error ending it.
    void Execute();
    virtual void RefreshView() = 0;

protected:
    // The n-th connected slots in slot order.
    QList<TZYRServerClientConnection *> ActiveConnections() const;

    QPointer<TZYRListViewModel> fListView;
    QPointer<TZYRCustomServerConnection> fServer;

private:
    bool fStarted = false;
};

// The whole view, each slot through its own row.
class TZYRRefreshConnectionsView : public TZYRCustomRefreshConnectionsView {
public:
    using TZYRCustomRefreshConnectionsView::TZYRCustomRefreshConnectionsView;
    void RefreshView() override;
};

// User columns and image; row k for the k-th connected slot.
class TZYRRefreshConnectionsView_UserCnn : public TZYRCustomRefreshConnectionsView {
public:
    using TZYRCustomRefreshConnectionsView::TZYRCustomRefreshConnectionsView;
    void RefreshView() override;
};

// Credit columns; row k for the k-th connected slot with an open user
// connection.
class TZYRRefreshConnectionsView_Credits : public TZYRCustomRefreshConnectionsView {
public:
    using TZYRCustomRefreshConnectionsView::TZYRCustomRefreshConnectionsView;
    void RefreshView() override;
};

// Host columns, the rest cleared; row k for the k-th connected slot, the
// rows beyond deleted.
class TZYRRefreshConnectionsView_ClientCnn : public TZYRCustomRefreshConnectionsView {
public:
    using TZYRCustomRefreshConnectionsView::TZYRCustomRefreshConnectionsView;
    void RefreshView() override;
};
