#include "incrementalconnectivity.h"

#include "commonvias.h"
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "copperlayerhelpers.h"
#include "copperrefill.h"
#include "detectorscans.h"
#include "footprintpadpixels.h"
#include "layercontactsahead.h"
#include "listchange.h"
#include "nearboxpatch.h"
#include "networks.h"
#include "objectidentity.h"
#include "perftrace.h"
#include "planegeometry.h"
#include "poolrelease.h"
#include "rulesfillstate.h"
#include "separatedpaths.h"
#include "sidebyside.h"
#include "smdpadtool.h"
#include "sortedsplice.h"
#include "tracetracecontacts.h"
#include "uniformgrid.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Electrical {

namespace {

// The layer kind as connectivity reads it: a CAD layer that is not copper (silkscreen, outline, mask, paste)
// takes no part, like a photo layer.
QString connectivityKind(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") && !isCopperCadLayer(layer) ? layer.gerberLayerType()
                                                                                 : layer.layerKind();
}

// A place in the connection list not looked up yet.
constexpr qsizetype kPlaceUnknown = -2;

bool idLess(const ElectricalConnection &a, const ElectricalConnection &b) {
    return a.id < b.id;
}

// The root of i's set in a union and find over `parent`, halving the path on the way.
int rootOf(std::vector<int> &parent, int i) {
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

qsizetype findRecord(const QList<ElectricalConnection> &list, const QString &id) {
    const auto it = std::lower_bound(list.cbegin(), list.cend(), id,
                                     [](const ElectricalConnection &c, const QString &value) { return c.id < value; });
    return it != list.cend() && it->id == id ? qsizetype(it - list.cbegin()) : -1;
}

// The records with the given ids in the id-ordered list, in list order: per id found, its place (as findRecord finds
// it) and the id's index; an id no record has is left out. A record and the edge made from it share the text of their
// id: the list is passed once (side by side, in parts), and a record whose id has the storage of an asked one is that
// id's place unless the record before it has the same id. An id whose storage no record shares is searched for.
std::vector<std::pair<qsizetype, qsizetype>> recordsWithIds(const QList<ElectricalConnection> &list,
                                                            const std::vector<const QString *> &ids) {
    std::vector<std::pair<qsizetype, qsizetype>> found;
    const auto searchFor = [&](size_t k) {
        const qsizetype at = findRecord(list, *ids[k]);
        if (at >= 0)
            found.emplace_back(at, qsizetype(k));
    };
    // Below this many ids the searches cost less than the pass.
    if (ids.size() < 256 || list.size() < 4096) {
        for (size_t k = 0; k < ids.size(); ++k)
            searchFor(k);
        std::sort(found.begin(), found.end());
        return found;
    }
    // An open table of the asked ids by their storage (small: its fresh pages cost more than the pass), and a filter
    // of a few kilobytes over it that most records of the list, asked for by no id, do not pass; an id whose storage
    // is asked twice is searched for.
    size_t tableSize = 1024;
    while (tableSize < ids.size() * 2)
        tableSize *= 2;
    const size_t mask = tableSize - 1;
    const auto hashOf = [](const QChar *data) { return size_t((quintptr(data) >> 3) * 0x9E3779B97F4A7C15ull); };
    const auto slotOf = [mask, hashOf](const QChar *data) { return (hashOf(data) >> 17) & mask; };
    constexpr size_t kFilterBits = size_t(1) << 17;
    const auto filterBitOf = [hashOf](const QChar *data) { return hashOf(data) >> (64 - 17); };
    std::vector<quint64> filter(kFilterBits / 64, 0);
    std::vector<quint32> table(tableSize, 0); // 1 + the index of the id, 0: free
    std::vector<const QChar *> storage(ids.size(), nullptr);
    std::vector<char> searched(ids.size(), 0);
    for (size_t k = 0; k < ids.size(); ++k) {
        const QString &id = *ids[k];
        if (id.isEmpty()) {
            searched[k] = 1;
            continue;
        }
        const QChar *data = id.constData();
        size_t slot = slotOf(data);
        while (table[slot] && storage[table[slot] - 1] != data)
            slot = (slot + 1) & mask;
        if (table[slot]) {
            searched[k] = 1;
            searched[table[slot] - 1] = 1;
            continue;
        }
        table[slot] = quint32(k + 1);
        storage[k] = data;
        const size_t bit = filterBitOf(data);
        filter[bit / 64] |= quint64(1) << (bit % 64);
    }
    const ElectricalConnection *const records = list.constData();
    const qsizetype size = list.size();
    constexpr qsizetype kParts = 16;
    std::array<std::vector<std::pair<qsizetype, qsizetype>>, kParts> parts;
    const auto passPart = [&](qsizetype part) {
        const qsizetype begin = size * part / kParts;
        const qsizetype end = size * (part + 1) / kParts;
        std::vector<std::pair<qsizetype, qsizetype>> &out = parts[size_t(part)];
        for (qsizetype i = begin; i < end; ++i) {
            const QChar *data = records[i].id.constData();
            const size_t bit = filterBitOf(data);
            if (!(filter[bit / 64] >> (bit % 64) & 1))
                continue;
            const QString &id = records[i].id;
            if (id.isEmpty())
                continue;
            size_t slot = slotOf(data);
            while (table[slot] && storage[table[slot] - 1] != data)
                slot = (slot + 1) & mask;
            if (!table[slot])
                continue;
            const size_t k = table[slot] - 1;
            // Each asked id is so found at most once: a record with the id of the record before it is passed over.
            if (!searched[k] && ids[k]->size() == id.size() && (i == 0 || !sameId(records[i - 1].id, id)))
                out.emplace_back(i, qsizetype(k));
        }
    };
    SideBySide::forEach(kParts, passPart);
    std::vector<char> placed(ids.size(), 0);
    size_t total = 0;
    for (const auto &part : parts)
        total += part.size();
    found.reserve(total);
    for (const auto &part : parts) {
        for (const auto &match : part) {
            found.push_back(match);
            placed[size_t(match.second)] = 1;
        }
    }
    const size_t inOrder = found.size();
    for (size_t k = 0; k < ids.size(); ++k) {
        if (!placed[k])
            searchFor(k);
    }
    if (found.size() > inOrder) {
        std::sort(found.begin() + qsizetype(inOrder), found.end());
        std::inplace_merge(found.begin(), found.begin() + qsizetype(inOrder), found.end());
    }
    return found;
}

bool hasPlaneOrVoid(const QList<CopperArea> &areas) {
    return std::any_of(areas.cbegin(), areas.cend(),
                       [](const CopperArea &area) { return area.ground_plane || area.copper_void; });
}

template <typename T> bool idsUnique(const QList<T> &list) {
    QSet<QString> ids;
    for (const T &object : list) {
        if (object.id.isEmpty())
            continue;
        if (ids.contains(object.id))
            return false;
        ids.insert(object.id);
    }
    return true;
}

// The box of a trace's points (as tracePoint gives them); infinite when a point is not finite.
QRectF traceBoxOf(const CADTrace &trace) {
    const int count = int(trace.points.size());
    if (count == 0)
        return QRectF();
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    for (int i = 0; i < count; ++i) {
        const QPointF p = tracePoint(trace, i);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            const double inf = std::numeric_limits<double>::infinity();
            return QRectF(QPointF(-inf, -inf), QPointF(inf, inf));
        }
        left = i == 0 ? p.x() : std::min(left, p.x());
        right = i == 0 ? p.x() : std::max(right, p.x());
        top = i == 0 ? p.y() : std::min(top, p.y());
        bottom = i == 0 ? p.y() : std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF grown(const QRectF &box, double by) {
    const double d = by + gridSearchSlack(box);
    return box.adjusted(-d, -d, d, d);
}

// The boxes within which an object can touch another, grown by its own reach (the layer has no directional
// calibration when they are used).
QRectF nearBox(const ProjectImage &layer, const CADTrace &trace, double tol) {
    return grown(traceBoxOf(trace), traceHalfWidthPx(layer, trace) + tol);
}

QRectF nearBox(const ProjectImage &layer, const CADPad &pad, double tol) {
    return grown(smdPadOutlinePath(layer, pad).boundingRect(), tol);
}

QRectF nearBox(const ProjectImage &, const CADVia &via, double tol) {
    const double r = via.radius_px > 0.5 ? via.radius_px : 0.5;
    const QPointF c = viaCentre(via);
    return grown(QRectF(c.x() - r, c.y() - r, 2.0 * r, 2.0 * r), tol);
}

template <typename T> QList<QRectF> nearBoxes(const ProjectImage &layer, const QList<T> &objects) {
    const double tol = defaultContactTolerance(layer);
    QList<QRectF> boxes;
    boxes.reserve(objects.size());
    for (const T &object : objects)
        boxes.append(nearBox(layer, object, tol));
    return boxes;
}

// Where the copper an area pours may differ between two fills of it, in millimetres: the boxes of the groups of
// cut-outs its plane geometry changed, none when neither fill pours copper, or a single invalid box when the two
// cannot be compared piece by piece (no geometry, another outline, copper less copper voids, one of them failed).
QList<QRectF> changedCopperBoxes(const CopperArea &before, const CopperArea &after) {
    const QList<QRectF> whole{QRectF()};
    if (before.has_precise_outline || after.has_precise_outline || !before.ground_plane || !after.ground_plane)
        return whole;
    if (!before.fill_valid && !after.fill_valid)
        return {};
    if (!before.fill_valid || !after.fill_valid || !before.fill_cache || !after.fill_cache)
        return whole;
    const CopperGeometry::PlaneGeometry *was = before.fill_cache->geometry.get();
    const CopperGeometry::PlaneGeometry *now = after.fill_cache->geometry.get();
    if (!was || !now || was->scale() != now->scale() || was->outline().rings != now->outline().rings ||
        before.fill_cache->toMillimeters != after.fill_cache->toMillimeters)
        return whole;
    return now->changedRingBoxes(*was);
}

// The areas as the reference keeps them (those of `before` where an area is the same), their painter paths shared
// with their holder but with bounds already made, so that reading them on another thread writes nothing either
// side reads. `beforeRead`, when given, is the list
// `before` was copied from, in the same order: an area is compared with it, which shares the area's unchanged
// paths and so compares them without reading their elements.
// `change`, when given, is how `areas` differ from `before` (or from `beforeRead`, the list `before` was copied from):
// an area it found the same is taken from `before` without being compared again.
QList<CopperArea> ownAreaCopies(const QList<CopperArea> &areas, const QList<CopperArea> *before,
                                const QList<CopperArea> *beforeRead = nullptr,
                                const ListChange<CopperArea> *change = nullptr) {
    QList<CopperArea> own;
    own.reserve(areas.size());
    if (beforeRead && before && beforeRead->size() != before->size())
        beforeRead = nullptr;
    const qsizetype n0 = before ? before->size() : 0, n1 = areas.size();
    QList<qsizetype> same(n1, -1); // per area, the position in `before` of the same area
    if (before && change && change->ok && change->head + change->tail <= std::min(n0, n1)) {
        for (qsizetype i = 0; i < change->head; ++i)
            same[i] = i;
        for (qsizetype k = 0; k < change->tail; ++k)
            same[n1 - 1 - k] = n0 - 1 - k;
        for (const qsizetype i : change->changedAt)
            same[i] = -1;
    }
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const CopperArea &area = areas.at(i);
        if (same.at(i) >= 0) {
            own.append(before->at(same.at(i)));
            continue;
        }
        if (before && !change && i < before->size() && before->at(i).id == area.id &&
            before->at(i).fill_cache == area.fill_cache && (beforeRead ? beforeRead->at(i) : before->at(i)) == area) {
            own.append(before->at(i));
            continue;
        }
        // The paths stay shared with the list read; their bounds are made here, before the reference takes them
        // to another thread, so that no holder writes into what the other reads.
        makeSharedPathBounds(area);
        own.append(area);
    }
    return own;
}

// The islands split for the area of the list the islands were split from, by its id; null for none.
const LayerIslands::Area *islandsOfArea(const LayerIslands *islands, const QList<CopperArea> &,
                                        const CopperArea &area) {
    if (!islands)
        return nullptr;
    for (qsizetype i = islands->areas.size() - 1; i >= 0; --i) {
        if (islands->areas.at(i).id == area.id)
            return &islands->byArea[size_t(i)];
    }
    return nullptr;
}

// Empties the list; a board's records held there alone are freed on the pool.
void releaseRecords(QList<ElectricalConnection> &list) {
    if (!list.isEmpty())
        releaseOnPool(std::exchange(list, {}));
}

} // namespace

IncrementalConnectivity::LayerState
IncrementalConnectivity::captureLayer(const ProjectImage &layer, const LayerState *sameFootprints, NearBoxes *near,
                                      const QList<CopperArea> *ownAreas, const ListChange<CopperArea> *areaChange,
                                      const ListChange<CADTrace> *traceChange) const {
    LayerState state;
    state.id = layer.id();
    state.kind = connectivityKind(layer);
    state.millimetersPerPixel = layer.millimetersPerPixel();
    state.calibration = layer.directionalCalibrationTransform();
    state.synchronized = layer.hasSynchronizationGroup();
    state.group = layer.synchronizationGroupId();
    state.traces = layer.traces();
    state.pads = layer.pads();
    state.vias = layer.vias();
    state.areasRead = layer.copperAreas();
    state.areas = ownAreas ? *ownAreas : ownAreaCopies(state.areasRead, nullptr);
    for (const CopperArea &area : std::as_const(state.areas))
        state.fillsReadFrom.append(area.fill_cache);
    state.holes = layer.mechanicalHoles();
    state.planeOrVoid = hasPlaneOrVoid(state.areas);
    if (state.kind == QLatin1String("CAD")) {
        // A board's trace list is long; the count follows what went and came.
        state.usableTraces = sameFootprints && traceChange
                                 ? sameFootprints->usableTraces - usableTraceCount(traceChange->removed) +
                                       usableTraceCount(traceChange->added)
                                 : usableTraceCount(state.traces);
        if (sameFootprints && areaChange) {
            // The removed ones are the old forms of those removed or changed, the added ones the new forms; an area
            // whose stored fields stayed (a plane refilled) counts as it did.
            QHash<QString, const CopperArea *> removedById;
            for (const CopperArea &area : areaChange->removed)
                removedById.insert(area.id, &area);
            QList<CopperArea> gone, came;
            QSet<QString> stayed;
            for (const CopperArea &area : areaChange->added) {
                const CopperArea *before = removedById.value(area.id, nullptr);
                if (before && before->sameStoredFields(area))
                    stayed.insert(area.id);
                else
                    came.append(area);
            }
            for (const CopperArea &area : areaChange->removed) {
                if (!stayed.contains(area.id))
                    gone.append(area);
            }
            state.nonVoidAreas = sameFootprints->nonVoidAreas - nonVoidAreaCount(gone) + nonVoidAreaCount(came);
            state.contactAreas = sameFootprints->contactAreas - contactAreaCount(gone) + contactAreaCount(came);
        } else {
            state.nonVoidAreas = nonVoidAreaCount(state.areas);
            state.contactAreas = contactAreaCount(state.areas);
        }
        state.componentPads = componentPadCount(layer, m_instances);
        if (near) {
            state.near = std::move(*near);
        } else {
            state.near.traces = nearBoxes(layer, state.traces);
            state.near.pads = nearBoxes(layer, state.pads);
            state.near.vias = nearBoxes(layer, state.vias);
        }
        if (sameFootprints) {
            state.footprintPadBoxes = sameFootprints->footprintPadBoxes;
        } else if (layer.millimetersPerPixel() > 0.0) {
            const double tol = defaultContactTolerance(layer);
            for (int i = 0; i < m_instances.size(); ++i) {
                const ComponentLibrary::ComponentInstance &instance = m_instances.at(i);
                if (instance.layer_id != layer.id())
                    continue;
                const QList<ComponentLibrary::FootprintPad> &pads = instance.definition_snapshot.footprint.pads;
                for (int p = 0; p < pads.size(); ++p)
                    state.footprintPadBoxes.append(
                        {i, p, grown(footprintPadBoundsPx(layer, instance, pads.at(p)), tol)});
            }
        }
    }
    return state;
}

int IncrementalConnectivity::findNode(ObjectKind type, const QString &layerId, const QString &objectId) const {
    return m_nodeOfKey.value(objectKey(type, layerId, objectId), -1);
}

int IncrementalConnectivity::nodeOf(ObjectKind type, const QString &layerId, const QString &objectId) {
    return nodeOfKey(objectKey(type, layerId, objectId), type, layerId, objectId);
}

int IncrementalConnectivity::nodeOfKey(const QString &key, ObjectKind type, const QString &layerId,
                                       const QString &objectId) {
    const auto it = m_nodeOfKey.constFind(key);
    if (it != m_nodeOfKey.constEnd())
        return it.value();
    const int index = int(m_nodes.size());
    m_nodes.push_back(Node{key, layerId, {}, -1});
    m_nodeOfKey.insert(key, index);
    if (type == ObjectKind::CopperArea) {
        const QString area = areaIdOfIslandKey(objectId);
        m_islandNodes[layerId + kKeySeparator + (area.isEmpty() ? objectId : area)].append(index);
    }
    return index;
}

void IncrementalConnectivity::countEdge(const Edge &edge, int sign) {
    if (edge.detector < 0)
        return;
    m_connections[size_t(edge.detector)] += sign;
    if (edge.segmentPair)
        m_segmentPairs += sign;
    if (edge.detector == int(Detector::AreaContacts)) {
        AreaContactStats delta;
        ElectricalConnection record;
        record.kind = edge.kind;
        countAreaContact(record, delta);
        m_areaKinds.padContacts += sign * delta.padContacts;
        m_areaKinds.viaContacts += sign * delta.viaContacts;
        m_areaKinds.areaAreaContacts += sign * delta.areaAreaContacts;
        m_areaKinds.componentPadContacts += sign * delta.componentPadContacts;
        return;
    }
    const bool traceFirst = edge.detector == int(Detector::TraceVia) || edge.detector == int(Detector::TracePad) ||
                            edge.detector == int(Detector::TraceArea) ||
                            edge.detector == int(Detector::TraceComponentPad);
    if (!traceFirst)
        return;
    const TerminalUse key{edge.a, edge.firstTerminal};
    QHash<TerminalUse, int> &use = m_terminalUse[size_t(edge.detector)];
    const int before = use.value(key, 0);
    const int after = before + sign;
    if (after == 0)
        use.remove(key);
    else
        use.insert(key, after);
    if (before < 2 && after >= 2)
        ++m_ambiguous[size_t(edge.detector)];
    else if (before >= 2 && after < 2)
        --m_ambiguous[size_t(edge.detector)];
}

int IncrementalConnectivity::addEdge(const ElectricalConnection &record) {
    const int first =
        nodeOfKey(firstObjectKey(record), record.first.kind, record.first.layerId, record.first.objectId);
    const int second =
        nodeOfKey(secondObjectKey(record), record.second.kind, record.second.layerId, record.second.objectId);
    return addEdge(record, first, second);
}

int IncrementalConnectivity::addEdge(const ElectricalConnection &record, int first, int second) {
    Edge edge;
    edge.a = first;
    edge.b = second;
    edge.detector = detectorOfKind(record.kind);
    edge.id = record.id;
    edge.kind = record.kind;
    edge.firstTerminal = record.first_terminal;
    edge.segmentPair = isSegmentToSegmentRecord(record);
    edge.alive = true;
    int index = 0;
    if (!m_freeEdges.empty()) {
        index = m_freeEdges.back();
        m_freeEdges.pop_back();
        m_edges[size_t(index)] = edge;
        m_ends[size_t(index)] = {edge.a, edge.b};
    } else {
        index = int(m_edges.size());
        m_edges.push_back(edge);
        m_ends.push_back({edge.a, edge.b});
    }
    m_nodes[size_t(edge.a)].edges.push_back(index);
    if (edge.b != edge.a)
        m_nodes[size_t(edge.b)].edges.push_back(index);
    m_edgeOfId.insert(record.id, index);
    countEdge(m_edges[size_t(index)], +1);
    return index;
}

void IncrementalConnectivity::removeEdge(int index) {
    Edge &edge = m_edges[size_t(index)];
    countEdge(edge, -1);
    for (const int n : {edge.a, edge.b}) {
        std::vector<int> &edges = m_nodes[size_t(n)].edges;
        const auto it = std::find(edges.begin(), edges.end(), index);
        if (it != edges.end()) {
            *it = edges.back();
            edges.pop_back();
        }
    }
    m_edgeOfId.remove(edge.id);
    edge.alive = false;
    edge.id.clear();
    m_freeEdges.push_back(index);
}

void IncrementalConnectivity::invalidate() {
    m_valid = false;
    // Freeing a board's graph takes a while; the GUI thread leaves it to the pool.
    auto garbage = std::make_shared<
        std::tuple<QHash<QString, int>, std::vector<Node>, std::vector<Edge>, QHash<QString, int>,
                   QHash<QString, QList<int>>, QList<LayerState>, std::array<QHash<TerminalUse, int>, kDetectorCount>,
                   QHash<QString, QHash<QString, int>>, QSet<QString>, QList<ElectricalConnection>, CopperIslandCache>>(
        std::move(m_nodeOfKey), std::move(m_nodes), std::move(m_edges), std::move(m_edgeOfId), std::move(m_islandNodes),
        std::move(m_layers), std::move(m_terminalUse), std::move(m_linkLayers), std::move(m_commonKeys),
        std::move(m_list), std::move(m_islands));
    releaseOnPool(std::move(garbage));
    releaseOnPool(takeSpare());
    m_nodeOfKey.clear();
    m_nodes.clear();
    m_edges.clear();
    m_ends.clear();
    m_freeEdges.clear();
    m_edgeOfId.clear();
    m_islandNodes.clear();
    m_layers.clear();
    m_links.clear();
    m_instances.clear();
    m_list.clear();
    releaseRecords(m_listBefore);
    m_islands.clear();
    m_componentCount = 0;
    m_componentNodes.clear();
    m_connections = {};
    m_segmentPairs = 0;
    m_areaKinds = {};
    for (QHash<TerminalUse, int> &use : m_terminalUse)
        use.clear();
    m_ambiguous = {};
    m_linkLayers.clear();
    m_commonKeys.clear();
    m_commonVias = 0;
    m_synchronizedCadLayers = 0;
}

// The list is usually shared with the rebuilt project; the copy the first update changes is made here, with the
// rest of the reference, rather than by that update.
void IncrementalConnectivity::adopt(const CADProject &project) {
    adoptReference(project);
    if (m_valid) {
        prepareSpareList(true);
        splitReferenceIslands();
    }
}

void IncrementalConnectivity::splitReferenceIslands() {
    PerfTrace scope("electrical.incremental.islands.reference", 0.0);
    for (const LayerState &state : std::as_const(m_layers)) {
        if (state.kind != QLatin1String("CAD") || state.contactAreas == 0)
            continue;
        // The engine's areas are its own copies of the list read: the full rebuild that made the reference has
        // split that very list, and its islands are these areas' islands.
        if (const auto rebuilt = islandsOfLastFullRebuild(state.id, state.areasRead))
            m_islands.share(state.id, state.areas, *rebuilt);
        else
            m_islands.islandsOf(state.id, state.areas, true);
    }
}

namespace {

// Above the pool's default: the spare copy of the record list is started before queued work.
constexpr int kSpareCopyPriority = 1;

// The records in a block of their own, with room to grow: the records an edit adds then need no new block.
// A large board's list is copied in parts side by side, the calling thread taking part, so that the copy never
// waits for a helper that a busy pool has not started: the copy is what the next edit waits for when it follows
// at once.
QList<ElectricalConnection> copyWithRoom(const QList<ElectricalConnection> &source) {
    QList<ElectricalConnection> copy;
    copy.reserve(source.size() + source.size() / 16 + 256);
    copy.resize(source.size());
    ElectricalConnection *target = copy.data();
    constexpr qsizetype kPart = 8192;
    std::vector<qsizetype> parts;
    for (qsizetype begin = 0; begin < source.size(); begin += kPart)
        parts.push_back(begin);
    const auto copyPart = [&](qsizetype begin) {
        const qsizetype end = std::min(source.size(), begin + kPart);
        for (qsizetype i = begin; i < end; ++i)
            target[i] = source.at(i);
    };
    if (parts.size() > 1)
        SideBySide::forEach(qsizetype(parts.size()), [&](qsizetype k) { copyPart(parts[size_t(k)]); });
    else
        std::for_each(parts.cbegin(), parts.cend(), copyPart);
    return copy;
}

} // namespace

IncrementalConnectivity::SpareList IncrementalConnectivity::takeSpare() {
    SpareList spare = std::exchange(m_spare, {});
    // The request ends here, on the engine's thread: held on by what the pool frees later, it would let a start
    // still queued call an engine that no longer exists.
    spare.request.reset();
    return spare;
}

void IncrementalConnectivity::prepareSpareList(bool here) {
    releaseOnPool(takeSpare());
    if (here) {
        m_spare.source = m_list;
        m_spare.copy = copyWithRoom(m_list);
        return;
    }
    m_spare.request = std::make_shared<int>(0);
    // On a worker (a follow on a copy) the copy is begun there at once: begun by the GUI thread once the result was
    // in, it was often not made yet when the next edit, followed in place, took it (10-60 ms of an area added on the
    // largest boards, waiting for the copy or making it).
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        beginSpareList();
        return;
    }
    QTimer::singleShot(0, [this, request = std::weak_ptr<int>(m_spare.request)] {
        // A newer request, an invalidation or the engine's end has dropped this one.
        if (!request.expired())
            beginSpareList();
    });
}

void IncrementalConnectivity::beginSpareList() {
    if (!m_spare.request || !m_valid || m_spare.making.isValid())
        return;
    m_spare.request.reset();
    m_spare.source = m_list;
    // A copy that could not be made is an empty list, and the update that takes it copies the list itself. The next
    // edit waits for it: it runs on the threads of the work the window waits for, at the window's priority (on the
    // lowered worker pool a busy machine left an area added in place waiting 30-50 ms for it), ahead of their queued
    // work. Its fresh block's pages are touched there, not on the GUI thread.
    m_spare.making = QtConcurrent::task([source = m_list] {
                         return WorkerGuard::run([&] { return copyWithRoom(source); }, QString(),
                                                 [](const QString &) { return QList<ElectricalConnection>(); });
                     })
                         .onThreadPool(*foregroundPool())
                         .withPriority(kSpareCopyPriority)
                         .spawn();
}

QList<ElectricalConnection> IncrementalConnectivity::takeList(QList<ElectricalConnection> list) {
    SpareList spare = takeSpare();
    QList<ElectricalConnection> copy;
    if (spare.source.isSharedWith(list)) {
        // A copy under way is waited for, one not begun yet is made here (the wait takes it from the pool's queue):
        // either costs no more than copying, now that the copy never waits for helpers a busy pool has not started
        // (it waited so 45 ms of an area added on the largest boards).
        if (spare.making.isValid()) {
            spare.making.waitForFinished();
            copy = spare.making.takeResult();
            if (copy.size() != list.size())
                copy = copyWithRoom(list);
        } else {
            copy = std::move(spare.copy);
        }
    } else if (!list.isDetached()) {
        copy = copyWithRoom(list);
    } else {
        releaseOnPool(std::move(spare));
        return list;
    }
    // The list's last holders may be these: its records are freed on the pool.
    releaseOnPool(std::make_pair(std::move(list), std::move(spare)));
    return copy;
}

void IncrementalConnectivity::adoptReference(const CADProject &project) {
    PerfTrace scope("electrical.incremental.adopt", 0.0);
    invalidate();
    m_dirtyLayers.clear();
    const QList<ElectricalConnection> &list = project.electricalConnections();
    for (const ElectricalConnection &record : list) {
        // A list with incomplete records is left to full rebuilds.
        if (!isCompleteConnection(record))
            return;
    }
    m_instances = project.componentInstances();
    for (const ProjectImage &layer : project.layers()) {
        if (isCopperCadLayer(layer) && (!idsUnique(layer.traces()) || !idsUnique(layer.pads()) ||
                                        !idsUnique(layer.vias()) || !idsUnique(layer.copperAreas())))
            return;
        m_layers.append(captureLayer(layer));
        if (isCopperCadLayer(layer) && layer.hasSynchronizationGroup()) {
            ++m_synchronizedCadLayers;
            for (const CADVia &via : layer.vias()) {
                if (!via.inter_layer_link_id.isEmpty())
                    ++m_linkLayers[viaLinkKey(layer, via)][layer.id()];
            }
        }
    }
    for (auto it = m_linkLayers.cbegin(); it != m_linkLayers.cend(); ++it) {
        if (it.value().size() >= 2)
            m_commonKeys.insert(it.key());
    }
    m_commonVias = qint32(m_commonKeys.size());
    m_links = project.viaLinks();
    m_list = list;

    for (const ElectricalConnection &record : list)
        addEdge(record);
    // Components by union and find over the edges.
    std::vector<int> parent(m_nodes.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = int(i);
    const auto find = [&parent](int i) { return rootOf(parent, i); };
    for (const Edge &edge : m_edges)
        parent[size_t(find(edge.a))] = find(edge.b);
    QHash<int, int> componentOfRoot;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].edges.empty())
            continue;
        const int root = find(int(i));
        auto it = componentOfRoot.find(root);
        if (it == componentOfRoot.end())
            it = componentOfRoot.insert(root, m_nextComponent++);
        m_nodes[i].component = it.value();
    }
    m_componentCount = int(componentOfRoot.size());
    m_componentNodes.assign(size_t(m_nextComponent), 0);
    for (const Node &node : m_nodes) {
        if (node.component >= 0)
            ++m_componentNodes[size_t(node.component)];
    }
    m_valid = true;
    fillStats(m_stats);
}

std::function<void(const CADProject &)> IncrementalConnectivity::preparer() const {
    return [prepared = m_prepared, ahead = m_contactsAhead](const CADProject &rebuiltCopy) {
        ahead->refresh(rebuiltCopy.layers(), rebuiltCopy.viaLinks(), rebuiltCopy.componentInstances());
        auto engine = std::make_unique<IncrementalConnectivity>();
        engine->adoptReference(rebuiltCopy);
        if (!engine->m_valid)
            return;
        engine->prepareSpareList(true);
        engine->splitReferenceIslands();
        std::unique_ptr<IncrementalConnectivity> replaced;
        const QMutexLocker locker(&prepared->lock);
        replaced = std::move(prepared->engine);
        prepared->engine = std::move(engine);
    };
}

bool IncrementalConnectivity::adoptPrepared(const CADProject &project) {
    PerfTrace scope("electrical.incremental.adopt_prepared", 0.0);
    std::unique_ptr<IncrementalConnectivity> engine;
    {
        const QMutexLocker locker(&m_prepared->lock);
        engine = std::move(m_prepared->engine);
    }
    if (!engine || !engine->m_list.isSharedWith(project.electricalConnections()) ||
        engine->m_layers.size() != project.layers().size())
        return false;
    for (int i = 0; i < project.layers().size(); ++i) {
        if (engine->m_layers.at(i).id != project.layers().at(i).id())
            return false;
    }
    invalidate();
    std::shared_ptr<Prepared> prepared = m_prepared;
    std::shared_ptr<ConnectionChangeLog> changes = m_changes;
    std::shared_ptr<LayerContactsAhead> ahead = m_contactsAhead;
    *this = std::move(*engine);
    m_prepared = prepared;
    m_changes = changes;
    m_contactsAhead = ahead;
    // The copy's lists hold what the open project's lists hold: the open ones become the reference, so that an
    // untouched list is recognised as such.
    for (int i = 0; i < project.layers().size(); ++i) {
        const ProjectImage &layer = project.layers().at(i);
        LayerState &state = m_layers[i];
        state.traces = layer.traces();
        state.pads = layer.pads();
        state.vias = layer.vias();
        state.areasRead = layer.copperAreas();
    }
    m_links = project.viaLinks();
    m_instances = project.componentInstances();
    return true;
}

void IncrementalConnectivity::takePublishedLists(const CADProject &project) {
    if (!m_valid || project.layers().size() != m_layers.size())
        return;
    for (int i = 0; i < project.layers().size(); ++i) {
        const ProjectImage &layer = project.layers().at(i);
        LayerState &state = m_layers[i];
        const QList<CopperArea> &areas = layer.copperAreas();
        if (layer.id() != state.id || areas.isSharedWith(state.areasRead) || areas.size() != state.areas.size())
            continue;
        bool same = true;
        for (qsizetype j = 0; j < areas.size() && same; ++j) {
            const CopperArea &mine = state.areas.at(j);
            const CopperArea &theirs = areas.at(j);
            same = mine.id == theirs.id && mine.fill_cache == theirs.fill_cache &&
                   mine.fill_valid == theirs.fill_valid && mine.fill_signature == theirs.fill_signature &&
                   mine.outline == theirs.outline;
        }
        if (same)
            state.areasRead = areas;
    }
}

void IncrementalConnectivity::fillStats(RebuildStats &stats) const {
    stats = RebuildStats();
    stats.traceVia.synchronizedCadLayers = m_synchronizedCadLayers;
    stats.traceVia.commonVias = m_commonVias;
    for (const LayerState &layer : m_layers) {
        if (layer.kind != QLatin1String("CAD"))
            continue;
        stats.traceTrace.traces += layer.usableTraces;
        stats.traceCopperArea.traces += layer.usableTraces;
        stats.traceCopperArea.areas += layer.nonVoidAreas;
        stats.areaContacts.areas += layer.contactAreas;
        stats.traceComponentPad.componentPads += layer.componentPads;
    }
    stats.traceVia.connections = m_connections[size_t(Detector::TraceVia)];
    stats.traceVia.ambiguousTerminals = m_ambiguous[size_t(Detector::TraceVia)];
    stats.tracePad.connections = m_connections[size_t(Detector::TracePad)];
    stats.tracePad.ambiguousTerminals = m_ambiguous[size_t(Detector::TracePad)];
    stats.traceTrace.connections = m_connections[size_t(Detector::TraceTrace)];
    stats.traceTrace.segmentContacts = m_segmentPairs;
    stats.traceCopperArea.connections = m_connections[size_t(Detector::TraceArea)];
    stats.traceCopperArea.ambiguousTerminals = m_ambiguous[size_t(Detector::TraceArea)];
    stats.areaContacts.padContacts = m_areaKinds.padContacts;
    stats.areaContacts.viaContacts = m_areaKinds.viaContacts;
    stats.areaContacts.areaAreaContacts = m_areaKinds.areaAreaContacts;
    stats.areaContacts.componentPadContacts = m_areaKinds.componentPadContacts;
    stats.traceComponentPad.connections = m_connections[size_t(Detector::TraceComponentPad)];
    stats.traceComponentPad.ambiguousTerminals = m_ambiguous[size_t(Detector::TraceComponentPad)];
    stats.viaComponentPad.connections = m_connections[size_t(Detector::ViaComponentPad)];
    stats.connectionCount = int(m_list.size());
    stats.networkCount = m_componentCount;
    for (qint32 *networks : {&stats.traceVia.networks, &stats.tracePad.networks, &stats.traceTrace.networks,
                             &stats.traceCopperArea.networks, &stats.areaContacts.networks,
                             &stats.traceComponentPad.networks, &stats.viaComponentPad.networks})
        *networks = m_componentCount;
}

void IncrementalConnectivity::setComponent(int node, int component) {
    int &carried = m_nodes[size_t(node)].component;
    if (carried >= 0)
        --m_componentNodes[size_t(carried)];
    carried = component;
    if (component >= 0)
        ++m_componentNodes[size_t(component)];
}

void IncrementalConnectivity::nameComponents(const QList<int> &seeds, const TouchedNetworks &after,
                                             const std::vector<char> &addedEdge, std::vector<NamedEdge> *named) {
    const auto isAdded = [&addedEdge](int e) { return size_t(e) < addedEdge.size() && addedEdge[size_t(e)]; };
    QSet<int> touched;
    for (const int seed : seeds) {
        if (m_nodes[size_t(seed)].component >= 0)
            touched.insert(m_nodes[size_t(seed)].component);
    }
    // The networks one after another (they renumber the components): whether each may be one network of before
    // under its old name.
    struct Walked {
        size_t begin = 0; // in `members`
        size_t end = 0;
        bool mayKeep = false;
    };
    std::vector<Walked> walked;
    const std::vector<int> &members = after.nodes;
    // The components that nodes have left in this call: their node counts no longer tell their whole size. Every
    // one of them is numbered from before the call.
    std::vector<char> left(m_componentNodes.size(), 0);
    const auto leave = [this, &left](int node) {
        const int component = m_nodes[size_t(node)].component;
        if (component >= 0)
            left[size_t(component)] = 1;
    };
    for (size_t g = 0; g + 1 < after.begin.size(); ++g) {
        Walked network;
        network.begin = after.begin[g];
        network.end = after.begin[g + 1];
        if (after.isolated[g]) {
            const int node = members[network.begin];
            leave(node);
            setComponent(node, -1);
            continue;
        }
        const auto first = members.cbegin() + qsizetype(network.begin);
        const auto last = members.cbegin() + qsizetype(network.end);
        // The same objects as one network before (every member was of it and it had no others) make the same
        // network: its name stands, found on a record that stayed.
        const int was = m_nodes[size_t(*first)].component;
        network.mayKeep = was >= 0 && !left[size_t(was)] &&
                          m_componentNodes[size_t(was)] == int(network.end - network.begin) &&
                          std::all_of(first, last, [this, was](int n) { return m_nodes[size_t(n)].component == was; });
        const int component = m_nextComponent++;
        m_componentNodes.push_back(0);
        for (auto it = first; it != last; ++it) {
            leave(*it);
            setComponent(*it, component);
        }
        walked.push_back(network);
    }

    // Each network is named by its members alone, side by side: its id (unless it stands), and the records that take
    // it, in the order of its members and their edges.
    struct Naming {
        QString network;
        std::vector<NamedEdge> records;
    };
    std::vector<Naming> naming(walked.size());
    const auto name = [&](qsizetype w) {
        const Walked &network = walked[size_t(w)];
        const auto first = members.cbegin() + qsizetype(network.begin);
        const auto last = members.cbegin() + qsizetype(network.end);
        // The name a record of the list before gives the network of its first end.
        const auto nameBefore = [&]() -> std::optional<QString> {
            for (auto it = first; it != last; ++it) {
                for (const int e : m_nodes[size_t(*it)].edges) {
                    if (isAdded(e))
                        continue;
                    const qsizetype at = findRecord(m_list, m_edges[size_t(e)].id);
                    if (at < 0)
                        return std::nullopt;
                    return m_list.at(at).network_id;
                }
            }
            return std::nullopt;
        };
        Naming &result = naming[size_t(w)];
        std::optional<QString> before;
        if (network.mayKeep)
            before = nameBefore();
        bool renamed = true;
        if (network.mayKeep && before) {
            result.network = *before;
            renamed = false;
        } else {
            QStringList keys;
            keys.reserve(qsizetype(network.end - network.begin));
            for (auto it = first; it != last; ++it)
                keys.append(m_nodes[size_t(*it)].key);
            std::sort(keys.begin(), keys.end());
            result.network = networkIdFor(keys);
            // A network whose objects stayed the same keeps its name: only its new records need it. A record of the
            // list before tells.
            if (!network.mayKeep)
                before = nameBefore();
            renamed = !before || *before != result.network;
        }
        for (auto it = first; it != last; ++it) {
            for (const int e : m_nodes[size_t(*it)].edges) {
                if (m_ends[size_t(e)].a == *it && (renamed || isAdded(e)))
                    result.records.push_back({e, result.network});
            }
        }
    };
    // The largest networks are begun first, so that no helper is left with one at the end.
    std::vector<qsizetype> bySize(walked.size());
    std::iota(bySize.begin(), bySize.end(), qsizetype(0));
    std::stable_sort(bySize.begin(), bySize.end(), [&walked](qsizetype a, qsizetype b) {
        return walked[size_t(a)].end - walked[size_t(a)].begin > walked[size_t(b)].end - walked[size_t(b)].begin;
    });
    if (members.size() > 2048 && walked.size() > 1)
        SideBySide::forEach(qsizetype(bySize.size()), [&](qsizetype i) { name(bySize[size_t(i)]); });
    else
        for (size_t w = 0; w < walked.size(); ++w)
            name(qsizetype(w));
    size_t total = 0;
    for (const Naming &result : naming)
        total += result.records.size();
    named->reserve(named->size() + total);
    for (Naming &result : naming)
        std::move(result.records.begin(), result.records.end(), std::back_inserter(*named));
    m_componentCount += int(walked.size()) - int(touched.size());
}

bool IncrementalConnectivity::planeWorkPending(const CADProject &project) const {
    if (!m_valid)
        return false;
    const QList<ProjectImage> &layers = project.layers();
    QSet<QString> planeGroups;
    bool anyPlane = false;
    for (int i = 0; i < layers.size() && i < m_layers.size(); ++i) {
        const LayerState &state = m_layers.at(i);
        if (state.kind != QLatin1String("CAD"))
            continue;
        const bool plane = layers.at(i).copperAreas().isSharedWith(state.areasRead)
                               ? state.planeOrVoid
                               : state.planeOrVoid || hasPlaneOrVoid(layers.at(i).copperAreas());
        if (plane) {
            anyPlane = true;
            planeGroups.insert(state.group);
        }
    }
    if (!anyPlane)
        return false;
    // A VIA link is read by every plane of its group (a through VIA's recipe).
    if (!project.viaLinks().isSharedWith(m_links))
        return true;
    for (int i = 0; i < layers.size() && i < m_layers.size(); ++i) {
        const ProjectImage &layer = layers.at(i);
        const LayerState &state = m_layers.at(i);
        const bool same = layer.traces().isSharedWith(state.traces) && layer.pads().isSharedWith(state.pads) &&
                          layer.vias().isSharedWith(state.vias) && layer.copperAreas().isSharedWith(state.areasRead);
        if (same || state.kind != QLatin1String("CAD"))
            continue;
        if (state.planeOrVoid || hasPlaneOrVoid(layer.copperAreas()))
            return true;
        // A VIA is read by every plane of its synchronization group.
        if (!layer.vias().isSharedWith(state.vias) && planeGroups.contains(state.group))
            return true;
    }
    return false;
}

void IncrementalConnectivity::refillFromReference(CADProject &project) const {
    if (!planeWorkPending(project))
        return;
    QList<ProjectImage> &layers = project.layers();
    for (int i = 0; i < layers.size() && i < m_layers.size(); ++i) {
        const LayerState &state = m_layers.at(i);
        const QList<CopperArea> &areas = std::as_const(layers.at(i)).copperAreas();
        if (areas.isSharedWith(state.areasRead))
            continue;
        QList<CopperArea> taken;
        for (qsizetype j = 0; j < areas.size(); ++j) {
            const CopperArea &area = areas.at(j);
            if (j < state.areas.size() && j < state.fillsReadFrom.size() && state.areas.at(j).id == area.id &&
                area.fill_cache == state.fillsReadFrom.at(j) && state.areas.at(j).fill_cache != area.fill_cache &&
                area.sameStoredFields(state.areas.at(j))) {
                if (taken.isEmpty())
                    taken = areas;
                // Its own paths: the reference's copies stay its own.
                taken[j].copyFillStateFrom(state.areas.at(j));
                taken[j].fill_path = separatedPath(taken[j].fill_path);
                taken[j].precise_outline_path = separatedPath(taken[j].precise_outline_path);
            }
        }
        if (!taken.isEmpty())
            layers[i].setCopperAreas(taken);
    }
    // An edit of a few objects refills the planes at its own cost, which may then run beside the crowding check; many
    // objects added or removed (a paste, a layer cleared) are refilled after the check, as a full rebuild does.
    bool few = true;
    for (int i = 0; i < layers.size() && i < m_layers.size() && few; ++i) {
        const ProjectImage &layer = std::as_const(layers).at(i);
        const LayerState &state = m_layers.at(i);
        const auto near = [](qsizetype a, qsizetype b) { return std::abs(a - b) <= kMaximumTouchedObjects; };
        few = near(layer.traces().size(), state.traces.size()) && near(layer.pads().size(), state.pads.size()) &&
              near(layer.vias().size(), state.vias.size()) && near(layer.copperAreas().size(), state.areas.size());
    }
    if (few)
        refillFollowingCopperAreas(layers, project.viaLinks(), &project.componentInstances(), false,
                                   m_contactsAhead.get());
    else
        refillCopperAreas(layers, project.viaLinks(), &project.componentInstances(), false, nullptr,
                          m_contactsAhead.get());
}

namespace {

// The processor time the calling thread has used, in nanoseconds (wall time where the platform has no thread clock).
qint64 threadCpuNs() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
    static const QElapsedTimer wall = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return wall.nsecsElapsed();
}

} // namespace

IncrementalConnectivity::Outcome IncrementalConnectivity::update(CADProject &project, RebuildStats *stats,
                                                                 double budgetMs) {
    PerfTrace scope("electrical.incremental.update", 0.0);
    // The budget counts the work this thread has done, not the time it waited for a core: on a busy machine an
    // update that is cheap would otherwise be given up after it was done, and where it is followed would depend on
    // the load.
    const qint64 cpuStart = threadCpuNs();
    // Set below: an update that compares fewer objects than this is cheap whatever the machine, and is finished.
    bool budgetApplies = budgetMs >= 0.0;
    const auto overBudget = [&] { return budgetApplies && threadCpuNs() - cpuStart > qint64(budgetMs * 1e6); };
    const auto needsFull = [this] {
        invalidate();
        return Outcome::NeedsFullRebuild;
    };
    if (!m_valid && !adoptPrepared(project))
        return Outcome::NeedsFullRebuild;
    // The project holds the reference's records, or those of the update before when that update's copy was not
    // published (its results stand here: this update starts from them).
    if (project.electricalConnections().isSharedWith(m_list))
        releaseRecords(m_listBefore);
    else if (!project.electricalConnections().isSharedWith(m_listBefore))
        return needsFull();
    if (!project.componentInstances().isSharedWith(m_instances)) {
        if (project.componentInstances() != m_instances)
            return needsFull();
        // Equal lists that came apart (a copy detached on one side) are shared again, so that the next edit
        // tells them the same at once instead of comparing every placed component anew.
        m_instances = project.componentInstances();
    }
    if (project.layers().size() != m_layers.size())
        return needsFull();
    // The planes of the board keep their clearance around the holes: a moved hole is left to a full rebuild.
    bool anyPlane = false;
    for (int i = 0; i < project.layers().size() && !anyPlane; ++i) {
        const QList<CopperArea> &areas = project.layers().at(i).copperAreas();
        anyPlane = areas.isSharedWith(m_layers.at(i).areasRead) ? m_layers.at(i).planeOrVoid : hasPlaneOrVoid(areas);
    }
    for (int i = 0; i < project.layers().size() && anyPlane; ++i) {
        const QList<MechanicalHole> &holes = project.layers().at(i).mechanicalHoles();
        if (!holes.isSharedWith(m_layers.at(i).holes) && holes != m_layers.at(i).holes)
            return needsFull();
    }
    // The planes' refill is more than a frame's work: within a budget it is left to the caller's worker, and the
    // reference stays as it was.
    if (budgetMs >= 0.0 && planeWorkPending(project))
        return Outcome::Deferred;
    // The compare, the near filter and the new state each pass every object of the CAD layers the update compares:
    // where the cost per object so far says they take longer than the budget, the update is left to the worker before
    // it spends the budget (it would give up there all the same). Each edit so left lowers the estimate a little, so
    // that a machine that was busy for a while is tried again.
    qint64 objectsCompared = 0;
    if (budgetMs >= 0.0) {
        for (int i = 0; i < project.layers().size(); ++i) {
            const ProjectImage &layer = project.layers().at(i);
            const LayerState &state = m_layers.at(i);
            if (state.kind != QLatin1String("CAD") ||
                (layer.traces().isSharedWith(state.traces) && layer.pads().isSharedWith(state.pads) &&
                 layer.vias().isSharedWith(state.vias) && layer.copperAreas().isSharedWith(state.areasRead)))
                continue;
            objectsCompared += layer.traces().size() + layer.pads().size() + layer.vias().size();
        }
        if (double(objectsCompared) * m_msPerObject > budgetMs) {
            m_msPerObject *= 0.9;
            return Outcome::Deferred;
        }
    }
    // Learnt only from layers large enough that the update's fixed part (a few lookups, whatever the layer) is not
    // taken for a cost per object: one trace of a small layer would otherwise send every large one to the worker.
    constexpr qint64 kObjectsToLearnFrom = 4096;
    budgetApplies = budgetApplies && objectsCompared >= kObjectsToLearnFrom;
    const auto learnCost = [&] {
        if (budgetMs < 0.0 || objectsCompared < kObjectsToLearnFrom)
            return;
        const double rate = double(threadCpuNs() - cpuStart) / 1e6 / double(objectsCompared);
        m_msPerObject = 0.5 * (m_msPerObject + rate);
    };
    // The fills the project's areas have before the refill, for the next update to tell whether the project took
    // this one's.
    QList<QList<std::shared_ptr<const CopperFillCache>>> readFrom;
    for (const ProjectImage &layer : std::as_const(project).layers()) {
        readFrom.append(QList<std::shared_ptr<const CopperFillCache>>());
        for (const CopperArea &area : layer.copperAreas())
            readFrom.last().append(area.fill_cache);
    }
    {
        PerfTrace refill("electrical.incremental.refill", 0.0);
        refillFromReference(project);
    }
    const CADProject &current = project;
    const QList<ProjectImage> &layers = current.layers();

    std::optional<PerfTrace> phase;
    phase.emplace("electrical.incremental.compare", 0.0);
    // The layers the commit marked and, as a safeguard, any layer holding a list the reference does not.
    struct LayerEdit {
        int index = -1;
        ListChange<CADTrace> traces;
        ListChange<CADPad> pads;
        ListChange<CADVia> vias;
        ListChange<CopperArea> areas;
        QList<CopperArea> ownAreas; // the layer's areas as the reference will read them
        // The reference's boxes, taken from it and patched to the layer's lists; given back as they were when the
        // update gives up within its budget.
        NearBoxes near;
        std::array<NearBoxPatch, 3> nearPatches; // traces, pads, VIAs
    };
    QList<LayerEdit> edits;
    // The reference's layer states, whose boxes the compares take (each its own layer's, side by side on the worker).
    LayerState *const states = m_layers.data();
    // An update that gives up within its budget leaves the reference as it was.
    const auto giveUp = [&](bool learn = true) {
        if (learn)
            learnCost();
        for (LayerEdit &edit : edits) {
            NearBoxes &near = states[edit.index].near;
            near.traces = std::move(edit.near.traces);
            near.pads = std::move(edit.near.pads);
            near.vias = std::move(edit.near.vias);
            unpatchNearBoxes(near.traces, edit.nearPatches[0]);
            unpatchNearBoxes(near.pads, edit.nearPatches[1]);
            unpatchNearBoxes(near.vias, edit.nearPatches[2]);
        }
        return Outcome::Deferred;
    };
    int touched = 0;
    // On the GUI thread the areas the reference was read from may be read too (the window reads them as well):
    // areas compared with them share their unchanged paths, where the reference's own copies would have every
    // path compared element by element.
    const bool readSources = QThread::currentThread() == QCoreApplication::instance()->thread();
    // What changed in a CAD layer's lists; a list the engine cannot follow leaves a list change not ok.
    const auto compareLayer = [&](int i) {
        const ProjectImage &layer = layers.at(i);
        const LayerState &state = m_layers.at(i);
        LayerEdit edit;
        edit.index = i;
        edit.vias = compareLists(state.vias, layer.vias(), kMaximumTouchedObjects);
        if (!edit.vias.ok)
            return edit;
        edit.traces = compareLists(state.traces, layer.traces(), kMaximumTouchedObjects);
        edit.pads = compareLists(state.pads, layer.pads(), kMaximumTouchedObjects);
        const bool readAreas = readSources && state.areasRead.size() == state.areas.size();
        edit.areas =
            compareLists(readAreas ? state.areasRead : state.areas, layer.copperAreas(), kMaximumTouchedObjects);
        if (!edit.traces.ok || !edit.pads.ok || !edit.areas.ok)
            return edit;
        edit.ownAreas =
            layer.copperAreas().isSharedWith(state.areasRead)
                ? state.areas
                : ownAreaCopies(layer.copperAreas(), &state.areas, readAreas ? &state.areasRead : nullptr, &edit.areas);
        edit.near = std::move(states[i].near);
        const double tol = defaultContactTolerance(layer);
        const auto boxOf = [&layer, tol](const auto &object) { return nearBox(layer, object, tol); };
        edit.nearPatches[0] = patchNearBoxes(edit.near.traces, layer.traces(), edit.traces, boxOf);
        edit.nearPatches[1] = patchNearBoxes(edit.near.pads, layer.pads(), edit.pads, boxOf);
        edit.nearPatches[2] = patchNearBoxes(edit.near.vias, layer.vias(), edit.vias, boxOf);
        return edit;
    };
    // Takes a layer's compare in layer order; false when the update cannot follow it.
    const auto takeEdit = [&](LayerEdit &edit) {
        if (!edit.vias.ok || !edit.traces.ok || !edit.pads.ok || !edit.areas.ok)
            return false;
        touched += int(edit.traces.added.size() + edit.traces.removed.size() + edit.pads.added.size() +
                       edit.pads.removed.size() + edit.vias.added.size() + edit.vias.removed.size() +
                       edit.areas.added.size() + edit.areas.removed.size());
        if (touched > 2 * kMaximumTouchedObjects)
            return false;
        edits.append(std::move(edit));
        return true;
    };
    QList<int> toCompare;
    for (int i = 0; i < layers.size(); ++i) {
        if (overBudget())
            return giveUp();
        const ProjectImage &layer = layers.at(i);
        const LayerState &state = m_layers.at(i);
        if (layer.id() != state.id || connectivityKind(layer) != state.kind ||
            layer.millimetersPerPixel() != state.millimetersPerPixel ||
            layer.directionalCalibrationTransform() != state.calibration ||
            layer.hasSynchronizationGroup() != state.synchronized || layer.synchronizationGroupId() != state.group)
            return needsFull();
        const bool same = layer.traces().isSharedWith(state.traces) && layer.pads().isSharedWith(state.pads) &&
                          layer.vias().isSharedWith(state.vias) && layer.copperAreas().isSharedWith(state.areasRead);
        if (same)
            continue;
        if (state.kind != QLatin1String("CAD")) {
            m_layers[i] = captureLayer(layer);
            continue;
        }
        if (usesCalibratedPlane(layer))
            return needsFull();
        // Without a budget (on the worker) the layers are compared side by side below: each compare reads its own
        // layer and the reference's state of it.
        if (budgetMs < 0.0) {
            toCompare.append(i);
            continue;
        }
        LayerEdit edit = compareLayer(i);
        if (!takeEdit(edit))
            return needsFull();
    }
    if (!toCompare.isEmpty()) {
        std::vector<LayerEdit> compared(size_t(toCompare.size()));
        SideBySide::forEach(toCompare.size(),
                            [&](qsizetype k) { compared[size_t(k)] = compareLayer(toCompare.at(k)); });
        for (LayerEdit &edit : compared) {
            if (!takeEdit(edit))
                return needsFull();
        }
    }
    m_dirtyLayers.clear();

    // A VIA whose link becomes or stops being common to several layers renames its contacts on every layer;
    // a link carried twice on one layer names one node from two places. Both are left to a full rebuild.
    const QSet<QString> &commonBefore = m_commonKeys;
    QSet<QString> commonKeys = m_commonKeys;
    QHash<QString, QHash<QString, int>> linkDelta; // VIA link key -> layer id -> VIAs added less removed
    for (const LayerEdit &edit : std::as_const(edits)) {
        const ProjectImage &layer = layers.at(edit.index);
        if (!layer.hasSynchronizationGroup())
            continue;
        for (const CADVia &via : edit.vias.removed) {
            if (!via.inter_layer_link_id.isEmpty())
                --linkDelta[viaLinkKey(layer, via)][layer.id()];
        }
        for (const CADVia &via : edit.vias.added) {
            if (!via.inter_layer_link_id.isEmpty())
                ++linkDelta[viaLinkKey(layer, via)][layer.id()];
        }
    }
    for (auto it = linkDelta.cbegin(); it != linkDelta.cend(); ++it) {
        const QHash<QString, int> before = m_linkLayers.value(it.key());
        QHash<QString, int> after = before;
        for (auto d = it.value().cbegin(); d != it.value().cend(); ++d) {
            const int n = after.value(d.key(), 0) + d.value();
            if (n == 0)
                after.remove(d.key());
            else
                after.insert(d.key(), n);
        }
        for (const QHash<QString, int> *counts : {&before, static_cast<const QHash<QString, int> *>(&after)}) {
            for (const int n : *counts) {
                if (n > 1)
                    return needsFull();
            }
        }
        if ((before.size() >= 2) == (after.size() >= 2))
            continue;
        // A link that comes on two or more layers at once (a through VIA placed) or leaves them all at once (one
        // deleted) names only VIAs the edit touched; a VIA that stays would be named anew on every layer.
        if (!before.isEmpty() && !after.isEmpty())
            return needsFull();
        if (after.size() >= 2)
            commonKeys.insert(it.key());
        else
            commonKeys.remove(it.key());
    }

    if (overBudget())
        return giveUp();
    phase.emplace("electrical.incremental.search", 0.0);
    // What every layer's edit takes away and brings.
    QSet<int> removedEdges;
    QHash<QString, ElectricalConnection> found;
    std::array<bool, kDetectorCount> detectorChanged{};
    ScanInputs baseInputs;
    baseInputs.tolerance = -1.0;
    baseInputs.commonViaKeys = commonKeys;
    // Without a budget (on the worker) the islands of the edited layers (a VIA reaches every plane of its group) are
    // split side by side first; each layer's split reads that layer alone.
    QHash<QString, std::shared_ptr<const LayerIslands>> islandsHeldBefore;
    if (budgetMs < 0.0 && edits.size() > 1) {
        PerfTrace islandTrace("electrical.incremental.islands", 0.0);
        QStringList ids;
        QList<QList<CopperArea>> areaLists;
        for (const LayerEdit &edit : std::as_const(edits)) {
            ids.append(layers.at(edit.index).id());
            areaLists.append(edit.ownAreas);
        }
        if (QSet<QString>(ids.cbegin(), ids.cend()).size() == ids.size()) {
            const QList<std::shared_ptr<const LayerIslands>> before = m_islands.islandsOfLayers(ids, areaLists);
            for (qsizetype i = 0; i < ids.size(); ++i)
                islandsHeldBefore.insert(ids.at(i), before.at(i));
        }
    }
    // The islands each edited layer is searched with, taken in layer order (the cache is the engine's).
    std::vector<std::shared_ptr<const LayerIslands>> islandsBeforeOf(size_t(edits.size()));
    std::vector<std::shared_ptr<const LayerIslands>> islandsOfEdit(size_t(edits.size()));
    for (qsizetype k = 0; k < edits.size(); ++k) {
        const QString &layerId = layers.at(edits.at(k).index).id();
        const auto heldBefore = islandsHeldBefore.constFind(layerId);
        islandsBeforeOf[size_t(k)] =
            heldBefore != islandsHeldBefore.cend() ? heldBefore.value() : m_islands.held(layerId);
        PerfTrace islandTrace("electrical.incremental.islands", 0.0);
        islandsOfEdit[size_t(k)] = m_islands.islandsOf(layerId, edits.at(k).ownAreas, budgetMs < 0.0);
    }
    // What one layer's edit takes away (edges of the reference) and brings (the records found, in the order found).
    // A layer's search reads the engine and its own layer only, so that the layers of a group can be searched side
    // by side.
    struct LayerSearch {
        QSet<int> removedEdges;
        QList<ElectricalConnection> found;
    };
    const auto searchLayer = [&](qsizetype k) {
        LayerSearch result;
        const LayerEdit &edit = edits.at(k);
        const ProjectImage &layer = layers.at(edit.index);
        const QString &layerId = layer.id();
        const double tol = defaultContactTolerance(layer);
        ScanInputs inputs = baseInputs;
        QSet<QString> foundIds;

        QSet<QString> traceIds, padIds, viaIds, linkIds, areaIds;
        QList<QRectF> near;
        const auto traceBox = [&](const CADTrace &trace) { return nearBox(layer, trace, tol); };
        const auto padBox = [&](const CADPad &pad) { return nearBox(layer, pad, tol); };
        // The layer has no directional calibration here: a VIA's outline is its circle.
        const auto viaBox = [&](const CADVia &via) { return nearBox(layer, via, tol); };
        const auto areaBox = [&](const CopperArea &area) { return grown(copperAreaPath(area).boundingRect(), tol); };
        for (const auto *list : {&edit.traces.removed, &edit.traces.added}) {
            for (const CADTrace &trace : *list) {
                traceIds.insert(trace.id);
                near.append(traceBox(trace));
            }
        }
        for (const auto *list : {&edit.pads.removed, &edit.pads.added}) {
            for (const CADPad &pad : *list) {
                padIds.insert(pad.id);
                near.append(padBox(pad));
            }
        }
        // A removed VIA was named as the list before named it, an added one as the list after does.
        for (const auto &[list, keys] :
             {std::pair{&edit.vias.removed, &commonBefore}, std::pair{&edit.vias.added, &std::as_const(commonKeys)}}) {
            for (const CADVia &via : *list) {
                const ViaEnd end = viaEndOf(layer, via, *keys);
                (end.layerId.isEmpty() ? linkIds : viaIds).insert(end.objectId);
                viaIds.insert(via.id);
                near.append(viaBox(via));
            }
        }

        // Areas whose record changed are touched whole; an area whose fill alone changed (the refill followed the
        // edit) has its contacts found again only where its copper changed, or whole where its islands did.
        QHash<QString, const CopperArea *> removedAreas;
        for (const CopperArea &area : edit.areas.removed)
            removedAreas.insert(area.id, &area);
        QHash<QString, std::pair<const CopperArea *, const CopperArea *>> refilled; // id -> before, after
        for (const CopperArea &area : edit.areas.added) {
            const CopperArea *before = removedAreas.value(area.id, nullptr);
            if (before && before->sameStoredFields(area))
                refilled.insert(area.id, {before, &area});
        }
        for (const auto *list : {&edit.areas.removed, &edit.areas.added}) {
            for (const CopperArea &area : *list) {
                if (refilled.contains(area.id))
                    continue;
                areaIds.insert(area.id);
                near.append(areaBox(area));
            }
        }
        const std::shared_ptr<const LayerIslands> &islandsBefore = islandsBeforeOf[size_t(k)];
        const std::shared_ptr<const LayerIslands> &islands = islandsOfEdit[size_t(k)];
        struct Refill {
            QList<QRectF> dirty;        // layer pixels, grown by the contact reach
            QSet<QString> wholeIslands; // islands whose key or box changed: all their contacts are found again
        };
        QHash<QString, Refill> refills;     // by area id
        QHash<QString, QRectF> islandBoxes; // island key -> box, before and after
        for (auto it = refilled.cbegin(); it != refilled.cend(); ++it) {
            const CopperArea &before = *it.value().first;
            const CopperArea &after = *it.value().second;
            const QList<QRectF> changedMm = changedCopperBoxes(before, after);
            const LayerIslands::Area *was = islandsOfArea(islandsBefore.get(), m_layers.at(edit.index).areas, before);
            const LayerIslands::Area *now = islandsOfArea(islands.get(), layer.copperAreas(), after);
            if (changedMm.size() == 1 && !changedMm.first().isValid()) {
                // The copper cannot be compared piece by piece: the area is touched whole. An area that pours no
                // copper now (its fill failed) has no contact left: its old ones go with its islands, and no object is
                // searched for it (the objects near the copper it poured are as they were, and a plane's copper reaches
                // every object of its layer).
                areaIds.insert(after.id);
                if (!copperAreaPath(after).isEmpty()) {
                    near.append(areaBox(before));
                    near.append(areaBox(after));
                }
                continue;
            }
            Refill refill;
            const QTransform toPixels = layer.pixelToMillimeterTransform().inverted();
            for (const QRectF &box : changedMm) {
                refill.dirty.append(grown(toPixels.mapRect(box), tol));
                near.append(refill.dirty.last());
            }
            QHash<QString, QRectF> boxesBefore;
            if (was) {
                for (qsizetype k = 0; k < was->islands.size(); ++k) {
                    boxesBefore.insert(was->islands.key(k), was->boxes.at(k));
                    islandBoxes.insert(was->islands.key(k), was->boxes.at(k));
                }
            }
            QSet<QString> keysAfter;
            if (now) {
                for (qsizetype k = 0; k < now->islands.size(); ++k) {
                    const QString &key = now->islands.key(k);
                    keysAfter.insert(key);
                    const auto old = boxesBefore.constFind(key);
                    if (old == boxesBefore.cend() || *old != now->boxes.at(k)) {
                        refill.wholeIslands.insert(key);
                        near.append(grown(now->boxes.at(k), tol));
                    }
                    islandBoxes.insert(key, now->boxes.at(k));
                }
            }
            for (auto old = boxesBefore.cbegin(); old != boxesBefore.cend(); ++old) {
                if (!keysAfter.contains(old.key())) {
                    refill.wholeIslands.insert(old.key());
                    near.append(grown(old.value(), tol));
                }
            }
            // A refill that changed no copper (its cache or signature renewed) changes no contact.
            if (!refill.dirty.isEmpty() || !refill.wholeIslands.isEmpty())
                refills.insert(after.id, refill);
        }
        // The islands of the layer's other areas, which a refilled area's copper may reach, and every area's island
        // keys as records name them.
        QHash<QString, QStringList> islandKeysOfArea; // area id -> object keys of its islands
        if (!refills.isEmpty() && islands) {
            for (qsizetype a = 0; a < islands->areas.size(); ++a) {
                const LayerIslands::Area &entry = islands->byArea[size_t(a)];
                QStringList &keys = islandKeysOfArea[islands->areas.at(a).id];
                for (qsizetype k = 0; k < entry.islands.size(); ++k) {
                    if (!islandBoxes.contains(entry.islands.key(k)))
                        islandBoxes.insert(entry.islands.key(k), entry.boxes.at(k));
                    keys.append(objectKey(ObjectKind::CopperArea, layerId, entry.islands.key(k)));
                }
            }
        }
        // The objects near where a refilled area's copper changed, by the key that names them in a record.
        QHash<QString, QSet<QString>> nearRefill; // area id -> object keys
        if (!refills.isEmpty()) {
            const auto meetsOne = [](const QRectF &box, const QRectF &d) {
                return !isFiniteBox(box) || !isFiniteBox(d) ||
                       (box.left() <= d.right() && d.left() <= box.right() && box.top() <= d.bottom() &&
                        d.top() <= box.bottom());
            };
            for (auto it = refills.cbegin(); it != refills.cend(); ++it) {
                QSet<QString> &keys = nearRefill[it.key()];
                const QList<QRectF> &dirty = it.value().dirty;
                if (dirty.isEmpty())
                    continue;
                // A refill that changed the copper in many places (a hole taken out of a plane regroups its cut-outs
                // around it) is met through a grid of its boxes, every object of the layer being asked; the grid
                // only narrows, the test is the plain one.
                std::optional<UniformGrid> dirtyGrid;
                if (dirty.size() > 16)
                    dirtyGrid.emplace(dirty);
                UniformGrid::Scratch dirtyScratch;
                const auto meets = [&](const QRectF &box, const QList<QRectF> &boxes) {
                    if (!dirtyGrid)
                        return std::any_of(boxes.cbegin(), boxes.cend(),
                                           [&](const QRectF &d) { return meetsOne(box, d); });
                    return !dirtyGrid->visitCandidates(box, dirtyScratch,
                                                       [&](int d) { return !meetsOne(box, boxes.at(d)); });
                };
                for (qsizetype i = 0; i < layer.traces().size(); ++i) {
                    if (meets(edit.near.traces.at(i), dirty))
                        keys.insert(objectKey(ObjectKind::Trace, layerId, layer.traces().at(i).id));
                }
                for (qsizetype i = 0; i < layer.pads().size(); ++i) {
                    if (meets(edit.near.pads.at(i), dirty))
                        keys.insert(objectKey(ObjectKind::Pad, layerId, layer.pads().at(i).id));
                }
                for (qsizetype i = 0; i < layer.vias().size(); ++i) {
                    if (!meets(edit.near.vias.at(i), dirty))
                        continue;
                    const ViaEnd end = viaEndOf(layer, layer.vias().at(i), commonKeys);
                    keys.insert(objectKey(ObjectKind::Via, end.layerId, end.objectId));
                }
                for (const FootprintPadBox &pad : m_layers.at(edit.index).footprintPadBoxes) {
                    if (!meets(pad.box, dirty))
                        continue;
                    const ComponentLibrary::ComponentInstance &instance = m_instances.at(pad.instance);
                    keys.insert(objectKey(
                        ObjectKind::ComponentPad, layerId,
                        makeComponentPadId(instance.id, instance.definition_snapshot.footprint.pads.at(pad.pad).id)));
                }
                for (auto island = islandBoxes.cbegin(); island != islandBoxes.cend(); ++island) {
                    if (meets(grown(island.value(), tol), dirty))
                        keys.insert(objectKey(ObjectKind::CopperArea, layerId, island.key()));
                }
            }
        }
        // A record between an island of a refilled area and another object is the refill's when the island is one
        // of those found again whole, or the other object lies near where the copper changed.
        const auto refillsPair = [&](const QString &islandKey, const QString &otherKey) {
            const QString area = areaIdOfIslandKey(islandKey);
            const auto refill = refills.constFind(area.isEmpty() ? islandKey : area);
            if (refill == refills.cend())
                return false;
            return refill->wholeIslands.contains(islandKey) || nearRefill.value(refill.key()).contains(otherKey);
        };
        const auto dirtyEnd = [&](ObjectKind type, const QString &endLayer, const QString &objectId) {
            if (endLayer.isEmpty())
                return type == ObjectKind::Via && linkIds.contains(objectId);
            if (endLayer != layerId)
                return false;
            if (type == ObjectKind::Trace)
                return traceIds.contains(objectId);
            if (type == ObjectKind::Pad)
                return padIds.contains(objectId);
            if (type == ObjectKind::Via)
                return viaIds.contains(objectId);
            if (type == ObjectKind::CopperArea) {
                const QString area = areaIdOfIslandKey(objectId);
                return areaIds.contains(area.isEmpty() ? objectId : area);
            }
            return false;
        };

        // The old contacts of the touched objects on this layer.
        QList<int> nodes;
        for (const QString &id : std::as_const(traceIds))
            nodes.append(findNode(ObjectKind::Trace, layerId, id));
        for (const QString &id : std::as_const(padIds))
            nodes.append(findNode(ObjectKind::Pad, layerId, id));
        for (const QString &id : std::as_const(viaIds))
            nodes.append(findNode(ObjectKind::Via, layerId, id));
        for (const QString &id : std::as_const(linkIds))
            nodes.append(findNode(ObjectKind::Via, QString(), id));
        for (const QString &id : std::as_const(areaIds))
            nodes.append(m_islandNodes.value(layerId + kKeySeparator + id));
        for (const int n : std::as_const(nodes)) {
            if (n < 0)
                continue;
            const bool link = m_nodes[size_t(n)].layerId.isEmpty();
            for (const int e : m_nodes[size_t(n)].edges) {
                const Edge &edge = m_edges[size_t(e)];
                const int other = edge.a == n ? edge.b : edge.a;
                // Records of kinds no detector owns stay as they are.
                if (edge.detector >= 0 && (!link || m_nodes[size_t(other)].layerId == layerId))
                    result.removedEdges.insert(e);
            }
        }
        for (auto refill = refills.cbegin(); refill != refills.cend(); ++refill) {
            for (const int n : m_islandNodes.value(layerId + kKeySeparator + refill.key())) {
                const QString islandKey = m_nodes[size_t(n)].key.section(kKeySeparator, 2);
                for (const int e : m_nodes[size_t(n)].edges) {
                    const Edge &edge = m_edges[size_t(e)];
                    const int other = edge.a == n ? edge.b : edge.a;
                    if (edge.detector >= 0 && refillsPair(islandKey, m_nodes[size_t(other)].key))
                        result.removedEdges.insert(e);
                }
            }
        }

        // The objects that may touch a touched object: their boxes, grown by their own reach, meet one of the
        // touched objects' grown boxes.
        const UniformGrid nearGrid(near);
        UniformGrid::Scratch scratch;
        // The extent of the few touched boxes (when all are finite): a finite box that lies wholly beside it meets
        // none of them.
        const bool allFinite = std::all_of(near.cbegin(), near.cend(), [](const QRectF &n) { return isFiniteBox(n); });
        double minLeft = std::numeric_limits<double>::infinity(), maxRight = -minLeft;
        double minTop = minLeft, maxBottom = -minLeft;
        for (const QRectF &n : std::as_const(near)) {
            minLeft = std::min(minLeft, n.left());
            maxRight = std::max(maxRight, n.right());
            minTop = std::min(minTop, n.top());
            maxBottom = std::max(maxBottom, n.bottom());
        }
        const auto isNear = [&](const QRectF &box) {
            if (near.size() > 16)
                return !nearGrid.candidates(box, scratch).isEmpty();
            if (!isFiniteBox(box))
                return true;
            if (allFinite &&
                (box.left() > maxRight || box.right() < minLeft || box.top() > maxBottom || box.bottom() < minTop))
                return false;
            return std::any_of(near.cbegin(), near.cend(), [&box](const QRectF &n) {
                return !isFiniteBox(n) || (box.left() <= n.right() && n.left() <= box.right() &&
                                           box.top() <= n.bottom() && n.top() <= box.bottom());
            });
        };
        ProjectImage mini = layer;
        // The boxes of the objects that stayed were kept from the reference. The objects of the layer the edit touched
        // are those of its changed span and those changed in place before or after it (a list's ids are its own: a
        // touched id names no other object of the list), taken whether near or not.
        const auto nearOnes = [&isNear](const auto &objects, const QList<QRectF> &boxes, const auto &change) {
            std::vector<qsizetype> changedAt(change.changedAt.cbegin(), change.changedAt.cend());
            std::sort(changedAt.begin(), changedAt.end());
            const qsizetype spanEnd = objects.size() - change.tail;
            std::remove_cvref_t<decltype(objects)> result;
            auto nextChanged = changedAt.cbegin();
            for (qsizetype i = 0; i < objects.size(); ++i) {
                bool touched = i >= change.head && i < spanEnd;
                if (nextChanged != changedAt.cend() && *nextChanged == i) {
                    touched = true;
                    ++nextChanged;
                }
                if (touched || isNear(boxes.at(i)))
                    result.append(objects.at(i));
            }
            return result;
        };
        const QList<CADTrace> traces = nearOnes(layer.traces(), edit.near.traces, edit.traces);
        const QList<CADPad> pads = nearOnes(layer.pads(), edit.near.pads, edit.pads);
        const QList<CADVia> vias = nearOnes(layer.vias(), edit.near.vias, edit.vias);
        mini.setTraces(traces);
        mini.setPads(pads);
        mini.setVias(vias);
        // The footprint pads near: their boxes were placed once, with the reference.
        QList<ComponentLibrary::ComponentInstance> instances;
        {
            const QList<FootprintPadBox> &boxes = m_layers.at(edit.index).footprintPadBoxes;
            int instanceIndex = -1;
            for (const FootprintPadBox &pad : boxes) {
                if (!isNear(pad.box))
                    continue;
                const ComponentLibrary::ComponentInstance &instance = m_instances.at(pad.instance);
                if (pad.instance != instanceIndex) {
                    instanceIndex = pad.instance;
                    instances.append(instance);
                    instances.last().definition_snapshot.footprint.pads.clear();
                }
                instances.last().definition_snapshot.footprint.pads.append(
                    instance.definition_snapshot.footprint.pads.at(pad.pad));
            }
        }
        inputs.instances = &instances;
        inputs.holdFootprintPads = false;
        // A pair of areas is searched again when one is touched whole, or one's refill changed its copper near the
        // other's islands (or changed its islands).
        const auto refillReaches = [&](const QString &area, const QString &other) {
            const auto refill = refills.constFind(area);
            if (refill == refills.cend())
                return false;
            if (!refill->wholeIslands.isEmpty())
                return true;
            const auto keys = nearRefill.constFind(area);
            if (keys == nearRefill.cend())
                return false;
            const QStringList otherKeys = islandKeysOfArea.value(other);
            return std::any_of(otherKeys.cbegin(), otherKeys.cend(),
                               [&](const QString &key) { return keys->contains(key); });
        };
        inputs.areaPairWanted = [&areaIds, &refillReaches](const QString &a, const QString &b) {
            return areaIds.contains(a) || areaIds.contains(b) || refillReaches(a, b) || refillReaches(b, a);
        };

        // The detectors' own scans over the touched objects and their neighbours; only contacts of a touched
        // object, or the refill's, are taken.
        const std::unique_ptr<LayerScan> scans[] = {
            traceViaScan(mini, inputs),
            tracePadScan(mini, inputs),
            traceTraceScan(mini, inputs),
            traceAreaScan(mini, inputs, islands),
            areaContactScan(mini, inputs, islands),
            traceComponentPadScan(mini, inputs),
            viaComponentPadScan(mini, inputs),
        };
        for (const std::unique_ptr<LayerScan> &scan : scans) {
            if (!scan)
                continue;
            FoundRecords records;
            scan->run(0, scan->probeCount(), records);
            for (const ElectricalConnection &record : std::as_const(records.records)) {
                if (!isCompleteConnection(record) || foundIds.contains(record.id))
                    continue;
                const QString firstKey = objectKey(record.first);
                const QString secondKey = objectKey(record.second);
                if (dirtyEnd(record.first.kind, record.first.layerId, record.first.objectId) ||
                    dirtyEnd(record.second.kind, record.second.layerId, record.second.objectId) ||
                    (record.first.kind == ObjectKind::CopperArea && record.first.layerId == layerId &&
                     refillsPair(record.first.objectId, secondKey)) ||
                    (record.second.kind == ObjectKind::CopperArea && record.second.layerId == layerId &&
                     refillsPair(record.second.objectId, firstKey))) {
                    foundIds.insert(record.id);
                    result.found.append(record);
                }
            }
        }
        return result;
    };
    std::vector<LayerSearch> searched(size_t(edits.size()));
    if (budgetMs < 0.0 && edits.size() > 1) {
        SideBySide::forEach(edits.size(), [&](qsizetype k) { searched[size_t(k)] = searchLayer(k); });
    } else {
        for (qsizetype k = 0; k < edits.size(); ++k) {
            if (overBudget())
                return giveUp();
            searched[size_t(k)] = searchLayer(k);
        }
    }
    // In layer order: a record two layers find is the first one's.
    for (LayerSearch &layerSearch : searched) {
        removedEdges.unite(layerSearch.removedEdges);
        for (ElectricalConnection &record : layerSearch.found) {
            if (!found.contains(record.id))
                found.insert(record.id, std::move(record));
        }
    }

    if (overBudget())
        return giveUp();
    learnCost();
    phase.emplace("electrical.incremental.networks", 0.0);
    // Contacts found again as they were stay; the rest are the change. Only a record found again is looked up here;
    // where the other records of the edges taken out stand in the list is found with the renamed ones, in the one
    // pass over the list that renames them.
    QList<int> removed;
    // Aligned with `removed`: where its record stands in the list (-1: nowhere, kPlaceUnknown: not looked up yet).
    std::vector<qsizetype> removedAt;
    for (const int e : std::as_const(removedEdges)) {
        const Edge &edge = m_edges[size_t(e)];
        qsizetype at = kPlaceUnknown;
        const auto again = found.constFind(edge.id);
        if (again != found.constEnd()) {
            at = findRecord(m_list, edge.id);
            if (at >= 0 && sameRecordFields(m_list.at(at), again.value())) {
                found.remove(edge.id);
                continue;
            }
        }
        removed.append(e);
        removedAt.push_back(at);
    }
    QList<ElectricalConnection> added = found.values();
    std::sort(added.begin(), added.end(), idLess);
    for (const ElectricalConnection &record : std::as_const(added)) {
        const auto existing = m_edgeOfId.constFind(record.id);
        if (existing != m_edgeOfId.constEnd() && !removedEdges.contains(existing.value()))
            return needsFull();
    }
    for (const int e : std::as_const(removed))
        detectorChanged[size_t(m_edges[size_t(e)].detector)] = true;
    for (const ElectricalConnection &record : std::as_const(added))
        detectorChanged[size_t(detectorOfKind(record.kind))] = true;

    // The phases after this one run to their end once begun. They cost about what the networks the change touches
    // hold (walked to count the networks after each detector and to name them again, every record of a renamed one
    // named anew: some thirty times a record's move per node) and the records the splice moves (those after the first
    // change). Within a budget an update whose estimate takes it past the budget is left to the worker here, while
    // the reference still stands.
    constexpr qint64 kNodeWork = 30;
    qint64 listWork = 0;
    qint64 listCpuStart = -1;
    if (budgetApplies) {
        QSet<int> components;
        const auto countComponent = [&](int node) {
            const int component = node >= 0 ? m_nodes[size_t(node)].component : -1;
            if (component >= 0 && !components.contains(component)) {
                components.insert(component);
                listWork += kNodeWork * m_componentNodes[size_t(component)];
            }
        };
        qsizetype firstChange = m_list.size();
        for (qsizetype i = 0; i < removed.size(); ++i) {
            const int e = removed.at(i);
            countComponent(m_edges[size_t(e)].a);
            countComponent(m_edges[size_t(e)].b);
            qsizetype &at = removedAt[size_t(i)];
            if (at == kPlaceUnknown)
                at = findRecord(m_list, m_edges[size_t(e)].id);
            if (at >= 0)
                firstChange = std::min(firstChange, at);
        }
        for (const ElectricalConnection &record : std::as_const(added)) {
            countComponent(findNode(record.first.kind, record.first.layerId, record.first.objectId));
            countComponent(findNode(record.second.kind, record.second.layerId, record.second.objectId));
            firstChange =
                std::min(firstChange,
                         qsizetype(std::lower_bound(m_list.cbegin(), m_list.cend(), record, idLess) - m_list.cbegin()));
        }
        listWork += m_list.size() - firstChange;
        if (double(threadCpuNs() - cpuStart) / 1e6 + double(listWork) * m_msPerListWork > budgetMs) {
            m_msPerListWork *= 0.9;
            return giveUp(false);
        }
        listCpuStart = threadCpuNs();
    }

    // The network count after each detector, as the detectors one after another leave the list. Within the networks
    // the changes touch, the pieces that stay joined through every detector (by the edges no change takes out) are
    // found in one walk; each detector's count then joins those pieces by the changed edges its list holds: the
    // removed ones of later detectors and the added ones of the detectors so far.
    std::array<qint32, kDetectorCount> stageNetworks{};
    struct AddedEdge {
        int a = -1;
        int b = -1;
        int detector = -1;
    };
    std::vector<AddedEdge> addedEdges;
    // The pieces' nodes, piece after piece, and where each piece begins; whether it holds an edge that stays.
    std::vector<int> pieceNodes;
    std::vector<size_t> pieceBegin;
    std::vector<char> pieceHasEdge;
    {
        addedEdges.reserve(size_t(added.size()));
        // The nodes of their ends as the edges made of them below take them.
        for (const ElectricalConnection &record : std::as_const(added)) {
            const int a =
                nodeOfKey(firstObjectKey(record), record.first.kind, record.first.layerId, record.first.objectId);
            const int b =
                nodeOfKey(secondObjectKey(record), record.second.kind, record.second.layerId, record.second.objectId);
            addedEdges.push_back({a, b, detectorOfKind(record.kind)});
        }
        if (m_visit.size() < m_nodes.size())
            m_visit.resize(m_nodes.size(), 0);
        if (m_nodePiece.size() < m_nodes.size())
            m_nodePiece.resize(m_nodes.size(), -1);
        // The walk passes every node of the networks touched (the whole of a plane's network for a trace moved on
        // it): whether an edge is taken out is read from flags, not looked up. The flags are the engine's, all clear
        // between updates: only the few set here are cleared again, not the board's whole graph.
        std::vector<char> &removedEdge = m_edgeFlags;
        removedEdge.resize(m_edges.size(), 0);
        for (const int e : std::as_const(removed))
            removedEdge[size_t(e)] = 1;
        const auto clearFlags = qScopeGuard([&] {
            for (const int e : std::as_const(removed))
                removedEdge[size_t(e)] = 0;
        });
        if (++m_visitStamp == 0) {
            std::fill(m_visit.begin(), m_visit.end(), 0u);
            m_visitStamp = 1;
        }
        // Every piece of a touched network holds an end of a removed edge (it was joined to the rest by one), so the
        // walk from the changes' ends meets them all. A piece is of one network before (-1: its node had none).
        std::vector<int> pieceComponent;
        QHash<int, int> joinedPieces; // network before -> its pieces that hold an edge that stays
        std::vector<int> stack;
        const auto walkFrom = [&](int seed) {
            if (m_visit[size_t(seed)] == m_visitStamp)
                return;
            m_visit[size_t(seed)] = m_visitStamp;
            const int piece = int(pieceComponent.size());
            pieceBegin.push_back(pieceNodes.size());
            bool any = false;
            stack.assign(1, seed);
            while (!stack.empty()) {
                const int n = stack.back();
                stack.pop_back();
                m_nodePiece[size_t(n)] = piece;
                pieceNodes.push_back(n);
                for (const int e : m_nodes[size_t(n)].edges) {
                    if (removedEdge[size_t(e)])
                        continue;
                    any = true;
                    const EdgeEnds &edge = m_ends[size_t(e)];
                    const int other = edge.a == n ? edge.b : edge.a;
                    if (m_visit[size_t(other)] != m_visitStamp) {
                        m_visit[size_t(other)] = m_visitStamp;
                        stack.push_back(other);
                    }
                }
            }
            const int component = m_nodes[size_t(seed)].component;
            pieceComponent.push_back(component);
            pieceHasEdge.push_back(any ? 1 : 0);
            if (any && component >= 0)
                ++joinedPieces[component];
        };
        for (const int e : std::as_const(removed)) {
            walkFrom(m_edges[size_t(e)].a);
            walkFrom(m_edges[size_t(e)].b);
        }
        for (const AddedEdge &edge : addedEdges) {
            walkFrom(edge.a);
            walkFrom(edge.b);
        }
        // Per detector, the pieces joined by the changed edges its list holds, over a small union and find.
        std::vector<int> pieceParent(pieceComponent.size());
        std::vector<int> pieceStage(pieceComponent.size(), -1);
        int previous = m_componentCount;
        for (int k = 0; k < kDetectorCount; ++k) {
            if (!detectorChanged[size_t(k)]) {
                stageNetworks[size_t(k)] = previous;
                continue;
            }
            QSet<int> touchedComponents;
            for (const int e : std::as_const(removed)) {
                const Edge &edge = m_edges[size_t(e)];
                if (edge.detector <= k) {
                    for (const int n : {edge.a, edge.b}) {
                        if (m_nodes[size_t(n)].component >= 0)
                            touchedComponents.insert(m_nodes[size_t(n)].component);
                    }
                }
            }
            for (const AddedEdge &edge : addedEdges) {
                if (edge.detector > k)
                    continue;
                for (const int n : {edge.a, edge.b}) {
                    if (m_nodes[size_t(n)].component >= 0)
                        touchedComponents.insert(m_nodes[size_t(n)].component);
                }
            }
            int components = 0;
            for (const int component : std::as_const(touchedComponents))
                components += joinedPieces.value(component, 0);
            const auto findPiece = [&pieceParent](int p) { return rootOf(pieceParent, p); };
            // A piece without an edge of its own becomes a network where a changed edge reaches it.
            const auto join = [&](int a, int b) {
                for (const int p : {a, b}) {
                    if (pieceStage[size_t(p)] != k) {
                        pieceStage[size_t(p)] = k;
                        pieceParent[size_t(p)] = p;
                        if (!pieceHasEdge[size_t(p)])
                            ++components;
                    }
                }
                const int ra = findPiece(a);
                const int rb = findPiece(b);
                if (ra != rb) {
                    pieceParent[size_t(ra)] = rb;
                    --components;
                }
            };
            for (const int e : std::as_const(removed)) {
                const Edge &edge = m_edges[size_t(e)];
                // Still in the list after this detector, within a network it touches (else that network is as it was
                // and counted as before).
                if (edge.detector > k && touchedComponents.contains(m_nodes[size_t(edge.a)].component))
                    join(m_nodePiece[size_t(edge.a)], m_nodePiece[size_t(edge.b)]);
            }
            for (const AddedEdge &edge : addedEdges) {
                if (edge.detector <= k)
                    join(m_nodePiece[size_t(edge.a)], m_nodePiece[size_t(edge.b)]);
            }
            previous = m_componentCount - int(touchedComponents.size()) + components;
            stageNetworks[size_t(k)] = previous;
        }
    }

    // The networks after the change, where the changes were: the pieces joined by the added edges (a piece holds no
    // removed edge, and every node an added edge reaches is in one), each network its pieces' nodes in piece order.
    // A piece of one node that neither holds an edge nor meets an added one is a node left without contacts.
    TouchedNetworks networksAfter;
    {
        const size_t pieces = pieceBegin.size();
        pieceBegin.push_back(pieceNodes.size());
        std::vector<int> parent(pieces);
        std::iota(parent.begin(), parent.end(), 0);
        const auto findPiece = [&parent](int p) { return rootOf(parent, p); };
        std::vector<char> joined(pieces, 0);
        for (const AddedEdge &edge : addedEdges) {
            const int a = m_nodePiece[size_t(edge.a)];
            const int b = m_nodePiece[size_t(edge.b)];
            joined[size_t(a)] = joined[size_t(b)] = 1;
            const int ra = findPiece(a);
            const int rb = findPiece(b);
            if (ra != rb)
                parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
        }
        // Numbered by their first pieces; each network's size, then its nodes.
        std::vector<int> networkOfRoot(pieces, -1);
        std::vector<int> networkOfPiece(pieces);
        std::vector<size_t> sizes;
        for (size_t p = 0; p < pieces; ++p) {
            int &network = networkOfRoot[size_t(findPiece(int(p)))];
            if (network < 0) {
                network = int(sizes.size());
                sizes.push_back(0);
                networksAfter.isolated.push_back(0);
            }
            networkOfPiece[p] = network;
            sizes[size_t(network)] += pieceBegin[p + 1] - pieceBegin[p];
        }
        networksAfter.begin.assign(sizes.size() + 1, 0);
        for (size_t n = 0; n < sizes.size(); ++n)
            networksAfter.begin[n + 1] = networksAfter.begin[n] + sizes[n];
        networksAfter.nodes.resize(pieceNodes.size());
        std::vector<size_t> fill(networksAfter.begin.cbegin(), networksAfter.begin.cend() - 1);
        for (size_t p = 0; p < pieces; ++p) {
            const int network = networkOfPiece[p];
            for (size_t i = pieceBegin[p]; i < pieceBegin[p + 1]; ++i)
                networksAfter.nodes[fill[size_t(network)]++] = pieceNodes[i];
            if (sizes[size_t(network)] == 1 && !pieceHasEdge[p] && !joined[p])
                networksAfter.isolated[size_t(network)] = 1;
        }
    }

    // The graph follows the change; the networks it touched are named again.
    QList<int> seeds;
    for (const int e : std::as_const(removed)) {
        seeds.append(m_edges[size_t(e)].a);
        seeds.append(m_edges[size_t(e)].b);
    }
    // The ids of the removed records not looked up yet, for the pass over the list (an edge taken out forgets its id).
    std::vector<QString> removedIds(removedAt.size());
    for (size_t i = 0; i < removedAt.size(); ++i) {
        if (removedAt[i] == kPlaceUnknown)
            removedIds[i] = m_edges[size_t(removed.at(qsizetype(i)))].id;
    }
    for (const int e : std::as_const(removed))
        removeEdge(e);
    // The added records by their edges, flagged for the naming (the flags are cleared again below).
    QHash<int, qsizetype> addedOfEdge;
    std::vector<char> &addedEdge = m_edgeFlags;
    for (qsizetype i = 0; i < added.size(); ++i) {
        const int e = addEdge(added.at(i), addedEdges[size_t(i)].a, addedEdges[size_t(i)].b);
        seeds.append(m_edges[size_t(e)].a);
        seeds.append(m_edges[size_t(e)].b);
        addedOfEdge.insert(e, i);
    }
    addedEdge.resize(m_edges.size(), 0);
    for (auto it = addedOfEdge.cbegin(); it != addedOfEdge.cend(); ++it)
        addedEdge[size_t(it.key())] = 1;
    std::vector<NamedEdge> named;
    nameComponents(seeds, networksAfter, addedEdge, &named);
    for (auto it = addedOfEdge.cbegin(); it != addedOfEdge.cend(); ++it)
        addedEdge[size_t(it.key())] = 0;
    // The added records take their networks; the other records named are renamed, by edge.
    std::vector<NamedEdge> renames;
    renames.reserve(named.size());
    for (NamedEdge &record : named) {
        const auto addedAt = addedOfEdge.constFind(record.edge);
        if (addedAt != addedOfEdge.cend())
            added[addedAt.value()].network_id = std::move(record.network);
        else
            renames.push_back(std::move(record));
    }
    named.clear();

    // Past this point the update is finished even beyond its budget: the list takes a few milliseconds more, where
    // giving up would leave the edit to a whole rebuild (seconds until its result, and the reference made again).
    phase.emplace("electrical.incremental.list", 0.0);
    // The list: the removed records out, the added ones in, in id order, and the renamed networks set.
    if (!removed.isEmpty() || !added.isEmpty()) {
        std::optional<PerfTrace> before(std::in_place, "electrical.incremental.list.before", 0.0);
        QList<ElectricalConnection> list = m_list;
        releaseRecords(m_listBefore);
        m_listBefore = m_list;
        // The list is then held here alone (or replaced by the spare copy) and changes in place.
        project.setElectricalConnections({});
        m_list.clear();
        before.reset();
        {
            PerfTrace take("electrical.incremental.list.take", 0.0);
            list = takeList(std::move(list));
        }
        // The list holds the records of before at their places (its own copy of them). One pass over it finds the
        // renamed records and the removed ones not looked up yet; the renamed ones are set there, before the splice
        // moves them.
        std::optional<PerfTrace> renaming(std::in_place, "electrical.incremental.list.renames", 0.0);
        std::vector<const QString *> asked;
        std::vector<size_t> removedAsked; // per removed id asked, its place in `removedAt`
        for (size_t i = 0; i < removedAt.size(); ++i) {
            if (removedAt[i] == kPlaceUnknown) {
                asked.push_back(&removedIds[i]);
                removedAsked.push_back(i);
            }
        }
        asked.reserve(asked.size() + renames.size());
        for (const NamedEdge &record : renames)
            asked.push_back(&m_edges[size_t(record.edge)].id);
        const std::vector<std::pair<qsizetype, qsizetype>> matches = recordsWithIds(list, asked);
        for (const size_t i : removedAsked)
            removedAt[i] = -1;
        std::vector<std::pair<qsizetype, qsizetype>> renamedAt; // place in the list, rename; in list order
        renamedAt.reserve(renames.size());
        for (const auto &[at, k] : matches) {
            if (size_t(k) < removedAsked.size())
                removedAt[removedAsked[size_t(k)]] = at;
            else
                renamedAt.emplace_back(at, k - qsizetype(removedAsked.size()));
        }
        // What the views that hold the list before need to follow it; the renamed records' places are those of
        // before until the splice. Many are set side by side: each is a record of its own, far from the others.
        auto change = std::make_shared<ConnectionListChange>();
        change->renamed.resize(qsizetype(renamedAt.size()));
        ElectricalConnection *const records = list.data();
        ConnectionListChange::Renamed *const renamed = change->renamed.data();
        const auto rename = [&](qsizetype part, qsizetype parts) {
            const size_t begin = renamedAt.size() * size_t(part) / size_t(parts);
            const size_t end = renamedAt.size() * size_t(part + 1) / size_t(parts);
            for (size_t k = begin; k < end; ++k) {
                const auto &[at, r] = renamedAt[k];
                QString &network = renames[size_t(r)].network;
                // The record's network id before moves into the change: neither text is copied.
                renamed[k] = {at, std::move(records[at].network_id), network};
                records[at].network_id = std::move(network);
            }
        };
        if (budgetMs < 0.0 && renamedAt.size() > 2048)
            SideBySide::forEach(8, [&](qsizetype part) { rename(part, 8); });
        else
            rename(0, 1);
        renaming.reset();
        std::vector<qsizetype> gone = removedAt;
        std::erase(gone, qsizetype(-1));
        std::sort(gone.begin(), gone.end());
        change->before = m_listBefore;
        for (const qsizetype at : gone)
            change->removed.append(list.at(at));
        change->removedAt = gone;
        change->added = added;
        {
            PerfTrace splice("electrical.incremental.list.splice", 0.0);
            // Where the added records go in, side by side when many (each a search of the whole list).
            std::vector<qsizetype> placed(size_t(added.size()));
            const auto place = [&](qsizetype a) { placed[size_t(a)] = insertionPlace(list, added.at(a)); };
            if (budgetMs < 0.0 && added.size() > 512)
                SideBySide::forEach(added.size(), place, 128);
            else
                for (qsizetype a = 0; a < added.size(); ++a)
                    place(a);
            change->addedAt.reserve(placed.size());
            size_t goneBefore = 0;
            for (size_t a = 0; a < placed.size(); ++a) {
                while (goneBefore < gone.size() && gone[goneBefore] < placed[a])
                    ++goneBefore;
                change->addedAt.push_back(placed[a] - qsizetype(goneBefore) + qsizetype(a));
            }
            for (ConnectionListChange::Renamed &renamed : change->renamed)
                renamed.at = placeAfterSplice(renamed.at, gone, placed);
            spliceSorted(list, gone, added, placed);
        }
        PerfTrace told("electrical.incremental.list.told", 0.0);
        project.setElectricalConnections(list);
        m_list = list;
        change->after = list;
        m_changes->record(std::move(change));
        prepareSpareList(false);
    } else if (!project.electricalConnections().isSharedWith(m_list)) {
        project.setElectricalConnections(m_list);
    }

    // The lists before the edit are often held here alone: freeing them is left to the pool.
    auto replaced = std::make_shared<std::vector<LayerState>>();
    {
        PerfTrace capture("electrical.incremental.list.capture", 0.0);
        // Each edited layer's state reads that layer and the engine alone: on the worker they are made side by side.
        std::vector<LayerState> captured(size_t(edits.size()));
        LayerEdit *const editData = edits.data();
        const auto captureEdit = [&](qsizetype k) {
            LayerEdit &edit = editData[k];
            captured[size_t(k)] = captureLayer(layers.at(edit.index), &m_layers.at(edit.index), &edit.near,
                                               &edit.ownAreas, &edit.areas, &edit.traces);
            captured[size_t(k)].fillsReadFrom = readFrom.at(edit.index);
        };
        if (budgetMs < 0.0 && edits.size() > 1) {
            SideBySide::forEach(edits.size(), captureEdit);
        } else {
            for (qsizetype k = 0; k < edits.size(); ++k)
                captureEdit(k);
        }
        for (qsizetype k = 0; k < edits.size(); ++k)
            replaced->push_back(std::exchange(m_layers[editData[k].index], std::move(captured[size_t(k)])));
    }
    releaseOnPool(std::move(replaced));
    m_commonKeys = commonKeys;
    m_commonVias = qint32(m_commonKeys.size());
    m_links = current.viaLinks();
    for (auto it = linkDelta.cbegin(); it != linkDelta.cend(); ++it) {
        QHash<QString, int> &counts = m_linkLayers[it.key()];
        for (auto d = it.value().cbegin(); d != it.value().cend(); ++d) {
            const int n = counts.value(d.key(), 0) + d.value();
            if (n == 0)
                counts.remove(d.key());
            else
                counts.insert(d.key(), n);
        }
        if (counts.isEmpty())
            m_linkLayers.remove(it.key());
    }

    RebuildStats result;
    fillStats(result);
    qint32 *networks[] = {&result.traceVia.networks,       &result.tracePad.networks,
                          &result.traceTrace.networks,     &result.traceCopperArea.networks,
                          &result.areaContacts.networks,   &result.traceComponentPad.networks,
                          &result.viaComponentPad.networks};
    bool *changed[] = {&result.traceVia.changed,        &result.tracePad.changed,     &result.traceTrace.changed,
                       &result.traceCopperArea.changed, &result.areaContacts.changed, &result.traceComponentPad.changed,
                       &result.viaComponentPad.changed};
    for (int k = 0; k < kDetectorCount; ++k) {
        *networks[k] = stageNetworks[size_t(k)];
        *changed[k] = detectorChanged[size_t(k)];
    }
    result.changed = !removed.isEmpty() || !added.isEmpty();
    m_stats = result;
    // Learnt, as the cost per object, from large changes only (the phases' fixed part is not taken for their rate).
    if (listCpuStart >= 0 && listWork >= kObjectsToLearnFrom)
        m_msPerListWork = 0.5 * (m_msPerListWork + double(threadCpuNs() - listCpuStart) / 1e6 / double(listWork));
    if (stats)
        *stats = result;
    // Followed on a worker's copy: the collections made ahead follow it there too, off the edit's path.
    if (budgetMs < 0.0)
        m_contactsAhead->refresh(current.layers(), current.viaLinks(), current.componentInstances());
    // The islands split before the refill are often held here alone (a plane whose copper changed, or that failed):
    // freeing them is left to the pool.
    releaseOnPool(std::make_pair(std::move(islandsBeforeOf), std::move(islandsHeldBefore)));
    return Outcome::Updated;
}

} // namespace Electrical
