#include "ServerForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>

#include "OpenForm.h"
#include "TabSheetAccounts.h"
#include "TabSheetAdministration.h"
#include "TabSheetBonus.h"
#include "TabSheetClientsConfig.h"
#include "TabSheetConnections.h"
#include "TabSheetDatabase.h"
#include "TabSheetOthers.h"
#include "TabSheetReports.h"
#include "TabSheetSells.h"
#include "TabSheetTarifications.h"
#include "TabSheetTickets.h"
#include "TabSheetUsersGroups.h"
#include "ZYRAuctions.h"
#include "ZYRCompactedSwap.h"
#include "ZYRConsoleClock.h"
#include "ZYRDataBase.h"
#include "ZYRErrorLogger.h"
#include "ZYRFunctions.h"
#include "ZYRGroup.h"
#include "ZYRGuard.h"
#include "ZYRListViewModel.h"
#include "ZYRMessages.h"
#include "ZYRPlatform.h"
#include "ZYRRights.h"
#include "ZYRServerConfig.h"
#include "ZYRServerConnection.h"
#include "ZYRServerInitialisations.h"
#include "ZYRServerTimerSync.h"
#include "ZYRTranslator.h"
#include "ZYRUserAccount.h"
#include "ZYRVersionInfo.h"

using namespace ZYRMessages;

namespace {
const QString kUnit = QStringLiteral("ServerForm");
const QString kForm = QStringLiteral("TfrmServer.");

QString S(const char *a) { return QString::fromUtf8(a); }

// Every action of the main window: objectName and caption.
struct TActionDef {
    const char *Name;
    const char *Caption;
};
const TActionDef kActions[] = {
    // pages
    {"ActionDisplayConnections", "Afficher la page des connections"},
    {"ActionDisplaySells", "Afficher la page de caisse"},
    {"ActionDisplayAccountsView", "Afficher la page des comptes"},
    {"ActionDisplayTicketsView", "Afficher la page des tickets"},
    {"ActionDisplayReportsView", "Afficher la page ds états"},
    {"ActionDisplayAdminView", "Afficher la page d'administration"},
    {"ActionMenuCloseSession", "Se déconnecter"},
    {"ActionCloseServer", "Fermer le serveur"},
    // connections
    {"ActionSendMessage", "Envoyer un message"},
    {"ActionRunningApplications", "Applications en cours"},
    {"ActionBreakSession", "Interrompre la session"},
    {"ActionBreakAllSession", "Interrompre toutes les sessions"},
    {"ActionStopSession", "Arrêter la session"},
    {"ActionStopAllSessions", "Arrêter toutes les sessions"},
    {"ActionLaunchClientModule", "Démarrer le module client"},
    {"ActionCloseClientModule", "Fermer le module client"},
    {"ActionCloseAllClientModule", "Fermer tous les modules client"},
    {"ActionReboot", "Redémarrer la station de travail"},
    {"ActionRebootAll", "Redémarrer toutes les stations de travail"},
    {"ActionShutdown", "Eteindre la station de travail"},
    {"ActionShutdownAll", "Eteindre toutes les stations de travail"},
    {"ActionCloseClientConnection", "Fermer la connection avec le client"},
    {"ActionRefreshLvConnections", "Rafraîchir la vue"},
    {"ActionAddCredit", "Ajouter du crédit"},
    {"ActionGiveFree", "Donner un bonus de temps"},
    {"ActionShortDisplayMode", "Mode réduit"},
    {"ActionExtendedDisplayMode", "Mode étendu"},
    // sells
    {"ActionSellsVerifyTicketCode", "Vérifier le ticket"},
    {"ActionSellTicket", "Vendre le ticket"},
    {"ActionGetMoney", "Encaisser"},
    {"ActionRemoveMoney", "Décaisser"},
    {"ActionSellsOpen", "Ouvrir la caisse"},
    {"ActionSellsClose", "Fermer la caisse"},
    // accounts
    {"ActionNewAccount", "Nouveau"},
    {"ActionRecovePassword", "Mot de passe perdu"},
    {"ActionDeleteAccount", "Supprimer"},
    {"ActionChangeExpireDate", "Date d'expiration"},
    {"ActionAccountDetails", "Détails"},
    {"ActionGetEMailAddress", "Adresses e-mail"},
    {"ActionDisplayAllAccounts", "Afficher tous les comptes"},
    {"ActionDisplayValidAccounts", "Afficher les comptes valides"},
    {"ActionDisplayExpiredAccounts", "Afficher les comptes expirés"},
    {"ActionDisplayNoCreditAccounts", "Afficher les comptes  sans crédit"},
    // tickets
    {"ActionFindTicket", "Rechercher"},
    {"ActionDeleteTicket", "Supprimer"},
    {"ActionChangeTicketExpiration", "Date d'expiration"},
    {"ActionTicketDetails", "Détails"},
    {"ActionCreateTickets", "Créer des tickets"},
    {"ActionDisplayAllTickets", "Afficher tous les tickets"},
    {"ActionDisplayValidTickets", "Afficher les tickets valides"},
    {"ActionDisplayDeletedTickets", "Afficher les tickets supprimés"},
    {"ActionDisplsyNonprintedTickets", "Afficher les tickets non imprimés"},
    {"ActionDisplayExpiredTickets", "Afficher les tickets expirés"},
    {"ActionDisplayUsedTickets", "Afficher les tickets déjà utilisés"},
    // administration
    {"ActionBackupDatabase", "Restaurer la base de donnée"},
    {"ActionCompactDatabase", "Compacter la base de données"},
    {"ActionCleanDatabase", "Purger la base de données"},
    // help
    {"ActionManualUpdateCheck", "Vérifier les mises à jourmaintenant"},
    {"ActionSuggests", "Suggestions et remarques"},
    {"ActionErrorsReport", "Rapports d'erreurs"},
    {"ActionBrightmoorHomePage", "Page d'acceuil Varentis"},
    {"ActionZyrHomePage", "Page d'acceuil Zentora"},
    {"ActionAbout", "A propos"},
    // outside the menus
    {"ActionShowServer", "Afficher l'interface"},
    {"ActionSeConnecter", "Se connecter"},
    {"ActionSeDeconnecter", "Se déconnecter"},
    {"ActionInitAllRigths", "Initialisation des droits"},
    {"ActionInitGroupsView", "Initialisation de la vue des groupes"},
    {"ActionGroupsRefresh", "Actualiser les groupes"},
    {"ActionInitDatabase", "Initialisation de la base de données"},
    {"ActionInitServerConnection", "Initialisation du module des connections au serveur"},
    {"ActionInitLanguageStrings", "Initialisation du module de langue"},
    {"ActionGenerateTickets", "Création de tickets"},
    {"ActionGiveTicketFree", "Donner un bonus de temps"},
    {"ActionGiveAccountFree", "Donner un bonus de temps"},
    {"ActionAddTicketCredit", "Ajouter du crédit"},
    {"ActionAddAccountCredit", "Ajouter du crédit"},
    {"ActionSellsEnable", "Activer la caisse"},
    {"ActionSellsDisable", "Désactiver la caisse"},
};

// The main menu: caption, objectName and entries ("-" is a separator).
struct TMenuDef {
    const char *Caption;
    const char *Name;
    QList<const char *> Entries;
};
const QList<TMenuDef> &Menus() {
    static const QList<TMenuDef> menus = {
        {"&Menu", "MenuMenu",
         {"ActionDisplayConnections", "ActionDisplaySells", "ActionDisplayAccountsView", "ActionDisplayTicketsView",
          "ActionDisplayReportsView", "ActionDisplayAdminView", "-", "ActionMenuCloseSession", "-",
          "ActionCloseServer"}},
        {"&Connections", "MenuConnections",
         {"ActionSendMessage", "ActionRunningApplications", "ActionBreakSession", "ActionBreakAllSession", "-",
          "ActionStopSession", "ActionStopAllSessions", "-", "ActionLaunchClientModule", "ActionCloseClientModule",
          "ActionCloseAllClientModule", "-", "ActionReboot", "ActionRebootAll", "-", "ActionShutdown",
          "ActionShutdownAll", "ActionCloseClientConnection", "-", "ActionRefreshLvConnections", "-",
          "ActionAddCredit", "ActionGiveFree", "-", "ActionShortDisplayMode", "ActionExtendedDisplayMode"}},
        {"&Sells", "MenuSells",
         {"ActionSellsVerifyTicketCode", "ActionSellTicket", "-", "ActionGetMoney", "ActionRemoveMoney", "-",
          "ActionSellsOpen", "ActionSellsClose"}},
        {"C&omptes", "MenuAccounts",
         {"ActionNewAccount", "ActionRecovePassword", "ActionDeleteAccount", "ActionChangeExpireDate",
          "ActionAccountDetails", "-", "ActionGetEMailAddress", "-", "ActionDisplayAllAccounts",
          "ActionDisplayValidAccounts", "ActionDisplayExpiredAccounts", "ActionDisplayNoCreditAccounts"}},
        {"&Tickets", "MenuTickets",
         {"ActionFindTicket", "ActionDeleteTicket", "ActionChangeTicketExpiration", "ActionTicketDetails", "-",
          "ActionCreateTickets", "-", "ActionDisplayAllTickets", "ActionDisplayValidTickets",
          "ActionDisplayDeletedTickets", "ActionDisplsyNonprintedTickets", "ActionDisplayExpiredTickets",
          "ActionDisplayUsedTickets"}},
        {"&Administration et configuration", "MenuAdministration",
         {"ActionBackupDatabase", "ActionCompactDatabase", "ActionCleanDatabase"}},
        {"A&ide", "MenuHelp",
         {"ActionManualUpdateCheck", "-", "ActionSuggests", "ActionErrorsReport", "ActionBrightmoorHomePage",
          "ActionZyrHomePage", "-", "ActionAbout"}},
    };
    return menus;
}

// The six page actions, by page index.
const char *const kPageActions[] = {"ActionDisplayConnections", "ActionDisplaySells",      "ActionDisplayAccountsView",
                                    "ActionDisplayTicketsView", "ActionDisplayReportsView", "ActionDisplayAdminView"};
} // namespace

// ======================================================================

TfrmServer::TfrmServer(const TZYRServerOptions &aOptions, IZYRStartupProgress *aProgress, QWidget *aParent)
    : QMainWindow(aParent), fOptions(aOptions), fProgress(aProgress) {
    setObjectName(QStringLiteral("frmServer"));
    setWindowTitle(QStringLiteral("zyr2"));
    resize(900, 620);
    CreateComponents();
    CreatePages();
    CreateActions();
    CreateMenus();
    CreateTray();
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // The panel's text (what the pages show) comes back when a menu or a
    // widget stops showing its tip.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &aText) { fPanelText = aText; });
    FormCreate();
    fProgress = nullptr;
}

TfrmServer::~TfrmServer() {
    FormDestroy();
    if (ZYRGuard::Logger() == ZYRErrorLogger)
        ZYRGuard::SetLogger(nullptr);
}

bool TfrmServer::LoggedIn() const { return fServerAccount->AccountID() != 0; }

// ------------------------------------------------------------ components

void TfrmServer::CreateComponents() {
    fClock = new TZYRConsoleClock(this);
    ZYRErrorLogger = new TZYRErrorLogger(this);
    ZYRErrorLogger->setObjectName(QStringLiteral("ZYRErrorLogger"));
    ZYRGuard::SetLogger(ZYRErrorLogger);
    ZYRSvrTmrSync = new TZYRServerTimerSync(this);
    ZYRSvrTmrSync->setObjectName(QStringLiteral("ZYRSvrTmrSync"));
    ZYRSvrTmrSync->SetActive(true);
    ZYRDataBase = new TZYRDataBase(this);
    ZYRDataBase->setObjectName(QStringLiteral("ZYRDataBase"));
    ZYRDataBase->SetClock(fClock->AsFunction());
    ZYRAuctions = new TZYRAuctions(this);
    ZYRAuctions->setObjectName(QStringLiteral("ZYRAuctions"));
    ZYRAuctions->SetClock(fClock->AsFunction());
    ZYRServerConnection = new TZYRServerConnection(this);
    ZYRServerConnection->setObjectName(QStringLiteral("ZYRServerConnection"));
    ZYRServerConnection->SetDB(ZYRDataBase);
    ZYRServerConnection->SetErrorLogger(ZYRErrorLogger);
    ZYRServerConnection->SetWatchDogInterval(70000);
    ZYRServerConnection->SetServerPingTimeOut(30000);
    ZYRServerConnection->SetServerPingInterval(60000);
    ZYRServerConnection->SetServerPingEnabled(false);
    ZYRServerConnection->SetAutoDBUpdateSession(false);
    fServerAccount = new TZYRUserAccount(this);
    fServerAccount->setObjectName(QStringLiteral("ServerAccount"));
    ZYRServerConfig = new TZYRServerConfig(this);
    ZYRServerConfig->setObjectName(QStringLiteral("ZYRServerConfig"));
    ZYRServerInitialisations = new TZYRServerInitialisations(this);
    ZYRServerInitialisations->setObjectName(QStringLiteral("ZYRServerInitialisations"));
    ZYRServerInitialisations->SetAutomatic(false);
    ZYRServerInitialisations->SetDB(ZYRDataBase);
    ZYRServerInitialisations->SetErrorLogger(ZYRErrorLogger);
    ZYRServerInitialisations->SetClock(fClock->AsFunction());
    ZYRSellCommand = new TZYRSellCommand(this);
    ZYRSellCommand->setObjectName(QStringLiteral("ZYRSellCommand"));
    ZYRVersionInfo = new TZYRVersionInfo(this);
    ZYRVersionInfo->setObjectName(QStringLiteral("ZYRVersionInfo"));
    fHistoryList = new TZYRListViewModel(this);
    fHistoryList->setObjectName(QStringLiteral("HistoryList"));

    fTimerRefreshLvConnections = new QTimer(this);
    fTimerRefreshLvConnections->setObjectName(QStringLiteral("TimerRefreshLvConnections"));
    fTimerRefreshLvConnections->setInterval(2000);
    fTimerUpdateSessions = new QTimer(this);
    fTimerUpdateSessions->setObjectName(QStringLiteral("TimerUpdateSessions"));
    fTimerUpdateSessions->setInterval(300000);
    // The connections page saves the sessions on this timer; the history
    // file is saved here whatever the database does.
    ZYRGuard::Connect(fTimerUpdateSessions, &QTimer::timeout, this, kForm + QStringLiteral("TimerUpdateSessionsTimer"),
                      [this]() { SaveHistory(kForm + QStringLiteral("TimerUpdateSessionsTimer")); });
    fTimerUpdateSessions->start();
}

void TfrmServer::CreatePages() {
    fPControl = new QTabWidget(this);
    fPControl->setObjectName(QStringLiteral("PControl"));
    fPControl->setTabPosition(QTabWidget::South);
    setCentralWidget(fPControl);
    auto add = [this](QTabWidget *aTabs, TZYRConsolePage *aPage, const char *aCaption) {
        aTabs->addTab(aPage, S(aCaption));
        fPages.append(aPage);
    };
    add(fPControl, new TTabSheetConnections(this), "Connections au serveur");
    add(fPControl, new TTabSheetSells(this), "Caisse / Ventes");
    add(fPControl, new TTabSheetAccounts(this), "Comptes d'utilisateurs");
    add(fPControl, new TTabSheetTickets(this), "Tickets de crédit");
    add(fPControl, new TTabSheetReports(this), "Etats");
    auto *admin = new TTabSheetAdministration(this);
    add(fPControl, admin, "Administration et configuration");
    fPageControlAdministration = admin->PageControlAdministration();
    add(fPageControlAdministration, new TTabSheetUsersGroups(this), "Groupes d'utilisateurs");
    add(fPageControlAdministration, new TTabSheetBonus(this), "Bonus");
    add(fPageControlAdministration, new TTabSheetClientsConfig(this), "Configuration des modules clients");
    add(fPageControlAdministration, new TTabSheetDatabase(this), "Base de données");
    add(fPageControlAdministration, new TTabSheetOthers(this), "Divers");
    add(fPageControlAdministration, new TTabSheetTarifications(this), "Tarification et ventes");
    connect(fPControl, &QTabWidget::currentChanged, this, [this](int aIndex) {
        ZYRGuard::Run(kForm + QStringLiteral("PControlChange"), [&]() { PControlChange(aIndex); });
    });
    connect(fPageControlAdministration, &QTabWidget::currentChanged, this, [this](int aIndex) {
        ZYRGuard::Run(kForm + QStringLiteral("PageControlAdministrationChange"), [&]() {
            if (auto *page = qobject_cast<TZYRConsolePage *>(fPageControlAdministration->widget(aIndex)))
                page->PageShown();
        });
    });
}

void TfrmServer::CreateActions() {
    for (const TActionDef &d : kActions)
        AddAction(S(d.Name), S(d.Caption));
    for (const TZYRRightRule &rule : ZYRConsoleRights())
        for (const QString &name : rule.Actions)
            fGoverned.insert(name);

    auto *pages = new QActionGroup(this);
    for (int i = 0; i < 6; ++i) {
        QAction *a = Action(S(kPageActions[i]));
        a->setCheckable(true);
        pages->addAction(a);
        SetHandler(S(kPageActions[i]), [this, i]() {
            fPControl->setCurrentIndex(i);
            Action(S(kPageActions[i]))->setChecked(true);
        });
    }
    Action(QStringLiteral("ActionCompactDatabase"))->setCheckable(true);

    SetHandler(QStringLiteral("ActionCloseServer"), [this]() { close(); });
    SetHandler(QStringLiteral("ActionMenuCloseSession"), [this]() { Execute(QStringLiteral("ActionSeDeconnecter")); });
    SetHandler(QStringLiteral("ActionSeConnecter"), [this]() { ActionSeConnecterExecute(); });
    SetHandler(QStringLiteral("ActionSeDeconnecter"), [this]() { ActionSeDeconnecterExecute(); });
    SetHandler(QStringLiteral("ActionShowServer"), [this]() { ActionShowServerExecute(); });
    SetHandler(QStringLiteral("ActionInitAllRigths"), [this]() { ActionInitAllRigthsExecute(); });
    SetHandler(QStringLiteral("ActionInitDatabase"), [this]() { ActionInitDatabaseExecute(); });
    SetHandler(QStringLiteral("ActionInitServerConnection"), [this]() { ActionInitServerConnectionExecute(); });
    SetHandler(QStringLiteral("ActionInitLanguageStrings"), [this]() { ActionInitLanguageStringsExecute(); });
    // Nobody is logged in yet: every governed action is off.
    RefreshActions();
}

QAction *TfrmServer::AddAction(const QString &aName, const QString &aCaption) {
    if (QAction *a = fActions.value(aName))
        return a;
    auto *a = new QAction(aCaption, this);
    a->setObjectName(aName);
    fActions.insert(aName, a);
    fActionOrder.append(aName);
    connect(a, &QAction::triggered, this, [this, aName]() { Execute(aName); });
    RefreshAction(aName);
    return a;
}

void TfrmServer::SetHandler(const QString &aName, std::function<void()> aHandler) {
    if (!fActions.contains(aName))
        throw EZYRException(QStringLiteral("Action inconnue : ") + aName);
    fHandlers.insert(aName, std::move(aHandler));
    RefreshAction(aName);
}

void TfrmServer::SetActionState(const QString &aName, bool aOn) {
    if (aOn)
        fStateOff.remove(aName);
    else
        fStateOff.insert(aName);
    RefreshAction(aName);
}

bool TfrmServer::Allowed(const QString &aName) const {
    if (fGoverned.contains(aName) && !fGranted.contains(aName))
        return false;
    const QMap<QString, QStringList> &tabs = ZYRTabActions();
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it)
        if (it.value().contains(aName) && !TabShown(it.key()))
            return false;
    return true;
}

void TfrmServer::Execute(const QString &aName) {
    // A disabled action does nothing, whoever asks (the rights hold here
    // too). A hidden action still runs from code: Qt reports it disabled.
    QAction *a = fActions.value(aName);
    const auto handler = fHandlers.value(aName);
    if (!a || !handler || fStateOff.contains(aName) || !Allowed(aName))
        return;
    ZYRGuard::Run(kForm + aName + QStringLiteral("Execute"), handler);
}

void TfrmServer::RefreshAction(const QString &aName) {
    QAction *a = fActions.value(aName);
    if (!a)
        return;
    a->setEnabled(fHandlers.contains(aName) && !fStateOff.contains(aName) && Allowed(aName));
}

void TfrmServer::RefreshActions() {
    for (const QString &name : std::as_const(fActionOrder))
        RefreshAction(name);
    UpdateShowServer();
}

bool TfrmServer::TabShown(const QString &aPageName) const {
    if (fHiddenTabs.contains(aPageName))
        return false;
    // A page of the administration control is hidden with its parent.
    if (fPageControlAdministration && fPageControlAdministration->indexOf(findChild<QWidget *>(aPageName)) >= 0)
        return !fHiddenTabs.contains(QStringLiteral("TabSheetAdministration"));
    return true;
}

// ---------------------------------------------------------------- rights

void TfrmServer::ApplyRights(TZYRUserRights aRights, const QList<TZYRRightRule> &aRules) {
    QSet<QString> governedTabs, governedWidgets;
    for (const TZYRRightRule &rule : aRules) {
        for (const QString &t : rule.Tabs)
            governedTabs.insert(t);
        for (const QString &w : rule.Widgets)
            governedWidgets.insert(w);
        for (const QString &a : rule.Actions)
            fGoverned.insert(a);
    }
    // Every page follows: a page no right governs is hidden (and off) only
    // with its parent page, and comes back with it.
    auto applyTabs = [this](const QSet<QString> &aHidden) {
        fHiddenTabs = aHidden;
        for (QTabWidget *tabs : {fPControl, fPageControlAdministration})
            for (int i = 0; i < tabs->count(); ++i) {
                QWidget *page = tabs->widget(i);
                const bool shown = TabShown(page->objectName());
                tabs->setTabVisible(i, shown);
                page->setEnabled(shown);
            }
    };
    auto applyWidgets = [this, &governedWidgets](const QSet<QString> &aOn) {
        for (const QString &name : governedWidgets)
            if (auto *w = findChild<QWidget *>(name))
                w->setEnabled(aOn.contains(name));
    };
    // Fail closed: everything off before anything is granted.
    fGranted.clear();
    applyTabs(governedTabs);
    applyWidgets({});
    RefreshActions();
    try {
        QSet<QString> granted, shownTabs, widgetsOn;
        for (const TZYRRightRule &rule : aRules) {
            for (const QString &a : rule.Actions)
                if (!fActions.contains(a))
                    throw EZYRException(QStringLiteral("Action inconnue : ") + a);
            for (const QString &t : rule.Tabs)
                if (!findChild<QWidget *>(t))
                    throw EZYRException(QStringLiteral("Page inconnue : ") + t);
            if (!aRights.Contains(rule.Right))
                continue;
            for (const QString &a : rule.Actions)
                granted.insert(a);
            for (const QString &t : rule.Tabs)
                shownTabs.insert(t);
            for (const QString &w : rule.Widgets)
                widgetsOn.insert(w);
        }
        fGranted = granted;
        applyTabs(governedTabs - shownTabs);
        applyWidgets(widgetsOn);
        RefreshActions();
    } catch (const std::exception &e) {
        Dialog(this, QStringLiteral("Erreur lors de l'initialisation des droits d'accès !\r\n") + ZYRGuard::ExceptionText(e),
               miWarning);
    }
}

void TfrmServer::ActionInitAllRigthsExecute() {
    const TZYRUserRights rights = LoggedIn() ? fServerAccount->Group()->Authorisations() : TZYRUserRights();
    ApplyRights(rights, ZYRConsoleRights());
}

// ----------------------------------------------------------- menus, tray

void TfrmServer::CreateMenus() {
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    for (const TMenuDef &m : Menus()) {
        QMenu *menu = menuBar()->addMenu(S(m.Caption));
        menu->setObjectName(S(m.Name));
        for (const char *entry : m.Entries) {
            if (QByteArrayView(entry) == "-")
                menu->addSeparator();
            else
                menu->addAction(Action(S(entry)));
        }
    }
}

void TfrmServer::CreateTray() {
    fTrayMenu = new QMenu(this);
    fTrayMenu->setObjectName(QStringLiteral("TrayIconPopupMenu"));
    const QList<const char *> entries = {"ActionShowServer", "-", "ActionAbout", "ActionSuggests",
                                         "ActionManualUpdateCheck", "ActionBrightmoorHomePage", "-",
                                         "ActionSeDeconnecter", "ActionSeConnecter", "-", "ActionCloseServer"};
    for (const char *entry : entries) {
        if (QByteArrayView(entry) == "-")
            fTrayMenu->addSeparator();
        else
            fTrayMenu->addAction(Action(S(entry)));
    }
    ServerTrayIcon = new QSystemTrayIcon(this);
    ServerTrayIcon->setObjectName(QStringLiteral("ServerTrayIcon"));
    ServerTrayIcon->setToolTip(QStringLiteral("zyr server"));
    QIcon icon = QIcon::fromTheme(QStringLiteral("network-server"));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ServerTrayIcon->setIcon(icon);
    setWindowIcon(icon);
    ServerTrayIcon->setContextMenu(fTrayMenu);
    connect(ServerTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason aReason) {
        if (aReason == QSystemTrayIcon::Trigger || aReason == QSystemTrayIcon::DoubleClick)
            Execute(QStringLiteral("ActionShowServer"));
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        ServerTrayIcon->show();
}

void TfrmServer::UpdateShowServer() {
    if (QAction *a = Action(QStringLiteral("ActionShowServer")))
        a->setEnabled(!isVisible() && LoggedIn());
}

void TfrmServer::ActionShowServerExecute() {
    if (!LoggedIn())
        return;
    show();
    raise();
    activateWindow();
}

// -------------------------------------------------------------- creation

void TfrmServer::Step(IZYRStartupProgress *aProgress, const QString &aText, const std::function<void()> &aWork) {
    if (aProgress && !aText.isEmpty())
        aProgress->StepText(aText);
    aWork();
    if (aProgress)
        aProgress->StepDone();
}

void TfrmServer::FormCreate() {
    IZYRStartupProgress *p = fProgress;
    const QString exe = QCoreApplication::applicationFilePath();
    const QString home = ZYRPlatform::ProgramFolder();
    try {
        Step(p, QString(), [&]() { ZYRVersionInfo->SetApp(exe); });
        ZYRServerConfig->SetExeName(exe);
        QDir().mkpath(home + QStringLiteral("/LOGS"));
        ZYRErrorLogger->SetLogFile(home + QStringLiteral("/LOGS/S") + ZYRErrorLogger->AutoFileName());
        Step(p, S("Initialisation de la base de données"), [&]() { Execute(QStringLiteral("ActionInitDatabase")); });
        // On the first run there is nothing to maintain yet.
        if (!FirstRunPending()) {
            try {
                Step(p, S("Initialisation automatique des crédits"),
                     [&]() { ZYRServerInitialisations->GiveAutomaticCredit(); });
                Step(p, S("Initialisation automatique des bonus"),
                     [&]() { ZYRServerInitialisations->GiveAutomaticBonus(); });
                Step(p, S("Initialisation automatique des purges"),
                     [&]() { ZYRServerInitialisations->AutomaticFreeDataBase(); });
            } catch (const std::exception &e) {
                // With a closed database the maintenance cannot run; what
                // needs no database still does. The opening's failure was
                // already said in its own box: this one is only logged.
                if (ZYRDataBase->Openned())
                    throw;
                ZYRErrorLogger->LogError(ZYRGuard::ExceptionText(e), kUnit, kForm + QStringLiteral("FormCreate"),
                                         QStringLiteral("LOG-CONTINUE"));
            }
        }
        Step(p, S("Initialisation du module des connections au serveur"),
             [&]() { Execute(QStringLiteral("ActionInitServerConnection")); });
        Step(p, S("Initialisation du module de langue"), [&]() { Execute(QStringLiteral("ActionInitLanguageStrings")); });
        Step(p, S("Initialisation de la vue d'historique des ventes"), [&]() {
            ZYRAuctions->SetDataBase(ZYRDataBase);
            LoadHistory();
        });
        const QList<QPair<const char *, TZYRConsolePage *>> pageSteps = {
            {"Initialisation des tarifications et ventes", Page<TTabSheetTarifications>()},
            {"Initialisation de la page autres", Page<TTabSheetOthers>()},
            {"Initialisation de la page Bonus", Page<TTabSheetBonus>()},
            {"Initialisation de la page Base de données", Page<TTabSheetDatabase>()},
        };
        for (const auto &[text, page] : pageSteps)
            Step(p, S(text), [&]() { page->InitPage(); });
        for (TZYRConsolePage *page : std::as_const(fPages))
            if (!qobject_cast<TTabSheetTarifications *>(page) && !qobject_cast<TTabSheetOthers *>(page) &&
                !qobject_cast<TTabSheetBonus *>(page) && !qobject_cast<TTabSheetDatabase *>(page))
                page->InitPage();
    } catch (const std::exception &e) {
        Box(this, ZYRGuard::ExceptionText(e), c_Caption, miWarning);
    }
}

void TfrmServer::ActionInitDatabaseExecute() {
    const QString file = ZYRPlatform::ProgramFolder() + QStringLiteral("/Data/zyr_db.mdb");
    ZYRDataBase->SetDBName(file);
    ZYRDataBase->SetPassword(ZYRServerConfig->DB_Password());
    QString detail;
    switch (ZYRSwapCompactedCopy(file, detail)) {
    case srSetAside:
        ZYRErrorLogger->LogError(QStringLiteral("Copie compactée plus ancienne que la base, mise de côté : ") + detail,
                                 kUnit, kForm + QStringLiteral("ActionInitDatabaseExecute"),
                                 QStringLiteral("LOG-CONTINUE"));
        break;
    case srRestored:
        ZYRErrorLogger->LogError(QStringLiteral("La copie compactée n'a pas pu remplacer la base"), kUnit,
                                 kForm + QStringLiteral("ActionInitDatabaseExecute"), QStringLiteral("LOG-CONTINUE"));
        break;
    default:
        break;
    }
    try {
        if (ZYRDataBase->Password().isEmpty() || !QFileInfo::exists(file))
            return; // the first run sets it up (login window)
        // The database is written at every sale and its journal files are
        // made beside it: a file or folder this user cannot write is said
        // as such, with its name, rather than by the engine's own words.
        const QString folder = QFileInfo(file).absolutePath();
        QString denied;
        if (!ZYRPlatform::AccessibleForWriting(file))
            denied = file;
        else if (!ZYRPlatform::AccessibleForWriting(folder))
            denied = folder;
        if (!denied.isEmpty()) {
            Box(this,
                QStringLiteral("Erreur lors de l'ouverture de la base de données :\r\n") +
                    QStringLiteral("La base de données \"%1\" ne peut pas être ouverte : \"%2\" ne peut pas être lu "
                                   "ou modifié par l'utilisateur %3.\r\nDonnez-lui les droits de lecture et d'écriture "
                                   "sur ce fichier et sur son dossier, puis redémarrez le serveur.")
                        .arg(file, denied, ZYRPlatform::CurrentUserName()),
                c_Caption, miWarning);
            return;
        }
        ZYRDataBase->Open();
    } catch (const std::exception &e) {
        Box(this,
            QStringLiteral("Erreur lors de l'ouverture de la base de données :\r\n") +
                QStringLiteral("La base de données \"%1\" n'a pas pu être ouverte : ").arg(file) +
                ZYRGuard::ExceptionText(e),
            c_Caption, miWarning);
    }
}

bool TfrmServer::FirstRunPending() const {
    return !ZYRDataBase->Openned() &&
           (!QFileInfo::exists(ZYRDataBase->DBName()) || ZYRServerConfig->DB_Password().isEmpty());
}

void TfrmServer::ActionInitServerConnectionExecute() {
    QStringList &infos = ZYRServerConnection->ServerInfos();
    infos << QStringLiteral("Address=") + ZYRServerConfig->Others_CompanyAddress()
          << QStringLiteral("CompanyName=") + ZYRServerConfig->Others_CompanyName()
          << QStringLiteral("Country=") + ZYRServerConfig->Others_CompanyCountry()
          << QStringLiteral("Email=") + ZYRServerConfig->Others_CompanyEmail()
          << QStringLiteral("Geography=") + ZYRServerConfig->Others_CompanyGeography()
          << QStringLiteral("OwnerName=") + ZYRServerConfig->Others_CompanyOwner()
          << QStringLiteral("Phone=") + ZYRServerConfig->Others_CompanyPhone()
          << QStringLiteral("PoBox=") + ZYRServerConfig->Others_CompanyBP()
          << QStringLiteral("Town=") + ZYRServerConfig->Others_CompanyTown();
    const QString place = kForm + QStringLiteral("ActionInitServerConnectionExecute");
    int port = ZYRServerConfig->Others_ServerPort();
    if (port < 1 || port > 65535) {
        ZYRErrorLogger->LogError(QStringLiteral("Port du serveur invalide (%1), port %2 utilisé").arg(port).arg(c_DefaultServerPort),
                                 kUnit, place, QStringLiteral("LOG-CONTINUE"));
        port = c_DefaultServerPort;
    }
    ZYRServerConnection->SetServerPort(fOptions.ServerPort >= 0 ? fOptions.ServerPort : port);
    // The room's size: every workstation of the café gets a slot.
    int room = ZYRServerConfig->Others_MaxConnections();
    if (room < 1 || room > 255) {
        ZYRErrorLogger->LogError(QStringLiteral("Nombre de postes invalide (%1), 255 utilisé").arg(room), kUnit, place,
                                 QStringLiteral("LOG-CONTINUE"));
        room = 255;
    }
    ZYRServerConnection->SetMaxConnections(quint8(room));
    ZYRServerConnection->SetListenAddress(fOptions.ListenAddress);
    if (fOptions.DiscoveryPort >= 0)
        ZYRServerConnection->SetDiscoveryPort(quint16(fOptions.DiscoveryPort));
    const qint32 interval = ZYRServerConfig->ServerPingInterval();
    const qint32 timeout = ZYRServerConfig->ServerPingTimeOut();
    if (interval <= 0 || timeout <= 0)
        ZYRErrorLogger->LogError(QStringLiteral("Intervalle de ping invalide (%1, %2), valeurs par défaut utilisées")
                                     .arg(interval)
                                     .arg(timeout),
                                 kUnit, place, QStringLiteral("LOG-CONTINUE"));
    ZYRServerConnection->SetServerPingInterval(interval > 0 ? quint32(interval) : c_SlotPingInterval);
    ZYRServerConnection->SetServerPingTimeOut(timeout > 0 ? quint32(timeout) : c_SlotPingTimeOut);
    ZYRServerConnection->SetServerPingEnabled(ZYRServerConfig->ServerPingEnabled());
    ZYRServerConnection->SetAutoDBUpdateSession(ZYRServerConfig->AutoDBUpdateSession());
}

void TfrmServer::ActionInitLanguageStringsExecute() {
    delete fLanguage;
    fLanguage = new TZYRTranslator(this);
    fLanguage->setObjectName(QStringLiteral("Language"));
    fLanguage->SetFileName(ZYRPlatform::ProgramFolder() + QStringLiteral("/Lang/French.ini"));
}

// --------------------------------------------------------------- history

QString TfrmServer::HistoryFileName(const QDate &aMonth) const {
    return ZYRPlatform::ProgramFolder() + QStringLiteral("/LOGS/R") + aMonth.toString(QStringLiteral("MM-yyyy")) +
           QStringLiteral(".lvf");
}

void TfrmServer::LoadHistory() {
    fHistoryMonth = fClock->Today();
    const QString file = HistoryFileName(fHistoryMonth);
    fHistoryWritable = false;
    try {
        ChargerListViewDuFichier(fHistoryList, file);
        fHistoryWritable = true;
    } catch (const std::exception &e) {
        // Logged only; the console starts with what was read. A file that is
        // there but cannot be read is never written over.
        fHistoryWritable = !QFileInfo::exists(file);
        ZYRErrorLogger->LogError(ZYRGuard::ExceptionText(e), kUnit,
                                 kForm + QStringLiteral("ActionInitSellsHistoricDisplayListViewExecute"),
                                 QStringLiteral("LOG-CONTINUE"));
    }
}

void TfrmServer::RollHistoryMonth() {
    const QDate today = fClock->Today();
    if (!fHistoryMonth.isValid()) {
        fHistoryMonth = today;
        return;
    }
    if (today.year() == fHistoryMonth.year() && today.month() == fHistoryMonth.month())
        return;
    if (fHistoryWritable) {
        // The rows so far are the old month's; the new month starts empty.
        QDir().mkpath(ZYRPlatform::ProgramFolder() + QStringLiteral("/LOGS"));
        SauverListViewDansFichier(fHistoryList, HistoryFileName(fHistoryMonth));
        fHistoryList->Clear();
    }
    // Rows that the unreadable file of the old month could not take go on
    // into the new month's file.
    fHistoryMonth = today;
    fHistoryWritable = true;
}

void TfrmServer::AddHistoryRow(const TZYRListRow &aRow) {
    // A redemption belongs to the month it is made in, even before the
    // next save.
    ZYRGuard::Run(kForm + QStringLiteral("AddHistoryRow"), [this]() { RollHistoryMonth(); },
                  QStringLiteral("LOG-CONTINUE"));
    fHistoryList->AddRow(aRow);
}

void TfrmServer::SaveHistory(const QString &aPlace) {
    ZYRGuard::Run(aPlace, [this]() {
        RollHistoryMonth();
        if (!fHistoryWritable)
            return; // the file could not be read: it is kept as it is
        QDir().mkpath(ZYRPlatform::ProgramFolder() + QStringLiteral("/LOGS"));
        SauverListViewDansFichier(fHistoryList, HistoryFileName(fHistoryMonth));
    }, QStringLiteral("LOG-CONTINUE"));
}

// ----------------------------------------------------------------- login

void TfrmServer::ActionSeConnecterExecute() {
    if (!LoggedIn())
        return;
    TZYRVersionInfo version;
    version.SetApp(QCoreApplication::applicationFilePath());
    setWindowTitle(QStringLiteral("[") +
                   (fServerAccount->FirstName() + QLatin1Char(' ') + fServerAccount->SecondName()).toUpper() +
                   QStringLiteral("]-") + version.ProductName() + QStringLiteral(". v") + version.ProductVersion() +
                   QStringLiteral(" module serveur v") + version.FileVersion());
    Execute(QStringLiteral("ActionInitAllRigths"));
    bool tillOpen = false;
    try {
        tillOpen = ZYRAuctions->OpenTill(fServerAccount, true);
        // A resumed till shows what it holds: its operations and balance.
        if (tillOpen)
            if (TTabSheetSells *sells = Page<TTabSheetSells>())
                sells->RefreshTillView();
    } catch (const std::exception &e) {
        tillOpen = false;
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), kForm + QStringLiteral("ActionSeConnecterExecute"));
    }
    Execute(tillOpen ? QStringLiteral("ActionSellsEnable") : QStringLiteral("ActionSellsDisable"));
    Execute(QStringLiteral("ActionInitGroupsView"));
    for (TZYRConsolePage *page : std::as_const(fPages))
        ZYRGuard::Run(kForm + QStringLiteral("ActionSeConnecterExecute"), [page]() { page->AfterLogin(); });
    emit LoggedInChanged(true);
    UpdateShowServer();
}

void TfrmServer::ActionSeDeconnecterExecute() {
    hide();
    fServerAccount->Clear();
    emit LoggedInChanged(false);
    UpdateShowServer();
    // Shown as at start: a new count of tries, the first-run check and the
    // listening socket tried again.
    if (auto *login = qobject_cast<TfrmOpen *>(fLoginWindow.data()))
        login->Display();
    else if (fLoginWindow)
        fLoginWindow->show();
}

// ------------------------------------------------------------ show, close

void TfrmServer::showEvent(QShowEvent *aEvent) {
    QMainWindow::showEvent(aEvent);
    if (!aEvent->spontaneous())
        ZYRGuard::Run(kForm + QStringLiteral("FormShow"), [this]() { FormShow(); });
    UpdateShowServer();
}

void TfrmServer::hideEvent(QHideEvent *aEvent) {
    QMainWindow::hideEvent(aEvent);
    UpdateShowServer();
}

void TfrmServer::FormShow() {
    auto select = [this](QTabWidget *aTabs, int aIndex) {
        if (aIndex < 0 || aIndex >= aTabs->count() || !aTabs->isTabVisible(aIndex))
            aIndex = 0;
        aTabs->setCurrentIndex(aIndex);
    };
    select(fPControl, ZYRServerConfig->ProgramLastPageIndex());
    select(fPageControlAdministration, ZYRServerConfig->AdminLastPageIndex());
    if (QAction *a = Action(S(kPageActions[qBound(0, fPControl->currentIndex(), 5)])))
        a->setChecked(true);
    PControlChange(fPControl->currentIndex());
}

void TfrmServer::PControlChange(int aIndex) {
    if (aIndex == 0)
        fTimerRefreshLvConnections->start();
    else
        fTimerRefreshLvConnections->stop();
    if (auto *page = qobject_cast<TZYRConsolePage *>(fPControl->widget(aIndex)))
        page->PageShown();
}

bool TfrmServer::event(QEvent *aEvent) {
    if (aEvent->type() == QEvent::StatusTip) {
        // A tip stands in for the panel's text while it lasts; the panel's
        // own text is not changed by it.
        const QString tip = static_cast<QStatusTipEvent *>(aEvent)->tip();
        const QSignalBlocker quiet(statusBar());
        statusBar()->showMessage(tip.isEmpty() ? fPanelText : tip);
        return true;
    }
    return QMainWindow::event(aEvent);
}

void TfrmServer::closeEvent(QCloseEvent *aEvent) {
    if (fCloseConfirmed) {
        // Already closed (the application's quit): nothing asked again.
        aEvent->accept();
        return;
    }
    hide();
    bool go = true;
    ZYRGuard::Run(kForm + QStringLiteral("FormClose"), [&]() { go = FormClose(); });
    if (go) {
        aEvent->accept();
        emit FormClosed();
    }
    else
        aEvent->ignore();
}

bool TfrmServer::FormClose() {
    const bool fromLogin = fClosingFromLogin || (fLoginWindow && fLoginWindow->isVisible());
    if (fromLogin) {
        fCloseConfirmed = true;
        return true;
    }
    if (Box(this, QStringLiteral("Souhaitez vous fermer le serveur ?"), c_Caption, miQuestion,
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        // Without a tray the hidden window could never come back.
        if (!ServerTrayIcon->isVisible())
            show();
        return false;
    }
    ZYRServerConfig->SetProgramLastPageIndex(fPControl->currentIndex());
    ZYRServerConfig->SetAdminLastPageIndex(fPageControlAdministration->currentIndex());
    QList<QPointer<QTcpSocket>> sockets;
    for (int i = 1; i <= ZYRServerConnection->MaxConnections(); ++i)
        if (TZYRServerClientConnection *slot = ZYRServerConnection->GetConnection(i)) {
            if (!slot->Connected())
                continue;
            slot->CommandCloseClientConnection();
            sockets.append(slot->WinSocket());
        }
    // Let every slot hand its close command to the network (bounded).
    QDeadlineTimer deadline(fOptions.CloseFlushMs);
    for (const QPointer<QTcpSocket> &s : std::as_const(sockets)) {
        while (s && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0 && !deadline.hasExpired())
            s->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    QCoreApplication::processEvents();
    ZYRServerConnection->Close();
    ZYRDataBase->Close();
    QAction *compact = Action(QStringLiteral("ActionCompactDatabase"));
    if (compact->isChecked()) {
        if (Box(this,
                QStringLiteral("Vous avez choisi de compacter la base de donnée\r\nCliquez sur oui pour effectuer le "
                               "compactage maintenant"),
                c_Caption, miInformation, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) ==
            QMessageBox::Yes) {
            Box(this,
                QStringLiteral("Le compactage de la base de données va étre lancé, cette opération peut prendre du temps"),
                c_Caption, miInformation);
            try {
                if (ZYRDataBase->Compact()) {
                    compact->setData(1);
                    Box(this, QStringLiteral("Compactage de la base de donnée terminé"), c_Caption, miInformation);
                } else {
                    Box(this, QStringLiteral("Une erreur est survenue lors du compactage de la base de données"),
                        c_Caption, miError);
                }
            } catch (const std::exception &e) {
                Box(this, ZYRGuard::ExceptionText(e), c_Caption, miError);
            }
        }
    }
    fCloseConfirmed = true;
    return true;
}

void TfrmServer::FormDestroy() {
    if (fDestroying)
        return;
    fDestroying = true;
    SaveHistory(kForm + QStringLiteral("FormDestroy-SaveListView"));
    fTimerUpdateSessions->stop();
    fTimerRefreshLvConnections->stop();
    ZYRGuard::Run(kForm + QStringLiteral("FormDestroy"), [this]() { ZYRServerConnection->Close(); });
}
