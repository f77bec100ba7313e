#pragma once

#include "cadproject.h"
#include "electricalconnection.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What every detector does with its findings: keep each id once, then swap its own kind in the project's list.
namespace Electrical {

// The new records of one detector run. A record without id or without an object id, or with an id already
// collected, is refused: the stored list must hold unique, complete records.
class ConnectionCollector {
public:
    // True when the record was kept.
    bool add(const ElectricalConnection &connection);
    const QList<ElectricalConnection> &records() const { return m_records; }
    qsizetype size() const { return m_records.size(); }
    // Ascending by id (exact string order).
    void sortById();

private:
    QSet<QString> m_ids;
    QList<ElectricalConnection> m_records;
};

struct ConnectionReplacement {
    qint32 networks = 0;
    bool changed = false;
};

// The project's records of every other kind in their order, then `found`; networks reassigned (which sorts
// the list by id); stored into the project. `changed` compares with the list before the call.
ConnectionReplacement replaceConnectionsOfKind(CADProject &project, ConnectionKind kind,
                                               const QList<ElectricalConnection> &found);
// The same for a detector that owns several kinds.
ConnectionReplacement replaceConnectionsOfKinds(CADProject &project, const QList<ConnectionKind> &kinds,
                                                const QList<ElectricalConnection> &found);

} // namespace Electrical
