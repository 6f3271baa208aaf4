#pragma once
// The computers of the local network, two levels deep: the containers of
// the network neighbourhood and, inside each, their resources (computers
// appear as "\\" + name). See ZYRNetworkNeighbourhood.h for what the
// neighbourhood is on Linux.
#include <QStringList>

// At most this many entries are read at each level (one batch).
inline constexpr int c_LANBatchEntries = 250;

// On success List is replaced by the remote names of every container's
// resources, in order; when the neighbourhood cannot be read List keeps its
// value. A container that cannot be read is skipped. Raises nothing.
void FindLANComputers(QStringList &List);
