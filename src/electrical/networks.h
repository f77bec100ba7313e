#pragma once

#include "cadproject.h"
#include "electricalconnection.h"

#include <QList>

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

// Networks: sets of copper objects that touch directly or through other objects, named by the objects alone.
namespace Electrical {

// The objects of one network on one layer.
struct NetworkObjects {
    QSet<QString> traces;
    QSet<QString> pads;
    QSet<QString> vias;
    QSet<QString> componentPads;
    QSet<QString> copperAreas; // area ids or island ids

    bool isEmpty() const;
};

// Fills network_id of every record from the groups of touching objects and sorts the list by id (stable for
// equal ids). A record without id or without an object id joins nothing. Returns the number of networks.
int assignNetworks(QList<ElectricalConnection> &connections);

// True when assignNetworks would leave the list exactly as it is (every network id current, the list in id
// order); `networks` gets its network count either way. Reads the list only.
bool networkIdsCurrent(const QList<ElectricalConnection> &connections, int *networks);

// The number of networks assignNetworks would find, without naming them.
int countNetworks(const QList<ElectricalConnection> &connections);

// countNetworks of a list that grows by batches of records, each batch added once: its count after every batch
// costs what the batch holds. The batches are kept (shared) while the counter lives.
class NetworkCounter {
public:
    NetworkCounter();
    ~NetworkCounter();
    NetworkCounter(NetworkCounter &&) noexcept;
    NetworkCounter &operator=(NetworkCounter &&) noexcept;

    void add(const QList<ElectricalConnection> &records);
    // countNetworks of every record added so far.
    int count() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Stable sort by id (exact string order).
void sortConnectionsById(QList<ElectricalConnection> &connections);

// "net_" and the first 20 hexadecimal digits of the SHA-256 of the sorted node keys joined by U+001E.
QString networkIdFor(const QStringList &sortedNodeKeys);

// Exact equality of two ids (as QString's), decided without a call where they differ in length or in their last
// character (ids end in random or hashed digits) or are one shared text: the queries compare every record's ids.
inline bool sameId(const QString &a, const QString &b) {
    const qsizetype size = a.size();
    if (size != b.size())
        return false;
    const QChar *first = a.constData();
    const QChar *second = b.constData();
    if (first == second || size == 0)
        return true;
    if (first[size - 1] != second[size - 1])
        return false;
    return a == b;
}

bool hasNetwork(const CADProject &project, const QString &networkId);

// Sorted network ids of the records that name this object on either end.
QStringList networksOfObject(const CADProject &project, ObjectKind objectType, const QString &layerId,
                             const QString &objectId);

// The members of a network that lie on the layer. A VIA end that names a link marks every VIA of that link.
NetworkObjects objectsOfNetwork(const CADProject &project, const QString &networkId, const ProjectImage &layer);

} // namespace Electrical
