#pragma once
// The local network neighbourhood, two levels deep: containers of the
// network, and the resources (computers) inside each.
//
// Linux has no browsable network neighbourhood. The Linux implementation
// reports what the machine already knows without sending anything: the
// kernel's IPv4 neighbour table (/proc/net/arp). Each network interface
// with known neighbours is one container (its device name, "eth0"), and
// each neighbour whose link-layer address is resolved is one resource,
// named as the original platform names computers: "\\" followed by the
// neighbour's address ("\\192.168.1.20"). No name lookup is made, since that
// would send queries on the network. Only machines this one has talked to
// recently appear; with no neighbour known, the neighbourhood cannot be read
// (the machine is taken as off the network).
#include <QString>
#include <QStringList>

namespace ZYRPlatform {

class IZYRNetworkNeighbourhood {
public:
    virtual ~IZYRNetworkNeighbourhood() = default;
    // The containers of the network, in the platform's order, at most
    // MaxEntries of them; False when the neighbourhood cannot be read.
    virtual bool Containers(int MaxEntries, QStringList &List) = 0;
    // The remote names of the resources of one container, at most
    // MaxEntries; False when the container cannot be read.
    virtual bool Resources(const QString &Container, int MaxEntries, QStringList &List) = 0;
};

// The facility in use; the Linux one is created on first use. Install
// replaces it (nullptr puts the Linux one back); the caller keeps ownership.
IZYRNetworkNeighbourhood &NetworkNeighbourhood();
void InstallNetworkNeighbourhood(IZYRNetworkNeighbourhood *Value);

// The Linux implementation reading a neighbour table in the format of
// /proc/net/arp from TablePath.
IZYRNetworkNeighbourhood *CreateLinuxNetworkNeighbourhood(
    const QString &TablePath = QStringLiteral("/proc/net/arp"));
}
