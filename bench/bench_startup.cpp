// The console's start, from the program's start-up to the login window
// shown, on a café database of 100,000 accounts, 100,000 tickets and a month
// history of 10,000 rows, beside the same start on a new database (the
// baseline). Each figure is the best of a few runs; the parts are the
// database opening (with its key derivation), the maintenance, the
// listening socket and the rest of the forms.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "OpenForm.h"
#include "ServerStartup.h"
#include "ZYRDataBase.h"
#include "ZYRFunctions.h"
#include "ZYRGroup.h"
#include "ZYRListViewModel.h"
#include "ZYRMessages.h"
#include "ZYRRegistry.h"
#include "ZYRServerConfig.h"
#include "ZYRServerConnection.h"
#include "ZYRServerInitialisations.h"
#include "ZYRSqlite.h"
#include "ZYRUserAccount.h"

namespace {
const QString kPassword = QStringLiteral("mot de passe du banc");

// The directory and everything in it go when the object does, so a home must outlive the starts
// measured on it.
struct THome {
    QTemporaryDir Dir;
    QString DataBase() const { return Dir.filePath(QStringLiteral("Data/zyr_db.mdb")); }
};

void Fill(const QString &aFile, int aAccounts, int aTickets) {
    TZYRSqlConnection c;
    c.Open(aFile, kPassword);
    // The rows are generated inside SQLite, in one transaction. The recursive query yields 1
    // before testing its limit, so a count of 0 still stores one row. The space in "i % 2"
    // matters: without it, arg() would take the text for a placeholder.
    c.ExecuteScript(QStringLiteral(
        "BEGIN;"
        "INSERT INTO tblGroups (GroupName, GroupDescription, Authorisations1, Authorisations2, AutoCredit) "
        "VALUES ('Clients', '', 2, 2, 3600);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO tblAccounts (AccountName, AccountPassword, Active, CreationDate, Credit, \"Group\", DaysAllowed) "
        "SELECT 'client' || i, 'pw' || i, 1, 46000, i % 7200, 1, 365 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
        "INSERT INTO tblTickets (Code, \"Group\", Active, ActivationDate, CreationDate, Credit, DaysAllowed) "
        "SELECT 'T' || i, 1, i % 2, 46000, 46000, i % 3600, 30 FROM n;"
        "COMMIT;")
                        .arg(aAccounts)
                        .arg(aTickets));
}

void Prepare(THome &aHome, int aAccounts, int aTickets, int aHistory) {
    // The folders must exist before the database and the history file are written into them.
    QDir(aHome.Dir.path()).mkpath(QStringLiteral("Data"));
    QDir(aHome.Dir.path()).mkpath(QStringLiteral("LOGS"));
    // Set before the configuration and the database are touched, so that they are prepared with
    // this home in force.
    qputenv("ZYR_HOME", aHome.Dir.path().toLocal8Bit());
    TZYRServerConfig().SetDB_Password(kPassword);
    TZYRDataBase::CreateDataBase(aHome.DataBase(), kPassword);
    Fill(aHome.DataBase(), aAccounts, aTickets);
    TZYRListViewModel history;
    for (int i = 0; i < aHistory; ++i)
        history.AddRow({QStringLiteral("T%1").arg(i), 0,
                        {QStringLiteral("17/12/2026 10:00:00"), QStringLiteral("3600"), QStringLiteral("500 F"),
                         QStringLiteral("admin"), QStringLiteral("POSTE-01")},
                        nullptr});
    // The name carries the current month, as in R03-2027.lvf for March 2027.
    SauverListViewDansFichier(&history, aHome.Dir.filePath(QStringLiteral("LOGS/R") +
                                                            QDate::currentDate().toString(QStringLiteral("MM-yyyy")) +
                                                            QStringLiteral(".lvf")));
}

// All in nanoseconds. Total comes from the whole start; the other three come from separate runs of
// the parts.
struct TFigures {
    qint64 Total = 0, Open = 0, Maintenance = 0, Listen = 0;
};

// One start: the whole of it, then its parts measured alone on the same
// files (the maintenance on a copy, as it runs once a day).
TFigures Measure(THome &aHome) {
    // Set again for each start, because preparing the second home left the variable pointing there
    // while the first is measured.
    qputenv("ZYR_HOME", aHome.Dir.path().toLocal8Bit());
    TFigures f;
    {
        // The maintenance jobs are due: they run on a copy so each start finds them due.
        const QString copy = aHome.DataBase() + QStringLiteral(".bench");
        // QFile::copy does not overwrite, so a leftover copy would make it fail.
        QFile::remove(copy);
        QFile::copy(aHome.DataBase(), copy);
        TZYRDataBase db;
        db.SetDBName(copy);
        db.SetPassword(kPassword);
        QElapsedTimer t;
        // Started before Open, so that the key derivation counts as part of the opening.
        t.start();
        db.Open();
        f.Open = t.nsecsElapsed();
        TZYRServerInitialisations init;
        init.SetDB(&db);
        TZYRServerConfig config;
        config.SetLastAutoCreditDate(QDateTime());
        // Restarted here so that preparing the configuration is not counted as maintenance.
        t.restart();
        init.GiveAutomaticCredit();
        init.GiveAutomaticBonus();
        init.AutomaticFreeDataBase();
        f.Maintenance = t.nsecsElapsed();
        // Closed before its file is removed.
        db.Close();
        QFile::remove(copy);
    }
    {
        TZYRServerConnection sc;
        sc.SetListenAddress(QHostAddress(QHostAddress::LocalHost));
        // Port 0 lets the system choose a free port, so the bench does not collide with a console
        // already running on the machine.
        sc.SetServerPort(0);
        sc.SetDiscoveryPort(0);
        sc.SetMaxConnections(255);
        QElapsedTimer t;
        t.start();
        sc.Open();
        f.Listen = t.nsecsElapsed();
    }
    // Cleared once more after the jobs above have run, so that the whole start finds the automatic
    // credit due as well.
    TZYRServerConfig().SetLastAutoCreditDate(QDateTime());
    TZYRServerStartup startup;
    startup.Options.ListenAddress = QHostAddress(QHostAddress::LocalHost);
    startup.Options.ServerPort = 0;
    startup.Options.DiscoveryPort = 0;
    // A lock file inside the home keeps this start apart from a console using another one.
    startup.LockFile = aHome.Dir.filePath(QStringLiteral("bench.lock"));
    QElapsedTimer t;
    t.start();
    // Any other outcome is only reported; the time is still taken and returned.
    if (startup.Start({QStringLiteral("Server")}) != TZYRServerStartup::soRun)
        std::fprintf(stderr, "the start did not reach the login window\n");
    // Read before Finish, so that closing down is not counted.
    f.Total = t.nsecsElapsed();
    startup.Finish();
    return f;
}

// Keeps all the figures of the run with the lowest total, not the lowest of each part, so that the
// four values belong together. Zero runs give zeros.
TFigures Best(THome &aHome, int aRuns) {
    TFigures best;
    for (int i = 0; i < aRuns; ++i) {
        const TFigures f = Measure(aHome);
        if (i == 0 || f.Total < best.Total)
            best = f;
    }
    return best;
}

void Print(const char *aName, const TFigures &f) {
    auto ms = [](qint64 ns) { return double(ns) / 1e6; };
    // The last figure is what remains: 800 ms in total with 300, 200 and 1 for the parts leaves
    // 299. As the parts are timed separately, it is an estimate and noise can even turn it
    // negative.
    std::printf("%-34s total %8.1f ms  (open %7.1f, maintenance %7.1f, listen %5.1f, forms and rest %7.1f)\n", aName,
                ms(f.Total), ms(f.Open), ms(f.Maintenance), ms(f.Listen),
                ms(f.Total - f.Open - f.Maintenance - f.Listen));
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so it is removed only after the application is gone. Both
    // homes share this one registry directory.
    QTemporaryDir registry;
    qputenv("ZYR_REGISTRY_DIR", registry.path().toLocal8Bit());
    QApplication app(argc, argv);
    // No box is expected; any that comes is answered at once.
    ZYRMessages::SetHandler([](const ZYRMessages::TZYRMessage &m) {
        if (m.Kind != ZYRMessages::mkBalloon)
            std::fprintf(stderr, "message: %s\n", qPrintable(m.Text));
        // Cancel with empty texts, so that no box can wait for a user and stall the measure.
        return ZYRMessages::TZYRAnswer{QMessageBox::Cancel, QString(), QString()};
    });
    THome empty, cafe;
    // The baseline goes through the same preparation with a single account and an empty history,
    // so the two starts differ only in the amount of data.
    Prepare(empty, 1, 0, 0);
    Prepare(cafe, 100000, 100000, 10000);
    const TFigures baseline = Best(empty, 3);
    const TFigures measured = Best(cafe, 3);
    std::printf("Console start to login window shown (best of 3):\n");
    Print("baseline: new database", baseline);
    Print("100,000 accounts, 100,000 tickets,", measured);
    std::printf("%-34s target: under 1000 ms\n", "10,000 history rows");
    // 1,000,000,000 ns is 1000 ms. Only the filled database decides the exit code: 0 under the
    // target, 1 at or above it.
    return measured.Total < 1000000000 ? 0 : 1;
}
