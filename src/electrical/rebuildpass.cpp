#include "rebuildpass.h"

#include "connectionmodel.h"
#include "networks.h"

#include <algorithm>

namespace Electrical {

namespace {

// Equal in every field but the network id.
bool sameRecords(const QList<ElectricalConnection> &a, const QList<ElectricalConnection> &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameRecordFields(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

} // namespace

RebuildConnections::RebuildConnections(const QList<ElectricalConnection> &stored)
    : m_list(stored), m_sorted(std::is_sorted(
                          stored.cbegin(), stored.cend(),
                          [](const ElectricalConnection &a, const ElectricalConnection &b) { return a.id < b.id; })) {}

ConnectionReplacement RebuildConnections::replace(const QStringList &kinds, const QList<ElectricalConnection> &found) {
    ConnectionReplacement result;
    // The detector found what the list holds of its kinds (both in id order): the list stays as it is.
    if (m_sorted && !m_first) {
        QList<ElectricalConnection> own;
        for (const ElectricalConnection &c : std::as_const(m_list)) {
            if (kinds.contains(c.kind))
                own.append(c);
        }
        if (sameRecords(own, found)) {
            result.networks = m_networks;
            return result;
        }
    }

    QList<ElectricalConnection> merged;
    merged.reserve(m_list.size() + found.size());
    for (const ElectricalConnection &c : std::as_const(m_list)) {
        if (!kinds.contains(c.kind))
            merged.append(c);
    }
    const bool onlyAdded = merged.size() == m_list.size();
    merged.append(found);
    sortConnectionsById(merged);

    // Equal records make equal networks: after the first detector the carried list stands for a named one, so
    // only a change of its records changes it. The names stored before the rebuild may be stale; the first
    // detector checks them. A list whose records came out the same is kept with the names it has.
    if (!sameRecords(merged, m_list)) {
        result.changed = true;
        // A detector that took nothing away only adds nodes and joins: the count goes on from the last one.
        if (!(onlyAdded && m_counted)) {
            m_counter = NetworkCounter();
            m_counter.add(merged);
        } else {
            m_counter.add(found);
        }
        m_counted = true;
        m_networks = m_counter.count();
        m_list = merged;
        m_namesCurrent = false;
    } else if (m_first) {
        m_networks = assignNetworks(merged);
        result.changed = merged != m_list;
        m_list = merged;
        m_namesCurrent = true;
    }
    result.networks = m_networks;
    m_first = false;
    m_sorted = true;
    return result;
}

QList<ElectricalConnection> RebuildConnections::finish() {
    if (!m_namesCurrent) {
        assignNetworks(m_list);
        m_namesCurrent = true;
    }
    return m_list;
}

ConnectionReplacement replaceFoundConnections(CADProject &project, RebuildPass *pass, const QStringList &kinds,
                                              const QList<ElectricalConnection> &found) {
    if (pass)
        return pass->connections.replace(kinds, found);
    return replaceConnectionsOfKinds(project, kinds, found);
}

} // namespace Electrical
