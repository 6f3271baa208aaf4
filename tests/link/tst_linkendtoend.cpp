// Both ends of the workstation link over the loopback: a real console
// server connection on a test database and a real workstation connection.
#include <QTest>
#include <memory>

#include "ZYRClientConfig.h"
#include "ZYRClientConnection.h"
#include "ZYRCredit.h"
#include "ZYRDataBase.h"
#include "ZYRErrorLogger.h"
#include "ZYRFakePlatform.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRTestDatabase.h"
#include "ZYRTestRegistry.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"

// Runs a console server and a workstation client in one process, joined by a loopback socket, and
// checks that what is done at one end shows up at the other. Before each test a new database gets
// one group and one account, the server opens on it and the client is pointed at the server's
// port. A test then acts on one end and waits with events running until the other end has changed.
// One test drives a visit mainly through console commands; the other first works over the hooks of
// both ends, then follows a visit through the Qt signals. Both finally read the account back to
// see that the credit left reached the database.
class TstLinkEndToEnd : public QObject {
    Q_OBJECT

    TZYRTestRegistry fRegistry;
    // Members are destroyed in reverse order, so the declarations from here down give the same
    // teardown as cleanup(): client, server, database, platform. Keep the database above the
    // server, which is handed its pointer in init().
    std::unique_ptr<TZYRFakePlatform> fPlatform;
    std::unique_ptr<TZYRTestDatabase> fDb;
    std::unique_ptr<TZYRServerConnection> fServer;
    std::unique_ptr<TZYRClientConnection> fClient;

    // Connections are numbered from 1, as the loops up to MaxConnections() show. The tests use a
    // single workstation and expect it in the first one. This reads fServer, so it must not be
    // called once the server has been reset.
    TZYRServerClientConnection *Slot() const { return fServer->GetConnection(1); }

    // Calls of the owner's hooks, whatever they are.
    int fHooked = 0;

    // The Plug helpers treat every public hook of a component as an owner
    // would: assigned, then cleared unless aKeep. The hooks that replace a
    // default handling are always cleared.
#define ZYR_PLUG(Object, Name, Keep)                                                                                   \
    do {                                                                                                               \
        (Object)->SetOn##Name(count);                                                                                  \
        if (!(Keep))                                                                                                   \
            (Object)->SetOn##Name(nullptr);                                                                            \
    } while (false)
    void PlugSession(TZYRUserSession *aSession, bool aKeep) {
        // The macro expands to code that uses a local named count, so each Plug helper has to
        // declare one under that name. Its variadic parameters let the same lambda fit hooks of
        // different signatures.
        auto count = [this](auto &&...) { ++fHooked; };
        ZYR_PLUG(aSession, Start, aKeep);
        ZYR_PLUG(aSession, Stop, aKeep);
        ZYR_PLUG(aSession, CreditEmpty, aKeep);
        ZYR_PLUG(aSession, CreditChange, aKeep);
        ZYR_PLUG(aSession, WarnCredit, aKeep);
        // The credit object has a CreditEmpty hook of its own, apart from the session's hook of
        // the same name two steps earlier, so both are plugged.
        ZYR_PLUG(aSession->Credit(), CreditEmpty, aKeep);
    }

    void PlugSlot(TZYRServerClientConnection *aSlot, bool aKeep) {
        auto count = [this](auto &&...) { ++fHooked; };
        ZYR_PLUG(aSlot, CustomMessage, aKeep);
        ZYR_PLUG(aSlot, Connect, aKeep);
        // A literal false in place of aKeep clears the hook in both data rows. With the counter
        // left here the messages would be counted instead of handled, and the visit the test goes
        // through afterwards depends on them.
        ZYR_PLUG(aSlot, ClientConnection_msgid, false);
        ZYR_PLUG(aSlot, Disconnect, aKeep);
        ZYR_PLUG(aSlot, UserConnection_msgid, false);
        ZYR_PLUG(aSlot, ServerHandShake, aKeep);
        ZYR_PLUG(aSlot, ClientHandShake, aKeep);
        ZYR_PLUG(aSlot, Ready, aKeep);
        ZYR_PLUG(aSlot, SessionStart, aKeep);
        ZYR_PLUG(aSlot, SessionStop, aKeep);
        ZYR_PLUG(aSlot, UserConnectionOpen, aKeep);
        ZYR_PLUG(aSlot, UserConnectionClose, aKeep);
        ZYR_PLUG(aSlot, ClientConfigListAvailable, aKeep);
        ZYR_PLUG(aSlot, ShutdownStateChange, aKeep);
        ZYR_PLUG(aSlot, InfoMessage, aKeep);
        ZYR_PLUG(aSlot, ClientAppsListAvailable, aKeep);
        ZYR_PLUG(aSlot, ClientAppKillResult, aKeep);
        ZYR_PLUG(aSlot, ServerPingTimeOut, false);
        ZYR_PLUG(aSlot, ClientPing, aKeep);
        ZYR_PLUG(aSlot, TicketAddCredit, aKeep);
        // The slot's user connection and that one's session carry their own hooks, so the helper
        // goes down the whole chain and not just over the slot.
        TZYRServerUserConnection *user = aSlot->UserConnection();
        ZYR_PLUG(user, Open, aKeep);
        ZYR_PLUG(user, Close, aKeep);
        ZYR_PLUG(user, Fail, aKeep);
        ZYR_PLUG(user, SessionStart, aKeep);
        ZYR_PLUG(user, SessionStop, aKeep);
        PlugSession(user->Session(), aKeep);
    }

    void PlugServer(bool aKeep) {
        auto count = [this](auto &&...) { ++fHooked; };
        TZYRServerConnection *server = fServer.get();
        ZYR_PLUG(server, NewClientConnection, aKeep);
        ZYR_PLUG(server, ClientConnectionReady, aKeep);
        ZYR_PLUG(server, ClientDisconnection, aKeep);
        ZYR_PLUG(server, ServerConnectionClosed, aKeep);
        ZYR_PLUG(server, Listen, aKeep);
        ZYR_PLUG(server, UserConnectionOpen, aKeep);
        ZYR_PLUG(server, UserConnectionStop, aKeep);
        ZYR_PLUG(server, ClientSessionStart, aKeep);
        ZYR_PLUG(server, ClientSessionStop, aKeep);
        ZYR_PLUG(server, ClientShutdownStateChange, aKeep);
        ZYR_PLUG(server, ClientConfigListAvailable, aKeep);
        ZYR_PLUG(server, ClientConnectionInfoMessage, aKeep);
        ZYR_PLUG(server, ClientAppKillResult, aKeep);
        ZYR_PLUG(server, ClientAppsListAvailable, aKeep);
        ZYR_PLUG(server, ClientTicketAddCredit, aKeep);
        ZYR_PLUG(server, ClientPing, aKeep);
        ZYR_PLUG(server, ServerPingTimeOut, false);
        ZYR_PLUG(server, WatchDog, aKeep);
    }

    // The workstation: its connection, user connection and session.
    void PlugWorkstation(bool aKeep) {
        // Same pattern as on the console side: the client first, then its user connection, then
        // the session through the shared PlugSession().
        auto count = [this](auto &&...) { ++fHooked; };
        TZYRClientConnection *client = fClient.get();
        ZYR_PLUG(client, LookUp, aKeep);
        ZYR_PLUG(client, Connect, aKeep);
        ZYR_PLUG(client, Disconnect, aKeep);
        ZYR_PLUG(client, HandShake, aKeep);
        ZYR_PLUG(client, Ready, aKeep);
        ZYR_PLUG(client, ClientConnection_msgid, false);
        ZYR_PLUG(client, UserConnection_msgid, false);
        ZYR_PLUG(client, CustomMessage, aKeep);
        ZYR_PLUG(client, SocketError, aKeep);
        ZYR_PLUG(client, QueryCloseClientModule, aKeep);
        ZYR_PLUG(client, QueryLaunchClientModule, aKeep);
        ZYR_PLUG(client, QueryRebootWorkStation, aKeep);
        ZYR_PLUG(client, QueryShutdownWorkStation, aKeep);
        ZYR_PLUG(client, UserConnectionOpen, aKeep);
        ZYR_PLUG(client, UserConnectionClose, aKeep);
        ZYR_PLUG(client, UserConnectionFail, aKeep);
        ZYR_PLUG(client, UserConnectionAddCredit, aKeep);
        ZYR_PLUG(client, UserConnectionFixCredit, aKeep);
        ZYR_PLUG(client, UserConnectionAccountCreated, aKeep);
        ZYR_PLUG(client, UserConnectionAccountUpdated, aKeep);
        ZYR_PLUG(client, UserSessionStart, aKeep);
        ZYR_PLUG(client, UserSessionStop, aKeep);
        ZYR_PLUG(client, UserSessionCreditChange, aKeep);
        ZYR_PLUG(client, UserSessionCreditEmpty, aKeep);
        ZYR_PLUG(client, UserSessionWarnCredit, aKeep);
        ZYR_PLUG(client, ShutdownStateChange, aKeep);
        ZYR_PLUG(client, SecretQuestionListAvailable, aKeep);
        ZYR_PLUG(client, InfoMessage, aKeep);
        ZYR_PLUG(client, ClientPingTimeOut, false);
        ZYR_PLUG(client, ServerPing, aKeep);
        TZYRUserConnection *user = client->UserConnection();
        ZYR_PLUG(user, AccountCreated, aKeep);
        ZYR_PLUG(user, AccountUpdated, aKeep);
        ZYR_PLUG(user, AddCredit, aKeep);
        ZYR_PLUG(user, Open, aKeep);
        ZYR_PLUG(user, Close, aKeep);
        ZYR_PLUG(user, Fail, aKeep);
        ZYR_PLUG(user, SessionCreditEmpty, aKeep);
        ZYR_PLUG(user, SessionStart, aKeep);
        ZYR_PLUG(user, SessionStop, aKeep);
        ZYR_PLUG(user, SessionWarnCredit, aKeep);
        ZYR_PLUG(user, FixCredit, aKeep);
        // The last use of the macro is inside this call's helper chain, so it is undefined right
        // after and does not reach the tests below.
        PlugSession(user->Session(), aKeep);
#undef ZYR_PLUG
    }

private slots:
    // QtTest calls this before every test function and again for each data row, so credit changed
    // in the database by one row is not seen by the next.
    void init() {
        fRegistry.Reset();
        fPlatform = std::make_unique<TZYRFakePlatform>();
        fDb = std::make_unique<TZYRTestDatabase>();
        QVERIFY(fDb->IsValid());
        TZYRGroup g;
        g.SetGroupName(QStringLiteral("Clients"));
        // The group has to be added before the account, because the account below takes its group
        // id from g after this call.
        QVERIFY(fDb->DataBase()->AddGroup(&g));
        TZYRUserAccount a;
        a.SetAccountName(QStringLiteral("awa"));
        a.SetAccountPassword(QStringLiteral("s3cret"));
        a.SetActive(true);
        // The login test expects exactly this 3600 on the workstation after login, so the two
        // values must change together.
        a.SetCredit(3600);
        a.SetDaysAllowed(30);
        a.Group()->SetGroupID(g.GroupID());
        a.SecretQuestion()->SetQuestion(QStringLiteral("Nom du chien ?"));
        QVERIFY(fDb->DataBase()->AddAccount(&a));

        fServer = std::make_unique<TZYRServerConnection>();
        fServer->SetListenAddress(QHostAddress(QHostAddress::LocalHost));
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The port
        // really used is known only once the server listens, which is why the client asks for
        // ListeningPort() after Open().
        fServer->SetServerPort(0);
        fServer->SetDiscoveryPort(0);
        fServer->SetDB(fDb->DataBase());
        fServer->ServerInfos() = QStringList{QStringLiteral("CompanyName=Cyber Soleil")};
        fServer->Open();
        QVERIFY(fServer->Active());

        fClient = std::make_unique<TZYRClientConnection>();
        fClient->SetServerPort(fServer->ListeningPort());
        fClient->Machine()->SetMachineName(QStringLiteral("POSTE-03"));
    }

    void cleanup() {
        // One test object serves all tests and rows, so the count has to go back to zero here.
        // Otherwise calls counted in one row could make the check on fHooked in a later row wrong.
        fHooked = 0;
        fClient.reset();
        // The server goes before the database whose pointer it holds. The hook test has already
        // reset the server itself, and a second reset of an empty pointer does nothing.
        fServer.reset();
        fDb.reset();
        fPlatform.reset();
    }

    void handshakeLoginSessionAndCommands() {
        fClient->OpenConnection();
        // qWaitFor() processes events while it polls, for up to five seconds, which the sockets
        // need to make progress. Slot() is tested for null before its Ready() is called.
        QVERIFY(QTest::qWaitFor([this]() { return fClient->Ready() && Slot() && Slot()->Ready(); }, 5000));
        QCOMPARE(fClient->ServerInfos(), QStringList{QStringLiteral("CompanyName=Cyber Soleil")});
        // The console knows the workstation by the machine name set in init(), not by the loopback
        // address.
        QCOMPARE(Slot()->RemoteHost(), QStringLiteral("POSTE-03"));

        // Account login answered from the database.
        TZYRUserConnection *user = fClient->UserConnection();
        user->OpenAccount(QStringLiteral("awa"), QStringLiteral("s3cret"));
        QVERIFY2(QTest::qWaitFor([&]() { return user->Connected(); }, 5000), qPrintable(user->FailMessage()));
        QCOMPARE(user->Session()->Credit()->CreditValue(), 3600u);
        // There is no wait here: once the workstation counts as connected, the console end must
        // already be so.
        QVERIFY(Slot()->UserConnection()->Connected());
        // The session opens on both ends; the console closes it and gets the
        // credit left, then logs the customer out.
        QVERIFY(user->Session()->Open());
        QVERIFY(QTest::qWaitFor([&]() { return Slot()->UserConnection()->Session()->Openned(); }, 5000));
        // Only the workstation's copy is set, and to a value other than the 3600 from the login,
        // so the console can match it below only by what comes over the link.
        user->Session()->Credit()->SetCreditValue(3000);
        Slot()->CommandCloseUserSession();
        QVERIFY(QTest::qWaitFor([&]() { return !Slot()->UserConnection()->Session()->Openned(); }, 5000));
        QVERIFY(!user->Session()->Openned());
        // (the workstation counted on until the command reached it)
        const quint32 left = user->Session()->Credit()->CreditValue();
        // The range is open at the bottom: 3000 - 60 is 2940, so 2941 to 3000 pass. A value of
        // 3000 means nothing was counted before the command arrived; 3600 would mean the setting
        // above was lost.
        QVERIFY2(left <= 3000u && left > 3000u - 60, qPrintable(QString::number(left)));
        // The console is compared with the value read from the workstation, not with 3000, so the
        // countdown cannot upset the check.
        QCOMPARE(Slot()->UserConnection()->Session()->Credit()->CreditValue(), left);
        Slot()->CommandCloseUserConnection();
        QVERIFY(QTest::qWaitFor([&]() { return !user->Connected() && !Slot()->UserConnection()->Connected(); }, 5000));
        // The account is read only after both ends have logged out. AccountExists() gives the key
        // that ReadAccount() takes.
        std::unique_ptr<TZYRUserAccount> stored = fDb->DataBase()->ReadAccount(fDb->DataBase()->AccountExists(QStringLiteral("awa")));
        QVERIFY(stored);
        QCOMPARE(stored->Credit(), left);

        // Commands reach the workstation program as query events.
        int reboots = 0;
        fClient->SetOnQueryRebootWorkStation([&](QObject *) { ++reboots; });
        Slot()->CommandRebootWorkStation();
        QVERIFY(QTest::qWaitFor([&]() { return reboots == 1; }, 5000));
        // The reboot ends at the owner's hook: the link itself has asked the platform for no exit.
        QVERIFY(fPlatform->Exits.isEmpty());

        // The running programs, listed through the platform.
        fPlatform->AddWindow({21, QStringLiteral("gedit"), QStringLiteral("notes.txt"), 601});
        bool listed = false;
        Slot()->SetOnClientAppsListAvailable([&](QObject *) { listed = true; });
        Slot()->RequestRunningApplications();
        QVERIFY(QTest::qWaitFor([&]() { return listed; }, 5000));
        // Of the window added above, the title is what comes back as the name and 21 comes back as
        // text for the handle; the program name gedit is in neither list.
        QCOMPARE(Slot()->AppsNames(), QStringList{QStringLiteral("notes.txt")});
        QCOMPARE(Slot()->AppsHandles(), QStringList{QStringLiteral("21")});

        // Pings both ways and the shut-down state.
        fClient->SetClientPingEnabled(true);
        // Calling the timer handler directly triggers the ping without waiting for its interval.
        // PingTimer() returns a pointer to const, hence the cast. The wait below ends when the
        // time-out timer is not running.
        fClient->Handler_Timer(const_cast<QTimer *>(fClient->PingTimer()));
        QVERIFY(QTest::qWaitFor([&]() { return !fClient->PingTimeOutTimer()->isActive(); }, 5000));
        fClient->SetShuttedDown(true);
        QVERIFY(QTest::qWaitFor([&]() { return Slot()->ShuttedDown(); }, 5000));
        int echoed = 0;
        fClient->SetOnServerPing([&](QObject *) { ++echoed; });
        fServer->SetServerPingEnabled(true);
        fServer->SetServerPingInterval(20);
        QVERIFY(QTest::qWaitFor([&]() { return echoed > 0; }, 5000));
        // The pings in both directions must not have cost the connection.
        QVERIFY(fClient->Connected());

        // The console closes the link.
        Slot()->CommandCloseClientConnection();
        QVERIFY(QTest::qWaitFor([&]() { return !fClient->Connected(); }, 5000));
    }

    // Whatever the owner does with the public hooks, the kernel's own wiring
    // stays: the workstation logs in, reports its session and leaves, and
    // the console's signals tell every listener.
    void ownerHooksLeaveTheLinkWired_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("assigned then cleared") << false;
        QTest::newRow("left assigned") << true;
    }

    void ownerHooksLeaveTheLinkWired() {
        QFETCH(bool, keep);
        // All slots are plugged before any workstation connects, so the hooks are already in their
        // final state when the handshake begins.
        for (int i = 1; i <= fServer->MaxConnections(); ++i)
            PlugSlot(fServer->GetConnection(i), keep);
        PlugServer(keep);
        PlugWorkstation(keep);
        QStringList heard;
        // The inner lambda takes no arguments, which Qt allows for any signal, so one helper
        // serves signals of different signatures. The name is captured by value because the
        // parameter is gone when the signal fires.
        auto follow = [&](auto aSignal, const QString &aName) {
            connect(fServer.get(), aSignal, this, [&heard, aName]() { heard.append(aName); });
        };
        follow(&TZYRServerConnection::ClientConnectionReady, QStringLiteral("ready"));
        follow(&TZYRServerConnection::UserConnectionOpen, QStringLiteral("open"));
        follow(&TZYRServerConnection::ClientSessionStart, QStringLiteral("start"));
        follow(&TZYRServerConnection::ClientSessionStop, QStringLiteral("stop"));
        follow(&TZYRServerConnection::UserConnectionStop, QStringLiteral("close"));
        follow(&TZYRServerConnection::ClientDisconnection, QStringLiteral("gone"));
        follow(&TZYRServerConnection::ServerConnectionClosed, QStringLiteral("closed"));
        // A second listener of one signal hears it as well.
        TZYRServerClientConnection *readySlot = nullptr;
        connect(fServer.get(), &TZYRServerConnection::ClientConnectionReady, this,
                [&readySlot](QObject *aSender, TZYRServerClientConnection *aSlot) {
                    QVERIFY(aSender);
                    readySlot = aSlot;
                });
        int slotReady = 0;
        // Counting over every slot makes the later check for 1 mean that a single slot became
        // ready, and only once. Ready is also the name of a getter, so qOverload picks the signal.
        for (int i = 1; i <= fServer->MaxConnections(); ++i)
            connect(fServer->GetConnection(i), qOverload<QObject *>(&TZYRServerClientConnection::Ready), this,
                    [&slotReady]() { ++slotReady; });

        QStringList told;
        auto tell = [&](auto aSignal, const QString &aName) {
            connect(fClient.get(), aSignal, this, [&told, aName]() { told.append(aName); });
        };
        tell(qOverload<QObject *>(&TZYRClientConnection::Ready), QStringLiteral("ready"));
        tell(&TZYRClientConnection::UserConnectionOpen, QStringLiteral("open"));
        tell(&TZYRClientConnection::UserSessionStart, QStringLiteral("start"));
        tell(&TZYRClientConnection::UserSessionStop, QStringLiteral("stop"));
        tell(&TZYRClientConnection::UserConnectionClose, QStringLiteral("close"));
        tell(&TZYRClientConnection::Disconnect, QStringLiteral("gone"));

        fClient->OpenConnection();
        // The condition includes heard because readySlot and slotReady are compared right after;
        // both ends being ready does not by itself say the server's signal has been delivered.
        QTRY_VERIFY_WITH_TIMEOUT(fClient->Ready() && Slot()->Ready() && !heard.isEmpty(), 10000);
        QCOMPARE(readySlot, Slot());
        QCOMPARE(slotReady, 1);
        TZYRUserConnection *user = fClient->UserConnection();
        user->OpenAccount(QStringLiteral("awa"), QStringLiteral("s3cret"));
        QTRY_VERIFY_WITH_TIMEOUT(user->Connected() && Slot()->UserConnection()->Connected(), 10000);
        QVERIFY(user->Session()->Open());
        QTRY_VERIFY_WITH_TIMEOUT(Slot()->UserConnection()->Session()->Openned(), 10000);
        // Unlike the first test, the session closes at once with no events processed in between,
        // so the stored credit is expected to be exactly 2400, with no margin for counting.
        user->Session()->Credit()->SetCreditValue(2400);
        user->Session()->Close();
        // The console must have seen the session stop before the user logs out, which keeps "stop"
        // ahead of "close" in the lists checked below.
        QTRY_VERIFY_WITH_TIMEOUT(!Slot()->UserConnection()->Session()->Openned(), 10000);
        user->Close();
        QTRY_VERIFY_WITH_TIMEOUT(!Slot()->UserConnection()->Connected(), 10000);
        std::unique_ptr<TZYRUserAccount> stored(
            fDb->DataBase()->ReadAccount(fDb->DataBase()->AccountExists(QStringLiteral("awa"))));
        QVERIFY(stored);
        QCOMPARE(stored->Credit(), 2400u);
        fClient->ShutDownConnection();
        // "gone" is the last entry expected, so waiting for it lets the whole list be compared.
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(QStringLiteral("gone")), 10000);
        // The user connection closes again at every disconnection.
        QCOMPARE(heard, (QStringList{QStringLiteral("ready"), QStringLiteral("open"), QStringLiteral("start"),
                                     QStringLiteral("stop"), QStringLiteral("close"), QStringLiteral("close"),
                                     QStringLiteral("gone")}));
        // The workstation hears one "close" where the console hears two: the user had already
        // logged out when the link went down.
        QCOMPARE(told, (QStringList{QStringLiteral("ready"), QStringLiteral("open"), QStringLiteral("start"),
                                    QStringLiteral("stop"), QStringLiteral("close"), QStringLiteral("gone")}));
        // Left in place, the hooks must have been called at least once; cleared, not a single call
        // may have been counted.
        QCOMPARE(fHooked > 0, keep);

        // A server connection going away with a workstation on it tells no
        // listener of the disconnection or the close, as its hooks.
        heard.clear();
        fClient->OpenConnection();
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(QStringLiteral("ready")), 10000);
        // The server is destroyed while the workstation is still connected. The list was cleared
        // before reconnecting, so a "gone" found afterwards could not be the one from the first
        // visit.
        fServer.reset();
        QVERIFY(!heard.contains(QStringLiteral("gone")));
        QVERIFY(!heard.contains(QStringLiteral("closed")));
    }
};

// The guiless main creates a QCoreApplication, which gives the event loop the sockets and timers
// need without a display. The class with Q_OBJECT lives in a source file, so its moc output is
// included below.
QTEST_GUILESS_MAIN(TstLinkEndToEnd)
#include "tst_linkendtoend.moc"
