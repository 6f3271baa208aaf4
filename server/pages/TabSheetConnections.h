#pragma once
// The connections page ("Connections au serveur"): the workstations
// connected to the console, who uses them, with what credit, and every
// command the console sends them. It follows the server connection's events
// (new workstation, workstation gone or ready, listening started or stopped,
// watchdog tick, messages and closing results from the workstations), keeps
// the list refreshed while it is the active page, adjusts refresh and ping
// timing to the number of workstations, and writes the running sessions
// back to the database every 5 minutes.
//
// A command aims at the workstation of the selected row as it is when the
// pop-up menu opens (or when a main-menu command runs): its slot and that
// slot's connection. A workstation that left meanwhile, and a slot that
// another workstation took, get nothing.
#include <QHash>
#include <QPointer>
#include <optional>

#include "ClientApplicationsForm.h"
#include "ZYRConnectionsModel.h"
#include "ZYRConsolePage.h"

class QActionGroup;
class QListView;
class QMenu;
class QStackedWidget;
class QTableView;

class TTabSheetConnections : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetConnections(TZYRConsole *aConsole, QWidget *aParent = nullptr);
    ~TTabSheetConnections() override;

    void InitPage() override;
    void PageShown() override;

    TZYRConnectionsModel *Model() const { return fModel; }
    QTableView *ListViewConnectionsDisplay() const { return fReport; }
    QListView *ListViewConnectionsIcons() const { return fIcons; }
    QMenu *PopupMenuConnections() const { return fPopup; }
    QMenu *MenuLockedHourFormula() const { return fFormulaMenu; }
    // The running-programs dialog while it is shown.
    TfrmClientApplications *ClientApplications() const { return fApplications; }

    // The timing rules over the number of connected workstations (ms).
    static int RefreshInterval(int aCount) { return (aCount / 10) * 1000 + 1000; }
    static quint32 PingInterval(int aCount) { return quint32(aCount / 30) * 60000 + 120000; }
    static quint32 PingTimeOut(int aCount) { return quint32(aCount / 30) * 30000 + 60000; }
    static QString StatusText(int aCount);

    // True once the workstation on that slot has sent its settings (its
    // CLIENT_READY or an answer to a settings request) during its current
    // connection: before that the console's copy holds defaults.
    bool ConfigKnown(const TZYRServerClientConnection *aSlot) const;

    // The pop-up menu as it opens for the selected row (takes the target
    // and rebuilds the hour-formula submenu); Popup also shows it.
    void PopupMenuConnectionsPopup();
    // The pop-up menu has closed: commands aim at the selection again.
    void PopupMenuConnectionsClosed() { fMenuPick.reset(); }

public slots:
    void ActionRefreshLvConnectionsExecute();
    void TimerRefreshLvConnectionsTimer();
    void TimerUpdateSessionsTimer();
    // Server-connection events.
    void OnNewClientConnection(TZYRServerClientConnection *aSlot);
    void OnClientDisconnection(TZYRServerClientConnection *aSlot);
    void OnClientConnectionReady(TZYRServerClientConnection *aSlot);
    void OnListen();
    void OnServerConnectionClosed();
    void OnWatchDog();
    void OnClientConnectionInfoMessage(TZYRServerClientConnection *aSlot, const QString &aMsg);
    void OnClientAppKillResult(TZYRServerClientConnection *aSlot);
    void OnClientConfigListAvailable(TZYRServerClientConnection *aSlot);

    // Commands.
    void ActionBreakSessionExecute();
    void ActionBreakAllSessionExecute();
    void ActionStopSessionExecute();
    void ActionStopAllSessionsExecute();
    void ActionCloseClientModuleExecute();
    void ActionCloseAllClientModuleExecute();
    void ActionLaunchClientModuleExecute();
    void ActionRebootExecute();
    void ActionRebootAllExecute();
    void ActionShutdownExecute();
    void ActionShutdownAllExecute();
    void ActionCloseClientConnectionExecute();
    void OnLockedHourFormulaMIClick(QAction *aItem);
    void ActionRunningApplicationsExecute();
    void ActionSendMessageExecute();
    void ActionShortDisplayModeExecute();
    void ActionExtendedDisplayModeExecute();
    void ListStyleClick();
    void IconStyleClick();

private:
    // The selected row's workstation: Selected is false when no row is
    // selected.
    struct TPick {
        bool Selected = false;
        TZYRConnectionTarget Target;
    };
    TPick Pick() const;
    // The workstations of every row, last row first.
    QList<TZYRConnectionTarget> AllTargets() const;
    // The slot of the pick, or null after the warning (no row selected) or
    // silently (the workstation is not there any more).
    TZYRServerClientConnection *PickedSlot(bool aDialog);
    void NoSelection(bool aDialog);
    // "Ajouter du crédit" or "Donner un bonus de temps" for the selected
    // workstation's session.
    void OpenCreditDialog(bool aBonus);
    // Steps shared by a new and a lost workstation.
    void CountChanged();
    // Shows a desktop notice; failures are logged, and an exception is
    // shown once the event handler has returned.
    void Notice(const QString &aTitle, const QString &aMsg, quint32 aTimeOut);
    void Balloon(const QString &aTitle, const QString &aText, bool aWarning);
    // The settings page's list, refreshed once a burst of arrivals and
    // departures is over.
    void RefreshClientsConfigSoon();
    void ConnectEvents();
    void BuildPopupMenu();
    void SetHandlers();

    TZYRConnectionsModel *fModel = nullptr;
    QStackedWidget *fViews = nullptr;
    QTableView *fReport = nullptr;
    QListView *fIcons = nullptr;
    QMenu *fPopup = nullptr;
    QMenu *fFormulaMenu = nullptr;
    QActionGroup *fFormulaGroup = nullptr;
    QAction *fListStyle = nullptr;
    QAction *fIconStyle = nullptr;
    QTimer *fClientsConfigRefresh = nullptr;
    // The target taken when the pop-up menu opened, while it is open.
    std::optional<TPick> fMenuPick;
    QHash<const TZYRServerClientConnection *, quint64> fConfigKnown;
    QPointer<TfrmClientApplications> fApplications;
    bool fDestroying = false;
};
