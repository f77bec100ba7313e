#include "rebuildpass.h"

#include "connectionmodel.h"
#include "networks.h"

#include <algorithm>
#include <vector>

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

bool idLess(const ElectricalConnection &a, const ElectricalConnection &b) {
    return a.id < b.id;
}

} // namespace

RebuildConnections::RebuildConnections(const QList<ElectricalConnection> &stored)
    : m_list(stored), m_sorted(std::is_sorted(stored.cbegin(), stored.cend(), idLess)) {
    listChanged();
}

void RebuildConnections::listChanged() {
    m_listKinds.clear();
    for (const ElectricalConnection &c : std::as_const(m_list))
        m_listKinds.insert(c.kind);
}

void RebuildConnections::mergePending() {
    if (m_pending.isEmpty())
        return;
    // A merge of sorted runs; on equal ids the earlier run's record comes first, as a stable sort would put it.
    std::vector<const QList<ElectricalConnection> *> runs{&m_list};
    qsizetype total = m_list.size();
    for (const QList<ElectricalConnection> &batch : std::as_const(m_pending)) {
        runs.push_back(&batch);
        total += batch.size();
    }
    std::vector<qsizetype> at(runs.size(), 0);
    QList<ElectricalConnection> merged;
    merged.reserve(total);
    for (qsizetype n = 0; n < total; ++n) {
        size_t best = runs.size();
        for (size_t r = 0; r < runs.size(); ++r) {
            if (at[r] < runs[r]->size() &&
                (best == runs.size() || idLess(runs[r]->at(at[r]), runs[best]->at(at[best]))))
                best = r;
        }
        merged.append(runs[best]->at(at[best]++));
    }
    m_list = std::move(merged);
    m_pending.clear();
    m_pendingKinds.clear();
    listChanged();
}

ConnectionReplacement RebuildConnections::replace(const QList<ConnectionKind> &kinds,
                                                  const QList<ElectricalConnection> &found) {
    ConnectionReplacement result;
    // A detector whose kinds the list does not hold yet only adds its records: they wait, in id order, to be merged
    // into the list when it is read, and the network count goes on from the last one.
    const auto holds = [&kinds](const QSet<ConnectionKind> &present) {
        return std::any_of(kinds.cbegin(), kinds.cend(), [&present](ConnectionKind k) { return present.contains(k); });
    };
    if (m_sorted && !found.isEmpty() && !holds(m_listKinds) && !holds(m_pendingKinds) &&
        std::is_sorted(found.cbegin(), found.cend(), idLess)) {
        if (!m_counted) {
            m_counter = NetworkCounter();
            m_counter.add(m_list);
            for (const QList<ElectricalConnection> &batch : std::as_const(m_pending))
                m_counter.add(batch);
            m_counted = true;
        }
        m_counter.add(found);
        m_pending.append(found);
        for (ConnectionKind kind : kinds)
            m_pendingKinds.insert(kind);
        m_networks = m_counter.count();
        m_namesCurrent = false;
        m_first = false;
        result.changed = true;
        result.networks = m_networks;
        return result;
    }
    mergePending();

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
        listChanged();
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
    mergePending();
    if (!m_namesCurrent) {
        assignNetworks(m_list);
        m_namesCurrent = true;
    }
    return m_list;
}

ConnectionReplacement replaceFoundConnections(CADProject &project, RebuildPass *pass,
                                              const QList<ConnectionKind> &kinds,
                                              const QList<ElectricalConnection> &found) {
    if (pass)
        return pass->connections.replace(kinds, found);
    return replaceConnectionsOfKinds(project, kinds, found);
}

} // namespace Electrical
