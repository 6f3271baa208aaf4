// Tickets, hour formulas and products in the database.
#include <QtTest>

#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRTestDatabase.h"
#include "ZYRUserTicket.h"

namespace {

// Exercises the ticket, hour formula and product calls of the database layer against a real test
// database, checking both what they return and which rows they leave. Before every test, and every
// row of a data-driven one, init() builds a database holding one account, one group and one hour
// formula; their IDs are kept in members the tests compare with. MakeTicket() builds tickets that
// name that group and formula, so AddTicket can resolve them. Raw SQL is used to read rows
// directly or to create states the tests do not get through the class's own calls.
const QDateTime c_Now(QDate(2027, 1, 5), QTime(10, 30, 15));

// Gives the first column of the first row as a number, so it reads a single value such as an owner
// ID as well as a count(*). A query without rows gives -1, which cannot be mistaken for a count of
// 0.
qint64 Count(TZYRDataBase *db, const QString &aSql) {
    TZYRSqlStatement st(*db->ADOConnection(), aSql);
    return st.Next() ? st.Int64(0) : -1;
}

} // namespace

class TestDataBaseTickets : public QObject {
    Q_OBJECT

    std::unique_ptr<TZYRTestDatabase> t;
    // Borrowed from t. cleanup() destroys t without clearing this pointer, so it is usable only
    // between init() and cleanup().
    TZYRDataBase *db = nullptr;
    quint32 owner = 0, group = 0, formula = 0;

    // The group and the formula are given by name only, and both names must match what init()
    // stored or AddTicket refuses the ticket. The numbers are arbitrary but differ from one
    // another, so a value written to the wrong column shows when it is read back. Nothing is
    // stored here; the caller passes the object to AddTicket.
    std::unique_ptr<TZYRUserTicket> MakeTicket(const QString &aCode) {
        auto ticket = std::make_unique<TZYRUserTicket>();
        ticket->SetCode(aCode);
        ticket->SetCost(500);
        ticket->SetCredit(3600);
        ticket->SetDaysAllowed(30);
        ticket->SetLastUseTime(5);
        ticket->SetActive(true);     // not written by AddTicket
        ticket->SetPrintFlag(true);  // idem
        // The apostrophe here, like the one in the formula's name, would end an SQL string literal
        // early if the name were pasted unescaped into a statement.
        ticket->Group()->SetGroupName(QStringLiteral("Ticket's"));
        ticket->SetHourFormulaName(QStringLiteral("Semaine l'après-midi"));
        return ticket;
    }

private Q_SLOTS:
    // QtTest calls this before each data row too, so counts and IDs start afresh: a test may rely
    // on exactly one formula and no ticket being there.
    void init() {
        t = std::make_unique<TZYRTestDatabase>();
        QVERIFY(t->IsValid());
        db = t->DataBase();
        // A fixed clock lets addAndReadTicket() compare the creation date with an exact value.
        db->SetClock([] { return c_Now; });
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblAccounts (AccountName) VALUES ('cashier')"));
        owner = db->AccountExists(QStringLiteral("cashier"));
        TZYRGroup g;
        g.SetGroupName(QStringLiteral("Ticket's"));
        QVERIFY(db->AddGroup(&g));
        // AddGroup puts the new ID into the object it is given, unlike AddTicket, which does so
        // only when its last argument asks for it.
        group = g.GroupID();
        formula = db->AddHourFormula(QStringLiteral("Semaine l'après-midi"), 1, 8, 6, 22);
        QVERIFY(formula != 0);
    }
    void cleanup() { t.reset(); }

    // Most rows break one rule at a time around the accepted limits: a name of 1 to 20 characters,
    // days 1 to 7, hours 0 to 23. In the last row the name differs from the stored one in its
    // unaccented letters only; the è is the same in both, so the row says nothing about the case
    // of accented letters.
    void hourFormulaChecks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("startDay");
        QTest::addColumn<int>("startHour");
        QTest::addColumn<int>("endDay");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("limits") << QStringLiteral("Tout") << 1 << 0 << 7 << 23 << true;
        QTest::newRow("20 characters") << QString(20, QLatin1Char('n')) << 1 << 0 << 7 << 23 << true;
        QTest::newRow("21 characters") << QString(21, QLatin1Char('n')) << 1 << 0 << 7 << 23 << false;
        QTest::newRow("empty name") << QString() << 1 << 0 << 7 << 23 << false;
        QTest::newRow("day 0") << QStringLiteral("x") << 0 << 0 << 7 << 23 << false;
        QTest::newRow("day 8") << QStringLiteral("x") << 1 << 0 << 8 << 23 << false;
        QTest::newRow("start hour 24") << QStringLiteral("x") << 1 << 24 << 7 << 23 << false;
        QTest::newRow("end hour 24") << QStringLiteral("x") << 1 << 0 << 7 << 24 << false;
        QTest::newRow("negative hour") << QStringLiteral("x") << 1 << -1 << 7 << 23 << false;
        QTest::newRow("name taken") << QStringLiteral("SEMAINE L'APRèS-MIDI") << 1 << 0 << 7 << 23 << false;
    }
    // Tries the row's values as a new formula, then as an update of the formula from init(). The
    // two can differ: a bad name stops the add but not the update.
    void hourFormulaChecks() {
        QFETCH(QString, name);
        QFETCH(int, startDay);
        QFETCH(int, startHour);
        QFETCH(int, endDay);
        QFETCH(int, endHour);
        QFETCH(bool, accepted);
        const quint32 id = db->AddHourFormula(name, startDay, startHour, endDay, endHour);
        QCOMPARE(id != 0, accepted);
        // Counts the rows as well, so an add that reports a refusal but still inserts is caught.
        // The 1 is the formula from init().
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblHourFormulas")), accepted ? 2 : 1);
        // Updates check the same days and hours.
        const bool valuesValid = startDay >= 1 && startDay <= 7 && endDay >= 1 && endDay <= 7 && startHour >= 0 &&
                                 startHour <= 23 && endHour >= 0 && endHour <= 23;
        // The update goes to the stored formula, not to the row's name. For "21 characters" the
        // add is refused, yet days 1 to 7 and hours 0 to 23 are valid, so the update must succeed.
        QCOMPARE(db->UpdateHourFormula(QStringLiteral("Semaine l'après-midi"), startDay, startHour, endDay, endHour),
                 valuesValid);
    }

    void hourFormulaReadUpdateDelete() {
        // Values that no lookup here should give, so the zeros expected further down prove that
        // the call wrote its outputs.
        quint32 id = 99;
        qint32 value = -1;
        QVERIFY(db->ReadHourFormula(QStringLiteral("semaine L'après-midi"), id, value));
        QCOMPARE(id, formula);
        // The expected value holds all four limits in one number: start day + 8 * start hour + 256
        // * end day + 2048 * end hour. For 1, 8, 6, 22 that is 1 + 64 + 1536 + 45056 = 46657.
        QCOMPARE(value, 46657); // Monday 08h to Saturday 22h
        // An unknown name is not a failure: the call returns true with ID 0 and value 0. Callers
        // must test the ID, not only the result. An empty name, by contrast, returns false.
        QVERIFY(db->ReadHourFormula(QStringLiteral("none"), id, value));
        QCOMPARE(id, 0u);
        QCOMPARE(value, 0);
        QVERIFY(!db->ReadHourFormula(QString(), id, value));
        QString name; // an empty name variable: still read by ID
        QVERIFY(db->ReadHourFormula(formula, name, value));
        QCOMPARE(name, QStringLiteral("Semaine l'après-midi"));
        QCOMPARE(value, 46657);
        // An unknown ID follows the same rule as an unknown name: true, with an empty name as the
        // sign that nothing was found.
        QVERIFY(db->ReadHourFormula(formula + 5, name, value));
        QVERIFY(name.isEmpty());

        // Unlike a read, an update of a name that is not stored returns false.
        QVERIFY(!db->UpdateHourFormula(QStringLiteral("none"), 1, 0, 7, 23));
        QVERIFY(db->UpdateHourFormula(QStringLiteral("Semaine l'après-midi"), 1, 0, 7, 23));
        QVERIFY(db->ReadHourFormula(formula, name, value));
        // By the same sum as above, 1, 0, 7, 23 gives 1 + 0 + 1792 + 47104 = 48897.
        QCOMPARE(value, 48897);
        QCOMPARE(db->HourFormulaExists(QStringLiteral("Semaine l'après-midi")), formula);
        // The whole name has to match; the start of a stored name finds nothing.
        QCOMPARE(db->HourFormulaExists(QStringLiteral("Semaine")), 0u);

        // Deleting a formula deletes its tickets.
        auto ticket = MakeTicket(QStringLiteral("ABC"));
        QVERIFY(db->AddTicket(ticket.get(), owner, false));
        QVERIFY(!db->DeleteHourFormula(QString()));
        QVERIFY(!db->DeleteHourFormula(0u));
        QVERIFY(db->DeleteHourFormula(QStringLiteral("Semaine l'après-midi")));
        QCOMPARE(db->TicketExists(QStringLiteral("ABC")), 0u);
        // The row went with the delete by name, so its old ID has nothing left to delete.
        QVERIFY(!db->DeleteHourFormula(formula));
    }

    void hourFormulaNamesInOrderOfCreation() {
        // Names come back as stored, quotes and accents included, in the
        // order the formulas were added, not sorted.
        QVERIFY(db->AddHourFormula(QStringLiteral("Nuit"), 1, 22, 7, 6) != 0);
        // Added last but first in the alphabet, so a sorted list would fail the comparison below.
        QVERIFY(db->AddHourFormula(QStringLiteral("Aprem'"), 1, 12, 5, 18) != 0);
        QCOMPARE(db->HourFormulaNames(),
                 (QStringList{QStringLiteral("Semaine l'après-midi"), QStringLiteral("Nuit"), QStringLiteral("Aprem'")}));
        QVERIFY(db->DeleteHourFormula(QStringLiteral("Nuit")));
        QCOMPARE(db->HourFormulaNames(), (QStringList{QStringLiteral("Semaine l'après-midi"), QStringLiteral("Aprem'")}));
    }

    void addAndReadTicket() {
        // A newly added ticket reads back with workstation 1, although MakeTicket() sets none.
        // This first row of the table gets that ID, which lets the name PC-01 be found too.
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblMachines (MachineName) VALUES ('PC-01')"));
        auto ticket = MakeTicket(QStringLiteral("Ab3'x"));
        QVERIFY(db->AddTicket(ticket.get(), owner, false));
        QCOMPARE(ticket->TicketID(), 0u); // not read back
        // Codes are looked up without regard to letter case but have to match in full: the next
        // lookup, for "Ab3", finds nothing.
        const quint32 id = db->TicketExists(QStringLiteral("AB3'X"));
        QVERIFY(id != 0);
        QCOMPARE(db->TicketExists(QStringLiteral("Ab3")), 0u);

        std::unique_ptr<TZYRUserTicket> r;
        QVERIFY(db->ReadTicket(id, r));
        QCOMPARE(r->Code(), QStringLiteral("Ab3'x"));
        QCOMPARE(r->TicketID(), id);
        QCOMPARE(r->Cost(), 500);
        QCOMPARE(r->Credit(), 3600u);
        QCOMPARE(r->DaysAllowed(), 30);
        QCOMPARE(r->LastUseTime(), 5u);
        // MakeTicket() set this and the print flag to true; reading false shows that AddTicket
        // left them out.
        QVERIFY(!r->Active());
        QVERIFY(!r->PrintFlag());
        QVERIFY(!r->UsedFlag());
        QVERIFY(!r->DeletedFlag());
        // Only the day is kept: the clock says 10:30:15, the ticket says midnight.
        QCOMPARE(r->CreationDate(), QDateTime(c_Now.date(), QTime(0, 0)));
        // A ticket that has not been activated reads back with the zero date.
        QCOMPARE(r->ActivationDate(), ZYRDateTime::ZeroDateTime());
        QCOMPARE(r->HourFormulaName(), QStringLiteral("Semaine l'après-midi"));
        QCOMPARE(r->HourFormula(), 46657);
        QCOMPARE(r->Group()->GroupID(), group);
        QCOMPARE(r->LastUsePC()->MachineID(), 1u);
        QCOMPARE(r->LastUsePC()->MachineName(), QStringLiteral("PC-01"));
        QCOMPARE(Count(db, QStringLiteral("SELECT Owner FROM tblTickets")), owner);

        // Update, then read again.
        r->SetActive(true);
        r->SetActivationDate(c_Now);
        r->SetCredit(60);
        r->SetUsedFlag(true);
        r->SetPrintFlag(true);
        r->SetCode(QStringLiteral("changed")); // not written
        QVERIFY(db->UpdateTicket(r.get()));
        std::unique_ptr<TZYRUserTicket> again(db->ReadTicket(id));
        QVERIFY(again->Active());
        // The activation date keeps its time of day, unlike the creation date.
        QCOMPARE(again->ActivationDate(), c_Now);
        QCOMPARE(again->Credit(), 60u);
        QVERIFY(again->UsedFlag() && again->PrintFlag());
        QCOMPARE(again->Code(), QStringLiteral("Ab3'x"));
        TZYRUserTicket gone;
        // The table holds a single ticket, so the next ID has no row and the update must report
        // failure.
        gone.SetTicketID(id + 1);
        QVERIFY(!db->UpdateTicket(&gone));
        QVERIFY(!db->ReadTicket(0));
    }

    // A session writes back its credit and use only; the console's own
    // changes (a new validity, a restarted expiry) stay.
    // What a login by code reads is what ReadTicket gives for the key
    // TicketExists finds: with its group and workstation (their lists
    // included) or without them when their rows are gone, letter case
    // aside; nothing for a code two rows share, a code not stored or a
    // closed database.
    void readTicketByCodeAsLogin() {
        // The first application and the first game of a new database get ID 1, which the calls
        // below pass as a literal.
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblApplications (ApplicationName, CommandLine) VALUES ('a', 'a')"));
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblGames (GameName, CommandLine) VALUES ('g', 'g')"));
        QVERIFY(db->AddGroupApplication(group, 1) && db->AddGroupGame(group, 1));
        TZYRMachine pc;
        pc.SetMachineName(QStringLiteral("PC-02"));
        pc.SetRam(4096);
        QVERIFY(db->AddMachine(&pc));
        QVERIFY(db->AddMachineGame(pc.MachineID(), 1));
        auto ticket = MakeTicket(QStringLiteral("Ab12"));
        QVERIFY(db->AddTicket(ticket.get(), owner, false));
        // There is no WHERE, so this changes every ticket. It has to run before the "twin" tickets
        // are added, while Ab12 is the only one.
        db->ExecuteSQLAction(QStringLiteral("UPDATE tblTickets SET LastUsePC = %1, Active = 1").arg(pc.MachineID()));
        QVERIFY(db->AddTicket(MakeTicket(QStringLiteral("twin")).get(), owner, false));
        // AddTicket refuses a code that differs only in case from a stored one, so the second twin
        // is inserted directly.
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblTickets (Code) VALUES ('TWIN')"));
        // Reads the ticket by both routes and compares the saved form of the ticket, its group and
        // its workstation. Requiring found and both pointers keeps two failed reads from counting
        // as equal.
        const auto same = [this](const QString &aCode) -> bool {
            bool found = false;
            std::unique_ptr<TZYRUserTicket> byCode = db->ReadTicketByCode(aCode, found);
            std::unique_ptr<TZYRUserTicket> byKey = db->ReadTicket(db->TicketExists(aCode));
            return found && byCode && byKey && byCode->SaveToStringList() == byKey->SaveToStringList() &&
                   byCode->Group()->SaveToStringList() == byKey->Group()->SaveToStringList() &&
                   byCode->LastUsePC()->SaveToStringList() == byKey->LastUsePC()->SaveToStringList() &&
                   byCode->LastUsePC()->MachineID() == byKey->LastUsePC()->MachineID() &&
                   byCode->TicketID() == db->TicketExists(aCode);
        };
        for (const QString &code : {QStringLiteral("Ab12"), QStringLiteral("aB12")})
            QVERIFY(same(code));
        bool found = false;
        std::unique_ptr<TZYRUserTicket> read = db->ReadTicketByCode(QStringLiteral("AB12"), found);
        QVERIFY(read);
        // Checks against known values, since the comparison above would also pass if both routes
        // left out the same lists.
        QCOMPARE(read->Group()->GroupID(), group);
        QCOMPARE(read->Group()->AllowedApplications()->Count(), 1);
        QCOMPARE(read->LastUsePC()->Ram(), 4096u);
        QCOMPARE(read->LastUsePC()->Games()->Count(), 1);
        // Its group and workstation gone.
        db->ExecuteSQLAction(QStringLiteral("UPDATE tblTickets SET \"Group\" = 99, LastUsePC = 98"));
        QVERIFY(same(QStringLiteral("ab12")));
        read = db->ReadTicketByCode(QStringLiteral("AB12"), found);
        // The workstation's ID survives although its row is gone, so the ticket still tells which
        // one it named.
        QCOMPARE(read->LastUsePC()->MachineID(), 98u);
        for (const QString &code : {QStringLiteral("twin"), QStringLiteral("Ab1"), QString()}) {
            // Set to true before each call, so the check below proves that the call itself cleared
            // it.
            found = true;
            QVERIFY(!db->ReadTicketByCode(code, found));
            QVERIFY2(!found, qPrintable(code));
        }
        QVERIFY(db->Close());
        found = true;
        QVERIFY(!db->ReadTicketByCode(QStringLiteral("Ab12"), found));
        QVERIFY(!found);
    }

    // The second column lists the table columns expected to change. Code and Cost are in no list,
    // not even for "everything", although the test alters both in the object.
    void updateTicketFields_data() {
        QTest::addColumn<int>("fields");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("session's credit and use")
            << int(c_TicketUseFields) << QStringList{"Credit", "LastUseDate", "LastUseTime", "LastUsePC", "UsedFlag"};
        QTest::newRow("a restarted expiry") << int(tfActivationDate) << QStringList{"ActivationDate"};
        QTest::newRow("nothing") << 0 << QStringList{};
        QTest::newRow("everything") << int(c_AllTicketFields)
                                    << QStringList{"Active", "ActivationDate", "Credit", "DaysAllowed", "DeletedFlag",
                                                   "LastUseDate", "LastUseTime", "PrintFlag", "UsedFlag", "Group",
                                                   "LastUsePC"};
    }
    void updateTicketFields() {
        QFETCH(int, fields);
        QFETCH(QStringList, written);
        QVERIFY(db->AddTicket(MakeTicket(QStringLiteral("T1")).get(), owner, false));
        const quint32 id = db->TicketExists(QStringLiteral("T1"));
        std::unique_ptr<TZYRUserTicket> r(db->ReadTicket(id));
        QVERIFY(r);
        // Takes a snapshot of the ticket's row as text by column name, so columns are covered
        // without being listed here. Without a row the map is empty.
        auto row = [this, id]() {
            TZYRSqlStatement st(*db->ADOConnection(), QStringLiteral("SELECT * FROM tblTickets WHERE Ticket_ID = :id"));
            st.Bind(":id", id);
            QMap<QString, QString> values;
            if (st.Next())
                for (int i = 0; i < st.ColumnCount(); ++i)
                    values.insert(st.ColumnName(i), st.Text(i));
            return values;
        };
        const QMap<QString, QString> before = row();
        // A second stored group gives the ticket a different, existing group ID to move to.
        TZYRGroup other;
        other.SetGroupName(QStringLiteral("autre"));
        QVERIFY(db->AddGroup(&other));
        // Each value set from here on has to differ from the stored one, such as credit 60 against
        // 3600 or 30 days against -1. An equal value would make a written column look untouched.
        r->SetActive(true);
        r->SetActivationDate(c_Now);
        r->SetCredit(60);
        r->SetDaysAllowed(-1);
        r->SetDeletedFlag(true);
        r->SetLastUseDate(c_Now.addSecs(-60));
        r->SetLastUseTime(120);
        r->SetPrintFlag(true);
        r->SetUsedFlag(true);
        r->Group()->SetGroupID(other.GroupID());
        r->LastUsePC()->SetMachineID(9);
        r->SetCode(QStringLiteral("changed"));
        r->SetCost(1);
        QVERIFY(db->UpdateTicketFields(r.get(), TZYRTicketFields::fromInt(fields)));
        const QMap<QString, QString> after = row();
        // Works both ways: a listed column must have changed, and an unlisted one must not have.
        // For the row "nothing" the call succeeds and the whole row stays the same.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2((after.value(it.key()) != it.value()) == written.contains(it.key()), qPrintable(it.key()));
        QVERIFY(db->DeleteTicket(id, false));
        // With the row gone the call fails for every set of fields, the empty one included, so
        // success also means that the ticket exists.
        QVERIFY(!db->UpdateTicketFields(r.get(), TZYRTicketFields::fromInt(fields)));
    }

    void addTicketRefusals() {
        auto first = MakeTicket(QStringLiteral("CODE1"));
        QVERIFY(db->AddTicket(first.get(), owner, false));
        auto taken = MakeTicket(QStringLiteral("code1"));
        QVERIFY(!db->AddTicket(taken.get(), owner, false));
        // Although refused, the object receives the ID of the ticket that already holds the code.
        QCOMPARE(taken->TicketID(), db->TicketExists(QStringLiteral("CODE1")));
        auto noOwner = MakeTicket(QStringLiteral("C2"));
        QVERIFY(!db->AddTicket(noOwner.get(), owner + 1, false));
        auto noGroup = MakeTicket(QStringLiteral("C3"));
        // Only the apostrophe is missing compared with the stored name, so a lookup that dropped
        // quotes would wrongly accept it.
        noGroup->Group()->SetGroupName(QStringLiteral("Tickets"));
        QVERIFY(!db->AddTicket(noGroup.get(), owner, false));
        auto noFormula = MakeTicket(QStringLiteral("C4"));
        noFormula->SetHourFormulaName(QStringLiteral("Semaine"));
        QVERIFY(!db->AddTicket(noFormula.get(), owner, false));
        auto noCode = MakeTicket(QString());
        QVERIFY(!db->AddTicket(noCode.get(), owner, false));
        // Only the first ticket is stored; no refused add left a row behind.
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblTickets")), 1);
    }

    // With the last argument true the object ends up holding what was stored, not what the caller
    // set: Active goes from true to false, and the ID, owner and formula value are filled in.
    void addTicketFillsObjectWhenAsked() {
        auto ticket = MakeTicket(QStringLiteral("FILL"));
        QVERIFY(db->AddTicket(ticket.get(), owner, true));
        QCOMPARE(ticket->TicketID(), db->TicketExists(QStringLiteral("FILL")));
        QVERIFY(!ticket->Active());
        QCOMPARE(ticket->HourFormula(), 46657);
        QCOMPARE(ticket->OwnerID(), owner);
        QCOMPARE(ticket->Group()->GroupID(), group);
    }

    void storedHourOf24IsRefusedOnReading() {
        auto ticket = MakeTicket(QStringLiteral("H24"));
        QVERIFY(db->AddTicket(ticket.get(), owner, false));
        // Written directly because UpdateHourFormula refuses hour 24.
        db->ExecuteSQLAction(QStringLiteral("UPDATE tblHourFormulas SET EndHour = 24"));
        QVERIFY_THROWS_EXCEPTION(EZYRInvalidValue, db->ReadTicket(db->TicketExists(QStringLiteral("H24"))));
        // A login by its code is told the ticket is there but unreadable.
        bool found = false;
        // No ticket but found true means stored yet unreadable; an unknown code gives no ticket
        // and found false. Here the bad hour does not reach the caller as an exception, as it does
        // from ReadTicket.
        QVERIFY(!db->ReadTicketByCode(QStringLiteral("H24"), found));
        QVERIFY(found);
    }

    void deleteTicket() {
        auto ticket = MakeTicket(QStringLiteral("DEL"));
        QVERIFY(db->AddTicket(ticket.get(), owner, false));
        const quint32 id = db->TicketExists(QStringLiteral("DEL"));
        // This call only marks the ticket: the row stays and can still be read, with its deleted
        // flag set.
        QVERIFY(db->DeleteTicket(id, true));
        std::unique_ptr<TZYRUserTicket> r(db->ReadTicket(id));
        QVERIFY(r->DeletedFlag());
        // This overload takes the object. Called this way it removes the row for good and empties
        // the object as well.
        QVERIFY(db->DeleteTicket(r.get(), true, false));
        QVERIFY(r->Code().isEmpty());
        QVERIFY(!db->TicketExists(id));
        QVERIFY(!db->DeleteTicket(id, false));
        // Deleting the group deletes its tickets.
        auto other = MakeTicket(QStringLiteral("GRP"));
        QVERIFY(db->AddTicket(other.get(), owner, false));
        QVERIFY(db->DeleteGroup(group));
        QCOMPARE(Count(db, QStringLiteral("SELECT count(*) FROM tblTickets")), 0);
    }

    void products() {
        const quint32 id = db->AddProduct(QStringLiteral("Café l'arabica"), 1, 150);
        QVERIFY(id != 0);
        // Products follow the formulas' rules for names: letter case does not make a new name, 21
        // characters are too many, and an empty name is refused. A refused add gives ID 0.
        QCOMPARE(db->AddProduct(QStringLiteral("CAFé L'ARABICA"), 1, 150), 0u);
        QCOMPARE(db->AddProduct(QString(21, QLatin1Char('p')), 1, 1), 0u);
        QCOMPARE(db->AddProduct(QString(), 1, 1), 0u);
        QCOMPARE(db->ProductExists(QStringLiteral("café l'arabica")), id);
        QVERIFY(db->UpdateProduct(QStringLiteral("Café l'arabica"), 2, 250));
        QVERIFY(!db->UpdateProduct(QStringLiteral("Thé"), 2, 250));
        quint32 readId = 0;
        qint32 qty = 0, cost = 0;
        QVERIFY(db->ReadProduct(QStringLiteral("Café l'arabica"), readId, qty, cost));
        QCOMPARE(readId, id);
        QCOMPARE(qty, 2);
        QCOMPARE(cost, 250);
        QString name;
        QVERIFY(db->ReadProduct(id, name, qty, cost));
        QCOMPARE(name, QStringLiteral("Café l'arabica"));
        // As with formulas, an unknown ID still returns true; the empty name and the zero cost
        // show that nothing was found. An empty name to look up returns false.
        QVERIFY(db->ReadProduct(id + 1, name, qty, cost));
        QVERIFY(name.isEmpty());
        QCOMPARE(cost, 0);
        QVERIFY(!db->ReadProduct(QString(), readId, qty, cost));
        QVERIFY(db->DeleteProduct(QStringLiteral("café L'arabica")));
        QVERIFY(!db->DeleteProduct(id));
        // A quantity and a cost of zero are accepted.
        QCOMPARE(db->AddProduct(QStringLiteral("x"), 0, 0) != 0, true);
        QVERIFY(db->DeleteProduct(db->ProductExists(QStringLiteral("x"))));
    }

    // After Close() the calls must report failure through their normal results: 0, false, no
    // object or an empty list. An unknown formula or product ID reads as true while the database
    // is open, so false here tells the two cases apart.
    void closedDatabaseGivesFailureValues() {
        QVERIFY(db->Close());
        auto ticket = MakeTicket(QStringLiteral("X"));
        quint32 id = 0;
        qint32 v = 0;
        QString name;
        QCOMPARE(db->TicketExists(QStringLiteral("X")), 0u);
        QVERIFY(!db->AddTicket(ticket.get(), owner, false));
        QVERIFY(!db->ReadTicket(1));
        QVERIFY(!db->UpdateTicket(ticket.get()));
        QVERIFY(!db->DeleteTicket(1, false));
        QCOMPARE(db->AddHourFormula(QStringLiteral("f"), 1, 0, 7, 23), 0u);
        QVERIFY(!db->ReadHourFormula(QStringLiteral("f"), id, v));
        QVERIFY(!db->ReadHourFormula(1u, name, v));
        QVERIFY(db->HourFormulaNames().isEmpty());
        QCOMPARE(db->AddProduct(QStringLiteral("p"), 1, 1), 0u);
        // The same variable stands for quantity and cost, as only the result matters here.
        QVERIFY(!db->ReadProduct(1u, name, v, v));
        QVERIFY(!db->DeleteProduct(QStringLiteral("p")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDataBaseTickets)
#include "tst_databasetickets.moc"
