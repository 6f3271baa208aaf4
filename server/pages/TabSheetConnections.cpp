/*
 * Drives the workstation list of the console and the commands sent to the workstations in it. The
 * constructor builds two views over one model. InitPage then binds the model to the server
 * connection, fills the pop-up menu and wires actions, server events and timers. Arrivals and
 * departures pass through CountChanged, which retunes the timers to the new count, and they also
 * update the model and the settings-known table. A command on one workstation gets its slot
 * through Pick, which prefers the target frozen when the pop-up opened over the current selection;
 * the all-station commands walk a snapshot from AllTargets and check each target again before
 * using it.
 */
#include "AddCreditForm.h"
#include "TabSheetConnections.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

#include "ClientApplicationsForm.h"
#include "SendMessageForm.h"
#include "ZYRConsole.h"
#include "ZYRClientConfig.h"
#include "ZYRDataBase.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRPopup.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

using namespace ZYRMessages;

namespace {
// Prefix of the place names handed to ZYRGuard, so a guarded handler is identified as
// "TfrmServer." followed by its own name.
const QString kForm = QStringLiteral("TfrmServer.");
const QString kNoSelection = QStringLiteral("Aucune connection n'est sélectionnée");
const QString kDisplayAndExit = QStringLiteral("Display and exit");
// A burst of arrivals or departures refreshes the settings page's list once.
constexpr int c_ClientsConfigDelay = 500;

using M = TZYRConnectionsModel;

} // namespace

// Builds widgets, menus and the delay timer only. Nothing here touches the server connection or
// the console's actions and timers; InitPage does that later, so the page stays inert until
// InitPage has run.
TTabSheetConnections::TTabSheetConnections(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetConnections"), aParent) {
    fModel = new TZYRConnectionsModel(this);
    fModel->setObjectName(QStringLiteral("ConnectionsModel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fViews = new QStackedWidget(this);
    layout->addWidget(fViews);

    fReport = new QTableView(fViews);
    fReport->setObjectName(QStringLiteral("ListViewConnectionsDisplay"));
    fReport->setModel(fModel);
    fReport->setShowGrid(true);
    fReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Pick takes the first selected row as the target, which relies on no more than one row being
    // selected.
    fReport->setSelectionMode(QAbstractItemView::SingleSelection);
    fReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fReport->setWordWrap(false);
    fReport->verticalHeader()->hide();
    fReport->horizontalHeader()->setStretchLastSection(true);
    fReport->setContextMenuPolicy(Qt::CustomContextMenu);
    fViews->addWidget(fReport);

    fIcons = new QListView(fViews);
    fIcons->setObjectName(QStringLiteral("ListViewConnectionsIcons"));
    fIcons->setViewMode(QListView::IconMode);
    fIcons->setIconSize(QSize(32, 32));
    fIcons->setResizeMode(QListView::Adjust);
    fIcons->setMovement(QListView::Static);
    fIcons->setModel(fModel);
    // Both views share one selection model. This has to come after setModel on each view, because
    // setModel installs a new selection model, and Qt accepts a shared one only when both views
    // show the same model.
    fIcons->setSelectionModel(fReport->selectionModel());
    fIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fIcons->setContextMenuPolicy(Qt::CustomContextMenu);
    fViews->addWidget(fIcons);

    fPopup = new QMenu(this);
    fPopup->setObjectName(QStringLiteral("PopupMenuConnections"));
    fFormulaMenu = new QMenu(QStringLiteral("Formule horaire tickets"), fPopup);
    fFormulaMenu->setObjectName(QStringLiteral("MenuLockedHourFormula"));
    fFormulaMenu->setToolTip(QStringLiteral("formule horaire du poste pour les tickets"));
    fFormulaMenu->menuAction()->setToolTip(QStringLiteral("formule horaire du poste pour les tickets"));
    fFormulaMenu->menuAction()->setStatusTip(QStringLiteral("formule horaire du poste pour les tickets"));
    fFormulaGroup = new QActionGroup(this);
    // Exclusive, so ticking one formula unticks the previous one. PopupMenuConnectionsPopup
    // depends on this when it moves the tick away from the first entry.
    fFormulaGroup->setExclusive(true);
    fListStyle = new QAction(QStringLiteral("Vue liste"), this);
    fListStyle->setObjectName(QStringLiteral("MenuItemListStyle"));
    fIconStyle = new QAction(QStringLiteral("Vue icones"), this);
    fIconStyle->setObjectName(QStringLiteral("MenuItemIconStyle"));

    fClientsConfigRefresh = new QTimer(this);
    // Single shot: each start gives one refresh, and RefreshClientsConfigSoon has to start it
    // again for the next.
    fClientsConfigRefresh->setSingleShot(true);
    fClientsConfigRefresh->setInterval(c_ClientsConfigDelay);
}

TTabSheetConnections::~TTabSheetConnections() {
    // Read by TimerRefreshLvConnectionsTimer, which leaves the console's timer alone once
    // destruction has begun.
    fDestroying = true;
    // The console's notices go with its main window.
    ZYRGuard::Run(kForm + QStringLiteral("FormDestroy"), []() { ZYRPopup::ResetPopups(); });
}

// The plural starts at 2, as French requires: 0 and 1 both take "module client connecté", 2 takes
// "modules clients connectés".
QString TTabSheetConnections::StatusText(int aCount) {
    return QString::number(aCount) + (aCount > 1 ? QStringLiteral(" modules clients connectés au module serveur")
                                                 : QStringLiteral(" module client connecté au module serveur"));
}

// Must run once the console has its server connection, actions and timers, since all three are
// used here. The model gets its server before the events are connected, so the first arrival finds
// it bound.
void TTabSheetConnections::InitPage() {
    fModel->SetServer(Console()->ServerConnection());
    BuildPopupMenu();
    SetHandlers();
    ConnectEvents();
    ZYRGuard::Connect(Console()->TimerRefreshLvConnections(), &QTimer::timeout, this,
                      kForm + QStringLiteral("TimerRefreshLvConnectionsTimer"),
                      [this]() { TimerRefreshLvConnectionsTimer(); });
    ZYRGuard::Connect(Console()->TimerUpdateSessions(), &QTimer::timeout, this,
                      kForm + QStringLiteral("TimerUpdateSessionsTimer"), [this]() { TimerUpdateSessionsTimer(); });
    connect(fClientsConfigRefresh, &QTimer::timeout, Console(), &TZYRConsole::TellWorkstationsChanged);
    // One handler serves both views, and the view is captured because the requested position is
    // relative to that view's own viewport.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(fReport), static_cast<QAbstractItemView *>(fIcons)})
        ZYRGuard::Connect(view, &QWidget::customContextMenuRequested, this, kForm + QStringLiteral("PopupMenuConnectionsPopup"),
                          [this, view](const QPoint &aPos) {
                              // The three steps must keep this order. The target is frozen first;
                              // exec blocks until the menu closes, and a chosen action runs inside
                              // it, still seeing the frozen target; only then is the target
                              // released. Without the last step, later main-menu commands would
                              // keep aiming at the old row.
                              PopupMenuConnectionsPopup();
                              fPopup->exec(view->viewport()->mapToGlobal(aPos));
                              PopupMenuConnectionsClosed();
                          });
    Console()->ShowStatus(StatusText(0));
}

void TTabSheetConnections::PageShown() { ActionRefreshLvConnectionsExecute(); }

// Fills the menu once. Only the hour-formula submenu is rebuilt at each opening. The order of the
// calls is the order of the entries on screen.
void TTabSheetConnections::BuildPopupMenu() {
    auto add = [this](const char *aName) {
        // A name for which the console returns no action is skipped, so the menu merely lacks that
        // entry.
        if (QAction *a = Console()->Action(QString::fromLatin1(aName)))
            fPopup->addAction(a);
    };
    add("ActionSendMessage");
    add("ActionRunningApplications");
    add("ActionBreakSession");
    add("ActionBreakAllSession");
    fPopup->addSeparator();
    add("ActionStopSession");
    fPopup->addSeparator();
    add("ActionLaunchClientModule");
    add("ActionCloseClientModule");
    fPopup->addMenu(fFormulaMenu);
    fPopup->addSeparator();
    add("ActionReboot");
    add("ActionShutdown");
    add("ActionCloseClientConnection");
    fPopup->addSeparator();
    add("ActionAddCredit");
    add("ActionGiveFree");
    // Credit or bonus for the selected workstation's session.
    for (const bool bonus : {false, true})
        Console()->SetHandler(bonus ? QStringLiteral("ActionGiveFree") : QStringLiteral("ActionAddCredit"),
                             [this, bonus]() { OpenCreditDialog(bonus); });
    fPopup->addSeparator();
    add("ActionRefreshLvConnections");
    fPopup->addSeparator();
    fPopup->addAction(fListStyle);
    fPopup->addAction(fIconStyle);
    fPopup->addSeparator();
    add("ActionShortDisplayMode");
    add("ActionExtendedDisplayMode");
    // Connected to the group rather than to the entries: the entries are recreated each time the
    // menu opens, while the group lives as long as the page and reports whichever one is chosen.
    ZYRGuard::Connect(fFormulaGroup, &QActionGroup::triggered, this, kForm + QStringLiteral("OnLockedHourFormulaMIClick"),
                      [this](QAction *aItem) { OnLockedHourFormulaMIClick(aItem); });
    ZYRGuard::Connect(fListStyle, &QAction::triggered, this, kForm + QStringLiteral("MenuItemListStyleClick"),
                      [this]() { ListStyleClick(); });
    ZYRGuard::Connect(fIconStyle, &QAction::triggered, this, kForm + QStringLiteral("MenuItemIconStyleClick"),
                      [this]() { IconStyleClick(); });
}

// Binds console actions to methods of this page by action name. The two credit actions are bound
// in BuildPopupMenu instead. Stopping all sessions, closing all client modules and rebooting or
// shutting down all workstations are bound here but have no entry in the pop-up menu.
void TTabSheetConnections::SetHandlers() {
    TZYRConsole *s = Console();
    const QList<QPair<const char *, void (TTabSheetConnections::*)()>> handlers = {
        {"ActionRefreshLvConnections", &TTabSheetConnections::ActionRefreshLvConnectionsExecute},
        {"ActionBreakSession", &TTabSheetConnections::ActionBreakSessionExecute},
        {"ActionBreakAllSession", &TTabSheetConnections::ActionBreakAllSessionExecute},
        {"ActionStopSession", &TTabSheetConnections::ActionStopSessionExecute},
        {"ActionStopAllSessions", &TTabSheetConnections::ActionStopAllSessionsExecute},
        {"ActionCloseClientModule", &TTabSheetConnections::ActionCloseClientModuleExecute},
        {"ActionCloseAllClientModule", &TTabSheetConnections::ActionCloseAllClientModuleExecute},
        {"ActionLaunchClientModule", &TTabSheetConnections::ActionLaunchClientModuleExecute},
        {"ActionReboot", &TTabSheetConnections::ActionRebootExecute},
        {"ActionRebootAll", &TTabSheetConnections::ActionRebootAllExecute},
        {"ActionShutdown", &TTabSheetConnections::ActionShutdownExecute},
        {"ActionShutdownAll", &TTabSheetConnections::ActionShutdownAllExecute},
        {"ActionCloseClientConnection", &TTabSheetConnections::ActionCloseClientConnectionExecute},
        {"ActionRunningApplications", &TTabSheetConnections::ActionRunningApplicationsExecute},
        {"ActionSendMessage", &TTabSheetConnections::ActionSendMessageExecute},
        {"ActionShortDisplayMode", &TTabSheetConnections::ActionShortDisplayModeExecute},
        {"ActionExtendedDisplayMode", &TTabSheetConnections::ActionExtendedDisplayModeExecute},
    };
    // The method pointer is copied into the lambda under a new name, because the handler outlives
    // this loop and C++17 does not let a lambda capture a structured binding directly.
    for (const auto &[name, method] : handlers)
        s->SetHandler(QString::fromLatin1(name), [this, m = method]() { (this->*m)(); });
}

// Each handler runs through ZYRGuard::Connect with this page as receiver. The signals' leading
// QObject argument is dropped, as the slot alone tells which workstation is concerned.
void TTabSheetConnections::ConnectEvents() {
    TZYRServerConnection *server = Console()->ServerConnection();
    using S = TZYRServerConnection;
    ZYRGuard::Connect(server, &S::NewClientConnection, this, kForm + QStringLiteral("ZYRServerConnectionNewClientConnection"),
                      [this](QObject *, TZYRServerClientConnection *c) { OnNewClientConnection(c); });
    ZYRGuard::Connect(server, &S::ClientDisconnection, this, kForm + QStringLiteral("ZYRServerConnectionClientDisconnection"),
                      [this](QObject *, TZYRServerClientConnection *c) { OnClientDisconnection(c); });
    ZYRGuard::Connect(server, &S::ClientConnectionReady, this,
                      kForm + QStringLiteral("ZYRServerConnectionClientConnectionReady"),
                      [this](QObject *, TZYRServerClientConnection *c) { OnClientConnectionReady(c); });
    ZYRGuard::Connect(server, &S::Listen, this, kForm + QStringLiteral("ZYRServerConnectionListen"), [this]() { OnListen(); });
    ZYRGuard::Connect(server, &S::ServerConnectionClosed, this, kForm + QStringLiteral("ZYRServerConnectionServerConnectionClosed"),
                      [this]() { OnServerConnectionClosed(); });
    ZYRGuard::Connect(server, &S::WatchDog, this, kForm + QStringLiteral("ZYRServerConnectionWatchDog"), [this]() { OnWatchDog(); });
    ZYRGuard::Connect(server, &S::ClientConnectionInfoMessage, this,
                      kForm + QStringLiteral("ZYRServerConnectionClientConnectionInfoMessage"),
                      [this](QObject *, TZYRServerClientConnection *c, const QString &aMsg) {
                          OnClientConnectionInfoMessage(c, aMsg);
                      });
    ZYRGuard::Connect(server, &S::ClientAppKillResult, this, kForm + QStringLiteral("ZYRServerConnectionClientAppKillResult"),
                      [this](QObject *, TZYRServerClientConnection *c) { OnClientAppKillResult(c); });
    ZYRGuard::Connect(server, &S::ClientConfigListAvailable, this,
                      kForm + QStringLiteral("ZYRServerConnectionClientConfigListAvailable"),
                      [this](QObject *, TZYRServerClientConnection *c, const QStringList &) { OnClientConfigListAvailable(c); });
}

// ------------------------------------------------------------- the list

void TTabSheetConnections::ActionRefreshLvConnectionsExecute() {
    ZYRGuard::Run(kForm + QStringLiteral("ActionRefreshLvConnectionsExecute"), [this]() { fModel->Refresh(); });
}

// Refreshes before testing the count, so the list is brought up to date once more when the last
// workstation has gone. The timer then stops itself, and OnNewClientConnection starts it again if
// this page is the current one.
void TTabSheetConnections::TimerRefreshLvConnectionsTimer() {
    ActionRefreshLvConnectionsExecute();
    TZYRServerConnection *server = Console()->ServerConnection();
    if (!fDestroying && server && server->ConnectionsCount() == 0)
        Console()->TimerRefreshLvConnections()->stop();
}

// Derives everything that depends on the number of workstations: status text, watchdog, refresh
// period and ping timing. Arrivals and departures both call it, so the rules live in one place.
void TTabSheetConnections::CountChanged() {
    TZYRServerConnection *server = Console()->ServerConnection();
    const int n = server->ConnectionsCount();
    Console()->ShowStatus(StatusText(n));
    // Started only when stopped: a running watchdog keeps its count, so
    // frequent arrivals do not postpone it.
    QTimer *watchdog = server->WatchDogTimer();
    if (n > 0) {
        if (!watchdog->isActive())
            watchdog->start();
    } else {
        watchdog->stop();
    }
    // The refresh period grows by one second for every ten workstations: 9 give 1000 ms, 25 give
    // (25 / 10) * 1000 + 1000 = 3000 ms. It is set only when different, because setInterval on a
    // running QTimer restarts its countdown.
    QTimer *refresh = Console()->TimerRefreshLvConnections();
    if (refresh->interval() != RefreshInterval(n))
        refresh->setInterval(RefreshInterval(n));
    // Changing a slot's interval restarts its ping timer: only on a change.
    if (server->ServerPingInterval() != PingInterval(n))
        server->SetServerPingInterval(PingInterval(n));
    // Interval and timeout move in steps of 30 workstations, through integer division. From 0 to
    // 29 they are 120000 and 60000 ms, from 30 to 59 they are 180000 and 90000 ms. The timeout is
    // thus half the interval at any count.
    if (server->ServerPingTimeOut() != PingTimeOut(n))
        server->SetServerPingTimeOut(PingTimeOut(n));
}

// A request made while the timer runs is absorbed by it, without pushing it back. With arrivals at
// 0, 200 and 400 ms, the settings page is told once, at about 500 ms; an arrival at 600 ms starts
// a new delay.
void TTabSheetConnections::RefreshClientsConfigSoon() {
    if (!fClientsConfigRefresh->isActive())
        fClientsConfigRefresh->start();
}

// The refresh timer is stopped during the update and started last, so that it runs a full period
// at the interval CountChanged has just set. On another page it stays stopped.
void TTabSheetConnections::OnNewClientConnection(TZYRServerClientConnection *aSlot) {
    QTimer *refresh = Console()->TimerRefreshLvConnections();
    refresh->stop();
    // A slot object can serve one workstation after another, so what was known about the previous
    // one is forgotten before the new one is listed.
    fConfigKnown.remove(aSlot);
    CountChanged();
    fModel->AddConnection(aSlot);
    RefreshClientsConfigSoon();
    if (CurrentPage())
        refresh->start();
}

// The row and the settings record of the slot go first, then the timing follows the new count. The
// slot is still read afterwards for the host name in the warning.
void TTabSheetConnections::OnClientDisconnection(TZYRServerClientConnection *aSlot) {
    fModel->RemoveConnection(aSlot);
    fConfigKnown.remove(aSlot);
    CountChanged();
    RefreshClientsConfigSoon();
    Balloon(QStringLiteral("Avertissement"),
            QStringLiteral("Le poste ") + aSlot->RemoteHost() + QStringLiteral(" n'est plus connecté"), true);
}

// Records the serial of the current connection as the one whose settings have arrived. A slot that
// has already dropped is not recorded, though the balloon is still shown.
void TTabSheetConnections::OnClientConnectionReady(TZYRServerClientConnection *aSlot) {
    if (aSlot->Connected())
        fConfigKnown.insert(aSlot, aSlot->ConnectionSerial());
    Balloon(QStringLiteral("Information"), QStringLiteral("Connexion du poste ") + aSlot->RemoteHost(), false);
}

// An answer to a settings request counts as much as the ready event: either one lets
// OnLockedHourFormulaMIClick send settings back.
void TTabSheetConnections::OnClientConfigListAvailable(TZYRServerClientConnection *aSlot) {
    if (aSlot->Connected())
        fConfigKnown.insert(aSlot, aSlot->ConnectionSerial());
}

// Comparing serials rejects a record left from an earlier connection: settings stored under serial
// 7 say nothing once the slot is at serial 8. The contains test is needed because value() yields 0
// for an absent key, which could equal a real serial. A null slot gives false.
bool TTabSheetConnections::ConfigKnown(const TZYRServerClientConnection *aSlot) const {
    return aSlot && aSlot->Connected() && fConfigKnown.contains(aSlot) &&
           fConfigKnown.value(aSlot) == aSlot->ConnectionSerial();
}

void TTabSheetConnections::OnListen() {
    Balloon(QStringLiteral("Information"), QStringLiteral("Le serveur est à l'écoute des connexions"), false);
}

void TTabSheetConnections::OnServerConnectionClosed() {
    Balloon(QStringLiteral("Avertissement"), QStringLiteral("Le serveur n'est plus à l'écoute des connexions"), true);
}

void TTabSheetConnections::Balloon(const QString &aTitle, const QString &aText, bool aWarning) {
    Console()->Notify(aTitle, aText, aWarning, 5000);
}

// Looks for slots whose user connection still counts as connected although the TCP socket is not,
// and shuts them down. CountChanged keeps the timer behind this event running only while there are
// workstations.
void TTabSheetConnections::OnWatchDog() {
    TZYRServerConnection *server = Console()->ServerConnection();
    ZYRGuard::Run(
        kForm + QStringLiteral("ZYRServerConnectionWatchDog"),
        [server]() {
            // Slots are numbered from 1 to MaxConnections inclusive, and a number without a slot
            // is skipped.
            for (int i = 1; i <= server->MaxConnections(); ++i) {
                TZYRServerClientConnection *slot = server->GetConnection(i);
                if (!slot)
                    continue;
                const QTcpSocket *socket = slot->WinSocket();
                // A missing socket counts as down, and so does one that is still connecting or
                // closing: only ConnectedState passes.
                const bool socketUp = socket && socket->state() == QAbstractSocket::ConnectedState;
                if (!socketUp && slot->UserConnection()->Connected())
                    slot->ShutDownConnection();
            }
        },
        QStringLiteral("Log"));
}

// Writes the open sessions in a single transaction, so that their credit and use are saved as one
// set. Nothing is attempted when the database is absent or not open.
void TTabSheetConnections::TimerUpdateSessionsTimer() {
    TZYRDataBase *db = Console()->DataBase();
    TZYRServerConnection *server = Console()->ServerConnection();
    ZYRGuard::Run(
        kForm + QStringLiteral("TimerUpdateSessionsTimer"),
        [db, server]() {
            if (!db || !db->Openned())
                return;
            // Every open session's credit and use, together.
            TZYRSqlTransaction transaction(*db->ADOConnection());
            for (int i = 1; i <= server->MaxConnections(); ++i) {
                TZYRServerClientConnection *slot = server->GetConnection(i);
                if (!slot || !slot->Connected())
                    continue;
                // A connected workstation without an open session has nothing to save.
                if (!slot->UserConnection()->Session()->Openned())
                    continue;
                slot->UserConnection()->WriteSessionRecord(db);
            }
            // Reached only when every record has been written; an exception from one of them
            // leaves the block before the commit.
            transaction.Commit();
        },
        QStringLiteral("LOG-CONTINUE"));
}

// ------------------------------------------------------------ notices

void TTabSheetConnections::Notice(const QString &aTitle, const QString &aMsg, quint32 aTimeOut) {
    const QString place = QStringLiteral("TfrmMain.ActionReadyExecute");
    const QString unit = QStringLiteral("MainForm");
    try {
        const qint32 rc = ZYRPopup::Popup(aTitle, aMsg, aTimeOut);
        // A code of zero or below means the notice was not shown as asked. It is only logged,
        // since the event that caused the notice has been handled anyway.
        if (rc <= 0)
            ZYRGuard::Log(QStringLiteral("PopupReturnCode=") + QString::number(rc), place, ZYRGuard::c_ActionNothing, unit);
    } catch (const std::exception &e) {
        const QString text = ZYRGuard::ExceptionText(e);
        // The text was copied out of the exception because the delayed dialog runs after the
        // exception object is gone. The page is the timer's context object, so the dialog is
        // dropped if the page is destroyed first.
        ZYRGuard::Log(text, place, ZYRGuard::c_ActionNothing, unit);
        // Never a dialog inside a socket handler: it is shown once the
        // handler has returned.
        QTimer::singleShot(0, this, [this, text]() { Dialog(this, text, miWarning); });
    }
}

void TTabSheetConnections::OnClientConnectionInfoMessage(TZYRServerClientConnection *aSlot, const QString &aMsg) {
    Notice(ZYRSessionHolder(aSlot->UserConnection()->Session()) + QStringLiteral(" sur ") + aSlot->RemoteHost().toUpper(), aMsg, 60);
}

void TTabSheetConnections::OnClientAppKillResult(TZYRServerClientConnection *aSlot) {
    // The event carries only the slot, so the outcome is read back from it. The negative wording
    // covers both a program that refused to close and one that had already ended.
    Notice(QStringLiteral("Fermeture d'une application"),
           aSlot->KillResult() ? QStringLiteral("Le programme a été terminé")
                               : QStringLiteral("Le programme n'a peut-être pas été fermé, ou n'est plus présent ..."),
           30);
}

// ------------------------------------------------------------ targets

TTabSheetConnections::TPick TTabSheetConnections::Pick() const {
    // While the pop-up is open its frozen target wins, even when it says that no row was selected.
    // Otherwise a refresh or a departure behind the open menu could redirect the command to
    // another workstation.
    if (fMenuPick)
        return *fMenuPick;
    TPick pick;
    const QModelIndexList rows = fReport->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return pick;
    pick.Selected = true;
    pick.Target = fModel->Target(rows.first().row());
    return pick;
}

// Returns copies of the targets rather than row numbers, because a command may make rows disappear
// while the caller is still looping. Each caller asks Live() again just before acting.
QList<TZYRConnectionTarget> TTabSheetConnections::AllTargets() const {
    QList<TZYRConnectionTarget> list;
    for (int r = fModel->rowCount() - 1; r >= 0; --r)
        list.append(fModel->Target(r));
    return list;
}

// Does not use PickedSlot because its warning speaks of a user rather than a connection. A
// workstation that has left, or a missing form, ends the command without a message.
void TTabSheetConnections::OpenCreditDialog(bool aBonus) {
    const TPick pick = Pick();
    if (!pick.Selected) {
        Dialog(this,
               aBonus ? QStringLiteral("Aucun utilisateur n'est sélectionnée")
                      : QStringLiteral("Aucun utilisateur n'est sélectionné"),
               miWarning);
        return;
    }
    TZYRServerClientConnection *slot = pick.Target.Live();
    auto *form = Form<TfrmAddCredit>();
    if (!slot || !form)
        return;
    // Errors raised while opening the form are shown here and go no further.
    try {
        form->OpenForSession(slot, aBonus);
    } catch (const std::exception &e) {
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetConnections::NoSelection(bool aDialog) {
    if (aDialog)
        Dialog(this, kNoSelection, miWarning);
    else
        Box(this, kNoSelection, c_Caption, miWarning);
}

// Live() is evaluated at the time of the call, not when the target was picked. Callers must test
// for null and simply return, since any warning due has already been given.
TZYRServerClientConnection *TTabSheetConnections::PickedSlot(bool aDialog) {
    const TPick pick = Pick();
    if (!pick.Selected) {
        NoSelection(aDialog);
        return nullptr;
    }
    return pick.Target.Live();
}

void TTabSheetConnections::PopupMenuConnectionsPopup() {
    // Must be cleared first: Pick returns the frozen target when there is one, so a leftover from
    // an earlier opening would be taken again instead of the current selection.
    fMenuPick.reset();
    fMenuPick = Pick();
    TZYRServerClientConnection *slot = fMenuPick->Target.Live();
    const QString locked = slot ? slot->ClientConfig()->LockedHourFormula() : QString();
    // The entries leave the group before clear(), which deletes the actions the menu owns. The
    // loop walks the list returned by actions(), a copy, so removing entries does not disturb it.
    for (QAction *a : fFormulaGroup->actions())
        fFormulaGroup->removeAction(a);
    fFormulaMenu->clear();
    QAction *none = fFormulaMenu->addAction(QStringLiteral("Sans restriction"));
    none->setCheckable(true);
    // Ticked by default, and stays so unless a listed name matches the workstation's formula.
    // Ticking from code does not emit triggered, so rebuilding the menu sends nothing to the
    // workstation.
    none->setChecked(true);
    none->setData(QString());
    fFormulaGroup->addAction(none);
    fFormulaMenu->addSeparator();
    TZYRDataBase *db = Console()->DataBase();
    const QStringList names = db ? db->HourFormulaNames() : QStringList();
    for (const QString &name : names) {
        // The name as it is, "&" included (not a mnemonic).
        QAction *item = fFormulaMenu->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setCheckable(true);
        // The data keeps the raw name because the displayed text has its ampersands doubled: "A&B"
        // is shown through the text "A&&B" but stored as "A&B".
        item->setData(name);
        fFormulaGroup->addAction(item);
        // Names are compared without regard to case. Testing that the first entry is still ticked
        // makes the first match win: once an item is ticked, the exclusive group has unticked that
        // entry and later matches are passed over.
        if (!locked.isEmpty() && name.compare(locked, Qt::CaseInsensitive) == 0 && none->isChecked())
            item->setChecked(true);
    }
}

// ----------------------------------------------------------- commands

void TTabSheetConnections::ActionBreakSessionExecute() {
    TZYRServerClientConnection *slot = PickedSlot(false);
    if (!slot)
        return;
    // Two sides are involved: the command goes to the workstation, then the console closes its own
    // session object. The user connection stays open; ActionStopSessionExecute ends that.
    slot->CommandCloseUserSession();
    slot->UserConnection()->Session()->Close();
}

void TTabSheetConnections::ActionStopSessionExecute() {
    TZYRServerClientConnection *slot = PickedSlot(false);
    if (!slot)
        return;
    // Ending the user connection requires the session to be closed already, so the operator is
    // asked to interrupt it first. ActionStopAllSessionsExecute closes the sessions itself instead
    // of asking.
    if (slot->UserConnection()->Session()->Openned()) {
        Box(this, QStringLiteral("Veuillez au préalable interrompre la session puis recommencez"), c_Caption, miWarning);
        return;
    }
    slot->CommandCloseUserConnection();
    slot->UserConnection()->Close();
}

void TTabSheetConnections::ActionCloseClientModuleExecute() {
    try {
        TZYRServerClientConnection *slot = PickedSlot(false);
        if (!slot)
            return;
        // The module is not closed under a connected user. The order for one workstation is
        // therefore break the session, stop it, then close the module.
        if (slot->UserConnection()->Connected()) {
            Box(this, QStringLiteral("Fermez d'abord la session utilisateur sur cette station"), c_Caption, miWarning);
            return;
        }
        slot->SetShuttedDown(true);
    } catch (const std::exception &e) {
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TFrmServer.ActionCloseClientModuleExecute"), kDisplayAndExit);
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}

// Clears the same flag that ActionCloseClientModuleExecute sets, so the two commands undo each
// other.
void TTabSheetConnections::ActionLaunchClientModuleExecute() {
    try {
        if (TZYRServerClientConnection *slot = PickedSlot(true))
            slot->SetShuttedDown(false);
    } catch (const std::exception &e) {
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TfrmServer.ActionLaunchClientModuleExecute"), kDisplayAndExit);
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetConnections::ActionRebootExecute() {
    if (TZYRServerClientConnection *slot = PickedSlot(false))
        slot->CommandRebootWorkStation();
}

void TTabSheetConnections::ActionShutdownExecute() {
    if (TZYRServerClientConnection *slot = PickedSlot(false))
        slot->CommandShutdownWorkStation();
}

void TTabSheetConnections::ActionCloseClientConnectionExecute() {
    if (TZYRServerClientConnection *slot = PickedSlot(false))
        slot->CommandCloseClientConnection();
}

// The all-station commands work on the workstations listed when they start,
// last row first; a workstation that left or whose slot was taken meanwhile
// is skipped.

void TTabSheetConnections::ActionBreakAllSessionExecute() {
    try {
        // The temporary list lives for the whole loop, so the set of workstations is fixed before
        // the first command goes out.
        for (const TZYRConnectionTarget &t : AllTargets())
            if (TZYRServerClientConnection *slot = t.Live()) {
                slot->CommandCloseUserSession();
                slot->UserConnection()->Session()->Close();
            }
    } catch (const std::exception &e) {
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TFrmServer.ActionBreakAllSessionExecute"), kDisplayAndExit);
    }
}

void TTabSheetConnections::ActionStopAllSessionsExecute() {
    try {
        // Taken before the sessions are broken, so the second pass aims at the workstations listed
        // at the start even if the first pass changes the list.
        const QList<TZYRConnectionTarget> targets = AllTargets();
        // This call takes its own snapshot and only logs its exceptions, so a failure there does
        // not prevent the user connections from being closed below.
        ActionBreakAllSessionExecute();
        for (const TZYRConnectionTarget &t : targets)
            if (TZYRServerClientConnection *slot = t.Live()) {
                slot->CommandCloseUserConnection();
                slot->UserConnection()->Close();
            }
    } catch (const std::exception &e) {
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TFrmServer.ActionStopAllSessionExecute"), kDisplayAndExit);
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetConnections::ActionCloseAllClientModuleExecute() {
    try {
        for (const TZYRConnectionTarget &t : AllTargets())
            if (TZYRServerClientConnection *slot = t.Live())
                slot->SetShuttedDown(true);
    } catch (const std::exception &e) {
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TFrmServer.ActionStopAllClientModuleExecute"), kDisplayAndExit);
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetConnections::ActionRebootAllExecute() {
    for (const TZYRConnectionTarget &t : AllTargets())
        if (TZYRServerClientConnection *slot = t.Live())
            slot->CommandRebootWorkStation();
}

void TTabSheetConnections::ActionShutdownAllExecute() {
    for (const TZYRConnectionTarget &t : AllTargets())
        if (TZYRServerClientConnection *slot = t.Live())
            slot->CommandShutdownWorkStation();
}

// Receives the chosen submenu entry from the group. It runs while the menu's frozen target is
// still set, so the formula goes to the workstation the menu was opened for.
void TTabSheetConnections::OnLockedHourFormulaMIClick(QAction *aItem) {
    try {
        TZYRServerClientConnection *slot = PickedSlot(true);
        if (!slot || !aItem)
            return;
        // The whole settings copy goes to the workstation: only once the
        // workstation has sent its own (before, the copy holds defaults).
        if (!ConfigKnown(slot)) {
            Dialog(this, QStringLiteral("Le poste n'a pas encore transmis sa configuration, réessayez dans un instant"),
                   miWarning);
            return;
        }
        // The name comes from data() because the entry's text has doubled ampersands. This changes
        // only the console's copy; ApplyClientConfig must follow for the workstation to be told.
        slot->ClientConfig()->SetLockedHourFormula(aItem->data().toString());
        slot->ApplyClientConfig();
    } catch (const std::exception &e) {
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TfrmServer.OnLockedHourFormulaMIClick"), kDisplayAndExit);
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetConnections::ActionRunningApplicationsExecute() {
    TZYRServerClientConnection *slot = PickedSlot(true);
    if (!slot)
        return;
    // Allocated on the heap and deleted at the end. fApplications is a QPointer, so it turns null
    // by itself on deletion and ClientApplications() returns the dialog only while it exists.
    auto *dlg = new TfrmClientApplications(window());
    fApplications = dlg;
    dlg->SetInform([dlg](const QString &aCaption, const QString &aText) { Box(dlg, aText, aCaption, miInformation); });
    // Connected before SetClient, so that a program list arriving from then on reaches the dialog.
    // exec runs its own event loop, which keeps server events flowing while the dialog is open.
    const QMetaObject::Connection lists =
        ZYRGuard::Connect(Console()->ServerConnection(), &TZYRServerConnection::ClientAppsListAvailable, dlg,
                          QStringLiteral("TfrmClientApplications.ClientAppsListAvailable"),
                          [dlg](QObject *, TZYRServerClientConnection *c) { dlg->ClientAppsListAvailable(c); });
    dlg->SetClient(slot);
    dlg->setWindowTitle(QStringLiteral("Programmes exécutés sur : ") + slot->RemoteHost().toUpper());
    dlg->exec();
    // Cut before the deletion, as the handler holds a bare pointer to the dialog.
    disconnect(lists);
    delete dlg;
}

void TTabSheetConnections::ActionSendMessageExecute() {
    TZYRServerClientConnection *slot = PickedSlot(true);
    if (!slot)
        return;
    // Lives on the stack, so the dialog is destroyed as soon as Show returns.
    TfrmSendMessage dlg(window());
    dlg.Show(slot);
}

// --------------------------------------------------------- display modes

void TTabSheetConnections::ActionShortDisplayModeExecute() {
    // The three columns kept are shown and fitted to their contents; the other five listed below
    // are hidden.
    for (int c : {M::ccUser, M::ccCredit, M::ccNumber}) {
        fReport->setColumnHidden(c, false);
        fReport->resizeColumnToContents(c);
    }
    for (int c : {M::ccAddress, M::ccSession, M::ccType, M::ccStartDate, M::ccTotalCredit})
        fReport->setColumnHidden(c, true);
    QFont font = fReport->font();
    font.setBold(true);
    // Qt gives -1 as the point size of a font set in pixels, hence the lower bound. Sizes from 1
    // to 23 grow by 2, so 9 becomes 11 and 23 becomes 25, while 24 and above stay.
    if (font.pointSize() > 0 && font.pointSize() < 24)
        font.setPointSize(font.pointSize() + 2);
    fReport->setFont(font);
    fIcons->setFont(font);
}

// Brings back the five columns the short mode hides. User, credit and number are left alone
// because neither mode hides them.
void TTabSheetConnections::ActionExtendedDisplayModeExecute() {
    QHeaderView *header = fReport->horizontalHeader();
    // These columns take the width of their header text, while the session column below is fitted
    // to its contents.
    for (int c : {M::ccAddress, M::ccType, M::ccStartDate, M::ccTotalCredit}) {
        fReport->setColumnHidden(c, false);
        header->resizeSection(c, header->sectionSizeHint(c));
    }
    fReport->setColumnHidden(M::ccSession, false);
    fReport->resizeColumnToContents(M::ccSession);
    QFont font = fReport->font();
    font.setBold(false);
    // Takes back the 2 points added by the short mode: 11 returns to 9. Sizes of 8 or less stay,
    // and so does a font set in pixels, whose point size is -1.
    if (font.pointSize() > 8)
        font.setPointSize(font.pointSize() - 2);
    fReport->setFont(font);
    fIcons->setFont(font);
}

// Only the visible view changes. Both views keep the same model and selection model, so nothing
// has to be reloaded.
void TTabSheetConnections::ListStyleClick() { fViews->setCurrentWidget(fReport); }

void TTabSheetConnections::IconStyleClick() { fViews->setCurrentWidget(fIcons); }
