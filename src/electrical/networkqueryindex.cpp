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

// A free number of `held` (one given back before, or a new entry at the end).
template <typename Entry> int takeNumber(std::vector<Entry> &held, std::vector<int> &given) {
    if (given.empty()) {
        held.emplace_back();
        return int(held.size() - 1);
    }
    const int number = given.back();
    given.pop_back();
    return number;
}

} // namespace

NetworkQueryIndex::NetworkQueryIndex() = default;
NetworkQueryIndex::~NetworkQueryIndex() = default;

void NetworkQueryIndex::clear() {
    releaseOnPool(std::exchange(m_ends, {}));
    m_endTable = {};
    m_endsHeld = 0;
    releaseOnPool(std::exchange(m_networkSlots, {}));
    releaseOnPool(std::exchange(m_connections, {}));
    m_freeEnds.clear();
    m_freeNetworks.clear();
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

size_t NetworkQueryIndex::endHash(ObjectKind type, const QString &layerId, const QString &objectId) const {
    return qHashMulti(0, objectId, layerId, type);
}

size_t NetworkQueryIndex::slotOf(size_t hash, ObjectKind type, const QString &layerId,
                                 const QString &objectId) const {
    const size_t mask = m_endTable.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const EndSlot &slot = m_endTable[i];
        if (slot.end < 0)
            return i;
        if (slot.hash != hash)
            continue;
        const EndKey &key = m_ends[size_t(slot.end)].key;
        if (key.type == type && sameText(key.objectId, objectId) && sameText(key.layerId, layerId))
            return i;
    }
}

int NetworkQueryIndex::endOf(ObjectKind type, const QString &layerId, const QString &objectId) const {
    if (m_endTable.empty())
        return -1;
    return m_endTable[slotOf(endHash(type, layerId, objectId), type, layerId, objectId)].end;
}

void NetworkQueryIndex::resizeEndTable(size_t wanted) {
    size_t length = 16;
    while (length < wanted)
        length *= 2;
    std::vector<EndSlot> table(length);
    const size_t mask = length - 1;
    for (const EndSlot &slot : m_endTable) {
        if (slot.end < 0)
            continue;
        size_t i = slot.hash & mask;
        while (table[i].end >= 0)
            i = (i + 1) & mask;
        table[i] = slot;
    }
    m_endTable.swap(table);
}

int NetworkQueryIndex::addEnd(const ObjectRef &end) {
    if (2 * (m_endsHeld + 1) > m_endTable.size())
        resizeEndTable(4 * (m_endsHeld + 1));
    const size_t hash = endHash(end.kind, end.layerId, end.objectId);
    const size_t i = slotOf(hash, end.kind, end.layerId, end.objectId);
    if (m_endTable[i].end >= 0)
        return m_endTable[i].end;
    const int number = takeNumber(m_ends, m_freeEnds);
    End &entry = m_ends[size_t(number)];
    entry.key = EndKey{end.kind, end.layerId, end.objectId};
    entry.hash = hash;
    m_endTable[i] = EndSlot{hash, number};
    ++m_endsHeld;
    return number;
}

// An object no record names any more is forgotten, its number given to the next one. The ends after it in the
// table move up, so that every end stays reachable from its hash without a gap.
void NetworkQueryIndex::releaseEnd(int end) {
    End &entry = m_ends[size_t(end)];
    const size_t mask = m_endTable.size() - 1;
    size_t i = entry.hash & mask;
    while (m_endTable[i].end != end)
        i = (i + 1) & mask;
    for (size_t j = (i + 1) & mask; m_endTable[j].end >= 0; j = (j + 1) & mask) {
        const size_t home = m_endTable[j].hash & mask;
        // The end at j stays when its home lies after the gap at i, up to j (around the end of the table).
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays)
            continue;
        m_endTable[i] = m_endTable[j];
        i = j;
    }
    m_endTable[i] = EndSlot();
    --m_endsHeld;
    entry = End();
    m_freeEnds.push_back(end);
}

int NetworkQueryIndex::addNetwork(const QString &id) {
    const int network = takeNumber(m_networkSlots, m_freeNetworks);
    m_networkSlots[size_t(network)].id = id;
    m_networkById.insert(id, network);
    return network;
}

// A network left without records: its slot is given to the next one. The objects it still names (none, when the
// records counted out were those counted in) let go of it.
void NetworkQueryIndex::releaseNetwork(int network) {
    Network &slot = m_networkSlots[size_t(network)];
    while (!slot.ends.empty()) {
        const int end = slot.ends.back();
        const auto &counted = m_ends[size_t(end)].object.networks;
        qsizetype i = 0;
        while (i < counted.size() && counted.at(i).network != network)
            ++i;
        if (i < counted.size())
            dropFromNetwork(end, i);
        else
            slot.ends.pop_back();
    }
    m_networkById.remove(slot.id);
    slot = Network();
    m_freeNetworks.push_back(network);
}

// The object's count of one network is gone: it leaves that network's ends (the last end there takes its place).
void NetworkQueryIndex::dropFromNetwork(int end, qsizetype counted) {
    ObjectEntry &entry = m_ends[size_t(end)].object;
    const Counted gone = entry.networks.at(counted);
    entry.networks.remove(counted);
    std::vector<int> &ends = m_networkSlots[size_t(gone.network)].ends;
    const int last = ends.back();
    ends.pop_back();
    if (last == end)
        return;
    ends[size_t(gone.at)] = last;
    for (Counted &other : m_ends[size_t(last)].object.networks) {
        if (other.network == gone.network) {
            other.at = gone.at;
            break;
        }
    }
}

// The records of the object counted in or out (a network of -1 is none), and the times they name it in the network.
void NetworkQueryIndex::countEnd(int end, int network, int records, int named) {
    ObjectEntry &entry = m_ends[size_t(end)].object;
    entry.records += records;
    if (network >= 0) {
        qsizetype i = 0;
        while (i < entry.networks.size() && entry.networks.at(i).network != network)
            ++i;
        if (i < entry.networks.size()) {
            if ((entry.networks[i].named += named) <= 0)
                dropFromNetwork(end, i);
        } else if (named > 0) {
            std::vector<int> &ends = m_networkSlots[size_t(network)].ends;
            entry.networks.append(Counted{network, named, int(ends.size())});
            ends.push_back(end);
        }
    }
    if (entry.records <= 0 && entry.networks.isEmpty())
        releaseEnd(end);
}

// The times the object is named by records moved from one network to another.
void NetworkQueryIndex::moveEnd(int end, int from, int to, int named) {
    ObjectEntry &entry = m_ends[size_t(end)].object;
    for (qsizetype i = 0; i < entry.networks.size(); ++i) {
        if (entry.networks.at(i).network != from)
            continue;
        if ((entry.networks[i].named -= named) <= 0)
            dropFromNetwork(end, i);
        break;
    }
    for (Counted &counted : entry.networks) {
        if (counted.network == to) {
            counted.named += named;
            return;
        }
    }
    std::vector<int> &ends = m_networkSlots[size_t(to)].ends;
    entry.networks.append(Counted{to, named, int(ends.size())});
    ends.push_back(end);
}

// Every record of one network now belongs to another: the objects of the one are counted in the other, and its
// slot is free (the caller keeps the ids).
void NetworkQueryIndex::mergeNetwork(int into, int gone) {
    Network &kept = m_networkSlots[size_t(into)];
    Network &merged = m_networkSlots[size_t(gone)];
    for (const int end : merged.ends) {
        auto &networks = m_ends[size_t(end)].object.networks;
        qsizetype from = -1;
        qsizetype to = -1;
        for (qsizetype i = 0; i < networks.size(); ++i) {
            if (networks.at(i).network == gone)
                from = i;
            else if (networks.at(i).network == into)
                to = i;
        }
        if (to >= 0) {
            networks[to].named += networks.at(from).named;
            networks.remove(from);
        } else {
            networks[from].network = into;
            networks[from].at = int(kept.ends.size());
            kept.ends.push_back(end);
        }
    }
    kept.records += merged.records;
    merged = Network();
    m_freeNetworks.push_back(gone);
}

void NetworkQueryIndex::countRecord(const ElectricalConnection &record, int delta) {
    countRecord(record, record.network_id, delta);
}

void NetworkQueryIndex::countRecord(const ElectricalConnection &record, const QString &networkId, int delta) {
    int network = -1;
    if (!networkId.isEmpty()) {
        const auto known = m_networkById.constFind(networkId);
        if (known != m_networkById.cend())
            network = *known;
        else if (delta > 0)
            network = addNetwork(networkId);
    }
    const int first = delta > 0 ? addEnd(record.first) : endOf(record.first);
    const int second = delta > 0 ? addEnd(record.second) : endOf(record.second);
    if (first >= 0 && first == second) {
        // A record that names the object on both ends is one of its connections.
        countEnd(first, network, delta, 2 * delta);
    } else {
        if (first >= 0)
            countEnd(first, network, delta, delta);
        if (second >= 0)
            countEnd(second, network, delta, delta);
    }
    if (network < 0)
        return;
    if ((m_networkSlots[size_t(network)].records += delta) <= 0)
        releaseNetwork(network);
}

void NetworkQueryIndex::countAll() {
    m_ends.clear();
    m_endTable.clear();
    m_endsHeld = 0;
    m_freeEnds.clear();
    m_networkSlots.clear();
    m_freeNetworks.clear();
    m_networkById.clear();
    m_ends.reserve(size_t(m_connections.size()));
    resizeEndTable(2 * size_t(m_connections.size()));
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
        if (target < 0) {
            m_networkById.remove(from);
            m_networkSlots[size_t(source)].id = to;
            m_networkById.insert(to, source);
            return;
        }
        // The network with more ends keeps its table and takes the other's ends and the id.
        m_networkById.remove(from);
        int kept = target;
        int merged = source;
        if (m_networkSlots[size_t(source)].ends.size() > m_networkSlots[size_t(target)].ends.size())
            std::swap(kept, merged);
        mergeNetwork(kept, merged);
        m_networkSlots[size_t(kept)].id = to;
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
    // Part of the network moves: the ends of its records are moved one by one, the two networks looked up once.
    int target = m_networkById.value(to, -1);
    if (target < 0) {
        target = addNetwork(to);
        m_networkSlots[size_t(target)].ends.reserve(size_t(2 * moves.records.size()));
    }
    for (const ElectricalConnection *record : moves.records) {
        int first = endOf(record->first);
        int second = endOf(record->second);
        // A record that names the object on both ends is one of its connections. An object not yet counted is
        // counted in as a new connection of it.
        if (first < 0 || second < 0) {
            if (first < 0)
                first = addEnd(record->first);
            if (second < 0)
                second = addEnd(record->second);
            const bool same = first == second;
            if (m_ends[size_t(first)].object.records == 0)
                countEnd(first, target, 1, same ? 2 : 1);
            else
                moveEnd(first, source, target, same ? 2 : 1);
            if (!same) {
                if (m_ends[size_t(second)].object.records == 0)
                    countEnd(second, target, 1, 1);
                else
                    moveEnd(second, source, target, 1);
            }
            continue;
        }
        if (first == second) {
            moveEnd(first, source, target, 2);
            continue;
        }
        moveEnd(first, source, target, 1);
        moveEnd(second, source, target, 1);
    }
    m_networkSlots[size_t(target)].records += int(moves.records.size());
    if ((m_networkSlots[size_t(source)].records -= int(moves.records.size())) <= 0)
        releaseNetwork(source);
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
    const int end = endOf(type, layerId, objectId);
    return end < 0 ? nullptr : &m_ends[size_t(end)].object;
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
    for (const Counted &counted : entry->networks) {
        const QString &id = m_networkSlots[size_t(counted.network)].id;
        if (counted.named > 0 && !id.isEmpty() && !connections.networks.contains(id))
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
    for (const int number : members->ends) {
        const EndKey &end = m_ends[size_t(number)].key;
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
    for (const int number : members->ends) {
        const EndKey &end = m_ends[size_t(number)].key;
        const QString name = netNameOfEnd(lookups, end.type, end.layerId, end.objectId);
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
