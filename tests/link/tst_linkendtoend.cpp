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

class TstLinkEndToEnd : public QObject {
    Q_OBJECT

    TZYRTestRegistry fRegistry;
    std::unique_ptr<TZYRFakePlatform> fPlatform;
    std::unique_ptr<TZYRTestDatabase> fDb;
    std::unique_ptr<TZYRServerConnection> fServer;
    std::unique_ptr<TZYRClientConnection> fClient;

    TZYRServerClientConnection *Slot() const { return fServer->GetConnection(1); }

private slots:
    void init() {
        fRegistry.Reset();
        fPlatform = std::make_unique<TZYRFakePlatform>();
        fDb = std::make_unique<TZYRTestDatabase>();
        QVERIFY(fDb->IsValid());
        TZYRGroup g;
        g.SetGroupName(QStringLiteral("Clients"));
        QVERIFY(fDb->DataBase()->AddGroup(&g));
        TZYRUserAccount a;
        a.SetAccountName(QStringLiteral("awa"));
        a.SetAccountPassword(QStringLiteral("s3cret"));
        a.SetActive(true);
        a.SetCredit(3600);
        a.SetDaysAllowed(30);
        a.Group()->SetGroupID(g.GroupID());
        a.SecretQuestion()->SetQuestion(QStringLiteral("Nom du chien ?"));
        QVERIFY(fDb->DataBase()->AddAccount(&a));

        fServer = std::make_unique<TZYRServerConnection>();
        fServer->SetListenAddress(QHostAddress(QHostAddress::LocalHost));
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
        fClient.reset();
        fServer.reset();
        fDb.reset();
        fPlatform.reset();
    }

    void handshakeLoginSessionAndCommands() {
        fClient->OpenConnection();
        QVERIFY(QTest::qWaitFor([this]() { return fClient->Ready() && Slot() && Slot()->Ready(); }, 5000));
        QCOMPARE(fClient->ServerInfos(), QStringList{QStringLiteral("CompanyName=Cyber Soleil")});
        QCOMPARE(Slot()->RemoteHost(), QStringLiteral("POSTE-03"));

        // Account login answered from the database.
        TZYRUserConnection *user = fClient->UserConnection();
        user->OpenAccount(QStringLiteral("awa"), QStringLiteral("s3cret"));
        QVERIFY2(QTest::qWaitFor([&]() { return user->Connected(); }, 5000), qPrintable(user->FailMessage()));
        QCOMPARE(user->Session()->Credit()->CreditValue(), 3600u);
        QVERIFY(Slot()->UserConnection()->Connected());
        // The session opens on both ends; the console closes it and gets the
        // credit left, then logs the customer out.
        QVERIFY(user->Session()->Open());
        QVERIFY(QTest::qWaitFor([&]() { return Slot()->UserConnection()->Session()->Openned(); }, 5000));
        user->Session()->Credit()->SetCreditValue(3000);
        Slot()->CommandCloseUserSession();
        QVERIFY(QTest::qWaitFor([&]() { return !Slot()->UserConnection()->Session()->Openned(); }, 5000));
        QVERIFY(!user->Session()->Openned());
        QCOMPARE(Slot()->UserConnection()->Session()->Credit()->CreditValue(), 3000u);
        Slot()->CommandCloseUserConnection();
        QVERIFY(QTest::qWaitFor([&]() { return !user->Connected() && !Slot()->UserConnection()->Connected(); }, 5000));
        std::unique_ptr<TZYRUserAccount> stored = fDb->DataBase()->ReadAccount(fDb->DataBase()->AccountExists(QStringLiteral("awa")));
        QVERIFY(stored);
        QCOMPARE(stored->Credit(), 3000u);

        // Commands reach the workstation program as query events.
        int reboots = 0;
        fClient->SetOnQueryRebootWorkStation([&](QObject *) { ++reboots; });
        Slot()->CommandRebootWorkStation();
        QVERIFY(QTest::qWaitFor([&]() { return reboots == 1; }, 5000));
        QVERIFY(fPlatform->Exits.isEmpty());

        // The running programs, listed through the platform.
        fPlatform->AddWindow({21, QStringLiteral("gedit"), QStringLiteral("notes.txt"), 601});
        bool listed = false;
        Slot()->SetOnClientAppsListAvailable([&](QObject *) { listed = true; });
        Slot()->RequestRunningApplications();
        QVERIFY(QTest::qWaitFor([&]() { return listed; }, 5000));
        QCOMPARE(Slot()->AppsNames(), QStringList{QStringLiteral("notes.txt")});
        QCOMPARE(Slot()->AppsHandles(), QStringList{QStringLiteral("21")});

        // Pings both ways and the shut-down state.
        fClient->SetClientPingEnabled(true);
        fClient->Handler_Timer(const_cast<QTimer *>(fClient->PingTimer()));
        QVERIFY(QTest::qWaitFor([&]() { return !fClient->PingTimeOutTimer()->isActive(); }, 5000));
        fClient->SetShuttedDown(true);
        QVERIFY(QTest::qWaitFor([&]() { return Slot()->ShuttedDown(); }, 5000));
        int echoed = 0;
        fClient->SetOnServerPing([&](QObject *) { ++echoed; });
        fServer->SetServerPingEnabled(true);
        fServer->SetServerPingInterval(20);
        QVERIFY(QTest::qWaitFor([&]() { return echoed > 0; }, 5000));
        QVERIFY(fClient->Connected());

        // The console closes the link.
        Slot()->CommandCloseClientConnection();
        QVERIFY(QTest::qWaitFor([&]() { return !fClient->Connected(); }, 5000));
    }
};

QTEST_GUILESS_MAIN(TstLinkEndToEnd)
#include "tst_linkendtoend.moc"
