// The console's start-up: switches, updater, single instance, the splash's
// steps, and the first-run set-up reached from a fresh home.
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTcpServer>

#include <QComboBox>

#include "OpenForm.h"
#include "UserAccountForm.h"
#include "ServerStartup.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRRegistry.h"
#include "ZYRServerConfig.h"
#include "ZYRServerConnection.h"
#include "ZYRSetupLib.h"
#include "ZYRUserAccount.h"

namespace {
// Runs aFill on the first-run dialog once it is shown.
void OnSetupDialog(const std::function<void(QWidget *)> &aFill) {
    // Polls every 20 ms. It is armed before Start() is called, because Start() does not return
    // while the modal dialog is open; the dialog's own event loop delivers the timeouts.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, aFill]() {
        // With no modal widget, or one of another name, the timer simply tries again at its next
        // tick.
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w->objectName() != QStringLiteral("frmServerSetup"))
            return;
        // Stopped before aFill runs, so that events processed during the filling cannot start it a
        // second time. deleteLater() is used because this lambda belongs to the timer and must not
        // be destroyed while it runs.
        timer->stop();
        timer->deleteLater();
        aFill(w);
    });
    timer->start();
}
// Finds the field by its object name, so renaming the widget breaks the tests. A failed check
// returns from this helper only: the failure is recorded, but the caller goes on with its next
// line.
void Type(QWidget *aDialog, const char *aName, const QString &aText) {
    auto *e = aDialog->findChild<QLineEdit *>(QString::fromLatin1(aName));
    QVERIFY2(e, aName);
    e->setText(aText);
}
// click() runs the connected slots before it returns, so a caller can check the outcome on the
// following line.
void Click(QWidget *aDialog, const char *aName) {
    auto *b = aDialog->findChild<QPushButton *>(QString::fromLatin1(aName));
    QVERIFY2(b, aName);
    b->click();
}
} // namespace

// Each test works on the home made by init(), or replaces the rig first and only then calls
// NewStartup(), which takes its lock path from the current rig. Whatever the test expects of
// dialogs and message boxes has to be registered before Start(), since they are answered while
// Start() is still running.
class TestServerStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;
    // A member rather than a local, so the started console lives until cleanup() or the next
    // NewStartup(). That next call destroys the previous object, and references to it then dangle.
    std::unique_ptr<TZYRServerStartup> fStartup;
    QString fTrace;

    TZYRServerStartup &NewStartup() {
        fStartup = std::make_unique<TZYRServerStartup>();
        // The tests stay on the loopback address, and a listening port of 0 lets the system pick a
        // free one, so a run does not depend on which ports are in use.
        fStartup->Options.ListenAddress = QHostAddress(QHostAddress::LocalHost);
        fStartup->Options.ServerPort = 0;
        fStartup->Options.DiscoveryPort = 0;
        // The tests that hold the lock themselves build this same path; the two must stay equal or
        // there is no contention to test.
        fStartup->LockFile = fRig->Home() + QStringLiteral("/zyr server.lock");
        return *fStartup;
    }
    // A missing trace file reads as an empty string, which is what rows without a set-up call
    // expect.
    QString Trace() const {
        QFile f(fTrace);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static bool ServerKeyExists() {
        TZYRRegistry reg(c_KeyRead);
        reg.SetRootKey(rkLocalMachine);
        return reg.KeyExists(ZYRServerConfig::c_MAINKEY);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so no row sees the
    // home of another.
    void init() {
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
        fTrace = fRig->Home() + QStringLiteral("/trace.txt");
        // The path depends on the rig's home, hence after Setup(). Tests that replace the rig
        // leave this variable pointing into the former home, and they do not read Trace().
        qputenv("ZYR_SETUP_TRACE", fTrace.toLocal8Bit());
    }
    void cleanup() {
        // The console goes before the rig whose home and settings it uses. The messages are
        // checked afterwards, so one shown during this destruction is counted too.
        fStartup.reset();
        qunsetenv("ZYR_SETUP_TRACE");
        // Moved into a local so that the rig is destroyed and fRig left empty even when the check
        // below fails and returns early.
        const auto rig = std::move(fRig);
        QVERIFY2(rig->Messages().Done(), qPrintable(rig->Messages().Report()));
    }

    void switches_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<bool>("keyKept");
        QTest::newRow("none") << QStringList{"Server"} << int(TZYRServerStartup::soRun) << QString() << true;
        // Mixed case on purpose: the switch is matched whatever its case.
        QTest::newRow("install, any case") << QStringList{"Server", "SvRinStAll"} << int(TZYRServerStartup::soRun)
                                           << QStringLiteral("DoServerSetup") << true;
        // Only the first argument after the program's name counts. Here that is "other", so the
        // switch behind it is ignored, no set-up is traced and the console runs as usual.
        QTest::newRow("install as second argument") << QStringList{"Server", "other", "svrINSTALL"}
                                                    << int(TZYRServerStartup::soRun) << QString() << true;
        QTest::newRow("edition") << QStringList{"Server", "svrinstall_corvane"} << int(TZYRServerStartup::soRun)
                                 << QStringLiteral("InstallServerConfigFR") << true;
        // The one row that ends without running: the settings key is gone afterwards and no window
        // was made.
        QTest::newRow("uninstall") << QStringList{"Server", "svrUNINSTALL"} << int(TZYRServerStartup::soEnd)
                                   << QString() << false;
    }
    void switches() {
        QFETCH(QStringList, args);
        QFETCH(int, outcome);
        QFETCH(QString, trace);
        QFETCH(bool, keyKept);
        TZYRServerStartup &s = NewStartup();
        QCOMPARE(int(s.Start(args)), outcome);
        // Compares what precedes the first space of the trace, the function's name; the rest of
        // the record is left out of the test.
        QCOMPARE(Trace().section(QLatin1Char(' '), 0, 0), trace);
        QCOMPARE(ServerKeyExists(), keyKept);
        if (!trace.isEmpty())
            QCOMPARE(ServerSetupValue(), 1);
        // value(1) yields an empty string when there is no such argument, as in the "none" row,
        // where at(1) would be out of range.
        if (args.value(1).compare(QStringLiteral("svrinstall_corvane"), Qt::CaseInsensitive) == 0)
            QCOMPARE(TZYRServerConfig().Others_CompanyName(), c_EditionCompany);
        // A start that runs leaves the login in front and the main window hidden, yet the server
        // already listens before anybody has logged in.
        if (outcome == TZYRServerStartup::soRun) {
            QVERIFY(s.Login()->isVisible());
            QVERIFY(!s.Server()->isVisible());
            QVERIFY(s.Server()->Console()->ServerConnection()->Active());
        } else {
            QVERIFY(!s.Server());
        }
    }

    // The uninstall switch works even though another holder has the lock, whereas a plain start
    // ends in that case, as secondInstanceEnds() checks.
    void uninstallWhileAConsoleRuns() {
        QLockFile other(fRig->Home() + QStringLiteral("/zyr server.lock"));
        QVERIFY(other.tryLock());
        QCOMPARE(NewStartup().Start({"Server", "svrUNINSTALL"}), TZYRServerStartup::soEnd);
        QVERIFY(!ServerKeyExists());
    }

    void gaugeAndStepTexts() {
        TZYRServerStartup &s = NewStartup();
        QCOMPARE(s.Start({"Server"}), TZYRServerStartup::soRun);
        // The gauge goes to 20 while 19 texts are listed below, so steps and texts do not match
        // one to one. Adding a start-up step means checking both.
        QCOMPARE(s.GaugeMaximum, 20);
        QCOMPARE(s.GaugeValue, 20);
        const QStringList expected = {
            "Chargement de la feuille principale",
            "Initialisation de la base de données",
            "Initialisation automatique des crédits",
            "Initialisation automatique des bonus",
            "Initialisation automatique des purges",
            "Initialisation du module des connections au serveur",
            "Initialisation du module de langue",
            "Initialisation de la vue d'historique des ventes",
            "Initialisation des tarifications et ventes",
            "Initialisation de la page autres",
            "Initialisation de la page Bonus",
            "Initialisation de la page Base de données",
            "Chargement de la feuille Récupération de mot de passe",
            "Chargement de la feuille ouverture de session serveur",
            "Chargement de la feuille d'élaboration des tickets",
            "Chargement de la feuille détails de ticket",
            "Chargement de la feuille ajout de crédit",
            "Chargement de la feuille détails de compte utilisateur",
            "Chargement terminé",
        };
        // List equality covers the order as well as the wording, so moving a step is caught too.
        QCOMPARE(s.SplashTexts, expected);
        TZYRConsoleRig::Screenshot(s.Login(), QStringLiteral("login"));
    }

    void secondInstanceEnds() {
        QLockFile other(fRig->Home() + QStringLiteral("/zyr server.lock"));
        QVERIFY(other.tryLock());
        TZYRServerStartup &s = NewStartup();
        QCOMPARE(s.Start({"Server"}), TZYRServerStartup::soEnd);
        // The lock is tested before any window is made: neither the main form nor the login
        // exists.
        QVERIFY(!s.Server());
        QVERIFY(!s.Login());
        other.unlock();
        // A lock left behind by a console that died is taken over.
        QCOMPARE(NewStartup().Start({"Server"}), TZYRServerStartup::soRun);
    }

    void updaterTakesOver() {
        const QString updater = fRig->Home() + QStringLiteral("/server-upd");
        const QString marker = fRig->Home() + QStringLiteral("/updated");
        QFile f(updater);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho ran >> \"" + QFile::encodeName(marker) + "\"\n");
        // Closed before the start because Linux refuses to execute a file that is still open for
        // writing.
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        QCOMPARE(NewStartup().Start({"Server", "svrINSTALL"}), TZYRServerStartup::soEnd);
        QVERIFY(!fStartup->Server());
        // Start() returns without waiting for the updater, so the marker may appear later; this
        // allows it ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
        // The install switch was still carried out, exactly once, although the updater ended the
        // start.
        QCOMPARE(Trace().count(QStringLiteral("DoServerSetup")), 1);

        // An updater that is not a program is not opened: the box says why.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The file is still there but no longer executable, so the start fails instead of ending.
        // The box must name the updater.
        fRig->Messages().Expect(QStringLiteral("server-upd"));
        QCOMPARE(NewStartup().Start({"Server"}), TZYRServerStartup::soFailed);
        QCOMPARE(fRig->Messages().Shown().last().Caption, c_StartupErrorCaption);
        QCOMPARE(fRig->Messages().Shown().last().Icon, ZYRMessages::miError);
    }

    void firstRunFromAnEmptyHome() {
        // Emptied first, so the old rig is fully torn down before the new one is built. Assigning
        // directly would construct the second while the first still exists.
        fRig.reset();
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup(false));
        // The home holds nothing of the program: the set-up library is the
        // one beside the executable.
        QVERIFY(QFile::remove(fRig->Home() + QStringLiteral("/libzyrsetup.so")));
        // The lambda runs inside Start(), below. It first gives two different passwords to see the
        // dialog refuse them, then corrects the second and completes the account.
        OnSetupDialog([](QWidget *d) {
            Type(d, "EditDataBasePassword", QStringLiteral("base secrète"));
            Type(d, "EditDataBasePasswordConfirm", QStringLiteral("autre"));
            Click(d, "ButtonOk"); // refused: the two differ
            QVERIFY(d->isVisible());
            Type(d, "EditDataBasePasswordConfirm", QStringLiteral("base secrète"));
            Type(d, "EditAccountName", QStringLiteral("gerant"));
            Type(d, "EditAccountPassword", QStringLiteral("Clef"));
            Type(d, "EditAccountPasswordConfirm", QStringLiteral("Clef"));
            Type(d, "EditFirstName", QStringLiteral("Martin"));
            Type(d, "EditSecondName", QStringLiteral("Paul"));
            TZYRConsoleRig::Screenshot(d, QStringLiteral("first-run"));
            Click(d, "ButtonOk");
        });
        TZYRServerStartup &s = NewStartup();
        QCOMPARE(s.Start({"Server"}), TZYRServerStartup::soRun);
        QVERIFY(QFileInfo::exists(fRig->DataBaseFile()));
        QCOMPARE(TZYRServerConfig().DB_Password(), QStringLiteral("base secrète"));
        QVERIFY(s.Server()->Console()->DataBase()->Openned());
        // AccountExists() returns the account's ID, or 0 when there is none; the same value is
        // passed to ReadAccount() further down.
        QVERIFY(s.Server()->Console()->DataBase()->AccountExists(QStringLiteral("gerant")) != 0);
        // The login offers the account just made.
        QCOMPARE(s.Login()->LabeledEditAccountName()->text(), QStringLiteral("gerant"));
        // Only the name is offered; the password has to be typed.
        QVERIFY(s.Login()->LabeledEditAccountPassword()->text().isEmpty());

        // The customers' group comes first and holds no right; the managers'
        // group, the first account's, holds the console's.
        TZYRDataBase *db = s.Server()->Console()->DataBase();
        const QList<TZYRKeyedName> groups = db->GroupList();
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).Name, QStringLiteral("Clients"));
        QCOMPARE(groups.at(1).Name, QStringLiteral("Administrateurs"));
        QCOMPARE(db->ReadGroup(groups.at(0).ID)->Authorisations().ToInteger(), 1u); // cleared: {urNone}
        QVERIFY(db->ReadGroup(groups.at(1).ID)->Authorisations().Contains(urOpenServer));
        // The caller owns the account that ReadAccount() returns, hence the unique_ptr.
        std::unique_ptr<TZYRUserAccount> first(db->ReadAccount(db->AccountExists(QStringLiteral("gerant"))));
        QCOMPARE(first->Group()->GroupID(), groups.at(1).ID);
        // A new account gets the customers' group unless another is chosen.
        auto *form = s.Server()->findChild<TFrmUserAccount *>();
        QVERIFY(form);
        form->PrepareCreateUser(true);
        QCOMPARE(form->findChild<QComboBox *>(QStringLiteral("ComboBoxGroup"))->currentText(), QStringLiteral("Clients"));
    }

    // A database in use (groups made, no account yet) gets the first
    // account and its managers' group, and no customers' group.
    void firstAccountOnADatabaseInUseAddsNoCustomerGroup() {
        fRig.reset();
        fRig = std::make_unique<TZYRConsoleRig>();
        // Here the database exists but holds no account, so the first-run dialog is still needed.
        QVERIFY(fRig->Setup(true, false));
        {
            // The inner block closes this connection before Start() opens the same file.
            TZYRDataBase db;
            db.SetDBName(fRig->DataBaseFile());
            db.SetPassword(TZYRConsoleRig::c_DataBasePassword);
            QVERIFY(db.Open());
            TZYRGroup group;
            group.SetGroupName(QStringLiteral("Habitués"));
            QVERIFY(db.AddGroup(&group));
        }
        // No database password is typed this time: the settings already hold the right one, and
        // only the account is missing.
        OnSetupDialog([](QWidget *d) {
            Type(d, "EditAccountName", QStringLiteral("gerant"));
            Type(d, "EditAccountPassword", QStringLiteral("Clef"));
            Type(d, "EditAccountPasswordConfirm", QStringLiteral("Clef"));
            Click(d, "ButtonOk");
        });
        TZYRServerStartup &s = NewStartup();
        QCOMPARE(s.Start({"Server"}), TZYRServerStartup::soRun);
        QStringList names;
        for (const TZYRKeyedName &g : s.Server()->Console()->DataBase()->GroupList())
            names << g.Name;
        // The existing group keeps its place, the managers' group follows, and "Clients" is
        // absent.
        QCOMPARE(names, QStringList({"Habitués", "Administrateurs"}));
    }

    void firstRunCancelledChangesNothingAndEnds() {
        fRig.reset();
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup(false));
        OnSetupDialog([](QWidget *d) { Click(d, "ButtonCancel"); });
        TZYRServerStartup &s = NewStartup();
        // Nobody could log in: the console ends at once.
        QCOMPARE(s.Start({"Server"}), TZYRServerStartup::soEnd);
        QVERIFY(!s.Server());
        // Cancelling comes before anything is written: there is no database file and no stored
        // password.
        QVERIFY(!QFileInfo::exists(fRig->DataBaseFile()));
        QVERIFY(TZYRServerConfig().DB_Password().isEmpty());
    }

    void lostPasswordAskedAndKeptOnlyWhenItOpens() {
        // Removes the settings but not the database, so the file is there and its password is no
        // longer known.
        TZYRServerConfig().Uninstall(); // as "svrUNINSTALL" leaves it
        OnSetupDialog([](QWidget *d) {
            Type(d, "EditDataBasePassword", QStringLiteral("pas le bon"));
            Click(d, "ButtonOk");
            // After the wrong password the dialog stays open and the settings still hold none: a
            // password is stored only once it has opened the database.
            QVERIFY(d->isVisible());
            QVERIFY(TZYRServerConfig().DB_Password().isEmpty());
            Type(d, "EditDataBasePassword", TZYRConsoleRig::c_DataBasePassword);
            Click(d, "ButtonOk");
        });
        TZYRServerStartup &s = NewStartup();
        QCOMPARE(s.Start({"Server"}), TZYRServerStartup::soRun);
        QCOMPARE(TZYRServerConfig().DB_Password(), TZYRConsoleRig::c_DataBasePassword);
        QVERIFY(s.Server()->Console()->DataBase()->Openned());
    }

    void withoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("keyKept");
        // Without a display the console gives up with status 2 and keeps its settings, while
        // uninstalling needs no display and succeeds with 0.
        QTest::newRow("console") << QStringList() << 2 << true;
        QTest::newRow("uninstall") << QStringList{"svrUNINSTALL"} << 0 << false;
    }
    void withoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(bool, keyKept);
        // The program reads the settings from the hive files of the rig.
        fRig->Registry().UseFiles();
        // Written after UseFiles(), so that the value lands in the files the child process reads,
        // and the key exists before the program runs.
        TZYRServerConfig().SetOthers_CompanyName(QStringLiteral("Café"));
        QVERIFY(ServerKeyExists());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too: if the test run sets it, for instance to "offscreen", the
        // child would inherit a working platform and never miss the display.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Server"), args);
        QVERIFY(p.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), status);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (status == 0) {
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else {
            // trimmed() has already removed the final line break, so one found here means more
            // than a single line of error output.
            QVERIFY2(!err.isEmpty() && !err.contains(QLatin1Char('\n')), qPrintable(err));
            QVERIFY(err.contains(QStringLiteral("affichage")));
        }
        QCOMPARE(ServerKeyExists(), keyKept);
    }

    void refusedListenGoesOnToTheLogin() {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        TZYRServerStartup &s = NewStartup();
        // Replaces the 0 set by NewStartup() with a port that is already taken, so listening is
        // bound to fail.
        s.Options.ServerPort = taken.serverPort();
        fRig->Messages().Expect(QStringLiteral("n'a pas pu se mettre à l'écoute"));
        // A refused port is reported but does not end the start: the login is shown with the
        // connection inactive.
        QCOMPARE(s.Start({"Server"}), TZYRServerStartup::soRun);
        QVERIFY(s.Login()->isVisible());
        QVERIFY(!s.Server()->Console()->ServerConnection()->Active());
        QVERIFY(fRig->Log().contains(QStringLiteral("TfrmOpen.FormShow")));
        // The next showing tries again.
        taken.close();
        // Showing the login again makes another attempt to listen, which succeeds now that the
        // port is free.
        s.Login()->Display();
        QVERIFY(s.Server()->Console()->ServerConnection()->Active());
    }
};

QTEST_MAIN(TestServerStartup)
#include "tst_serverstartup.moc"
