// The accounts and tickets pages of the console on a database of 100,000
// accounts and 100,000 tickets: "Afficher tous les comptes" and "Afficher
// tous les tickets" from the action to the list painted, a keystroke in the
// filter row, and the memory the full lists hold. Each figure is printed
// beside a baseline of the same run: the engine reading the same rows and
// columns without building anything.
//
// Run: build/bin/zyr-bench-console-lists
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ServerForm.h"
#include "TabSheetAccounts.h"
#include "TabSheetTickets.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"

namespace {

// Row count for each of the two tables, accounts and tickets alike. The highest account name is
// client099999, so the six-digit padding in Fill keeps all the names the same length.
constexpr int c_Rows = 100000;
constexpr int c_Runs = 5;

// Takes its own copy, so sorting leaves the caller's timings in order. The vector must hold at
// least one value. With an even count the upper of the two middle values is returned: for 18
// timings, the tenth smallest.
double Median(std::vector<double> aValues) {
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

// The resident memory of the process, in MB.
double ResidentMB() {
    // Linux only: where this file cannot be opened the function returns 0, and the memory figures
    // built from it come out as 0 too.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The kernel gives the value in kB after the six characters of the label, so a line reading
    // "VmRSS: 204800 kB" is cut to "204800" and returned as 200.0.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void Fill(TZYRDataBase *aDb) {
    TZYRSqlConnection &c = *aDb->ADOConnection();
    // One transaction spans both tables, so the 200,000 inserts do not each pay for a commit of
    // their own.
    TZYRSqlTransaction tr(c);
    c.ExecuteScript(QStringLiteral(
        "INSERT INTO tblHourFormulas (Intitule, StartDay, StartHour, EndDay, EndHour) VALUES ('Tout', 1, 0, 7, 23);"));
    {
        TZYRSqlStatement ins(c, QStringLiteral(
            "INSERT INTO tblAccounts (AccountName, AccountPassword, Active, CreationDate, Credit, CreditTotal, "
            "\"Group\", SecretQuestion, FirstName, SecondName, Email, DaysAllowed, LastUseDate) VALUES (:n, 'pw', "
            ":a, 46000.5, :c, 7200, 1, 1, :f, 'Prénom', 'x@example.org', :d, :u)"));
        for (int i = 0; i < c_Rows; ++i) {
            // The remainders spread the values so that the columns are not uniform, yet are the
            // same on every run. Row 12, for example, is active (12 % 7 is 5), has credit 12 and
            // first name Nom12, -1 days allowed (a multiple of 3) and a last use of 0 (a multiple
            // of 4).
            ins.Bind(":n", QStringLiteral("client%1").arg(i, 6, 10, QLatin1Char('0')))
                .Bind(":a", i % 7 != 0)
                .Bind(":c", qint32(i % 5000))
                .Bind(":f", QStringLiteral("Nom%1").arg(i % 997))
                .Bind(":d", qint32(i % 3 == 0 ? -1 : 30))
                .Bind(":u", i % 4 == 0 ? 0.0 : 46000.0 + i % 300);
            ins.Exec();
            ins.Reset();
        }
    }
    {
        TZYRSqlStatement ins(c, QStringLiteral(
            "INSERT INTO tblTickets (Code, Owner, \"Group\", HourFormulaName, Active, ActivationDate, Cost, "
            "CreationDate, Credit, DaysAllowed, PrintFlag, UsedFlag) VALUES (:c, 1, 1, 1, :a, :ad, 500, 46000, :cr, "
            "30, :p, 0)"));
        for (int i = 0; i < c_Rows; ++i) {
            // Unlike the other values, the codes are random and differ between runs. Active and
            // ActivationDate go together: even rows are active with a date, odd rows are inactive
            // with 0.
            ins.Bind(":c", TZYRTicketsGenerator::RandomCode(10u, tcsAlphaNumericUpper))
                .Bind(":a", i % 2 == 0)
                .Bind(":ad", i % 2 == 0 ? 46100.0 : 0.0)
                .Bind(":cr", qint32(i % 7200))
                .Bind(":p", i % 3 == 0);
            ins.Exec();
            ins.Reset();
        }
    }
    tr.Commit();
}

// The engine alone: the rows and columns a list reads, read and dropped.
double Baseline(TZYRDataBase *aDb, const QString &aSql) {
    std::vector<double> runs;
    for (int r = 0; r < c_Runs; ++r) {
        QElapsedTimer t;
        t.start();
        // Built inside the timed part, so preparing the query counts in the baseline along with
        // reading the rows.
        TZYRSqlStatement st(*aDb->ADOConnection(), aSql);
        qint64 sum = 0;
        while (st.Next())
            for (int i = 0; i < st.ColumnCount(); ++i)
                sum += st.Text(i).size();
        runs.push_back(t.nsecsElapsed() / 1e6);
        // A sum of text lengths is not negative, so nothing is printed here. The test uses the
        // result, which keeps the reading loop from being discarded as work without effect.
        if (sum < 0)
            std::printf("?");
    }
    return Median(runs);
}

// Runs the named console action c_Runs times, each run after the first starting from the page the
// previous one left. The median keeps a single slow run, such as a first one, from setting the
// figure.
double Action(TfrmServer *aServer, const QString &aAction) {
    std::vector<double> runs;
    for (int r = 0; r < c_Runs; ++r) {
        QElapsedTimer t;
        t.start();
        aServer->Console()->Execute(aAction);
        QApplication::processEvents(); // the list painted
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    return Median(runs);
}

// Each text typed into the column's filter field, one keystroke at a time;
// the slowest keystroke and the median.
std::pair<double, double> Keystrokes(QLineEdit *aEdit, const QString &aText) {
    std::vector<double> runs;
    for (int round = 0; round < 3; ++round) {
        // Each round starts from an empty filter, and this clearing is left out of the timings.
        aEdit->clear();
        QApplication::processEvents();
        for (int i = 1; i <= aText.size(); ++i) {
            QElapsedTimer t;
            t.start();
            // Each step sets a whole prefix: N, No, Nom, Nom1, Nom12. setText emits textChanged
            // but not textEdited, so only work attached to the former is measured.
            aEdit->setText(aText.left(i));
            QApplication::processEvents();
            runs.push_back(t.nsecsElapsed() / 1e6);
        }
        QElapsedTimer t;
        t.start();
        aEdit->clear(); // widening back to every row
        QApplication::processEvents();
        // The widening counts as a keystroke in both results: a five-letter text gives six timings
        // a round, 18 in all.
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    return {*std::max_element(runs.begin(), runs.end()), Median(runs)};
}

} // namespace

int main(int argc, char **argv) {
    // Must come before the QApplication, which picks its platform plugin when constructed. It
    // replaces a value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TZYRConsoleRig rig;
    if (!rig.Setup()) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    TfrmServer *server = rig.CreateServer();
    rig.Login();
    std::printf("Filling %d accounts and %d tickets...\n", c_Rows, c_Rows);
    Fill(server->Console()->DataBase());
    // A fixed size keeps the painted area the same from run to run, and the window must be shown
    // because hidden widgets receive no paint events.
    server->resize(1280, 800);
    server->show();
    auto *accounts = server->Console()->Page<TTabSheetAccounts>();
    auto *tickets = server->Console()->Page<TTabSheetTickets>();
    QApplication::processEvents();

    std::printf("\n%-52s %10s %10s\n", "measure (ms, median of 5 unless said)", "figure", "baseline");
    // The page is brought to the front and painted before the first memory reading, so the tab
    // switch enters neither the time nor the memory figure.
    server->PControl()->setCurrentWidget(accounts);
    QApplication::processEvents();
    const double rssBeforeAccounts = ResidentMB();
    const double accountsMs = Action(server, QStringLiteral("ActionDisplayAllAccounts"));
    // Read before Baseline runs, so that memory the plain query takes is not charged to the list.
    // It is the growth of the whole process over the five runs, not an exact size of the model.
    const double accountsMB = ResidentMB() - rssBeforeAccounts;
    const double accountsBase = Baseline(
        server->Console()->DataBase(), QStringLiteral("SELECT Active, AccountName, Account_ID, FirstName, SecondName, CreationDate, "
                                           "Credit, CreditTotal, DaysAllowed, LastUseDate FROM tblAccounts"));
    std::printf("%-52s %10.1f %10.1f   (%d rows)\n", "Afficher tous les comptes", accountsMs, accountsBase,
                accounts->Model()->rowCount());

    // Needs the full list loaded by the action above. The first three keystrokes fit every first
    // name written by Fill; the complete text begins 11 of the 997 names (Nom12 and Nom120 to
    // Nom129), which is 1,111 accounts.
    const auto name = Keystrokes(accounts->FilterEdit(TZYRAccountsModel::cFullName), QStringLiteral("Nom12"));
    std::printf("%-52s %10.1f %10s   (median %.1f)\n", "filter keystroke, \"Nom et prénom\", slowest", name.first, "-",
                name.second);
    const auto credit = Keystrokes(accounts->FilterEdit(TZYRAccountsModel::cCredit), QStringLiteral("00h01"));
    std::printf("%-52s %10.1f %10s   (median %.1f)\n", "filter keystroke, \"Crédit courant\", slowest", credit.first,
                "-", credit.second);

    server->PControl()->setCurrentWidget(tickets);
    QApplication::processEvents();
    // A fresh starting point, so growth during the accounts measurements is not counted for the
    // tickets.
    const double rssBeforeTickets = ResidentMB();
    const double ticketsMs = Action(server, QStringLiteral("ActionDisplayAllTickets"));
    const double ticketsMB = ResidentMB() - rssBeforeTickets;
    const double ticketsBase = Baseline(
        server->Console()->DataBase(), QStringLiteral("SELECT Active, Code, Ticket_ID, Credit, DaysAllowed, ActivationDate, "
                                           "PrintFlag, UsedFlag, CreationDate FROM tblTickets"));
    std::printf("%-52s %10.1f %10.1f   (%d rows)\n", "Afficher tous les tickets", ticketsMs, ticketsBase,
                tickets->Model()->rowCount());
    std::printf("%-52s %10.1f %10s\n", "memory held by the full accounts list (MB)", accountsMB, "-");
    std::printf("%-52s %10.1f %10s\n", "memory held by the full tickets list (MB)", ticketsMB, "-");
    std::printf("%-52s %10.1f\n", "resident memory of the console at the end (MB)", ResidentMB());
    server->hide();
    return 0;
}
