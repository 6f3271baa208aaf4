// The console window under a room of workstations. Creates the real main
// window (on a fresh home and database holding one account per
// workstation), shows it on the connections page, starts the workstation
// simulator (zyr_wssim, beside this program) with 255 workstations that all
// log in and open their sessions, and prints, with a baseline measured in
// the same run:
//   rows_after_last_connection_ms  time from the last new-workstation event
//                                  until the list holds a row for every
//                                  connected workstation
//   refresh_median_us, refresh_p99_us  a refresh of the connections list
//                                  (255 rows, all sessions open)
//   baseline_kernel_refresh_median_us  the kernel's one-shot refresh of a
//                                  plain list-view model over the same slots
//   console_cpu_percent           console CPU during the steady phase, default
//                                  timers, the window shown (the bench waits
//                                  in a plain event loop: it never polls)
//   baseline_idle_cpu_percent     the same window with no workstation, over
//                                  the same duration
//
// Usage: zyr_consolebench [count=255] [update_ms=60000] [steady_s=20]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabWidget>
#include <QEventLoop>
#include <QTimer>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

#include "TabSheetConnections.h"
#include "ZYRConsoleRig.h"
#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRListViewModel.h"
#include "ZYRRefreshConnectionsView.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"

namespace {
QTextStream out(stdout);

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Median and 99th percentile of a set of times in microseconds.
std::pair<double, double> Spread(std::vector<double> aTimes) {
    std::sort(aTimes.begin(), aTimes.end());
    const auto at = [&](double q) { return aTimes[std::min(aTimes.size() - 1, size_t(q * double(aTimes.size())))]; };
    return {at(0.5), at(0.99)};
}

// The loop the bench is waiting in, if any: Poke ends the wait at once, so
// that the bench never polls (a poll every few milliseconds would be counted
// in the console's figure).
QEventLoop *gWaiting = nullptr;
void Poke() {
    if (gWaiting)
        gWaiting->quit();
}

// Runs the plain event loop until aDone holds (tested at every Poke) or
// aMsecs have passed; true when aDone holds.
bool WaitUntil(const std::function<bool()> &aDone, int aMsecs) {
    QElapsedTimer wall;
    wall.start();
    while (!aDone()) {
        const qint64 left = aMsecs - wall.elapsed();
        if (left <= 0)
            return false;
        QEventLoop loop;
        QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
        gWaiting = &loop;
        loop.exec();
        gWaiting = nullptr;
    }
    return true;
}

// CPU share of this process while the plain event loop runs for aSeconds.
double CpuShare(int aSeconds) {
    const double cpu = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(aSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (CpuSeconds() - cpu) / (double(wall.nsecsElapsed()) / 1e9);
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = std::clamp(args.size() > 1 ? args.value(1).toInt() : 255, 1, 255);
    const QString updateMs = args.size() > 2 ? args.value(2) : QStringLiteral("60000");
    const int steady = std::max(args.size() > 3 ? args.value(3).toInt() : 20, 1);

    TZYRConsoleRig rig;
    if (!rig.Setup()) {
        std::fprintf(stderr, "cannot prepare the console's home\n");
        return 1;
    }
    TfrmServer *server = rig.CreateServer();
    if (!server || !rig.Login()) {
        std::fprintf(stderr, "cannot create the console window\n");
        return 1;
    }
    TZYRDataBase *db = server->Console()->DataBase();
    TZYRGroup group;
    group.SetGroupName(QStringLiteral("Simulation"));
    db->AddGroup(&group);
    for (int i = 1; i <= count; ++i) {
        TZYRUserAccount account;
        account.SetAccountName(QStringLiteral("sim%1").arg(i, 3, 10, QLatin1Char('0')));
        account.SetAccountPassword(QStringLiteral("pw"));
        account.Group()->SetGroupID(group.GroupID());
        account.SecretQuestion()->SetQuestion(QStringLiteral("Question ?"));
        account.SetCredit(36000);
        account.SetActive(true);
        account.SetDaysAllowed(-1);
        if (!db->AddAccount(&account)) {
            std::fprintf(stderr, "cannot add account %d\n", i);
            return 1;
        }
    }
    TZYRServerConnection *connection = server->Console()->ServerConnection();
    connection->SetMaxConnections(quint8(count));
    if (!connection->Active())
        connection->Open();
    server->show();
    server->PControl()->setCurrentIndex(0);
    TTabSheetConnections *page = server->Console()->Page<TTabSheetConnections>();

    // Baseline: the window alone.
    const double idleCpu = CpuShare(steady);

    QElapsedTimer clock;
    clock.start();
    qint64 lastConnection = 0, rowsComplete = -1;
    QObject::connect(connection, &TZYRServerConnection::NewClientConnection, page,
                     [&](QObject *, TZYRServerClientConnection *) { lastConnection = clock.elapsed(); });
    QObject::connect(page->Model(), &QAbstractItemModel::rowsInserted, page, [&]() {
        if (page->Model()->rowCount() == count)
            rowsComplete = clock.elapsed();
    });

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray pending;
    bool steadyBegun = false, steadyEnded = false;
    QObject::connect(&sim, &QProcess::readyReadStandardOutput, &app, [&]() {
        pending += sim.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line == "steady=begin")
                steadyBegun = true;
            else if (line == "steady=end")
                steadyEnded = true;
            else
                out << "sim_" << line << "\n";
        }
        out.flush();
        Poke();
    });
    QObject::connect(&sim, &QProcess::finished, &app, []() { Poke(); });
    const QString simulator = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zyr_wssim"));
    // The simulator's own steady phase covers the console's measurement.
    sim.start(simulator, {QString::number(connection->ListeningPort()), QString::number(count), updateMs,
                          QString::number(steady + 5)});
    if (!sim.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(simulator));
        return 1;
    }
    if (!WaitUntil([&]() { return steadyBegun; }, 300000)) {
        std::fprintf(stderr, "the workstations did not all log in\n");
        return 1;
    }
    const double busyCpu = CpuShare(steady);

    // Refreshes of the list with every session open.
    std::vector<double> refresh, kernel;
    TZYRListViewModel plain;
    plain.SetColumns(TZYRConnectionsModel::Captions());
    for (int i = 0; i < count; ++i)
        plain.AddRow(TZYRListRow{});
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        page->ActionRefreshLvConnectionsExecute();
        refresh.push_back(double(t.nsecsElapsed()) / 1e3);
        TZYRRefreshConnectionsView view(&plain, true, connection);
        t.restart();
        view.Execute();
        kernel.push_back(double(t.nsecsElapsed()) / 1e3);
        QCoreApplication::processEvents();
    }
    const auto [median, p99] = Spread(refresh);
    const auto [kernelMedian, kernelP99] = Spread(kernel);

    out << "connected=" << connection->ConnectionsCount() << " rows=" << page->Model()->rowCount() << "\n";
    out << "rows_after_last_connection_ms=" << (rowsComplete < 0 ? -1 : std::max<qint64>(0, rowsComplete - lastConnection))
        << "\n";
    out << "refresh_median_us=" << QString::number(median, 'f', 1) << " refresh_p99_us=" << QString::number(p99, 'f', 1)
        << "\n";
    out << "baseline_kernel_refresh_median_us=" << QString::number(kernelMedian, 'f', 1)
        << " baseline_kernel_refresh_p99_us=" << QString::number(kernelP99, 'f', 1) << "\n";
    out << "console_cpu_percent=" << QString::number(busyCpu, 'f', 2)
        << " baseline_idle_cpu_percent=" << QString::number(idleCpu, 'f', 2) << "\n";
    out.flush();
    WaitUntil([&]() { return steadyEnded || sim.state() == QProcess::NotRunning; }, 60000);
    sim.waitForFinished(10000);
    return 0;
}
