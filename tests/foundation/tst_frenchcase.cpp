// Names are looked up as a French reader compares them: letter case aside,
// accented capitals included ("Élodie" is "élodie"), accents still
// counting, and through the indices.
#include <QtTest>

#include "ZYRDataBase.h"
#include "ZYRTestDatabase.h"

class TestFrenchCase : public QObject {
    Q_OBJECT

    std::unique_ptr<TZYRTestDatabase> t;
    // Borrowed from t, which owns the database: init() sets it again before each test and data
    // row, and it must not be used once cleanup() has reset t.
    TZYRDataBase *db = nullptr;

    TZYRSqlConnection &Sql() { return *db->ADOConnection(); }
    // Puts aName in the name column of aTable and looks aTyped up the way
    // the system does; the key found, or 0.
    quint32 StoreAndFind(int aLookup, const QString &aName, const QString &aTyped) {
        // aLookup picks both the table here and the function in the switch below, so the two must
        // stay in the same order: 3 stores in tblTickets.Code and asks TicketExists(). The names
        // go into the statement as text because SQL cannot bind table or column names; the value
        // itself is bound.
        static const char *const tables[][2] = {
            {"tblAccounts", "AccountName"}, {"tblGroups", "GroupName"}, {"tblSecretQuestions", "Question"},
            {"tblTickets", "Code"},        {"tblHourFormulas", "Intitule"}, {"tblProducts", "Name"}};
        TZYRSqlStatement put(Sql(), QStringLiteral("INSERT INTO %1 (%2) VALUES (:name)")
                                        .arg(QLatin1String(tables[aLookup][0]), QLatin1String(tables[aLookup][1])));
        put.Bind(":name", aName);
        put.Exec();
        switch (aLookup) {
        case 0: return db->AccountExists(aTyped);
        case 1: return db->GroupExists(aTyped);
        case 2: return db->SecretQuestionExists(aTyped);
        case 3: return db->TicketExists(aTyped);
        case 4: return db->HourFormulaExists(aTyped);
        default: return db->ProductExists(aTyped);
        }
    }

private Q_SLOTS:
    // QtTest calls this before each data row, so a lookup starts on a new database and cannot find
    // a name that an earlier row stored.
    void init() {
        t = std::make_unique<TZYRTestDatabase>();
        QVERIFY(t->IsValid());
        db = t->DataBase();
    }
    void cleanup() { t.reset(); }

    void lookups_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        const struct {
            const char *row;
            const char *stored;
            const char *typed;
            bool found;
        } cases[] = {
            {"same text", "Élodie", "Élodie", true},
            {"accented capital typed small", "Élodie", "élodie", true},
            {"all capitals", "ÉLODIE", "élodie", true},
            {"ASCII letters", "Martin", "MARTIN", true},
            {"accent still counts", "Élodie", "elodie", false},
            {"grave and acute differ", "Hélène", "hèlène", false},
            {"ligature", "Œuvre", "œuvre", true},
            {"diaeresis, y", "ŸVES", "ÿves", true},
            {"cedilla", "FRANÇOIS", "françois", true},
            {"Latin Extended-A", "ŁUKASZ ĆWIK", "łukasz ćwik", true},
            {"sharp s is no ss", "Straße", "STRASSE", false},
            {"not a prefix", "Élodie", "élo", false},
        };
        // Twelve cases times six lookups give 72 rows. The lookup number must remain the last
        // character of the tag, since lookups() reads it back from there.
        for (int lookup = 0; lookup < 6; ++lookup)
            for (const auto &c : cases)
                QTest::addRow("%s, lookup %d", c.row, lookup)
                    << QString::fromUtf8(c.stored) << QString::fromUtf8(c.typed) << c.found;
    }
    void lookups() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        // The character minus '0' is the lookup: "ligature, lookup 4" gives 4. One digit is read,
        // so the numbers must stay below 10.
        const int lookup = QTest::currentDataTag()[qstrlen(QTest::currentDataTag()) - 1] - '0';
        QCOMPARE(StoreAndFind(lookup, stored, typed) != 0, found);
    }

    // The lookups still go through their indices.
    void lookupsUseTheirIndex_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("index");
        QTest::newRow("accounts") << "SELECT Account_ID FROM tblAccounts WHERE AccountName = :n" << "idxAccountsName";
        QTest::newRow("groups") << "SELECT Group_ID FROM tblGroups WHERE GroupName = :n" << "idxGroupsName";
        QTest::newRow("tickets") << "SELECT Ticket_ID FROM tblTickets WHERE Code = :n" << "idxTicketsCode";
        QTest::newRow("products") << "SELECT Product_id FROM tblProducts WHERE Name = :n" << "idxProductsName";
    }
    void lookupsUseTheirIndex() {
        QFETCH(QString, query);
        QFETCH(QString, index);
        // SQLite answers with one row for each step of the plan, and a step that uses an index
        // names it in its detail column. The rows are joined so that the check does not depend on
        // which step does the search.
        TZYRSqlStatement plan(Sql(), QStringLiteral("EXPLAIN QUERY PLAN ") + query);
        plan.Bind(":n", QStringLiteral("élodie"));
        QString details;
        while (plan.Next())
            details += plan.Text("detail") + QLatin1Char('\n');
        QVERIFY2(details.contains(index), qPrintable(details));
    }

    // A file of the first version was indexed for ASCII letters only: the
    // first open rebuilds its indices and stamps it, and it stays sound.
    void firstVersionFilesAreReindexed() {
        Sql().Execute(QStringLiteral("INSERT INTO tblAccounts (AccountName) VALUES ('Élodie')"));
        // The stamp makes the file count as one of the first version; closing and opening it again
        // lets Open() bring it up to date before the lookup below.
        Sql().Execute(QStringLiteral("PRAGMA user_version = 1"));
        QVERIFY(db->Close());
        QVERIFY(db->Open());
        QCOMPARE(Sql().UserVersion(), c_DataBaseSchemaVersion);
        // Pins the number itself, so a later schema version needs a change here too.
        QCOMPARE(c_DataBaseSchemaVersion, 2);
        QVERIFY(db->AccountExists(QStringLiteral("élodie")) != 0);
        // SQLite gives the single row "ok" when it finds nothing wrong. The check also covers
        // index entries that are missing or out of order, as they would be if the comparison
        // changed without a rebuild.
        TZYRSqlStatement check(Sql(), QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(check.Next());
        QCOMPARE(check.Text(0), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(TestFrenchCase)
#include "tst_frenchcase.moc"
