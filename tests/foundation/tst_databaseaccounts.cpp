// Accounts, groups with their links, and secret questions in the database.
#include <QtTest>

#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRTestDatabase.h"
#include "ZYRUserAccount.h"

namespace {

// The fixed time given to the component's clock. Its hour is not midnight, so a stored date cut to
// the day can be told from a full date and time.
const QDateTime c_Now(QDate(2027, 1, 5), QTime(10, 30, 15));

qint64 Count(TZYRDataBase *db, const QString &aSql) {
    // Runs on the component's own connection, so changes not yet committed are counted too; -1
    // means that the query gave no row.
    TZYRSqlStatement st(*db->ADOConnection(), aSql);
    return st.Next() ? st.Int64(0) : -1;
}

// Stores a group that has a name and otherwise default values. A result of 0 means it was refused.
quint32 NewGroup(TZYRDataBase *db, const QString &aName) {
    TZYRGroup g;
    g.SetGroupName(aName);
    // AddGroup writes the new key into the record, which is where it is read from.
    return db->AddGroup(&g) ? g.GroupID() : 0;
}

// The command line is derived from the name, so "a1" is stored with "a1.exe". A result of 0 means
// it was refused.
quint32 NewApp(TZYRDataBase *db, const QString &aName) {
    TZYRApplication a;
    a.SetApplicationName(aName);
    a.SetCommandLine(aName + QStringLiteral(".exe"));
    return db->AddApplication(&a) ? a.ApplicationID() : 0;
}

// Three programs "a1".."a3" and two games "jeu 0", "jeu 1" (descriptions
// aDescription with the game's number), for the lists of groups and
// workstations; false when one could not be added.
bool NewAppsAndGames(TZYRDataBase *db, const QString &aDescription, quint32 (&aApps)[3], quint32 (&aGames)[2]) {
    // Stops at the first refusal, leaving the rows already stored in place, so the caller has to
    // check the result before it uses the keys.
    for (int i = 0; i < 3; ++i)
        if ((aApps[i] = NewApp(db, QStringLiteral("a%1").arg(i + 1))) == 0)
            return false;
    for (int i = 0; i < 2; ++i) {
        TZYRGame game;
        game.SetGameName(QStringLiteral("jeu %1").arg(i));
        // Numbered from 0, unlike the programs: the first game is "jeu 0" with "j0.exe", and its
        // description ends in 0.
        game.SetCommandLine(QStringLiteral("j%1.exe").arg(i));
        game.SetDescription(aDescription + QString::number(i));
        if (!db->AddGame(&game))
            return false;
        // Set once AddGame has succeeded, since the record has no key before that.
        aGames[i] = game.GameID();
    }
    return true;
}

// A complete account of the group, with a question text.
std::unique_ptr<TZYRUserAccount> MakeAccount(const QString &aName, quint32 aGroupID, const QString &aQuestion) {
    // Most values differ from an empty record's, so that a column lost on the way shows up, and
    // several hold an apostrophe or an accent to exercise the passing of text to SQL.
    auto a = std::make_unique<TZYRUserAccount>();
    a->SetAccountName(aName);
    a->SetAccountPassword(QStringLiteral("Pw'd"));
    a->SetActive(true);
    a->SetCredit(3600);
    // Set to a value that AddAccount must discard: a new account's total starts at 0.
    a->SetCreditTotal(99);
    a->SetDaysAllowed(30);
    a->SetDescription(QStringLiteral("desc"));
    a->SetEmail(QStringLiteral("o'brien@example.org"));
    a->SetFirstName(QStringLiteral("O'Brien"));
    a->SetSecondName(QStringLiteral("Séan"));
    a->SetPhone(QStringLiteral("0102"));
    a->SetPseudo(QStringLiteral("ob"));
    a->SetOld(42);
    a->SetSex(sCouple);
    a->SetSecretAnswer(QStringLiteral("Rex"));
    a->SetLastUseTime(12);
    // Group, question and workstation are records owned by the account. Setting a key or a text in
    // them is enough to refer to a stored row; the rest is filled in when the account is added.
    a->Group()->SetGroupID(aGroupID);
    a->SecretQuestion()->SetQuestion(aQuestion);
    // Workstation 1 need not exist: an account can be added with a reference to a missing one.
    a->LastUsePC()->SetMachineID(1);
    return a;
}

// The lists of a group or workstation as they are stored, read with SQL
// of their own: "id name command [description]" in link order.
QStringList StoredLinks(TZYRDataBase *db, const QString &aOwner, const QString &aKey, quint32 aID) {
    // For the owner tblGroups and the key Group_ID the link tables become [tblGroups+Applications]
    // and [tblGroups+Games]; the brackets are needed because of the plus sign in the names.
    QStringList items;
    // The inner join drops links whose program or game is gone, as the component's own reading
    // must. Sorting by rowid gives the order in which the links were written.
    TZYRSqlStatement apps(*db->ADOConnection(), QStringLiteral(
        "SELECT a.Application_ID, a.ApplicationName, a.CommandLine FROM [%1+Applications] l JOIN tblApplications a "
        "ON a.Application_ID = l.Application_ID WHERE l.%2 = %3 ORDER BY l.rowid").arg(aOwner, aKey).arg(aID));
    while (apps.Next())
        items << QStringLiteral("app %1 %2 %3").arg(apps.Int64(0)).arg(apps.Text(1), apps.Text(2));
    TZYRSqlStatement games(*db->ADOConnection(), QStringLiteral(
        "SELECT g.Game_ID, g.GameName, g.CommandLine, g.Description FROM [%1+Games] l JOIN tblGames g "
        "ON g.Game_ID = l.Game_ID WHERE l.%2 = %3 ORDER BY l.rowid").arg(aOwner, aKey).arg(aID));
    while (games.Next())
        items << QStringLiteral("game %1 %2 %3 %4").arg(games.Int64(0)).arg(games.Text(1), games.Text(2), games.Text(3));
    return items;
}

// Gives lists held in memory in exactly the form StoredLinks gives the rows: programs first, then
// games, with the same fields in each text. The two are compared as they stand, so a change to one
// format has to be made in both.
QStringList Links(const TZYRApplications *aApplications, const TZYRGames *aGames) {
    QStringList items;
    for (int i = 0; i < aApplications->Count(); ++i) {
        const TZYRApplication *a = aApplications->Application(i);
        // The key is filled in first, then the two texts in a single call, so a percent sign in a
        // name is not taken for a place to fill.
        items << QStringLiteral("app %1 %2 %3").arg(a->ApplicationID()).arg(a->ApplicationName(), a->CommandLine());
    }
    for (int i = 0; i < aGames->Count(); ++i) {
        const TZYRGame *g = aGames->Game(i);
        items << QStringLiteral("game %1 %2 %3 %4").arg(g->GameID()).arg(g->GameName(), g->CommandLine(), g->Description());
    }
    return items;
}

} // namespace

// Checks accounts, groups, their links and secret questions by writing through the component and
// reading back through its readers and through separate SQL. Qt Test calls init before each test
// function and each data row, and cleanup after it, so each run gets a new database whose clock
// stands at c_Now. The fixture in t owns the component that db points to. Several tests read the
// same account twice on purpose, because the lists a login needs are kept in memory between reads
// and must follow whatever changes them.
class TestDataBaseAccounts : public QObject {
    Q_OBJECT

    std::unique_ptr<TZYRTestDatabase> t;
    // Points into the fixture held by t, so it is valid from init to cleanup and must not be
    // deleted.
    TZYRDataBase *db = nullptr;

private Q_SLOTS:
    void init() {
        t = std::make_unique<TZYRTestDatabase>();
        // A failed check in init makes Qt Test skip the test function, so the slots can use db
        // without testing it.
        QVERIFY(t->IsValid());
        db = t->DataBase();
        // Set again for each run, so a test that moves the clock does not affect the next one.
        db->SetClock([] { return c_Now; });
    }
    // Runs after a failed test too, so the database is released in either case.
    void cleanup() { t.reset(); }

    void addAndReadAccount() {
        const quint32 group = NewGroup(db, QStringLiteral("Clients"));
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblMachines (MachineName) VALUES ('PC-01')")); // ID 1
        auto a = MakeAccount(QStringLiteral("O'Brien"), group, QStringLiteral("Nom du chien ?"));
        // An earlier date than the clock's, which AddAccount must replace with its own.
        a->SetCreationDate(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        QVERIFY(db->AddAccount(a.get()));
        QVERIFY(a->AccountID() != 0);
        // Created now; last use set to today because it was created later
        // than it was last used; credit total starts at 0.
        QCOMPARE(a->CreationDate(), c_Now);
        // The last use is cut to the day: for c_Now it is 5 January 2027 at 00:00, not 10:30:15.
        QCOMPARE(a->LastUseDate(), QDateTime(c_Now.date(), QTime(0, 0)));
        QCOMPARE(a->CreditTotal(), 0u);
        // The caller gave just the keys of the group and the workstation; the names were read from
        // their rows into the same record.
        QCOMPARE(a->Group()->GroupName(), QStringLiteral("Clients"));
        QCOMPARE(a->LastUsePC()->MachineName(), QStringLiteral("PC-01"));
        QVERIFY(a->SecretQuestion()->SecretQuestionID() != 0);

        QCOMPARE(db->AccountExists(QStringLiteral("O'Brien")), a->AccountID());
        // The stored name is found whatever the case of its letters, the apostrophe being an
        // ordinary character.
        QCOMPARE(db->AccountExists(QStringLiteral("o'BRIEN")), a->AccountID());
        // The whole name has to match: the start of one is not enough.
        QCOMPARE(db->AccountExists(QStringLiteral("O")), 0u);
        // The quotes belong to the name looked for, so this text names no stored account and the
        // answer is 0.
        QCOMPARE(db->AccountExists(QStringLiteral("O'Brien' OR '1'='1")), 0u);

        std::unique_ptr<TZYRUserAccount> r;
        QVERIFY(db->ReadAccount(a->AccountID(), r));
        QCOMPARE(r->parent(), nullptr); // the caller's, not the component's
        QCOMPARE(r->AccountName(), QStringLiteral("O'Brien"));
        QCOMPARE(r->AccountPassword(), QStringLiteral("Pw'd"));
        QCOMPARE(r->SecondName(), QStringLiteral("Séan"));
        QCOMPARE(r->Email(), QStringLiteral("o'brien@example.org"));
        QCOMPARE(r->Credit(), 3600u);
        QCOMPARE(r->CreditTotal(), 0u);
        QCOMPARE(r->DaysAllowed(), 30);
        QCOMPARE(r->Old(), 42);
        QCOMPARE(r->Sex(), sCouple);
        QCOMPARE(r->LastUseTime(), 12u);
        QVERIFY(r->Active());
        QVERIFY(!r->DeletedFlag());
        QCOMPARE(r->CreationDate(), c_Now);
        QCOMPARE(r->SecretQuestion()->Question(), QStringLiteral("Nom du chien ?"));
        QCOMPARE(r->Group()->GroupID(), group);
        QCOMPARE(r->LastUsePC()->MachineID(), 1u);
        // The referenced records go with the account.
        QPointer<TZYRGroup> g = r->Group();
        r.reset();
        QVERIFY(g.isNull());
        // Rows are numbered from 1, so key 0 finds nothing.
        QVERIFY(!db->ReadAccount(0));
        // No account was added after this one, so the next key up has no row; the failed read must
        // leave r empty.
        QVERIFY(!db->ReadAccount(a->AccountID() + 1, r));
        QVERIFY(!r);
    }

    // The account read back carries its group, workstation and question
    // whole, as each reads alone: every field, the lists in the order they
    // were written, links to deleted items left out. A reference to a row
    // that is gone leaves an empty record, the workstation keeping its ID
    // and none of its former links.
    void readAccountCarriesItsRecordsWhole() {
        quint32 apps[3], games[2];
        QVERIFY(NewAppsAndGames(db, QStringLiteral("d'"), apps, games));
        const quint32 a1 = apps[0], a2 = apps[1], a3 = apps[2];
        // The items carry their key alone. The link is stored by key, and names and commands come
        // from the item's own row when the list is read.
        const auto addApps = [](TZYRApplications *aList, std::initializer_list<quint32> aIDs) {
            for (quint32 id : aIDs) {
                auto *a = new TZYRApplication;
                a->SetApplicationID(id);
                aList->Add(a);
            }
        };
        const auto addGames = [](TZYRGames *aList, std::initializer_list<quint32> aIDs) {
            for (quint32 id : aIDs) {
                auto *g = new TZYRGame;
                g->SetGameID(id);
                aList->Add(g);
            }
        };
        TZYRGroup g;
        g.SetGroupName(QStringLiteral("Équipe"));
        g.SetGroupDescription(QStringLiteral("soir"));
        g.SetAutoCredit(1800);
        g.SetIncrementalCredit(true);
        // The order 3, 1, 2 is neither rising nor falling, so a reader that sorts by key instead
        // of keeping the written order is caught. The games are reversed for the same reason.
        addApps(g.AllowedApplications(), {a3, a1, a2});
        addGames(g.AllowedGames(), {games[1], games[0]});
        QVERIFY(db->AddGroup(&g));
        g.SetAuthorisations(TZYRUserRights {urOpenServer, urBonus});
        // AddGroup does not store the rights, so they are set afterwards and written by this
        // update.
        QVERIFY(db->UpdateGroup(&g));
        TZYRMachine pc;
        pc.SetMachineName(QStringLiteral("PC-07"));
        pc.SetCpu(QStringLiteral("3000 Mhz"));
        pc.SetRam(8192);
        pc.SetGeography(QStringLiteral("fond"));
        pc.SetOSystem(QStringLiteral("Linux"));
        addApps(pc.Applications(), {a2, a3});
        addGames(pc.Games(), {games[0]});
        QVERIFY(db->AddMachine(&pc));
        auto a = MakeAccount(QStringLiteral("Léa"), g.GroupID(), QStringLiteral("Nom du chien ?"));
        // Replaces the key 1 given by MakeAccount with that of the workstation just stored.
        a->LastUsePC()->SetMachineID(pc.MachineID());
        QVERIFY(db->AddAccount(a.get()));
        // The program's row goes but the group's link to it is not touched here. Of the list 3, 1,
        // 2 the reads below must give 3 and 2, in that order.
        db->ExecuteSQLAction(QStringLiteral("DELETE FROM tblApplications WHERE Application_ID = %1").arg(a1));

        std::unique_ptr<TZYRUserAccount> r = db->ReadAccount(a->AccountID());
        QVERIFY(r);
        // The same three records are read on their own, to serve as the reference for those that
        // came with the account.
        std::unique_ptr<TZYRGroup> group = db->ReadGroup(g.GroupID());
        std::unique_ptr<TZYRMachine> machine = db->ReadMachine(pc.MachineID());
        std::unique_ptr<TZYRSecretQuestion> question = db->ReadSecretQuestion(a->SecretQuestion()->SecretQuestionID());
        QVERIFY(group && machine && question);
        // Comparing the saved text of the records covers their fields together, so one that is
        // left out when reading through the account shows up here.
        QCOMPARE(r->Group()->SaveToStringList(), group->SaveToStringList());
        QCOMPARE(r->Group()->AutoCredit(), 1800u);
        QCOMPARE(r->Group()->Authorisations(), (TZYRUserRights {urOpenServer, urBonus}));
        QCOMPARE(r->Group()->AllowedApplications()->Count(), 2);
        QCOMPARE(r->Group()->AllowedApplications()->Application(0)->ApplicationID(), a3);
        QCOMPARE(r->Group()->AllowedApplications()->Application(1)->ApplicationName(), QStringLiteral("a2"));
        QCOMPARE(r->Group()->AllowedGames()->Count(), 2);
        QCOMPARE(r->Group()->AllowedGames()->Game(0)->GameID(), games[1]);
        // The description is the prefix "d'" followed by the number of the game, 1, so it also
        // shows that an apostrophe comes through.
        QCOMPARE(r->Group()->AllowedGames()->Game(0)->Description(), QStringLiteral("d'1"));
        QCOMPARE(r->LastUsePC()->SaveToStringList(), machine->SaveToStringList());
        QCOMPARE(r->LastUsePC()->Ram(), 8192u);
        QCOMPARE(r->LastUsePC()->Applications()->Count(), 2);
        QCOMPARE(r->LastUsePC()->Applications()->Application(0)->ApplicationID(), a2);
        QCOMPARE(r->LastUsePC()->Games()->Count(), 1);
        QCOMPARE(r->SecretQuestion()->SaveToStringList(), question->SaveToStringList());
        QCOMPARE(r->SecretQuestion()->Question(), QStringLiteral("Nom du chien ?"));
        QCOMPARE(r->AccountName(), QStringLiteral("Léa"));
        QCOMPARE(r->SecretAnswer(), QStringLiteral("Rex"));

        // (Deleting the group would delete its accounts.)
        db->ExecuteSQLAction(QStringLiteral("UPDATE tblAccounts SET \"Group\" = %1").arg(g.GroupID() + 1));
        // The account row keeps the key of the workstation removed here; that key is the one thing
        // still expected in the record read below.
        db->ExecuteSQLAction(QStringLiteral("DELETE FROM tblMachines WHERE Machine_ID = %1").arg(pc.MachineID()));
        db->ExecuteSQLAction(QStringLiteral("DELETE FROM tblSecretQuestions"));
        r = db->ReadAccount(a->AccountID());
        QVERIFY(r);
        // A new account supplies the empty group and question with which the missing ones are
        // compared.
        const TZYRUserAccount blank;
        QCOMPARE(r->Group()->SaveToStringList(), blank.Group()->SaveToStringList());
        QCOMPARE(r->SecretQuestion()->SaveToStringList(), blank.SecretQuestion()->SaveToStringList());
        QCOMPARE(r->LastUsePC()->MachineID(), pc.MachineID());
        QVERIFY(r->LastUsePC()->MachineName().isEmpty());
        QCOMPARE(r->LastUsePC()->Applications()->Count(), 0);
        QCOMPARE(r->LastUsePC()->Games()->Count(), 0);
        // Missing references must not cost the account its own columns.
        QCOMPARE(r->Credit(), 3600u);
    }

    // What a login reads by name is what ReadAccount gives for the key
    // AccountExists finds: letter case aside; nothing for a name two rows
    // share, a name not stored or a closed database.
    void readAccountByNameAsLogin() {
        const quint32 group = NewGroup(db, QStringLiteral("Clients"));
        auto a = MakeAccount(QStringLiteral("Élodie"), group, QStringLiteral("q"));
        QVERIFY(db->AddAccount(a.get()));
        // Written with SQL because AddAccount would refuse the second name: the two differ in
        // letter case alone and so count as the same.
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblAccounts (AccountName) VALUES ('twin'), ('Twin')"));
        bool found = false;
        // The second spelling also changes the case of the accented letter, which folding limited
        // to ASCII letters would not match.
        for (const QString &name : {QStringLiteral("Élodie"), QStringLiteral("éLODIE")}) {
            std::unique_ptr<TZYRUserAccount> byName = db->ReadAccountByName(name, found);
            // The reference path takes two steps, from name to key and from key to account; the
            // read by name must give the same record.
            std::unique_ptr<TZYRUserAccount> byKey = db->ReadAccount(db->AccountExists(name));
            QVERIFY(found && byName && byKey);
            QCOMPARE(byName->SaveToStringList(), byKey->SaveToStringList());
            QCOMPARE(byName->AccountID(), a->AccountID());
            QCOMPARE(byName->LastUsePC()->MachineID(), byKey->LastUsePC()->MachineID());
        }
        // A name shared by two rows, a name without its accent, which is a different name, and an
        // empty one: none of them may give an account.
        for (const QString &name : {QStringLiteral("twin"), QStringLiteral("elodie"), QString()}) {
            // Set to true beforehand so that the false seen afterwards is known to have been
            // written by the call.
            found = true;
            QVERIFY(!db->ReadAccountByName(name, found));
            QVERIFY2(!found, qPrintable(name));
        }
        QVERIFY(db->Close());
        found = true;
        QVERIFY(!db->ReadAccountByName(QStringLiteral("Élodie"), found));
        QVERIFY(!found);
    }

    // The group and workstation lists a login reads are kept between reads:
    // every way they can change, through the component or with SQL of the
    // console's own on its connection, is seen by the next read, and a
    // change rolled back is not.
    void loginReadSeesEditedLists_data() {
        // The word selects a branch of the test. One that matches no branch would change nothing,
        // and the last comparison of the test would then fail.
        QTest::addColumn<QString>("edit");
        QTest::newRow("group application added") << "AddGroupApplication";
        QTest::newRow("group game deleted") << "DeleteGroupGame";
        QTest::newRow("group updated") << "UpdateGroup";
        QTest::newRow("workstation application added") << "AddMachineApplication";
        QTest::newRow("workstation game deleted") << "DeleteMachineGame";
        QTest::newRow("workstation updated") << "UpdateMachine";
        QTest::newRow("application renamed") << "UpdateApplication";
        QTest::newRow("game renamed") << "UpdateGame";
        QTest::newRow("SQL: link added") << "sql insert";
        QTest::newRow("SQL: every link deleted") << "sql delete all";
        QTest::newRow("SQL: item renamed") << "sql update";
        QTest::newRow("SQL: item deleted") << "sql delete item";
        QTest::newRow("SQL: in a transaction") << "sql transaction";
        QTest::newRow("SQL: table made again") << "sql table made again";
        QTest::newRow("another component on the connection") << "other component";
        QTest::newRow("rolled back") << "rollback";
        QTest::newRow("savepoint rolled back") << "savepoint";
    }
    void loginReadSeesEditedLists() {
        QFETCH(QString, edit);
        quint32 apps[3], games[2];
        QVERIFY(NewAppsAndGames(db, QStringLiteral("d"), apps, games));
        const quint32 a1 = apps[0], a2 = apps[1], a3 = apps[2];
        const quint32 group = NewGroup(db, QStringLiteral("Clients"));
        // The group starts with the first program and both games, and the workstation gets the
        // second program and the second game. Each kind of link is thus present in both lists
        // before the edit.
        QVERIFY(db->AddGroupApplication(group, a1) && db->AddGroupGame(group, games[0]) &&
                db->AddGroupGame(group, games[1]));
        TZYRMachine pc;
        pc.SetMachineName(QStringLiteral("PC-01"));
        QVERIFY(db->AddMachine(&pc));
        const quint32 machine = pc.MachineID();
        QVERIFY(db->AddMachineApplication(machine, a2) && db->AddMachineGame(machine, games[1]));
        // Stored with a small é and read back below with a capital one, so the read by name also
        // has to fold accented letters.
        auto a = MakeAccount(QStringLiteral("léa"), group, QStringLiteral("q"));
        a->LastUsePC()->SetMachineID(machine);
        QVERIFY(db->AddAccount(a.get()));

        // Both lists as stored, and as the next login and the next reads of
        // the group and workstation give them.
        const auto same = [&]() -> bool {
            // Returns a bool because the Qt Test checks leave by a plain return, which a function
            // with a result cannot contain. The caller wraps it in QVERIFY.
            bool found = false;
            // The login read comes before the separate ones, so it is the first to meet whatever
            // was kept from before the edit.
            std::unique_ptr<TZYRUserAccount> r = db->ReadAccountByName(QStringLiteral("Léa"), found);
            std::unique_ptr<TZYRGroup> g = db->ReadGroup(group);
            std::unique_ptr<TZYRMachine> m = db->ReadMachine(machine);
            if (!r || !g || !m)
                return false;
            // The stored rows are read with SQL each time, so the expected lists follow the edit
            // and need no table of their own.
            const QStringList groupLinks = StoredLinks(db, QStringLiteral("tblGroups"), QStringLiteral("Group_ID"), group);
            const QStringList machineLinks =
                StoredLinks(db, QStringLiteral("tblMachines"), QStringLiteral("Machine_ID"), machine);
            const QStringList readGroup = Links(r->Group()->AllowedApplications(), r->Group()->AllowedGames());
            const QStringList readMachine = Links(r->LastUsePC()->Applications(), r->LastUsePC()->Games());
            if (readGroup != groupLinks || readMachine != machineLinks) {
                // QVERIFY would report no more than a false result; these lines show which of the
                // two lists is out of date and how.
                qWarning() << "group" << readGroup << "stored" << groupLinks;
                qWarning() << "workstation" << readMachine << "stored" << machineLinks;
                return false;
            }
            // The group and the workstation read alone must agree with the same rows, not just
            // with the login.
            return Links(g->AllowedApplications(), g->AllowedGames()) == groupLinks &&
                   Links(m->Applications(), m->Games()) == machineLinks;
        };
        QVERIFY(same());
        QVERIFY(same()); // the second time from memory
        // Kept so that the end of the test can tell whether the edit really changed the stored
        // lists.
        const QStringList before = StoredLinks(db, QStringLiteral("tblGroups"), QStringLiteral("Group_ID"), group) +
                                   StoredLinks(db, QStringLiteral("tblMachines"), QStringLiteral("Machine_ID"), machine);

        // Statements on this connection bypass the component's methods, so it has to notice their
        // effect by other means.
        TZYRSqlConnection &c = *db->ADOConnection();
        if (edit == QLatin1String("AddGroupApplication")) {
            QVERIFY(db->AddGroupApplication(group, a3));
        } else if (edit == QLatin1String("DeleteGroupGame")) {
            QVERIFY(db->DeleteGroupGame(group, games[0]));
        } else if (edit == QLatin1String("UpdateGroup")) {
            std::unique_ptr<TZYRGroup> g = db->ReadGroup(group);
            // Emptying the games and adding a program makes one update both remove and add: the
            // group ends with programs 1 and 2 and no game.
            g->AllowedGames()->Clear();
            auto *app = new TZYRApplication;
            app->SetApplicationID(a2);
            g->AllowedApplications()->Add(app);
            QVERIFY(db->UpdateGroup(g.get()));
        } else if (edit == QLatin1String("AddMachineApplication")) {
            QVERIFY(db->AddMachineApplication(machine, a3));
        } else if (edit == QLatin1String("DeleteMachineGame")) {
            // This was the workstation's single game, so its list of games must become empty and
            // not keep its last content.
            QVERIFY(db->DeleteMachineGame(machine, games[1]));
        } else if (edit == QLatin1String("UpdateMachine")) {
            std::unique_ptr<TZYRMachine> m = db->ReadMachine(machine);
            m->Applications()->Clear();
            QVERIFY(db->UpdateMachine(m.get()));
        } else if (edit == QLatin1String("UpdateApplication")) {
            std::unique_ptr<TZYRApplication> app = db->ReadApplication(a2);
            // The workstation links to this program. No link row changes, yet the name in its list
            // must, so watching the link tables alone would not be enough.
            app->SetApplicationName(QStringLiteral("Navigateur"));
            QVERIFY(db->UpdateApplication(app.get()));
        } else if (edit == QLatin1String("UpdateGame")) {
            std::unique_ptr<TZYRGame> game = db->ReadGame(games[1]);
            // This game is in both lists, and its description is part of what they carry, so group
            // and workstation must both be refreshed.
            game->SetDescription(QStringLiteral("autre"));
            QVERIFY(db->UpdateGame(game.get()));
        } else if (edit == QLatin1String("sql insert")) {
            // The values go in by position, the workstation's key first and the game's second.
            QCOMPARE(db->ExecuteSQLAction(QStringLiteral("INSERT INTO [tblMachines+Games] VALUES (%1, %2)")
                                              .arg(machine).arg(games[0])), 1u);
        } else if (edit == QLatin1String("sql delete all")) {
            // A deletion without condition, which the engine does in one step.
            QCOMPARE(db->ExecuteSQLAction(QStringLiteral("DELETE FROM [tblGroups+Games]")), 2u);
        } else if (edit == QLatin1String("sql update")) {
            // Without a condition the new name reaches both games, and so the lists of the group
            // and of the workstation.
            c.Execute(QStringLiteral("UPDATE tblGames SET GameName = 'Échecs'"));
        } else if (edit == QLatin1String("sql delete item")) {
            // The link row is left in place; the program must still vanish from the group's list
            // because its own row is gone.
            c.Execute(QStringLiteral("DELETE FROM tblApplications WHERE Application_ID = %1").arg(a1));
        } else if (edit == QLatin1String("sql table made again")) {
            // Dropped and made again empty, as a schema upgrade would.
            QString create;
            {
                // The inner block ends the query before the table is dropped: SQLite refuses to
                // drop a table while a statement on the connection is still running.
                TZYRSqlStatement text(c, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'tblGroups+Games'"));
                QVERIFY(text.Next());
                create = text.Text(0);
            }
            c.Execute(QStringLiteral("DROP TABLE [tblGroups+Games]"));
            c.Execute(create);
            // Makes sure that the stored text really made the table again and that it holds no
            // row. The games kept for the group must then be forgotten.
            QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM [tblGroups+Games]")), 0);
        } else if (edit == QLatin1String("sql transaction")) {
            // Read within the transaction that changes them, then committed.
            TZYRSqlTransaction transaction(c);
            // The read that follows runs on the same connection, so it must show the deletion
            // before it is committed.
            c.Execute(QStringLiteral("DELETE FROM [tblMachines+Applications]"));
            QVERIFY(same());
            // Once the commit is done, the checks at the end of the test have to give the same
            // lists again.
            transaction.Commit();
        } else if (edit == QLatin1String("other component")) {
            // It shares the connection but is a separate object, so the first component has to
            // notice a change made by methods that were not called on it.
            TZYRDataBase other;
            other.SetADOConnection(&c);
            QVERIFY(other.AddGroupApplication(group, a2));
        } else if (edit == QLatin1String("rollback") || edit == QLatin1String("savepoint")) {
            // In the "rollback" case nothing commits this transaction, so leaving the block undoes
            // the added link. The read inside the block has already seen that link and must not
            // leave it in memory.
            TZYRSqlTransaction transaction(c);
            if (edit == QLatin1String("savepoint")) {
                // The nested transaction ends with its block and without a commit, which takes
                // back the added link while the outer transaction stays open.
                TZYRSqlTransaction nested(c);
                QVERIFY(db->AddGroupApplication(group, a3));
                QVERIFY(same());
            } else {
                QVERIFY(db->AddGroupApplication(group, a3));
                QVERIFY(same());
            }
            // At this point the inner change has been undone and the outer transaction has not
            // ended: the read must already be without the link. The commit that follows then has
            // nothing of it to keep.
            if (edit == QLatin1String("savepoint")) {
                QVERIFY(same());
                transaction.Commit();
            }
        }
        // Done twice: the first call must notice the edit, the second must give the same from what
        // the first one kept.
        QVERIFY(same());
        QVERIFY(same());
        const QStringList after = StoredLinks(db, QStringLiteral("tblGroups"), QStringLiteral("Group_ID"), group) +
                                  StoredLinks(db, QStringLiteral("tblMachines"), QStringLiteral("Machine_ID"), machine);
        // The two cases that are undone must end with the lists they began with, and the others
        // with different ones. This catches an edit that had no effect, for which the comparisons
        // above would pass.
        const bool undone = edit == QLatin1String("rollback") || edit == QLatin1String("savepoint");
        QCOMPARE(after == before, undone);
    }

    // A group's program link removed by another writer of the file, a
    // second connection of this program or another process: the next login
    // read no longer grants it, and a read after it is kept again.
    void loginReadSeesOtherWriters_data() {
        QTest::addColumn<bool>("process");
        QTest::newRow("another connection") << false;
        QTest::newRow("another process") << true;
    }
    void loginReadSeesOtherWriters() {
        QFETCH(bool, process);
        quint32 apps[3], games[2];
        QVERIFY(NewAppsAndGames(db, QStringLiteral("d"), apps, games));
        const quint32 group = NewGroup(db, QStringLiteral("Clients"));
        // Two links are stored so that one is left after the removal: an empty list could also
        // come from a read that failed.
        QVERIFY(db->AddGroupApplication(group, apps[0]) && db->AddGroupApplication(group, apps[1]));
        // The account is a temporary that lives until the end of this statement, which is long
        // enough because AddAccount has finished with it by then.
        QVERIFY(db->AddAccount(MakeAccount(QStringLiteral("léa"), group, QStringLiteral("q")).get()));
        // Gives what a login would grant. If the account cannot be read the list holds "?", which
        // matches neither the expected two links nor the remaining one.
        const auto granted = [&]() -> QStringList {
            bool found = false;
            std::unique_ptr<TZYRUserAccount> r = db->ReadAccountByName(QStringLiteral("léa"), found);
            return r ? Links(r->Group()->AllowedApplications(), r->Group()->AllowedGames()) : QStringList{"?"};
        };
        const QStringList before = granted();
        QCOMPARE(before.size(), 2);
        QCOMPARE(granted(), before); // from memory

        if (process) {
            QProcess tool;
            // Starts this same test program again; its main recognises the option and does the
            // removal instead of running the tests. Whatever the first process tracks on its own
            // connection cannot see that write.
            tool.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--remove-group-application"), t->FileName(), QString::number(group),
                        QString::number(apps[0])});
            // Waits two minutes at most, so a helper that hangs fails the test instead of stopping
            // the whole run.
            QVERIFY(tool.waitForFinished(120000));
            QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
            // The helper ends with 0 only when it removed exactly one row, so the read below is
            // known to follow a real change.
            QCOMPARE(tool.exitCode(), 0);
        } else {
            // A connection of its own on the same file, closed at the end of the block. The
            // component's connection takes no part in the deletion.
            TZYRSqlConnection other;
            other.Open(t->FileName(), t->Password());
            QCOMPARE(other.Execute(QStringLiteral("DELETE FROM [tblGroups+Applications] WHERE Group_ID = %1 "
                                                  "AND Application_ID = %2").arg(group).arg(apps[0])), 1u);
        }
        const QStringList after = granted();
        // The first link is the one removed, so what was second before must now stand alone, its
        // text unchanged.
        QCOMPARE(after, QStringList{before.at(1)});
        QCOMPARE(after, StoredLinks(db, QStringLiteral("tblGroups"), QStringLiteral("Group_ID"), group));
        QCOMPARE(granted(), after);
    }

    void addAccountRefusals() {
        const quint32 group = NewGroup(db, QStringLiteral("Clients"));
        auto first = MakeAccount(QStringLiteral("bob"), group, QStringLiteral("q"));
        QVERIFY(db->AddAccount(first.get()));
        // A taken name, letter case aside: refused, the record carrying the stored ID.
        auto taken = MakeAccount(QStringLiteral("BOB"), group, QStringLiteral("q"));
        QVERIFY(!db->AddAccount(taken.get()));
        QCOMPARE(taken->AccountID(), first->AccountID());
        // An empty name, plain spaces, and a mix of tab, space and no-break space: blanks beyond
        // the ordinary space count as no name too.
        for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t \u00a0")}) {
            auto noName = MakeAccount(blank, group, QStringLiteral("q"));
            QVERIFY2(!db->AddAccount(noName.get()), qPrintable(blank));
        }
        QVERIFY(!db->AddAccount(nullptr));
        // A group found neither by name nor by ID.
        auto noGroup = MakeAccount(QStringLiteral("carl"), group + 5, QStringLiteral("q"));
        QVERIFY(!db->AddAccount(noGroup.get()));
        // No question text: the question cannot be stored, nor the account.
        auto noQuestion = MakeAccount(QStringLiteral("dan"), group, QString());
        QVERIFY(!db->AddAccount(noQuestion.get()));
        // Just the first account was stored: the refusals above left no row behind.
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblAccounts")), 1);
        // A group found by its name: the record's group ID is what is stored.
        auto byName = MakeAccount(QStringLiteral("eve"), group, QStringLiteral("q"));
        // The record now carries a group name in other letter case beside the key; both lead to
        // the same group.
        byName->Group()->SetGroupName(QStringLiteral("CLIENTS"));
        QVERIFY(db->AddAccount(byName.get()));
        QCOMPARE(Count(db, QStringLiteral("SELECT \"Group\" FROM tblAccounts WHERE AccountName = 'eve'")), group);
    }

    void duplicatedNamesAreNotFound() {
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblAccounts (AccountName) VALUES ('twin'), ('Twin')"));
        // With two rows for the name, the lookup cannot say which one is meant and gives 0, the
        // same answer as for a name not stored.
        QCOMPARE(db->AccountExists(QStringLiteral("twin")), 0u);
        auto third = MakeAccount(QStringLiteral("twin"), NewGroup(db, QStringLiteral("g")), QStringLiteral("q"));
        // As a result the name passes for a free one and a third row is accepted; the count below
        // finds all three because the column compares without regard to case.
        QVERIFY(db->AddAccount(third.get()));
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblAccounts WHERE AccountName = 'TWIN'")), 3);
    }

    void secretQuestionOfNewAccount() {
        const quint32 group = NewGroup(db, QStringLiteral("g"));
        TZYRSecretQuestion stored;
        stored.SetQuestion(QStringLiteral("Ville de naissance ?"));
        QVERIFY(db->AddSecretQuestion(&stored));
        // A known text under another ID: the stored question is taken over.
        auto a = MakeAccount(QStringLiteral("a"), group, QStringLiteral("VILLE DE NAISSANCE ?"));
        // No question is stored under 77. The text decides, so the key in the record is replaced
        // by that of the stored question.
        a->SecretQuestion()->SetSecretQuestionID(77);
        QVERIFY(db->AddAccount(a.get()));
        QCOMPARE(a->SecretQuestion()->SecretQuestionID(), stored.SecretQuestionID());
        // The record also takes over the stored spelling in place of the capitals given by the
        // caller.
        QCOMPARE(a->SecretQuestion()->Question(), QStringLiteral("Ville de naissance ?"));
        // A new text is stored first.
        auto b = MakeAccount(QStringLiteral("b"), group, QStringLiteral("Plat préféré ?"));
        QVERIFY(db->AddAccount(b.get()));
        // The key in the record has to be that of the row just written, since it is what the
        // account refers to.
        QCOMPARE(db->SecretQuestionExists(QStringLiteral("Plat préféré ?")), b->SecretQuestion()->SecretQuestionID());
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblSecretQuestions")), 2);
        // The question and the account are stored together or not at all.
        db->ExecuteSQLAction(QStringLiteral(
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON tblAccounts BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // The question is new, so it is written before the account's row meets the trigger that
        // refuses it. The trigger is temporary and belongs to this connection alone.
        auto c = MakeAccount(QStringLiteral("c"), group, QStringLiteral("Couleur ?"));
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, db->AddAccount(c.get()));
        // Still the two questions from above: the third was taken back together with the refused
        // account.
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblSecretQuestions")), 2);
        // The records in memory must not keep keys of rows that were rolled back, or a later
        // update would aim at rows that do not exist.
        QCOMPARE(c->AccountID(), 0u);
        QCOMPARE(c->SecretQuestion()->SecretQuestionID(), 0u);
        // A transaction left open would swallow the writes that follow on this connection.
        QVERIFY(!db->ADOConnection()->InTransaction());
    }

    void updateAccount() {
        const quint32 g1 = NewGroup(db, QStringLiteral("g1"));
        const quint32 g2 = NewGroup(db, QStringLiteral("g2"));
        auto a = MakeAccount(QStringLiteral("bob"), g1, QStringLiteral("q"));
        QVERIFY(db->AddAccount(a.get()));
        // Changed in the record on purpose, to show that the update leaves the stored name alone.
        a->SetAccountName(QStringLiteral("renamed"));
        a->SetCredit(10);
        a->SetCreditTotal(500);
        a->SetDeletedFlag(true);
        a->SetPhone(QStringLiteral("l'autre"));
        a->Group()->SetGroupID(g2);
        a->LastUsePC()->SetMachineID(4);
        // One minute later, at 10:31:15, so the date of the update can be told from the creation
        // date.
        db->SetClock([] { return c_Now.addSecs(60); });
        QVERIFY(db->UpdateAccount(a.get()));
        // The update also puts its date into the caller's record, which then agrees with the row.
        QCOMPARE(a->LastUpdateDate(), c_Now.addSecs(60));
        std::unique_ptr<TZYRUserAccount> r(db->ReadAccount(a->AccountID()));
        QCOMPARE(r->AccountName(), QStringLiteral("bob")); // never changed by an update
        QCOMPARE(r->Credit(), 10u);
        QCOMPARE(r->CreditTotal(), 500u);
        QVERIFY(r->DeletedFlag());
        QCOMPARE(r->Phone(), QStringLiteral("l'autre"));
        QCOMPARE(r->Group()->GroupName(), QStringLiteral("g2"));
        QCOMPARE(r->LastUsePC()->MachineID(), 4u); // kept though no such workstation
        QCOMPARE(r->LastUpdateDate(), c_Now.addSecs(60));
        QCOMPARE(r->CreationDate(), c_Now);

        // Key 0, a key without a row and a null record are refused with false and raise nothing.
        TZYRUserAccount gone;
        QVERIFY(!db->UpdateAccount(&gone));
        gone.SetAccountID(999);
        QVERIFY(!db->UpdateAccount(&gone));
        QVERIFY(!db->UpdateAccount(nullptr));
    }

    // Each writer writes only its columns: the rest of the row keeps what
    // others wrote since the record was read.
    void updateAccountFields_data() {
        // The flags are passed as a plain int and turned back into the flag type in the test. The
        // second column lists the database columns that must change; LastUpdateDate is left out of
        // it because it is handled apart.
        QTest::addColumn<int>("fields");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("session's credit and use")
            << int(c_AccountUseFields)
            << QStringList{"Credit", "CreditTotal", "LastUseDate", "LastUseTime", "LastUsePC"};
        QTest::newRow("a phone number") << int(afPhone) << QStringList{"Phone"};
        QTest::newRow("a password") << int(afAccountPassword) << QStringList{"AccountPassword"};
        QTest::newRow("validity and state") << int(afDaysAllowed | afActive) << QStringList{"DaysAllowed", "Active"};
        // An empty choice still succeeds and still sets the update date, while the other columns
        // stay as they are.
        QTest::newRow("nothing") << 0 << QStringList{};
        // Even the full choice leaves out the account's name, key and creation date: the test
        // changes the name in the record and expects the column to stay.
        QTest::newRow("everything") << int(c_AllAccountFields)
                                    << QStringList{"AccountPassword", "Active", "Credit", "CreditTotal", "DaysAllowed",
                                                   "DeletedFlag", "Description", "Email", "FirstName", "LastUseDate",
                                                   "LastUseTime", "Old", "Phone", "Pseudo", "SecondName",
                                                   "SecretAnswer", "Sex", "Group", "LastUsePC", "SecretQuestion"};
    }
    void updateAccountFields() {
        QFETCH(int, fields);
        QFETCH(QStringList, written);
        const quint32 g1 = NewGroup(db, QStringLiteral("g1"));
        const quint32 g2 = NewGroup(db, QStringLiteral("g2"));
        auto a = MakeAccount(QStringLiteral("bob"), g1, QStringLiteral("q"));
        QVERIFY(db->AddAccount(a.get()));
        // Reads the row as a map from column name to text, bypassing the component, so a column
        // added to the table later is compared without a change here.
        auto row = [this, &a]() {
            TZYRSqlStatement st(*db->ADOConnection(), QStringLiteral("SELECT * FROM tblAccounts WHERE Account_ID = :id"));
            st.Bind(":id", a->AccountID());
            QMap<QString, QString> values;
            if (st.Next())
                for (int i = 0; i < st.ColumnCount(); ++i)
                    values.insert(st.ColumnName(i), st.Text(i));
            return values;
        };
        const QMap<QString, QString> before = row();
        // Every field of the record changed; only the chosen ones reach the row.
        TZYRSecretQuestion other;
        other.SetQuestion(QStringLiteral("autre ?"));
        // Stored so that the account can refer to a second question that really exists.
        QVERIFY(db->AddSecretQuestion(&other));
        a->SetAccountName(QStringLiteral("renamed"));
        // Each new value has to differ from the one MakeAccount and AddAccount left in the row.
        // One that was equal would look like a column not written and fail the comparison below.
        a->SetAccountPassword(QStringLiteral("neuf"));
        a->SetActive(false);
        a->SetCredit(1800);
        // The row holds 0 at this point, not the 99 of MakeAccount, because AddAccount resets the
        // total.
        a->SetCreditTotal(7200);
        a->SetDaysAllowed(-1);
        a->SetDeletedFlag(true);
        a->SetDescription(QStringLiteral("d2"));
        a->SetEmail(QStringLiteral("e2"));
        a->SetFirstName(QStringLiteral("f2"));
        a->SetLastUseDate(c_Now.addSecs(30));
        a->SetLastUseTime(600);
        a->SetOld(7);
        a->SetPhone(QStringLiteral("0607"));
        a->SetPseudo(QStringLiteral("p2"));
        a->SetSecondName(QStringLiteral("s2"));
        a->SetSecretAnswer(QStringLiteral("a2"));
        a->SetSex(sFemale);
        a->Group()->SetGroupID(g2);
        a->LastUsePC()->SetMachineID(9);
        a->SecretQuestion()->SetSecretQuestionID(other.SecretQuestionID());
        db->SetClock([] { return c_Now.addSecs(60); });
        QVERIFY(db->UpdateAccountFields(a.get(), TZYRAccountFields::fromInt(fields)));
        const QMap<QString, QString> after = row();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // Written whatever the choice of fields, so it cannot follow the rule checked for the
            // others; its value is tested after the loop.
            if (it.key() == QLatin1String("LastUpdateDate"))
                continue;
            // Checks both directions at once: a column must have changed exactly when it is
            // listed. For the phone case '0102' becomes '0607' and is listed, while Credit stays
            // 3600 although the record says 1800.
            QVERIFY2((after.value(it.key()) != it.value()) == written.contains(it.key()), qPrintable(it.key()));
        }
        QCOMPARE(a->LastUpdateDate(), c_Now.addSecs(60));
        // A row gone: nothing written, false.
        QVERIFY(db->DeleteAccount(a->AccountID(), false));
        QVERIFY(!db->UpdateAccountFields(a.get(), TZYRAccountFields::fromInt(fields)));
    }

    void deleteAccount() {
        const quint32 group = NewGroup(db, QStringLiteral("g"));
        auto a = MakeAccount(QStringLiteral("bob"), group, QStringLiteral("q"));
        QVERIFY(db->AddAccount(a.get()));
        // With true the account is only flagged as deleted: its row remains and can still be read.
        QVERIFY(db->DeleteAccount(a->AccountID(), true));
        std::unique_ptr<TZYRUserAccount> r(db->ReadAccount(a->AccountID()));
        QVERIFY(r);
        QVERIFY(r->DeletedFlag());
        // In this form the second argument asks for the record to be cleared and the third for
        // flagging instead of removal. Here the row goes and the record is emptied.
        QVERIFY(db->DeleteAccount(a.get(), true, false));
        QCOMPARE(a->AccountID(), 0u);
        QVERIFY(a->AccountName().isEmpty());
        // The key is taken from r because the record in a was just cleared.
        QVERIFY(!db->AccountExists(r->AccountID()));
        QVERIFY(!db->DeleteAccount(r->AccountID(), false));
        // Clearing is asked for again, but there is no row left to delete, so the call fails and
        // must leave the record as it is.
        QVERIFY(!db->DeleteAccount(r.get(), true, true));
        QCOMPARE(r->AccountName(), QStringLiteral("bob")); // not cleared on failure
    }

    void groupsWithLinks() {
        const quint32 a1 = NewApp(db, QStringLiteral("a1"));
        const quint32 a2 = NewApp(db, QStringLiteral("a2"));
        const quint32 a3 = NewApp(db, QStringLiteral("a3"));
        TZYRGame game;
        game.SetGameName(QStringLiteral("g"));
        game.SetCommandLine(QStringLiteral("g.exe"));
        QVERIFY(db->AddGame(&game));

        TZYRGroup g;
        g.SetGroupName(QStringLiteral("L'équipe"));
        g.SetGroupDescription(QStringLiteral("d"));
        g.SetAutoCredit(1800);
        g.SetIncrementalCredit(true);
        g.SetAuthorisations(TZYRUserRights {urOpenServer, urBonus});
        for (quint32 id : {a2, 99u}) { // 99 is not stored: left out
            auto *a = new TZYRApplication;
            a->SetApplicationID(id);
            g.AllowedApplications()->Add(a);
        }
        auto *gg = new TZYRGame;
        gg->SetGameID(game.GameID());
        g.AllowedGames()->Add(gg);
        QVERIFY(db->AddGroup(&g));
        QVERIFY(g.GroupID() != 0);
        // Refreshed from the stored row: the rights were not written by AddGroup.
        QCOMPARE(g.Authorisations().ToInteger(), 1u);
        // Two programs were put in the list and one of them is not stored, so a single link
        // remains. Its name was read from the program's row, as the caller gave no more than the
        // key.
        QCOMPARE(g.AllowedApplications()->Count(), 1);
        QCOMPARE(g.AllowedApplications()->Application(0)->ApplicationName(), QStringLiteral("a2"));
        QCOMPARE(g.AllowedGames()->Count(), 1);
        QCOMPARE(db->GroupExists(QStringLiteral("L'équipe")), g.GroupID());
        QCOMPARE(db->GroupExists(QStringLiteral("l'équipe")), g.GroupID());
        // The match covers the whole name, so its first letter finds nothing.
        QCOMPARE(db->GroupExists(QStringLiteral("L")), 0u);

        TZYRGroup same;
        // The same name with a small first letter is refused as already taken; the empty name that
        // follows is refused as well.
        same.SetGroupName(QStringLiteral("l'équipe"));
        QVERIFY(!db->AddGroup(&same));
        same.SetGroupName(QString());
        QVERIFY(!db->AddGroup(&same));

        // Update: rights written, exactly the three applications afterwards.
        g.SetAuthorisations(TZYRUserRights {urOpenServer, urBonus});
        // Program 2 is already linked. The update must replace the stored links with the new list,
        // giving 3 rows; adding to them would give 4.
        g.AllowedApplications()->Clear();
        for (quint32 id : {a3, a1, a2}) {
            auto *a = new TZYRApplication;
            a->SetApplicationID(id);
            g.AllowedApplications()->Add(a);
        }
        QVERIFY(db->UpdateGroup(&g));
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM [tblGroups+Applications] WHERE Group_ID = %1")
                               .arg(g.GroupID())),
                 3);
        std::unique_ptr<TZYRGroup> r(db->ReadGroup(g.GroupID()));
        QVERIFY(r);
        QCOMPARE(r->GroupName(), QStringLiteral("L'équipe"));
        QCOMPARE(r->AutoCredit(), 1800u);
        QVERIFY(r->IncrementalCredit());
        QCOMPARE(r->Authorisations(), (TZYRUserRights {urOpenServer, urBonus}));
        QCOMPARE(r->AllowedApplications()->Count(), 3);
        // The first link is the one written first, though its key is the highest of the three.
        QCOMPARE(r->AllowedApplications()->Application(0)->ApplicationID(), a3);
        QCOMPARE(r->AllowedGames()->Count(), 1);
        // A link to an application deleted meanwhile is skipped.
        db->ExecuteSQLAction(QStringLiteral("DELETE FROM tblApplications WHERE Application_ID = %1").arg(a1));
        r = db->ReadGroup(g.GroupID());
        QCOMPARE(r->AllowedApplications()->Count(), 2);

        TZYRGroup gone;
        // No group has this key, so the update must give false instead of storing a new one.
        gone.SetGroupID(999);
        QVERIFY(!db->UpdateGroup(&gone));
        QVERIFY(!db->ReadGroup(999));
    }

    void groupWrittenAllOrNothing() {
        const quint32 app = NewApp(db, QStringLiteral("a"));
        db->ExecuteSQLAction(QStringLiteral(
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON [tblGroups+Applications] "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        TZYRGroup g;
        g.SetGroupName(QStringLiteral("g"));
        auto *a = new TZYRApplication;
        // The program exists, so its link is not left out and the insertion really reaches the
        // trigger that refuses it.
        a->SetApplicationID(app);
        g.AllowedApplications()->Add(a);
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, db->AddGroup(&g));
        // The group's row was written before its links and must be taken back with them, and the
        // record must not keep a key.
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblGroups")), 0);
        QCOMPARE(g.GroupID(), 0u);
    }

    void deleteGroup() {
        const quint32 keep = NewGroup(db, QStringLiteral("keep"));
        const quint32 gone = NewGroup(db, QStringLiteral("gone"));
        const quint32 app = NewApp(db, QStringLiteral("a"));
        QVERIFY(db->AddGroupApplication(gone, app));
        auto a = MakeAccount(QStringLiteral("a"), gone, QStringLiteral("q"));
        // An account in the other group shows that deleting a group does not reach beyond its own
        // accounts.
        auto b = MakeAccount(QStringLiteral("b"), keep, QStringLiteral("q"));
        QVERIFY(db->AddAccount(a.get()));
        QVERIFY(db->AddAccount(b.get()));
        QVERIFY(db->DeleteGroup(gone));
        // The second deletion finds no row and says so with false.
        QVERIFY(!db->DeleteGroup(gone));
        // The accounts of the deleted group are removed with it, not flagged or left without a
        // group.
        QVERIFY(!db->AccountExists(a->AccountID()));
        QVERIFY(db->AccountExists(b->AccountID()));
        // The group's link rows stay.
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM [tblGroups+Applications]")), 1);
    }

    void groupLinksAndAuthorisations() {
        const quint32 group = NewGroup(db, QStringLiteral("g"));
        const quint32 app = NewApp(db, QStringLiteral("a"));
        QVERIFY(db->AddGroupApplication(group, app));
        // A link exists once at most: adding it again is refused and does not raise.
        QVERIFY(!db->AddGroupApplication(group, app));
        // Both ends of a link must be stored rows; an unknown group is tried here, an unknown
        // program next.
        QVERIFY(!db->AddGroupApplication(group + 1, app));
        QVERIFY(!db->AddGroupApplication(group, app + 1));
        QVERIFY(db->GroupApplicationExists(group, app));
        QVERIFY(db->DeleteGroupApplication(group, app));
        QVERIFY(!db->DeleteGroupApplication(group, app));
        QVERIFY(!db->GroupGameExists(group, 0));

        TZYRAuthorisation auth;
        auth.SetAuthorisationName(QStringLiteral("Imprimer"));
        auth.SetDescription(QStringLiteral("Accès à l'imprimante"));
        QVERIFY(db->AddAuthorisation(&auth));
        TZYRGroupAuthorisation ga;
        ga.SetGroupID(group);
        // Only the key of the authorisation is set; its name and description come from the stored
        // row when the link is read.
        ga.Authorisation()->SetAuthorisationID(auth.AuthorisationID());
        ga.SetValue(true);
        ga.SetValueEx(QStringLiteral("l'extra"));
        QVERIFY(!db->UpdateGroupAuthorisation(&ga)); // no row yet
        QVERIFY(db->AddGroupAuthorisation(&ga));
        QVERIFY(!db->AddGroupAuthorisation(&ga));
        QVERIFY(db->GroupAuthorisationExists(group, auth.AuthorisationID()));
        std::unique_ptr<TZYRGroupAuthorisation> r;
        // The order of the keys is reversed here: the authorisation comes first and the group
        // second, while the calls that check and delete take the group first. Both are plain
        // numbers, so the compiler does not notice a swap.
        QVERIFY(db->ReadGroupAuthorisation(auth.AuthorisationID(), group, r));
        QCOMPARE(r->GroupID(), group);
        QVERIFY(r->Value());
        QCOMPARE(r->ValueEx(), QStringLiteral("l'extra"));
        QCOMPARE(r->Authorisation()->AuthorisationName(), QStringLiteral("Imprimer"));
        QCOMPARE(r->Authorisation()->Description(), QStringLiteral("Accès à l'imprimante"));
        ga.SetValue(false);
        // An empty text has to replace the stored one, not be taken as "leave unchanged".
        ga.SetValueEx(QString());
        QVERIFY(db->UpdateGroupAuthorisation(&ga));
        r = db->ReadGroupAuthorisation(auth.AuthorisationID(), group);
        QVERIFY(!r->Value());
        QVERIFY(r->ValueEx().isEmpty());
        QVERIFY(!db->ReadGroupAuthorisation(auth.AuthorisationID(), group + 1));
        QVERIFY(db->DeleteGroupAuthorisation(group, auth.AuthorisationID()));
        QVERIFY(!db->DeleteGroupAuthorisation(group, auth.AuthorisationID()));
        // The group's link was just deleted, so this refusal comes from the authorisation's key
        // having no row and not from a duplicate.
        ga.Authorisation()->SetAuthorisationID(auth.AuthorisationID() + 1);
        QVERIFY(!db->AddGroupAuthorisation(&ga)); // no such authorisation
    }

    void secretQuestions() {
        TZYRSecretQuestion q;
        q.SetQuestion(QStringLiteral("L'école ?"));
        QVERIFY(db->AddSecretQuestion(&q));
        TZYRSecretQuestion again;
        again.SetQuestion(QStringLiteral("l'école ?"));
        QVERIFY(!db->AddSecretQuestion(&again));
        // Although the add is refused, the record receives the key of the stored question, so the
        // caller can go on with that one.
        QCOMPARE(again.SecretQuestionID(), q.SecretQuestionID());
        QVERIFY(db->SecretQuestionExists(q.SecretQuestionID()));
        QVERIFY(!db->SecretQuestionExists(0u));
        std::unique_ptr<TZYRSecretQuestion> r;
        QVERIFY(db->ReadSecretQuestion(q.SecretQuestionID(), r));
        QCOMPARE(r->Question(), QStringLiteral("L'école ?"));
        QVERIFY(!db->ReadSecretQuestion(0, r));
    }

    void closedDatabaseGivesFailureValues() {
        QVERIFY(db->Close());
        // A complete account, so that the refusals below come from the closed database and not
        // from a missing name or question.
        auto a = MakeAccount(QStringLiteral("a"), 1, QStringLiteral("q"));
        TZYRGroup g;
        g.SetGroupName(QStringLiteral("g"));
        QCOMPARE(db->AccountExists(QStringLiteral("a")), 0u);
        QVERIFY(!db->AddAccount(a.get()));
        QVERIFY(!db->ReadAccount(1));
        QVERIFY(!db->UpdateAccount(a.get()));
        QVERIFY(!db->DeleteAccount(1, true));
        QVERIFY(!db->AddGroup(&g));
        QCOMPARE(db->GroupExists(QStringLiteral("g")), 0u);
        QVERIFY(!db->DeleteGroup(1));
        QVERIFY(!db->ReadGroup(1));
        QVERIFY(!db->AddGroupApplication(1, 1));
        QCOMPARE(db->SecretQuestionExists(QStringLiteral("q")), 0u);
        QVERIFY(!db->ReadGroupAuthorisation(1, 1));
    }
};

// "--remove-group-application <file> <group> <application>": the second
// process of loginReadSeesOtherWriters, which removes one link of the test
// database and ends.
int main(int argc, char **argv) {
    // Created before anything else because the list of arguments and the program's own path, which
    // the two-process test needs, are taken from it.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Five arguments counting the program's own name. Anything else goes on to Qt Test, so its
    // usual options keep working.
    if (args.size() == 5 && args.at(1) == QLatin1String("--remove-group-application")) {
        try {
            TZYRSqlConnection c;
            // The password is not passed along: the helper assumes the fixture's default, so the
            // calling test has to create its database with that one.
            c.Open(args.at(2), TZYRTestDatabase::c_DefaultPassword);
            TZYRSqlStatement st(c, QStringLiteral("DELETE FROM [tblGroups+Applications] "
                                                  "WHERE Group_ID = :g AND Application_ID = :a"));
            st.Bind(":g", args.at(3).toUInt()).Bind(":a", args.at(4).toUInt());
            // Exit code 0 stands for exactly one link removed and 1 for any other number, which
            // the calling test treats as a failure.
            return st.Exec() == 1 ? 0 : 1;
        } catch (const std::exception &) {
            // An exception leaving main would end the process abnormally; code 2 lets the calling
            // test tell an error from a link that was not found.
            return 2;
        }
    }
    // The tests are started by hand, since the ready-made main of Qt Test leaves no room for the
    // helper option.
    TestDataBaseAccounts test;
    // Tells Qt Test where the source file lies, as its own main macros do.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_databaseaccounts.moc"
