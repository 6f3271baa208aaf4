// The cash desk on a café's year: 100,000 accounts, about 500,000 journal
// rows. Measures a ticket sale with its journal row (the check made just
// before, then the sale), a credit sold to an account through the credit
// dialog's database step (account row and journal row in one transaction),
// and the opening of the cash-desk view on a till of 2,000 rows (operations
// list and balance), beside one indexed account lookup of the same run.
//
// Then a sale at the console itself: the ticket checked and sold on the
// cash-desk page, with its message and the till view brought up to date,
// on a till of 50,000 rows (a till resumed for weeks) beside the same sale
// on an empty till.
//
// Run: build/bin/zyr-bench-cashdesk
#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "TabSheetSells.h"
#include "ZYRAuctions.h"
#include "ZYRConsole.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRListViewModel.h"
#include "ZYRMoneyOperations.h"
#include "ZYRUserAccount.h"

namespace {

constexpr int c_Accounts = 100000;
constexpr int c_Tickets = 20000;
constexpr int c_YearRows = 498000;
constexpr int c_TillRows = 2000;
constexpr int c_ConsoleTillRows = 50000;
constexpr int c_ConsoleRounds = 5;
constexpr int c_ConsoleSales = 20;

// The best of several rounds, in milliseconds per operation.
template <class Op> double Best(int aRounds, int aPerRound, Op aOp) {
    double best = 1e18;
    for (int r = 0; r < aRounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < aPerRound; ++i)
            aOp();
        best = std::min(best, double(t.nsecsElapsed()) / aPerRound / 1e6);
    }
    return best;
}


// A ticket sale at the console on an empty till and on a till of
// c_ConsoleTillRows rows: the number typed, "Vérifier le ticket", "Vendre"
// and its message answered, the operations list and the balance brought up
// to date as after every sale. Prints the figures; false when the page did
// not do what it should.
bool ConsoleSale() {
    TZYRConsoleRig rig;
    if (!rig.Setup())
        return false;
    TfrmServer *server = rig.CreateServer();
    TZYRConsole *console = server->Console();
    const QDateTime day(QDate(2027, 6, 15), QTime(8, 0));
    console->Clock()->Freeze(day);
    if (!rig.Login())
        return false;
    TZYRDataBase *db = console->DataBase();
    TZYRSqlConnection &c = *db->ADOConnection();
    const int tickets = 2 * c_ConsoleRounds * c_ConsoleSales;
    quint32 firstTicket = 0;
    {
        TZYRSqlTransaction tr(c);
        TZYRSqlStatement tck(c, QStringLiteral("INSERT INTO tblTickets (Code, Cost, Credit, DaysAllowed) "
                                               "VALUES (:c, 500, 3600, 30)"));
        for (int i = 0; i < tickets; ++i) {
            tck.Bind(":c", QStringLiteral("C%1").arg(i));
            tck.Exec();
            tck.Reset();
            if (i == 0)
                firstTicket = quint32(c.LastInsertRowId());
        }
        tr.Commit();
    }
    auto *page = console->Page<TTabSheetSells>();
    auto *number = server->findChild<QLineEdit *>(QStringLiteral("LabeledEditSellsTicketID"));
    if (!page || !number)
        return false;
    quint32 ticket = firstTicket;
    int sold = 0;
    auto sale = [&] {
        rig.Messages().Clear();
        rig.Messages().Expect(QStringLiteral(" vendu"));
        number->setText(QString::number(ticket++));
        console->Execute(QStringLiteral("ActionSellsVerifyTicketCode"));
        console->Execute(QStringLiteral("ActionSellsSellTicket"));
        sold += rig.Messages().Done() ? 1 : 0;
    };

    // The empty till (it holds the sales measured, at most 100 rows).
    rig.Messages().Expect(QStringLiteral("Caisse ouverte"));
    console->Execute(QStringLiteral("ActionSellsOpen"));
    const double empty = Best(c_ConsoleRounds, c_ConsoleSales, sale);
    const bool emptyOk = page->Operations()->Count() == c_ConsoleRounds * c_ConsoleSales;


    // The next day a new till that will hold c_ConsoleTillRows rows, shown
    // as a login resuming it shows it.
    const QDateTime next = day.addDays(1);
    console->Clock()->Freeze(next);
    if (!console->Auctions()->OpenTill(console->ServerAccount(), false))
        return false;
    {
        TZYRSqlTransaction tr(c);
        TZYRSqlStatement op(c, QStringLiteral("INSERT INTO tblOperations (DateOperation, CodeRubrique, Intitule, "
                                              "CodeBudget, Recette, Solde, Employe) VALUES (:d, '0201', 'Soda', 1, "
                                              "150, 150, :e)"));
        const double start = ZYRDateTime::ToDays(next);
        for (int i = 0; i < c_ConsoleTillRows; ++i) {
            op.Bind(":d", start + (1 + i) / 86400.0).Bind(":e", console->ServerAccount()->AccountID());
            op.Exec();
            op.Reset();
        }
        tr.Commit();
    }
    console->Clock()->Freeze(next.addSecs(c_ConsoleTillRows + 60));
    page->RefreshTillView();
    const bool filled = page->Operations()->Count() == c_ConsoleTillRows;
    const double full = Best(c_ConsoleRounds, c_ConsoleSales, sale);
    const bool fullOk = page->Operations()->Count() == c_ConsoleTillRows + c_ConsoleRounds * c_ConsoleSales;
    // For comparison: the whole till read again (operations and balance).
    TZYRListViewModel view;
    view.SetColumns(page->Operations()->Columns());
    const double reread = Best(3, 2, [&] {
        console->Auctions()->FillListView(view);
        (void)console->Auctions()->CheckBalance();
    });

    std::printf("Console sale (ticket checked and sold on the cash-desk page, view brought up to date)\n");
    std::printf("  console sale, till of %d rows: %.3f ms = %.2f x the empty till (%.3f ms)  (goal <= 3 x)\n",
                c_ConsoleTillRows, full, full / empty, empty);
    std::printf("  for comparison: the whole till of %d rows read again (list and balance)  %8.3f ms\n",
                view.Count(), reread);
    if (!emptyOk || !filled || !fullOk || sold != 2 * c_ConsoleRounds * c_ConsoleSales) {
        std::printf("  the page did not sell as it should (%d sales answered; rows %d %d %d)\n", sold, int(emptyOk),
                    int(filled), page->Operations()->Count());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zyr_db.mdb"));
    TZYRDataBase::CreateDataBase(file, QStringLiteral("bench password"));
    TZYRDataBase db;
    db.SetDBName(file);
    db.SetPassword(QStringLiteral("bench password"));
    db.Open();
    const QDateTime now = QDateTime(QDate(2027, 6, 15), QTime(12, 0));
    db.SetClock([&now] { return now; });
    TZYRSqlConnection &c = *db.ADOConnection();
    {
        TZYRSqlTransaction tr(c);
        c.ExecuteScript(QStringLiteral(
            "INSERT INTO tblHourFormulas (Intitule, StartDay, StartHour, EndDay, EndHour) VALUES ('Tout', 1, 0, 7, 23);"
            "INSERT INTO tblGroups (GroupName, Authorisations1) VALUES ('Clients', 33554433), ('Caissiers', 536870911);"
            "INSERT INTO tblBudgets DEFAULT VALUES;"));
        TZYRSqlStatement acc(c, QStringLiteral(
            "INSERT INTO tblAccounts (AccountName, AccountPassword, Active, CreationDate, Credit, \"Group\", "
            "FirstName, SecondName) VALUES (:n, 'pw', 1, 46000, 3600, :g, 'Nom', 'Prénom')"));
        for (int i = 0; i < c_Accounts; ++i) {
            acc.Bind(":n", QStringLiteral("client%1").arg(i, 6, 10, QLatin1Char('0'))).Bind(":g", i == 0 ? 2 : 1);
            acc.Exec();
            acc.Reset();
        }
        TZYRSqlStatement tck(c, QStringLiteral("INSERT INTO tblTickets (Code, Owner, \"Group\", HourFormulaName, Cost, "
                                               "Credit, DaysAllowed) VALUES (:c, 1, 1, 1, 500, 3600, 30)"));
        for (int i = 0; i < c_Tickets; ++i) {
            tck.Bind(":c", QStringLiteral("T%1").arg(i));
            tck.Exec();
            tck.Reset();
        }
        // A year of journal rows by ten cashiers, then this till's rows.
        TZYRSqlStatement op(c, QStringLiteral("INSERT INTO tblOperations (DateOperation, CodeRubrique, Intitule, "
                                              "CodeBudget, Recette, Solde, Employe) VALUES (:d, '0001', :i, 1, 500, 500, :e)"));
        const double start = ZYRDateTime::ToDays(now.addDays(-365));
        for (int i = 0; i < c_YearRows; ++i) {
            op.Bind(":d", start + 364.0 * i / c_YearRows).Bind(":i", QStringLiteral("Ticket N°%1").arg(i % c_Tickets))
                .Bind(":e", 2 + i % 10);
            op.Exec();
            op.Reset();
        }
        tr.Commit();
    }
    std::unique_ptr<TZYRUserAccount> cashier(db.ReadAccount(1));
    TZYRAuctions desk;
    const QDateTime opened = now.addSecs(-3600);
    QDateTime clock = opened;
    desk.SetClock([&clock] { return clock; });
    desk.SetDataBase(&db);
    if (!desk.OpenTill(cashier.get(), false)) {
        std::printf("no till\n");
        return 1;
    }
    {
        TZYRSqlTransaction tr(c);
        TZYRSqlStatement op(c, QStringLiteral("INSERT INTO tblOperations (DateOperation, CodeRubrique, Intitule, "
                                              "CodeBudget, Recette, Solde, Employe) VALUES (:d, '0201', 'Soda', 1, 150, 150, 1)"));
        for (int i = 0; i < c_TillRows; ++i) {
            op.Bind(":d", opened.addSecs(1 + i));
            op.Exec();
            op.Reset();
        }
        tr.Commit();
    }
    clock = now;
    std::mt19937 pick(7);

    const double lookup =
        Best(5, 2000, [&] { (void)db.AccountExists(QStringLiteral("client%1").arg(pick() % c_Accounts, 6, 10, QLatin1Char('0'))); });
    TZYRListViewModel view;
    const double page = Best(5, 10, [&] {
        desk.FillListView(view);
        (void)desk.CheckBalance();
    });
    const int rows = view.Count();
    quint32 ticket = 0;
    const double sale = Best(5, 200, [&] {
        TZYRTicketInfos infos;
        infos.TicketId = ++ticket;
        desk.CheckTicket(infos);
        desk.SellTicket(infos);
    });
    const double credit = Best(5, 200, [&] {
        ZYRMoney::CreditAccount(&db, &desk, 2 + pick() % (c_Accounts - 1), 3600, 500, false);
    });

    std::printf("Cash desk on %d accounts and %d journal rows\n", c_Accounts, c_YearRows + c_TillRows);
    std::printf("  baseline: one indexed account lookup      %8.3f ms\n", lookup);
    std::printf("  ticket sale with its journal row           %8.3f ms  (goal < 5 ms)\n", sale);
    std::printf("  credit added with its journal row          %8.3f ms  (goal < 5 ms)\n", credit);
    std::printf("  cash-desk view of a %d-row till          %8.3f ms  (goal < 100 ms)\n", rows, page);
    return ConsoleSale() ? 0 : 1;
}
