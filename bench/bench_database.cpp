// The data layer under the reads of a login and a recharge, an account
// update, and a batch of 100 generated and stored tickets, on an encrypted
// database of 100,000 accounts and 100,000 tickets.
//
// Run: build/bin/zyr-bench-database [--benchmark_...]
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRUserAccount.h"
#include "ZYRUserTicket.h"

namespace {

// Names are padded to six digits, so the last account is client099999 and every name has the same
// length.
constexpr int c_Accounts = 100000;
constexpr int c_Tickets = 100000;

// The directory is declared before the database, so on destruction the database goes first and its
// files are removed after it.
struct Fixture {
    QTemporaryDir dir;
    TZYRDataBase db;
    std::vector<QString> names;
    std::vector<QString> codes;
    quint32 owner = 0;

    Fixture() {
        const QString file = dir.filePath(QStringLiteral("zyr_db.mdb"));
        TZYRDataBase::CreateDataBase(file, QStringLiteral("bench password"));
        db.SetDBName(file);
        db.SetPassword(QStringLiteral("bench password"));
        db.Open();
        TZYRSqlConnection &c = *db.ADOConnection();
        // One transaction surrounds all the inserts below. Without it each of the 200,000 rows
        // would be a commit of its own, and building the fixture would take far longer than the
        // measures.
        TZYRSqlTransaction tr(c);
        // No ids are given here, yet later rows refer to these by number: accounts to group 1 or 2
        // and question 1, tickets to group 1 and formula 1. The order of the rows therefore
        // matters.
        c.ExecuteScript(QStringLiteral(
            "INSERT INTO tblMachines (MachineName, Os, Cpu, Ram) VALUES ('PC-01', 'Linux', '3000 Mhz', 8192);"
            "INSERT INTO tblSecretQuestions (Question) VALUES ('Nom du chien ?');"
            "INSERT INTO tblHourFormulas (Intitule, StartDay, StartHour, EndDay, EndHour) VALUES ('Tout', 1, 0, 7, 23);"
            "INSERT INTO tblGroups (GroupName, Authorisations1) VALUES ('Clients', 33554433), ('Caissiers', 536870911);"
            "INSERT INTO tblApplications (ApplicationName, CommandLine) VALUES ('Navigateur', 'web'), ('Texte', 'edit');"
            "INSERT INTO tblGames (GameName, CommandLine) VALUES ('Echecs', 'chess');"
            "INSERT INTO [tblGroups+Applications] VALUES (1, 1), (1, 2);"
            "INSERT INTO [tblGroups+Games] VALUES (1, 1);"));
        {
            // Prepared once and bound again for each row, which saves parsing the SQL 100,000
            // times.
            TZYRSqlStatement ins(c, QStringLiteral(
                "INSERT INTO tblAccounts (AccountName, AccountPassword, Active, CreationDate, Credit, \"Group\", "
                "SecretQuestion, FirstName, SecondName, Email) VALUES (:n, :p, 1, 46000, 3600, :g, 1, 'Nom', "
                "'Prénom', 'x@example.org')"));
            for (int i = 0; i < c_Accounts; ++i) {
                names.push_back(QStringLiteral("client%1").arg(i, 6, 10, QLatin1Char('0')));
                // Only the first account gets group 2: i = 0 gives client000000, pw0, group 2, and
                // i = 1 gives client000001, pw1, group 1.
                ins.Bind(":n", names.back()).Bind(":p", QStringLiteral("pw%1").arg(i)).Bind(":g", i == 0 ? 2 : 1);
                ins.Exec();
                // A stepped statement must be reset before it takes new bindings and runs again.
                ins.Reset();
            }
        }
        {
            TZYRSqlStatement ins(c, QStringLiteral(
                "INSERT INTO tblTickets (Code, Owner, \"Group\", HourFormulaName, Cost, Credit, DaysAllowed) "
                "VALUES (:c, 1, 1, 1, 500, 3600, 30)"));
            for (int i = 0; i < c_Tickets; ++i) {
                // The codes are random, so they are kept here for the lookups to ask for tickets
                // that exist.
                codes.push_back(TZYRTicketsGenerator::RandomCode(10u, tcsAlphaNumericUpper));
                ins.Bind(":c", codes.back());
                ins.Exec();
                ins.Reset();
            }
        }
        tr.Commit();
        // Same number as the Owner of the tickets inserted above; the batch benchmark passes it to
        // AddTicket.
        owner = 1;
    }
};

// Built on the first call and shared by all the benchmarks. Each benchmark calls this before its
// timed loop, so the filling is never part of a figure. Changes made by one benchmark stay visible
// to those that run after it.
Fixture &Data() {
    static Fixture fixture;
    return fixture;
}

void BM_AccountByName(benchmark::State &state) {
    Fixture &f = Data();
    // A fixed seed gives the same sequence of names on each run, so figures of two runs compare
    // the same work. Each benchmark has its own seed.
    std::mt19937 pick(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.db.AccountExists(f.names[pick() % f.names.size()]));
}

// What a login reads, as the login reads it: the account by its name with
// its group, workstation and secret question, in one read transaction.
std::unique_ptr<TZYRUserAccount> LoginReads(TZYRDataBase &aDb, const QString &aName) {
    // Held until the function returns, so the read inside sees a single state of the database.
    TZYRSqlReadTransaction snapshot(*aDb.ADOConnection());
    bool found = false;
    // The flag is required by the call but not looked at, as the names come from the fixture.
    return aDb.ReadAccountByName(aName, found);
}

// The same record read as logins did before: the key by name, then the
// account by its key.
std::unique_ptr<TZYRUserAccount> FormerLoginReads(TZYRDataBase &aDb, const QString &aName) {
    TZYRSqlReadTransaction snapshot(*aDb.ADOConnection());
    // The key found by the inner call goes straight to ReadAccount, and the surrounding
    // transaction keeps both reads on the same state.
    return aDb.ReadAccount(aDb.AccountExists(aName));
}

void BM_LoginReads(benchmark::State &state) {
    Fixture &f = Data();
    std::mt19937 pick(2);
    for (auto _ : state) {
        // The account is freed at the end of each pass, so its destruction is part of the measured
        // time.
        std::unique_ptr<TZYRUserAccount> account = LoginReads(f.db, f.names[pick() % f.names.size()]);
        benchmark::DoNotOptimize(account.get());
    }
}

void BM_TicketByCode(benchmark::State &state) {
    Fixture &f = Data();
    std::mt19937 pick(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.db.TicketExists(f.codes[pick() % f.codes.size()]));
}

// What a recharge reads: the ticket by code, then the ticket with its
// formula, group and workstation.
void BM_RechargeReads(benchmark::State &state) {
    Fixture &f = Data();
    std::mt19937 pick(4);
    for (auto _ : state) {
        // Unlike the login reads, no transaction is opened around this lookup and the ReadTicket
        // that follows.
        const quint32 id = f.db.TicketExists(f.codes[pick() % f.codes.size()]);
        std::unique_ptr<TZYRUserTicket> ticket(f.db.ReadTicket(id));
        benchmark::DoNotOptimize(ticket.get());
    }
}

void BM_UpdateAccount(benchmark::State &state) {
    Fixture &f = Data();
    // Read once before the timed loop, so that only the update is measured. Index 4242 is
    // client004242.
    std::unique_ptr<TZYRUserAccount> account(f.db.ReadAccount(f.db.AccountExists(f.names[4242])));
    quint32 credit = 0;
    for (auto _ : state) {
        // The credit changes on each pass, 1, 2, 3 and so on, so consecutive updates never store
        // the same value. The account keeps the last one in the shared database.
        account->SetCredit(++credit);
        benchmark::DoNotOptimize(f.db.UpdateAccount(account.get()));
    }
}

// A batch of the console: 100 new codes, then one ticket per code, stored
// in one transaction.
void BM_GenerateAndStore100Tickets(benchmark::State &state) {
    Fixture &f = Data();
    TZYRTicketsGenerator generator;
    generator.SetDB(&f.db);
    // One ticket object serves the whole batch; only its code changes between two calls of
    // AddTicket.
    TZYRUserTicket ticket;
    ticket.Group()->SetGroupName(QStringLiteral("Clients"));
    ticket.SetHourFormulaName(QStringLiteral("Tout"));
    ticket.SetCredit(3600);
    ticket.SetCost(500);
    for (auto _ : state) {
        // Generation is timed with the storing but runs before the transaction opens. After
        // SkipWithError the loop must be left at once, hence the break.
        if (!generator.Generate(100, 10, tcsAlphaNumericUpper)) {
            state.SkipWithError("generation failed");
            break;
        }
        TZYRSqlTransaction tr(*f.db.ADOConnection());
        for (const QString &code : generator.Codes()) {
            ticket.SetCode(code);
            f.db.AddTicket(&ticket, f.owner, false);
        }
        // Each pass leaves its tickets in the shared database, so the table grows as the benchmark
        // runs.
        tr.Commit();
    }
}

// The login reads beside one indexed lookup of the same database, in the
// same run: rounds of each in turn, the best round of each kept, so that
// both meet the same machine load.
void CompareLoginWithLookup() {
    Fixture &f = Data();
    constexpr int c_Rounds = 7;
    constexpr int c_PerRound = 20000;
    // Starting values in microseconds, far above any real round, so the first round replaces them.
    double lookup = 1e9, login = 1e9, former = 1e9;
    std::mt19937 pick(5);
    for (int round = 0; round < c_Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < c_PerRound; ++i)
            benchmark::DoNotOptimize(f.db.AccountExists(f.names[pick() % f.names.size()]));
        // Nanoseconds of a round to microseconds per call: 100,000,000 ns / 20,000 / 1000 = 5 us.
        lookup = std::min(lookup, double(timer.nsecsElapsed()) / c_PerRound / 1000.0);
        timer.restart();
        for (int i = 0; i < c_PerRound; ++i) {
            std::unique_ptr<TZYRUserAccount> account = LoginReads(f.db, f.names[pick() % f.names.size()]);
            benchmark::DoNotOptimize(account.get());
        }
        login = std::min(login, double(timer.nsecsElapsed()) / c_PerRound / 1000.0);
        timer.restart();
        for (int i = 0; i < c_PerRound; ++i) {
            std::unique_ptr<TZYRUserAccount> account = FormerLoginReads(f.db, f.names[pick() % f.names.size()]);
            benchmark::DoNotOptimize(account.get());
        }
        former = std::min(former, double(timer.nsecsElapsed()) / c_PerRound / 1000.0);
    }
    // A lookup of 5 us and a login of 12 us print a ratio of 2.40. The goal is only printed and
    // does not change the exit code.
    std::printf("\nLogin reads (ReadAccountByName) on %d accounts:       %.2f us\n"
                "One indexed lookup (AccountExists), same database:     %.2f us\n"
                "Ratio: %.2f (goal: 3 or less)\n"
                "(The same record by AccountExists + ReadAccount:        %.2f us, %.2f x the lookup)\n",
                c_Accounts, login, lookup, login / lookup, former, former / lookup);
}

} // namespace

BENCHMARK(BM_AccountByName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoginReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TicketByCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RechargeReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateAccount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateAndStore100Tickets)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; anything left ends the program here, before the
    // database is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs whatever benchmarks a filter selected, and builds the fixture itself if none of them
    // did.
    CompareLoginWithLookup();
    return 0;
}
