/*
 * Runs the server's main window over a console object that gives it the session, the settings, the
 * network side and the database. The constructor wires the console's signals, builds the pages,
 * then the actions, the menus and the tray, and starts the console last, since later steps use
 * what earlier ones made. Menu and tray entries are tied to actions looked up by name in the
 * console. Logging out hides the window and brings the login window back; closing goes through
 * closeEvent and FormClose, which confirm, dismiss the clients, close the database and may compact
 * it.
 */
#include "ServerForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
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
#include "ZYRDataBase.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRServerConfig.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"
#include "ZYRVersionInfo.h"

using namespace ZYRMessages;

namespace {
// Prefix of the names given to ZYRGuard::Run, as in "TfrmServer.FormShow".
const QString kForm = QStringLiteral("TfrmServer.");

// Decodes as UTF-8 because captions such as "Base de données" hold accents.
QString S(const char *a) { return QString::fromUtf8(a); }

// The main menu: caption, objectName and entries ("-" is a separator).
struct TMenuDef {
    const char *Caption;
    const char *Name;
    QList<const char *> Entries;
};
// Built on the first call and kept for the life of the program, so the reference returned stays
// valid. Entries are action names and must match the names the console knows.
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

TfrmServer::TfrmServer(TZYRConsole *aConsole, IZYRStartupProgress *aProgress, QWidget *aParent)
    : QMainWindow(aParent), fConsole(aConsole) {
    setObjectName(QStringLiteral("frmServer"));
    setWindowTitle(QStringLiteral("zyr2"));
    resize(900, 620);
    fConsole->SetDialogParent(this);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // The panel's text (what the pages show) comes back when a menu or a
    // widget stops showing its tip.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &aText) { fPanelText = aText; });
    connect(fConsole, &TZYRConsole::StatusMessage, statusBar(), [this](const QString &aText) {
        statusBar()->showMessage(aText);
    });
    connect(fConsole, &TZYRConsole::Notice, this,
            [this](const QString &aTitle, const QString &aText, bool aWarning, int aTimeoutMs) {
                Balloon(ServerTrayIcon, aTitle, aText, aWarning ? miWarning : miInformation, aTimeoutMs);
            });
    // The handlers connected here use tabs, actions and a tray icon that are created further down,
    // so the console must not emit these signals before Start.
    connect(fConsole, &TZYRConsole::PagesShownChanged, this, &TfrmServer::ShowTabs);
    connect(fConsole, &TZYRConsole::ActionsRefreshed, this, &TfrmServer::UpdateShowServer);
    connect(fConsole, &TZYRConsole::LoggedInChanged, this, &TfrmServer::LoggedInChanged);
    CreatePages();
    CreateActions();
    CreateMenus();
    CreateTray();
    // Comes last so that anything the console signals while starting finds the window complete.
    // Each entry pairs a progress text with the page it concerns, found by its type.
    fConsole->Start(aProgress, {
        {S("Initialisation des tarifications et ventes"), fConsole->Page<TTabSheetTarifications>()},
        {S("Initialisation de la page autres"), fConsole->Page<TTabSheetOthers>()},
        {S("Initialisation de la page Bonus"), fConsole->Page<TTabSheetBonus>()},
        {S("Initialisation de la page Base de données"), fConsole->Page<TTabSheetDatabase>()},
    });
}

TfrmServer::~TfrmServer() {
    // The console's last work runs while the pages still follow it.
    fConsole->Shutdown();
    // Cleared only while the console still points here: another window may have taken over as
    // dialog parent and must keep that role.
    if (fConsole->DialogParent() == this)
        fConsole->SetDialogParent(nullptr);
}

// ------------------------------------------------------------------ pages

void TfrmServer::CreatePages() {
    fPControl = new QTabWidget(this);
    fPControl->setObjectName(QStringLiteral("PControl"));
    fPControl->setTabPosition(QTabWidget::South);
    setCentralWidget(fPControl);
    auto add = [](QTabWidget *aTabs, TZYRConsolePage *aPage, const char *aCaption) { aTabs->addTab(aPage, S(aCaption)); };
    // The order of these six tabs is relied on elsewhere: kPageActions uses the same indexes,
    // PControlChange takes index 0 for the connections page, and the last index is saved in the
    // settings.
    add(fPControl, new TTabSheetConnections(fConsole), "Connections au serveur");
    add(fPControl, new TTabSheetSells(fConsole), "Caisse / Ventes");
    add(fPControl, new TTabSheetAccounts(fConsole), "Comptes d'utilisateurs");
    add(fPControl, new TTabSheetTickets(fConsole), "Tickets de crédit");
    add(fPControl, new TTabSheetReports(fConsole), "Etats");
    auto *admin = new TTabSheetAdministration(fConsole);
    add(fPControl, admin, "Administration et configuration");
    // The inner tab widget belongs to the administration page, so that page has to exist before
    // the six pages below can be added.
    fPageControlAdministration = admin->PageControlAdministration();
    add(fPageControlAdministration, new TTabSheetUsersGroups(fConsole), "Groupes d'utilisateurs");
    add(fPageControlAdministration, new TTabSheetBonus(fConsole), "Bonus");
    add(fPageControlAdministration, new TTabSheetClientsConfig(fConsole), "Configuration des modules clients");
    add(fPageControlAdministration, new TTabSheetDatabase(fConsole), "Base de données");
    add(fPageControlAdministration, new TTabSheetOthers(fConsole), "Divers");
    add(fPageControlAdministration, new TTabSheetTarifications(fConsole), "Tarification et ventes");
    // Connected after the tabs are added: the first tab put into an empty QTabWidget becomes
    // current and emits currentChanged, which would run PControlChange in the middle of
    // construction.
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
    // The pages registered their actions; the console adds its own.
    fConsole->CreateActions();
    // A QActionGroup is exclusive by default, so checking one page action unchecks the other five.
    auto *pages = new QActionGroup(this);
    for (int i = 0; i < 6; ++i) {
        QAction *a = fConsole->Action(S(kPageActions[i]));
        a->setCheckable(true);
        pages->addAction(a);
        // The index is captured by value, as the handler runs long after the loop. The action is
        // checked explicitly because running a handler does not by itself set the mark.
        fConsole->SetHandler(S(kPageActions[i]), [this, i]() {
            fPControl->setCurrentIndex(i);
            fConsole->Action(S(kPageActions[i]))->setChecked(true);
        });
    }
    fConsole->SetHandler(QStringLiteral("ActionCloseServer"), [this]() { close(); });
    // Forwards to the other logout action, so both entries follow one path.
    fConsole->SetHandler(QStringLiteral("ActionMenuCloseSession"),
                         [this]() { fConsole->Execute(QStringLiteral("ActionSeDeconnecter")); });
    fConsole->SetHandler(QStringLiteral("ActionSeDeconnecter"), [this]() { ActionSeDeconnecterExecute(); });
    fConsole->SetHandler(QStringLiteral("ActionShowServer"), [this]() { ActionShowServerExecute(); });
    UpdateShowServer();
}

// Pages are matched by objectName. Hiding a tab, unlike removing it, leaves the indexes of the
// others unchanged, so kPageActions and the saved indexes still fit.
void TfrmServer::ShowTabs() {
    for (QTabWidget *tabs : {fPControl, fPageControlAdministration})
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabVisible(i, fConsole->TabShown(tabs->widget(i)->objectName()));
}

// ----------------------------------------------------------- menus, tray

void TfrmServer::CreateMenus() {
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    for (const TMenuDef &m : Menus()) {
        QMenu *menu = menuBar()->addMenu(S(m.Caption));
        menu->setObjectName(S(m.Name));
        ZYRAddToMenu(menu, fConsole, m.Entries);
    }
}

void TfrmServer::CreateTray() {
    fTrayMenu = new QMenu(this);
    fTrayMenu->setObjectName(QStringLiteral("TrayIconPopupMenu"));
    ZYRAddToMenu(fTrayMenu, fConsole,
                 {"ActionShowServer", "-", "ActionAbout", "ActionSuggests", "ActionManualUpdateCheck",
                  "ActionBrightmoorHomePage", "-", "ActionSeDeconnecter", "ActionSeConnecter", "-", "ActionCloseServer"});
    ServerTrayIcon = new QSystemTrayIcon(this);
    ServerTrayIcon->setObjectName(QStringLiteral("ServerTrayIcon"));
    ServerTrayIcon->setToolTip(QStringLiteral("zyr server"));
    // The icon theme may lack this name, or there may be no theme at all; the icon is then null
    // and the style's computer icon replaces it.
    QIcon icon = QIcon::fromTheme(QStringLiteral("network-server"));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ServerTrayIcon->setIcon(icon);
    setWindowIcon(icon);
    ServerTrayIcon->setContextMenu(fTrayMenu);
    // Only a click or double click shows the window; a right click arrives as Context and is left
    // to the context menu.
    connect(ServerTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason aReason) {
        if (aReason == QSystemTrayIcon::Trigger || aReason == QSystemTrayIcon::DoubleClick)
            fConsole->Execute(QStringLiteral("ActionShowServer"));
    });
    // Without a system tray the icon stays hidden, and FormClose reads that to decide whether a
    // refused close must bring the window back.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        ServerTrayIcon->show();
}

// The action is offered only when it has something to do: the window hidden and a user logged in.
// Every change of either condition must end in a call here.
void TfrmServer::UpdateShowServer() {
    if (QAction *a = fConsole->Action(QStringLiteral("ActionShowServer")))
        a->setEnabled(!isVisible() && fConsole->LoggedIn());
}

// Checks the login itself rather than relying on the action being disabled. show() alone would
// leave an already visible window behind others, hence raise and activate.
void TfrmServer::ActionShowServerExecute() {
    if (!fConsole->LoggedIn())
        return;
    show();
    raise();
    activateWindow();
}

// ----------------------------------------------------------------- login

void TfrmServer::LoggedInChanged(bool aLoggedIn) {
    if (aLoggedIn) {
        // The console must have its account in place before it signals a login, since the account
        // is read at once.
        const TZYRUserAccount *user = fConsole->ServerAccount();
        TZYRVersionInfo version;
        version.SetApp(QCoreApplication::applicationFilePath());
        // Only the name is put in capitals: first name "Ana" and second name "Li" give "[ANA LI]-"
        // followed by the product name and versions.
        setWindowTitle(QStringLiteral("[") + (user->FirstName() + QLatin1Char(' ') + user->SecondName()).toUpper() +
                       QStringLiteral("]-") + version.ProductName() + QStringLiteral(". v") + version.ProductVersion() +
                       QStringLiteral(" module serveur v") + version.FileVersion());
    }
    UpdateShowServer();
}

void TfrmServer::ActionSeDeconnecterExecute() {
    hide();
    fConsole->Logout();
    // hide() already refreshed the action through hideEvent, but before Logout had run; it is
    // refreshed again for the new login state.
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
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Skipping them keeps the user's current tab instead of going back to the saved one.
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
    // A saved index may no longer fit: with 6 tabs, index 7, a negative index or the index of a
    // tab now hidden all fall back to 0.
    auto select = [this](QTabWidget *aTabs, int aIndex) {
        if (aIndex < 0 || aIndex >= aTabs->count() || !aTabs->isTabVisible(aIndex))
            aIndex = 0;
        aTabs->setCurrentIndex(aIndex);
    };
    select(fPControl, fConsole->Config()->ProgramLastPageIndex());
    select(fPageControlAdministration, fConsole->Config()->AdminLastPageIndex());
    // The bound keeps the lookup inside the six names, even for the -1 that a tab widget without a
    // current tab returns.
    if (QAction *a = fConsole->Action(S(kPageActions[qBound(0, fPControl->currentIndex(), 5)])))
        a->setChecked(true);
    // Called directly because setCurrentIndex emits nothing when the index stays the same, as when
    // 0 is restored over 0. When the index did change, the page is told twice, so PageShown must
    // bear repetition.
    PControlChange(fPControl->currentIndex());
}

void TfrmServer::PControlChange(int aIndex) {
    // The connection list is refreshed by timer only while its tab is the current one; the other
    // tabs stop it.
    if (aIndex == 0)
        fConsole->TimerRefreshLvConnections()->start();
    else
        fConsole->TimerRefreshLvConnections()->stop();
    if (auto *page = qobject_cast<TZYRConsolePage *>(fPControl->widget(aIndex)))
        page->PageShown();
    // The administration tab shows one of its own pages: that page is shown too.
    if (fPageControlAdministration && fPControl->widget(aIndex) &&
        fPControl->widget(aIndex)->isAncestorOf(fPageControlAdministration))
        if (auto *page = qobject_cast<TZYRConsolePage *>(fPageControlAdministration->currentWidget()))
            page->PageShown();
}

// close() delivers closeEvent before it returns, even for a hidden window, so the flag covers
// exactly this one close and FormClose can see who asked.
void TfrmServer::CloseFromLogin() {
    fClosingFromLogin = true;
    close();
    fClosingFromLogin = false;
}

bool TfrmServer::event(QEvent *aEvent) {
    if (aEvent->type() == QEvent::StatusTip) {
        // A tip stands in for the panel's text while it lasts; the panel's
        // own text is not changed by it.
        const QString tip = static_cast<QStatusTipEvent *>(aEvent)->tip();
        // Blocking the status bar's signals keeps messageChanged from storing the tip in
        // fPanelText. With "12 tickets" in the panel, a tip replaces it on screen, and the empty
        // tip that follows puts "12 tickets" back.
        const QSignalBlocker quiet(statusBar());
        statusBar()->showMessage(tip.isEmpty() ? fPanelText : tip);
        // Ends the handling here; QMainWindow would otherwise show the tip itself, with signals
        // on, and overwrite fPanelText.
        return true;
    }
    return QMainWindow::event(aEvent);
}

void TfrmServer::closeEvent(QCloseEvent *aEvent) {
    if (CloseConfirmed()) {
        // Already closed (the application's quit): nothing asked again.
        aEvent->accept();
        return;
    }
    // Hidden before the question is asked; a refusal leaves it hidden unless FormClose shows it
    // again.
    hide();
    // Starts as true, so a FormClose that throws before giving its answer does not by itself hold
    // the window open.
    bool go = true;
    ZYRGuard::Run(kForm + QStringLiteral("FormClose"), [&]() { go = FormClose(); });
    if (go) {
        aEvent->accept();
        // Emitted only when this call carried out the close, not on the early return above.
        emit FormClosed();
    }
    else
        aEvent->ignore();
}

// Returns true when the window may close. A close that comes from the login window, or while it is
// visible, skips the question, the saving of tabs, the client shutdown and the compaction.
bool TfrmServer::FormClose() {
    const bool fromLogin = fClosingFromLogin || (fLoginWindow && fLoginWindow->isVisible());
    if (fromLogin) {
        fConsole->SetCloseConfirmed();
        return true;
    }
    // Any answer but Yes keeps the server running, closing the box included.
    if (Box(this, QStringLiteral("Souhaitez vous fermer le serveur ?"), c_Caption, miQuestion,
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        // Without a tray the hidden window could never come back.
        if (!ServerTrayIcon->isVisible())
            show();
        return false;
    }
    // FormShow reads these two indexes back the next time the window is shown.
    fConsole->Config()->SetProgramLastPageIndex(fPControl->currentIndex());
    fConsole->Config()->SetAdminLastPageIndex(fPageControlAdministration->currentIndex());
    // QPointer turns null if a socket is deleted while the loop below waits on another one, so the
    // loop can skip it.
    QList<QPointer<QTcpSocket>> sockets;
    // Slots are numbered from 1 to MaxConnections inclusive, and a number may have no slot.
    for (int i = 1; i <= fConsole->ServerConnection()->MaxConnections(); ++i)
        if (TZYRServerClientConnection *slot = fConsole->ServerConnection()->GetConnection(i)) {
            if (!slot->Connected())
                continue;
            slot->CommandCloseClientConnection();
            sockets.append(slot->WinSocket());
        }
    // Let every slot hand its close command to the network (bounded).
    QDeadlineTimer deadline(fConsole->Options().CloseFlushMs);
    for (const QPointer<QTcpSocket> &s : std::as_const(sockets)) {
        // Stops when the socket is gone, disconnected or has nothing left to send, or when time is
        // up. The deadline can expire between this test and the wait, so a remaining 0 is raised
        // to 1 ms.
        while (s && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() > 0 && !deadline.hasExpired())
            s->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    // Handles events queued during the waits before the connections are closed.
    QCoreApplication::processEvents();
    // The network side closes before the database, and the database before Compact, which
    // therefore runs after Close.
    fConsole->ServerConnection()->Close();
    fConsole->DataBase()->Close();
    QAction *compact = fConsole->Action(QStringLiteral("ActionCompactDatabase"));
    // The checked state of the action holds the user's earlier choice. No and Cancel both skip the
    // compaction, and the server closes all the same.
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
                if (fConsole->DataBase()->Compact()) {
                    // Set only when Compact returned true; a false result or an exception leaves
                    // the action's data as it was.
                    compact->setData(1);
                    Box(this, QStringLiteral("Compactage de la base de donnée terminé"), c_Caption, miInformation);
                } else {
                    Box(this, QStringLiteral("Une erreur est survenue lors du compactage de la base de données"),
                        c_Caption, miError);
                }
            } catch (const std::exception &e) {
                // A failed compaction is reported but does not stop the close, which goes on to
                // the confirmation below.
                Box(this, ZYRGuard::ExceptionText(e), c_Caption, miError);
            }
        }
    }
    fConsole->SetCloseConfirmed();
    return true;
}
