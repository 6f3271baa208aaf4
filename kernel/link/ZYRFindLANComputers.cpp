/*
 * Collects the resource names of each readable container in a local list and assigns it to List
 * only at the end, so an exception midway changes nothing.
 */
#include "ZYRFindLANComputers.h"
#include "ZYRNetworkNeighbourhood.h"

void FindLANComputers(QStringList &List) {
    try {
        ZYRPlatform::IZYRNetworkNeighbourhood &net = ZYRPlatform::NetworkNeighbourhood();
        QStringList containers;
        if (!net.Containers(c_LANBatchEntries, containers))
            return;
        QStringList result;
        // Capped again here and below: at most 250 * 250 = 62500 names.
        for (const QString &container : containers.mid(0, c_LANBatchEntries)) {
            QStringList resources;
            if (net.Resources(container, c_LANBatchEntries, resources))
                result += resources.mid(0, c_LANBatchEntries);
        }
        List = result;
    } catch (const std::exception &) {
        // Nothing is raised: List keeps its value.
    }
}
