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
    m_recordEnds = {};
    m_spareRecordEnds = {};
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

NetworkQueryIndex::RecordEnds NetworkQueryIndex::endsOf(const ElectricalConnection &record) {
    return RecordEnds{addEnd(record.first), addEnd(record.second)};
}

// The network of the id (none for an empty one); one counted in is made when it is not held yet.
int NetworkQueryIndex::networkOf(const QString &networkId, int delta) {
    if (networkId.isEmpty())
        return -1;
    const auto known = m_networkById.constFind(networkId);
    if (known != m_networkById.cend())
        return *known;
    return delta > 0 ? addNetwork(networkId) : -1;
}

NetworkQueryIndex::RecordEnds NetworkQueryIndex::countRecord(const ElectricalConnection &record, int delta) {
    const RecordEnds ends = endsOf(record);
    countRecord(ends, record.network_id, delta);
    return ends;
}

// The record of these ends counted in or out of the network of the id.
void NetworkQueryIndex::countRecord(const RecordEnds &ends, const QString &networkId, int delta) {
    const int network = networkOf(networkId, delta);
    if (ends.first == ends.second) {
        // A record that names the object on both ends is one of its connections.
        countEnd(ends.first, network, delta, 2 * delta);
    } else {
        countEnd(ends.first, network, delta, delta);
        countEnd(ends.second, network, delta, delta);
    }
    if (network < 0)
        return;
    if ((m_networkSlots[size_t(network)].records += delta) <= 0)
        releaseNetwork(network);
}

// A record that stays under another network id: counted in under the new one first, so that its objects, still
// named, keep their numbers.
void NetworkQueryIndex::recount(const RecordEnds &ends, const QString &from, const QString &to) {
    countRecord(ends, to, 1);
    countRecord(ends, from, -1);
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
    m_recordEnds.clear();
    m_recordEnds.reserve(size_t(m_connections.size()));
    for (const ElectricalConnection &record : std::as_const(m_connections))
        m_recordEnds.push_back(countRecord(record, 1));
}

// The records whose network id alone changed from one id to the other. When they are all the records of the first
// id, that network is renamed, or merged into the network the second id already has, at once; otherwise each is
// counted out and in.
void NetworkQueryIndex::applyMoves(const Moves &moves) {
    const QString &from = moves.from;
    const QString &to = moves.to;
    const int count = int(moves.records.size());
    const int source = m_networkById.value(from, -1);
    if (source >= 0 && m_networkSlots[size_t(source)].records == count) {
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
        for (const RecordEnds &ends : moves.records)
            recount(ends, from, to);
        return;
    }
    // Part of the network moves: the ends of its records are moved one by one, the two networks looked up once.
    int target = m_networkById.value(to, -1);
    if (target < 0) {
        target = addNetwork(to);
        m_networkSlots[size_t(target)].ends.reserve(size_t(2 * count));
    }
    for (const RecordEnds &ends : moves.records) {
        // A record that names the object on both ends is one of its connections.
        if (ends.first == ends.second) {
            moveEnd(ends.first, source, target, 2);
            continue;
        }
        moveEnd(ends.first, source, target, 1);
        moveEnd(ends.second, source, target, 1);
    }
    m_networkSlots[size_t(target)].records += count;
    if ((m_networkSlots[size_t(source)].records -= count) <= 0)
        releaseNetwork(source);
}

NetworkQueryIndex::Moves &NetworkQueryIndex::MoveGather::of(const QString &from, const QString &to) {
    const std::pair<const void *, const void *> storage{from.constData(), to.constData()};
    if (const auto known = m_byStorage.constFind(storage); known != m_byStorage.cend()) {
        Moves &moves = m_moves[size_t(*known)];
        if (sameStorage(moves.from, from) && sameStorage(moves.to, to))
            return moves;
    }
    int &at = m_byIds[{from, to}];
    if (at == 0) {
        m_moves.push_back(Moves{from, to, {}});
        at = int(m_moves.size());
    }
    m_byStorage.insert(storage, at - 1);
    return m_moves[size_t(at - 1)];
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
    const std::shared_ptr<const ConnectionListChange> change =
        m_changes ? m_changes->between(m_connections, connections) : nullptr;
    if (!change || !followChange(*change))
        followByWalk(connections);
    releaseOnPool(std::exchange(m_connections, connections));
}

namespace {

// Places ascending and inside a list of the size.
bool ascendingPlaces(const std::vector<qsizetype> &places, qsizetype size) {
    for (size_t i = 0; i < places.size(); ++i) {
        if (places[i] < 0 || places[i] >= size || (i > 0 && places[i] <= places[i - 1]))
            return false;
    }
    return true;
}

} // namespace

// The records the change took out are counted out, those it put in counted in, and those it renamed are moved
// together, as the walk would find them; the ends of each record are carried from the list before to the list after
// by the places the change tells. A change that does not tell them (or not consistently) is left to the walk,
// before anything is counted.
bool NetworkQueryIndex::followChange(const ConnectionListChange &change) {
    const qsizetype sizeBefore = change.before.size();
    const qsizetype sizeAfter = change.after.size();
    if (qsizetype(m_recordEnds.size()) != sizeBefore || qsizetype(change.removedAt.size()) != change.removed.size() ||
        qsizetype(change.addedAt.size()) != change.added.size() ||
        sizeAfter != sizeBefore - change.removed.size() + change.added.size() ||
        !ascendingPlaces(change.removedAt, sizeBefore) || !ascendingPlaces(change.addedAt, sizeAfter))
        return false;
    for (const ConnectionListChange::Renamed &renamed : change.renamed) {
        if (renamed.at < 0 || renamed.at >= sizeAfter)
            return false;
    }
    for (qsizetype k = 0; k < change.removed.size(); ++k)
        countRecord(m_recordEnds[size_t(change.removedAt[size_t(k)])], change.removed.at(k).network_id, -1);
    std::vector<RecordEnds> addedEnds;
    addedEnds.reserve(size_t(change.added.size()));
    for (const ElectricalConnection &record : change.added)
        addedEnds.push_back(countRecord(record, 1));
    // The ends of the list after: those put in at their places, the others as they stood, past those taken out, by
    // runs. Written into the spare array of the last follow, whose pages are already there.
    std::vector<RecordEnds> &carried = m_spareRecordEnds;
    carried.resize(size_t(sizeAfter));
    {
        const RecordEnds *from = m_recordEnds.data();
        RecordEnds *to = carried.data();
        size_t i = 0;
        size_t j = 0;
        size_t gone = 0;
        size_t came = 0;
        while (j < carried.size()) {
            if (came < addedEnds.size() && size_t(change.addedAt[came]) == j) {
                to[j++] = addedEnds[came++];
                continue;
            }
            while (gone < change.removedAt.size() && size_t(change.removedAt[gone]) == i) {
                ++gone;
                ++i;
            }
            // Up to the next record put in or taken out.
            size_t run = carried.size() - j;
            if (came < addedEnds.size())
                run = std::min(run, size_t(change.addedAt[came]) - j);
            if (gone < change.removedAt.size())
                run = std::min(run, size_t(change.removedAt[gone]) - i);
            Q_ASSERT(i + run <= m_recordEnds.size());
            std::copy_n(from + i, run, to + j);
            i += run;
            j += run;
        }
    }
    m_recordEnds.swap(carried);
    MoveGather moves;
    for (const ConnectionListChange::Renamed &renamed : change.renamed) {
        const QString &before = renamed.networkBefore;
        const QString &after = renamed.networkAfter;
        if (sameText(before, after))
            continue;
        const RecordEnds &ends = m_recordEnds[size_t(renamed.at)];
        if (!before.isEmpty() && !after.isEmpty())
            moves.of(before, after).records.push_back(ends);
        else
            recount(ends, before, after);
    }
    applyAllMoves(moves.moves());
    return true;
}

// In a fixed order, so that the slots the networks get do not depend on the hash. The moves out of one network go
// from the fewest records to the most: once the smaller parts of a split network have moved record by record, its
// largest part holds every record left and is renamed at once.
void NetworkQueryIndex::applyAllMoves(std::vector<Moves> &moves) {
    std::sort(moves.begin(), moves.end(), [](const Moves &a, const Moves &b) {
        if (a.from != b.from)
            return a.from < b.from;
        if (a.records.size() != b.records.size())
            return a.records.size() < b.records.size();
        return a.to < b.to;
    });
    for (const Moves &move : moves)
        applyMoves(move);
}

// The lists are walked side by side in id order: a record both hold (shared, or equal in what is queried) is passed,
// the others are counted out of the old list or into the new one. An edit renames the networks it touched: the records
// that keep their ends and change their network are moved together.
void NetworkQueryIndex::followByWalk(const QList<ElectricalConnection> &connections) {
    MoveGather moves;
    std::vector<RecordEnds> ends;
    ends.reserve(size_t(connections.size()));
    const ElectricalConnection *held = m_connections.constData();
    walkConnectionsById(
        m_connections, connections,
        [&](const ElectricalConnection &a, const ElectricalConnection &b) {
            const RecordEnds &was = m_recordEnds[size_t(&a - held)];
            if (!sameEnds(a, b)) {
                countRecord(was, a.network_id, -1);
                ends.push_back(countRecord(b, 1));
                return;
            }
            ends.push_back(was);
            if (sameText(a.network_id, b.network_id))
                return;
            if (!a.network_id.isEmpty() && !b.network_id.isEmpty())
                moves.of(a.network_id, b.network_id).records.push_back(was);
            else
                recount(was, a.network_id, b.network_id);
        },
        [&](const ElectricalConnection &a) { countRecord(m_recordEnds[size_t(&a - held)], a.network_id, -1); },
        [&](const ElectricalConnection &b) { ends.push_back(countRecord(b, 1)); });
    m_recordEnds.swap(ends);
    m_spareRecordEnds.swap(ends);
    applyAllMoves(moves.moves());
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
