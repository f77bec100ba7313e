#pragma once

#include "cadproject.h"
#include "electricalconnection.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// What every detector does with its findings: keep each id once, then swap its own kind in the project's list.
namespace Electrical {

// The new records of one detector run. A record without id or without an object id, or with an id already
// collected, is refused: the stored list must hold unique, complete records.
class ConnectionCollector {
public:
    // True when the record was kept.
    bool add(const ElectricalConnection &connection);
    bool add(ElectricalConnection &&connection);
    // Room for this many more records.
    void reserve(qsizetype more);
    const QList<ElectricalConnection> &records() const { return m_records; }
    qsizetype size() const { return m_records.size(); }
    // Ascending by id (exact string order).
    void sortById();

    // The number a "connection_" + 20 hex digits id spells, as two 64-bit halves, in the id's text order.
    using IdNumber = std::pair<quint64, quint64>;

private:
    bool admit(const ElectricalConnection &connection);
    bool insertNumber(const IdNumber &number);
    void growNumbers(qsizetype count);
    // The ids kept: those of the detectors' own form by number in an open table (a free slot holds zero, the zero
    // number is a flag of its own), any other by text.
    std::vector<IdNumber> m_numbers;
    qsizetype m_numberCount = 0;
    bool m_hasZero = false;
    QSet<QString> m_otherIds;
    // Each kept record's id number, while every id has the detectors' form (then the sort needs no text).
    std::vector<IdNumber> m_numberOf;
    bool m_allNumbered = true;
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
