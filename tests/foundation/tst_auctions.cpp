// The cash desk: the till, the journal and its reads, the sales, credit and
// bonus records, cancellations, and that every operation writes all its rows
// or none.
#include <QtTest>

#include "ZYRAuctions.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRListViewModel.h"
#include "ZYRTestDatabase.h"
#include "ZYRUserAccount.h"

using ZYRDateTime::FromDays;
using ZYRDateTime::ToDays;

namespace {

// Every moment in the tests is counted from this one, so an expected text such as "01/03/2027
// 09:00:30" holds whatever day the tests run.
const QDateTime c_Start(QDate(2027, 3, 1), QTime(9, 0, 0));

// A cashier of a group holding the sales right (or not).
std::unique_ptr<TZYRUserAccount> Cashier(quint32 aId, bool aSellsView = true) {
    // The result differs from a valid cashier in at most the two points the till checks: an
    // account ID of 0, or a group without the sales right.
    auto account = std::make_unique<TZYRUserAccount>();
    account->SetAccountID(aId);
    TZYRUserRights rights{urNone};
    if (aSellsView)
        rights.Include(urSellsView);
    account->Group()->SetAuthorisations(rights);
    return account;
}

} // namespace

// Each test starts from a new database and a new desk with no till open. The tests act through the
// desk, then read the tables with plain SQL, so a wrong row shows even where the desk's own reads
// would agree with it. Rows of other tills and cashiers are written straight into the journal, and
// the clock moves when a test assigns fNow.
class TestAuctions : public QObject {
    Q_OBJECT

    std::unique_ptr<TZYRTestDatabase> fData;
    // Works on the database owned by fData. Being declared after fData, it is also destroyed
    // before it.
    std::unique_ptr<TZYRAuctions> fDesk;
    std::unique_ptr<TZYRUserAccount> fCashier;
    // The desk's clock. init() hands the desk a function that reads this field at each call, so
    // assigning it moves the desk's time at once.
    QDateTime fNow;

    TZYRSqlConnection &Sql() { return *fData->DataBase()->ADOConnection(); }
    // Returns the first column of the first row, or -1 when the query gives no row. A count(*)
    // query does give a row, so an empty table reads as 0 and not as -1.
    qint64 Value(const QString &aSql) {
        TZYRSqlStatement st(Sql(), aSql);
        return st.Next() ? st.Int64(0) : -1;
    }
    double Real(const QString &aSql) {
        TZYRSqlStatement st(Sql(), aSql);
        return st.Next() ? st.Real(0) : -1;
    }
    qint64 Operations() { return Value(QStringLiteral("SELECT count(*) FROM tblOperations")); }
    // The new ticket is unsold, with a fixed code and a credit of 3600. Numbers start at 1 in the
    // new database of each test, which some expected labels and literal ids depend on.
    quint32 AddTicket(qint32 aCost, qint32 aDaysAllowed = 0) {
        TZYRSqlStatement st(Sql(), QStringLiteral("INSERT INTO tblTickets (Code, Cost, Credit, DaysAllowed) "
                                                  "VALUES ('AB12', :Cost, 3600, :Days)"));
        st.Bind(":Cost", aCost).Bind(":Days", aDaysAllowed);
        st.Exec();
        // SQLite keeps this number per connection and the next insert replaces it, so it is read
        // straight after the insert.
        return quint32(Sql().LastInsertRowId());
    }
    // A journal row written by someone else (another till or console).
    void AddOperation(const QDateTime &aWhen, const QString &aIntitule, qint32 aAmount, quint32 aCashier) {
        // Goes round the desk: no till is needed, and date and cashier are the caller's choice
        // instead of the clock's and the till's. The parameter :a is bound once and fills both
        // Recette and Solde.
        TZYRSqlStatement st(Sql(), QStringLiteral("INSERT INTO tblOperations (DateOperation, CodeRubrique, Intitule, "
                                                  "Recette, Solde, Employe) VALUES (:d, '0001', :i, :a, :a, :e)"));
        st.Bind(":d", aWhen).Bind(":i", aIntitule).Bind(":a", aAmount).Bind(":e", aCashier);
        st.Exec();
    }
    // aWhen is the middle of the trigger, for example "BEFORE INSERT ON tblOperations". ABORT
    // undoes just the failing statement and leaves an open transaction open, so taking back the
    // rows written earlier in the operation is left to the desk. A TEMP trigger exists on this
    // connection alone. The name is fixed, so a test drops the trigger before it injects another.
    void InjectFailure(const QString &aWhen) {
        Sql().Execute(QStringLiteral("CREATE TEMP TRIGGER zyr_injected %1 BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                          .arg(aWhen));
    }

private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row, so rows of a
    // table-driven test don't see each other's records.
    void init() {
        fData = std::make_unique<TZYRTestDatabase>();
        // A failure here makes QtTest skip the test function, which would otherwise use a database
        // that isn't there.
        QVERIFY(fData->IsValid());
        // One TestAuctions object serves all tests, so the time left by the previous test has to
        // be put back.
        fNow = c_Start;
        fDesk = std::make_unique<TZYRAuctions>();
        fDesk->SetClock([this] { return fNow; });
        fDesk->SetDataBase(fData->DataBase());
        fCashier = Cashier(5);
    }
    void cleanup() {
        // The desk works on fData's database, so it goes first.
        fDesk.reset();
        fData.reset();
    }

    // ------------------------------------------------------------ the till

    void openTillRefusals_data() {
        QTest::addColumn<bool>("database");
        QTest::addColumn<quint32>("id");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("message");
        // Each row breaks one condition and keeps the other two valid, so the message can be
        // traced to that condition.
        QTest::newRow("no database") << false << 5u << true << c_Error_DBNotSet;
        QTest::newRow("no account ID") << true << 0u << true << c_Error_BadCashier;
        QTest::newRow("no sales right") << true << 5u << false << c_Error_BadCashier;
    }
    void openTillRefusals() {
        QFETCH(bool, database);
        QFETCH(quint32, id);
        QFETCH(bool, right);
        QFETCH(QString, message);
        // The desk still holds its database object here. A closed database is refused with the
        // same message as one that was never set.
        if (!database)
            fData->DataBase()->Close();
        auto cashier = Cashier(id, right);
        // A refusal is an exception in both modes. It differs from having no till to resume, which
        // is answered with false.
        for (bool resume : {false, true}) {
            try {
                fDesk->OpenTill(cashier.get(), resume);
                QFAIL("no refusal");
            } catch (const EZYRException &e) {
                QCOMPARE(e.Message(), message);
            }
        }
        QVERIFY(!fDesk->Openned());
        // The count needs an open database, so it is left out for the row that closed it.
        if (database)
            QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblCaisses")), 0);
    }

    // A till that cannot open leaves no till row behind.
    void failedOpenWritesNoTill() {
        // Opening a till also looks up the current budget. Without the table that lookup fails,
        // and the error reaches the caller as an exception, not as false.
        Sql().Execute(QStringLiteral("DROP TABLE tblBudgets"));
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, fDesk->OpenTill(fCashier.get(), false));
        QVERIFY(!fDesk->Openned());
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblCaisses")), 0);
    }

    void tillLifecycle() {
        // Nothing to resume: false, and the component stays as it was.
        QVERIFY(!fDesk->OpenTill(fCashier.get(), true));
        QVERIFY(!fDesk->Openned());
        QVERIFY(!fDesk->Ok());

        // Of budgets 3 and 8 the till must take 8. Two rows are needed to show that it doesn't
        // settle for the first or the lowest.
        Sql().Execute(QStringLiteral("INSERT INTO tblBudgets (Budget_id) VALUES (3), (8)"));
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        const quint32 first = fDesk->TillId();
        QVERIFY(fDesk->Ok());
        QCOMPARE(fDesk->CashierId(), 5u);
        QCOMPARE(fDesk->BudgetId(), 8u);
        QCOMPARE(fDesk->StartDate(), c_Start);
        // A till without operations has a balance of 0; the empty sum is not an error.
        QCOMPARE(fDesk->CheckBalance(), 0);

        // A second till while the first is open: both stay open, resume
        // takes the newer; another cashier's till is not his.
        fNow = c_Start.addSecs(60);
        // The minute between the two tills gives them different start dates, which later tells
        // which one was resumed.
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        const quint32 second = fDesk->TillId();
        QVERIFY(second > first);
        auto other = Cashier(6);
        // 0 means that this cashier has no open till, although cashier 5 has two at this point.
        QCOMPARE(fDesk->GetLastOpennedTill(other.get()), 0u);
        QVERIFY(!fDesk->OpenTill(other.get(), true)); // leaves the open till as it was
        QCOMPARE(fDesk->TillId(), second);
        QCOMPARE(fDesk->CashierId(), 5u);
        QCOMPARE(fDesk->GetLastOpennedTill(fCashier.get()), second);
        // A DateFin of 0 marks a till that is still open.
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblCaisses WHERE DateFin = 0")), 2);

        // A second component on the same database, as after a restart. It is given no clock, so
        // the start date checked below, 09:01:00, has to come from the stored till row.
        TZYRAuctions resumed;
        resumed.SetDataBase(fData->DataBase());
        QVERIFY(resumed.OpenTill(fCashier.get(), true));
        QCOMPARE(resumed.TillId(), second);
        QCOMPARE(resumed.StartDate(), c_Start.addSecs(60));

        // Closing writes the end date and leaves the component open: a
        // further sale is still journalled for the same cashier.
        fNow = c_Start.addSecs(3600);
        // Closing concerns the second till. The end date is stored as a number of days, hence the
        // comparison with ToDays.
        QVERIFY(fDesk->CloseTill());
        QVERIFY(fDesk->Openned());
        QCOMPARE(Real(QStringLiteral("SELECT DateFin FROM tblCaisses WHERE Caisse_id = %1").arg(second)),
                 ToDays(fNow));
        QVERIFY(fDesk->AddAccountCredit(12, 300));
        QCOMPARE(fDesk->CheckBalance(), 300);
        // With the second till closed, the search falls back to the first one, which nobody
        // closed.
        QCOMPARE(fDesk->GetLastOpennedTill(fCashier.get()), first);

        // The same database keeps the till; another one resets it.
        fDesk->SetDataBase(fData->DataBase());
        QVERIFY(fDesk->Openned());
        // This database is never opened. Being a different object is enough to drop the till, the
        // cashier and the right to ask for a balance.
        TZYRDataBase otherDb;
        fDesk->SetDataBase(&otherDb);
        QVERIFY(!fDesk->Openned());
        QCOMPARE(fDesk->TillId(), 0u);
        QCOMPARE(fDesk->CashierId(), 0u);
        QVERIFY_THROWS_EXCEPTION(EZYRAuctionsError, fDesk->CheckBalance());
    }

    // The balance sums this cashier's rows since the till opened; a
    // cancelled sale no longer counts.
    void balanceWithCancelledSale() {
        // One second before the opening is the nearest whole second outside the period. The next
        // foreign row lies inside the period but belongs to cashier 6, so date and cashier are
        // each tested alone.
        AddOperation(c_Start.addSecs(-1), QStringLiteral("Ticket N°1"), 999, 5); // before the till
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        AddOperation(c_Start.addSecs(10), QStringLiteral("Ticket N°1"), 777, 6); // another cashier
        // The new database numbers these tickets 1 and 2, so both foreign rows carry the same
        // label as the first sale and can't be told from it by their text.
        const quint32 t7 = AddTicket(1500);
        const quint32 t8 = AddTicket(1000);
        TZYRTicketInfos infos;
        infos.TicketId = t7;
        // CheckTicket fills infos from the ticket row, cost included, and the sale then uses what
        // it filled in.
        QVERIFY(fDesk->CheckTicket(infos));
        QVERIFY(fDesk->SellTicket(infos));
        infos.TicketId = t8;
        QVERIFY(fDesk->CheckTicket(infos));
        QVERIFY(fDesk->SellTicket(infos));
        TZYRSellCommand order;
        order.AddProduct({1, QStringLiteral("Café"), 2, 300});
        QVERIFY(fDesk->SellProducts(&order));
        // 1500 + 1000 for the tickets and 300 for the products make 2800. The quantity of 2
        // doesn't double the 300, and the foreign 999 and 777 stay out. Cancelling the second
        // ticket takes off 1000 and leaves 1800.
        QCOMPARE(fDesk->CheckBalance(), 2800);
        QVERIFY(fDesk->CancelTicketSell(t8));
        QCOMPARE(fDesk->CheckBalance(), 1800);
    }

    void fillListView() {
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        // This row of cashier 6 is written first, yet the list below still starts at number 1: the
        // numbers count the lines shown, not the rows of the journal.
        AddOperation(c_Start.addSecs(5), QStringLiteral("Ticket N°1"), 50, 6);
        // 30.7 seconds must be shown as 30: the fraction is cut off, not rounded up to 31.
        fNow = c_Start.addSecs(30).addMSecs(700);
        QVERIFY(fDesk->AddTicketCredit(4, 1500, 3600));
        // At exactly midnight the caption is the date alone, without 00:00:00. The date is also a
        // different day from the opening, which the till's period has to include.
        fNow = QDateTime(QDate(2027, 3, 2), QTime(0, 0));
        QVERIFY(fDesk->AddAccountCredit(9, -20));
        TZYRListViewModel list;
        // A line already in the list must be gone afterwards; if the read merely added its lines,
        // the count would be 3.
        list.AddRow({QStringLiteral("old"), -1, {}});
        QVERIFY(fDesk->FillListView(list));
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Row(0).Caption, QStringLiteral("01/03/2027 09:00:30"));
        QCOMPARE(list.Row(0).SubItems, (QStringList{QStringLiteral("1"), QStringLiteral("0101"), QStringLiteral("1500 F"),
                                                    QStringLiteral("Ajout de crédit au ticket N°4/3600")}));
        QCOMPARE(list.Row(1).Caption, QStringLiteral("02/03/2027"));
        QCOMPARE(list.Row(1).SubItems.mid(0, 3),
                 (QStringList{QStringLiteral("2"), QStringLiteral("0101"), QStringLiteral("-20 F")}));
    }

    // A list kept up from its last row shows what a full read shows: rows of
    // other cashiers and from before the till stay out, numbers go on, and
    // the balance is CheckBalance's.
    void appendListViewFollowsTheTill() {
        AddOperation(c_Start.addSecs(-1), QStringLiteral("Ticket N°1"), 999, 5); // before the till
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        TZYRListViewModel kept;
        // AppendListView reads and updates both values, so they belong to the list they were used
        // with and are passed back unchanged on the next call. A last of 0 asks for a full read.
        qint64 last = 0, balance = 0;
        QVERIFY(fDesk->AppendListView(kept, last, balance)); // the empty till
        QCOMPARE(kept.Count(), 0);
        QCOMPARE(balance, 0);
        // Brings the kept list up to date, reads a second list from scratch and compares the two
        // line by line, so the expected lines needn't be spelled out at each step.
        auto same = [&] {
            QVERIFY(fDesk->AppendListView(kept, last, balance));
            TZYRListViewModel full;
            QVERIFY(fDesk->FillListView(full));
            QCOMPARE(kept.Rows(), full.Rows());
            QCOMPARE(balance, fDesk->CheckBalance());
        };
        QVERIFY(fDesk->AddTicketCredit(4, 1500, 3600));
        same();
        AddOperation(c_Start.addSecs(10), QStringLiteral("Ticket N°1"), 777, 6); // another cashier
        same();
        QVERIFY(fDesk->AddAccountCredit(9, -20));
        // Dated 20 seconds ahead of the desk's clock, and still part of the list and the balance:
        // the period starts at the opening and isn't cut off at the present moment.
        AddOperation(c_Start.addSecs(20), QStringLiteral("Ticket N°2"), 300, 5); // another console, same cashier
        TZYRSellCommand order;
        order.AddProduct({1, QStringLiteral("Café"), 2, 300});
        QVERIFY(fDesk->SellProducts(&order));
        same();
        // The four lines are 1500, -20, 300 and 300. Three of them arrived in one call, so the
        // numbering has to continue from the single line already there.
        QCOMPARE(kept.Count(), 4);
        QCOMPARE(kept.Row(3).SubItems.value(0), QStringLiteral("4"));
        same(); // nothing new: nothing changes

        // From 0 again: the list is emptied and read whole.
        kept.AddRow({QStringLiteral("stale"), -1, {}});
        last = 0;
        // A wrong starting balance shows that a full read sets the sum anew instead of adding to
        // it: 1500 - 20 + 300 + 300 = 2080, not 12345 plus that.
        balance = 12345;
        same();
        QCOMPARE(balance, 2080);
    }

    // ----------------------------------------------------------- the sales

    void sellAndCancelTicket() {
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        // Six filler tickets bring the next number to 7, which the label and the queries below
        // contain literally.
        for (int i = 0; i < 6; ++i)
            AddTicket(100);
        const quint32 seven = AddTicket(1500);
        QCOMPARE(seven, 7u);
        // 14:00 rather than midnight, so that the journal's full time and the ticket's bare day
        // are different values and can't be confused.
        fNow = c_Start.addSecs(5 * 3600);
        TZYRTicketInfos infos;
        infos.TicketId = seven;
        infos.Cost = 1500;
        QVERIFY(fDesk->SellTicket(infos));
        {
            // The enclosing block destroys this statement, which still stands on a row, before the
            // cancellation changes the same table.
            TZYRSqlStatement st(Sql(), QStringLiteral("SELECT * FROM tblOperations"));
            QVERIFY(st.Next());
            QCOMPARE(st.Text("Intitule"), QStringLiteral("Ticket N°7"));
            QCOMPARE(st.Text("CodeRubrique"), QStringLiteral("0001"));
            QCOMPARE(st.Int("Recette"), 1500);
            QCOMPARE(st.Int("Solde"), 1500);
            QCOMPARE(st.Int("Employe"), 5);
            QCOMPARE(st.Real("DateOperation"), ToDays(fNow));
        }
        QCOMPARE(Value(QStringLiteral("SELECT Active FROM tblTickets WHERE Ticket_ID = 7")), 1);
        // The activation date is the day alone.
        QCOMPARE(Real(QStringLiteral("SELECT ActivationDate FROM tblTickets WHERE Ticket_ID = 7")),
                 ToDays(QDateTime(fNow.date(), QTime(0, 0))));

        // The cancellation deletes the journal row instead of writing an opposite one, and returns
        // the ticket to its unsold state: inactive, with an activation date of 0.
        QVERIFY(fDesk->CancelTicketSell(seven));
        QCOMPARE(Operations(), 0);
        QCOMPARE(Value(QStringLiteral("SELECT Active FROM tblTickets WHERE Ticket_ID = 7")), 0);
        QCOMPARE(Real(QStringLiteral("SELECT ActivationDate FROM tblTickets WHERE Ticket_ID = 7")), 0.0);
    }

    // A cancellation removes one row of this till: never a second sale of
    // the same ticket, never a row of another till or cashier.
    void cancelRemovesExactlyOneRow() {
        const quint32 id = AddTicket(1000);
        const QString label = QStringLiteral("Ticket N°%1").arg(id);
        // This row and the one of cashier 6 carry the very label the cancellation searches for.
        // Label alone would match them, so the till's start and its cashier have to be part of the
        // search.
        AddOperation(c_Start.addSecs(-60), label, 1000, 5); // an earlier till of the same cashier
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        AddOperation(c_Start.addSecs(1), label, 1000, 6); // another cashier's till
        TZYRTicketInfos infos;
        infos.TicketId = id;
        infos.Cost = 1000;
        // Makes three rows in total: the earlier till's, the other cashier's and this sale.
        QVERIFY(fDesk->SellTicket(infos));
        // A sold ticket is not sold again: no second row.
        QVERIFY(!fDesk->SellTicket(infos));
        QCOMPARE(Operations(), 3);
        // A till that holds two sales of it all the same (written before
        // sales refused a sold ticket): journal and ticket agree after each
        // cancellation.
        AddOperation(fNow.addSecs(2), label, 1000, 5);
        // From four rows the two cancellations lead to 3 and then 2. The ticket stays active after
        // the first, since one sale of it remains in this till, and becomes inactive with the
        // second.
        QCOMPARE(Operations(), 4);
        QVERIFY(fDesk->CancelTicketSell(id));
        QCOMPARE(Operations(), 3);
        QCOMPARE(fDesk->CheckBalance(), 1000);
        QCOMPARE(Value(QStringLiteral("SELECT Active FROM tblTickets")), 1); // one sale left
        QVERIFY(fDesk->CancelTicketSell(id));
        QCOMPARE(Operations(), 2);
        QCOMPARE(fDesk->CheckBalance(), 0);
        QCOMPARE(Value(QStringLiteral("SELECT Active FROM tblTickets")), 0);
        // Nothing of this till is left: the cancellation does nothing at
        // all, and the ticket stays as it is.
        Sql().Execute(QStringLiteral("UPDATE tblTickets SET Active = 1, ActivationDate = 5"));
        // Active was set by hand just before, so a cancellation that found no journal row but
        // still reset the ticket would be seen here. The answer is false, not an exception.
        QVERIFY(!fDesk->CancelTicketSell(id));
        QCOMPARE(Operations(), 2);
        QCOMPARE(Value(QStringLiteral("SELECT Active FROM tblTickets")), 1);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations WHERE Employe = 5")), 1);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations WHERE Employe = 6")), 1);
    }

    void checkTicket() {
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        TZYRTicketInfos infos;
        try {
            // Number 0 can't be a ticket and raises an error, whereas 99 is a possible number that
            // isn't in the table and gives false.
            fDesk->CheckTicket(infos);
            QFAIL("ticket 0 accepted");
        } catch (const EZYRAuctionsError &e) {
            QCOMPARE(e.Message(), QStringLiteral("Le code de ticket entré n'est pas valide"));
        }
        infos.TicketId = 99;
        infos.Code = QStringLiteral("kept");
        QVERIFY(!fDesk->CheckTicket(infos));
        // After a false answer the caller's record still holds what it held before.
        QCOMPARE(infos.Code, QStringLiteral("kept"));

        const quint32 id = AddTicket(1200, 3);
        // There is one ticket in the table, so no WHERE is needed. The values differ from those
        // AddTicket writes, which shows that the fields are read from the row.
        Sql().Execute(QStringLiteral("UPDATE tblTickets SET Code = 'X9', Credit = 5400, PrintFlag = 1, UsedFlag = 1"));
        infos.TicketId = id;
        QVERIFY(fDesk->CheckTicket(infos));
        QCOMPARE(infos.Code, QStringLiteral("X9"));
        QCOMPARE(infos.Credit, 5400u);
        QCOMPARE(infos.Cost, 1200);
        QVERIFY(infos.Printed);
        QVERIFY(infos.Used);
        // UsedFlag doesn't make a ticket active. Never sold, it isn't expired either, although it
        // allows just 3 days.
        QVERIFY(!infos.Active);
        QVERIFY(!infos.Deleted);
        QVERIFY(!infos.Expired);
    }

    // A ticket valid N days from its sale is good through its last day.
    void ticketExpiry_data() {
        QTest::addColumn<bool>("sold");
        QTest::addColumn<int>("daysAllowed");
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<bool>("expired");
        QTest::newRow("sold today, 0 days, today") << true << 0 << 0 << false;
        QTest::newRow("sold today, 0 days, tomorrow") << true << 0 << 1 << true;
        // Sold on 1 March with 3 days allowed, the ticket is good through 4 March and expired on
        // the 5th.
        QTest::newRow("3 days, on its last day") << true << 3 << 3 << false;
        QTest::newRow("3 days, the day after") << true << 3 << 4 << true;
        QTest::newRow("unsold, long after") << false << 0 << 400 << false;
    }
    void ticketExpiry() {
        QFETCH(bool, sold);
        QFETCH(int, daysAllowed);
        QFETCH(int, daysLater);
        QFETCH(bool, expired);
        // The sale is one second before midnight and the check one second after it. With daysLater
        // at 1 just two seconds pass, yet a ticket of 0 days has expired: calendar days count, not
        // spans of 24 hours.
        fNow = QDateTime(QDate(2027, 3, 1), QTime(23, 59, 59));
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        TZYRTicketInfos infos;
        infos.TicketId = AddTicket(100, daysAllowed);
        // The unsold ticket gets an old activation date by hand. Expiry must therefore depend on
        // the ticket being active and not on that date alone.
        if (sold)
            QVERIFY(fDesk->SellTicket(infos));
        else // an unsold ticket with dates set anyway
            Sql().Execute(QStringLiteral("UPDATE tblTickets SET ActivationDate = 2"));
        fNow = QDateTime(QDate(2027, 3, 1).addDays(daysLater), QTime(0, 0, 1));
        QVERIFY(fDesk->CheckTicket(infos));
        QCOMPARE(infos.Active, sold);
        QCOMPARE(infos.Expired, expired);
    }

    void sellProducts_data() {
        QTest::addColumn<QList<int>>("costs");
        QTest::addColumn<int>("discount");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("amount");
        QTest::newRow("one line") << QList<int>{450} << 0 << QStringLiteral("Soda") << qint64(450);
        // The label depends on the number of lines, not of different products: two lines of the
        // same product already get the general text. The amount is 450 + 450 - 100 = 800.
        QTest::newRow("two lines of one product")
            << QList<int>{450, 450} << 100 << QStringLiteral("Commande de produits") << qint64(800);
        // 300 - 500 = -200: the total isn't held at zero, and the negative amount goes into the
        // journal as it is.
        QTest::newRow("discount above the sub-total")
            << QList<int>{300} << 500 << QStringLiteral("Soda") << qint64(-200);
    }
    void sellProducts() {
        QFETCH(QList<int>, costs);
        QFETCH(int, discount);
        QFETCH(QString, label);
        QFETCH(qint64, amount);
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        TZYRSellCommand order;
        for (int cost : costs)
            order.AddProduct({3, QStringLiteral("Soda"), 1, cost});
        order.SetDiscount(discount);
        QVERIFY(fDesk->SellProducts(&order));
        TZYRSqlStatement st(Sql(), QStringLiteral("SELECT Intitule, CodeRubrique, Solde, Recette FROM tblOperations"));
        QVERIFY(st.Next());
        QCOMPARE(st.Text("Intitule"), label);
        QCOMPARE(st.Text("CodeRubrique"), QStringLiteral("0201"));
        QCOMPARE(st.Int64("Solde"), amount);
        QCOMPARE(st.Int64("Recette"), amount);
        // The order remains the caller's; starting the next one takes a call to ClearCommand.
        QCOMPARE(order.Count(), costs.size()); // the order is not cleared
    }

    void sellCommand() {
        TZYRSellCommand order;
        // AddProduct returns the index of the new line, which is what GetProduct and DeleteProduct
        // take.
        QCOMPARE(order.AddProduct({1, QStringLiteral("Soda"), 3, 450}), 0);
        QCOMPARE(order.AddProduct({2, QStringLiteral("Chips"), 2, 200}), 1);
        // 450 + 200 = 650. The cost given is the price of the whole line; multiplying it by the
        // quantities 3 and 2 would give 1750.
        QCOMPARE(order.SubTotal(), 650); // the quantity is not multiplied in
        order.SetDiscount(50);
        QCOMPARE(order.Total(), 600);
        QCOMPARE(order.GetProduct(1).Name, QStringLiteral("Chips"));
        // With two lines the valid indexes are 0 and 1, so these are the nearest bad values on
        // either side.
        for (int bad : {-1, 2}) {
            try {
                order.GetProduct(bad);
                QFAIL("bad index read");
            } catch (const EZYRInvalidValue &e) {
                QCOMPARE(e.Message(), QStringLiteral("Index out of bounds"));
            }
            QVERIFY_THROWS_EXCEPTION(EZYRInvalidValue, order.DeleteProduct(bad));
        }
        QVERIFY(order.DeleteProduct(0));
        QCOMPARE(order.Count(), 1);
        // Deleting a line moves the later ones down, so an index kept from AddProduct is no longer
        // valid afterwards.
        QCOMPARE(order.GetProduct(0).Name, QStringLiteral("Chips"));
        QCOMPARE(order.SubTotal(), 200);
        order.ClearCommand();
        QCOMPARE(order.Count(), 0);
        QCOMPARE(order.SubTotal(), 0);
        // Clearing removes the discount too; if it stayed at 50, it would lower the total of the
        // next order.
        QCOMPARE(order.Discount(), 0);

        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        try {
            // An order without lines is refused by an exception before a journal row is written.
            fDesk->SellProducts(&order);
            QFAIL("empty order sold");
        } catch (const EZYRAuctionsError &e) {
            QCOMPARE(e.Message(), QStringLiteral("Invalid products"));
        }
        QCOMPARE(Operations(), 0);
    }

    void creditAndBonusRecords() {
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        // The clock stands still here, so the four records share one date. The rising amounts of
        // 100 to 400 give the query below a definite order.
        QVERIFY(fDesk->AddAccountCredit(12, 100));
        QVERIFY(fDesk->AddAccountCredit(12, 200, 7200));
        QVERIFY(fDesk->AddTicketCredit(3, 300));
        QVERIFY(fDesk->AddTicketCredit(3, 400, 1800));
        QStringList labels;
        TZYRSqlStatement st(Sql(), QStringLiteral("SELECT Intitule, CodeRubrique FROM tblOperations ORDER BY Solde"));
        while (st.Next()) {
            labels << st.Text(0);
            QCOMPARE(st.Text(1), QStringLiteral("0101"));
        }
        // The label ends in "/" and the credit when one is passed, and has no ending otherwise.
        // CancelTimeRefillRecord later finds a recharge by this exact text.
        QCOMPARE(labels, (QStringList{QStringLiteral("Ajout de crédit au compte N°12"),
                                      QStringLiteral("Ajout de crédit au compte N°12/7200"),
                                      QStringLiteral("Ajout de crédit au ticket N°3"),
                                      QStringLiteral("Ajout de crédit au ticket N°3/1800")}));

        // The apostrophe in the name would end a text literal if the name were pasted into the
        // SQL. The values 600 and 900 fix the reading order.
        QVERIFY(fDesk->AddAccountBonus(QStringLiteral("d'Artagnan"), 600));
        QVERIFY(fDesk->AddTicketBonus(7, 900));
        Sql().Execute(QStringLiteral("INSERT INTO tblAccounts (Account_ID, AccountName) VALUES (5, 'caisse')"));
        TZYRSqlStatement bonus(Sql(), QStringLiteral("SELECT Beneficiaire, TypeCompte, Employe, DateBonus "
                                                     "FROM tblBonus ORDER BY ValeurCredit"));
        QVERIFY(bonus.Next());
        QCOMPARE(bonus.Text(0), QStringLiteral("d'Artagnan"));
        QVERIFY(bonus.Bool("TypeCompte"));
        QCOMPARE(bonus.Int("Employe"), 5);
        QCOMPARE(bonus.DateTime("DateBonus"), c_Start);
        QVERIFY(bonus.Next());
        // A ticket has no account name, so its number stands as the beneficiary, and TypeCompte is
        // false where an account's bonus has true.
        QCOMPARE(bonus.Text(0), QStringLiteral("N°7"));
        QVERIFY(!bonus.Bool("TypeCompte"));

        // A record that cannot be written answers false.
        InjectFailure(QStringLiteral("BEFORE INSERT ON tblOperations"));
        // The credit and bonus records turn a database error into false, unlike SellTicket, which
        // lets it through as an exception. Callers have to look at the result.
        QVERIFY(!fDesk->AddAccountCredit(12, 100, 60));
        QVERIFY(!fDesk->AddTicketCredit(3, 100));
        Sql().Execute(QStringLiteral("DROP TRIGGER temp.zyr_injected"));
        InjectFailure(QStringLiteral("BEFORE INSERT ON tblBonus"));
        QVERIFY(!fDesk->AddTicketBonus(7, 60));
        QCOMPARE(Operations(), 4);
    }

    // The recharge is found by its label and a time text without fraction
    // of a second, within one second either way.
    void cancelTimeRefillRecord_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("removed");
        // The recharge below is made at 09:30:00.900. The comparison works as if that fraction
        // were dropped: 09:29:59 still matches although 1.9 seconds away, while 09:30:02 fails at
        // 1.1 seconds.
        QTest::newRow("same second") << QStringLiteral("01/03/2027 09:30:00") << true;
        QTest::newRow("1 s later") << QStringLiteral("01/03/2027 09:30:01") << true;
        QTest::newRow("1 s earlier") << QStringLiteral("01/03/2027 09:29:59") << true;
        QTest::newRow("2 s later") << QStringLiteral("01/03/2027 09:30:02") << false;
        QTest::newRow("2 s earlier") << QStringLiteral("01/03/2027 09:29:58") << false;
        // A text without seconds is read as second 0.
        QTest::newRow("no seconds") << QStringLiteral("01/03/2027 09:30") << true;
    }
    void cancelTimeRefillRecord() {
        QFETCH(QString, text);
        QFETCH(bool, removed);
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        fNow = QDateTime(QDate(2027, 3, 1), QTime(9, 30, 0, 900));
        QVERIFY(fDesk->AddAccountCredit(12, 200, 3600));
        // Made at the same moment for the same amount and differing in the account number alone,
        // so the label must decide which row goes.
        QVERIFY(fDesk->AddAccountCredit(13, 200, 3600));
        QCOMPARE(fDesk->CancelTimeRefillRecord(QStringLiteral("Ajout de crédit au compte N°12/3600"), text), removed);
        QCOMPARE(Operations(), removed ? 1 : 2);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations WHERE Intitule LIKE '%13/3600'")), 1);
    }

    void cancelTimeRefillRecordOneRowOfThisTill() {
        const QString label = QStringLiteral("Ajout de crédit au compte N°12/3600");
        fNow = QDateTime(QDate(2027, 3, 1), QTime(9, 30, 0));
        // 09:29:59.900 is within the one second allowed around the searched time, so nothing but
        // the till's start at 09:30:00 keeps this row out.
        AddOperation(fNow.addMSecs(-100), label, 200, 5); // an earlier till of the same cashier
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        AddOperation(fNow, label, 200, 6); // another cashier
        QVERIFY(fDesk->AddAccountCredit(12, 200, 3600));
        fNow = fNow.addMSecs(400);
        QVERIFY(fDesk->AddAccountCredit(12, 200, 3600)); // the same recharge twice in one second
        // Four rows match in label and time, two of them this till's. Each call removes one of
        // these, leaving 3 rows and then 2, and the third call finds nothing of its own.
        QVERIFY(fDesk->CancelTimeRefillRecord(label, QStringLiteral("01/03/2027 09:30:00")));
        QCOMPARE(Operations(), 3);
        QCOMPARE(fDesk->CheckBalance(), 200);
        QVERIFY(fDesk->CancelTimeRefillRecord(label, QStringLiteral("01/03/2027 09:30:00")));
        QVERIFY(!fDesk->CancelTimeRefillRecord(label, QStringLiteral("01/03/2027 09:30:00")));
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations WHERE Employe = 6")), 1);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblOperations WHERE Employe = 5")), 1);
        // An exact label only, and a readable time only.
        QVERIFY_THROWS_EXCEPTION(EConvertError, fDesk->CancelTimeRefillRecord(label, QStringLiteral("hier")));
    }

    // ------------------------------------------------------ all or nothing

    void failureInTheMiddleOfASale() {
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        TZYRTicketInfos infos;
        infos.TicketId = AddTicket(1500);
        infos.Cost = 1500;
        // The trigger blocks the ticket half of the sale. A journal row left without its ticket
        // change would show as a count of 1.
        InjectFailure(QStringLiteral("BEFORE UPDATE ON tblTickets"));
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, fDesk->SellTicket(infos));
        QCOMPARE(Operations(), 0);
        QCOMPARE(Value(QStringLiteral("SELECT Active FROM tblTickets")), 0);
        // The desk must have ended its own transaction. If it stayed open, later writes on this
        // connection would wait in it uncommitted.
        QVERIFY(!Sql().InTransaction());

        Sql().Execute(QStringLiteral("DROP TRIGGER temp.zyr_injected"));
        // The same infos can be sold once the trigger is gone: the failed attempt left neither the
        // desk nor the ticket in a half-finished state.
        QVERIFY(fDesk->SellTicket(infos));
        InjectFailure(QStringLiteral("BEFORE UPDATE ON tblTickets"));
        QVERIFY_THROWS_EXCEPTION(EZYRSqlError, fDesk->CancelTicketSell(infos.TicketId));
        // The cancellation fails at the ticket, so the removal of its journal row is taken back
        // and the 1500 still counts.
        QCOMPARE(Operations(), 1);
        QCOMPARE(fDesk->CheckBalance(), 1500);
        QVERIFY(!Sql().InTransaction());
    }

    // Inside a caller's transaction (a credit change with its journal row)
    // the record takes part in it: the caller's rollback takes it back and
    // a failed record leaves the caller free to roll back the credit.
    void creditWithItsJournalRowInOneTransaction() {
        QVERIFY(fDesk->OpenTill(fCashier.get(), false));
        Sql().Execute(QStringLiteral("INSERT INTO tblAccounts (Account_ID, AccountName, Credit) VALUES (12, 'a', 0)"));
        // The trigger is created before the transaction begins. SQLite rolls back schema changes
        // too, so a trigger made inside would vanish with the rollback and the later DROP would
        // fail.
        auto credit = [this](bool failRecord) {
            if (failRecord)
                InjectFailure(QStringLiteral("BEFORE INSERT ON tblOperations"));
            TZYRSqlTransaction transaction(Sql());
            Sql().Execute(QStringLiteral("UPDATE tblAccounts SET Credit = Credit + 3600 WHERE Account_ID = 12"));
            // When the record answers false, Commit isn't reached, and the transaction rolls back
            // as it goes out of scope. The credit added on the line before is then undone, and the
            // account stays at 0.
            if (fDesk->AddAccountCredit(12, 200, 3600))
                transaction.Commit();
        };
        credit(true);
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblAccounts")), 0);
        QCOMPARE(Operations(), 0);
        Sql().Execute(QStringLiteral("DROP TRIGGER temp.zyr_injected"));
        credit(false);
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblAccounts")), 3600);
        QCOMPARE(Operations(), 1);

        // A failed sale inside the caller's transaction undoes its own rows
        // only; the caller's change is still there to commit.
        TZYRTicketInfos infos;
        infos.TicketId = AddTicket(900);
        InjectFailure(QStringLiteral("BEFORE UPDATE ON tblTickets"));
        {
            TZYRSqlTransaction transaction(Sql());
            Sql().Execute(QStringLiteral("UPDATE tblAccounts SET Credit = 1 WHERE Account_ID = 12"));
            QVERIFY_THROWS_EXCEPTION(EZYRSqlError, fDesk->SellTicket(infos));
            // The sale ran inside a transaction it didn't begin, so its failure must not end that
            // one. The single journal row is the one from the successful credit above.
            QVERIFY(Sql().InTransaction());
            QCOMPARE(Operations(), 1);
            transaction.Commit();
        }
        // The value 1 differs from both 3600 and 0, so it proves that the caller's own change was
        // committed after the failed sale.
        QCOMPARE(Value(QStringLiteral("SELECT Credit FROM tblAccounts")), 1);
    }

    // Without an open till nothing is touched.
    void everyOperationNeedsATill() {
        TZYRTicketInfos infos;
        infos.TicketId = AddTicket(100);
        TZYRSellCommand order;
        order.AddProduct({1, QStringLiteral("Soda"), 1, 10});
        TZYRListViewModel list;
        // Wrapped as functions so that one loop can put them all through the same check. An
        // operation that needs an open till should be added here.
        const QList<std::function<void()>> operations{
            [&] { fDesk->CloseTill(); },
            [&] { fDesk->CheckBalance(); },
            [&] { fDesk->FillListView(list); },
            [&] { fDesk->CheckTicket(infos); },
            [&] { fDesk->SellTicket(infos); },
            [&] { fDesk->CancelTicketSell(1); },
            [&] { fDesk->SellProducts(&order); },
            [&] { fDesk->AddAccountCredit(1, 1); },
            [&] { fDesk->AddAccountCredit(1, 1, 1); },
            [&] { fDesk->AddTicketCredit(1, 1); },
            [&] { fDesk->AddTicketCredit(1, 1, 1); },
            [&] { fDesk->CancelTimeRefillRecord(QStringLiteral("x"), QStringLiteral("01/03/2027")); },
            [&] { fDesk->AddAccountBonus(QStringLiteral("x"), 1); },
            [&] { fDesk->AddTicketBonus(1, 1); },
        };
        // Step 0 runs on a desk that never had a till, step 1 on one whose database was closed
        // under an open till. Both must give the same message.
        for (int step = 0; step < 2; ++step) {
            if (step == 1) { // an open till on a database closed since
                QVERIFY(fDesk->OpenTill(fCashier.get(), false));
                fData->DataBase()->Close();
                QVERIFY(!fDesk->Ok());
            }
            for (const auto &operation : operations) {
                try {
                    operation();
                    QFAIL("operation without a till");
                } catch (const EZYRAuctionsError &e) {
                    QCOMPARE(e.Message(), QStringLiteral("Till is not yet openned or database is not set"));
                }
            }
        }
        // The database is opened again just to count the rows, since nothing can be read while it
        // is closed.
        QVERIFY(fData->DataBase()->Open());
        QCOMPARE(Operations(), 0);
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tblBonus")), 0);
        fData->DataBase()->Close();
        // These two lookups are tried with the database closed once more. They are checked for the
        // kind of exception, not for its text.
        QVERIFY_THROWS_EXCEPTION(EZYRAuctionsError, fDesk->GetCurrentBudgetId());
        QVERIFY_THROWS_EXCEPTION(EZYRAuctionsError, fDesk->GetLastOpennedTill(fCashier.get()));
    }
};

// Runs the tests with a core application and no display. The include after it brings in the code
// that moc generates, which is needed because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestAuctions)
#include "tst_auctions.moc"
