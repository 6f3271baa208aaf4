// The engine layer and the schema: encryption of the file, transactions,
// bound texts, reads inside the engine's loop, the deletion rules, defaults
// and updatable views.
#include <QtTest>

#include "ZYRDataBase.h"
#include "ZYRSqlScan.h"
#include "ZYRTestDatabase.h"

// Each test makes its own database in a temporary place, so tests neither see each other's rows
// nor depend on their order.
class TestSqlite : public QObject {
    Q_OBJECT

    static qint64 Count(TZYRSqlConnection &c, const QString &aSql) {
        TZYRSqlStatement st(c, aSql);
        return st.Next() ? st.Int64(0) : -1;
    }

private Q_SLOTS:
    void createdFileHasSchemaAndIsEncrypted() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("zyr_db.mdb"));
        TZYRDataBase::CreateDataBase(file, QStringLiteral("secret"));
        TZYRSqlConnection c;
        c.Open(file, QStringLiteral("secret"));
        // The version is written when the file is created, so a new file already counts as being
        // up to date.
        QCOMPARE(c.UserVersion(), c_DataBaseSchemaVersion);
        const QStringList expected = {
            "tblAccounts", "tblGroups", "tblGroups+Applications", "tblGroups+Games", "tblGroups+Authorisations",
            "tblMachines+Applications", "tblMachines+Games", "tblSecretQuestions", "tblTickets", "tblHourFormulas",
            "tblCreditsTemps", "tblProducts", "tblMachines", "tblApplications", "tblGames", "tblAuthorisations",
            "tblOperations", "tblBonus", "tblCaisses", "tblBudgets", "tblRubriques", "rqtTickets", "rqtCreditsTemps",
            "rqtGetExpiredTickets", "rqtFrees", "rqtFreeGivers", "rqtCashiersAccountName", "rqtOperationsCaisses",
            "rqtOperations1", "rqtEmails"};
        // Tables and views are looked up alike in sqlite_master; the name is bound because some
        // contain a plus sign.
        for (const QString &name : expected) {
            TZYRSqlStatement st(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = :n"));
            st.Bind(":n", name);
            QVERIFY2(st.Next() && st.Int64(0) == 1, qPrintable(name));
        }
        // A stored text and the table names must not be readable in the file.
        c.Execute(QStringLiteral("INSERT INTO tblGroups (GroupName) VALUES ('VisibleGroupMarker')"));
        // Closing before the raw read matters: with a write-ahead journal, recent pages may still
        // be outside the main file until the last connection closes.
        c.Close();
        if (!TZYRSqlConnection::Encrypting())
            QSKIP("built against plain SQLite: no encryption");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // An empty file would pass the three checks below without proving anything.
        QVERIFY(bytes.size() > 0);
        QVERIFY(!bytes.contains("VisibleGroupMarker"));
        QVERIFY(!bytes.contains("tblAccounts"));
        // This text opens every plain SQLite file, so even the header has to be encrypted.
        QVERIFY(!bytes.contains("SQLite format 3"));
        // ... and the file does not open with another password.
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, c.Open(file, QStringLiteral("Secret")));
        // The password tried differs from the right one only in the case of a letter. The failed
        // opening must not leave the connection half open.
        QVERIFY(!c.Connected());
    }

    void createRefusesExistingFileAndEmptyPassword() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("db.mdb"));
        // The refusal comes before anything is written: no file may be left behind.
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, TZYRDataBase::CreateDataBase(file, QString()));
        QVERIFY(!QFile::exists(file));
        QFile other(file);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep me");
        other.close();
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, TZYRDataBase::CreateDataBase(file, QStringLiteral("pw")));
        // Creation must neither overwrite nor truncate a file that is already there, whatever it
        // contains.
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("keep me"));
        // The refused attempt leaves no temporary or journal file beside the existing one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("db.mdb")});
    }

    void transactionRollsBackAndNests() {
        TZYRTestDatabase t;
        QVERIFY(t.IsValid());
        TZYRSqlConnection &c = *t.DataBase()->ADOConnection();
        {
            // The destructor rolls back whatever was not committed, so leaving the block is enough
            // to undo the row.
            TZYRSqlTransaction tr(c);
            c.Execute(QStringLiteral("INSERT INTO tblProducts (Name) VALUES ('a')"));
        } // no commit
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblProducts")), 0);
        {
            TZYRSqlTransaction tr(c);
            c.Execute(QStringLiteral("INSERT INTO tblProducts (Name) VALUES ('a')"));
            {
                // Left without Commit(), this level takes back 'b' but keeps the outer 'a'.
                TZYRSqlTransaction inner(c); // a savepoint: its own changes go back
                c.Execute(QStringLiteral("INSERT INTO tblProducts (Name) VALUES ('b')"));
            }
            {
                TZYRSqlTransaction inner(c);
                c.Execute(QStringLiteral("INSERT INTO tblProducts (Name) VALUES ('c')"));
                inner.Commit();
            }
            // Committing the inner level only releases its savepoint; the outer transaction still
            // decides about 'a' and 'c'.
            QVERIFY(c.InTransaction());
            tr.Commit();
        }
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblProducts WHERE Name IN ('a', 'c')")), 2);
        // The count by name above finds 'a' and 'c'; the same total without a filter rules out a
        // surviving 'b'.
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblProducts")), 2);
        QVERIFY(!c.InTransaction());
    }

    // Every row with its bound filter and its values, texts beyond ASCII
    // whole; an exception of the callback ends the read and reaches the
    // caller, and the connection reads on as before.
    void scanHandsEveryRowInsideTheEngine() {
        TZYRTestDatabase t;
        QVERIFY(t.IsValid());
        TZYRSqlConnection &c = *t.DataBase()->ADOConnection();
        {
            // One transaction spares a synced commit for each of the 3000 rows.
            TZYRSqlTransaction tr(c);
            TZYRSqlStatement st(c, QStringLiteral("INSERT INTO tblOperations (DateOperation, Intitule, Solde) "
                                                  "VALUES (:d, :l, :s)"));
            for (int i = 0; i < 3000; ++i) {
                // A statement that has run must be reset before SQLite accepts new values for it.
                st.Reset();
                // Every value derives from i, so a row can be checked from its Solde alone: i is
                // Solde + 7. Row 0 holds -7 and 46000.5, row 17 holds 10 and 46017.5.
                st.Bind(":d", 46000.5 + i).Bind(":l", QStringLiteral("café n°%1 ☕").arg(i)).Bind(":s", qint64(i - 7));
                st.Exec();
            }
            tr.Commit();
        }
        // The filter keeps Solde from 10 to 2992, that is 2983 of the 3000 rows, so a binding that
        // was ignored would show in the count.
        const auto bind = [](TZYRSqlStatement &aStatement) { aStatement.Bind(":min", qint64(10)); };
        qint64 rows = 0, sum = 0;
        bool exact = true;
        ZYRSql::Scan(c, QStringLiteral("Solde, DateOperation, Intitule"), QStringLiteral("tblOperations WHERE Solde >= :min"),
                     bind, [&](const TZYRSqlRowValues &aRow) {
                         const qint64 solde = aRow.Int64(0);
                         // The result is gathered in a flag because a failed QVERIFY in the
                         // callback would return from the callback only. Comparing the doubles
                         // with == is sound, as a whole number and a half is held exactly. Column
                         // 5 lies past the last one and must give a null text.
                         exact = exact && aRow.Count() == 3 && aRow.Real(1) == 46000.5 + double(solde + 7) &&
                                 QString::fromUtf8(aRow.TextUtf8(2)) == QStringLiteral("café n°%1 ☕").arg(solde + 7) &&
                                 aRow.TextUtf8(5).isNull();
                         ++rows;
                         sum += solde;
                     });
        QVERIFY(exact);
        // The ordinary statement gives the reference for the count and for the sum.
        QCOMPARE(rows, Count(c, QStringLiteral("SELECT COUNT(*) FROM tblOperations WHERE Solde >= 10")));
        QCOMPARE(sum, Count(c, QStringLiteral("SELECT SUM(Solde) FROM tblOperations WHERE Solde >= 10")));

        rows = 0;
        QString stopped;
        try {
            // An empty binder is allowed when the query has no parameter.
            ZYRSql::Scan(c, QStringLiteral("Solde"), QStringLiteral("tblOperations"), {},
                         [&](const TZYRSqlRowValues &) {
                             if (++rows == 100)
                                 throw EZYRException(QStringLiteral("assez"));
                         });
        } catch (const EZYRSqlError &e) {
            // Caught first to tell the two cases apart: the callback's own exception has to arrive
            // as it was thrown, not turned into an error of the engine.
            QFAIL(qPrintable(e.Message()));
        } catch (const EZYRException &e) {
            stopped = e.Message();
        }
        QCOMPARE(stopped, QStringLiteral("assez"));
        // No further row is handed over once the callback has thrown.
        QCOMPARE(rows, 100);
        // The reading function is gone with its read; the connection works on.
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, TZYRSqlStatement(c, QStringLiteral("SELECT zyr_scan_rows(1)")).Next());
        QCOMPARE(Count(c, QStringLiteral("SELECT COUNT(*) FROM tblOperations")), 3000);
        // Neither the full read nor the broken one may leave a transaction open.
        QVERIFY(!c.InTransaction());
    }

    // A write-ahead journal synced at every commit.
    // A file from outside opened to be checked is only read: no statement
    // writes to it and no setting of it changes.
    void untrustedFileIsOnlyRead() {
        // Makes a database, closes it, opens the file with OpenUntrusted(), tries to write in
        // several ways and then reads the file again through the normal connection.
        TZYRTestDatabase t;
        TZYRSqlConnection &live = *t.DataBase()->ADOConnection();
        live.ExecuteScript(QStringLiteral(
            "INSERT INTO tblAccounts (AccountName, Credit) VALUES ('a', 10);"
            "CREATE TABLE tblTrace (Note TEXT);"));
        // The file is released first, so that the check works on it alone. The reference 'live' is
        // used again after the reopening below.
        QVERIFY(t.DataBase()->Close());
        TZYRSqlConnection c;
        c.OpenUntrusted(t.FileName(), t.Password());
        QCOMPARE(Count(c, QStringLiteral("SELECT Credit FROM tblAccounts")), 10);
        QCOMPARE(c.UserVersion(), c_DataBaseSchemaVersion);
        // The list goes beyond data: it also tries the version number, the journal mode, the
        // schema and attaching a second database. Each one has to throw, not be silently ignored.
        for (const char *write : {"UPDATE tblAccounts SET Credit = 99999", "INSERT INTO tblTrace VALUES ('x')",
                                  "DELETE FROM tblAccounts", "PRAGMA user_version = 7", "PRAGMA journal_mode = DELETE",
                                  "CREATE TABLE tblOther (x)", "DROP TABLE tblTrace", "ATTACH DATABASE ':memory:' AS m"})
            QVERIFY_THROWS_EXCEPTION(EZYRSqlError, c.Execute(QString::fromLatin1(write)));
        c.Close();
        QVERIFY(t.DataBase()->Open());
        // An exception alone would not prove that the file is intact, so the credit and the
        // version are read again: still 10, and not the 7 tried above.
        QCOMPARE(Count(live, QStringLiteral("SELECT Credit FROM tblAccounts")), 10);
        QCOMPARE(live.UserVersion(), c_DataBaseSchemaVersion);
    }

    // The change stamp moves for every change of a watched table through
    // the connection, whatever statement made it, and for every commit of
    // another connection; the outside stamp for the latter only. Reads and
    // changes of other tables through the connection leave both as they are.
    void changeStampSeesEveryWriter_data() {
        // One row for each way to write; 'moves' is about the change stamp, while 'outside' is
        // also the result expected of the outside stamp.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("outside"); // run on another connection
        QTest::addColumn<bool>("moves");
        QTest::newRow("read") << "SELECT count(*) FROM tblGames" << false << false;
        QTest::newRow("other table") << "UPDATE tblAccounts SET Credit = 5" << false << false;
        QTest::newRow("row inserted") << "INSERT INTO tblGames (GameName) VALUES ('b')" << false << true;
        QTest::newRow("row updated") << "UPDATE tblGames SET GameName = 'c'" << false << true;
        // No row matches, yet the stamp moves. A moved stamp thus means "may have changed"; only
        // an unmoved one says that what was read before still holds.
        QTest::newRow("nothing updated") << "UPDATE tblGames SET GameName = 'c' WHERE 0" << false << true;
        // SQLite empties a table without visiting its rows when DELETE has no WHERE, and calls no
        // update hook for them, so this case needs its own row.
        QTest::newRow("every row deleted") << "DELETE FROM tblGames" << false << true;
        // The statement names only tblProducts; the trigger made in the test deletes from the
        // watched tblGames.
        QTest::newRow("through a trigger") << "INSERT INTO tblProducts (Name) VALUES ('p')" << false << true;
        // The view leads to tickets, which are not watched, so the stamp stays.
        QTest::newRow("through a view") << "UPDATE rqtTickets SET Credit = 1" << false << false;
        QTest::newRow("table dropped") << "DROP TABLE [tblGroups+Games]" << false << true;
        QTest::newRow("table renamed") << "ALTER TABLE tblGames RENAME TO tblOldGames" << false << true;
        // An unqualified tblGames now means the temporary table, so what was read under that name
        // no longer holds although the real table is unchanged.
        QTest::newRow("temporary table over it") << "CREATE TEMP TABLE tblGames (x)" << false << true;
        // A commit from elsewhere moves the stamp even for an unwatched table, unlike the same
        // statement run on this connection.
        QTest::newRow("another connection, other table") << "UPDATE tblAccounts SET Credit = 5" << true << true;
        QTest::newRow("another connection, watched table") << "DELETE FROM tblGames" << true << true;
    }
    void changeStampSeesEveryWriter() {
        QFETCH(QString, sql);
        QFETCH(bool, outside);
        QFETCH(bool, moves);
        TZYRTestDatabase t;
        TZYRSqlConnection &c = *t.DataBase()->ADOConnection();
        // The rows come before the watch and before the stamps are taken, so that preparing the
        // data does not count as a change.
        c.ExecuteScript(QStringLiteral("INSERT INTO tblGames (GameName) VALUES ('a');"
                                       "INSERT INTO tblGroups (GroupName) VALUES ('g');"
                                       "INSERT INTO [tblGroups+Games] (Group_ID, Game_ID) VALUES (1, 1);"
                                       "INSERT INTO tblAccounts (AccountName) VALUES ('x');"
                                       "CREATE TRIGGER trgTestProducts AFTER INSERT ON tblProducts "
                                       "BEGIN DELETE FROM tblGames; END;"));
        // Given in capitals on purpose: table names are matched without regard to case, as SQLite
        // itself does.
        c.WatchTable(QStringLiteral("TBLGAMES"));
        c.WatchTable(QStringLiteral("tblGroups+Games"));
        const quint64 stamp = c.ChangeStamp();
        const quint64 outsideStamp = c.OutsideStamp();
        QCOMPARE(c.ChangeStamp(), stamp); // asking moves nothing
        if (outside) {
            // The second connection lives only in this block and is closed again before the stamps
            // are compared.
            TZYRSqlConnection other;
            other.Open(t.FileName(), t.Password());
            other.Execute(sql);
        } else {
            c.ExecuteScript(sql);
        }
        // Only equal or different is tested; the size or direction of the step is no part of the
        // contract.
        QCOMPARE(c.ChangeStamp() != stamp, moves);
        QCOMPARE(c.OutsideStamp() != outsideStamp, outside);
        // Each statement did what it says (nothing is ignored by the watch).
        if (sql.startsWith(QLatin1String("DELETE FROM tblGames")))
            QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblGames")), 0);
        if (sql.startsWith(QLatin1String("DROP")))
            QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'tblGroups+Games'")), 0);
        // The row 'a' has to be found under the new name, so the rename really took place.
        if (sql.startsWith(QLatin1String("ALTER")))
            QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblOldGames")), 1);
        // A statement kept prepared is still seen the second time it runs.
        if (!outside && sql.startsWith(QLatin1String("INSERT"))) {
            // This covers the plain insert and the one through the trigger. A watch that noticed
            // tables only while a statement is being prepared would miss a second run that needs
            // no preparing.
            const quint64 again = c.ChangeStamp();
            c.Execute(sql);
            QVERIFY(c.ChangeStamp() != again);
        }
        // A reopening moves both.
        const quint64 beforeReopen = c.ChangeStamp(), outsideBeforeReopen = c.OutsideStamp();
        // What happened to the file in between is unknown after a reopening, so anything
        // remembered under the old stamps has to be dropped.
        QVERIFY(t.DataBase()->Open());
        QVERIFY(c.ChangeStamp() != beforeReopen);
        QVERIFY(c.OutsideStamp() != outsideBeforeReopen);
    }

    // What a transaction changed stays pending until its commit is done: a
    // COMMIT that fails (another connection still reading, in the rollback
    // journal's mode) leaves it pending; a rollback, or the commit at last,
    // clears it.
    void changePendingUntilTheCommitIsDone() {
        TZYRTestDatabase t;
        TZYRSqlConnection &c = *t.DataBase()->ADOConnection();
        // With a write-ahead journal a reader does not block a commit, so the failure wanted below
        // could not happen. Without a busy timeout the COMMIT fails at once instead of waiting for
        // the reader.
        c.ExecuteScript(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA busy_timeout = 0"));
        c.WatchTable(QStringLiteral("tblGames"));
        {
            TZYRSqlTransaction rolledBack(c);
            c.Execute(QStringLiteral("UPDATE tblAccounts SET Credit = 1"));
            QVERIFY(!c.WatchedChangePending()); // not a watched table
            // Taken after the change to the accounts, so that only the insert into tblGames can
            // move it.
            const quint64 stamp = c.ChangeStamp();
            c.Execute(QStringLiteral("INSERT INTO tblGames (GameName) VALUES ('a')"));
            QVERIFY(c.WatchedChangePending());
            // The stamp moves with the statement itself, before any commit, because this
            // connection already sees the new row.
            QVERIFY(c.ChangeStamp() != stamp);
        }
        QVERIFY(!c.WatchedChangePending());
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblGames")), 0);

        // Declared outside the reader's block, so that the transaction outlives the reader and can
        // be committed a second time.
        TZYRSqlTransaction transaction(c);
        c.Execute(QStringLiteral("INSERT INTO tblGames (GameName) VALUES ('a')"));
        {
            TZYRSqlConnection reader;
            reader.Open(t.FileName(), t.Password());
            TZYRSqlReadTransaction reading(reader);
            // This read does two jobs: it shows that the uncommitted row is invisible from
            // outside, and it takes the shared lock that the read transaction holds until the end
            // of the block.
            QCOMPARE(Count(reader, QStringLiteral("SELECT count(*) FROM tblGames")), 0);
            QVERIFY_THROWS_EXCEPTION(EZYRSqlError, transaction.Commit());
            // SQLite keeps the transaction open when COMMIT finds the file busy, so nothing is
            // lost and the commit can be tried again.
            QVERIFY(c.InTransaction());
            QVERIFY(c.WatchedChangePending());
        }
        // The reader is gone with its lock, so the same transaction now goes through.
        transaction.Commit();
        QVERIFY(!c.InTransaction());
        QVERIFY(!c.WatchedChangePending());
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblGames")), 1);
    }

    void journalModeAndSync() {
        TZYRTestDatabase t;
        QVERIFY(t.IsValid());
        TZYRSqlConnection &c = *t.DataBase()->ADOConnection();
        // The answer is a text, which Count() could not return.
        TZYRSqlStatement mode(c, QStringLiteral("PRAGMA journal_mode"));
        QVERIFY(mode.Next());
        QCOMPARE(mode.Text(0), QStringLiteral("wal"));
        QCOMPARE(Count(c, QStringLiteral("PRAGMA synchronous")), 2); // FULL
    }

    void boundTextIsStoredExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien");
        // Pasted into the statement, this text would close the literal and drop the table; bound,
        // it is only a name.
        QTest::newRow("quotes and statement") << QStringLiteral("x'); DROP TABLE tblGroups; --");
        QTest::newRow("accents") << QStringLiteral("Café Élysée ç");
        // A null QString, which has to be stored as an empty text and not as NULL.
        QTest::newRow("empty") << QString();
    }
    void boundTextIsStoredExactly() {
        QFETCH(QString, text);
        TZYRTestDatabase t;
        TZYRSqlConnection &c = *t.DataBase()->ADOConnection();
        TZYRSqlStatement ins(c, QStringLiteral("INSERT INTO tblGroups (GroupName) VALUES (:n)"));
        ins.Bind(":n", text).Exec();
        TZYRSqlStatement sel(c, QStringLiteral("SELECT GroupName FROM tblGroups WHERE GroupName = :n"));
        sel.Bind(":n", text);
        // For the empty case this also proves the storage, since in SQL a comparison with NULL
        // never finds a row.
        QVERIFY(sel.Next());
        // The column is asked for in small letters and below in its declared form: names of
        // columns are found whatever their case.
        QCOMPARE(sel.Text("groupname"), text.isNull() ? QString("") : text);
        QVERIFY(!sel.IsNull("GroupName"));
        // The table is still there with exactly one row, so the text was not run as a statement.
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblGroups")), 1);
    }

    // Deletes a group, then an hour formula. Group 1 takes a1, a2 and t1 with it and leaves b1, t2
    // and t3; formula 2 then takes t3 and leaves t2.
    void cascadesDeleteAccountsAndTickets() {
        TZYRTestDatabase t;
        TZYRSqlConnection &c = *t.DataBase()->ADOConnection();
        c.ExecuteScript(QStringLiteral(
            "INSERT INTO tblGroups (Group_ID, GroupName) VALUES (1, 'G1'), (2, 'G2');"
            "INSERT INTO tblHourFormulas (HourFormula_id, Intitule) VALUES (1, 'F1'), (2, 'F2');"
            "INSERT INTO tblAccounts (AccountName, \"Group\") VALUES ('a1', 1), ('a2', 1), ('b1', 2);"
            "INSERT INTO tblTickets (Code, \"Group\", HourFormulaName) VALUES ('t1', 1, 2), ('t2', 2, 1), ('t3', 2, 2);"
            "INSERT INTO [tblGroups+Applications] VALUES (1, 5);"));
        // The result counts only the group itself; the accounts and the ticket removed by the
        // cascade are not included.
        QCOMPARE(c.Execute(QStringLiteral("DELETE FROM tblGroups WHERE Group_ID = 1")), 1u);
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblAccounts")), 1);
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblTickets")), 2);
        // The group's link rows stay: nothing but accounts and tickets go.
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM [tblGroups+Applications]")), 1);
        QCOMPARE(c.Execute(QStringLiteral("DELETE FROM tblHourFormulas WHERE HourFormula_id = 2")), 1u);
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblTickets")), 1);
        // The comparison yields 1 when the remaining ticket is t2, so the query checks which one
        // survived.
        QCOMPARE(Count(c, QStringLiteral("SELECT Code = 't2' FROM tblTickets")), 1);
    }

    void defaultsAndViews() {
        TZYRTestDatabase t;
        TZYRSqlConnection &c = *t.DataBase()->ADOConnection();
        // The columns left out are the point of these inserts: their defaults are what the checks
        // below read.
        c.ExecuteScript(QStringLiteral(
            "INSERT INTO tblAccounts (Account_ID, AccountName, FirstName, SecondName) VALUES (7, 'cash', 'Dupont', 'Jean');"
            "INSERT INTO tblBonus (DateBonus, ValeurCredit, Beneficiaire, Employe) VALUES (46000, 600, 'bob', 7);"
            "INSERT INTO tblCaisses (Caissier_id, DateDebut) VALUES (7, 46000.5);"
            "INSERT INTO tblGroups (GroupName) VALUES ('G');"));
        // A bonus row without TypeCompte is an account bonus; a till without
        // DateFin is open; a new group is cleared ({urNone}).
        QCOMPARE(Count(c, QStringLiteral("SELECT TypeCompte FROM rqtFrees WHERE AccountName = 'CASH'")), 1);
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblCaisses WHERE DateFin = 0")), 1);
        // The set holding only urNone is stored as 1, so a new group does not start at 0 or NULL.
        QCOMPARE(Count(c, QStringLiteral("SELECT Authorisations1 FROM tblGroups")), 1);
        TZYRSqlStatement givers(c, QStringLiteral("SELECT * FROM rqtFreeGivers"));
        QVERIFY(givers.Next());
        // The view joins FirstName and SecondName in that order, with one space between them.
        QCOMPARE(givers.Text("EmployeeName"), QStringLiteral("Dupont Jean"));
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM rqtCashiersAccountName")), 1);

        // The cleaning marks used-up tickets through the view and learns how many.
        c.ExecuteScript(QStringLiteral(
            "INSERT INTO tblTickets (Code, Credit, UsedFlag) VALUES ('a', 10, 1), ('b', 100, 1), ('c', 5, 0);"));
        // Of the three tickets only 'a' qualifies: 'b' has a credit of 100, and 'c', with 5, is
        // not used and so not in the view. SQLite's own counter ignores rows changed through a
        // view's triggers, so the returned 1 guards the way Execute() counts.
        QCOMPARE(c.Execute(QStringLiteral("UPDATE rqtGetExpiredTickets SET DeletedFlag = 1 WHERE Credit < 60")), 1u);
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblTickets WHERE DeletedFlag <> 0")), 1);
        // The print form marks tickets printed through rqtTickets.
        QCOMPARE(c.Execute(QStringLiteral("UPDATE rqtTickets SET PrintFlag = 1 WHERE Code IN ('b', 'c')")), 2u);
        // Two tickets in the table itself carry the flag, so the update reached tblTickets through
        // the view and left 'a' alone.
        QCOMPARE(Count(c, QStringLiteral("SELECT count(*) FROM tblTickets WHERE PrintFlag <> 0")), 2);
    }

    // An operation belongs to the till its employee had open at that moment. Till 1 runs from
    // 100.0 to 100.5 and takes the sale at 100.25; till 2 starts at 101.0 and has no end, so it
    // takes the one at 101.25.
    void journalViewsGroupByTill() {
        TZYRTestDatabase t;
        TZYRSqlConnection &c = *t.DataBase()->ADOConnection();
        c.ExecuteScript(QStringLiteral(
            "INSERT INTO tblGroups (Group_ID, GroupName) VALUES (3, 'Caissiers');"
            "INSERT INTO tblAccounts (Account_ID, AccountName, FirstName, SecondName, \"Group\") VALUES (7, 'c', 'Dupont', 'Jean', 3);"
            "INSERT INTO tblCaisses (Caisse_id, Caissier_id, DateDebut, DateFin) VALUES (1, 7, 100.0, 100.5), (2, 7, 101.0, 0);"
            "INSERT INTO tblOperations (DateOperation, CodeRubrique, Intitule, Solde, Employe) VALUES"
            " (100.25, '0001', 'Vente ticket', 10, 7), (101.25, '0201', 'Vente produit', 5, 7);"));
        TZYRSqlStatement st(c, QStringLiteral("SELECT * FROM rqtOperationsCaisses ORDER BY Caisse_id"));
        QVERIFY(st.Next());
        QCOMPARE(st.Int64("Caisse_id"), 1);
        QCOMPARE(st.Text("Nom"), QStringLiteral("Dupont Jean"));
        QCOMPARE(st.Text("GroupName"), QStringLiteral("Caissiers"));
        // Two columns of the view are called Intitule, so each is asked for with its table. The
        // rubric's text was not inserted here: it comes with the schema, found through the code
        // 0001.
        QCOMPARE(st.Text("tblRubriques.Intitule"), QStringLiteral("Vente de tickets"));
        QCOMPARE(st.Text("tblOperations.Intitule"), QStringLiteral("Vente ticket"));
        QVERIFY(st.Next());
        QCOMPARE(st.Int64("Caisse_id"), 2);
        // Till 2 has DateFin 0; taken as a real date, that would end the till before it began and
        // this row would be missing.
        QCOMPARE(st.Int64("Solde"), 5);
        // Two operations give two rows: none is listed under both tills.
        QVERIFY(!st.Next());
        // This view is read by account and not by till, so both sales add up: 10 + 5.
        QCOMPARE(Count(c, QStringLiteral("SELECT sum(Solde) FROM rqtOperations1 WHERE Account_ID = 7")), 15);
    }
};

// Database tests need no display either; a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSqlite)
#include "tst_sqlite.moc"
