#pragma once

#include "electricalconnection.h"
#include "sharedstorage.h"

#include <QList>

namespace Electrical {

// Walks two versions of a record list side by side in id order: `both(a, b)` for an id both hold, `gone(a)` for a
// record only the old list holds and `came(b)` for one only the new list holds. Every record of either list is
// taken exactly once, whatever the order; the id order only keeps the walk in step.
template <typename Both, typename Gone, typename Came>
void walkConnectionsById(const QList<ElectricalConnection> &before, const QList<ElectricalConnection> &after,
                         Both &&both, Gone &&gone, Came &&came) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < before.size() && j < after.size()) {
        const ElectricalConnection &a = before.at(i);
        const ElectricalConnection &b = after.at(j);
        const int order = compareIds(a.id, b.id);
        if (order == 0) {
            both(a, b);
            ++i;
            ++j;
        } else if (order < 0) {
            gone(a);
            ++i;
        } else {
            came(b);
            ++j;
        }
    }
    for (; i < before.size(); ++i)
        gone(before.at(i));
    for (; j < after.size(); ++j)
        came(after.at(j));
}

} // namespace Electrical
