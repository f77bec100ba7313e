/*
 * Sorts the objects of one layer into connected and unconnected sets and lists where its traces
 * dangle, all from the project's connection records. plainElectricalMarkers works this out from
 * nothing; the cache reaches the same sets by counting how many connection ends name each object
 * and counting only the records that changed. markersOf drives it: it finds which lists changed,
 * adjusts the counts, has the VIA sets and trace marks follow, then replaces the remembered lists
 * and refills the marker sets. The followers compare against the remembered lists, so those must
 * stay old until they are done. Touched carries the changes through one call.
 */
#include "electricalmarkercache.h"

#include "cadproject.h"
#include "connectionmodel.h"
#include "connectionwalk.h"
#include "electricalaudit.h"
#include "listchange.h"
#include "objectidentity.h"
#include "pointhelpers.h"
#include "poolrelease.h"
#include "sharedstorage.h"

namespace {

const QString kStart = QStringLiteral("START");
const QString kEnd = QStringLiteral("END");

// The fields the markers read: the two ends.
bool sameEnds(const ElectricalConnection &a, const ElectricalConnection &b) {
    // Ends are compared in position: a record with its two ends swapped counts as different, which
    // costs a count out and a count in but leaves the totals as they were.
    return a.first.kind == b.first.kind && sameText(a.first.layerId, b.first.layerId) &&
           sameText(a.first.objectId, b.first.objectId) && sameText(a.first_terminal, b.first_terminal) &&
           a.second.kind == b.second.kind && sameText(a.second.layerId, b.second.layerId) &&
           sameText(a.second.objectId, b.second.objectId) && sameText(a.second_terminal, b.second_terminal);
}

// Adds the step to the count of the key; true when the key's count went from none to some or back.
bool step(QHash<QString, int> &counts, const QString &key, int delta) {
    // A key is present only while its count is above zero, so contains() answers whether the
    // object is connected. Two ends on pad P and their removal give 1 (true), 2 (false), 1
    // (false), erased (true).
    auto it = counts.find(key);
    if (it == counts.end()) {
        if (delta > 0)
            counts.insert(key, delta);
        // Taking from an absent key stores nothing and reports no change, so no negative count can
        // arise.
        return delta > 0;
    }
    const int before = *it;
    *it += delta;
    if (*it <= 0) {
        counts.erase(it);
        return before > 0;
    }
    return false;
}

// Mirrors a counter's crossing into a set. The present argument must be read after the step, and
// an unchanged key returns early because a write to a shared QSet can copy it whole.
void follow(QSet<QString> &set, const QString &key, bool changed, bool present) {
    if (!changed)
        return;
    if (present)
        set.insert(key);
    else
        set.remove(key);
}

QStringList footprintPadIdsOnLayer(const QList<ComponentLibrary::ComponentInstance> &instances,
                                   const QString &layerId) {
    QStringList ids;
    for (const ComponentLibrary::ComponentInstance &component : instances) {
        if (component.layer_id != layerId)
            continue;
        // The composed id keeps equal pad ids of two components apart, and it is the form in which
        // connection ends are compared with these pads.
        for (const ComponentLibrary::FootprintPad &pad : component.definition_snapshot.footprint.pads)
            ids.append(makeComponentPadId(component.id, pad.id));
    }
    return ids;
}

// The dangling ends where the trace really ends: precise points and the placement offset, as the audit has them.
template <typename Connected> QList<QPoint> danglingEndsOf(const QList<CADTrace> &traces, const Connected &connected) {
    QList<QPoint> ends;
    for (const CADTrace &trace : traces) {
        // These traces have no ends to mark. ElectricalMarkerCache::traceMark tests the same three
        // conditions, and the two must stay alike for both ways to give the same points.
        if (trace.unfinished || trace.id.isEmpty() || trace.points.size() < 2)
            continue;
        // START comes before END within each trace; the cache lists its points in this order too.
        for (const QString &terminal : {kStart, kEnd}) {
            if (!connected(trace.id, terminal))
                ends.append(roundPointClamped(Electrical::traceTerminalPoint(trace, terminal)));
        }
    }
    return ends;
}

} // namespace

// Keeps nothing between calls: it gathers the layer's ids, collects both ends of each connection,
// and then puts whatever was not reached into the unconnected sets. A change to these rules has to
// be made in the cache's counting as well.
ElectricalLayerMarkers plainElectricalMarkers(const CADProject &project, const ProjectImage &layer) {
    const QString layerId = layer.id();
    QSet<QString> viaIds;
    // Several VIAs of the layer may carry one link id, so a link leads to a list of VIAs.
    QHash<QString, QStringList> viasByLink;
    for (const CADVia &via : layer.vias()) {
        viaIds.insert(via.id);
        if (!via.inter_layer_link_id.isEmpty())
            viasByLink[via.inter_layer_link_id].append(via.id);
    }
    QSet<QString> areaIds;
    for (const CopperArea &area : layer.copperAreas())
        areaIds.insert(area.id);

    ElectricalLayerMarkers markers;
    ElectricalMarkerSets &sets = markers.sets;
    QSet<QString> connectedTerminals;
    QSet<QString> connectedAreas; // area ids, an area split into islands named by any of its islands
    auto collect = [&](ObjectKind type, const QString &endLayer, const QString &objectId, const QString &terminal) {
        if (type == ObjectKind::Via) {
            // A VIA end that names this layer counts only if the VIA exists here. An end without a
            // layer names a link instead, and connects each VIA of the layer that carries it.
            if (endLayer == layerId && viaIds.contains(objectId))
                sets[ConnectedVias].insert(objectId);
            else if (endLayer.isEmpty() && !objectId.isEmpty())
                for (const QString &id : viasByLink.value(objectId))
                    sets[ConnectedVias].insert(id);
            return;
        }
        if (endLayer != layerId)
            return;
        if (type == ObjectKind::Trace) {
            // Unlike a VIA, a trace id is not checked against the layer: an end naming an absent
            // trace still enters the connected set.
            sets[ConnectedTraces].insert(objectId);
            // An end with another terminal text makes the trace connected but leaves both its ends
            // dangling. The control character keeps id and terminal apart in the joined key.
            if (terminal == kStart || terminal == kEnd)
                connectedTerminals.insert(objectId + QChar(0x1F) + terminal);
        } else if (type == ObjectKind::Pad) {
            sets[ConnectedPads].insert(objectId);
        } else if (type == ObjectKind::ComponentPad) {
            sets[ConnectedFootprintPads].insert(objectId);
        } else if (type == ObjectKind::CopperArea) {
            sets[ConnectedCopperAreas].insert(objectId);
            // The end may name an island, so the area it belongs to is noted separately; the name
            // as given is already in the connected set.
            connectedAreas.insert(Electrical::copperAreaOfEnd(areaIds, objectId));
        }
    };
    for (const ElectricalConnection &c : project.electricalConnections()) {
        // Each end is judged alone: a connection to another layer marks just the end that lies
        // here, and one within the layer marks both.
        collect(c.first.kind, c.first.layerId, c.first.objectId, c.first_terminal);
        collect(c.second.kind, c.second.layerId, c.second.objectId, c.second_terminal);
    }

    markers.danglingEnds = danglingEndsOf(layer.traces(), [&](const QString &id, const QString &terminal) {
        return connectedTerminals.contains(id + QChar(0x1F) + terminal);
    });
    for (const CADPad &pad : layer.pads()) {
        if (!pad.id.isEmpty() && !sets[ConnectedPads].contains(pad.id))
            sets[UnconnectedPads].insert(pad.id);
    }
    for (const CADVia &via : layer.vias()) {
        if (!via.id.isEmpty() && !sets[ConnectedVias].contains(via.id))
            sets[UnconnectedVias].insert(via.id);
    }
    for (const CopperArea &area : layer.copperAreas()) {
        if (area.id.isEmpty())
            continue;
        // An area reached only through an island is added here under its own id, so the connected
        // set can hold the island's name and the area's side by side.
        if (connectedAreas.contains(area.id))
            sets[ConnectedCopperAreas].insert(area.id);
        else
            sets[UnconnectedCopperAreas].insert(area.id);
    }
    for (const QString &id : footprintPadIdsOnLayer(project.componentInstances(), layerId)) {
        if (!id.isEmpty() && !sets[ConnectedFootprintPads].contains(id))
            sets[UnconnectedFootprintPads].insert(id);
    }
    return markers;
}

void ElectricalMarkerCache::clear() {
    // The change log is kept across the reset because it is not derived from the counted lists.
    // Without it the next changes would have to be found by walking both connection lists.
    std::shared_ptr<const Electrical::ConnectionChangeLog> changes = std::move(m_changes);
    *this = ElectricalMarkerCache();
    m_changes = std::move(changes);
}

// Adds one end to the counters or takes it away, with a delta of 1 or -1. The counts stay right
// only if a record is taken out with the same ends it was counted in with, which is why the list
// last counted is kept in m_connections.
void ElectricalMarkerCache::countEnd(ObjectKind type, const QString &layerId, const QString &objectId,
                                     const QString &terminal, int delta, Touched &touched) {
    if (type == ObjectKind::Via) {
        // Ends are counted here even when no such VIA is on the layer; followViaSets drops ids it
        // does not know. A VIA added later thus finds its ends already counted.
        if (layerId == m_layerId) {
            if (step(m_viaEnds, objectId, delta)) {
                touched.vias = true;
                touched.viaIds.insert(objectId);
            }
        } else if (layerId.isEmpty() && !objectId.isEmpty()) {
            if (step(m_linkEnds, objectId, delta)) {
                // Only the link is noted, as one link can decide several VIAs; followViaSets turns
                // it into VIA ids once its own maps are up to date.
                touched.vias = true;
                touched.linkIds.insert(objectId);
            }
        }
        return;
    }
    if (layerId != m_layerId)
        return;
    if (type == ObjectKind::Trace) {
        // Creates a zero entry for a trace not seen before. With one connection at each end the
        // counts are any 2, start 1, end 1; taking out the START record leaves the trace connected
        // with its start dangling.
        TraceEnds &ends = m_traceEnds[objectId];
        const TraceEnds before = ends;
        ends.any += delta;
        if (terminal == kStart)
            ends.start += delta;
        else if (terminal == kEnd)
            ends.end += delta;
        // Only a crossing of zero changes a mark: a second connection at the same end leaves the
        // trace's marks alone.
        if ((before.start > 0) != (ends.start > 0) || (before.end > 0) != (ends.end > 0)) {
            touched.terminals = true;
            touched.terminalTraces.insert(objectId);
        }
        follow(m_connectedTraces, objectId, (before.any > 0) != (ends.any > 0), ends.any > 0);
        // Removing the entry ends the life of the reference to it, so this comes after the last
        // read of the counts.
        if (ends.any <= 0)
            m_traceEnds.remove(objectId);
    } else if (type == ObjectKind::Pad) {
        // The step runs first, so that contains() below sees the new count.
        const bool changed = step(m_padEnds, objectId, delta);
        follow(m_connectedPads, objectId, changed, m_padEnds.contains(objectId));
        touched.pads |= changed;
    } else if (type == ObjectKind::ComponentPad) {
        const bool changed = step(m_componentPadEnds, objectId, delta);
        follow(m_connectedFootprintPads, objectId, changed, m_componentPadEnds.contains(objectId));
        touched.componentPads |= changed;
    } else if (type == ObjectKind::CopperArea) {
        const bool changed = step(m_areaEnds, objectId, delta);
        follow(m_connectedAreaEnds, objectId, changed, m_areaEnds.contains(objectId));
        touched.areas |= changed;
    }
}

// A record with both ends on one object counts twice and is taken out twice, so the count still
// returns to nothing.
void ElectricalMarkerCache::countRecord(const ElectricalConnection &record, int delta, Touched &touched) {
    countEnd(record.first.kind, record.first.layerId, record.first.objectId, record.first_terminal, delta, touched);
    countEnd(record.second.kind, record.second.layerId, record.second.objectId, record.second_terminal, delta, touched);
}

// Starts the counters again for the current layer. Both the counts and the connected sets are
// emptied, since the sets are only ever changed by crossings of the counts.
void ElectricalMarkerCache::countAll(const QList<ElectricalConnection> &connections, Touched &touched) {
    m_traceEnds.clear();
    m_padEnds.clear();
    m_componentPadEnds.clear();
    m_areaEnds.clear();
    m_viaEnds.clear();
    m_linkEnds.clear();
    m_connectedTraces.clear();
    m_connectedPads.clear();
    m_connectedFootprintPads.clear();
    m_connectedAreaEnds.clear();
    for (const ElectricalConnection &record : connections)
        countRecord(record, 1, touched);
    // Set even if no record reaches the layer: with an empty connection list the results of the
    // layer before must still be replaced.
    touched.terminals = touched.pads = touched.componentPads = touched.areas = touched.vias = true;
}

// The lists are walked side by side in id order: a record both hold (shared, or equal in its ends) is passed, the
// others are counted out of the old list or into the new one.
void ElectricalMarkerCache::followConnections(const QList<ElectricalConnection> &connections, Touched &touched) {
    // The change the engine told, when it leads from the list counted to this one: its records alone are counted.
    if (const std::shared_ptr<const Electrical::ConnectionListChange> change =
            m_changes ? m_changes->between(m_connections, connections) : nullptr) {
        // A pad whose only record is replaced by another goes 1, 0, 1 and is reported as touched
        // although it stays connected. That costs a repeated decision, not a wrong one.
        for (const ElectricalConnection &record : change->removed)
            countRecord(record, -1, touched);
        for (const ElectricalConnection &record : change->added)
            countRecord(record, 1, touched);
        return;
    }
    Electrical::walkConnectionsById(
        m_connections, connections,
        [&](const ElectricalConnection &a, const ElectricalConnection &b) {
            if (!sameEnds(a, b)) {
                countRecord(a, -1, touched);
                countRecord(b, 1, touched);
            }
        },
        [&](const ElectricalConnection &a) { countRecord(a, -1, touched); },
        [&](const ElectricalConnection &b) { countRecord(b, 1, touched); });
}

ElectricalMarkerCache::TraceMark ElectricalMarkerCache::traceMark(const CADTrace &trace) const {
    TraceMark mark;
    // The untouched mark still fills the trace's place, because m_traceMarks holds one entry for
    // each trace, at the same position as in the list.
    if (trace.unfinished || trace.id.isEmpty() || trace.points.size() < 2)
        return mark;
    const auto ends = m_traceEnds.constFind(trace.id);
    // No entry means no connection at all, so both ends dangle. With start 1 and end 0 only the
    // end is marked.
    mark.start = ends == m_traceEnds.cend() || ends->start <= 0;
    mark.end = ends == m_traceEnds.cend() || ends->end <= 0;
    if (mark.start)
        mark.startPoint = roundPointClamped(Electrical::traceTerminalPoint(trace, kStart));
    if (mark.end)
        mark.endPoint = roundPointClamped(Electrical::traceTerminalPoint(trace, kEnd));
    return mark;
}

// The marks of the traces that changed, or whose ends' connections did, are made again; the others are kept.
void ElectricalMarkerCache::followTraceMarks(const QList<CADTrace> &traces, bool tracesChanged,
                                             const Touched &touched) {
    constexpr qsizetype kFewTraces = 32;
    // Positions in the new list, gathered first and marked at the end, when m_traceMarks has its
    // final length.
    QList<qsizetype> again;
    // No marks yet (the whole list was counted again), or too many traces to look for: every trace is marked anew.
    bool whole = m_traceMarks.empty() || m_traceMarks.size() != size_t(m_traces.size()) ||
                 touched.terminalTraces.size() > kFewTraces;
    if (!whole && tracesChanged) {
        // m_traces still holds the list that the marks were made for, so the difference found here
        // applies to their positions.
        const ListChange<CADTrace> change = compareLists(m_traces, traces, -1);
        whole = !change.ok;
        if (!whole) {
            // The marks of the traces that stayed stay where they lie; those of the changed span are made anew.
            const qsizetype removedSpan = m_traces.size() - change.head - change.tail;
            // Head and tail count the traces kept at either side. With 10 old and 11 new traces,
            // head 4 and tail 6, the removed span is 0 and the added span 1: one mark is inserted
            // at position 4.
            const qsizetype addedSpan = traces.size() - change.head - change.tail;
            const auto spanBegin = m_traceMarks.begin() + change.head;
            // Growing or shrinking within the span moves the marks of the tail to their new
            // positions. This may invalidate spanBegin, so the marks are reached by index
            // afterwards.
            if (addedSpan > removedSpan)
                m_traceMarks.insert(spanBegin + removedSpan, size_t(addedSpan - removedSpan), TraceMark());
            else if (addedSpan < removedSpan)
                m_traceMarks.erase(spanBegin + addedSpan, spanBegin + removedSpan);
            for (qsizetype i = change.head; i < change.head + addedSpan; ++i)
                m_traceMarks[size_t(i)] = traceMark(traces.at(i));
            // These positions are used in the new list and in the resized marks alike, so they can
            // only be marked after the span has been adjusted.
            for (const qsizetype i : change.changedAt)
                again.append(i);
        }
    }
    // Tested again here because a comparison that did not succeed above also leads to marking
    // everything.
    if (whole) {
        m_traceMarks.clear();
        m_traceMarks.reserve(size_t(traces.size()));
        for (const CADTrace &trace : traces)
            m_traceMarks.push_back(traceMark(trace));
    } else if (!touched.terminalTraces.isEmpty()) {
        // A few ids are compared with each trace's (a mismatch shows at once), more are looked up.
        const QStringList few = touched.terminalTraces.size() <= 4 ? touched.terminalTraces.values() : QStringList();
        // A position may already be in the list from the comparison above; marking it twice gives
        // the same mark.
        for (qsizetype i = 0; i < traces.size(); ++i) {
            const QString &id = traces.at(i).id;
            if (few.isEmpty() ? touched.terminalTraces.contains(id) : few.contains(id))
                again.append(i);
        }
    }
    for (const qsizetype i : std::as_const(again))
        m_traceMarks[size_t(i)] = traceMark(traces.at(i));
}

// A VIA is connected by an end naming it on this layer, or by a layerless end naming one of its
// links. The links are a list because VIAs sharing an id are decided as one.
bool ElectricalMarkerCache::viaConnected(const QString &id, const QStringList &links) const {
    if (m_viaEnds.contains(id))
        return true;
    return std::any_of(links.cbegin(), links.cend(),
                       [this](const QString &link) { return !link.isEmpty() && m_linkEnds.contains(link); });
}

// The connected and unconnected VIA sets: only the ids of VIAs that changed, or whose ends (or their link's) came or
// went, are decided again.
void ElectricalMarkerCache::followViaSets(const QList<CADVia> &vias, bool viasChanged, const Touched &touched) {
    // Both sets are edited in place and carry over from call to call, so an id that is not decided
    // again keeps its former state.
    QSet<QString> &connected = m_markers.sets[ConnectedVias];
    QSet<QString> &unconnected = m_markers.sets[UnconnectedVias];
    QSet<QString> again;
    bool whole = !m_viaSetsValid;
    if (!whole && viasChanged) {
        constexpr int kFewVias = 256;
        // Needs the former VIA list in m_vias: the old copy of a VIA tells which link to take out
        // of the maps below.
        const ListChange<CADVia> change = compareLists(m_vias, vias, kFewVias);
        whole = !change.ok;
        for (qsizetype i = 0; !whole && i < change.removed.size(); ++i) {
            const CADVia &via = change.removed.at(i);
            if (const auto it = m_viaLinksById.find(via.id); it != m_viaLinksById.end()) {
                // Takes out one entry, not the id: if two VIAs share an id, removing one leaves
                // the other's link and the id stays known.
                it->removeOne(via.inter_layer_link_id);
                if (it->isEmpty())
                    m_viaLinksById.erase(it);
            }
            if (const auto it = m_viaIdsByLink.find(via.inter_layer_link_id); it != m_viaIdsByLink.end()) {
                it->removeOne(via.id);
                if (it->isEmpty())
                    m_viaIdsByLink.erase(it);
            }
            again.insert(via.id);
        }
        for (qsizetype i = 0; !whole && i < change.added.size(); ++i) {
            const CADVia &via = change.added.at(i);
            // The link is added even when empty, because the entry itself says that the VIA
            // exists. The map by link below takes no empty link.
            m_viaLinksById[via.id].append(via.inter_layer_link_id);
            if (!via.inter_layer_link_id.isEmpty())
                m_viaIdsByLink[via.inter_layer_link_id].append(via.id);
            again.insert(via.id);
        }
    }
    if (whole) {
        m_viaLinksById.clear();
        m_viaIdsByLink.clear();
        for (const CADVia &via : vias) {
            m_viaLinksById[via.id].append(via.inter_layer_link_id);
            if (!via.inter_layer_link_id.isEmpty())
                m_viaIdsByLink[via.inter_layer_link_id].append(via.id);
        }
        connected.clear();
        unconnected.clear();
        // Goes through distinct ids. An empty id can become connected through its link but is
        // never listed as unconnected, as in plainElectricalMarkers.
        for (auto it = m_viaLinksById.cbegin(); it != m_viaLinksById.cend(); ++it) {
            if (viaConnected(it.key(), it.value()))
                connected.insert(it.key());
            else if (!it.key().isEmpty())
                unconnected.insert(it.key());
        }
        m_viaSetsValid = true;
        // Every id was just decided from the current counts, so the touched ids have nothing to
        // add.
        return;
    }
    again.unite(touched.viaIds);
    // Looked up after the maps took in the added and removed VIAs, so a link that came with a new
    // VIA reaches it too.
    for (const QString &link : touched.linkIds) {
        for (const QString &id : m_viaIdsByLink.value(link))
            again.insert(id);
    }
    for (const QString &id : std::as_const(again)) {
        const auto it = m_viaLinksById.constFind(id);
        // A VIA that lost its own end stays connected while one of its links still has an end.
        const bool on = it != m_viaLinksById.cend() && viaConnected(id, *it);
        if (on)
            connected.insert(id);
        else
            connected.remove(id);
        // An id no longer on the layer leaves both sets; without this test a deleted VIA would be
        // shown as unconnected.
        if (!on && !id.isEmpty() && it != m_viaLinksById.cend())
            unconnected.insert(id);
        else
            unconnected.remove(id);
    }
}

// Returns the cache's own markers, not a copy: the next call changes them, and a caller that needs
// the former state must copy it.
const ElectricalLayerMarkers &ElectricalMarkerCache::markersOf(const CADProject &project, const ProjectImage &layer) {
    // A layer without id would let a VIA end without layer name the layer itself: it is left to the plain way.
    if (layer.id().isEmpty()) {
        // The counts are dropped because the plain way does not keep them up to date.
        clear();
        m_markers = plainElectricalMarkers(project, layer);
        return m_markers;
    }
    const QList<ElectricalConnection> &connections = project.electricalConnections();
    // The sets given out last share the connected objects' sets, which the records followed below change: let go,
    // they are changed in place rather than copied whole (they are given out again at the end).
    for (const int shared : {ConnectedTraces, ConnectedPads, ConnectedFootprintPads})
        m_markers.sets[size_t(shared)].clear();
    Touched touched;
    bool tracesChanged = false;
    bool padsChanged = false;
    bool viasChanged = false;
    bool areasChanged = false;
    bool instancesChanged = false;
    // The cache holds one layer at a time, so going back and forth between two layers counts
    // everything again on each change.
    const bool counted = !m_valid || layer.id() != m_layerId;
    if (counted) {
        m_layerId = layer.id();
        countAll(connections, touched);
        tracesChanged = padsChanged = viasChanged = areasChanged = instancesChanged = true;
        m_valid = true;
    } else {
        // Shared storage proves equal content without comparing: the cache holds its own
        // reference, so a write in the project has to detach to new storage first. A detached but
        // equal list costs a comparison and changes no count.
        if (!connections.isSharedWith(m_connections))
            followConnections(connections, touched);
        tracesChanged = !layer.traces().isSharedWith(m_traces);
        padsChanged = !layer.pads().isSharedWith(m_pads);
        viasChanged = !layer.vias().isSharedWith(m_vias);
        areasChanged = !layer.copperAreas().isSharedWith(m_areas);
        instancesChanged = !project.componentInstances().isSharedWith(m_instances);
    }
    if (counted) {
        // Empty marks and the cleared flag send both followers the whole way; otherwise they would
        // compare with lists of the layer before.
        m_traceMarks.clear();
        m_viaSetsValid = false;
    }
    // Runs after the counting, whose results it reads, and before the exchange below, which
    // overwrites the old list it compares with.
    if (viasChanged || touched.vias)
        followViaSets(layer.vias(), viasChanged, touched);
    if (tracesChanged || touched.terminals)
        followTraceMarks(layer.traces(), tracesChanged, touched);
    // The lists seen last may be held here alone: they are freed on the pool.
    if (!connections.isSharedWith(m_connections))
        Electrical::releaseOnPool(std::exchange(m_connections, connections));
    if (tracesChanged)
        Electrical::releaseOnPool(std::exchange(m_traces, layer.traces()));
    if (padsChanged)
        Electrical::releaseOnPool(std::exchange(m_pads, layer.pads()));
    if (viasChanged)
        Electrical::releaseOnPool(std::exchange(m_vias, layer.vias()));
    if (areasChanged)
        Electrical::releaseOnPool(std::exchange(m_areas, layer.copperAreas()));
    if (instancesChanged) {
        Electrical::releaseOnPool(std::exchange(m_instances, project.componentInstances()));
        // Kept as a list so that a change in connections alone need not go through the components
        // again. A new layer also comes here, as it sets instancesChanged.
        m_footprintPadIds = footprintPadIdsOnLayer(m_instances, m_layerId);
    }

    ElectricalMarkerSets &sets = m_markers.sets;
    // Given out on each call, changed or not, since the three sets were emptied at the start. The
    // assignment shares storage and copies no ids.
    sets[ConnectedTraces] = m_connectedTraces;
    sets[ConnectedPads] = m_connectedPads;
    sets[ConnectedFootprintPads] = m_connectedFootprintPads;
    // The points are listed anew in trace order; a trace that only moved in the list also changes
    // that order.
    if (tracesChanged || touched.terminals) {
        QList<QPoint> &ends = m_markers.danglingEnds;
        ends.clear();
        for (const TraceMark &mark : m_traceMarks) {
            if (mark.start)
                ends.append(mark.startPoint);
            if (mark.end)
                ends.append(mark.endPoint);
        }
    }
    // From here the remembered lists are the current ones, so a pad just added is judged and a
    // removed one drops out.
    if (padsChanged || touched.pads) {
        QSet<QString> unconnected;
        for (const CADPad &pad : std::as_const(m_pads)) {
            if (!pad.id.isEmpty() && !m_connectedPads.contains(pad.id))
                unconnected.insert(pad.id);
        }
        sets[UnconnectedPads] = unconnected;
    }
    // Which area an end belongs to is found with the ids of the areas present, so a change in
    // either the areas or their ends makes both sets anew.
    if (areasChanged || touched.areas) {
        QSet<QString> areaIds;
        for (const CopperArea &area : std::as_const(m_areas))
            areaIds.insert(area.id);
        QSet<QString> connectedAreas;
        for (const QString &end : std::as_const(m_connectedAreaEnds))
            connectedAreas.insert(Electrical::copperAreaOfEnd(areaIds, end));
        // Starts from the ends as named: an end on an island of area A leaves both the island's
        // name and A in the set.
        QSet<QString> connected = m_connectedAreaEnds;
        QSet<QString> unconnected;
        for (const CopperArea &area : std::as_const(m_areas)) {
            if (area.id.isEmpty())
                continue;
            if (connectedAreas.contains(area.id))
                connected.insert(area.id);
            else
                unconnected.insert(area.id);
        }
        sets[ConnectedCopperAreas] = connected;
        sets[UnconnectedCopperAreas] = unconnected;
    }
    // A component moved to or from this layer changes the id list, a connection changes the
    // counts; either one calls for a new set.
    if (instancesChanged || touched.componentPads) {
        QSet<QString> unconnected;
        for (const QString &id : std::as_const(m_footprintPadIds)) {
            if (!id.isEmpty() && !m_connectedFootprintPads.contains(id))
                unconnected.insert(id);
        }
        sets[UnconnectedFootprintPads] = unconnected;
    }
    return m_markers;
}
