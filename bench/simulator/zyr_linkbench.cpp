// Console side of the link benchmark. Creates a fresh encrypted database with
// one account per workstation, runs a server connection of 255 slots on the
// loopback with database updates of every session report, starts the
// workstation simulator (zyr_wssim, beside this program) as a second process
// and prints, besides the simulator's own figures:
//   console_rss_table_kib   resident memory of the slot table (255 slots)
//   console_rss_per_slot_kib resident memory per connected, logged-in slot
//   console_cpu_percent     console CPU (user + system) during the steady phase
//
// With accounts > count the database holds that many accounts ("sim00001"...)
// and the simulator's workstation 1 measures login and ping round trips
// beside a bare loopback echo of a frame the size of a login request, served
// by a plain echo server of this process (the baseline). With disk_load 1,
// another process writes heavily to the database's disk (dd with a sync,
// again and again) until every workstation is ready.
//
// Usage: zyr_linkbench [count=255] [update_ms=1000] [steady_s=10]
//                      [accounts=count] [disk_load=0] [samples=2000]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRServerConnection.h"
#include "ZYRSqlite.h"
#include "ZYRUserAccount.h"

namespace {
QTextStream out(stdout);

qint64 RssKib() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = std::clamp(args.size() > 1 ? args.value(1).toInt() : 255, 1, 255);
    const QString updateMs = args.size() > 2 ? args.value(2) : QStringLiteral("1000");
    const QString steady = args.size() > 3 ? args.value(3) : QStringLiteral("10");
    const int accounts = std::max(count, args.size() > 4 ? args.value(4).toInt() : count);
    const bool diskLoad = args.value(5).toInt() != 0;
    const QString samples = args.size() > 6 ? args.value(6) : QStringLiteral("2000");

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zyr_db.mdb"));
    const QString password = QStringLiteral("bench-password");
    TZYRDataBase::CreateDataBase(file, password);
    TZYRDataBase db;
    db.SetDBName(file);
    db.SetPassword(password);
    if (!db.Open()) {
        std::fprintf(stderr, "cannot open the bench database\n");
        return 1;
    }
    TZYRGroup group;
    group.SetGroupName(QStringLiteral("Clients"));
    db.AddGroup(&group);
    QElapsedTimer filling;
    filling.start();
    // One transaction for the whole filling (each account under its own
    // savepoint).
    TZYRSqlTransaction fill(*db.ADOConnection());
    for (int i = 1; i <= accounts; ++i) {
        TZYRUserAccount account;
        account.SetAccountName(QStringLiteral("sim%1").arg(i, accounts > 999 ? 5 : 3, 10, QLatin1Char('0')));
        account.SetAccountPassword(QStringLiteral("pw"));
        account.Group()->SetGroupID(group.GroupID());
        account.SecretQuestion()->SetQuestion(QStringLiteral("Question ?"));
        account.SetCredit(36000);
        account.SetActive(true);
        account.SetDaysAllowed(-1);
        if (!db.AddAccount(&account)) {
            std::fprintf(stderr, "cannot add account %d\n", i);
            return 1;
        }
    }
    fill.Commit();
    // The filling's journal folded into the file, as a console that has
    // been running would have it, so that no first checkpoint of the whole
    // filling falls inside the measures.
    db.ADOConnection()->Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    out << "accounts=" << accounts << " (filled in " << filling.elapsed() << " ms)\n";
    out.flush();

    // The baseline: a bare echo of whatever arrives, on the loopback.
    QTcpServer echo;
    echo.listen(QHostAddress(QHostAddress::LocalHost), 0);
    QObject::connect(&echo, &QTcpServer::newConnection, &app, [&echo]() {
        while (QTcpSocket *s = echo.nextPendingConnection()) {
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s]() { s->write(s->readAll()); });
        }
    });

    // Another process writing heavily to the same disk: dd with a sync at
    // the end, started again each time it ends, until every workstation is
    // ready.
    QProcess writer;
    bool loading = diskLoad;
    const QString loadFile = dir.filePath(QStringLiteral("disk-load.bin"));
    auto startWriter = [&]() {
        writer.start(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + loadFile,
                                            QStringLiteral("bs=1M"), QStringLiteral("count=256"),
                                            QStringLiteral("conv=fsync"), QStringLiteral("status=none")});
    };
    QObject::connect(&writer, &QProcess::finished, &app, [&]() {
        if (loading)
            startWriter();
    });
    if (loading) {
        startWriter();
        writer.waitForStarted();
        QThread::msleep(500); // the disk is busy before the first workstation connects
    }

    const qint64 rssBefore = RssKib();
    TZYRServerConnection server;
    server.SetDB(&db);
    server.SetMaxConnections(quint8(count == 255 ? 255 : count));
    server.SetAutoDBUpdateSession(true);
    server.SetListenAddress(QHostAddress(QHostAddress::LocalHost));
    server.SetServerPort(0);
    server.SetDiscoveryPort(0);
    server.Open();
    const qint64 rssTable = RssKib();

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qint64 rssConnected = 0;
    double cpuAtBegin = 0;
    QElapsedTimer wall;
    QByteArray pending;
    QObject::connect(&sim, &QProcess::readyReadStandardOutput, &app, [&]() {
        pending += sim.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line.startsWith("ready_ms=") && loading) {
                loading = false;
                writer.kill(); // our own dd, by its process
                writer.waitForFinished(5000);
                out << "ready_under_disk_load=1\n";
            }
            if (line == "steady=begin") {
                rssConnected = RssKib();
                cpuAtBegin = CpuSeconds();
                wall.start();
            } else if (line == "steady=end") {
                const double cpu = CpuSeconds() - cpuAtBegin;
                const double secs = double(wall.nsecsElapsed()) / 1e9;
                out << "connected_slots=" << server.ConnectionsCount() << "\n";
                out << "console_rss_table_kib=" << (rssTable - rssBefore) << "\n";
                out << "console_rss_per_slot_kib=" << QString::number(double(rssConnected - rssBefore) / count, 'f', 1)
                    << "\n";
                out << "console_cpu_percent=" << QString::number(100.0 * cpu / secs, 'f', 1) << "\n";
            } else {
                out << line << "\n";
            }
            out.flush();
        }
    });
    QObject::connect(&sim, &QProcess::finished, &app, [&]() { QCoreApplication::exit(0); });
    const QString simulator = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zyr_wssim"));
    sim.start(simulator, {QString::number(server.ListeningPort()), QString::number(count), updateMs, steady,
                          QString::number(accounts > count ? echo.serverPort() : 0), QString::number(accounts), samples});
    if (!sim.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(simulator));
        return 1;
    }
    const int rc = app.exec();
    server.Close();
    return rc;
}
