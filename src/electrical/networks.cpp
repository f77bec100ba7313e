#include "networks.h"

#include "connectionmodel.h"
#include "sha256.h"
#include "workerwait.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace Electrical {

namespace {

// A node is its key prefix (object type, U+001F, layer id, U+001F) and its object id. A connection list names
// few prefixes, so each is looked up once and nodes are told apart by a prefix number and the object id, which
// the node reads where the list holds it (the list outlives every use of the sets).
struct NodeKey {
    int prefix = 0;
    const QString *object = nullptr;
};

// Union by size with path halving over dense node indices; the nodes are found through an open-addressing
// table of their indices.
class NodeSets {
public:
    explicit NodeSets(qsizetype expectedNodes) {
        size_t size = 1024;
        while (size < size_t(expectedNodes) * 2)
            size *= 2;
        m_table.assign(size, 0);
        m_nodes.reserve(size_t(expectedNodes));
        m_parent.reserve(size_t(expectedNodes));
        m_size.reserve(size_t(expectedNodes));
    }

    int prefixOf(const QString &type, const QString &layer) {
        // Records built by one detector share the texts of their types and layers: a text seen lately costs no
        // hashing. Both ends' texts are remembered, and a few more.
        for (const Recent &recent : m_recent) {
            if (recent.prefix >= 0 && type.constData() == recent.type.constData() &&
                type.size() == recent.type.size() && layer.constData() == recent.layer.constData() &&
                layer.size() == recent.layer.size())
                return recent.prefix;
        }
        const QString text = type + kKeySeparator + layer + kKeySeparator;
        auto it = m_prefixIndex.constFind(text);
        if (it == m_prefixIndex.constEnd()) {
            it = m_prefixIndex.insert(text, int(m_prefixes.size()));
            m_prefixes.append(text);
        }
        Recent &slot = m_recent[m_nextRecent];
        m_nextRecent = (m_nextRecent + 1) % m_recent.size();
        slot = {type, layer, it.value()};
        return it.value();
    }

    NodeKey firstNode(const ElectricalConnection &c) {
        return {prefixOf(firstObjectTypeText(c), c.first.layerId), &c.first.objectId};
    }
    NodeKey secondNode(const ElectricalConnection &c) {
        return {prefixOf(secondObjectTypeText(c), c.second.layerId), &c.second.objectId};
    }

    int indexOf(const NodeKey &key) { return indexOf(key, hashOf(key)); }
    // With the key's hashOf computed beforehand (side by side, for many keys).
    int indexOf(const NodeKey &key, size_t hash) {
        size_t slot = hash & (m_table.size() - 1);
        for (; m_table[slot] != 0; slot = (slot + 1) & (m_table.size() - 1)) {
            const int index = m_table[slot] - 1;
            if (m_hashes[size_t(index)] == hash && same(m_nodes[size_t(index)], key))
                return index;
        }
        const int index = int(m_nodes.size());
        m_table[slot] = index + 1;
        m_nodes.push_back(key);
        m_hashes.push_back(hash);
        m_parent.push_back(index);
        m_size.push_back(1);
        if (m_nodes.size() * 2 > m_table.size())
            grow();
        return index;
    }

    int lookup(const NodeKey &key) const {
        const size_t hash = hashOf(key);
        for (size_t slot = hash & (m_table.size() - 1); m_table[slot] != 0; slot = (slot + 1) & (m_table.size() - 1)) {
            const int index = m_table[slot] - 1;
            if (m_hashes[size_t(index)] == hash && same(m_nodes[size_t(index)], key))
                return index;
        }
        return -1;
    }

    int find(int i) {
        while (m_parent[i] != i) {
            m_parent[i] = m_parent[m_parent[i]];
            i = m_parent[i];
        }
        return i;
    }

    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        // The larger set stays root; on a tie the first end's root does.
        if (m_size[b] > m_size[a])
            std::swap(a, b);
        m_parent[b] = a;
        m_size[a] += m_size[b];
    }

    int count() const { return int(m_nodes.size()); }
    static size_t hashOfKey(const NodeKey &key) { return hashOf(key); }
    const NodeKey &node(int i) const { return m_nodes[size_t(i)]; }
    const QStringList &prefixes() const { return m_prefixes; }

    // Orders node indices by their key texts. Keys are compared by prefix, then by object id, which is the order
    // of the joined texts unless one prefix begins another; then the texts themselves are compared.
    std::function<bool(int, int)> keyLess() const {
        QList<int> prefixOrder(m_prefixes.size());
        for (int i = 0; i < prefixOrder.size(); ++i)
            prefixOrder[i] = i;
        std::sort(prefixOrder.begin(), prefixOrder.end(),
                  [this](int a, int b) { return m_prefixes.at(a) < m_prefixes.at(b); });
        bool nested = false;
        for (int i = 0; i + 1 < prefixOrder.size(); ++i)
            nested = nested || m_prefixes.at(prefixOrder.at(i + 1)).startsWith(m_prefixes.at(prefixOrder.at(i)));
        if (nested) {
            return [this](int a, int b) {
                return m_prefixes.at(m_nodes[size_t(a)].prefix) + *m_nodes[size_t(a)].object <
                       m_prefixes.at(m_nodes[size_t(b)].prefix) + *m_nodes[size_t(b)].object;
            };
        }
        QList<int> rank(m_prefixes.size());
        for (int i = 0; i < prefixOrder.size(); ++i)
            rank[prefixOrder.at(i)] = i;
        return [this, rank](int a, int b) {
            const NodeKey &x = m_nodes[size_t(a)];
            const NodeKey &y = m_nodes[size_t(b)];
            if (x.prefix != y.prefix)
                return rank.at(x.prefix) < rank.at(y.prefix);
            return *x.object < *y.object;
        };
    }

private:
    static size_t hashOf(const NodeKey &key) { return qHash(*key.object, size_t(key.prefix)); }
    // Ids copied from one object share their text: most matches are decided without reading it.
    static bool same(const NodeKey &a, const NodeKey &b) {
        return a.prefix == b.prefix && a.object->size() == b.object->size() &&
               (a.object->constData() == b.object->constData() || *a.object == *b.object);
    }

    void grow() {
        m_table.assign(m_table.size() * 2, 0);
        for (size_t index = 0; index < m_nodes.size(); ++index) {
            size_t slot = m_hashes[index] & (m_table.size() - 1);
            while (m_table[slot] != 0)
                slot = (slot + 1) & (m_table.size() - 1);
            m_table[slot] = int(index) + 1;
        }
    }

    QHash<QString, int> m_prefixIndex;
    QStringList m_prefixes;
    struct Recent {
        QString type;
        QString layer;
        int prefix = -1;
    };
    std::array<Recent, 8> m_recent;
    size_t m_nextRecent = 0;
    std::vector<int> m_table; // node index + 1; 0 is a free slot
    std::vector<NodeKey> m_nodes;
    std::vector<size_t> m_hashes;
    std::vector<int> m_parent;
    std::vector<int> m_size;
};

bool idLess(const ElectricalConnection &a, const ElectricalConnection &b) {
    return a.id < b.id;
}

} // namespace

// Stable sort by id. A detector's list is the earlier records (sorted by an earlier run) followed by its own
// sorted records: two sorted runs are merged in linear time, with the stable sort's result.
void sortConnectionsById(QList<ElectricalConnection> &connections) {
    const auto begin = connections.begin();
    const auto end = connections.end();
    const auto firstRunEnd = std::is_sorted_until(begin, end, idLess);
    if (firstRunEnd == end)
        return;
    if (std::is_sorted(firstRunEnd, end, idLess)) {
        std::inplace_merge(begin, firstRunEnd, end, idLess);
        return;
    }
    std::stable_sort(begin, end, idLess);
}

namespace {

// The VIAs of the layer by id and by link id, made once per query and only when the network has a VIA end.
struct LayerVias {
    QHash<QString, QStringList> byId;
    QHash<QString, QStringList> byLink;
    bool made = false;

    void make(const ProjectImage &layer) {
        made = true;
        for (const CADVia &via : layer.vias()) {
            byId[via.id].append(via.id);
            if (!via.inter_layer_link_id.isEmpty())
                byLink[via.inter_layer_link_id].append(via.id);
        }
    }
};

void addEnd(NetworkObjects &objects, const ProjectImage &layer, LayerVias &vias, ObjectKind type,
            const QString &layerId, const QString &objectId) {
    if (objectId.isEmpty())
        return;
    const bool onLayer = sameId(layerId, layer.id());
    if (type == ObjectKind::Trace) {
        if (onLayer)
            objects.traces.insert(objectId);
    } else if (type == ObjectKind::Pad) {
        if (onLayer)
            objects.pads.insert(objectId);
    } else if (type == ObjectKind::ComponentPad) {
        if (onLayer)
            objects.componentPads.insert(objectId);
    } else if (type == ObjectKind::CopperArea) {
        if (onLayer)
            objects.copperAreas.insert(objectId);
    } else if (type == ObjectKind::Via) {
        // The VIAs of the layer with this id (when the end is on the layer) or with this link (when it names one).
        if (!vias.made)
            vias.make(layer);
        if (onLayer) {
            for (const QString &id : vias.byId.value(objectId))
                objects.vias.insert(id);
        }
        if (layerId.isEmpty()) {
            for (const QString &id : vias.byLink.value(objectId))
                objects.vias.insert(id);
        }
    }
}

bool endIs(ObjectKind type, const QString &layerId, const QString &objectId, ObjectKind wantedType,
           const QString &wantedLayerId, const QString &wantedObjectId) {
    return sameId(objectId, wantedObjectId) && type == wantedType && sameId(layerId, wantedLayerId);
}

} // namespace

bool NetworkObjects::isEmpty() const {
    return traces.isEmpty() && pads.isEmpty() && vias.isEmpty() && componentPads.isEmpty() && copperAreas.isEmpty();
}

QString networkIdFor(const QStringList &sortedNodeKeys) {
    static const QString prefix = QStringLiteral("net_");
    return digestIdOfJoined(prefix, sortedNodeKeys, kNodeSeparator);
}

namespace {

// The network id of every record (by position; empty for an incomplete record whose first end is no node), and
// the number of networks.
std::vector<QString> nameNetworks(const QList<ElectricalConnection> &connections, int *networks) {
    NodeSets sets(connections.size());
    // The ends' keys in order (their prefixes are few and found at once), then their hashes side by side, which
    // read every object id; then the nodes are joined in list order.
    std::vector<NodeKey> ends(size_t(connections.size()) * 2);
    for (qsizetype i = 0; i < connections.size(); ++i) {
        const ElectricalConnection &c = connections.at(i);
        if (!isCompleteConnection(c))
            continue;
        ends[size_t(2 * i)] = sets.firstNode(c);
        ends[size_t(2 * i + 1)] = sets.secondNode(c);
    }
    std::vector<size_t> hashes(ends.size());
    constexpr qsizetype kHashPart = 4096;
    std::vector<qsizetype> hashParts;
    for (qsizetype begin = 0; begin < qsizetype(ends.size()); begin += kHashPart)
        hashParts.push_back(begin);
    const auto hashPart = [&ends, &hashes](qsizetype begin) {
        const size_t end = std::min(ends.size(), size_t(begin + kHashPart));
        for (size_t e = size_t(begin); e < end; ++e) {
            if (ends[e].object)
                hashes[e] = NodeSets::hashOfKey(ends[e]);
        }
    };
    // One part is hashed here: waking the pool for it costs more than it brings.
    if (hashParts.size() > 1)
        Workers::blockingMap(hashParts, hashPart);
    else
        std::for_each(hashParts.begin(), hashParts.end(), hashPart);
    std::vector<int> firstIndex(static_cast<size_t>(connections.size()), -1);
    for (qsizetype i = 0; i < connections.size(); ++i) {
        const size_t e = size_t(2 * i);
        if (!ends[e].object)
            continue;
        const int a = sets.indexOf(ends[e], hashes[e]);
        const int b = sets.indexOf(ends[e + 1], hashes[e + 1]);
        firstIndex[size_t(i)] = a;
        sets.unite(a, b);
    }

    // Every network's id hashes its members' keys in ascending order. The members of each network are sorted
    // apart, the large board's networks side by side on the thread pool.
    const int count = sets.count();
    std::vector<int> rootOf(static_cast<size_t>(count));
    std::vector<int> bucketOfRoot(static_cast<size_t>(count), -1);
    std::vector<std::vector<int>> buckets;
    for (int i = 0; i < count; ++i) {
        const int root = sets.find(i);
        rootOf[size_t(i)] = root;
        int &bucket = bucketOfRoot[size_t(root)];
        if (bucket < 0) {
            bucket = int(buckets.size());
            buckets.emplace_back();
        }
        buckets[size_t(bucket)].push_back(i);
    }
    QList<QByteArray> prefixBytes;
    for (const QString &prefix : sets.prefixes())
        prefixBytes.append(prefix.toUtf8());
    const QByteArray separator = QString(kNodeSeparator).toUtf8();
    const std::function<bool(int, int)> less = sets.keyLess();
    std::vector<QString> networkOfBucket(buckets.size());
    std::vector<int> order(buckets.size());
    std::iota(order.begin(), order.end(), 0);
    const auto name = [&](int b) {
        std::vector<int> &members = buckets[size_t(b)];
        std::sort(members.begin(), members.end(), less);
        QByteArray keys;
        for (size_t m = 0; m < members.size(); ++m) {
            if (m > 0)
                keys.append(separator);
            keys.append(prefixBytes.at(sets.node(members[m]).prefix));
            keys.append(sets.node(members[m]).object->toUtf8());
        }
        const Sha256::Digest digest = Sha256::digest(keys);
        networkOfBucket[size_t(b)] =
            QStringLiteral("net_") +
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest.data()), 10).toHex());
    };
    if (count > 4096)
        Workers::blockingMap(order, name);
    else
        std::for_each(order.begin(), order.end(), name);

    std::vector<QString> names(size_t(connections.size()));
    for (qsizetype i = 0; i < connections.size(); ++i) {
        int index = firstIndex[size_t(i)];
        if (index < 0)
            index = sets.lookup(sets.firstNode(connections.at(i)));
        if (index >= 0)
            names[size_t(i)] = networkOfBucket[size_t(bucketOfRoot[size_t(rootOf[size_t(index)])])];
    }
    *networks = int(buckets.size());
    return names;
}

} // namespace

int assignNetworks(QList<ElectricalConnection> &connections) {
    int networks = 0;
    std::vector<QString> names = nameNetworks(connections, &networks);
    for (qsizetype i = 0; i < connections.size(); ++i)
        connections[i].network_id = std::move(names[size_t(i)]);
    sortConnectionsById(connections);
    return networks;
}

bool networkIdsCurrent(const QList<ElectricalConnection> &connections, int *networks) {
    const std::vector<QString> names = nameNetworks(connections, networks);
    for (qsizetype i = 0; i < connections.size(); ++i) {
        if (connections.at(i).network_id != names[size_t(i)])
            return false;
    }
    return std::is_sorted(connections.cbegin(), connections.cend(), idLess);
}

int countNetworks(const QList<ElectricalConnection> &connections) {
    NodeSets sets(connections.size());
    int groups = 0;
    for (const ElectricalConnection &c : connections) {
        if (!isCompleteConnection(c))
            continue;
        const int before = sets.count();
        const int a = sets.indexOf(sets.firstNode(c));
        const int b = sets.indexOf(sets.secondNode(c));
        groups += sets.count() - before;
        if (sets.find(a) != sets.find(b)) {
            sets.unite(a, b);
            --groups;
        }
    }
    return groups;
}

struct NetworkCounter::State {
    NodeSets sets{1024};
    QList<QList<ElectricalConnection>> batches; // the records the node keys point into
    int groups = 0;
};

NetworkCounter::NetworkCounter() : m_state(std::make_unique<State>()) {}
NetworkCounter::~NetworkCounter() = default;
NetworkCounter::NetworkCounter(NetworkCounter &&) noexcept = default;
NetworkCounter &NetworkCounter::operator=(NetworkCounter &&) noexcept = default;

void NetworkCounter::add(const QList<ElectricalConnection> &records) {
    State &state = *m_state;
    state.batches.append(records);
    for (const ElectricalConnection &c : std::as_const(state.batches.last())) {
        if (!isCompleteConnection(c))
            continue;
        const int before = state.sets.count();
        const int a = state.sets.indexOf(state.sets.firstNode(c));
        const int b = state.sets.indexOf(state.sets.secondNode(c));
        state.groups += state.sets.count() - before;
        if (state.sets.find(a) != state.sets.find(b)) {
            state.sets.unite(a, b);
            --state.groups;
        }
    }
}

int NetworkCounter::count() const {
    return m_state->groups;
}

bool hasNetwork(const CADProject &project, const QString &networkId) {
    if (networkId.isEmpty())
        return false;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (sameId(c.network_id, networkId))
            return true;
    }
    return false;
}

QStringList networksOfObject(const CADProject &project, ObjectKind objectType, const QString &layerId,
                             const QString &objectId) {
    QStringList networks;
    if (objectId.isEmpty())
        return networks;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.network_id.isEmpty())
            continue;
        if (endIs(c.first.kind, c.first.layerId, c.first.objectId, objectType, layerId, objectId) ||
            endIs(c.second.kind, c.second.layerId, c.second.objectId, objectType, layerId, objectId))
            networks.append(c.network_id);
    }
    std::sort(networks.begin(), networks.end());
    networks.erase(std::unique(networks.begin(), networks.end()), networks.end());
    return networks;
}

NetworkObjects objectsOfNetwork(const CADProject &project, const QString &networkId, const ProjectImage &layer) {
    NetworkObjects objects;
    if (networkId.isEmpty())
        return objects;
    LayerVias vias;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (!sameId(c.network_id, networkId))
            continue;
        addEnd(objects, layer, vias, c.first.kind, c.first.layerId, c.first.objectId);
        addEnd(objects, layer, vias, c.second.kind, c.second.layerId, c.second.objectId);
    }
    return objects;
}

} // namespace Electrical
