#include "connectionreplacement.h"

#include "connectionmodel.h"
#include "networks.h"

#include <algorithm>

namespace Electrical {

bool ConnectionCollector::add(const ElectricalConnection &connection) {
    if (!isCompleteConnection(connection) || m_ids.contains(connection.id))
        return false;
    m_ids.insert(connection.id);
    m_records.append(connection);
    return true;
}

void ConnectionCollector::sortById() {
    std::sort(m_records.begin(), m_records.end(),
              [](const ElectricalConnection &a, const ElectricalConnection &b) { return a.id < b.id; });
}

ConnectionReplacement replaceConnectionsOfKind(CADProject &project, ConnectionKind kind,
                                               const QList<ElectricalConnection> &found) {
    return replaceConnectionsOfKinds(project, QList<ConnectionKind>{kind}, found);
}

ConnectionReplacement replaceConnectionsOfKinds(CADProject &project, const QList<ConnectionKind> &kinds,
                                                const QList<ElectricalConnection> &found) {
    const QList<ElectricalConnection> before = project.electricalConnections();
    QList<ElectricalConnection> merged;
    merged.reserve(before.size() + found.size());
    for (const ElectricalConnection &c : before) {
        if (!kinds.contains(c.kind))
            merged.append(c);
    }
    merged.append(found);

    ConnectionReplacement result;
    result.networks = assignNetworks(merged);
    result.changed = merged != before;
    project.setElectricalConnections(merged);
    return result;
}

} // namespace Electrical
