// The database component: opening, closing, statements, compaction, the
// dated copy, Assign and the borrowed connection.
#include <QtTest>

#include "ZYRDataBase.h"
#include "ZYRTestDatabase.h"

// Drives the database component through opening, closing, plain statements, compaction, dated
// copies, file checks and a connection lent between components. What the component writes is read
// back with separate SQL, or through a second component opened on the resulting file, so that a
// fault in one path is not hidden by the same fault in another. Slots with a _data twin run once
// per data row, the row's values arriving through QFETCH. The objects under test are locals of
// each slot, so the slots share no state and do not depend on their order.
class TestDataBase : public QObject {
    Q_OBJECT

    static qint64 Count(TZYRDataBase *db, const QString &aSql) {
        // The query runs on the component's own connection, which must exist, so it sees that
        // connection's uncommitted work too. The -1 for a result without rows keeps a failed
        // lookup apart from a count of 0.
        TZYRSqlStatement st(*db->ADOConnection(), aSql);
        return st.Next() ? st.Int64(0) : -1;
    }
    // Bare names of regular files, sorted, so that comparing with an exact list also catches a
    // working file left behind.
    static QStringList Files(const QString &aFolder) { return QDir(aFolder).entryList(QDir::Files, QDir::Name); }

private Q_SLOTS:
    void openFailures_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("missingFile");
        QTest::newRow("wrong password") << QStringLiteral("wrong") << false;
        QTest::newRow("other case") << QStringLiteral("PA'SS W0RD") << false;
        // The password is right here, so the missing file is the sole cause of the failure.
        QTest::newRow("missing file") << TZYRTestDatabase::c_DefaultPassword << true;
        // Not skipped in a build without encryption: opening with an empty password has to fail
        // there as well.
        QTest::newRow("empty password") << QString() << false;
    }
    void openFailures() {
        QFETCH(QString, password);
        QFETCH(bool, missingFile);
        // Without encryption a wrong password cannot be told from the right one; the missing file
        // and the empty password are still tried.
        if (!TZYRSqlConnection::Encrypting() && !missingFile && !password.isEmpty())
            QSKIP("built against plain SQLite: no password");
        // The false leaves the component closed, so that the altered settings are in place before
        // its first Open.
        TZYRTestDatabase t(TZYRTestDatabase::c_DefaultPassword, false);
        TZYRDataBase *db = t.DataBase();
        db->SetPassword(password);
        if (missingFile)
            db->SetDBName(t.FileName() + QStringLiteral(".none"));
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, db->Open());
        QVERIFY(!db->Openned());
        // SQLite creates a missing file by default when it opens one; a failed Open must not leave
        // an empty database under the wrong name.
        QVERIFY(!QFile::exists(t.FileName() + QStringLiteral(".none")));
        // The right settings open it afterwards.
        db->SetDBName(t.FileName());
        db->SetPassword(t.Password());
        // The same object is opened again, which shows that a failed attempt leaves nothing in it
        // that blocks the next one.
        QVERIFY(db->Open());
        QVERIFY(db->Openned());
    }

    void closeAndStatements() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        QVERIFY(db->Openned());
        // An empty text is accepted as nothing to do: 0 rows and no exception.
        QCOMPARE(db->ExecuteSQLAction(QString()), 0u);
        // The result is the number of rows changed: two inserted here, then the same two by the
        // UPDATE without a condition.
        QCOMPARE(db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblProducts (Name) VALUES ('a'), ('b')")), 2u);
        QCOMPARE(db->ExecuteSQLAction(QStringLiteral("UPDATE tblProducts SET UnitCost = 3")), 2u);
        // On an open database a faulty statement raises, unlike the closed case further down,
        // where the call just gives 0.
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, db->ExecuteSQLAction(QStringLiteral("DELETE FROM tblNothing")));
        QVERIFY(db->Close());
        QVERIFY(!db->Openned());
        // Closing what is already closed counts as success, so callers need not ask first.
        QVERIFY(db->Close());
        // The 0 means the statement was dropped, not kept for later: both rows are still there
        // once the database is open again.
        QCOMPARE(db->ExecuteSQLAction(QStringLiteral("DELETE FROM tblProducts")), 0u);
        QVERIFY(db->Open());
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblProducts")), 2);
    }

    void closedComponentGivesFailureValues() {
        TZYRTestDatabase t(TZYRTestDatabase::c_DefaultPassword, false);
        TZYRDataBase *db = t.DataBase();
        // The records carry a name, and a command line where there is one, so that the refusals
        // below come from the closed database and not from empty fields.
        TZYRApplication app;
        app.SetApplicationName(QStringLiteral("n"));
        app.SetCommandLine(QStringLiteral("c"));
        TZYRGame game;
        game.SetGameName(QStringLiteral("n"));
        game.SetCommandLine(QStringLiteral("c"));
        TZYRAuthorisation auth;
        auth.SetAuthorisationName(QStringLiteral("n"));
        QCOMPARE(db->ApplicationExists(QStringLiteral("n"), QStringLiteral("c")), 0u);
        QVERIFY(!db->ApplicationExists(1u));
        QVERIFY(!db->AddApplication(&app));
        QVERIFY(!db->ReadApplication(1));
        QVERIFY(!db->UpdateApplication(&app));
        QVERIFY(!db->AddGame(&game));
        QVERIFY(!db->GameExists(1u));
        QVERIFY(!db->ReadGame(1));
        QVERIFY(!db->AddAuthorisation(&auth));
        QCOMPARE(db->AuthorisationExists(QStringLiteral("n")), 0u);
        QVERIFY(!db->ReadAuthorisation(1));
        QCOMPARE(db->MachineExists(QStringLiteral("n")), 0u);
        QVERIFY(!db->MachineExists(1u));
        QVERIFY(!db->AddMachineApplication(1, 1));
        QVERIFY(!db->DeleteMachineGame(1, 1));
        QVERIFY(!db->MachineGameExists(1, 1));
        // A refused add must leave the record without a key, or the caller would take it for a
        // stored one.
        QCOMPARE(app.ApplicationID(), 0u);
    }

    void compactNamesAndContent() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        // The keys are given in order: 'keep' gets 1, 'gone' 2 and 'last' 3. The flagged row is
        // left for the purge.
        db->ExecuteSQLAction(QStringLiteral(
            "INSERT INTO tblAccounts (AccountName, DeletedFlag) VALUES ('keep', 0), ('gone', 1), ('last', 0)"));
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblTickets (Code, DeletedFlag) VALUES ('K1', 0), ('G1', 1)"));
        // Removing the highest key for good sets up the check on the key counter at the end.
        db->ExecuteSQLAction(QStringLiteral("DELETE FROM tblAccounts WHERE AccountName = 'last'"));
        const QString folder = QFileInfo(t.FileName()).absolutePath();
        // An old copy left by an earlier run is overwritten.
        QFile old(folder + QStringLiteral("/zyr_dbTOCOMPACT.mdb"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale");
        old.close();

        // The component is open at this point, so the flagged rows are purged before the file is
        // copied; the call leaves it closed.
        QVERIFY(db->Compact());
        QVERIFY(!db->Openned());
        // The exact list proves that the working copy is gone and that the live file has not been
        // replaced, just joined by the result.
        QCOMPARE(Files(folder), (QStringList {QStringLiteral("zyr_db.mdb"), QStringLiteral("zyr_dbCOMPACTED.mdb")}));

        // The result opens with the same password, without the purged rows,
        // every other row with its key, and the counters that never reuse a key.
        TZYRDataBase result;
        result.SetDBName(folder + QStringLiteral("/zyr_dbCOMPACTED.mdb"));
        result.SetPassword(t.Password());
        QVERIFY(result.Open());
        // The schema version is a number in the file's header, not a row of a table, so copying
        // the tables alone would lose it.
        QCOMPARE(result.ADOConnection()->UserVersion(), c_DataBaseSchemaVersion);
        QCOMPARE(Count(&result, QStringLiteral("SELECT Account_ID FROM tblAccounts WHERE AccountName = 'keep'")), 1);
        QCOMPARE(Count(&result, QStringLiteral("SELECT count(*) FROM tblAccounts")), 1);
        // The code was stored as 'K1'; finding it as 'k1' shows that the column still compares
        // without regard to letter case.
        QCOMPARE(Count(&result, QStringLiteral("SELECT count(*) FROM tblTickets WHERE Code = 'k1'")), 1);
        QCOMPARE(Count(&result, QStringLiteral("SELECT count(*) FROM tblTickets")), 1);
        result.ExecuteSQLAction(QStringLiteral("INSERT INTO tblAccounts (AccountName) VALUES ('new')"));
        // Keys 1 to 3 have been given out though only 1 is still in use. Taking the highest key
        // plus one would give 2; the counter carried over gives 4.
        QCOMPARE(Count(&result, QStringLiteral("SELECT Account_ID FROM tblAccounts WHERE AccountName = 'new'")), 4);
        // Triggers and views came along.
        QCOMPARE(Count(&result, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")), 4);
        // Two tickets went in and the flagged one was purged, so the view gives one row.
        QCOMPARE(Count(&result, QStringLiteral("SELECT count(*) FROM rqtTickets")), 1);
        // The component was open, so the purge ran on the live file too.
        QVERIFY(db->Open());
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblAccounts")), 1);
    }

    void compactWhileClosedSkipsPurge() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblAccounts (AccountName, DeletedFlag) VALUES ('gone', 1)"));
        QVERIFY(db->Close());
        // Compaction needs the file, not an open connection, so it works on a closed component.
        QVERIFY(db->Compact());
        TZYRDataBase result;
        result.SetDBName(t.Folder() + QStringLiteral("/Data/zyr_dbCOMPACTED.mdb"));
        result.SetPassword(t.Password());
        QVERIFY(result.Open());
        // The flagged row is still in the result: the purge belongs to the open component and did
        // not run.
        QCOMPARE(Count(&result, QStringLiteral("SELECT count(*) FROM tblAccounts WHERE DeletedFlag <> 0")), 1);
    }

    void compactFailureLeavesNoResult() {
        // A build without encryption ignores the password, so the failure this test relies on
        // could not be brought about.
        if (!TZYRSqlConnection::Encrypting())
            QSKIP("built against plain SQLite: no password to get wrong");
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        const QString folder = QFileInfo(t.FileName()).absolutePath();
        // A result of an earlier compaction must not survive a failed one:
        // the console would swap it in at its next start.
        QFile stale(folder + QStringLiteral("/zyr_dbCOMPACTED.mdb"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("older result");
        stale.close();
        // The fixture opened the file with the right password; the wrong one matters when Compact
        // has to open a file again.
        db->SetPassword(QStringLiteral("not the password"));
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, db->Compact());
        // The component ends up closed after a failed compaction just as after a successful one,
        // so the caller has to reopen it in both cases.
        QVERIFY(!db->Openned());
        // Neither the older result nor the working copy may remain.
        QCOMPARE(Files(folder), QStringList {QStringLiteral("zyr_db.mdb")});
    }

    void compactWithoutFileRaisesCopyError() {
        TZYRTestDatabase t(TZYRTestDatabase::c_DefaultPassword, false);
        TZYRDataBase *db = t.DataBase();
        // The name points at a file that does not exist, which makes the very first step, the
        // copy, fail.
        db->SetDBName(t.Folder() + QStringLiteral("/Data/other.mdb"));
        try {
            db->Compact();
            QFAIL("no error");
        } catch (const EZYRException &e) {
            // The whole text is compared, line break included, which is why the exception is
            // caught here instead of being checked by type.
            QCOMPARE(e.Message(), QStringLiteral("ZYRDatabase error:\r\nUnable to copy database for compact operation"));
        }
        QCOMPARE(Files(t.Folder() + QStringLiteral("/Data")), QStringList {QStringLiteral("zyr_db.mdb")});
    }

    void saveNamesTheCopyByDate_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("bare") << QString();
        QTest::newRow("slash") << QStringLiteral("/");
        // Outside Windows a backslash is an ordinary character in a file name, so the component
        // has to treat it as a separator itself.
        QTest::newRow("backslash") << QStringLiteral("\\");
    }
    void saveNamesTheCopyByDate() {
        QFETCH(QString, suffix);
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        // A fixed clock makes the name predictable: 14 December 2026 at 20:45:07 gives
        // 14-12-2026-20-45-07.bak, day first and the seconds padded to two digits.
        db->SetClock([] { return QDateTime(QDate(2026, 12, 14), QTime(20, 45, 7)); });
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblProducts (Name) VALUES ('saved')"));
        const QString folder = t.Folder() + QStringLiteral("/Backup");
        QVERIFY(db->Save(folder + suffix));
        QVERIFY(db->Openned()); // reopened after the copy
        QCOMPARE(Files(folder), QStringList {QStringLiteral("14-12-2026-20-45-07.bak")});
        // Again at the same second: the copy is replaced.
        QVERIFY(db->Save(folder + suffix));
        QCOMPARE(Files(folder), QStringList {QStringLiteral("14-12-2026-20-45-07.bak")});
        TZYRDataBase copy;
        copy.SetDBName(folder + QStringLiteral("/14-12-2026-20-45-07.bak"));
        // The copy keeps the password of its source, and it must hold the row inserted just before
        // the save.
        copy.SetPassword(t.Password());
        QVERIFY(copy.Open());
        QCOMPARE(Count(&copy, QStringLiteral("SELECT count(*) FROM tblProducts WHERE Name = 'saved'")), 1);
    }

    void saveRefusals() {
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        QVERIFY(!db->Save(QString()));
        QVERIFY(!db->Save(t.Folder() + QStringLiteral("/no/such/parent")));
        // A refusal must come before anything is created: not even the first missing folder of the
        // path may appear.
        QVERIFY(!QFileInfo::exists(t.Folder() + QStringLiteral("/no")));
        QVERIFY(db->Openned());
        QVERIFY(db->Close());
        // Saving works on a closed component too, and unlike the open case it does not open it
        // afterwards.
        QVERIFY(db->Save(t.Folder() + QStringLiteral("/b")));
        QVERIFY(!db->Openned()); // stays as it was
        db->SetDBName(t.Folder() + QStringLiteral("/missing.mdb"));
        // A missing source file gives false here, whereas Compact raises for the same cause.
        QVERIFY(!db->Save(t.Folder() + QStringLiteral("/c")));
    }

    // A copy to restore or a backup just written is checked whole: damage
    // that keeps the file's size, a cut copy, another password, another
    // program's database and a text file are all refused.
    void checkDataBaseFile_data() {
        // The damage word selects the branches of the test that spoil the file; accepted is the
        // verdict expected for the copy, not for the backup taken at the end.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("whole copy") << "none" << true;
        QTest::newRow("middle page overwritten") << "overwrite" << false;
        QTest::newRow("cut copy") << "cut" << false;
        QTest::newRow("other password") << "password" << false;
        QTest::newRow("table missing") << "table" << false;
        QTest::newRow("column missing") << "column" << false;
        QTest::newRow("not a database") << "text" << false;
        // Copies made with the right password whose schema was rewritten.
        QTest::newRow("trigger added") << "trigger added" << false;
        QTest::newRow("trigger rewritten") << "trigger rewritten" << false;
        QTest::newRow("view rewritten") << "view rewritten" << false;
        QTest::newRow("index added") << "index added" << false;
        // A file of the first schema version (its accented names indexed
        // for ASCII letters only), and the same schema written with other
        // blanks: still ours.
        QTest::newRow("first schema version") << "first version" << true;
        QTest::newRow("other blanks") << "blanks" << true;
    }
    void checkDataBaseFile() {
        QFETCH(QString, damage);
        QFETCH(bool, accepted);
        TZYRTestDatabase t;
        TZYRDataBase *db = t.DataBase();
        // Enough rows for the file to have many pages.
        db->ExecuteSQLAction(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
            "INSERT INTO tblAccounts (AccountName, Description) SELECT 'client' || i, substr(hex(randomblob(60)), 1, 100) "
            "FROM n"));
        // The "table" and "column" cases alter the live database before it is copied, so the copy
        // and the later backup both carry the fault. This one drops a view.
        if (damage == QLatin1String("table"))
            db->ExecuteSQLAction(QStringLiteral("DROP VIEW rqtEmails"));
        if (damage == QLatin1String("column")) {
            db->ExecuteSQLAction(QStringLiteral("DROP TABLE tblProducts"));
            db->ExecuteSQLAction(QStringLiteral("CREATE TABLE tblProducts (Product_id INTEGER PRIMARY KEY, Name TEXT, UnitCost INTEGER)"));
        }
        const QString copy = t.Folder() + QStringLiteral("/copie.mdb");
        // No copy is made here: a sound new database is created under a password other than the
        // one it will be checked with.
        if (damage == QLatin1String("password")) {
            TZYRDataBase::CreateDataBase(copy, QStringLiteral("autre"));
        } else if (damage == QLatin1String("text")) {
            QFile f(copy);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(16384, 'x'));
        } else {
            // Closed during the copy, so that the file on disk is complete and no change is still
            // held by the connection.
            QVERIFY(db->Close());
            QVERIFY(QFile::copy(t.FileName(), copy));
            QVERIFY(db->Open());
        }
        // These scripts run on the copy through a plain connection with the right password. The
        // file stays readable, so what is judged is the schema stored in it. A damage word not
        // among the keys leaves the schema alone.
        const QMap<QString, QString> schemaEdits = {
            {QStringLiteral("trigger added"),
             QStringLiteral("CREATE TRIGGER trgAccountsCredit AFTER UPDATE ON tblAccounts BEGIN "
                            "UPDATE tblAccounts SET Credit = 99999 WHERE Account_ID = NEW.Account_ID; END")},
            {QStringLiteral("trigger rewritten"),
             QStringLiteral("DROP TRIGGER trgGroupsDelete; CREATE TRIGGER trgGroupsDelete AFTER DELETE ON tblGroups "
                            "BEGIN DELETE FROM tblAccounts; DELETE FROM tblTickets WHERE \"Group\" = OLD.Group_ID; END")},
            {QStringLiteral("view rewritten"),
             QStringLiteral("DROP VIEW rqtEmails; CREATE VIEW rqtEmails AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                            "SELECT i + 1 FROM n) SELECT tblAccounts.AccountName, '' AS Nom, tblAccounts.Email "
                            "FROM tblAccounts, n")},
            {QStringLiteral("index added"), QStringLiteral("CREATE INDEX idxAccountsEmail ON tblAccounts (Email)")},
            {QStringLiteral("first version"), QStringLiteral("PRAGMA user_version = 1")},
            {QStringLiteral("blanks"),
             QStringLiteral("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(replace(sql, "
                            "'    ', char(9)), char(10), char(13, 10, 32)) WHERE name IN ('tblAccounts', 'rqtEmails'); "
                            "PRAGMA writable_schema = OFF")},
        };
        if (schemaEdits.contains(damage)) {
            TZYRSqlConnection c;
            c.Open(copy, t.Password());
            if (damage == QLatin1String("first version")) {
                // Indexed as the first version did, for ASCII letters only.
                c.UseAsciiNoCase();
                // The accented names sort differently under the two rules. With ASCII folding É
                // stays below é, so 'Élodie' comes before 'élan'; with full folding 'élan' comes
                // first. REINDEX stores the ASCII order, which the check still has to accept for a
                // version 1 file.
                c.ExecuteScript(QStringLiteral(
                    "INSERT INTO tblAccounts (AccountName) VALUES ('Élodie'), ('élan'), ('Zoé'), ('ÉMILE'), ('eve'), "
                    "('Ève'), ('ève2'), ('Œil'), ('œuf'); REINDEX NOCASE"));
            }
            c.ExecuteScript(schemaEdits.value(damage));
        }
        QFile f(copy);
        const qint64 size = f.size();
        // More than 32 KB means that the middle of the file lies well past its header. The "text"
        // and "password" files are not copies of the filled database and are excused.
        QVERIFY(size > 32 * 1024 || damage == QLatin1String("text") || damage == QLatin1String("password"));
        if (damage == QLatin1String("overwrite")) {
            QVERIFY(f.open(QIODevice::ReadWrite));
            // For a file of 65536 bytes this overwrites bytes 32868 to 33379. The size stays the
            // same, so only reading the content can reveal it.
            QVERIFY(f.seek(size / 2 + 100));
            f.write(QByteArray(512, '\x5a'));
            f.close();
            QCOMPARE(QFileInfo(copy).size(), size);
        } else if (damage == QLatin1String("cut")) {
            QVERIFY(f.resize(size / 2));
        }
        if (accepted)
            TZYRDataBase::CheckDataBaseFile(copy, t.Password());
        else
            QVERIFY_THROWS_EXCEPTION(std::exception, TZYRDataBase::CheckDataBaseFile(copy, t.Password()));

        // A backup of the live database is checked the same way before it
        // takes its target's place: a refused one leaves the target as it was.
        const QString target = t.Folder() + QStringLiteral("/sauvegarde.mdb");
        // These bytes are no database, so a target that was replaced is easily told from one left
        // alone.
        const QByteArray before("an older backup");
        {
            // The block closes the file, writing its bytes out, before BackupTo works on the same
            // name.
            QFile g(target);
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write(before);
        }
        // Just these two cases damaged the live database. In the others, "cut" for example, the
        // copy is refused while the backup of the sound live file must succeed.
        const bool liveWhole = damage != QLatin1String("table") && damage != QLatin1String("column");
        if (liveWhole) {
            db->BackupTo(target);
            TZYRDataBase::CheckDataBaseFile(target, t.Password());
        } else {
            QVERIFY_THROWS_EXCEPTION(std::exception, db->BackupTo(target));
            QFile g(target);
            QVERIFY(g.open(QIODevice::ReadOnly));
            QCOMPARE(g.readAll(), before);
        }
        // A backup written under a working name beside its target would show up here, after a
        // success as after a refusal.
        QCOMPARE(Files(t.Folder()).filter(QStringLiteral("sauvegarde")), QStringList{QStringLiteral("sauvegarde.mdb")});
    }

    void assignCopiesSettings() {
        TZYRDataBase a;
        a.SetDBName(QStringLiteral("/x/zyr_db.mdb"));
        a.SetPassword(QStringLiteral("p"));
        a.SetDBBackupPath(QStringLiteral("/x/Backup"));
        // The source has no connection at all, yet the target must still have one afterwards:
        // Assign copies the settings and leaves the target's connection in place.
        a.SetADOConnection(nullptr);
        TZYRDataBase b;
        b.Assign(&a);
        QCOMPARE(b.DBName(), a.DBName());
        QCOMPARE(b.Password(), a.Password());
        QCOMPARE(b.BackupPath(), a.BackupPath());
        QVERIFY(b.ADOConnection() != nullptr);
        QObject other;
        // A source of an unrelated class raises instead of being ignored.
        QVERIFY_THROWS_EXCEPTION(EConvertError, b.Assign(&other));
    }

    void borrowedConnection() {
        TZYRTestDatabase t;
        TZYRDataBase *lender = t.DataBase();
        {
            TZYRDataBase borrower;
            borrower.Assign(lender);
            borrower.SetADOConnection(lender->ADOConnection());
            // Open was not called on the borrower: whether it is open depends on the connection it
            // was given.
            QVERIFY(borrower.Openned());
            TZYRApplication app;
            app.SetApplicationName(QStringLiteral("Word"));
            app.SetCommandLine(QStringLiteral("word.exe"));
            QVERIFY(borrower.AddApplication(&app));
            borrower.SetADOConnection(nullptr);
            QVERIFY(!borrower.Openned());
            // With no connection to open, the call gives false and does not raise.
            QVERIFY(!borrower.Open());
        }
        QVERIFY(lender->Openned());
        // The row was written through the borrower and is found through the lender, as both used
        // one connection.
        QVERIFY(lender->ApplicationExists(QStringLiteral("Word"), QStringLiteral("word.exe")) != 0);
        {
            // Freed while still borrowing: the lender's connection stays.
            TZYRDataBase borrower;
            borrower.SetADOConnection(lender->ADOConnection());
        }
        QVERIFY(lender->Openned());
        QVERIFY(lender->ApplicationExists(1u));
        {
            // The lender goes first: the borrower sees a closed database.
            auto *first = new TZYRDataBase;
            first->SetDBName(t.FileName());
            first->SetPassword(t.Password());
            QVERIFY(first->Open());
            TZYRDataBase borrower;
            borrower.SetADOConnection(first->ADOConnection());
            // Deleted by hand because locals go in reverse order of declaration: a lender declared
            // before the borrower would outlive it, which is the case already covered above.
            delete first;
            QVERIFY(!borrower.Openned());
            // Calls on the borrower must give the same failure values as on a closed component,
            // without touching the connection that is gone.
            QVERIFY(!borrower.ApplicationExists(1u));
        }
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestDataBase)
#include "tst_database.moc"
