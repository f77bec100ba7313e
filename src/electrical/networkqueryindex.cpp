#include "networkqueryindex.h"

#include "connectionmodel.h"
#include "connectionwalk.h"
#include "listchange.h"
#include "objectkindtext.h"
#include "poolrelease.h"
#include "sharedstorage.h"

#include <algorithm>
#include <utility>

namespace Electrical {

namespace {

// The ends as the queries read them: type, layer and object of each.
bool sameEnds(const ElectricalConnection &a, const ElectricalConnection &b) {
    return sameText(a.first.objectId, b.first.objectId) && sameText(a.second.objectId, b.second.objectId) &&
           sameText(a.first.layerId, b.first.layerId) && sameText(a.second.layerId, b.second.layerId) &&
           a.first.kind == b.first.kind && a.second.kind == b.second.kind;
}

// Counts held are positive: a count raised is found or put in with one look-up.
template <typename Key> void step(QHash<Key, int> &counts, const Key &key, int delta) {
    if (delta > 0) {
        counts[key] += delta;
        return;
    }
    const auto it = counts.find(key);
    if (it == counts.end())
        return;
    *it += delta;
    if (*it <= 0)
        counts.erase(it);
}

} // namespace

bool NetworkQueryIndex::EndKey::operator==(const EndKey &other) const {
    return sameText(objectId, other.objectId) && sameText(layerId, other.layerId) && type == other.type;
}

size_t qHash(const NetworkQueryIndex::EndKey &key, size_t seed) {
    return qHashMulti(seed, key.objectId, key.layerId, key.type);
}

NetworkQueryIndex::NetworkQueryIndex() = default;
NetworkQueryIndex::~NetworkQueryIndex() = default;

void NetworkQueryIndex::clear() {
    releaseOnPool(std::exchange(m_objects, {}));
    releaseOnPool(std::exchange(m_networkSlots, {}));
    releaseOnPool(std::exchange(m_connections, {}));
    m_networkById.clear();
    m_indexed = false;
    m_viaLayerId.clear();
    m_vias.clear();
    m_viasIndexed = false;
    m_viaIds.clear();
    m_viasByLink.clear();
    m_namesGathered = false;
    m_instances.clear();
    m_links.clear();
    m_areaLayerIds.clear();
    m_areas.clear();
    m_names = NetNameLookups();
}

int NetworkQueryIndex::rootOf(int network) {
    while (m_networkSlots[size_t(network)].parent >= 0) {
        Network &slot = m_networkSlots[size_t(network)];
        const int parent = slot.parent;
        if (m_networkSlots[size_t(parent)].parent >= 0)
            slot.parent = m_networkSlots[size_t(parent)].parent;
        network = parent;
    }
    return network;
}

void NetworkQueryIndex::countObject(const EndKey &key, int network, int delta) {
    auto it = m_objects.find(key);
    if (it == m_objects.end()) {
        if (delta <= 0)
            return;
        it = m_objects.insert(key, ObjectEntry());
    }
    ObjectEntry &entry = *it;
    entry.records += delta;
    if (network >= 0) {
        // The networks it counted may have been merged since: each is taken as the network it now belongs to.
        bool found = false;
        for (qsizetype i = 0; i < entry.networks.size();) {
            std::pair<int, int> &counted = entry.networks[i];
            counted.first = rootOf(counted.first);
            qsizetype same = 0;
            while (same < i && entry.networks.at(same).first != counted.first)
                ++same;
            if (same < i) {
                entry.networks[same].second += counted.second;
                entry.networks.remove(i);
                continue;
            }
            ++i;
        }
        for (qsizetype i = 0; i < entry.networks.size(); ++i) {
            if (entry.networks.at(i).first != network)
                continue;
            found = true;
            entry.networks[i].second += delta;
            if (entry.networks.at(i).second <= 0)
                entry.networks.remove(i);
            break;
        }
        if (!found && delta > 0)
            entry.networks.append(std::pair<int, int>(network, delta));
    }
    if (entry.records <= 0)
        m_objects.erase(it);
}

// Records of the object counted in another network: what counting them one by one out of `from` and into `to`
// leaves.
void NetworkQueryIndex::moveObject(const EndKey &key, int from, int to, int records) {
    auto it = m_objects.find(key);
    if (it == m_objects.end()) {
        // The first is counted in as a new connection of the object, the others are moved into `to`.
        countObject(key, to, 1);
        if (--records == 0)
            return;
        it = m_objects.find(key);
    }
    auto &networks = it->networks;
    for (qsizetype i = 0; i < networks.size();) {
        std::pair<int, int> &counted = networks[i];
        counted.first = rootOf(counted.first);
        qsizetype same = 0;
        while (same < i && networks.at(same).first != counted.first)
            ++same;
        if (same < i) {
            networks[same].second += counted.second;
            networks.remove(i);
            continue;
        }
        ++i;
    }
    for (qsizetype i = 0; i < networks.size(); ++i) {
        if (networks.at(i).first != from)
            continue;
        networks[i].second -= records;
        if (networks.at(i).second <= 0)
            networks.remove(i);
        break;
    }
    for (qsizetype i = 0; i < networks.size(); ++i) {
        if (networks.at(i).first == to) {
            networks[i].second += records;
            return;
        }
    }
    networks.append(std::pair<int, int>(to, records));
}

void NetworkQueryIndex::countRecord(const ElectricalConnection &record, int delta) {
    countRecord(record, record.network_id, delta);
}

void NetworkQueryIndex::countRecord(const ElectricalConnection &record, const QString &networkId, int delta) {
    int network = -1;
    if (!networkId.isEmpty()) {
        const auto known = m_networkById.constFind(networkId);
        if (known != m_networkById.cend()) {
            network = *known;
        } else if (delta > 0) {
            network = int(m_networkSlots.size());
            m_networkSlots.push_back(Network{networkId, -1, 0, {}});
            m_networkById.insert(networkId, network);
        }
    }
    const EndKey first{record.first.kind, record.first.layerId, record.first.objectId};
    const EndKey second{record.second.kind, record.second.layerId, record.second.objectId};
    countObject(first, network, delta);
    // A record that names the object on both ends is one of its connections.
    if (!(second == first))
        countObject(second, network, delta);
    if (network < 0)
        return;
    Network &slot = m_networkSlots[size_t(network)];
    slot.records += delta;
    step(slot.ends, first, delta);
    step(slot.ends, second, delta);
    if (slot.records <= 0) {
        m_networkById.remove(slot.id);
        slot.id.clear();
        slot.ends = {};
    }
}

void NetworkQueryIndex::countAll() {
    m_objects.clear();
    m_networkSlots.clear();
    m_networkById.clear();
    m_objects.reserve(m_connections.size());
    for (const ElectricalConnection &record : std::as_const(m_connections))
        countRecord(record, 1);
}

// The records whose network id alone changed from one id to the other. When they are all the records of the first
// id, that network is renamed, or merged into the network the second id already has, at once; otherwise each is
// counted out and in.
void NetworkQueryIndex::applyMoves(const QString &from, const QString &to, const Moves &moves) {
    const int source = m_networkById.value(from, -1);
    if (source >= 0 && m_networkSlots[size_t(source)].records == moves.count) {
        const int target = m_networkById.value(to, -1);
        m_networkById.remove(from);
        if (target < 0) {
            m_networkSlots[size_t(source)].id = to;
            m_networkById.insert(to, source);
            return;
        }
        // The network with more ends keeps its table and takes the other's id and ends.
        int kept = target;
        int merged = source;
        if (m_networkSlots[size_t(source)].ends.size() > m_networkSlots[size_t(target)].ends.size())
            std::swap(kept, merged);
        Network &into = m_networkSlots[size_t(kept)];
        Network &gone = m_networkSlots[size_t(merged)];
        for (auto it = gone.ends.cbegin(); it != gone.ends.cend(); ++it)
            into.ends[it.key()] += it.value();
        into.records += gone.records;
        into.id = to;
        gone.id.clear();
        gone.ends = {};
        gone.records = 0;
        gone.parent = kept;
        m_networkById.insert(to, kept);
        return;
    }
    if (source < 0) {
        for (const ElectricalConnection *record : moves.records) {
            countRecord(*record, from, -1);
            countRecord(*record, to, 1);
        }
        return;
    }
    // Part of the network moves: its ends are moved record by record, the two networks looked up once.
    int target = m_networkById.value(to, -1);
    if (target < 0) {
        target = int(m_networkSlots.size());
        m_networkSlots.push_back(Network{to, -1, 0, {}});
        m_networkSlots.back().ends.reserve(2 * moves.records.size());
        m_networkById.insert(to, target);
    }
    // The ends of the records moved, each with the records that name it and the times they name it: an end many of
    // them share (a VIA, a plane's island) is looked up in the index's large tables once, not once a record.
    struct MovedEnd {
        int records = 0;
        int named = 0;
    };
    QHash<EndKey, MovedEnd> ends;
    ends.reserve(2 * moves.records.size());
    for (const ElectricalConnection *record : moves.records) {
        const EndKey first{record->first.kind, record->first.layerId, record->first.objectId};
        const EndKey second{record->second.kind, record->second.layerId, record->second.objectId};
        MovedEnd &firstEnd = ends[first];
        ++firstEnd.records;
        ++firstEnd.named;
        // A record that names the object on both ends is one of its connections.
        if (second == first) {
            ++firstEnd.named;
            continue;
        }
        MovedEnd &secondEnd = ends[second];
        ++secondEnd.records;
        ++secondEnd.named;
    }
    Network &leaving = m_networkSlots[size_t(source)];
    Network &entering = m_networkSlots[size_t(target)];
    leaving.records -= int(moves.records.size());
    entering.records += int(moves.records.size());
    for (auto it = ends.cbegin(); it != ends.cend(); ++it) {
        moveObject(it.key(), source, target, it->records);
        step(leaving.ends, it.key(), -it->named);
        step(entering.ends, it.key(), it->named);
    }
    if (Network &out = m_networkSlots[size_t(source)]; out.records <= 0) {
        m_networkById.remove(out.id);
        out.id.clear();
        out.ends = {};
    }
}

// The index follows the project's list from the one it indexed: by the change the engine told, when that change
// leads from the one to the other, else by a walk over both.
void NetworkQueryIndex::follow(const CADProject &project) {
    const QList<ElectricalConnection> &connections = project.electricalConnections();
    if (m_indexed && connections.isSharedWith(m_connections))
        return;
    if (!m_indexed) {
        releaseOnPool(std::exchange(m_connections, connections));
        countAll();
        m_indexed = true;
        return;
    }
    if (const std::shared_ptr<const ConnectionListChange> change =
            m_changes ? m_changes->between(m_connections, connections) : nullptr) {
        followChange(*change);
    } else {
        followByWalk(connections);
    }
    releaseOnPool(std::exchange(m_connections, connections));
    // Networks merged or emptied stay behind as numbers the objects may still name; a table grown far past the
    // networks that hold records is made again.
    if (m_networkSlots.size() > size_t(4 * m_networkById.size() + 4096))
        countAll();
}

// The records the change took out are counted out, those it put in counted in, and those it renamed are moved
// together, as the walk would find them. The renamed records are gathered by move in one pass: a change that split
// many networks moves thousands of them one by one, and a second pass over them all cost as much again.
void NetworkQueryIndex::followChange(const ConnectionListChange &change) {
    for (const ElectricalConnection &record : change.removed)
        countRecord(record, -1);
    for (const ElectricalConnection &record : change.added)
        countRecord(record, 1);
    QHash<std::pair<QString, QString>, Moves> moves;
    for (const ConnectionListChange::Renamed &renamed : change.renamed) {
        const ElectricalConnection &record = change.after.at(renamed.at);
        const QString &before = renamed.networkBefore;
        if (sameText(before, record.network_id))
            continue;
        if (!before.isEmpty() && !record.network_id.isEmpty()) {
            Moves &move = moves[{before, record.network_id}];
            ++move.count;
            move.records.append(&record);
        } else {
            countRecord(record, before, -1);
            countRecord(record, 1);
        }
    }
    applyAllMoves(moves);
}

// In a fixed order, so that the slots the networks get do not depend on the hash. The moves out of one network go
// from the fewest records to the most: once the smaller parts of a split network have moved record by record, its
// largest part holds every record left and is renamed at once.
std::vector<NetworkQueryIndex::MoveKey> NetworkQueryIndex::moveOrder(QHash<std::pair<QString, QString>, Moves> &moves) {
    std::vector<MoveKey> keys;
    keys.reserve(size_t(moves.size()));
    for (auto it = moves.begin(); it != moves.end(); ++it)
        keys.push_back(MoveKey{&it.key(), &it.value()});
    std::sort(keys.begin(), keys.end(), [](const MoveKey &a, const MoveKey &b) {
        if (a.ids->first != b.ids->first)
            return a.ids->first < b.ids->first;
        if (a.moves->count != b.moves->count)
            return a.moves->count < b.moves->count;
        return a.ids->second < b.ids->second;
    });
    return keys;
}

void NetworkQueryIndex::applyAllMoves(QHash<std::pair<QString, QString>, Moves> &moves) {
    for (const MoveKey &key : moveOrder(moves))
        applyMoves(key.ids->first, key.ids->second, *key.moves);
}

// The lists are walked side by side in id order: a record both hold (shared, or equal in what is queried) is passed,
// the others are counted out of the old list or into the new one. An edit renames the networks it touched: the records
// that keep their ends and change their network are moved together.
void NetworkQueryIndex::followByWalk(const QList<ElectricalConnection> &connections) {
    QHash<std::pair<QString, QString>, Moves> moves;
    walkConnectionsById(
        m_connections, connections,
        [&](const ElectricalConnection &a, const ElectricalConnection &b) {
            if (!sameEnds(a, b)) {
                countRecord(a, -1);
                countRecord(b, 1);
            } else if (!sameText(a.network_id, b.network_id)) {
                if (!a.network_id.isEmpty() && !b.network_id.isEmpty()) {
                    Moves &move = moves[{a.network_id, b.network_id}];
                    ++move.count;
                    move.records.append(&b);
                } else {
                    countRecord(a, -1);
                    countRecord(b, 1);
                }
            }
        },
        [&](const ElectricalConnection &a) { countRecord(a, -1); },
        [&](const ElectricalConnection &b) { countRecord(b, 1); });
    applyAllMoves(moves);
}

const NetworkQueryIndex::ObjectEntry *NetworkQueryIndex::objectEntry(const CADProject &project, ObjectKind type,
                                                                     const QString &layerId, const QString &objectId) {
    follow(project);
    const auto it = m_objects.find(EndKey{type, layerId, objectId});
    if (it == m_objects.end())
        return nullptr;
    for (std::pair<int, int> &counted : it->networks)
        counted.first = rootOf(counted.first);
    return &*it;
}

const NetworkQueryIndex::Network *NetworkQueryIndex::network(const CADProject &project, const QString &networkId) {
    if (networkId.isEmpty())
        return nullptr;
    follow(project);
    const auto it = m_networkById.constFind(networkId);
    return it == m_networkById.cend() ? nullptr : &m_networkSlots[size_t(*it)];
}

NetworkQueryIndex::ObjectConnections NetworkQueryIndex::connectionsOf(const CADProject &project, ObjectKind objectType,
                                                                      const QString &layerId, const QString &objectId) {
    const ObjectEntry *entry = objectEntry(project, objectType, layerId, objectId);
    if (!entry)
        return {};
    ObjectConnections connections;
    connections.records = entry->records;
    for (const auto &[slot, records] : entry->networks) {
        const QString &id = m_networkSlots[size_t(slot)].id;
        if (records > 0 && !id.isEmpty() && !connections.networks.contains(id))
            connections.networks.append(id);
    }
    std::sort(connections.networks.begin(), connections.networks.end());
    return connections;
}

NetworkQueryIndex::ObjectConnections NetworkQueryIndex::connectionsOf(const CADProject &project, const ObjectRef &end) {
    return connectionsOf(project, end.kind, end.layerId, end.objectId);
}

QStringList NetworkQueryIndex::networksOfObject(const CADProject &project, ObjectKind objectType,
                                                const QString &layerId, const QString &objectId) {
    if (objectId.isEmpty())
        return {};
    return connectionsOf(project, objectType, layerId, objectId).networks;
}

bool NetworkQueryIndex::hasNetwork(const CADProject &project, const QString &networkId) {
    return network(project, networkId) != nullptr;
}

NetworkObjects NetworkQueryIndex::objectsOfNetwork(const CADProject &project, const QString &networkId,
                                                   const ProjectImage &layer) {
    NetworkObjects objects;
    const Network *members = network(project, networkId);
    if (!members)
        return objects;
    const QString layerId = layer.id();
    for (auto it = members->ends.cbegin(); it != members->ends.cend(); ++it) {
        const EndKey &end = it.key();
        if (end.objectId.isEmpty())
            continue;
        const bool onLayer = sameText(end.layerId, layerId);
        if (end.type == ObjectKind::Trace) {
            if (onLayer)
                objects.traces.insert(end.objectId);
        } else if (end.type == ObjectKind::Pad) {
            if (onLayer)
                objects.pads.insert(end.objectId);
        } else if (end.type == ObjectKind::ComponentPad) {
            if (onLayer)
                objects.componentPads.insert(end.objectId);
        } else if (end.type == ObjectKind::CopperArea) {
            if (onLayer)
                objects.copperAreas.insert(end.objectId);
        } else if (end.type == ObjectKind::Via) {
            // The VIA of the layer with this id (when the end is on the layer) and those of this link (when it
            // names one).
            followVias(layer);
            if (onLayer && m_viaIds.contains(end.objectId))
                objects.vias.insert(end.objectId);
            if (end.layerId.isEmpty()) {
                const auto linked = m_viasByLink.constFind(end.objectId);
                if (linked != m_viasByLink.cend()) {
                    for (const QString &id : *linked)
                        objects.vias.insert(id);
                }
            }
        }
    }
    return objects;
}

void NetworkQueryIndex::countVia(const CADVia &via, int delta) {
    if (delta > 0) {
        ++m_viaIds[via.id];
        if (!via.inter_layer_link_id.isEmpty())
            m_viasByLink[via.inter_layer_link_id].append(via.id);
        return;
    }
    if (const auto it = m_viaIds.find(via.id); it != m_viaIds.end() && --*it <= 0)
        m_viaIds.erase(it);
    if (via.inter_layer_link_id.isEmpty())
        return;
    if (const auto it = m_viasByLink.find(via.inter_layer_link_id); it != m_viasByLink.end()) {
        it->removeOne(via.id);
        if (it->isEmpty())
            m_viasByLink.erase(it);
    }
}

// The VIAs of the layer by id and by link: an edit of a few VIAs is followed at its cost.
void NetworkQueryIndex::followVias(const ProjectImage &layer) {
    const QList<CADVia> &vias = layer.vias();
    if (m_viasIndexed && m_viaLayerId == layer.id()) {
        if (vias.isSharedWith(m_vias))
            return;
        constexpr int kFewVias = 256;
        const ListChange<CADVia> change = compareLists(m_vias, vias, kFewVias);
        if (change.ok) {
            for (const CADVia &via : change.removed)
                countVia(via, -1);
            for (const CADVia &via : change.added)
                countVia(via, 1);
            releaseOnPool(std::exchange(m_vias, vias));
            return;
        }
    }
    m_viaLayerId = layer.id();
    releaseOnPool(std::exchange(m_vias, vias));
    m_viaIds.clear();
    m_viasByLink.clear();
    m_viaIds.reserve(m_vias.size());
    for (const CADVia &via : std::as_const(m_vias))
        countVia(via, 1);
    m_viasIndexed = true;
}

// Each part of the names is gathered again only when what it is read from changed: a publication that refilled
// the planes changes the area lists alone, and the pins of a board's placed components are the larger part.
const NetNameLookups &NetworkQueryIndex::netNames(const CADProject &project) {
    const QList<ProjectImage> &layers = project.layers();
    if (!m_namesGathered || !project.componentInstances().isSharedWith(m_instances)) {
        gatherPinNetNames(m_names, project.componentInstances());
        m_instances = project.componentInstances();
    }
    if (!m_namesGathered || !project.viaLinks().isSharedWith(m_links)) {
        gatherLinkNetNames(m_names, project.viaLinks());
        m_links = project.viaLinks();
    }
    bool sameAreas = m_namesGathered && layers.size() == m_areas.size();
    for (qsizetype i = 0; sameAreas && i < layers.size(); ++i)
        sameAreas = layers.at(i).id() == m_areaLayerIds.at(i) && layers.at(i).copperAreas().isSharedWith(m_areas.at(i));
    if (!sameAreas) {
        gatherAreaNetNames(m_names, layers);
        m_areaLayerIds.clear();
        m_areas.clear();
        for (const ProjectImage &layer : layers) {
            m_areaLayerIds.append(layer.id());
            m_areas.append(layer.copperAreas());
        }
    }
    m_namesGathered = true;
    return m_names;
}

QStringList NetworkQueryIndex::netNamesOfNetwork(const CADProject &project, const QString &networkId) {
    const Network *members = network(project, networkId);
    if (!members)
        return {};
    const NetNameLookups &lookups = netNames(project);
    if (lookups.pins.isEmpty() && lookups.areas.isEmpty() && lookups.links.isEmpty() && lookups.memberVias.isEmpty())
        return {};
    QSet<QString> names;
    for (auto it = members->ends.cbegin(); it != members->ends.cend(); ++it) {
        const QString name = netNameOfEnd(lookups, it.key().type, it.key().layerId, it.key().objectId);
        if (!name.isEmpty())
            names.insert(name);
    }
    QStringList sorted(names.cbegin(), names.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QString NetworkQueryIndex::networkNetLabel(const CADProject &project, const QString &networkId) {
    return netLabelOfNames(netNamesOfNetwork(project, networkId));
}

} // namespace Electrical
