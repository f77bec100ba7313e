#include "networks.h"

#include "connectionmodel.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace Electrical {

namespace {

// Union by size with path halving over dense node indices.
class NodeSets {
public:
    int indexOf(const QString &key) {
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd())
            return it.value();
        const int index = int(m_keys.size());
        m_index.insert(key, index);
        m_keys.append(key);
        m_parent.push_back(index);
        m_size.push_back(1);
        return index;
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

    const QStringList &keys() const { return m_keys; }
    int lookup(const QString &key) const { return m_index.value(key, -1); }

private:
    QHash<QString, int> m_index;
    QStringList m_keys;
    std::vector<int> m_parent;
    std::vector<int> m_size;
};

QString firstKey(const ElectricalConnection &c) {
    return objectKey(c.first_object_type, c.first_layer_id, c.first_object_id);
}

QString secondKey(const ElectricalConnection &c) {
    return objectKey(c.second_object_type, c.second_layer_id, c.second_object_id);
}

void addEnd(NetworkObjects &objects, const ProjectImage &layer, const QString &type, const QString &layerId,
            const QString &objectId) {
    if (objectId.isEmpty())
        return;
    const bool onLayer = layerId == layer.id();
    if (type == kObjectTrace) {
        if (onLayer)
            objects.traces.insert(objectId);
    } else if (type == kObjectPad) {
        if (onLayer)
            objects.pads.insert(objectId);
    } else if (type == kObjectComponentPad) {
        if (onLayer)
            objects.componentPads.insert(objectId);
    } else if (type == kObjectCopperArea) {
        if (onLayer)
            objects.copperAreas.insert(objectId);
    } else if (type == kObjectVia) {
        for (const CADVia &via : layer.vias()) {
            const bool byId = onLayer && objectId == via.id;
            const bool byLink =
                layerId.isEmpty() && !via.inter_layer_link_id.isEmpty() && objectId == via.inter_layer_link_id;
            if (byId || byLink)
                objects.vias.insert(via.id);
        }
    }
}

bool endIs(const QString &type, const QString &layerId, const QString &objectId, const QString &wantedType,
           const QString &wantedLayerId, const QString &wantedObjectId) {
    return type == wantedType && layerId == wantedLayerId && objectId == wantedObjectId;
}

} // namespace

bool NetworkObjects::isEmpty() const {
    return traces.isEmpty() && pads.isEmpty() && vias.isEmpty() && componentPads.isEmpty() && copperAreas.isEmpty();
}

QString networkIdFor(const QStringList &sortedNodeKeys) {
    return digestId(QStringLiteral("net_"), sortedNodeKeys.join(kNodeSeparator));
}

int assignNetworks(QList<ElectricalConnection> &connections) {
    NodeSets sets;
    for (const ElectricalConnection &c : std::as_const(connections)) {
        if (!isCompleteConnection(c))
            continue;
        const int a = sets.indexOf(firstKey(c));
        const int b = sets.indexOf(secondKey(c));
        sets.unite(a, b);
    }

    const QStringList &keys = sets.keys();
    QHash<int, QStringList> groups;
    for (int i = 0; i < keys.size(); ++i)
        groups[sets.find(i)].append(keys.at(i));
    std::vector<QString> networkOfRoot(keys.size());
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QStringList &members = it.value();
        std::sort(members.begin(), members.end());
        networkOfRoot[it.key()] = networkIdFor(members);
    }

    for (ElectricalConnection &c : connections) {
        const int index = sets.lookup(firstKey(c));
        c.network_id = index < 0 ? QString() : networkOfRoot[sets.find(index)];
    }
    std::stable_sort(connections.begin(), connections.end(),
                     [](const ElectricalConnection &a, const ElectricalConnection &b) { return a.id < b.id; });
    return int(groups.size());
}

bool hasNetwork(const CADProject &project, const QString &networkId) {
    if (networkId.isEmpty())
        return false;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.network_id == networkId)
            return true;
    }
    return false;
}

QStringList networksOfObject(const CADProject &project, const QString &objectType, const QString &layerId,
                             const QString &objectId) {
    QStringList networks;
    if (objectId.isEmpty())
        return networks;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.network_id.isEmpty())
            continue;
        if (endIs(c.first_object_type, c.first_layer_id, c.first_object_id, objectType, layerId, objectId) ||
            endIs(c.second_object_type, c.second_layer_id, c.second_object_id, objectType, layerId, objectId))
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
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.network_id != networkId)
            continue;
        addEnd(objects, layer, c.first_object_type, c.first_layer_id, c.first_object_id);
        addEnd(objects, layer, c.second_object_type, c.second_layer_id, c.second_object_id);
    }
    return objects;
}

} // namespace Electrical
