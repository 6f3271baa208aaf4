// The console's login window: who may open the console, the five tries,
// what a login prepares, and logging out and in again.
#include <QtTest>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>

#include "OpenForm.h"
#include "ServerStartup.h"
#include "ZYRAuctions.h"
#include "ZYRClientConnection.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRServerConfig.h"
#include "ZYRServerConnection.h"
#include "ZYRUserAccount.h"

// Drives the login window the way a user does, by filling its two fields and clicking OK, and
// checks what the console does with the answer. init builds a fresh rig with one extra account and
// starts a console for each test and each data row, so counts of tries start from zero. Boxes are
// scripted: a test announces the expected text before the action that shows it, and cleanup fails
// if the script is not done. Login and Server are looked up through the current startup object,
// because StartConsole can replace it in the middle of a test.
class TestLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;
    std::unique_ptr<TZYRServerStartup> fStartup;

    TfrmOpen *Login() const { return fStartup->Login(); }
    TfrmServer *Server() const { return fStartup->Server(); }
    // Can be called again within a test to restart on the same rig: the old console is destroyed
    // first, which frees its port and lock file before the new one starts. The default port 0 lets
    // the system choose; a test that needs a conflict passes a port already taken.
    void StartConsole(int aPort = 0) {
        fStartup.reset();
        fStartup = std::make_unique<TZYRServerStartup>();
        fStartup->Options.ListenAddress = QHostAddress(QHostAddress::LocalHost);
        fStartup->Options.ServerPort = aPort;
        fStartup->Options.DiscoveryPort = 0;
        fStartup->LockFile = fRig->Home() + QStringLiteral("/zyr server.lock");
        QCOMPARE(fStartup->Start({"Server"}), TZYRServerStartup::soRun);
    }
    // Returns once the click has been handled, boxes included, so the expected message has to be
    // scripted before this call.
    void Try(const QString &aName, const QString &aPassword) {
        Login()->LabeledEditAccountName()->setText(aName);
        Login()->LabeledEditAccountPassword()->setText(aPassword);
        Login()->ButtonOk()->click();
    }

private Q_SLOTS:
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        QVERIFY(fRig->AddAccount(QStringLiteral("client"), QStringLiteral("pw"), TZYRUserRights{urNone},
                                 QStringLiteral("Clients")));
        StartConsole();
    }
    void cleanup() {
        fStartup.reset();
        // The rig leaves the member first, so a failed check, which returns at once, still
        // destroys it here.
        const auto rig = std::move(fRig);
        QVERIFY2(rig->Messages().Done(), qPrintable(rig->Messages().Report()));
    }

    void refused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        const QString ident = QStringLiteral("Erreur d'identification");
        QTest::newRow("unknown name") << "personne" << TZYRConsoleRig::c_Password << ident;
        QTest::newRow("wrong password") << TZYRConsoleRig::c_Account << "faux" << ident;
        // The right password in capitals has to fail like a wrong one: the comparison is
        // case-sensitive.
        QTest::newRow("password case") << TZYRConsoleRig::c_Account << TZYRConsoleRig::c_Password.toUpper() << ident;
        // Name and password are right here, but the account holds no right, so the refusal has its
        // own text. It still counts as a try, as refused checks for each row.
        QTest::newRow("no right to open") << "client" << "pw"
                                          << QStringLiteral("Désolé, vous n'êtes pas authorisé à ouvrir le serveur");
    }
    void refused() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, text);
        fRig->Messages().Expect(text);
        Try(name, password);
        QCOMPARE(fRig->Messages().Shown().last().Text, text);
        QCOMPARE(fRig->Messages().Shown().last().Caption, QStringLiteral("Avertissement"));
        QCOMPARE(Login()->TryCount(), 1u);
        QVERIFY(Login()->LabeledEditAccountName()->text().isEmpty());
        QVERIFY(!Server()->Console()->LoggedIn());
        QVERIFY(!Server()->isVisible());
    }

    void fiveFailuresEndTheConsoleWithoutTheQuestion() {
        // The spy is set before the first try, so the moment of closing is pinned: none after four
        // failures, one after the fifth.
        QSignalSpy closed(Server(), &TfrmServer::FormClosed);
        for (int i = 0; i < 5; ++i)
            fRig->Messages().Expect(QStringLiteral("Erreur d'identification"));
        for (int i = 0; i < 4; ++i)
            Try(QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(closed.count(), 0);
        Try(QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(closed.count(), 1);
        // The close is already marked as confirmed, so the window goes without asking the user.
        QVERIFY(Server()->CloseConfirmed());
    }

    // A database that did not open: the login says so, names the file, and
    // neither blames the password nor counts a try.
    void closedDataBaseIsNotThePassword() {
        // The wrong password goes into the stored configuration, so it takes effect at the next
        // start; the console started by init had opened the file with the right one.
        QVERIFY(TZYRServerConfig().SetDB_Password(QStringLiteral("pas le bon")));
        fRig->Messages().Expect(QStringLiteral("Erreur lors de l'ouverture de la base de données :"));
        StartConsole();
        QVERIFY(!Server()->Console()->DataBase()->Openned());
        // As many tries as would end the console if they were counted. The count has to stay at 0
        // and the close unconfirmed, although the name and password typed are right.
        for (int i = 0; i < int(TfrmOpen::c_MaxTries); ++i)
            fRig->Messages().Expect(QStringLiteral("n'est pas ouverte"));
        for (int i = 0; i < int(TfrmOpen::c_MaxTries); ++i)
            Try(TZYRConsoleRig::c_Account, TZYRConsoleRig::c_Password);
        const QString said = fRig->Messages().Shown().last().Text;
        QVERIFY2(said.contains(fRig->DataBaseFile()) && !said.contains(QStringLiteral("identification")), qPrintable(said));
        QCOMPARE(Login()->TryCount(), 0u);
        QVERIFY(!Server()->CloseConfirmed());
        // The password stays in its field, since it was not at fault.
        QCOMPARE(Login()->LabeledEditAccountPassword()->text(), TZYRConsoleRig::c_Password);
    }

    void successPreparesTheConsole() {
        fRig->Messages().Expect(QStringLiteral("Bienvenue Dupont Jean"));
        Try(TZYRConsoleRig::c_Account, TZYRConsoleRig::c_Password);
        QCOMPARE(fRig->Messages().Shown().last().Icon, ZYRMessages::miInformation);
        QVERIFY(Server()->Console()->LoggedIn());
        QVERIFY(Server()->isVisible());
        QVERIFY(!Login()->isVisible());
        // The version texts are the program's (a test program has none).
        QVERIFY(Server()->windowTitle().startsWith(QStringLiteral("[DUPONT JEAN]-")));
        QVERIFY(Server()->windowTitle().contains(QStringLiteral(" module serveur v")));
        QVERIFY(Server()->Console()->TabShown(QStringLiteral("TabSheetAdministration")));
        QVERIFY(!Server()->Console()->Auctions()->Ok()); // no till to resume yet: the cash desk stays off
        TZYRConsoleRig::Screenshot(Server(), QStringLiteral("server-after-login"));
    }

    void logoutAndLoginWithoutRestart() {
        fRig->Messages().Expect(QStringLiteral("Bienvenue"));
        Try(TZYRConsoleRig::c_Account, TZYRConsoleRig::c_Password);
        TZYRServerConnection *sc = Server()->Console()->ServerConnection();
        auto ws = std::make_unique<TZYRClientConnection>();
        ws->SetServerPort(sc->ListeningPort());
        ws->OpenConnection();
        // The workstation connects over a real socket, so both ends need the event loop to run
        // before they agree that the link is up.
        QTRY_VERIFY_WITH_TIMEOUT(ws->Ready() && sc->ConnectionsCount() == 1, 10000);

        Server()->Console()->Action(QStringLiteral("ActionMenuCloseSession"))->trigger();
        QVERIFY(!Server()->isVisible());
        QVERIFY(Login()->isVisible());
        QVERIFY(!Server()->Console()->LoggedIn());
        QVERIFY(!Server()->Console()->Action(QStringLiteral("ActionShowServer"))->isEnabled());
        // Logging out closes the user's access, not the server: the socket goes on listening and
        // the workstation stays connected through the second login.
        QVERIFY(sc->Active());

        fRig->Messages().Expect(QStringLiteral("Bienvenue"));
        Try(TZYRConsoleRig::c_Account, TZYRConsoleRig::c_Password);
        QVERIFY(Server()->isVisible());
        QCOMPARE(sc->ConnectionsCount(), quint8(1));
        QVERIFY(ws->Connected());
    }

    // A logout shows the login window as the start does: a new count of
    // tries, and the listening socket that failed at start tried again.
    void logoutShowsTheLoginAsAtStart() {
        // Holds a port of the system's choice, so the console started on the same port is certain
        // to fail to listen.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        const quint16 port = taken.serverPort();
        fRig->Messages().Expect(QStringLiteral("n'a pas pu se mettre à l'écoute"));
        StartConsole(port);
        TZYRServerConnection *sc = Server()->Console()->ServerConnection();
        QVERIFY(!sc->Active());
        fRig->Messages().Expect(QStringLiteral("Erreur d'identification"));
        // One failure before the good login leaves the count at 1, so the 0 read after the logout
        // proves a reset.
        Try(TZYRConsoleRig::c_Account, QStringLiteral("faux"));
        QCOMPARE(Login()->TryCount(), 1u);
        fRig->Messages().Expect(QStringLiteral("Bienvenue"));
        Try(TZYRConsoleRig::c_Account, TZYRConsoleRig::c_Password);
        // The port is freed before the logout, so the new attempt to listen made there can
        // succeed, and on the port first asked for.
        taken.close();
        Server()->Console()->Action(QStringLiteral("ActionMenuCloseSession"))->trigger();
        QVERIFY(Login()->isVisible());
        QCOMPARE(Login()->TryCount(), 0u);
        QVERIFY(sc->Active());
        QCOMPARE(sc->ListeningPort(), port);
    }

    void trayShowsTheHiddenWindow() {
        fRig->Messages().Expect(QStringLiteral("Bienvenue"));
        Try(TZYRConsoleRig::c_Account, TZYRConsoleRig::c_Password);
        // The tray entry is enabled only while the window is hidden: disabled after the login,
        // enabled after hide.
        QVERIFY(!Server()->Console()->Action(QStringLiteral("ActionShowServer"))->isEnabled());
        Server()->hide();
        QVERIFY(Server()->Console()->Action(QStringLiteral("ActionShowServer"))->isEnabled());
        Server()->Console()->Action(QStringLiteral("ActionShowServer"))->trigger();
        QVERIFY(Server()->isVisible());
        QStringList entries;
        // Separators are written as "-" so that one comparison checks the entries, their order and
        // their grouping.
        for (QAction *a : Server()->TrayIconPopupMenu()->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        QCOMPARE(entries, QStringList({"ActionShowServer", "-", "ActionAbout", "ActionSuggests",
                                       "ActionManualUpdateCheck", "ActionBrightmoorHomePage", "-",
                                       "ActionSeDeconnecter", "ActionSeConnecter", "-", "ActionCloseServer"}));
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
