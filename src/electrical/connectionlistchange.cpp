/*
 * Finds what changed between two connection lists and keeps the latest such change for readers on
 * other threads. connectionListDifference walks both lists in step by id and sorts each difference
 * into removed, added or renamed records. ConnectionChangeLog holds one change behind a mutex:
 * record replaces it, and between hands it out only to a caller whose two lists share storage with
 * the lists of that change.
 */
#include "connectionlistchange.h"

#include "connectionwalk.h"
#include "poolrelease.h"
#include "sharedstorage.h"

#include <utility>

namespace Electrical {

namespace {

// Equal in everything but the network id.
bool sameButNetwork(const ElectricalConnection &a, const ElectricalConnection &b) {
    return a.kind == b.kind && a.first.kind == b.first.kind && a.second.kind == b.second.kind &&
           sameText(a.first.objectId, b.first.objectId) && sameText(a.second.objectId, b.second.objectId) &&
           sameText(a.first.layerId, b.first.layerId) && sameText(a.second.layerId, b.second.layerId) &&
           sameText(a.first_terminal, b.first_terminal) && sameText(a.second_terminal, b.second_terminal) &&
           a.foreign_texts == b.foreign_texts;
}

} // namespace

std::shared_ptr<const ConnectionListChange> connectionListDifference(const QList<ElectricalConnection> &before,
                                                                     const QList<ElectricalConnection> &after) {
    auto change = std::make_shared<ConnectionListChange>();
    change->before = before;
    change->after = after;
    // Lists that share storage cannot differ, so the change stays empty and the walk is saved.
    if (before.isSharedWith(after))
        return change;
    const ElectricalConnection *firstBefore = before.constData();
    const ElectricalConnection *first = after.constData();
    const auto remove = [&](const ElectricalConnection &a) {
        change->removed.append(a);
        // The walk passes references into the list's own storage, so the pointer difference is the
        // record's position; a copied record would break this.
        change->removedAt.push_back(qsizetype(&a - firstBefore));
    };
    const auto add = [&](const ElectricalConnection &b) {
        change->added.append(b);
        change->addedAt.push_back(qsizetype(&b - first));
    };
    walkConnectionsById(
        before, after,
        [&](const ElectricalConnection &a, const ElectricalConnection &b) {
            if (!sameButNetwork(a, b)) {
                remove(a);
                add(b);
            } else if (!sameText(a.network_id, b.network_id)) {
                // Only the position in `after` is kept: other id differences may have shifted the
                // record from its place in `before`.
                change->renamed.append({qsizetype(&b - first), a.network_id, b.network_id});
            }
        },
        remove, add);
    return change;
}

void ConnectionChangeLog::record(std::shared_ptr<const ConnectionListChange> change) {
    std::shared_ptr<const ConnectionListChange> replaced;
    {
        // The lock covers the swap alone; the old change is let go after it, so readers never wait
        // for lists to be freed.
        const QMutexLocker locker(&m_lock);
        replaced = std::exchange(m_last, std::move(change));
    }
    // The lists it kept may be held there alone.
    if (replaced)
        releaseOnPool(std::move(replaced));
}

std::shared_ptr<const ConnectionListChange> ConnectionChangeLog::between(const QList<ElectricalConnection> &held,
                                                                         const QList<ElectricalConnection> &now) const {
    const QMutexLocker locker(&m_lock);
    // Sharing is tested instead of content, at constant cost. The recorded change holds its own
    // copies, so their storage stays alive and unmodified while it is compared. An equal list in
    // other storage gets null.
    if (m_last && held.isSharedWith(m_last->before) && now.isSharedWith(m_last->after))
        return m_last;
    return nullptr;
}

} // namespace Electrical
