#pragma once
// The console's main window TfrmServer: the owner of every kernel component
// the console uses, of the actions (one registry, by objectName), of the
// menus, the tab pages, the tray icon and the console user. It opens the
// database at creation (swapping in a compacted copy left by the last
// run), runs the maintenance once, prepares the server connection from the
// settings, loads the month's recharge history and asks each page to fill
// itself; closing asks, tells the workstations to go, closes and optionally
// compacts the database.
//
// For page authors:
//   - the components: DataBase(), ServerConnection(), Config(), Auctions(),
//     SellCommand(), Initialisations(), ErrorLogger(), VersionInfo(),
//     TimerSync(), Clock(), ServerAccount() (ID 0: nobody logged in),
//     HistoryList() (the ticket-recharge history rows, saved monthly);
//   - the pages: Page<TTabSheetSells>(), PControl(), PageControlAdministration();
//   - an action: Action("ActionSellsOpen"); give it its handler with
//     SetHandler("ActionSellsOpen", [this] { ... }) (run inside the guard;
//     an action without a handler stays disabled), and switch it on or off
//     for the page's own reasons with SetActionState(name, on): the rights
//     are kept on top of that. Allowed(name) tells whether the rights let it.
#include <QHostAddress>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <functional>

#include "ZYRCommon.h"
#include "ZYRConsolePage.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class TZYRAuctions;
class TZYRConsoleClock;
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
struct TZYRRightRule;
struct TZYRListRow;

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

class TfrmServer : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmServer(const TZYRServerOptions &aOptions = TZYRServerOptions(),
                        IZYRStartupProgress *aProgress = nullptr, QWidget *aParent = nullptr);
    ~TfrmServer() override;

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
    QSystemTrayIcon *TrayIcon() const { return ServerTrayIcon; }
    QMenu *TrayIconPopupMenu() const { return fTrayMenu; }
    QTimer *TimerRefreshLvConnections() const { return fTimerRefreshLvConnections; }
    QTimer *TimerUpdateSessions() const { return fTimerUpdateSessions; }
    const TZYRServerOptions &Options() const { return fOptions; }

    // ---------------------------------------------------------------- pages
    QTabWidget *PControl() const { return fPControl; }
    QTabWidget *PageControlAdministration() const { return fPageControlAdministration; }
    template <class T> T *Page() const { return findChild<T *>(QString(), Qt::FindChildrenRecursively); }
    QList<TZYRConsolePage *> Pages() const { return fPages; }

    // -------------------------------------------------------------- actions
    // The action of that objectName; null when there is none.
    QAction *Action(const QString &aName) const { return fActions.value(aName); }
    QStringList ActionNames() const { return fActionOrder; }
    // Adds an action of a page to the registry (not to a menu).
    QAction *AddAction(const QString &aName, const QString &aCaption);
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

    // The rights of the console user's group applied to actions, tabs and
    // widgets (fail closed). A failure shows its box and leaves every
    // governed item off.
    void ApplyRights(TZYRUserRights aRights, const QList<TZYRRightRule> &aRules);
    bool TabShown(const QString &aPageName) const;

    // ------------------------------------------------------- creation steps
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
    // After a login: caption, rights, till, groups view (the login window
    // calls it through ActionSeConnecter).
    void ActionSeConnecterExecute();
    void ActionSeDeconnecterExecute();
    void ActionShowServerExecute();
    // The login window, shown by a logout; set by the start-up.
    void SetLoginWindow(QWidget *aWindow) { fLoginWindow = aWindow; }
    QWidget *LoginWindow() const { return fLoginWindow; }
    // Set while the program ends from the login window: no question.
    void SetClosingFromLogin(bool aValue) { fClosingFromLogin = aValue; }
    // True once the close was confirmed and done.
    bool CloseConfirmed() const { return fCloseConfirmed; }

signals:
    // After every successful login and after every logout.
    void LoggedInChanged(bool aLoggedIn);
    // The close was confirmed (or asked from the login window): the program ends.
    void FormClosed();

protected:
    bool event(QEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;
    void hideEvent(QHideEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;

private:
    void FormCreate();
    void FormShow();
    bool FormClose();
    void FormDestroy();
    void PControlChange(int aIndex);
    void CreateComponents();
    void CreatePages();
    void CreateActions();
    void CreateMenus();
    void CreateTray();
    void RefreshAction(const QString &aName);
    void RefreshActions();
    void UpdateShowServer();
    void RollHistoryMonth();
    void Step(IZYRStartupProgress *aProgress, const QString &aText, const std::function<void()> &aWork);

    TZYRServerOptions fOptions;
    IZYRStartupProgress *fProgress = nullptr;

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
    QSystemTrayIcon *ServerTrayIcon = nullptr;
    QMenu *fTrayMenu = nullptr;

    QTabWidget *fPControl = nullptr;
    QTabWidget *fPageControlAdministration = nullptr;
    QList<TZYRConsolePage *> fPages;

    QMap<QString, QAction *> fActions;
    QStringList fActionOrder;
    QMap<QString, std::function<void()>> fHandlers;
    QSet<QString> fStateOff;
    QSet<QString> fGoverned;  // actions under a right
    QSet<QString> fGranted;   // governed actions the rights allow
    QSet<QString> fHiddenTabs;

    QPointer<QWidget> fLoginWindow;
    bool fClosingFromLogin = false;
    bool fCloseConfirmed = false;
    bool fDestroying = false;
    // The status bar's own text (a tip only stands in for it).
    QString fPanelText;
    // The history file: the month whose rows the list holds, and whether
    // the list may be written (read, or no file was there).
    QDate fHistoryMonth;
    bool fHistoryWritable = false;
};
