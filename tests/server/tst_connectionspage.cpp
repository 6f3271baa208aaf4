// The connections page of the real console window with real workstations
// over the loopback: list, status bar, balloons, timers, watchdog, session
// save, every workstation command, the hour-formula menu, running programs
// and notices.
#include <QAction>
#include <QListView>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "ClientApplicationsForm.h"
#include "TabSheetConnections.h"
#include "ZYRClientConfig.h"
#include "ZYRClientConnection.h"
#include "ZYRConsoleRig.h"
#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRPopup.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

using M = TZYRConnectionsModel;

// Works the connections page from both ends: commands are given in the console window and their
// effect is looked for at the workstations, in the console's slots, in the database and in the
// messages shown. Most tests go through the same helpers: Join connects a workstation, LogIn opens
// an account and its session, Select marks the row that the next command acts on. What the console
// does itself can be checked at once, but what crosses the link has to be waited for, in both
// directions. Tests that depend on a timer call its handler directly where the interval is long.
class TstConnectionsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TZYRConsoleRig> fRig;
    // Window and page come out of the rig and are not owned here; cleanup clears them before the
    // rig is destroyed.
    TfrmServer *fServer = nullptr;
    TTabSheetConnections *fPage = nullptr;

    TZYRServerConnection *Connection() const { return fServer->Console()->ServerConnection(); }

    // Finds the slot by machine name among the connected ones, so the names must differ within a
    // test. A workstation that has left, or whose handshake has not yet given its name, yields
    // null.
    TZYRServerClientConnection *SlotOf(const TZYRClientConnection *aWs) const {
        for (int i = 1; i <= Connection()->MaxConnections(); ++i) {
            TZYRServerClientConnection *slot = Connection()->GetConnection(i);
            if (slot && slot->Connected() && slot->RemoteHost() == aWs->Machine()->MachineName())
                return slot;
        }
        return nullptr;
    }

    // A workstation whose settings the console holds (CLIENT_READY seen).
    TZYRClientConnection *Join() {
        TZYRClientConnection *ws = fRig->ConnectWorkstation();
        if (!ws)
            return nullptr;
        // SlotOf is asked first, so ConfigKnown is not called with a null slot while the
        // connection is still being made.
        if (!QTest::qWaitFor([&]() { return SlotOf(ws) && fPage->ConfigKnown(SlotOf(ws)); }, 10000))
            return nullptr;
        return ws;
    }

    bool LogIn(TZYRClientConnection *aWs) {
        // Logging in takes two steps, each awaited: the workstation must have its account accepted
        // before it opens the session, and the console must have heard of the open session before
        // a test relies on it. The workstation needs a slot already, which Join makes sure of.
        aWs->UserConnection()->OpenAccount(QStringLiteral("client"), QStringLiteral("pw"));
        if (!QTest::qWaitFor([&]() { return aWs->UserConnection()->Connected(); }, 10000)) {
            qWarning() << "login failed:" << aWs->UserConnection()->FailMessage();
            return false;
        }
        return aWs->UserConnection()->Session()->Open() &&
               QTest::qWaitFor([&]() { return SlotOf(aWs)->UserConnection()->Session()->Openned(); }, 10000);
    }

    void Select(TZYRClientConnection *aWs) {
        // The refresh comes first so that the row found belongs to the present list. A failed
        // check here leaves only this helper, though Qt still records the failure for the test.
        fPage->ActionRefreshLvConnectionsExecute();
        const int row = fPage->Model()->RowOf(SlotOf(aWs));
        QVERIFY(row >= 0);
        fPage->ListViewConnectionsDisplay()->selectRow(row);
    }

    QString Status() const { return fServer->statusBar()->currentMessage(); }

private slots:
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        QVERIFY(fRig->AddAccount(QStringLiteral("client"), QStringLiteral("pw"), TZYRUserRights{urNone},
                                 QStringLiteral("Clients"), QStringLiteral("Diallo"), QStringLiteral("Awa")) != 0);
        fServer = fRig->CreateServer();
        QVERIFY(fServer);
        // The account was added without a credit, so it is read back by its ID, given 3600
        // seconds, that is one hour, and written again before anybody logs in.
        TZYRDataBase *db = fServer->Console()->DataBase();
        std::unique_ptr<TZYRUserAccount> client(db->ReadAccount(db->AccountExists(QStringLiteral("client"))));
        QVERIFY(client);
        client->SetCredit(3600);
        QVERIFY(db->UpdateAccount(client.get()));
        QVERIFY(fRig->Login());
        fPage = fServer->Console()->Page<TTabSheetConnections>();
        QVERIFY(fPage);
    }

    void cleanup() {
        fPage = nullptr;
        fServer = nullptr;
        fRig.reset();
    }

    void timingRules_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("refresh");
        QTest::addColumn<quint32>("ping");
        QTest::addColumn<quint32>("timeOut");
        QTest::addColumn<QString>("status");
        // The refresh values fit one second plus one for each full ten workstations: 29 gives
        // 3000, 30 gives 4000, 255 gives 26000. The ping values fit two minutes plus one for each
        // full thirty: 255 holds eight thirties, so 10 minutes or 600000. The time-out is half the
        // ping interval throughout.
        QTest::newRow("none") << 0 << 1000 << 120000u << 60000u << "0 module client connecté au module serveur";
        // Zero and one both take the singular text; the plural starts at two.
        QTest::newRow("one") << 1 << 1000 << 120000u << 60000u << "1 module client connecté au module serveur";
        QTest::newRow("two") << 2 << 1000 << 120000u << 60000u << "2 modules clients connectés au module serveur";
        QTest::newRow("10") << 10 << 2000 << 120000u << 60000u << "10 modules clients connectés au module serveur";
        QTest::newRow("29") << 29 << 3000 << 120000u << 60000u << "29 modules clients connectés au module serveur";
        QTest::newRow("30") << 30 << 4000 << 180000u << 90000u << "30 modules clients connectés au module serveur";
        QTest::newRow("255") << 255 << 26000 << 600000u << 300000u << "255 modules clients connectés au module serveur";
    }
    void timingRules() {
        QFETCH(int, count);
        QFETCH(int, refresh);
        QFETCH(quint32, ping);
        QFETCH(quint32, timeOut);
        QFETCH(QString, status);
        QCOMPARE(TTabSheetConnections::RefreshInterval(count), refresh);
        QCOMPARE(TTabSheetConnections::PingInterval(count), ping);
        QCOMPARE(TTabSheetConnections::PingTimeOut(count), timeOut);
        QCOMPARE(TTabSheetConnections::StatusText(count), status);
    }

    // Passing over the menus shows their tips in the status bar; leaving
    // them brings the count of workstations back.
    void statusTextOutlivesTheMenus() {
        QVERIFY(Join());
        const QString count = QStringLiteral("1 module client connecté au module serveur");
        QCOMPARE(Status(), count);
        // An open menu shows its tips through the widget that opened it.
        QWidget *menu = fServer->menuBar();
        QAction *send = fServer->Console()->Action(QStringLiteral("ActionSendMessage"));
        QVERIFY(send->statusTip().isEmpty());
        // In a Qt main window a tip event with an empty text clears the status bar. The count must
        // therefore be put back by the console when an action without a tip is passed over.
        send->showStatusText(menu);
        QCOMPARE(Status(), count);
        send->setStatusTip(QStringLiteral("Envoyer un message au poste choisi"));
        send->showStatusText(menu);
        QCOMPARE(Status(), send->statusTip());
        fServer->Console()->Action(QStringLiteral("ActionRunningApplications"))->showStatusText(menu);
        QCOMPARE(Status(), count);
        send->setStatusTip(QString());
        // A count that changes meanwhile is the one that comes back.
        QVERIFY(Join());
        fServer->Console()->Action(QStringLiteral("ActionReboot"))->showStatusText(menu);
        QCOMPARE(Status(), QStringLiteral("2 modules clients connectés au module serveur"));
    }

    void arrivalsAndDepartures() {
        QTimer *watchdog = Connection()->WatchDogTimer();
        QVERIFY(!watchdog->isActive());
        TZYRClientConnection *a = Join();
        QVERIFY(a);
        QCOMPARE(Status(), QStringLiteral("1 module client connecté au module serveur"));
        QVERIFY(watchdog->isActive());
        QCOMPARE(watchdog->interval(), 70000);
        // Read before a short wait and a second arrival. Had that arrival restarted the timer, the
        // remaining time would be back near the full 70000 and not below this value.
        const int firstRemaining = watchdog->remainingTime();
        QTest::qWait(50);
        // A second arrival does not restart the watchdog's count.
        TZYRClientConnection *b = Join();
        QVERIFY(b);
        QVERIFY2(watchdog->remainingTime() < firstRemaining, qPrintable(QString::number(watchdog->remainingTime())));
        QCOMPARE(Status(), QStringLiteral("2 modules clients connectés au module serveur"));
        // Two workstations are still in the lowest step of the timing rules, hence 1000 here and
        // 120000 and 60000 for the ping.
        QCOMPARE(fServer->Console()->TimerRefreshLvConnections()->interval(), 1000);
        QVERIFY(fServer->Console()->TimerRefreshLvConnections()->isActive()); // the page is shown
        QCOMPARE(Connection()->ServerPingInterval(), 120000u);
        QCOMPARE(Connection()->ServerPingTimeOut(), 60000u);
        // The test does not refresh the list itself: the name has to appear through the page's
        // running timer, and is therefore waited for.
        QTRY_COMPARE_WITH_TIMEOUT(fPage->Model()->Text(1, M::ccMachine), QStringLiteral("POSTE-02"), 10000);
        QCOMPARE(fPage->Model()->Text(0, M::ccMachine), QStringLiteral("POSTE-01"));

        QStringList balloons;
        // Caption and text are joined so that one comparison covers both. Looking for the entries
        // with contains leaves other balloons and their order out of the check.
        for (const auto &m : fRig->Messages().Balloons())
            balloons << m.Caption + QLatin1Char('|') + m.Text;
        QVERIFY(balloons.contains(QStringLiteral("Information|Connexion du poste POSTE-01")));
        QVERIFY(balloons.contains(QStringLiteral("Information|Connexion du poste POSTE-02")));

        a->ShutDownConnection();
        QTRY_COMPARE_WITH_TIMEOUT(fPage->Model()->rowCount(), 1, 10000);
        QCOMPARE(Status(), QStringLiteral("1 module client connecté au module serveur"));
        QCOMPARE(fRig->Messages().Balloons().last().Text, QStringLiteral("Le poste POSTE-01 n'est plus connecté"));
        QCOMPARE(fRig->Messages().Balloons().last().Caption, QStringLiteral("Avertissement"));
        b->ShutDownConnection();
        QTRY_COMPARE_WITH_TIMEOUT(fPage->Model()->rowCount(), 0, 10000);
        QCOMPARE(Status(), QStringLiteral("0 module client connecté au module serveur"));
        QVERIFY(!watchdog->isActive());
        // The refresh timer stops itself once nobody is connected.
        QTRY_VERIFY_WITH_TIMEOUT(!fServer->Console()->TimerRefreshLvConnections()->isActive(), 10000);
        // Another page: the refresh timer stays off even on an arrival.
        fServer->PControl()->setCurrentIndex(1);
        // The arrival is complete once Join returns, so a timer started by it would already be
        // seen running.
        QVERIFY(Join());
        QVERIFY(!fServer->Console()->TimerRefreshLvConnections()->isActive());
        fRig->Screenshot(fServer, QStringLiteral("connections-page"));
    }

    void displayModesAndStyles() {
        QTableView *report = fPage->ListViewConnectionsDisplay();
        // The size is kept because the short mode sets it two points higher, and the extended mode
        // must bring back exactly this value.
        const int size = report->font().pointSize();
        fServer->Console()->Execute(QStringLiteral("ActionShortDisplayMode"));
        for (int c : {M::ccAddress, M::ccSession, M::ccType, M::ccStartDate, M::ccTotalCredit})
            QVERIFY(report->isColumnHidden(c));
        QVERIFY(!report->isColumnHidden(M::ccCredit));
        QVERIFY(report->font().bold());
        QCOMPARE(report->font().pointSize(), size + 2);
        fServer->Console()->Execute(QStringLiteral("ActionExtendedDisplayMode"));
        for (int c = 0; c < M::ccCount; ++c)
            QVERIFY(!report->isColumnHidden(c));
        QVERIFY(!report->font().bold());
        QCOMPARE(report->font().pointSize(), size);
        // The icon view shows the same rows and the same selection.
        QVERIFY(Join());
        fPage->ActionRefreshLvConnectionsExecute();
        report->selectRow(0);
        QAction *icons = fPage->findChild<QAction *>(QStringLiteral("MenuItemIconStyle"));
        QVERIFY(icons && fPage->PopupMenuConnections()->actions().contains(icons));
        icons->trigger();
        // Visibility is asked relative to the page, so the answer does not depend on whether the
        // window itself is on the screen.
        QVERIFY(fPage->ListViewConnectionsIcons()->isVisibleTo(fPage));
        // The row was selected in the table; finding it selected here shows that the choice
        // carries over to the icon view.
        QCOMPARE(fPage->ListViewConnectionsIcons()->selectionModel()->selectedIndexes().value(0).row(), 0);
        fRig->Screenshot(fServer, QStringLiteral("connections-icons"));
    }

    void watchdogCleansASlotWhoseSocketWent() {
        TZYRClientConnection *ws = Join();
        QVERIFY(ws);
        QVERIFY(LogIn(ws));
        TZYRServerClientConnection *slot = SlotOf(ws);
        // 1111 differs from the 3600 stored in init, so finding it in the database later proves
        // that the clean-up saved the session's state.
        slot->UserConnection()->Session()->Credit()->SetCreditValue(1111);
        slot->UserConnection()->Session()->Account()->SetCredit(1111);
        // The socket goes without the console hearing of it.
        QTcpSocket *socket = slot->WinSocket();
        // Taking off the socket's signal connections first is what keeps the console unaware:
        // abort would otherwise announce the closing and the slot would be freed in the ordinary
        // way.
        socket->disconnect();
        socket->abort();
        QVERIFY(slot->UserConnection()->Connected());
        // The handler is called directly, which spares the wait for the watchdog's 70 seconds.
        fPage->OnWatchDog();
        QVERIFY(!slot->Connected());
        QVERIFY(!slot->UserConnection()->Connected());
        QCOMPARE(fPage->Model()->rowCount(), 0);
        // The account is read again from the database, since the objects in the slot would show
        // the value even if nothing had been written.
        std::unique_ptr<TZYRUserAccount> stored(
            fServer->Console()->DataBase()->ReadAccount(fServer->Console()->DataBase()->AccountExists(QStringLiteral("client"))));
        QVERIFY(stored);
        QCOMPARE(stored->Credit(), 1111u);
    }

    void sessionSaveWritesAccountsAndTickets() {
        TZYRDataBase *db = fServer->Console()->DataBase();
        QVERIFY(db->AddHourFormula(QStringLiteral("Journée"), 1, 0, 7, 23) != 0);
        // The ticket names its group and hour formula by their text, so the formula is added to
        // the database first.
        TZYRUserTicket ticket;
        ticket.SetCode(QStringLiteral("TCK-42"));
        ticket.SetCredit(1800);
        ticket.SetDaysAllowed(30);
        ticket.Group()->SetGroupName(QStringLiteral("Clients"));
        ticket.SetHourFormulaName(QStringLiteral("Journée"));
        QVERIFY(db->AddTicket(&ticket, 1, false));
        TZYRClientConnection *acc = Join();
        TZYRClientConnection *tck = Join();
        QVERIFY(acc && tck);
        QVERIFY(LogIn(acc));
        // The same two steps as LogIn, with a ticket code in place of name and password: first the
        // login, then the session, each awaited.
        tck->UserConnection()->OpenTicket(QStringLiteral("TCK-42"));
        QTRY_VERIFY_WITH_TIMEOUT(tck->UserConnection()->Connected(), 10000);
        QVERIFY(tck->UserConnection()->Session()->Open());
        QTRY_VERIFY_WITH_TIMEOUT(SlotOf(tck)->UserConnection()->Session()->Openned(), 10000);
        // The sessions' live counts (which reports and the console's credit
        // change) are what the save writes.
        SlotOf(acc)->UserConnection()->Session()->Credit()->SetCreditValue(2222);
        // The two values differ from each other and from the stored 3600 and 1800, so a mix-up of
        // the two sessions or a missing save would show.
        SlotOf(tck)->UserConnection()->Session()->Credit()->SetCreditValue(333);
        // The timer would fire after 300000 milliseconds, five minutes, so its handler is called
        // by hand.
        QCOMPARE(fServer->Console()->TimerUpdateSessions()->interval(), 300000);
        fPage->TimerUpdateSessionsTimer();
        std::unique_ptr<TZYRUserAccount> account(db->ReadAccount(db->AccountExists(QStringLiteral("client"))));
        std::unique_ptr<TZYRUserTicket> stored(db->ReadTicket(db->TicketExists(QStringLiteral("TCK-42"))));
        QCOMPARE(account->Credit(), 2222u);
        QCOMPARE(stored->Credit(), 333u);
    }

    void sessionCommands() {
        TZYRClientConnection *ws = Join();
        QVERIFY(ws);
        QVERIFY(LogIn(ws));
        // The commands below act on the selected row, so the selection is made once the user is
        // logged in.
        Select(ws);
        TZYRServerClientConnection *slot = SlotOf(ws);
        // Stopping an open session is refused; interrupting it first works.
        fRig->Messages().Expect(QStringLiteral("Veuillez au préalable interrompre la session puis recommencez"));
        fServer->Console()->Execute(QStringLiteral("ActionStopSession"));
        // The refusal must leave the user logged in, not merely show the message.
        QVERIFY(slot->UserConnection()->Connected());
        // Closing the client program is refused while a user is logged in.
        fRig->Messages().Expect(QStringLiteral("Fermez d'abord la session utilisateur sur cette station"));
        fServer->Console()->Execute(QStringLiteral("ActionCloseClientModule"));
        ws->UserConnection()->Session()->Credit()->SetCreditValue(1500);
        // The console closes its own copy of the session at once, so that is checked without
        // waiting. The workstation learns of it over the link and is given time.
        fServer->Console()->Execute(QStringLiteral("ActionBreakSession"));
        QVERIFY(!slot->UserConnection()->Session()->Openned());
        QTRY_VERIFY_WITH_TIMEOUT(!ws->UserConnection()->Session()->Openned(), 10000);
        // The same command that was refused above goes through now, because the session is no
        // longer open.
        fServer->Console()->Execute(QStringLiteral("ActionStopSession"));
        QVERIFY(!slot->UserConnection()->Connected());
        QTRY_VERIFY_WITH_TIMEOUT(!ws->UserConnection()->Connected(), 10000);
        QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
    }

    void stationCommands() {
        TZYRClientConnection *ws = Join();
        QVERIFY(ws);
        // The callbacks at the workstation write down each order as it arrives, so the list shows
        // both which commands came and in what order.
        QStringList queries;
        ws->SetOnQueryCloseClientModule([&](QObject *) { queries << "close"; });
        ws->SetOnQueryLaunchClientModule([&](QObject *) { queries << "launch"; });
        ws->SetOnQueryRebootWorkStation([&](QObject *) { queries << "reboot"; });
        ws->SetOnQueryShutdownWorkStation([&](QObject *) { queries << "shutdown"; });

        // Nothing selected.
        fRig->Messages().Expect(QStringLiteral("Aucune connection n'est sélectionnée"));
        fServer->Console()->Execute(QStringLiteral("ActionReboot"));
        QCOMPARE(fRig->Messages().Shown().last().Caption, QStringLiteral("Varentis Zentora 2"));
        fRig->Messages().Expect(QStringLiteral("Aucune connection n'est sélectionnée"));
        fServer->Console()->Execute(QStringLiteral("ActionLaunchClientModule"));
        // Both commands without a selection must be answered by a dialog, and neither may add to
        // the list of orders.
        QCOMPARE(fRig->Messages().Shown().last().Kind, ZYRMessages::mkDialog);

        Select(ws);
        fServer->Console()->Execute(QStringLiteral("ActionCloseClientModule"));
        QTRY_COMPARE_WITH_TIMEOUT(queries, QStringList{"close"}, 10000);
        // The launch command follows only after the console has heard that the client program is
        // shut down.
        ws->SetShuttedDown(true);
        QTRY_VERIFY_WITH_TIMEOUT(SlotOf(ws)->ShuttedDown(), 10000);
        fServer->Console()->Execute(QStringLiteral("ActionLaunchClientModule"));
        fServer->Console()->Execute(QStringLiteral("ActionReboot"));
        fServer->Console()->Execute(QStringLiteral("ActionShutdown"));
        // Orders to one workstation travel over one link and arrive in the order sent, so the
        // whole list can be compared.
        QTRY_COMPARE_WITH_TIMEOUT(queries, (QStringList{"close", "launch", "reboot", "shutdown"}), 10000);
        // The commands for all stations need no selection. With one workstation connected each
        // adds one order, which brings the list from 4 to 6.
        fServer->Console()->Execute(QStringLiteral("ActionRebootAll"));
        fServer->Console()->Execute(QStringLiteral("ActionShutdownAll"));
        QTRY_COMPARE_WITH_TIMEOUT(queries.size(), 6, 10000);
        // This comes last because it ends the connection that the other commands need.
        fServer->Console()->Execute(QStringLiteral("ActionCloseClientConnection"));
        QTRY_VERIFY_WITH_TIMEOUT(!ws->Connected(), 10000);
        QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
    }

    void allStationCommands() {
        TZYRClientConnection *a = Join();
        TZYRClientConnection *b = Join();
        QVERIFY(a && b);
        QVERIFY(LogIn(a));
        int closes = 0;
        // Both workstations add to the same counter, so 2 is reached only when both orders have
        // arrived.
        a->SetOnQueryCloseClientModule([&](QObject *) { ++closes; });
        b->SetOnQueryCloseClientModule([&](QObject *) { ++closes; });
        fPage->ActionRefreshLvConnectionsExecute();
        // Closes every client program, the one with a user logged in too.
        fServer->Console()->Execute(QStringLiteral("ActionCloseAllClientModule"));
        QTRY_COMPARE_WITH_TIMEOUT(closes, 2, 10000);
        // Unlike the command for a single station, which refuses an open session, this one ends
        // the session without a separate interruption.
        fServer->Console()->Execute(QStringLiteral("ActionStopAllSessions"));
        QTRY_VERIFY_WITH_TIMEOUT(!a->UserConnection()->Connected(), 10000);
        QVERIFY(!SlotOf(a)->UserConnection()->Connected());
    }

    void aCommandForAWorkstationThatLeftReachesNobody() {
        TZYRClientConnection *a = Join();
        QVERIFY(a);
        Select(a);
        // The menu is opened while the first workstation is still connected, and it stays open
        // through the departure and the new arrival. The command chosen from it must keep to the
        // workstation it was opened for.
        fPage->PopupMenuConnectionsPopup();
        TZYRServerClientConnection *slot = SlotOf(a);
        a->ShutDownConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!slot->Connected(), 10000);
        TZYRClientConnection *b = Join();
        QVERIFY(b);
        // The newcomer has to be in the same slot, otherwise the test would prove nothing: a
        // command aimed at the slot alone would now reach the wrong workstation.
        QCOMPARE(SlotOf(b), slot);
        int reboots = 0, shutdowns = 0;
        b->SetOnQueryRebootWorkStation([&](QObject *) { ++reboots; });
        b->SetOnQueryShutdownWorkStation([&](QObject *) { ++shutdowns; });
        QVERIFY(fPage->PopupMenuConnections()->actions().contains(fServer->Console()->Action(QStringLiteral("ActionReboot"))));
        // Given before the menu is reported closed, so it still goes by the menu's target and not
        // by the current selection.
        fServer->Console()->Execute(QStringLiteral("ActionReboot"));
        fPage->PopupMenuConnectionsClosed();
        // A command through the selection now reaches the newcomer; the
        // reboot, sent before it on the same link, never came.
        Select(b);
        fServer->Console()->Execute(QStringLiteral("ActionShutdown"));
        // Waiting for the later shutdown makes the next check sound without a fixed delay: a
        // reboot sent earlier would have been counted by now.
        QTRY_COMPARE_WITH_TIMEOUT(shutdowns, 1, 10000);
        QCOMPARE(reboots, 0);
    }

    void hourFormulaMenu() {
        TZYRDataBase *db = fServer->Console()->DataBase();
        QVERIFY(db->AddHourFormula(QStringLiteral("Journée"), 1, 0, 7, 23) != 0);
        QVERIFY(db->AddHourFormula(QStringLiteral("Nuit"), 1, 22, 7, 6) != 0);
        // The name is stored in capitals while the database has "Nuit". The menu must still tick
        // that entry, so case does not count in the match.
        TZYRClientConfig().SetLockedHourFormula(QStringLiteral("NUIT"));
        TZYRClientConnection *ws = Join();
        QVERIFY(ws);
        Select(ws);
        fPage->PopupMenuConnectionsPopup();
        QStringList items, checked;
        for (QAction *a : fPage->MenuLockedHourFormula()->actions()) {
            // Separators are left out of the two lists but still count in the positions used with
            // at() below. Position 0 is "Sans restriction" and position 2 is "Journée", with a
            // separator between them.
            if (a->isSeparator())
                continue;
            items << a->text();
            if (a->isChecked())
                checked << a->text();
        }
        QCOMPARE(items, (QStringList{"Sans restriction", "Journée", "Nuit"}));
        QCOMPARE(checked, QStringList{"Nuit"});
        QCOMPARE(fPage->MenuLockedHourFormula()->title(), QStringLiteral("Formule horaire tickets"));

        fPage->MenuLockedHourFormula()->actions().at(2)->trigger();
        fPage->PopupMenuConnectionsClosed();
        QTRY_COMPARE_WITH_TIMEOUT(TZYRClientConfig().LockedHourFormula(), QStringLiteral("Journée"), 10000);
        // The console's own copy of the settings must change too, or the menu would tick the old
        // formula when next opened.
        QCOMPARE(SlotOf(ws)->ClientConfig()->LockedHourFormula(), QStringLiteral("Journée"));
        fPage->PopupMenuConnectionsPopup();
        // The first entry lifts the restriction, which is stored as an empty name.
        fPage->MenuLockedHourFormula()->actions().at(0)->trigger();
        fPage->PopupMenuConnectionsClosed();
        QTRY_COMPARE_WITH_TIMEOUT(TZYRClientConfig().LockedHourFormula(), QString(), 10000);

        // A workstation that has not sent its settings yet gets nothing.
        TZYRRawPeer peer;
        // The handshake is done by hand here and stops before any settings are sent, a state that
        // Join deliberately waits past.
        QVERIFY(peer.Connect(Connection()->ListeningPort()));
        QVERIFY(!peer.WaitFor(QStringLiteral("SERVER_HANDSHAKE")).isEmpty());
        peer.SendLines({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_HANDSHAKE"),
                        QStringLiteral("Mcn_MID=1"), QStringLiteral("Mcn_Ram=4096"), QStringLiteral("Mcn_MNm=LENT"),
                        QStringLiteral("Mcn_Cpu=2400 Mhz"), QStringLiteral("Mcn_OSm=Linux"), QStringLiteral("Mcn_LUN=player"),
                        QStringLiteral("Mcn_Geo=Salle 1")});
        QVERIFY(!peer.WaitFor(QStringLiteral("SERVER_READY")).isEmpty());
        fPage->ActionRefreshLvConnectionsExecute();
        int row = -1;
        // SlotOf needs a workstation object, which a bare peer does not have, so the row is looked
        // up by the machine name given in the handshake.
        for (int r = 0; r < fPage->Model()->rowCount(); ++r)
            if (fPage->Model()->Text(r, M::ccMachine) == QStringLiteral("LENT"))
                row = r;
        QVERIFY(row >= 0);
        fPage->ListViewConnectionsDisplay()->selectRow(row);
        fPage->PopupMenuConnectionsPopup();
        fRig->Messages().Expect(QStringLiteral("n'a pas encore transmis sa configuration"));
        fPage->MenuLockedHourFormula()->actions().at(2)->trigger();
        fPage->PopupMenuConnectionsClosed();
        QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
        // An absence cannot be waited for, so a settings message sent by mistake is given 100
        // milliseconds to arrive before the check.
        QTest::qWait(100);
        QVERIFY(!peer.Has(QStringLiteral("SET_CONFIG_LIST")));
    }

    void runningProgramsAndNotices() {
        // The trace file lies in the rig's own folder. The variable holds for the whole process
        // and is removed at the end, so later tests do not write there.
        qputenv("ZYR_POPUP_TRACE", QFile::encodeName(fRig->Home() + QStringLiteral("/popup.trace")));
        TZYRClientConnection *ws = Join();
        QVERIFY(ws);
        QVERIFY(LogIn(ws));
        // One window is made known on the rig's platform, so the dialog must list exactly one
        // program.
        fRig->Platform().AddWindow({301, QStringLiteral("gedit"), QStringLiteral("notes.txt"), 701});
        Select(ws);
        bool checked = false;
        // Queued before the command is given, because the command returns only when the dialog has
        // closed. This function then runs inside the dialog's event loop and works it from there.
        QTimer::singleShot(0, this, [&]() {
            // Whatever happens, the dialog is closed at the end.
            const bool listed = QTest::qWaitFor([&]() {
                return fPage->ClientApplications() && fPage->ClientApplications()->ListBoxApplications()->count() == 1;
            }, 10000);
            TfrmClientApplications *dlg = fPage->ClientApplications();
            // If the dialog never opened there is nothing to close, and "checked" stays false,
            // which fails the test after the command.
            if (!dlg)
                return;
            if (listed) {
                checked = dlg->windowTitle() == QStringLiteral("Programmes exécutés sur : POSTE-01");
                // The item must be selected before the button is pressed, since closing applies to
                // the selected programs.
                dlg->ListBoxApplications()->item(0)->setSelected(true);
                fRig->Messages().Expect(QStringLiteral("Applications sélectionnées en cours de fermeture"));
                dlg->ButtonCloseApplication()->click();
            }
            dlg->ButtonQuit()->click();
        });
        fServer->Console()->Execute(QStringLiteral("ActionRunningApplications"));
        // The title is only noted inside the queued function and judged here, once the dialog is
        // gone, so a wrong title cannot leave it open.
        QVERIFY(checked);
        QVERIFY(!fPage->ClientApplications());
        // The library is not beside the program yet: the closing result's
        // notice is logged as not shown.
        QTRY_VERIFY_WITH_TIMEOUT(fRig->Log().contains(QStringLiteral("PopupReturnCode=-1")), 10000);

        // Once there, it shows the station's message.
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/libzyrpopup.so"),
                            ZYRPopup::LibraryPath()));
        // The text contains tags on purpose: the trace must show them unchanged.
        ws->SendServerMessage(QStringLiteral("<b>Imprimante</b> vide"));
        QFile trace(fRig->Home() + QStringLiteral("/popup.trace"));
        // The notice comes over the link, so the file is waited for before it is opened.
        QTRY_VERIFY_WITH_TIMEOUT(trace.exists(), 10000);
        QVERIFY(trace.open(QIODevice::ReadOnly));
        // The first two fields, separated by spaces, are dropped and the rest is compared, from
        // the 60 through the user's full name and station to the message.
        QCOMPARE(QString::fromUtf8(trace.readAll()).section(QLatin1Char(' '), 2),
                 QStringLiteral("60 Awa Diallo sur POSTE-01|<b>Imprimante</b> vide\n"));
        QVERIFY2(fRig->Messages().Done(), qPrintable(fRig->Messages().Report()));
        qunsetenv("ZYR_POPUP_TRACE");
    }
};

QTEST_MAIN(TstConnectionsPage)
#include "tst_connectionspage.moc"
