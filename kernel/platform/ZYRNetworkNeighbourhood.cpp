/*
 * Answers from the ARP table file which devices have neighbours and which addresses sit behind
 * each. Both queries go through one parser that yields (address, device) pairs, then filter them
 * without duplicates up to the caller's limit. The table is read afresh for each query, so two
 * successive calls may see different neighbours. The accessor prefers an installed object and
 * otherwise uses a shared Linux one.
 */
#include "ZYRNetworkNeighbourhood.h"

#include <QFile>
#include <QHostAddress>
#include <atomic>
#include <memory>

namespace ZYRPlatform {

namespace {
// Flag of a neighbour whose link-layer address is known (ATF_COM).
constexpr uint c_Complete = 0x2;

class TLinuxNeighbourhood final : public IZYRNetworkNeighbourhood {
public:
    explicit TLinuxNeighbourhood(const QString &TablePath) : fTablePath(TablePath) {}

    bool Containers(int MaxEntries, QStringList &List) override {
        QList<QPair<QString, QString>> rows;
        if (!Read(rows))
            return false;
        List.clear();
        for (const auto &row : rows)
            if (!List.contains(row.second) && List.size() < MaxEntries)
                List.append(row.second);
        // No neighbour at all: the machine is not on a network.
        return !List.isEmpty();
    }

    bool Resources(const QString &Container, int MaxEntries, QStringList &List) override {
        QList<QPair<QString, QString>> rows;
        if (!Read(rows))
            return false;
        List.clear();
        bool known = false;
        for (const auto &row : rows) {
            if (row.second != Container)
                continue;
            // Set before the limit is applied: a container with neighbours counts as read even
            // when MaxEntries lets no name in.
            known = true;
            const QString name = QStringLiteral("\\\\") + row.first;
            if (!List.contains(name) && List.size() < MaxEntries)
                List.append(name);
        }
        return known;
    }

private:
    // The resolved neighbours: (address, device), in the table's order.
    bool Read(QList<QPair<QString, QString>> &Rows) const {
        QFile table(fTablePath);
        if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        const QList<QByteArray> lines = table.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 is the header
            // The table pads its columns with blanks; simplified() reduces them to single spaces,
            // so address, flags and device are fields 0, 2 and 5.
            const QList<QByteArray> f = lines.at(i).simplified().split(' ');
            if (f.size() < 6)
                continue;
            bool ok = false;
            // Base 16 accepts the "0x" prefix: "0x6" gives 6, and 6 & 2 is not zero, so that row
            // is kept; "0x0" is dropped.
            const uint flags = f.at(2).toUInt(&ok, 16);
            if (!ok || !(flags & c_Complete) || QHostAddress(QString::fromLatin1(f.at(0))).isNull())
                continue;
            Rows.append({QString::fromLatin1(f.at(0)), QString::fromLatin1(f.at(5))});
        }
        return true;
    }

    QString fTablePath;
};

std::atomic<IZYRNetworkNeighbourhood *> gInstalled{nullptr};

IZYRNetworkNeighbourhood &Linux() {
    static const std::unique_ptr<IZYRNetworkNeighbourhood> linux(CreateLinuxNetworkNeighbourhood());
    return *linux;
}
} // namespace

IZYRNetworkNeighbourhood &NetworkNeighbourhood() {
    IZYRNetworkNeighbourhood *installed = gInstalled.load();
    return installed ? *installed : Linux();
}

// The pointer is not owned, so the object must outlive its use here.
void InstallNetworkNeighbourhood(IZYRNetworkNeighbourhood *Value) { gInstalled.store(Value); }

IZYRNetworkNeighbourhood *CreateLinuxNetworkNeighbourhood(const QString &TablePath) {
    return new TLinuxNeighbourhood(TablePath);
}
}
