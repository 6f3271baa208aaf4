// Workstations with their applications and games, and the item tables of
// applications, games and authorisations.
#include <QtTest>

#include "ZYRDataBase.h"
#include "ZYRMachine.h"
#include "ZYRTestDatabase.h"

// Checks the database component's item tables and its workstation records. Each test builds its
// own test database, so no test depends on another. The static helpers add applications and games
// through the component, while Count runs plain SQL, so that stored rows can be checked apart from
// the component's readers. Most tests write a record, read it back under its ID, and then try the
// refusals: duplicates, empty names, unknown IDs and zero.
class TestDataBaseMachines : public QObject {
    Q_OBJECT

    static quint32 AddApp(TZYRDataBase *db, const QString &aName, const QString &aCmd) {
        TZYRApplication a;
        a.SetApplicationName(aName);
        a.SetCommandLine(aCmd);
        // A refused duplicate also leaves an ID in the record, the one of the stored row, so the
        // result of the call decides and not the ID. Callers see 0 for any refusal.
        return db->AddApplication(&a) ? a.ApplicationID() : 0;
    }
    static quint32 AddGame(TZYRDataBase *db, const QString &aName) {
        TZYRGame g;
        g.SetGameName(aName);
        g.SetCommandLine(aName + QStringLiteral(".exe"));
        g.SetDescription(QStringLiteral("d"));
        return db->AddGame(&g) ? g.GameID() : 0;
    }
    static qint64 Count(TZYRDataBase *db, const QString &aSql) {
        TZYRSqlStatement st(*db->ADOConnection(), aSql);
        // The -1 for a statement without a row cannot be mistaken for a count of zero.
        return st.Next() ? st.Int64(0) : -1;
    }
    static void Put(TZYRMachine &m, TZYRDataBase *db, const QList<quint32> &aApps) {
        // The list is emptied first, so the record ends up with just the given IDs in the given
        // order. The new entries carry an ID and no name.
        m.Applications()->Clear();
        for (quint32 id : aApps) {
            auto *a = new TZYRApplication;
            a->SetApplicationID(id);
            m.Applications()->Add(a);
        }
    }

private Q_SLOTS:
    void applicationIdentity() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        // The apostrophes matter: pasted unescaped into an SQL text, they would end the quoted
        // string early.
        const quint32 word = AddApp(db, QStringLiteral("O'Word"), QStringLiteral("C:\\O'Word\\w.exe"));
        QVERIFY(word != 0);
        QCOMPARE(db->ApplicationExists(QStringLiteral("O'Word"), QStringLiteral("C:\\O'Word\\w.exe")), word);
        // Names and command lines compare without regard to letter case.
        QCOMPARE(db->ApplicationExists(QStringLiteral("o'word"), QStringLiteral("c:\\o'word\\W.EXE")), word);
        // The same name with another command line is another application.
        const quint32 second = AddApp(db, QStringLiteral("O'Word"), QStringLiteral("w2.exe"));
        QVERIFY(second != 0 && second != word);
        // The same pair again is refused and carries the stored ID.
        TZYRApplication again;
        again.SetApplicationName(QStringLiteral("O'Word"));
        again.SetCommandLine(QStringLiteral("C:\\O'Word\\w.exe"));
        QVERIFY(!db->AddApplication(&again));
        QCOMPARE(again.ApplicationID(), word);
        // Empty identifying texts are refused.
        again.SetCommandLine(QString());
        // The name is still set here, so the empty command line alone causes the refusal.
        QVERIFY(!db->AddApplication(&again));
        QVERIFY(!db->AddApplication(nullptr));
        // Two rows, for word and second: none of the three refused calls wrote anything.
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblApplications")), 2);

        std::unique_ptr<TZYRApplication> read = db->ReadApplication(word);
        QVERIFY(read);
        // The unique_ptr has to be the sole owner. A QObject parent would delete the record too
        // when it is destroyed.
        QCOMPARE(read->parent(), nullptr);
        QCOMPARE(read->ApplicationName(), QStringLiteral("O'Word"));
        QCOMPARE(read->CommandLine(), QStringLiteral("C:\\O'Word\\w.exe"));
        read->SetCommandLine(QStringLiteral("new.exe"));
        QVERIFY(db->UpdateApplication(read.get()));
        std::unique_ptr<TZYRApplication> back;
        QVERIFY(db->ReadApplication(word, back));
        QCOMPARE(back->CommandLine(), QStringLiteral("new.exe"));
        // back still holds the record of the previous read, so this also shows that a failed read
        // empties the caller's pointer.
        QVERIFY(!db->ReadApplication(999, back));
        QVERIFY(!back);
        read->SetApplicationID(999);
        // An update under an unknown ID reports failure.
        QVERIFY(!db->UpdateApplication(read.get()));
        QVERIFY(!db->ApplicationExists(0u));
    }

    void duplicateRowsAreNotFoundByName() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        // Direct SQL gets two equal rows into the table, which AddApplication would refuse.
        db->ExecuteSQLAction(QStringLiteral(
            "INSERT INTO tblApplications (ApplicationName, CommandLine) VALUES ('a', 'c'), ('a', 'c')"));
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblAuthorisations (AuthorisationName) VALUES ('x'), ('X')"));
        // With two matching rows the name does not point to one record, so the lookup answers 0 as
        // if there were none.
        QCOMPARE(db->ApplicationExists(QStringLiteral("a"), QStringLiteral("c")), 0u);
        QCOMPARE(db->AuthorisationExists(QStringLiteral("x")), 0u);
    }

    void gamesAndAuthorisations() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        const quint32 g = AddGame(db, QStringLiteral("Quake"));
        QVERIFY(g != 0);
        QCOMPARE(AddGame(db, QStringLiteral("QUAKE")), 0u);
        std::unique_ptr<TZYRGame> game = db->ReadGame(g);
        QVERIFY(game);
        QCOMPARE(game->Description(), QStringLiteral("d"));
        game->SetDescription(QStringLiteral("l'autre"));
        QVERIFY(db->UpdateGame(game.get()));
        // The record is read afresh, so the text comes from the table and not from the object that
        // was just changed.
        QCOMPARE(db->ReadGame(g)->Description(), QStringLiteral("l'autre"));

        TZYRAuthorisation a;
        a.SetAuthorisationName(QStringLiteral("Accès à l'imprimante"));
        a.SetDescription(QStringLiteral("desc"));
        QVERIFY(db->AddAuthorisation(&a));
        QVERIFY(a.AuthorisationID() != 0);
        TZYRAuthorisation b;
        // The è is lower case in both spellings, because only the letters A to Z are folded; with
        // È the names would differ.
        b.SetAuthorisationName(QStringLiteral("ACCèS à L'IMPRIMANTE"));
        QVERIFY(!db->AddAuthorisation(&b)); // same name, letter case aside (ASCII letters)
        QCOMPARE(b.AuthorisationID(), a.AuthorisationID());
        std::unique_ptr<TZYRAuthorisation> r = db->ReadAuthorisation(a.AuthorisationID());
        QVERIFY(r);
        QCOMPARE(r->AuthorisationName(), QStringLiteral("Accès à l'imprimante"));
        QCOMPARE(r->Description(), QStringLiteral("desc"));
    }

    void addMachineStoresLinksInOrder() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        const quint32 a1 = AddApp(db, QStringLiteral("a1"), QStringLiteral("1"));
        const quint32 a2 = AddApp(db, QStringLiteral("a2"), QStringLiteral("2"));
        const quint32 a3 = AddApp(db, QStringLiteral("a3"), QStringLiteral("3"));
        const quint32 g1 = AddGame(db, QStringLiteral("g1"));
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblGroups (GroupName) VALUES ('PC-01')"));

        auto *m = new TZYRMachine;
        m->SetMachineName(QStringLiteral("PC-01")); // a group of that name is no workstation
        m->SetCpu(QStringLiteral("3000 Mhz"));
        m->SetRam(4096);
        m->SetOSystem(QStringLiteral("Linux"));
        m->SetGeography(QStringLiteral("Salle d'en haut"));
        // a3 stands before a1 so that the order of the record can be told from the order of the
        // IDs.
        Put(*m, db, {a3, 77, a1}); // 77 is not in the table: left out
        auto *game = new TZYRGame;
        game->SetGameID(g1);
        m->Games()->Add(game);
        {
            // The component that served the call may go right afterwards.
            TZYRDataBase temporary;
            // The temporary component borrows the connection of db, which is needed again below,
            // and lets go of it before it is destroyed.
            temporary.Assign(db);
            temporary.SetADOConnection(db->ADOConnection());
            QVERIFY(temporary.AddMachine(m));
            temporary.SetADOConnection(nullptr);
        }
        QVERIFY(m->MachineID() != 0);
        // Of {a3, 77, a1} two entries remain, a3 at 0 and a1 at 1. Their names were filled in from
        // the table, since Put sets IDs only.
        QCOMPARE(m->Applications()->Count(), 2);
        QCOMPARE(m->Applications()->Application(0)->ApplicationName(), QStringLiteral("a3"));
        QCOMPARE(m->Applications()->Application(1)->ApplicationName(), QStringLiteral("a1"));
        QCOMPARE(m->Games()->Count(), 1);
        QCOMPARE(m->Games()->Game(0)->GameName(), QStringLiteral("g1"));
        QCOMPARE(db->MachineExists(QStringLiteral("pc-01")), m->MachineID());
        QVERIFY(db->MachineApplicationExists(m->MachineID(), a3));
        QVERIFY(!db->MachineApplicationExists(m->MachineID(), a2));

        // A second workstation of that name is refused.
        TZYRMachine same;
        same.SetMachineName(QStringLiteral("PC-01"));
        QVERIFY(!db->AddMachine(&same));
        same.SetMachineName(QString());
        QVERIFY(!db->AddMachine(&same));

        // Update: exactly the record's three applications afterwards.
        Put(*m, db, {a1, a2, a3});
        m->SetRam(8192);
        // Links to a3 and a1 are already stored. The update must end with 3 rows, not the 5 that
        // adding to the old ones would give.
        QVERIFY(db->UpdateMachine(m));
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM [tblMachines+Applications] WHERE Machine_ID = %1")
                               .arg(m->MachineID())),
                 3);
        std::unique_ptr<TZYRMachine> read = db->ReadMachine(m->MachineID());
        QVERIFY(read);
        QCOMPARE(read->Ram(), 8192u);
        QCOMPARE(read->Geography(), QStringLiteral("Salle d'en haut"));
        QCOMPARE(read->OSystem(), QStringLiteral("Linux"));
        QCOMPARE(read->Cpu(), QStringLiteral("3000 Mhz"));
        QCOMPARE(read->Applications()->Count(), 3);
        QCOMPARE(read->Applications()->Application(0)->ApplicationID(), a1);
        QCOMPARE(read->Applications()->Application(2)->ApplicationID(), a3);
        QCOMPARE(read->Games()->Count(), 1);
        // read is a separate record with its own lists, so it stays usable after m is gone.
        delete m;

        // An application deleted meanwhile is skipped on reading.
        db->ExecuteSQLAction(QStringLiteral("DELETE FROM tblApplications WHERE Application_ID = %1").arg(a2));
        QCOMPARE(db->ReadMachine(read->MachineID())->Applications()->Count(), 2);
        TZYRMachine gone;
        gone.SetMachineID(999);
        gone.SetMachineName(QStringLiteral("x"));
        // ID 999 matches no row. The count that follows shows that the update did not insert one
        // instead.
        QVERIFY(!db->UpdateMachine(&gone));
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblMachines WHERE MachineName = 'x'")), 0);
        gone.SetMachineID(0);
        QVERIFY(!db->UpdateMachine(&gone));
        QVERIFY(!db->ReadMachine(0));
    }

    void twoWorkstationsOfOneName() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        db->ExecuteSQLAction(QStringLiteral(
            "INSERT INTO tblMachines (Machine_ID, MachineName) VALUES (5, 'pc'), (3, 'PC'), (9, 'pc')"));
        // The lowest ID wins, not the first row inserted: 3 is found although 5 was written before
        // it. Doubled applications, in contrast, give 0.
        QCOMPARE(db->MachineExists(QStringLiteral("pc")), 3u);
        QVERIFY(db->MachineExists(9u));
        QVERIFY(!db->MachineExists(4u));
    }

    void machineLinks() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        const quint32 a = AddApp(db, QStringLiteral("a"), QStringLiteral("a"));
        const quint32 g = AddGame(db, QStringLiteral("g"));
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblMachines (Machine_ID, MachineName) VALUES (2, 'pc')"));
        QVERIFY(db->AddMachineApplication(2, a));
        QVERIFY(!db->AddMachineApplication(2, a)); // already there
        QVERIFY(!db->AddMachineApplication(3, a)); // no such workstation
        // The table holds a single application, so a + 1 is sure to be unknown.
        QVERIFY(!db->AddMachineApplication(2, a + 1)); // no such application
        QVERIFY(!db->AddMachineApplication(0, a));
        QVERIFY(db->AddMachineGame(2, g));
        QVERIFY(db->MachineGameExists(2, g));
        QVERIFY(!db->AddMachineGame(2, g));
        QVERIFY(db->DeleteMachineGame(2, g));
        // Deleting a link that is already gone reports false, so the result tells whether a row
        // was removed.
        QVERIFY(!db->DeleteMachineGame(2, g));
        QVERIFY(db->DeleteMachineApplication(2, a));
        QVERIFY(!db->MachineApplicationExists(2, a));
        QVERIFY(!db->DeleteMachineApplication(0, a));
    }
};

QTEST_GUILESS_MAIN(TestDataBaseMachines)
#include "tst_databasemachines.moc"
