// Reads of the cash-journal reports and the ticket batches: period bounds,
// closed tills with their keys, rows in group order, batches stored whole.
#include <QtTest>

#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRTestDatabase.h"
#include "ZYRUserTicket.h"

namespace {

// Checks the report reads and the storing of ticket batches by writing rows with plain SQL and
// comparing what the component returns. Before each test, and before each data row of a test, init
// builds a new database with one group and the two cashiers alice and bob, and cleanup drops it.
// Operation writes a journal row and Till a till, both with dates turned into day numbers by Days.
// No key links the two: a row belongs to a till through its cashier and its moment, which is why
// the tests choose these times with care.
double Days(const QDateTime &Value) { return ZYRDateTime::ToDays(Value); }

qint64 Count(TZYRDataBase *db, const QString &aSql) {
    TZYRSqlStatement st(*db->ADOConnection(), aSql);
    return st.Next() ? st.Int64(0) : -1;
}

} // namespace

class TestDataBaseReports : public QObject {
    Q_OBJECT

    std::unique_ptr<TZYRTestDatabase> t;
    // Points into the database held by t, so it is valid only between init and cleanup.
    TZYRDataBase *db = nullptr;
    quint32 alice = 0, bob = 0;

    void Operation(quint32 aCashier, const QDateTime &aDate, const QString &aRubric, const QString &aLabel,
                   qint64 aAmount) {
        TZYRSqlStatement st(*db->ADOConnection(), QStringLiteral(
            "INSERT INTO tblOperations (DateOperation, CodeRubrique, Intitule, Solde, Employe) "
            "VALUES (:d, :r, :l, :s, :e)"));
        st.Bind(":d", Days(aDate)).Bind(":r", aRubric).Bind(":l", aLabel).Bind(":s", aAmount).Bind(":e", aCashier);
        st.Exec();
    }
    quint32 Till(quint32 aCashier, const QDateTime &aStart, const QDateTime &aEnd) {
        TZYRSqlStatement st(*db->ADOConnection(), QStringLiteral(
            "INSERT INTO tblCaisses (Caissier_id, DateDebut, DateFin) VALUES (:c, :s, :e)"));
        // An invalid end is stored as 0.0, which marks a till that is still open.
        st.Bind(":c", aCashier).Bind(":s", Days(aStart)).Bind(":e", aEnd.isValid() ? Days(aEnd) : 0.0);
        st.Exec();
        // The key must be fetched before anything else is inserted on this connection, or it would
        // be that of the other row.
        return quint32(db->ADOConnection()->LastInsertRowId());
    }

private Q_SLOTS:
    void init() {
        t = std::make_unique<TZYRTestDatabase>();
        QVERIFY(t->IsValid());
        db = t->DataBase();
        db->ExecuteSQLAction(QStringLiteral("INSERT INTO tblGroups (GroupName) VALUES ('Caissiers')"));
        // Both accounts refer to group 1, the key of the group inserted just before into the empty
        // table. The doubled apostrophe is SQL for a single one.
        db->ExecuteSQLAction(QStringLiteral(
            "INSERT INTO tblAccounts (AccountName, FirstName, SecondName, \"Group\") VALUES "
            "('alice', 'Alice', 'Martin', 1), ('o''brien', 'Bob', 'O''Brien', 1)"));
        alice = db->AccountExists(QStringLiteral("alice"));
        bob = db->AccountExists(QStringLiteral("o'brien"));
        QVERIFY(alice && bob);
    }
    void cleanup() { t.reset(); }

    void periodBoundsKeepTheLastSecond() {
        const QDate from(2027, 3, 1), to(2027, 3, 3);
        // This till opens a month before the period and stays open, so all of alice's rows below
        // fall into it and only the dates decide.
        Till(alice, QDateTime(QDate(2027, 2, 1), QTime(8, 0)), QDateTime());
        Operation(alice, QDateTime(QDate(2027, 2, 28), QTime(23, 59, 59, 999)), "0001", "veille", 1);
        Operation(alice, QDateTime(from, QTime(0, 0)), "0001", "premier", 10);
        Operation(alice, QDateTime(to, QTime(23, 59, 59)), "0001", "dernière seconde", 100);
        // Half a second after 23:59:59 still belongs to 3 March. A bound set at that last full
        // second would lose this row, while the next one, at midnight, must stay out.
        Operation(alice, QDateTime(to, QTime(23, 59, 59, 500)), "0001", "dernière demi-seconde", 1000);
        Operation(alice, QDateTime(to.addDays(1), QTime(0, 0)), "0001", "lendemain", 10000);
        Operation(bob, QDateTime(QDate(2027, 3, 2), QTime(12, 0)), "0001", "autre caissier", 7);

        auto labels = [](const QList<TZYRReportOperation> &Rows) {
            QStringList out;
            for (const TZYRReportOperation &r : Rows)
                out << r.Label;
            return out;
        };
        QCOMPARE(labels(db->ReadCashierOperations(alice, from, to)),
                 QStringList({"premier", "dernière seconde", "dernière demi-seconde"}));
        // Cashier 0 stands for every cashier: alice's three rows in the period and the one of bob.
        QCOMPARE(db->ReadCashierOperations(0, from, to).size(), 4);
        // Invalid dates set no bounds, so all five of alice's rows come back, the ones before and
        // after the period included.
        QCOMPARE(db->ReadCashierOperations(alice, QDate(), QDate()).size(), 5);
        // The period report reads the rows of tills only: bob opened none.
        QCOMPARE(labels(db->ReadPeriodOperations(from, to)),
                 QStringList({"premier", "dernière seconde", "dernière demi-seconde"}));
        const TZYRReportOperation first = db->ReadCashierOperations(alice, from, to).first();
        // The name is built from first and second name, not from the account name alice.
        QCOMPARE(first.Name, QStringLiteral("Alice Martin"));
        QCOMPARE(first.GroupName, QStringLiteral("Caissiers"));
        QCOMPARE(first.Amount, 10);
    }

    void closedTillsKeepTheirKeys() {
        const QDateTime same(QDate(2027, 3, 1), QTime(8, 0));
        const quint32 a = Till(alice, same, same.addSecs(3600));
        const quint32 b = Till(bob, same, same.addSecs(7200));
        const quint32 newer = Till(alice, same.addDays(1), same.addDays(1).addSecs(60));
        Till(alice, same.addDays(2), QDateTime()); // open: not offered
        const QList<TZYRClosedTill> tills = db->ReadClosedTills(100);
        QCOMPARE(tills.size(), 3);
        // The newest till comes first, although it was written after the two older ones.
        QCOMPARE(tills[0].TillID, newer);
        QCOMPARE(tills[0].Start, same.addDays(1));
        // Two tills opened at the same moment stay apart by their keys.
        QCOMPARE(QSet<quint32>({tills[1].TillID, tills[2].TillID}), QSet<quint32>({a, b}));
        // The argument limits the rows: three tills are closed, two are returned.
        QCOMPARE(db->ReadClosedTills(2).size(), 2);
        QCOMPARE(db->ReadCashierNames(100), QStringList({"alice", "o'brien"}));
    }

    void tillRowsComeByRubric() {
        const QDateTime start(QDate(2027, 3, 1), QTime(8, 0));
        // Both tills run from 08:00 to 16:00, so only the cashier tells their rows apart.
        const quint32 till = Till(alice, start, start.addSecs(8 * 3600));
        const quint32 other = Till(bob, start, start.addSecs(8 * 3600));
        // Rubrics interleaved in time.
        Operation(alice, start.addSecs(60), "0201", "Coca", 300);
        Operation(alice, start.addSecs(120), "0001", "Ticket 1", 1000);
        Operation(alice, start.addSecs(180), "0201", "Chips", 200);
        Operation(alice, start.addSecs(240), "0001", "Ticket 2", 1000);
        Operation(bob, start.addSecs(300), "0101", "Crédit", 500);
        // Nine hours after the start is 17:00, an hour after closing, so no till report may show
        // this row.
        Operation(alice, start.addSecs(9 * 3600), "0001", "après la fermeture", 1);
        const QList<TZYRReportOperation> rows = db->ReadTillOperations(till);
        QStringList seen;
        for (const TZYRReportOperation &r : rows) {
            QCOMPARE(r.TillID, till);
            seen << r.RubricCode + ":" + r.Label;
        }
        // Rows are ordered by rubric code first and by time within a code: 0001 at 120 and 240
        // seconds, then 0201 at 60 and 180, though a 0201 row was the earliest.
        QCOMPARE(seen, QStringList({"0001:Ticket 1", "0001:Ticket 2", "0201:Coca", "0201:Chips"}));
        QCOMPARE(rows.first().RubricLabel, QStringLiteral("Vente de tickets"));
        const QList<TZYRReportOperation> all = db->ReadTillOperations(0);
        // Till 0 stands for every till: four rows of alice and one of bob. The row after closing
        // is left out here as well.
        QCOMPARE(all.size(), 5);
        QCOMPARE(all.last().TillID, other);

        const QList<TZYRReportOperation> last = db->ReadLastOperations(2);
        QCOMPARE(last.size(), 2);
        // The latest operations come newest first and need no till: the 17:00 row leads, followed
        // by bob's at 300 seconds.
        QCOMPARE(last[0].Label, QStringLiteral("après la fermeture"));
        QCOMPARE(last[1].Amount, 500);
    }

    // The first rows of a period, read before the rest, are the first rows
    // of the whole read: tills of one cashier opened while another was open
    // (the later one takes the rows), two opened at the same moment, one
    // still open, one of an account that no longer exists, rows outside
    // every till, rows of the same moment, rows written out of date order.
    void periodHeadIsTheBeginningOfThePeriod_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("count");
        // The first three counts cut the period short; 100000 exceeds the rows there are, so the
        // head must then equal the whole.
        for (int count : {1, 10, 100, 100000}) {
            QTest::addRow("every day, %d rows", count) << QDate() << QDate() << count;
            QTest::addRow("two days, %d rows", count) << QDate(2027, 3, 2) << QDate(2027, 3, 4) << count;
        }
    }
    void periodHeadIsTheBeginningOfThePeriod() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, count);
        const QDateTime start(QDate(2027, 3, 1), QTime(8, 0));
        const quint32 gone = 999; // no account
        {
            // One transaction covers all the inserts; otherwise SQLite would commit each of them
            // on its own.
            TZYRSqlTransaction tr(*db->ADOConnection());
            Till(alice, start.addDays(1), start.addDays(3));
            Till(alice, start, start.addDays(2));
            // Same cashier and same start as the first till, but a later end. The second till
            // opens a day before both, so keys do not follow opening times.
            Till(alice, start.addDays(1), start.addDays(4));
            Till(bob, start.addSecs(12 * 3600), start.addDays(6));
            Till(alice, start.addDays(5), QDateTime());
            Till(gone, start.addDays(2), start.addDays(3));
            const quint32 cashiers[] = {alice, bob, gone};
            const QStringList rubrics = {"0001", "0101", "0201"};
            const int n = 420;
            for (int i = 0; i < n; ++i) {
                // 173 and 420 share no factor, so i * 173 % 420 takes each value once: 0, 173,
                // 346, then 519 - 420 = 99.
                const int k = (i * 173) % n; // every index once, out of order
                // Two rows at each moment; a few before the first till.
                const QDateTime when = start.addSecs(qint64(k / 2) * 7 * 86400 / (n / 2) - 7200);
                // Moments lie 7 * 86400 / 210 = 2880 seconds apart, beginning two hours before
                // 08:00. So k = 0 to 5 gives 06:00, 06:48 and 07:36, ahead of every till, and k =
                // 6 gives 08:24. The label carries k, so two rows swapped at the same moment show
                // up.
                Operation(cashiers[k % 3], when, rubrics[(k / 7) % 3], QStringLiteral("op %1").arg(k), k % 50 - 5);
            }
            tr.Commit();
        }
        // Turns the first aCount rows, or fewer if the list is shorter, into texts, so that a
        // mismatch shows the differing row in full.
        auto keys = [](const QList<TZYRReportOperation> &aRows, int aCount) {
            QStringList out;
            for (int i = 0; i < qMin(aCount, int(aRows.size())); ++i) {
                const TZYRReportOperation &r = aRows[i];
                out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                           .arg(r.TillID)
                           .arg(r.AccountID)
                           .arg(r.Date, 0, 'f', 9)
                           .arg(r.Label)
                           .arg(r.Amount)
                           .arg(r.RubricCode, r.Name);
            }
            return out;
        };
        const QList<TZYRReportOperation> whole = db->ReadPeriodOperations(from, to);
        // Over 100 rows, so that the counts 1, 10 and 100 really cut; under 420, so that some rows
        // were left out.
        QVERIFY(whole.size() > 100);
        QVERIFY(whole.size() < 420);
        // Both sides are cut to count, so the head read may return more rows than asked for, as
        // long as the beginning agrees.
        QCOMPARE(keys(db->ReadPeriodHeadRows(from, to, count).ToList(), count), keys(whole, count));
    }

    // Rubric codes of every length (empty, short, beyond eight bytes, sharing
    // a beginning, beyond ASCII) stay apart and come in the order of their
    // texts, through the whole-table read (every till) and the date index
    // (one till).
    void rubricCodesOfEveryLengthStayApart_data() {
        QTest::addColumn<bool>("everyTill");
        QTest::newRow("every till") << true;
        QTest::newRow("one till") << false;
    }
    void rubricCodesOfEveryLengthStayApart() {
        QFETCH(bool, everyTill);
        const QDateTime start(QDate(2027, 3, 1), QTime(8, 0));
        const quint32 till = Till(alice, start, start.addDays(1));
        const QStringList codes = {"0101", "", "01", "0101010199", "010", "0101010198", "01010101", "é1", "0001"};
        // Each round writes all nine codes a minute apart, so rows of one code lie nine minutes
        // from each other, and the last of the 27 is still well inside the till.
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < codes.size(); ++i)
                Operation(alice, start.addSecs(60 * (round * codes.size() + i + 1)), codes[i],
                          QStringLiteral("%1/%2").arg(codes[i]).arg(round), 10);
        // There is only one till, so both ways of reading must give the same rows.
        const QList<TZYRReportOperation> rows = everyTill ? db->ReadTillOperations(0) : db->ReadTillOperations(till);
        QStringList sorted = codes;
        // QString compares by character code: the empty text comes first, 0101 before 01010101
        // before 0101010198, and é1 last.
        std::sort(sorted.begin(), sorted.end());
        QStringList expected, seen;
        for (const QString &code : sorted)
            for (int round = 0; round < 3; ++round)
                expected << code + "|" + QStringLiteral("%1/%2").arg(code).arg(round);
        for (const TZYRReportOperation &r : rows)
            seen << r.RubricCode + "|" + r.Label;
        QCOMPARE(seen, expected);
    }

    void batchesAreStoredWholeOrNotAtAll() {
        TZYRGroup g;
        g.SetGroupName(QStringLiteral("Clients"));
        QVERIFY(db->AddGroup(&g));
        const quint32 formula = db->AddHourFormula(QStringLiteral("Tout"), 1, 0, 7, 23);
        QVERIFY(formula);
        TZYRSqlStatement line(*db->ADOConnection(), QStringLiteral(
            "INSERT INTO tblCreditsTemps (FormuleHoraire_id, ValeurCredit, Cout) VALUES (:f, 3600, 1000)"));
        line.Bind(":f", formula);
        line.Exec();
        QCOMPARE(db->GroupNames(), QStringList({"Caissiers", "Clients"}));
        const QList<TZYRCreditData> lines = db->CreditLines(QStringLiteral("Tout"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].CreditValue(), 3600u);
        QCOMPARE(lines[0].Cost(), 1000);
        // An unknown formula name gives an empty list, not an error.
        QVERIFY(db->CreditLines(QStringLiteral("Autre")).isEmpty());
        auto batch = [](const QStringList &Codes, std::vector<std::unique_ptr<TZYRUserTicket>> &Keep) {
            QList<TZYRUserTicket *> tickets;
            for (const QString &code : Codes) {
                auto ticket = std::make_unique<TZYRUserTicket>();
                ticket->SetCode(code);
                ticket->SetCost(1000);
                ticket->SetCredit(3600);
                ticket->SetDaysAllowed(15);
                ticket->Group()->SetGroupName(QStringLiteral("Clients"));
                ticket->SetHourFormulaName(QStringLiteral("Tout"));
                tickets << ticket.get();
                // The raw pointer was taken before this move, which leaves ticket null. Keep owns
                // the tickets and must outlive the use of the returned list.
                Keep.push_back(std::move(ticket));
            }
            return tickets;
        };
        std::vector<std::unique_ptr<TZYRUserTicket>> keep;
        QList<quint32> ids;
        QVERIFY(db->AddTickets(batch({"OLD1"}, keep), alice, ids));
        // The ID is saved now because the next calls overwrite ids.
        const quint32 old = ids.first();

        // A code already stored refuses the whole batch.
        QVERIFY(!db->AddTickets(batch({"NEW1", "OLD1", "NEW2"}, keep), alice, ids));
        // ids held the ID of OLD1 until this call, so a refusal also clears what the caller passed
        // in.
        QVERIFY(ids.isEmpty());
        QCOMPARE(Count(db, "SELECT COUNT(*) FROM tblTickets"), 1);

        // A failing insert in the middle leaves nothing behind.
        db->ExecuteSQLAction(QStringLiteral(
            "CREATE TRIGGER trgFail BEFORE INSERT ON tblTickets WHEN NEW.Code = 'BOOM' "
            "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
        // A1 goes in before BOOM fails, so the count of 1 afterwards shows that it was taken back.
        // An SQL error throws, unlike a duplicate code, which returns false.
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, db->AddTickets(batch({"A1", "BOOM", "A2"}, keep), alice, ids));
        QCOMPARE(Count(db, "SELECT COUNT(*) FROM tblTickets"), 1);

        QVERIFY(db->AddTickets(batch({"B1", "B2", "B3"}, keep), alice, ids));
        QCOMPARE(ids.size(), 3);
        const QList<TZYRTicketSheetRow> sheet = db->ReadTicketSheet(ids);
        QCOMPARE(sheet.size(), 3);
        // Sheet rows follow the order of ids, so index 1 is B2.
        QCOMPARE(sheet[1].Code, QStringLiteral("B2"));
        QCOMPARE(sheet[1].HourFormulaName, QStringLiteral("Tout"));
        QCOMPARE(sheet[1].Cost, 1000);
        QCOMPARE(sheet[1].Credit, 3600u);
        QCOMPARE(sheet[1].DaysAllowed, 15);
        // The end day was never set on the ticket; it comes from the formula Tout, added above
        // with 7 as its last day.
        QCOMPARE(sheet[1].EndDay, 7);
        QVERIFY(db->SetTicketsPrinted(ids));
        // Just the three tickets of this batch are marked; OLD1, the fourth in the table, keeps
        // its flag unset.
        QCOMPARE(Count(db, "SELECT COUNT(*) FROM tblTickets WHERE PrintFlag <> 0"), 3);
        std::unique_ptr<TZYRUserTicket> stillOld(db->ReadTicket(old));
        QVERIFY(!stillOld->PrintFlag());
    }
};

QTEST_MAIN(TestDataBaseReports)
#include "tst_databasereports.moc"
