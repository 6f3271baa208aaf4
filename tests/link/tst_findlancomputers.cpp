/*
 * Checks the search that gathers computer names by listing the network's containers and then the
 * resources of each. A scripted neighbourhood answers in the first three tests, while the last one
 * reads a neighbour table from a temporary file. The search finds its source through a globally
 * installed pointer, which init and cleanup set and clear around each test.
 */
#include <QtTest>

#include "ZYRFindLANComputers.h"
#include "ZYRNetworkNeighbourhood.h"

namespace {
// A scripted neighbourhood: containers with their resources, in order; a
// container mapped to a null list refuses its enumeration.
class TFakeNeighbourhood final : public ZYRPlatform::IZYRNetworkNeighbourhood {
public:
    bool Reachable = true;
    QList<QPair<QString, std::optional<QStringList>>> Net;
    // Containers whose resources were asked for, in order, refused ones included.
    QStringList Asked;

    bool Containers(int MaxEntries, QStringList &List) override {
        if (!Reachable)
            return false;
        // Reached only when the network answers, so a failed call leaves the caller's list as it
        // was.
        List.clear();
        for (const auto &c : Net)
            if (List.size() < MaxEntries)
                List.append(c.first);
        return true;
    }
    bool Resources(const QString &Container, int MaxEntries, QStringList &List) override {
        Asked.append(Container);
        for (const auto &c : Net)
            if (c.first == Container) {
                // A null list is a refusal, whereas an empty list is a success with nothing in it.
                if (!c.second)
                    return false;
                List = c.second->mid(0, MaxEntries);
                return true;
            }
        return false;
    }
};
} // namespace

class TestFindLANComputers : public QObject {
    Q_OBJECT
    TFakeNeighbourhood fNet;

private Q_SLOTS:
    void init() {
        // Drops the script and the record of questions left by the previous test.
        fNet = TFakeNeighbourhood();
        ZYRPlatform::InstallNetworkNeighbourhood(&fNet);
    }
    void cleanup() { ZYRPlatform::InstallNetworkNeighbourhood(nullptr); }

    void offTheNetworkKeepsTheList() {
        fNet.Reachable = false;
        QStringList list{QStringLiteral("before")};
        FindLANComputers(list);
        QCOMPARE(list, QStringList{QStringLiteral("before")});
    }

    void computersInOrderAndRefusedContainersSkipped() {
        fNet.Net = {{QStringLiteral("ATELIER"), QStringList{QStringLiteral("\\\\POSTE3"), QStringLiteral("\\\\POSTE1"),
                                                              QStringLiteral("\\\\CAISSE")}},
                    {QStringLiteral("FERME"), std::nullopt},
                    {QStringLiteral("VIDE"), QStringList{}},
                    {QStringLiteral("SALLE"), QStringList{QStringLiteral("\\\\JEUX")}}};
        // The old entry must be gone afterwards: a successful search replaces the list, unlike a
        // failed one.
        QStringList list{QStringLiteral("before")};
        FindLANComputers(list);
        QCOMPARE(list, (QStringList{QStringLiteral("\\\\POSTE3"), QStringLiteral("\\\\POSTE1"),
                                    QStringLiteral("\\\\CAISSE"), QStringLiteral("\\\\JEUX")}));
        // The refused second container does not stop the walk, so all four are asked.
        QCOMPARE(fNet.Asked.size(), 4);
    }

    void oneBatchAtEachLevel() {
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many.append(QStringLiteral("\\\\P%1").arg(i));
        // Only G0 has names, 300 of them, so the result shows the limit on resources and the
        // number of questions shows the limit on containers. The 260 containers must not be fewer
        // than c_LANBatchEntries, or the last check fails.
        for (int i = 0; i < 260; ++i)
            fNet.Net.append({QStringLiteral("G%1").arg(i), i == 0 ? many : QStringList{}});
        QStringList list;
        FindLANComputers(list);
        QCOMPARE(list, many.mid(0, c_LANBatchEntries));
        QCOMPARE(fNet.Asked.size(), c_LANBatchEntries);
    }

    void linuxNeighbourTable() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("arp"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("IP address       HW type     Flags       HW address            Mask     Device\n"
                "192.168.1.20     0x1         0x2         00:11:22:33:44:55     *        eth0\n"
                "192.168.1.21     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                "10.0.0.7         0x1         0x2         00:11:22:33:44:66     *        wlan0\n"
                "192.168.1.9      0x1         0x6         00:11:22:33:44:77     *        eth0\n");
        f.close();
        std::unique_ptr<ZYRPlatform::IZYRNetworkNeighbourhood> net(
            ZYRPlatform::CreateLinuxNetworkNeighbourhood(path));
        ZYRPlatform::InstallNetworkNeighbourhood(net.get());
        QStringList list;
        FindLANComputers(list);
        QCOMPARE(list, (QStringList{QStringLiteral("\\\\192.168.1.20"), QStringLiteral("\\\\192.168.1.9"),
                                    QStringLiteral("\\\\10.0.0.7")}));

        // Header only (no neighbour) or no table: off the network.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("IP address       HW type     Flags       HW address            Mask     Device\n");
        f.close();
        FindLANComputers(list);
        // Three is the size of the previous result, which stays in place because the search
        // failed.
        QCOMPARE(list.size(), 3);
        QVERIFY(QFile::remove(path));
        FindLANComputers(list);
        QCOMPARE(list.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestFindLANComputers)
#include "tst_findlancomputers.moc"
