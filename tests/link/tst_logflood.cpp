// A stranger that reconnects in a loop cannot flood the error log: four
// connections at a time from one address, then from eight (127.0.0.1 to
// 127.0.0.8), each sending one USER_CONNECTION message of a reason nobody
// knows, with 1,024 control characters, over real sockets into a real log
// folder. The log grows by a few lines an address, not by one a connection,
// and what was written before the flood is still there.
//
// The flood runs for a number of connections the console took, whatever
// the machine's load; with ZYR_LOGFLOOD_SECONDS set it runs that long
// instead, and the figures (connections, log growth, the console thread's
// processor time) are what to read. ZYR_LOGFLOOD_RATE paces each flood to
// that many connections a second in all (unpaced by default).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZYRDataBase.h"
#include "ZYRErrorLogger.h"
#include "ZYRSqlite.h"
#include "ZYRPeerBench.h"
#include "ZYRRawPeer.h"
#include "ZYRServerConnection.h"
#include "ZYRThreadClock.h"

namespace {
// Bytes the process wrote to files so far (what the log takes on disk,
// older files moved aside and replaced included); -1 when unknown.
qint64 WrittenToFiles() {
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return -1;
}

// Connections the console takes in each flood.
constexpr int c_Connections = 2000;
// What must merely come, however loaded the machine.
constexpr int c_Deadline = 200000; // ms

// The stranger's message: an unknown reason and 1,024 control characters.
QByteArray StrangerMessage() {
    QByteArray bytes = "#ZYR2_SC_DATA#MessageID=USER_CONNECTION\r\nMessageReason=NO_SUCH_REASON\r\nNote=";
    for (int i = 0; i < 1024; ++i) {
        const char c = char(1 + i % 30);
        bytes += (c == '\r' || c == '\n') ? '\x01' : c;
    }
    return bytes + "\r\n";
}

// A workstation's handshake: the console registers the workstation.
QByteArray HandshakeMessage() {
    return "#ZYR2_SC_DATA#MessageID=CLIENT_CONNECTION\r\nMessageReason=CLIENT_HANDSHAKE\r\nMcn_MID=1\r\n"
           "Mcn_Ram=4096\r\nMcn_MNm=PC-FLOOD\r\nMcn_Cpu=2400 Mhz\r\nMcn_OSm=Linux\r\nMcn_LUN=player\r\n"
           "Mcn_Geo=Salle 1\r\n";
}

// Peers on threads of their own, off the console's loop: each lane
// connects from its address, sends the message, waits for the console's
// handshake (or its refusal), closes its sending side and waits for the
// console to close, then starts again.
class TFlood {
public:
    ~TFlood() { Stop(); }
    // aRate: connections a second of all the lanes together; 0: unpaced.
    void Start(quint16 aPort, const std::vector<quint32> &aFrom, int aLanesEach, int aRate,
               const QByteArray &aMessage = StrangerMessage()) {
        const int lanes = int(aFrom.size()) * aLanesEach;
        const std::chrono::microseconds pace(aRate > 0 ? qint64(lanes) * 1000000 / aRate : 0);
        for (const quint32 from : aFrom)
            for (int i = 0; i < aLanesEach; ++i)
                fLanes.emplace_back([this, aPort, from, pace, aMessage]() { Lane(aPort, {from}, pace, aMessage); });
    }
    // aLanes lanes, each connecting from the addresses of aFrom in turn
    // (lane i from the i-th, the i-th after aLanes, and so on).
    void StartTaking(quint16 aPort, const std::vector<quint32> &aFrom, int aLanes, const QByteArray &aMessage) {
        for (int i = 0; i < aLanes; ++i) {
            std::vector<quint32> own;
            for (size_t j = size_t(i); j < aFrom.size(); j += size_t(aLanes))
                own.push_back(aFrom[j]);
            fLanes.emplace_back([this, aPort, own, aMessage]() { Lane(aPort, own, std::chrono::microseconds(0), aMessage); });
        }
    }
    void Stop() {
        fStop = true;
        for (std::thread &lane : fLanes)
            lane.join();
        fLanes.clear();
        fStop = false;
    }
    qint64 Failures() const { return fFailures; }

private:
    void Lane(quint16 aPort, const std::vector<quint32> &aFroms, std::chrono::microseconds aPace, const QByteArray &message) {
        auto next = std::chrono::steady_clock::now();
        for (size_t n = 0; !fStop; ++n) {
            const quint32 aFrom = aFroms[n % aFroms.size()];
            if (aPace.count() > 0) {
                next += aPace;
                std::this_thread::sleep_until(next);
            }
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(aFrom);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(aPort);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // (the port is chosen at connect, for the whole four-tuple: one
            // address may then hold more connections than ephemeral ports)
            const int late = 1;
            if (fd >= 0)
                ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
                ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
                ++fFailures;
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
            char buffer[4096];
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
                ::shutdown(fd, SHUT_WR);
                // until the console closed its side
                for (;;) {
                    const int ready = ::poll(&p, 1, 200);
                    if (fStop || ready < 0 || (ready > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0))
                        break;
                }
            }
            ::close(fd);
        }
    }

    std::vector<std::thread> fLanes;
    std::atomic<bool> fStop{false};
    std::atomic<qint64> fFailures{0};
};
} // namespace

class TstLogFlood : public QObject {
    Q_OBJECT

    TZYRPeerBench fBench;
    TZYRServerConnection *fServer = nullptr;
    int fTaken = 0;

    QString LogFile() const { return fServer->ErrorLogger()->LogFile(); }
    // Every file of the log: the log, the console's own entries, and the
    // older file of each.
    QStringList LogFiles() const {
        const QString own = LogFile().chopped(4) + QStringLiteral(".console.lgf");
        return {LogFile(), LogFile() + c_ErrorLogOldSuffix, own, own + c_ErrorLogOldSuffix};
    }
    qint64 LogBytes() const {
        qint64 n = 0;
        for (const QString &file : LogFiles())
            n += QFileInfo(file).size();
        return n;
    }
    // The log and its older file, as one text.
    QString Log() const {
        QString text;
        for (const QString &file : LogFiles().mid(0, 2)) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

    // Floods from those addresses until the console took aConnections (or,
    // with ZYR_LOGFLOOD_SECONDS, for that long); says what it cost.
    void Flood(const std::vector<quint32> &aFrom, int aConnections, const char *aWhat) {
        Flood([&](TFlood &aFlood) {
            aFlood.Start(fServer->ListeningPort(), aFrom, 4, qEnvironmentVariableIntValue("ZYR_LOGFLOOD_RATE"));
        }, aConnections, aWhat);
    }
    void Flood(const std::function<void(TFlood &)> &aStart, int aConnections, const char *aWhat) {
        const int seconds = qEnvironmentVariableIntValue("ZYR_LOGFLOOD_SECONDS");
        const qint64 before = LogBytes(), writtenBefore = WrittenToFiles();
        const int taken = fTaken;
        const qint64 start = ZYRThreadMs();
        QElapsedTimer wall;
        wall.start();
        TFlood flood;
        aStart(flood);
        const bool done = seconds > 0 ? (QTest::qWait(seconds * 1000), true)
                                      : QTest::qWaitFor([&]() { return fTaken - taken >= aConnections; }, c_Deadline);
        const qint64 spent = ZYRThreadMs() - start, elapsed = wall.elapsed();
        const int connections = fTaken - taken;
        flood.Stop();
        // (what the console still holds of the flood is handled)
        QTRY_VERIFY_WITH_TIMEOUT(fServer->ConnectionsCount() <= 1, c_Deadline);
        const qint64 grown = LogBytes() - before, written = WrittenToFiles() - writtenBefore;
        qInfo("%s: %d connections taken in %lld ms (%lld failed to connect); the console's thread spent %lld ms of "
              "processor time (%.0f %% of a core); the log grew by %lld bytes, %lld bytes were written to files",
              aWhat, connections, elapsed, flood.Failures(), spent, 100.0 * double(spent) / double(elapsed), grown, written);
        QVERIFY2(done, "the console did not take the connections in time");
        // (a flood of a given length is measured, not judged)
        if (seconds == 0)
            QVERIFY2(grown < 1000 * 1000, qPrintable(QString::number(grown)));
    }

private slots:
    void init() {
        QVERIFY(fBench.Create());
        fServer = fBench.Server();
        fServer->SetMaxConnections(40);
        fTaken = 0;
        connect(fServer, &TZYRServerConnection::ClientDisconnection, this, [this]() { ++fTaken; });
        QVERIFY(fBench.Open(QHostAddress(QHostAddress::LocalHost)));
    }
    void cleanup() { fBench.Destroy(); }

    void reconnectingStrangersCannotEraseTheLog() {
        // Before the flood: the console's own entry, and a workstation's.
        fServer->ErrorLogger()->LogError(QStringLiteral("Written before the flood"), QStringLiteral("ZYRTest"),
                                         QStringLiteral("TstLogFlood.Before"), QStringLiteral("Log"));
        TZYRRawPeer *peer = fBench.Workstation(QStringLiteral("PC-01"));
        QVERIFY(peer);
        peer->SendLines({QStringLiteral("MessageID=USER_CONNECTION"), QStringLiteral("MessageReason=BEFORE_THE_FLOOD")});
        peer->SendLines({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_PING")});
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), c_Deadline).isEmpty());
        QVERIFY(Log().contains(QStringLiteral("MessageReason=BEFORE_THE_FLOOD")));
        // (no count lines but the first of each address until the end,
        // however long the flood takes on a loaded machine)
        fServer->PeerLog()->SetRepeatInterval(std::numeric_limits<int>::max());

        Flood({INADDR_LOOPBACK}, c_Connections, "one address");
        if (QTest::currentTestFailed())
            return;
        std::vector<quint32> eight;
        for (quint32 i = 1; i <= 8; ++i)
            eight.push_back((127u << 24) | i);
        Flood(eight, c_Connections, "eight addresses");
        if (QTest::currentTestFailed())
            return;

        const QString log = Log();
        QVERIFY(log.contains(QStringLiteral(";Written before the flood;ZYRTest;TstLogFlood.Before;Log;")));
        QVERIFY(log.contains(QStringLiteral("MessageReason=BEFORE_THE_FLOOD")));
        // A few entries an address, each cut and on one line.
        const int entries = int(log.count(QStringLiteral(";Message not recognized : "))) - 1;
        QVERIFY2(entries >= 8 && entries <= 8 * c_LogKindWritesMax, qPrintable(QString::number(entries)));
        QVERIFY(log.contains(QStringLiteral("MessageReason=NO_SUCH_REASON\\r\\nNote=\\x01\\x02\\x03")));
        // The repeats are counted, with the connections they came over.
        peer->SendLines({QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=CLIENT_PING")});
        QVERIFY(!peer->WaitFor(QStringLiteral("CLIENT_PING"), c_Deadline).isEmpty());
        fServer->PeerLog()->SetRepeatInterval(1);
        const QRegularExpression counted(QStringLiteral("Repeated (\\d+) more times from address 127\\.0\\.0\\.(\\d) over (\\d+) "
                                                        "connections since first logged: Message not recognized"));
        QTRY_VERIFY_WITH_TIMEOUT(Log().count(counted) >= 8, c_Deadline);
        // Every message of the flood is in the log, written or counted.
        const QRegularExpression repeated(QStringLiteral("Repeated (\\d+) more times from [^;]* since first logged: Message not "
                                                         "recognized"));
        qint64 repeats = 0;
        for (auto match = repeated.globalMatch(Log()); match.hasNext();)
            repeats += match.next().captured(1).toLongLong();
        QVERIFY2(repeats + entries >= 2 * c_Connections, qPrintable(QString::number(repeats)));
    }

    // While the database refuses every write (a full disk, a file made
    // read-only, a lock held elsewhere), each handshake's registration
    // fails: from two thousand addresses, the console's own file takes a
    // few lines of it, not one a handshake, and what it held first stays.
    void refusedWritesCannotEraseTheConsolesOwnLog() {
        TZYRErrorLogger *logger = fServer->ErrorLogger();
        logger->LogError(QStringLiteral("Written before the database refused"), QStringLiteral("ZYRTest"),
                         QStringLiteral("TstLogFlood.Before"), QStringLiteral("Log"));
        const QString own = logger->OwnLogFile();
        const qint64 before = QFileInfo(own).size() + QFileInfo(own + c_ErrorLogOldSuffix).size();
        fBench.DataBase()->ADOConnection()->Execute(QStringLiteral("PRAGMA query_only = 1"));
        std::vector<quint32> addresses;
        for (quint32 i = 0; i < c_Connections; ++i)
            addresses.push_back((127u << 24) | (1u << 16) | ((i / 250) << 8) | (i % 250 + 1));
        Flood([&](TFlood &aFlood) { aFlood.StartTaking(fServer->ListeningPort(), addresses, 4, HandshakeMessage()); },
              c_Connections, "two thousand addresses shaking hands, the database refusing writes");
        if (QTest::currentTestFailed())
            return;
        QFile f(own);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        const qint64 grown = QFileInfo(own).size() + QFileInfo(own + c_ErrorLogOldSuffix).size() - before;
        qInfo("the console's own file grew by %lld bytes", grown);
        // (a few kinds of failure, each written once and then counted, a
        // line a kind a minute at most: a few KB, where one line a handshake
        // would be a hundred times that)
        QVERIFY2(grown < 16 * 1024, qPrintable(QString::number(grown)));
        QVERIFY(text.contains(QStringLiteral(";Written before the database refused;ZYRTest;TstLogFlood.Before;Log;")));
        // (what the database said is there once, its repeats counted)
        QVERIFY2(text.count(QStringLiteral("readonly")) >= 1 && text.count(QStringLiteral("readonly")) <= 16,
                 qPrintable(text.right(2000) + QStringLiteral("\nMAIN:\n") + Log().right(3000)));
    }

    // With pings on, a roomful of workstations that let them go unanswered,
    // twice over: the connections are closed, logged as the workstations'
    // entries (once a kind an address), and the console's own file, where
    // nothing a workstation causes goes, keeps what it held.
    void unansweredPingsStayTheWorkstations() {
        constexpr int c_Room = 255;
        TZYRErrorLogger *logger = fServer->ErrorLogger();
        logger->LogError(QStringLiteral("Written before the pings"), QStringLiteral("ZYRTest"),
                         QStringLiteral("TstLogFlood.Before"), QStringLiteral("Log"));
        const QString own = logger->OwnLogFile();
        const qint64 before = QFileInfo(own).size() + QFileInfo(own + c_ErrorLogOldSuffix).size();
        fServer->SetMaxConnections(c_Room);
        fServer->SetServerPingInterval(200);
        fServer->SetServerPingTimeOut(300);
        fServer->SetServerPingEnabled(true);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < c_Room; ++i)
                QVERIFY(fBench.Workstation(QStringLiteral("PC-%1").arg(i),
                                           QHostAddress((127u << 24) | (3u << 16) | quint32(i + 1))));
            QTRY_VERIFY_WITH_TIMEOUT(fServer->ConnectionsCount() == 0, c_Deadline);
        }
        QFile f(own);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        const qint64 grown = QFileInfo(own).size() + QFileInfo(own + c_ErrorLogOldSuffix).size() - before;
        qInfo("the console's own file grew by %lld bytes over %d unanswered pings", grown, 2 * c_Room);
        QVERIFY2(grown < 4096, qPrintable(text.right(2000)));
        QVERIFY(text.contains(QStringLiteral(";Written before the pings;ZYRTest;TstLogFlood.Before;Log;")));
        QVERIFY(!text.contains(QStringLiteral("because default ping timeout")));
        // (the workstations' log has them, per address)
        QVERIFY(Log().count(QStringLiteral("because default ping timeout")) >= c_Room);
    }
};

QTEST_GUILESS_MAIN(TstLogFlood)
#include "tst_logflood.moc"
