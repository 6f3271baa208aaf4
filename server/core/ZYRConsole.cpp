/*
 * Builds the server console and ties its services, actions, rights, pages and till together. The
 * constructor creates and wires the services, CreateActions must come next, and Start then runs
 * the startup steps, several of them by action name; Execute silently ignores a name without a
 * handler, so the reverse order would skip that work. Menu clicks and code share Execute as their
 * gate, which reads the handler table, the switched-off set and the sets filled by ApplyRights.
 * After a login the rights are applied first, then the till is resumed or dropped, then the pages
 * are told. The sales history follows the calendar month, and the till is checked again each time
 * a database is opened.
 */
#include "ZYRConsole.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "ZYRAuctions.h"
#include "ZYRCompactedSwap.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsolePage.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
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
// Prefix of the place names passed to the guard and the logger. Execute adds the action name and a
// suffix, so ActionInitDatabase is reported as TfrmServer.ActionInitDatabaseExecute.
const QString kForm = QStringLiteral("TfrmServer.");

// The captions hold accented letters, so their bytes are decoded explicitly as UTF-8.
QString S(const char *a) { return QString::fromUtf8(a); }

// Every action of the console: objectName and caption.
const TZYRActionDef kActions[] = {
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

} // namespace

// ======================================================================

TZYRConsole::TZYRConsole(const TZYRServerOptions &aOptions, QObject *aOwner) : QObject(aOwner), fOptions(aOptions) {
    setObjectName(QStringLiteral("Console"));
    // Only the services exist after this call. Actions come from CreateActions and pages from
    // AddPage, so nothing made here may count on either.
    CreateComponents();
}

TZYRConsole::~TZYRConsole() {
    // Runs while the child objects are still alive: QObject deletes its children only after this
    // body, and Shutdown still needs the history list, the timers and the connection.
    Shutdown();
    // The guard keeps a global pointer to a logger that is about to be deleted with this object.
    // It is cleared only if it is still ours, so a logger set by someone else stays in place.
    if (ZYRGuard::Logger() == ZYRErrorLogger)
        ZYRGuard::SetLogger(nullptr);
}

// Account number 0 stands for nobody logged in.
bool TZYRConsole::LoggedIn() const { return fServerAccount->AccountID() != 0; }

// ------------------------------------------------------------ components

void TZYRConsole::CreateComponents() {
    // Made first because the database, the till and the maintenance object all receive this same
    // clock, and the history month is taken from it too. They therefore agree on the current time.
    fClock = new TZYRConsoleClock(this);
    ZYRErrorLogger = new TZYRErrorLogger(this);
    ZYRErrorLogger->setObjectName(QStringLiteral("ZYRErrorLogger"));
    // Installed before the guarded connections below, so that they have a logger from the start.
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
    // Made before any page follows the database: the till is checked
    // against a file just opened before a page reads what it shows.
    ZYRGuard::Connect(ZYRDataBase, &TZYRDataBase::Opened, this, kForm + QStringLiteral("ZYRDataBaseOpened"),
                      [this]() { CheckTillAgainstFile(); });
    ZYRServerConnection = new TZYRServerConnection(this);
    ZYRServerConnection->setObjectName(QStringLiteral("ZYRServerConnection"));
    ZYRServerConnection->SetDB(ZYRDataBase);
    ZYRServerConnection->SetErrorLogger(ZYRErrorLogger);
    ZYRServerConnection->SetWatchDogInterval(70000);
    // Provisional values: ActionInitServerConnectionExecute replaces the ping interval, the
    // timeout and both switches with the configured ones. The watchdog interval above is not
    // touched there.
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
    // QTimer counts in milliseconds, so this is two seconds. The timer is not started here;
    // stopping it in Shutdown does no harm if it never ran.
    fTimerRefreshLvConnections->setInterval(2000);
    fTimerUpdateSessions = new QTimer(this);
    fTimerUpdateSessions->setObjectName(QStringLiteral("TimerUpdateSessions"));
    // 300000 ms is five minutes, which is about how much history a crash can lose while the saves
    // succeed.
    fTimerUpdateSessions->setInterval(300000);
    // The connections page saves the sessions on this timer; the history
    // file is saved here whatever the database does.
    ZYRGuard::Connect(fTimerUpdateSessions, &QTimer::timeout, this, kForm + QStringLiteral("TimerUpdateSessionsTimer"),
                      [this]() { SaveHistory(kForm + QStringLiteral("TimerUpdateSessionsTimer")); });
    fTimerUpdateSessions->start();
}

// --------------------------------------------------------------- actions

void TZYRConsole::CreateActions() {
    // The actions must exist before the SetHandler calls below, which throw on an unknown name.
    AddActions(kActions);
    // Governed names are registered before anything is granted, so Allowed refuses them until
    // ApplyRights puts them in fGranted. An action that no rule names is not limited by rights,
    // only by its handler, its state and its tab.
    for (const TZYRRightRule &rule : ZYRConsoleRights())
        for (const QString &name : rule.Actions)
            fGoverned.insert(name);
    // A checkable QAction flips its checked state when it is triggered, before the signal reaches
    // Execute. Running it by name through Execute does not flip it.
    Action(QStringLiteral("ActionCompactDatabase"))->setCheckable(true);
    // The five actions below get their handlers here. One that has none stays disabled until
    // SetHandler is called for it.
    SetHandler(QStringLiteral("ActionSeConnecter"), [this]() { ActionSeConnecterExecute(); });
    SetHandler(QStringLiteral("ActionInitAllRigths"), [this]() { ActionInitAllRigthsExecute(); });
    SetHandler(QStringLiteral("ActionInitDatabase"), [this]() { ActionInitDatabaseExecute(); });
    SetHandler(QStringLiteral("ActionInitServerConnection"), [this]() { ActionInitServerConnectionExecute(); });
    SetHandler(QStringLiteral("ActionInitLanguageStrings"), [this]() { ActionInitLanguageStringsExecute(); });
    // Nobody is logged in yet: every governed action is off.
    RefreshActions();
}

QAction *TZYRConsole::AddAction(const QString &aName, const QString &aCaption) {
    // Adding a name twice is harmless: the first action is returned and the second caption is
    // ignored.
    if (QAction *a = fActions.value(aName))
        return a;
    auto *a = new QAction(aCaption, this);
    a->setObjectName(aName);
    fActions.insert(aName, a);
    // Keeps the order of creation beside the lookup by name; RefreshActions walks this list.
    fActionOrder.append(aName);
    // The click goes through Execute and not straight to a handler. The rights are therefore
    // tested again at that moment, and a handler set or replaced later is the one that runs.
    connect(a, &QAction::triggered, this, [this, aName]() { Execute(aName); });
    // SetHandler refuses names that were not added, so a new action has no handler yet and starts
    // disabled.
    RefreshAction(aName);
    return a;
}

void TZYRConsole::AddActions(std::span<const TZYRActionDef> aActions) {
    for (const TZYRActionDef &a : aActions)
        AddAction(S(a.Name), S(a.Caption));
}

void TZYRConsole::SetHandler(const QString &aName, std::function<void()> aHandler) {
    // Throwing makes a misspelt name show up during setup; otherwise it would just leave a menu
    // entry that never becomes enabled.
    if (!fActions.contains(aName))
        throw EZYRException(QStringLiteral("Action inconnue : ") + aName);
    fHandlers.insert(aName, std::move(aHandler));
    RefreshAction(aName);
}

// Only the switched-off names are stored, so an action never mentioned here counts as on.
// Switching one on cannot bypass the rights: RefreshAction and Execute still ask Allowed.
void TZYRConsole::SetActionState(const QString &aName, bool aOn) {
    if (aOn)
        fStateOff.remove(aName);
    else
        fStateOff.insert(aName);
    RefreshAction(aName);
}

bool TZYRConsole::Allowed(const QString &aName) const {
    // First refusal: the action is governed by a right and that right has not been granted.
    if (fGoverned.contains(aName) && !fGranted.contains(aName))
        return false;
    const QMap<QString, QStringList> &tabs = ZYRTabActions();
    // Second refusal: the action belongs to a hidden tab, even if the right to it is granted. An
    // action listed under two tabs is refused as soon as one of them is hidden.
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it)
        if (it.value().contains(aName) && !TabShown(it.key()))
            return false;
    return true;
}

void TZYRConsole::Execute(const QString &aName) {
    // A disabled action does nothing, whoever asks (the rights hold here
    // too). A hidden action still runs from code: Qt reports it disabled.
    QAction *a = fActions.value(aName);
    // This is a copy, so a handler that replaces its own entry through SetHandler does not destroy
    // the function being run.
    const auto handler = fHandlers.value(aName);
    // The refusal is silent. A caller such as Start cannot tell from Execute whether the work was
    // done and has to look at the result, for example with Openned.
    if (!a || !handler || fStateOff.contains(aName) || !Allowed(aName))
        return;
    ZYRGuard::Run(kForm + aName + QStringLiteral("Execute"), handler);
}

void TZYRConsole::RefreshAction(const QString &aName) {
    QAction *a = fActions.value(aName);
    if (!a)
        return;
    // The same tests as in Execute. A condition added to one must be added to the other, or a
    // button would look usable and do nothing, or the reverse.
    a->setEnabled(fHandlers.contains(aName) && !fStateOff.contains(aName) && Allowed(aName));
}

void TZYRConsole::RefreshActions() {
    for (const QString &name : std::as_const(fActionOrder))
        RefreshAction(name);
    // Sent once after the whole pass, so that listeners do not see a half-updated set of actions.
    emit ActionsRefreshed();
}

// ----------------------------------------------------------------- pages

QList<TZYRConsolePage *> TZYRConsole::Pages() const {
    // The console does not own the pages. One destroyed elsewhere leaves a null QPointer in
    // fPages, which is skipped here, so callers can use the returned pointers without a null test.
    QList<TZYRConsolePage *> pages;
    for (const QPointer<TZYRConsolePage> &page : fPages)
        if (page)
            pages.append(page);
    return pages;
}

// Returns the first match in the order of AddPage, or null if no living page has that name.
TZYRConsolePage *TZYRConsole::PageNamed(const QString &aName) const {
    for (TZYRConsolePage *page : Pages())
        if (page->objectName() == aName)
            return page;
    return nullptr;
}

// The order of adding counts: Start and the login go through the pages in this order, apart from
// those given their own startup step.
void TZYRConsole::AddPage(TZYRConsolePage *aPage) { fPages.append(aPage); }

// A name that belongs to no page and is not in the hidden set counts as shown. Only the direct
// parent is looked at, not pages further up.
bool TZYRConsole::TabShown(const QString &aPageName) const {
    if (fHiddenTabs.contains(aPageName))
        return false;
    // A page inside another page is hidden with it.
    if (const TZYRConsolePage *page = PageNamed(aPageName))
        if (const TZYRConsolePage *parent = page->ParentPage())
            return !fHiddenTabs.contains(parent->objectName());
    return true;
}

// ---------------------------------------------------------------- rights

void TZYRConsole::ApplyRights(TZYRUserRights aRights, const QList<TZYRRightRule> &aRules) {
    // This first pass collects what the rules govern, whatever the account may do. The second
    // pass, in the try block, collects what it is granted; a governed item missing from the second
    // set stays off.
    QSet<QString> governedTabs, governedWidgets;
    for (const TZYRRightRule &rule : aRules) {
        for (const QString &t : rule.Tabs)
            governedTabs.insert(t);
        for (const QString &w : rule.Widgets)
            governedWidgets.insert(w);
        // fGoverned only grows. A name governed by an earlier list of rules stays governed when
        // another list is applied, and then needs a grant from that list.
        for (const QString &a : rule.Actions)
            fGoverned.insert(a);
    }
    // Every page follows: a page no right governs is hidden (and off) only
    // with its parent page, and comes back with it.
    auto applyTabs = [this](const QSet<QString> &aHidden) {
        // The set must be replaced before the loop, because TabShown reads it for each page and
        // its parent.
        fHiddenTabs = aHidden;
        for (TZYRConsolePage *page : Pages())
            page->setEnabled(TabShown(page->objectName()));
        emit PagesShownChanged();
    };
    // A widget of a page, by objectName (the page itself included).
    auto find = [this](const QString &aName) -> QWidget * {
        // Pages are searched in order and the first match wins. Within one page its own name is
        // compared before its children are searched, at any depth.
        for (TZYRConsolePage *page : Pages()) {
            if (page->objectName() == aName)
                return page;
            if (auto *w = page->findChild<QWidget *>(aName))
                return w;
        }
        return nullptr;
    };
    // An empty set turns all the governed widgets off. A widget name that is not found is passed
    // over, whereas an unknown action or tab throws further down.
    auto applyWidgets = [&find, &governedWidgets](const QSet<QString> &aOn) {
        for (const QString &name : governedWidgets)
            if (QWidget *w = find(name))
                w->setEnabled(aOn.contains(name));
    };
    // Fail closed: everything off before anything is granted.
    fGranted.clear();
    applyTabs(governedTabs);
    applyWidgets({});
    // Allowed reads both fGranted and fHiddenTabs, so the actions are refreshed only after the two
    // have changed.
    RefreshActions();
    try {
        // The grants are gathered in local sets and copied to the members only once every rule has
        // been checked. An exception halfway therefore leaves the governed items off instead of
        // partly granted.
        QSet<QString> granted, shownTabs, widgetsOn;
        for (const TZYRRightRule &rule : aRules) {
            // The names are checked before the right is, so a wrong name in a rule is found
            // whoever logs in, even without that right.
            for (const QString &a : rule.Actions)
                if (!fActions.contains(a))
                    throw EZYRException(QStringLiteral("Action inconnue : ") + a);
            // For the same reason the pages named by the rules must have been added before the
            // rights are applied.
            for (const QString &t : rule.Tabs)
                if (!find(t))
                    throw EZYRException(QStringLiteral("Page inconnue : ") + t);
            if (!aRights.Contains(rule.Right))
                continue;
            // The grants add up: an item named by two rules is on as soon as the account holds one
            // of the two rights.
            for (const QString &a : rule.Actions)
                granted.insert(a);
            for (const QString &t : rule.Tabs)
                shownTabs.insert(t);
            for (const QString &w : rule.Widgets)
                widgetsOn.insert(w);
        }
        fGranted = granted;
        // With tabs A, B and C governed and only A and C granted, the hidden set is B alone.
        applyTabs(governedTabs - shownTabs);
        applyWidgets(widgetsOn);
        RefreshActions();
    } catch (const std::exception &e) {
        // A wrong name in a rule ends here with the governed items still off, so the user is told
        // why the console stays locked.
        Dialog(DialogParent(), QStringLiteral("Erreur lors de l'initialisation des droits d'accès !\r\n") + ZYRGuard::ExceptionText(e),
               miWarning);
    }
}

void TZYRConsole::ActionInitAllRigthsExecute() {
    // Without a logged-in account the group is not consulted and a default rights value is used.
    const TZYRUserRights rights = LoggedIn() ? fServerAccount->Group()->Authorisations() : TZYRUserRights();
    ApplyRights(rights, ZYRConsoleRights());
}

// -------------------------------------------------------------- creation

void TZYRConsole::Step(IZYRStartupProgress *aProgress, const QString &aText, const std::function<void()> &aWork) {
    // The progress display is optional. With a null pointer the work still runs, and an empty text
    // leaves the previous one displayed.
    if (aProgress && !aText.isEmpty())
        aProgress->StepText(aText);
    // An exception passes straight on to the caller, so StepDone marks only the steps that
    // finished.
    aWork();
    if (aProgress)
        aProgress->StepDone();
}

void TZYRConsole::Start(IZYRStartupProgress *aProgress, const QList<QPair<QString, TZYRConsolePage *>> &aPageSteps) {
    IZYRStartupProgress *p = aProgress;
    const QString exe = QCoreApplication::applicationFilePath();
    const QString home = ZYRPlatform::ProgramFolder();
    try {
        Step(p, QString(), [&]() { ZYRVersionInfo->SetApp(exe); });
        // Comes before the database action, which reads the password from this configuration.
        ZYRServerConfig->SetExeName(exe);
        QDir().mkpath(home + QStringLiteral("/LOGS"));
        ZYRErrorLogger->SetLogFile(home + QStringLiteral("/LOGS/S") + ZYRErrorLogger->AutoFileName());
        Step(p, S("Initialisation de la base de données"), [&]() { Execute(QStringLiteral("ActionInitDatabase")); });
        // On the first run there is nothing to maintain yet.
        if (!FirstRunPending()) {
            // The three jobs share one try block, so a failure in one skips those after it. With
            // the database closed the failure is logged and the startup goes on; with it open, the
            // exception reaches the outer handler and ends the sequence.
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
            // The database object is attached whether or not its file is open.
            ZYRAuctions->SetDataBase(ZYRDataBase);
            LoadHistory();
        });
        // Pages with their own step come first, in the given order and with progress shown. They
        // are remembered so that the loop below, which takes the remaining ones, does not call
        // InitPage on them twice.
        QList<TZYRConsolePage *> stepped;
        for (const auto &[text, page] : aPageSteps) {
            Step(p, text, [&]() { page->InitPage(); });
            stepped.append(page);
        }
        for (TZYRConsolePage *page : Pages())
            if (!stepped.contains(page))
                page->InitPage();
    } catch (const std::exception &e) {
        // A failure that gets here stops the sequence where it happened: later steps are not run
        // and later pages are not initialised.
        Box(DialogParent(), ZYRGuard::ExceptionText(e), c_Caption, miWarning);
    }
}

void TZYRConsole::ActionInitDatabaseExecute() {
    const QString file = ZYRPlatform::ProgramFolder() + QStringLiteral("/Data/zyr_db.mdb");
    // Set before the early returns below, because FirstRunPending tests this path even when the
    // database was not opened.
    ZYRDataBase->SetDBName(file);
    ZYRDataBase->SetPassword(ZYRServerConfig->DB_Password());
    QString detail;
    // Has to come before the file is tested and opened, since it can change which file lies under
    // this name. The two outcomes logged below do not stop the opening; the others pass without an
    // entry.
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
        // These are the same two conditions as in FirstRunPending; keep them in step, or Start
        // would run the maintenance on a database that this method left closed on purpose.
        if (ZYRDataBase->Password().isEmpty() || !QFileInfo::exists(file))
            return; // the first run sets it up (login window)
        // The database is written at every sale and its journal files are
        // made beside it: a file or folder this user cannot write is said
        // as such, with its name, rather than by the engine's own words.
        const QString folder = QFileInfo(file).absolutePath();
        // Names the first obstacle only: if neither the file nor the folder can be written, the
        // message gives the file.
        QString denied;
        if (!ZYRPlatform::AccessibleForWriting(file))
            denied = file;
        else if (!ZYRPlatform::AccessibleForWriting(folder))
            denied = folder;
        if (!denied.isEmpty()) {
            // The three texts go in with a single arg call, so a path that itself contains %2 is
            // not taken for a placeholder, as it would be with chained calls.
            Box(DialogParent(),
                QStringLiteral("Erreur lors de l'ouverture de la base de données :\r\n") +
                    QStringLiteral("La base de données \"%1\" ne peut pas être ouverte : \"%2\" ne peut pas être lu "
                                   "ou modifié par l'utilisateur %3.\r\nDonnez-lui les droits de lecture et d'écriture "
                                   "sur ce fichier et sur son dossier, puis redémarrez le serveur.")
                        .arg(file, denied, ZYRPlatform::CurrentUserName()),
                c_Caption, miWarning);
            return;
        }
        // A failure is shown in a box and not passed on, so callers must ask Openned whether the
        // opening worked.
        ZYRDataBase->Open();
    } catch (const std::exception &e) {
        Box(DialogParent(),
            QStringLiteral("Erreur lors de l'ouverture de la base de données :\r\n") +
                QStringLiteral("La base de données \"%1\" n'a pas pu être ouverte : ").arg(file) +
                ZYRGuard::ExceptionText(e),
            c_Caption, miWarning);
    }
}

bool TZYRConsole::FirstRunPending() const {
    // An open database is never a first run. A file that exists and has a password but failed to
    // open is not one either, so Start still tries the maintenance and logs why it could not run.
    return !ZYRDataBase->Openned() &&
           (!QFileInfo::exists(ZYRDataBase->DBName()) || ZYRServerConfig->DB_Password().isEmpty());
}

void TZYRConsole::ActionInitServerConnectionExecute() {
    // This is a reference to the connection's own list: the Name=value lines are appended to it
    // directly, after whatever it already holds.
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
    // A configured port of 0 or 70000, for example, is logged and replaced by the default. The
    // check is made even when an option overrides the port just below.
    if (port < 1 || port > 65535) {
        ZYRErrorLogger->LogError(QStringLiteral("Port du serveur invalide (%1), port %2 utilisé").arg(port).arg(c_DefaultServerPort),
                                 kUnit, place, QStringLiteral("LOG-CONTINUE"));
        port = c_DefaultServerPort;
    }
    // A negative option means not given. From 0 upwards it wins over the configuration and is
    // passed on as it is, without the range check above.
    ZYRServerConnection->SetServerPort(fOptions.ServerPort >= 0 ? fOptions.ServerPort : port);
    // The room's size: every workstation of the café gets a slot.
    int room = ZYRServerConfig->Others_MaxConnections();
    // The upper limit comes from the quint8 passed below: without this check 256 would turn into 0
    // and 300 into 44.
    if (room < 1 || room > 255) {
        ZYRErrorLogger->LogError(QStringLiteral("Nombre de postes invalide (%1), 255 utilisé").arg(room), kUnit, place,
                                 QStringLiteral("LOG-CONTINUE"));
        room = 255;
    }
    ZYRServerConnection->SetMaxConnections(quint8(room));
    ZYRServerConnection->SetListenAddress(fOptions.ListenAddress);
    // A negative option leaves the connection's own discovery port unchanged.
    if (fOptions.DiscoveryPort >= 0)
        ZYRServerConnection->SetDiscoveryPort(quint16(fOptions.DiscoveryPort));
    const qint32 interval = ZYRServerConfig->ServerPingInterval();
    const qint32 timeout = ZYRServerConfig->ServerPingTimeOut();
    // One bad value is enough for the log entry, but each falls back on its own: with an interval
    // of 0 and a timeout of 30000, only the interval takes its default.
    if (interval <= 0 || timeout <= 0)
        ZYRErrorLogger->LogError(QStringLiteral("Intervalle de ping invalide (%1, %2), valeurs par défaut utilisées")
                                     .arg(interval)
                                     .arg(timeout),
                                 kUnit, place, QStringLiteral("LOG-CONTINUE"));
    // The sign is tested before the cast, since -1 as a quint32 would become 4294967295.
    ZYRServerConnection->SetServerPingInterval(interval > 0 ? quint32(interval) : c_SlotPingInterval);
    ZYRServerConnection->SetServerPingTimeOut(timeout > 0 ? quint32(timeout) : c_SlotPingTimeOut);
    // Enabled only after the interval and the timeout are in place, so that pinging does not begin
    // with the provisional values.
    ZYRServerConnection->SetServerPingEnabled(ZYRServerConfig->ServerPingEnabled());
    ZYRServerConnection->SetAutoDBUpdateSession(ZYRServerConfig->AutoDBUpdateSession());
}

void TZYRConsole::ActionInitLanguageStringsExecute() {
    // Running the action again replaces the translator instead of leaving the old one behind as a
    // child of the console.
    delete fLanguage;
    fLanguage = new TZYRTranslator(this);
    fLanguage->setObjectName(QStringLiteral("Language"));
    fLanguage->SetFileName(ZYRPlatform::ProgramFolder() + QStringLiteral("/Lang/French.ini"));
}

// --------------------------------------------------------------- history

QString TZYRConsole::HistoryFileName(const QDate &aMonth) const {
    // One file per month, whatever the day: a date in March 2031 gives R03-2031.lvf in the LOGS
    // folder.
    return ZYRPlatform::ProgramFolder() + QStringLiteral("/LOGS/R") + aMonth.toString(QStringLiteral("MM-yyyy")) +
           QStringLiteral(".lvf");
}

void TZYRConsole::LoadHistory() {
    // The month is remembered because saves go to the month the rows belong to, which may no
    // longer be the current one.
    fHistoryMonth = fClock->Today();
    const QString file = HistoryFileName(fHistoryMonth);
    // Stays false unless the read succeeds or there is no file to protect. When it stays false,
    // SaveHistory leaves the file alone until the month changes.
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

void TZYRConsole::RollHistoryMonth() {
    const QDate today = fClock->Today();
    // No month has been set yet, so today's is adopted and there is nothing to save or clear.
    if (!fHistoryMonth.isValid()) {
        fHistoryMonth = today;
        return;
    }
    // The year is compared as well, otherwise the same month of two different years would share
    // one list.
    if (today.year() == fHistoryMonth.year() && today.month() == fHistoryMonth.month())
        return;
    if (fHistoryWritable) {
        // The rows so far are the old month's; the new month starts empty.
        QDir().mkpath(ZYRPlatform::ProgramFolder() + QStringLiteral("/LOGS"));
        // fHistoryMonth is still the old month here, so on 1 April the March rows go to the March
        // file. The list is cleared and the month moved on only afterwards: if the save throws,
        // the rows stay and the next call tries again.
        SauverListViewDansFichier(fHistoryList, HistoryFileName(fHistoryMonth));
        fHistoryList->Clear();
    }
    // Rows that the unreadable file of the old month could not take go on
    // into the new month's file.
    fHistoryMonth = today;
    fHistoryWritable = true;
}

void TZYRConsole::AddHistoryRow(const TZYRListRow &aRow) {
    // A redemption belongs to the month it is made in, even before the
    // next save.
    ZYRGuard::Run(kForm + QStringLiteral("AddHistoryRow"), [this]() { RollHistoryMonth(); },
                  QStringLiteral("LOG-CONTINUE"));
    // Added after the roll: the other way round, the first row of a new month would be saved in
    // the old file and then cleared from the list.
    fHistoryList->AddRow(aRow);
}

void TZYRConsole::SaveHistory(const QString &aPlace) {
    ZYRGuard::Run(aPlace, [this]() {
        // The roll comes first, so that the file name below matches the rows. Right after a change
        // of month the list is normally empty, and the new month's file is written without rows.
        RollHistoryMonth();
        if (!fHistoryWritable)
            return; // the file could not be read: it is kept as it is
        QDir().mkpath(ZYRPlatform::ProgramFolder() + QStringLiteral("/LOGS"));
        SauverListViewDansFichier(fHistoryList, HistoryFileName(fHistoryMonth));
    }, QStringLiteral("LOG-CONTINUE"));
}

// ----------------------------------------------------------------- login

void TZYRConsole::ActionSeConnecterExecute() {
    // The account must already have been filled in by the login; this action only does what
    // follows from it.
    if (!LoggedIn())
        return;
    // The rights come first because the later Execute calls and the pages depend on what is
    // allowed.
    Execute(QStringLiteral("ActionInitAllRigths"));
    bool tillOpen = false;
    try {
        tillOpen = ZYRAuctions->OpenTill(fServerAccount, true);
        // A resumed till shows what it holds: its operations and balance.
        if (tillOpen)
            emit TillResumed();
    } catch (const std::exception &e) {
        // OpenTill may already have returned true when a listener of TillResumed throws. Without
        // this reset the till would be enabled after a failed resume.
        tillOpen = false;
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), kForm + QStringLiteral("ActionSeConnecterExecute"));
    }
    // Nothing to resume: a till left from an earlier console user is not
    // kept behind the closed page.
    if (!tillOpen)
        ForgetTill();
    Execute(tillOpen ? QStringLiteral("ActionSellsEnable") : QStringLiteral("ActionSellsDisable"));
    Execute(QStringLiteral("ActionInitGroupsView"));
    // Each page has a guarded run of its own, and LoggedInChanged is sent only after all of them
    // have had their turn.
    for (TZYRConsolePage *page : Pages())
        ZYRGuard::Run(kForm + QStringLiteral("ActionSeConnecterExecute"), [page]() { page->AfterLogin(); });
    emit LoggedInChanged(true);
}

void TZYRConsole::Logout() {
    // Cleared before the signal, so that listeners who ask about the account do not find the
    // former user.
    fServerAccount->Clear();
    emit LoggedInChanged(false);
}

// -------------------------------------------------------------- the till

void TZYRConsole::ForgetTill() {
    // The pointer is kept before the database is detached, so that the same one can be put back.
    // Detaching and attaching again is how the held till is dropped.
    TZYRDataBase *db = ZYRAuctions->DB();
    ZYRAuctions->SetDataBase(nullptr);
    ZYRAuctions->SetDataBase(db);
}

void TZYRConsole::CheckTillAgainstFile() {
    // Nothing to compare without both a held till and a usable connection, as on the first opening
    // at startup.
    if (!ZYRAuctions->Openned() || !ZYRDataBase->Openned() || !ZYRDataBase->ADOConnection())
        return;
    // The very till held: its number, cashier and opening date, still open.
    // A number alone may have been given to another till in the file.
    // A check that cannot be made (a busy or locked file) proves nothing:
    // the till is kept, as it is in the file as far as anyone knows, and
    // the owner is told (a second till opened beside it would stay open
    // for ever). Once the file has said that the till is not open there,
    // it is not kept, whether or not the file's own till can be followed.
    const auto unchecked = [this](const std::exception &e) {
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), kForm + QStringLiteral("ZYRDataBaseOpened"));
        Box(DialogParent(),
            QStringLiteral("Votre caisse n'a pas pu être vérifiée dans la base de données ouverte : elle reste ouverte.\r\n%1")
                .arg(ZYRGuard::ExceptionText(e)),
            c_Caption, miWarning);
    };
    bool held = false;
    try {
        // DateFin = 0 selects a till that has not been closed. The opening date is not part of the
        // filter; it is read and compared below.
        TZYRSqlStatement st(*ZYRDataBase->ADOConnection(),
                            QStringLiteral("SELECT DateDebut FROM tblCaisses WHERE Caisse_id = :id "
                                           "AND Caissier_id = :Caissier AND DateFin = 0"));
        st.Bind(":id", ZYRAuctions->TillId()).Bind(":Caissier", ZYRAuctions->CashierId());
        // Without a row the test stops before the column is read. If till 12 of cashier 3 is held
        // and the file has an open till 12 of cashier 3 with another opening date, it is a
        // different till and held stays false.
        held = st.Next() && ZYRDateTime::FromDays(st.Real(0)) == ZYRAuctions->StartDate();
    } catch (const std::exception &e) {
        unchecked(e);
        return;
    }
    if (held)
        return;
    // Another till of the console user open in the file: the file's is
    // followed, and the sales go on into it.
    if (LoggedIn() && fServerAccount->AccountID() == ZYRAuctions->CashierId()) {
        try {
            if (ZYRAuctions->OpenTill(fServerAccount, true)) {
                emit TillResumed();
                return;
            }
        } catch (const std::exception &e) {
            // (the file's till could not be followed: the one held is not
            // open in the file, so it goes all the same)
            ZYRGuard::Log(ZYRGuard::ExceptionText(e), kForm + QStringLiteral("ZYRDataBaseOpened"));
        }
    }
    // The till is dropped before the signal, so listeners already find it gone, and the message
    // comes last.
    ForgetTill();
    emit TillForgotten();
    Box(DialogParent(),
        QStringLiteral("La base de données ouverte ne contient pas de caisse ouverte à votre nom : votre caisse est "
                       "fermée.\r\nOuvrez la caisse pour reprendre les ventes."),
        c_Caption, miWarning);
}

// -------------------------------------------------------------- shutdown

void TZYRConsole::Shutdown() {
    if (fShutDown)
        return;
    // Set before the work, so that a second call, from the destructor or from within the steps
    // below, returns at once.
    fShutDown = true;
    // The save comes first, while everything it uses is still in place. It also stores the rows
    // added since the last timer save.
    SaveHistory(kForm + QStringLiteral("FormDestroy-SaveListView"));
    fTimerUpdateSessions->stop();
    fTimerRefreshLvConnections->stop();
    // Guarded because the destructor comes through here too, and an exception leaving a destructor
    // ends the program.
    ZYRGuard::Run(kForm + QStringLiteral("FormDestroy"), [this]() { ZYRServerConnection->Close(); });
}
