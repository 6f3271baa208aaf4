#pragma once
// The console object: what the console's pages, dialogs and windows share,
// with nothing to show of its own. It owns every kernel component the
// console uses, the console clock, the console user (the logged-in
// account), the ticket-recharge history list, the action registry with its
// handlers and the rights table. It opens the database (swapping in a
// compacted copy left by the last run), runs the maintenance once, prepares
// the server connection from the settings and loads the month's history.
//
// The main window (TfrmServer) is one view of it: menus, tabs, tray and the
// close question. Pages and dialogs receive the console (never the main
// window) and tell a view what it must know through the console's signals.
//
// For page and dialog authors:
//   - the components: DataBase(), ServerConnection(), Config(), Auctions(),
//     SellCommand(), Initialisations(), ErrorLogger(), VersionInfo(),
//     TimerSync(), Clock(), ServerAccount() (ID 0: nobody logged in),
//     HistoryList() (the ticket-recharge history rows, saved monthly);
//   - the pages: Page<TTabSheetSells>() (a page registers itself when made);
//   - an action: Action("ActionSellsOpen"); give it its handler with
//     SetHandler("ActionSellsOpen", [this] { ... }) (run inside the guard;
//     an action without a handler stays disabled), and switch it on or off
//     for the page's own reasons with SetActionState(name, on): the rights
//     are kept on top of that. Allowed(name) tells whether the rights let it;
//   - ShowStatus(text) and Notify(...) reach the status bar and the tray of
//     whichever view shows the console.
#include <QDate>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <span>

#include "ZYRCommon.h"
#include "ZYRConsolePage.h"

class QAction;
class QTimer;
class QWidget;
class TZYRAuctions;
class TZYRConsoleClock;
class TZYRConsolePage;
class TZYRDataBase;
class TZYRErrorLogger;
class TZYRListViewModel;
class TZYRSellCommand;
class TZYRServerConfig;
class TZYRServerConnection;
class TZYRServerInitialisations;
class TZYRServerTimerSync;
class TZYRTranslator;
class TZYRUserAccount;
class TZYRVersionInfo;
struct TZYRListRow;
struct TZYRRightRule;

// An action's objectName and caption (UTF-8), for tables of actions.
struct TZYRActionDef {
    const char *Name;
    const char *Caption;
};

// Progress of the creation, shown by the splash window.
class IZYRStartupProgress {
public:
    virtual ~IZYRStartupProgress() = default;
    virtual void StepText(const QString &aText) = 0;
    virtual void StepDone(int aSteps = 1) = 0;
};

// What the program (or a test) decides beside the settings.
struct TZYRServerOptions {
    // Where to listen; a port of -1 takes the setting (tests use 0: a free
    // port on the loopback).
    QHostAddress ListenAddress = QHostAddress(QHostAddress::Any);
    int ServerPort = -1;
    // The discovery port; -1 keeps the connection's default (12346).
    int DiscoveryPort = -1;
    // How long the close waits for the slots to hand their close commands
    // to the network (ms).
    int CloseFlushMs = 2000;
};

class TZYRConsole : public QObject {
    Q_OBJECT
public:
    explicit TZYRConsole(const TZYRServerOptions &aOptions = TZYRServerOptions(), QObject *aOwner = nullptr);
    ~TZYRConsole() override;

    // ----------------------------------------------------------- components
    TZYRDataBase *DataBase() const { return ZYRDataBase; }
    TZYRServerConnection *ServerConnection() const { return ZYRServerConnection; }
    TZYRServerConfig *Config() const { return ZYRServerConfig; }
    TZYRAuctions *Auctions() const { return ZYRAuctions; }
    TZYRSellCommand *SellCommand() const { return ZYRSellCommand; }
    TZYRServerInitialisations *Initialisations() const { return ZYRServerInitialisations; }
    TZYRErrorLogger *ErrorLogger() const { return ZYRErrorLogger; }
    TZYRVersionInfo *VersionInfo() const { return ZYRVersionInfo; }
    TZYRServerTimerSync *TimerSync() const { return ZYRSvrTmrSync; }
    TZYRTranslator *Language() const { return fLanguage; }
    TZYRConsoleClock *Clock() const { return fClock; }
    TZYRUserAccount *ServerAccount() const { return fServerAccount; }
    bool LoggedIn() const;
    TZYRListViewModel *HistoryList() const { return fHistoryList; }
    QTimer *TimerRefreshLvConnections() const { return fTimerRefreshLvConnections; }
    QTimer *TimerUpdateSessions() const { return fTimerUpdateSessions; }
    const TZYRServerOptions &Options() const { return fOptions; }

    // ---------------------------------------------------------------- pages
    // Every page made on this console, in the order they were made.
    QList<TZYRConsolePage *> Pages() const;
    template <class T> T *Page() const {
        for (TZYRConsolePage *page : Pages())
            if (auto *found = qobject_cast<T *>(page))
                return found;
        return nullptr;
    }
    // The page of that objectName; null when there is none.
    TZYRConsolePage *PageNamed(const QString &aName) const;
    // Called by TZYRConsolePage's constructor.
    void AddPage(TZYRConsolePage *aPage);

    // -------------------------------------------------------------- actions
    // The action of that objectName; null when there is none.
    QAction *Action(const QString &aName) const { return fActions.value(aName); }
    QStringList ActionNames() const { return fActionOrder; }
    // Adds an action to the registry (not to a menu); the registry keeps the
    // first of each name.
    QAction *AddAction(const QString &aName, const QString &aCaption);
    void AddActions(std::span<const TZYRActionDef> aActions);
    void AddActions(std::initializer_list<TZYRActionDef> aActions) { AddActions(std::span(aActions.begin(), aActions.size())); }
    // The action's handler, run inside the guard with the action's place
    // ("TfrmServer.<name>Execute"). An action has one handler; a second call
    // replaces it.
    void SetHandler(const QString &aName, std::function<void()> aHandler);
    bool HasHandler(const QString &aName) const { return fHandlers.contains(aName); }
    // The page's own switch of an action (on by default).
    void SetActionState(const QString &aName, bool aOn);
    // True when the rights let the console user use the action.
    bool Allowed(const QString &aName) const;
    // Runs the action's handler now, as a click would: only when enabled.
    void Execute(const QString &aName);

    // The rights of the console user's group applied to actions, pages and
    // widgets (fail closed). A failure shows its box and leaves every
    // governed item off.
    void ApplyRights(TZYRUserRights aRights, const QList<TZYRRightRule> &aRules);
    // False while the rights hide that page (a page inside another page is
    // hidden with it).
    bool TabShown(const QString &aPageName) const;

    // ------------------------------------------------------- creation steps
    // Registers the console's actions (after the pages registered theirs)
    // and their handlers; every governed action starts off.
    void CreateActions();
    // The creation proper: database, maintenance, server connection,
    // language, history, then every page's InitPage; aPageSteps first, each
    // with its progress text, then the others in their order.
    void Start(IZYRStartupProgress *aProgress, const QList<QPair<QString, TZYRConsolePage *>> &aPageSteps);
    void ActionInitDatabaseExecute();
    // True while the database waits for its first-run set-up (no file, or
    // no stored password): nothing was opened and nothing was said.
    bool FirstRunPending() const;
    void ActionInitServerConnectionExecute();
    void ActionInitLanguageStringsExecute();
    void ActionInitAllRigthsExecute();
    // The month's ticket-recharge history file (LOGS/R<mm-yyyy>.lvf).
    QString HistoryFileName(const QDate &aMonth) const;
    void LoadHistory();
    // Appends a redemption's row to the history list, under the month it
    // is made in (the rows of a month that has ended are written first).
    void AddHistoryRow(const TZYRListRow &aRow);
    // Writes the history list when it was read (or there was no file);
    // a month change writes the old month's rows under its own name first.
    void SaveHistory(const QString &aPlace);

    // ------------------------------------------------------ login and close
    // After a login: rights, till, groups view, every page's AfterLogin
    // (the login window runs it through ActionSeConnecter).
    void ActionSeConnecterExecute();
    // Forgets the console user.
    void Logout();

    // ------------------------------------------------------------- the till
    // The cash desk forgets its till as a close does: every money operation
    // is refused until a till is opened or resumed.
    void ForgetTill();
    // After every opening of the database (a restore, a reopening, a
    // reconnection): the till the cash desk holds is checked against the
    // file now open. Still open there: it goes on. Another till of the
    // console user open there: that one is resumed (TillResumed). None: the
    // till is forgotten (TillForgotten) and the user is told once.
    void CheckTillAgainstFile();
    // True once a view confirmed the console's close: the program ends.
    bool CloseConfirmed() const { return fCloseConfirmed; }
    void SetCloseConfirmed() { fCloseConfirmed = true; }
    // Saves the history, stops the timers and closes the server connection;
    // once (the views call it before their pages go).
    void Shutdown();

    // ---------------------------------------------------------------- views
    // The window the console's own boxes stand over (none: top level).
    void SetDialogParent(QWidget *aWindow) { fDialogParent = aWindow; }
    QWidget *DialogParent() const { return fDialogParent; }
    // A line for the status bar of the views.
    void ShowStatus(const QString &aText) { emit StatusMessage(aText); }
    // A notice for the tray of the views.
    void Notify(const QString &aTitle, const QString &aText, bool aWarning, int aTimeoutMs) {
        emit Notice(aTitle, aText, aWarning, aTimeoutMs);
    }
    // The workstations connected changed (the connections page tells it,
    // once they settled).
    void TellWorkstationsChanged() { emit WorkstationsChanged(); }

signals:
    // After every successful login and after every logout.
    void LoggedInChanged(bool aLoggedIn);
    // The rights changed which pages are shown (TabShown).
    void PagesShownChanged();
    // The actions' enabled states were worked out again.
    void ActionsRefreshed();
    void StatusMessage(const QString &aText);
    void Notice(const QString &aTitle, const QString &aText, bool aWarning, int aTimeoutMs);
    void WorkstationsChanged();
    // The login resumed the console user's open till, or the database
    // opened holds another open till of the console user, now followed.
    void TillResumed();
    // The database opened does not hold the till the cash desk held: the
    // till was forgotten (the cash desk is closed).
    void TillForgotten();

private:
    void CreateComponents();
    void RefreshAction(const QString &aName);
    void RefreshActions();
    void RollHistoryMonth();
    void Step(IZYRStartupProgress *aProgress, const QString &aText, const std::function<void()> &aWork);

    TZYRServerOptions fOptions;

    TZYRServerTimerSync *ZYRSvrTmrSync = nullptr;
    TZYRErrorLogger *ZYRErrorLogger = nullptr;
    TZYRDataBase *ZYRDataBase = nullptr;
    TZYRAuctions *ZYRAuctions = nullptr;
    TZYRServerConnection *ZYRServerConnection = nullptr;
    TZYRUserAccount *fServerAccount = nullptr;
    TZYRServerConfig *ZYRServerConfig = nullptr;
    TZYRServerInitialisations *ZYRServerInitialisations = nullptr;
    TZYRSellCommand *ZYRSellCommand = nullptr;
    TZYRVersionInfo *ZYRVersionInfo = nullptr;
    TZYRTranslator *fLanguage = nullptr;
    TZYRConsoleClock *fClock = nullptr;
    TZYRListViewModel *fHistoryList = nullptr;
    QTimer *fTimerRefreshLvConnections = nullptr;
    QTimer *fTimerUpdateSessions = nullptr;

    QList<QPointer<TZYRConsolePage>> fPages;
    QPointer<QWidget> fDialogParent;

    QMap<QString, QAction *> fActions;
    QStringList fActionOrder;
    QMap<QString, std::function<void()>> fHandlers;
    QSet<QString> fStateOff;
    QSet<QString> fGoverned;  // actions under a right
    QSet<QString> fGranted;   // governed actions the rights allow
    QSet<QString> fHiddenTabs;

    bool fShutDown = false;
    bool fCloseConfirmed = false;
    // The history file: the month whose rows the list holds, and whether
    // the list may be written (read, or no file was there).
    QDate fHistoryMonth;
    bool fHistoryWritable = false;
};
