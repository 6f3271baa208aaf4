// Console side of the link benchmark. Creates a fresh encrypted database with
// one account per workstation, runs a server connection of 255 slots on the
// loopback with database updates of every session report, starts the
// workstation simulator (zyr_wssim, beside this program) as a second process
// and prints, besides the simulator's own figures:
//   console_rss_table_kib   resident memory of the slot table (255 slots)
//   console_rss_per_slot_kib resident memory per connected, logged-in slot
//   console_cpu_percent     console CPU (user + system) during the steady phase
//
// Usage: zyr_linkbench [count=255] [update_ms=1000] [steady_s=10]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

#include "ZYRDataBase.h"
#include "ZYRGroup.h"
#include "ZYRServerConnection.h"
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
    for (int i = 1; i <= count; ++i) {
        TZYRUserAccount account;
        account.SetAccountName(QStringLiteral("sim%1").arg(i, 3, 10, QLatin1Char('0')));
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
    sim.start(simulator, {QString::number(server.ListeningPort()), QString::number(count), updateMs, steady});
    if (!sim.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(simulator));
        return 1;
    }
    const int rc = app.exec();
    server.Close();
    return rc;
}
