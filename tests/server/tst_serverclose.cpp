// Closing the console (question, workstations told, compaction) and the
// month's recharge history file, kept safe when the database is closed.
#include <QtTest>

#include <QAction>
#include <QSystemTrayIcon>

#include "ServerForm.h"
#include "ZYRClientConnection.h"
#include "ZYRCompactedSwap.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRFunctions.h"
#include "ZYRListViewModel.h"
#include "ZYRServerConfig.h"
#include "ZYRServerConnection.h"

// Runs a real server console through closing, compaction and the monthly history file, with a
// fresh TZYRConsoleRig for each test. A test first stores the settings or files it needs, then
// lets the rig create the server, and queues every answer with Expect before the step that raises
// the box. The results are read back from the console, the rig's log and the files on disk.
// cleanup ends each test by asking the rig whether the message boxes went as queued.
class TestServerClose : public QObject {
    Q_OBJECT
    std::unique_ptr<TZYRConsoleRig> fRig;

    // A file that cannot be opened reads as an empty array, so comparing the result with non-empty
    // content also fails when the file has gone.
    static QByteArray Read(const QString &aFile) {
        QFile f(aFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Saves a one-row list with the same function family the tests read history files with, so the
    // console meets a well-formed file. The folder is made first because opening a file for
    // writing does not create its directories.
    static void WriteHistory(const QString &aFile, const QString &aCaption) {
        TZYRListViewModel list;
        list.AddRow({aCaption, 0, {QStringLiteral("a"), QStringLiteral("b")}, nullptr});
        QDir().mkpath(QFileInfo(aFile).absolutePath());
        SauverListViewDansFichier(&list, aFile);
    }

private Q_SLOTS:
    void init() {
        // Qt Test calls init before every test function and again for every data row, so no
        // window, database or queued box passes from one run to the next.
        fRig = std::make_unique<TZYRConsoleRig>();
        QVERIFY(fRig->Setup());
    }
    void cleanup() {
        // The move empties fRig and hands the rig to a local. It is therefore destroyed when
        // cleanup returns, even if the check below fails and leaves the function early.
        const auto rig = std::move(fRig);
        QVERIFY2(rig->Messages().Done(), qPrintable(rig->Messages().Report()));
    }

    void closeYesTellsTheWorkstations() {
        TfrmServer *server = fRig->CreateServer();
        QVERIFY(fRig->Login());
        server->show();
        // Page 2 is the index expected back from the configuration once the console is closed.
        server->PControl()->setCurrentIndex(2);
        TZYRClientConnection *ws = fRig->ConnectWorkstation();
        QVERIFY(ws);
        QSignalSpy closed(server, &TfrmServer::FormClosed);
        // The answer has to be queued first: trigger() runs the handler directly, so the question
        // comes up and is answered before trigger() returns.
        fRig->Messages().Expect(QStringLiteral("Souhaitez vous fermer le serveur ?"), QMessageBox::Yes);
        server->Console()->Action(QStringLiteral("ActionCloseServer"))->trigger();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(fRig->Messages().Shown().last().Caption, QStringLiteral("Varentis Zentora 2"));
        QVERIFY(!server->isVisible());
        // No event loop runs between the trigger and these checks, so the database and the
        // listener must be closed within the close itself, not some time later.
        QVERIFY(!server->Console()->DataBase()->Openned());
        QVERIFY(!server->Console()->ServerConnection()->Active());
        // A new configuration object is asked, which shows that the page index was really stored
        // and not just kept by the window.
        QCOMPARE(TZYRServerConfig().ProgramLastPageIndex(), 2);
        // The workstation learns of the close through its connection, which needs events to be
        // processed. The check is therefore repeated for up to 10 seconds instead of being made
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(!ws->Connected(), 10000);
    }

    void closeNoKeepsTheConsole() {
        TfrmServer *server = fRig->CreateServer();
        QVERIFY(fRig->Login());
        server->show();
        QSignalSpy closed(server, &TfrmServer::FormClosed);
        fRig->Messages().Expect(QStringLiteral("Souhaitez vous fermer le serveur ?"), QMessageBox::No);
        // This goes through the window's own close, where the test above used the menu action;
        // both ways must ask the same question.
        server->close();
        QCOMPARE(closed.count(), 0);
        QVERIFY(server->Console()->DataBase()->Openned());
        // Without a tray to bring it back, the window stays shown.
        QCOMPARE(server->isVisible(), !server->TrayIcon()->isVisible());
    }

    void closeWithCompaction() {
        TfrmServer *server = fRig->CreateServer();
        QVERIFY(fRig->Login());
        server->show();
        // setChecked only marks the action and does not trigger it. The compaction is run by the
        // close below, which finds the mark.
        server->Console()->Action(QStringLiteral("ActionCompactDatabase"))->setChecked(true);
        // Four boxes are queued in the order the close shows them: the closing question, the
        // compaction question, the notice that it starts and the notice that it has ended. Part of
        // a text is enough to match a box.
        fRig->Messages().Expect(QStringLiteral("Souhaitez vous fermer"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("Cliquez sur oui pour effectuer le compactage maintenant"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("va étre lancé"));
        fRig->Messages().Expect(QStringLiteral("Compactage de la base de donnée terminé"));
        server->close();
        QCOMPARE(server->Console()->Action(QStringLiteral("ActionCompactDatabase"))->data().toInt(), 1);
        // The close stops at making the copy. It stays under its own name until the database is
        // next opened by a new server.
        QVERIFY(QFileInfo::exists(ZYRCompactedName(fRig->DataBaseFile())));
        // The next start swaps the copy in.
        server = fRig->CreateServer();
        QVERIFY(server->Console()->DataBase()->Openned());
        // Neither the compacted copy nor the backup may remain after the swap; a copy left behind
        // would be there again at the following start.
        QVERIFY(!QFileInfo::exists(ZYRCompactedName(fRig->DataBaseFile())));
        QVERIFY(!QFileInfo::exists(ZYRBackupName(fRig->DataBaseFile())));
        // Finding the rig's account shows that the data came through the swap, which an open
        // database alone would not prove.
        QVERIFY(server->Console()->DataBase()->AccountExists(TZYRConsoleRig::c_Account) != 0);
    }

    // The action is checked as before, but Cancel on the second question must leave no compacted
    // copy, and no start or end notice is queued.
    void compactionDeclined() {
        TfrmServer *server = fRig->CreateServer();
        QVERIFY(fRig->Login());
        server->show();
        server->Console()->Action(QStringLiteral("ActionCompactDatabase"))->setChecked(true);
        fRig->Messages().Expect(QStringLiteral("Souhaitez vous fermer"), QMessageBox::Yes);
        fRig->Messages().Expect(QStringLiteral("compactage maintenant"), QMessageBox::Cancel);
        server->close();
        QVERIFY(!QFileInfo::exists(ZYRCompactedName(fRig->DataBaseFile())));
    }

    // A wrong password keeps the database shut while the history file is good. The file must load
    // at start, and must be the same byte for byte after the server is destroyed.
    void historyKeptWithAClosedDatabase() {
        // The clock is not frozen here, so the name follows today's date: in January 2027 it would
        // be R01-2027.lvf under LOGS.
        const QString month = QDate::currentDate().toString(QStringLiteral("MM-yyyy"));
        const QString file = fRig->Home() + QStringLiteral("/LOGS/R") + month + QStringLiteral(".lvf");
        WriteHistory(file, QStringLiteral("recharge 1"));
        const QByteArray before = Read(file);
        // The password must be stored before CreateServer, because the database is opened while
        // the server is being created.
        QVERIFY(TZYRServerConfig().SetDB_Password(QStringLiteral("pas le bon")));
        fRig->Messages().Expect(QStringLiteral("Erreur lors de l'ouverture de la base de données :"));
        TfrmServer *server = fRig->CreateServer();
        QVERIFY(!server->Console()->DataBase()->Openned());
        // One box names the file; the maintenance that cannot run is logged.
        QVERIFY(fRig->Messages().Shown().last().Text.contains(fRig->DataBaseFile()));
        QVERIFY(fRig->Log().contains(QStringLiteral("Database not ready")));
        // The pages that need no database are there all the same.
        QVERIFY(server->Console()->Language());
        // The single row is the one written above, so the history was loaded although the database
        // did not open.
        QCOMPARE(server->Console()->HistoryList()->Count(), 1);
        // With the interval cut to 1 ms, a wait of 50 ms gives the session timer room for many
        // ticks against the closed database before the file is compared.
        server->Console()->TimerUpdateSessions()->setInterval(1);
        QTest::qWait(50);
        // The server is destroyed before the file is read again, so that anything written on the
        // way out counts in the comparison.
        fRig->DestroyServer();
        QCOMPARE(Read(file), before);
    }

    // The month's file at start: read, missing or unreadable, the creation
    // goes on to its last step without a box; the reader's complaint is
    // logged, and a file that could not be read is never written over.
    void historyAtStart_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("logged");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("n'existe pas!");
        QTest::newRow("not a list") << QByteArray("not a list")
                                    << QStringLiteral("n'est pas un fichier de vue liste correct!");
    }
    void historyAtStart() {
        QFETCH(QByteArray, content);
        QFETCH(QString, logged);
        const QString month = QDate::currentDate().toString(QStringLiteral("MM-yyyy"));
        const QString file = fRig->Home() + QStringLiteral("/LOGS/R") + month + QStringLiteral(".lvf");
        // For the missing row neither the file nor its folder is made here, so both are left to
        // the console.
        if (!content.isEmpty()) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            f.close();
        }
        // Keeps the text of every step so that the last one reached can be checked. StepDone has
        // to be overridden but its value is of no use here.
        struct TProgress : IZYRStartupProgress {
            QStringList Texts;
            void StepText(const QString &aText) override { Texts << aText; }
            void StepDone(int) override {}
        } progress;
        // The console and window are built by hand because this test passes in its own progress
        // object. Loopback and port 0 avoid a clash with fixed ports already in use on the
        // machine.
        TZYRServerOptions options;
        options.ListenAddress = QHostAddress(QHostAddress::LocalHost);
        options.ServerPort = 0;
        options.DiscoveryPort = 0;
        {
            // The inner scope destroys the window, then the console, before the log and the file
            // are examined, so writes made during destruction are covered too.
            TZYRConsole console(options);
            TfrmServer server(&console, &progress);
            QCOMPARE(progress.Texts.last(), QStringLiteral("Initialisation de la page Base de données"));
            QVERIFY(console.Language());
        }
        const QString log = fRig->Log();
        // The path is logged in quotes with the complaint after it, for instance a quoted name
        // ending in R01-2027.lvf followed by n'existe pas!
        QVERIFY2(log.contains(QStringLiteral("\"%1\" %2").arg(file, logged)), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("TfrmServer.ActionInitSellsHistoricDisplayListViewExecute")));
        if (content.isEmpty())
            QVERIFY(QFileInfo::exists(file)); // the first save makes it
        else
            QCOMPARE(Read(file), content);
    }

    void monthChangeWritesTheOldMonth() {
        TfrmServer *server = fRig->CreateServer();
        // Ten seconds before February: the 20 added below carries the clock past midnight, to 1
        // February.
        server->Console()->Clock()->Freeze(QDateTime(QDate(2027, 1, 31), QTime(23, 59, 50)));
        // The list loaded at creation belongs to the real month. Loading again after the freeze
        // ties it to January 2027.
        server->Console()->LoadHistory();
        // The row goes straight into the list, not through AddHistoryRow, so that SaveHistory is
        // the first to meet the change of month.
        server->Console()->HistoryList()->AddRow({QStringLiteral("janvier"), 0, {}, nullptr});
        server->Console()->Clock()->Advance(20);
        server->Console()->SaveHistory(QStringLiteral("test"));
        TZYRListViewModel jan, feb;
        ChargerListViewDuFichier(&jan, server->Console()->HistoryFileName(QDate(2027, 1, 1)));
        ChargerListViewDuFichier(&feb, server->Console()->HistoryFileName(QDate(2027, 2, 1)));
        QCOMPARE(jan.Count(), 1);
        QCOMPARE(jan.Row(0).Caption, QStringLiteral("janvier"));
        QCOMPARE(feb.Count(), 0);
        // The list in memory must be emptied as well, or the January row would be written into
        // February's file by the next save.
        QCOMPARE(server->Console()->HistoryList()->Count(), 0);
    }

    // A redemption made after midnight on the 1st, before any save, is the
    // new month's; the old month's rows go to the old month's file.
    void redemptionAfterTheMonthEnds() {
        TfrmServer *server = fRig->CreateServer();
        server->Console()->Clock()->Freeze(QDateTime(QDate(2027, 1, 31), QTime(23, 59, 50)));
        server->Console()->LoadHistory();
        server->Console()->AddHistoryRow({QStringLiteral("janvier"), 0, {}, nullptr});
        server->Console()->Clock()->Advance(20);
        // This second call already falls in February. It has to put the January row away in its
        // own file before adding the new one, or both would end up in the same month.
        server->Console()->AddHistoryRow({QStringLiteral("février"), 0, {}, nullptr});
        // Only the February row is left for this save; the two files read below must hold one row
        // each.
        server->Console()->SaveHistory(QStringLiteral("test"));
        TZYRListViewModel jan, feb;
        ChargerListViewDuFichier(&jan, server->Console()->HistoryFileName(QDate(2027, 1, 1)));
        ChargerListViewDuFichier(&feb, server->Console()->HistoryFileName(QDate(2027, 2, 1)));
        QCOMPARE(jan.Count(), 1);
        QCOMPARE(jan.Row(0).Caption, QStringLiteral("janvier"));
        QCOMPARE(feb.Count(), 1);
        QCOMPARE(feb.Row(0).Caption, QStringLiteral("février"));
    }

    void badSettingsTakeTheDefaults() {
        TZYRServerConfig config;
        // 70000 is above 65535, the highest port number. The three bad values are stored before
        // the server is created, since it takes its settings at that moment.
        config.SetOthers_ServerPort(70000);
        config.SetServerPingInterval(0);
        config.SetOthers_MaxConnections(0);
        TfrmServer *server = fRig->CreateServer();
        // A maximum of 0 becomes 255, the largest value a quint8 can hold.
        QCOMPARE(server->Console()->ServerConnection()->MaxConnections(), quint8(255));
        QCOMPARE(server->Console()->ServerConnection()->ServerPingInterval(), c_SlotPingInterval);
        const QString log = fRig->Log();
        // The log quotes the refused value, which shows that the setter stored it as given and
        // that it was turned down when the server was created.
        QVERIFY(log.contains(QStringLiteral("Port du serveur invalide (70000)")));
        QVERIFY(log.contains(QStringLiteral("Intervalle de ping invalide")));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestServerClose)
#include "tst_serverclose.moc"
