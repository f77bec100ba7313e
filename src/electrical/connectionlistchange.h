#pragma once

#include "electricalconnection.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

namespace Electrical {

// What one update of the incremental connectivity did to the connection list: the list before and the list after
// (shared copies, so that a holder of either recognises it by its identity), the old forms of the records taken
// out, the new forms of those put in, and the records that stayed but took another network id. A view that holds
// the list before follows the change at its cost instead of walking both lists.
struct ConnectionListChange {
    struct Renamed {
        qsizetype at = -1;     // in `after`
        QString networkBefore; // its network id in `before`
        QString networkAfter;  // and in `after`, so that a view reads the record no more
    };
    QList<ElectricalConnection> before;
    QList<ElectricalConnection> after;
    QList<ElectricalConnection> removed;
    QList<ElectricalConnection> added;
    QList<Renamed> renamed;
    // Where the records taken out stood in `before` and where those put in stand in `after`, ascending, one per
    // record of `removed` and `added` (empty when not told): a view that keeps something per record, aligned with
    // its list, carries it over to `after` by them without looking a record up.
    std::vector<qsizetype> removedAt;
    std::vector<qsizetype> addedAt;
};

// The change that leads from one list to the other, as a walk of both lists by id finds it: a record that kept
// everything but its network id is renamed, any other record that differs is taken out in its old form and put in
// in its new one. Made where a list was rebuilt whole (on a worker), so that the views follow it at its cost.
std::shared_ptr<const ConnectionListChange> connectionListDifference(const QList<ElectricalConnection> &before,
                                                                     const QList<ElectricalConnection> &after);

// The last change of the list, handed from the engine (which also runs on a worker) to the views on the GUI thread.
class ConnectionChangeLog {
public:
    void record(std::shared_ptr<const ConnectionListChange> change);
    // The change that leads from the list `held` to the list `now`, when it is the one recorded; null otherwise.
    std::shared_ptr<const ConnectionListChange> between(const QList<ElectricalConnection> &held,
                                                        const QList<ElectricalConnection> &now) const;

private:
    mutable QMutex m_lock;
    std::shared_ptr<const ConnectionListChange> m_last;
};

} // namespace Electrical
