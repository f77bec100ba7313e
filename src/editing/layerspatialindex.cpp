/*
 * Narrows hit tests on one layer to a few candidates by keeping a grid of bounding boxes per kind
 * of object, next to a lookup from object id to list index. A query passes through the refresh
 * method of its part, which returns at once while the held list still shares storage with the
 * layer's list and otherwise builds a new part. Traces have a middle way: a few changed ones are
 * patched beside the old grid. Box number i stands for entry i of the part's list, so exactly one
 * box must be appended per entry. Values that are not finite get an infinite box instead of being
 * dropped.
 */
#include "layerspatialindex.h"

#include "cadobjects.h"
#include "layerobjectref.h"
#include "objectidentity.h"
#include "sharedstorage.h"
#include "smdpadtool.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// A point that is not finite becomes an infinite box, so its object stays a candidate and the
// caller's exact test decides about it.
QRectF pointBox(const QPointF &p) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
        const double inf = std::numeric_limits<double>::infinity();
        return QRectF(QPointF(-inf, -inf), QPointF(inf, inf));
    }
    return QRectF(p, QSizeF(0.0, 0.0));
}

// The box of two points; QRectF::united would drop a degenerate one.
QRectF spanBox(const QPointF &a, const QPointF &b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// QRectF stores a corner and a size, so right() of this box is -inf + inf, which is NaN, and plain
// edge comparisons with it fail. Code that compares boxes has to test isFiniteBox first.
QRectF infiniteBox() {
    const double inf = std::numeric_limits<double>::infinity();
    return QRectF(QPointF(-inf, -inf), QPointF(inf, inf));
}

// The key of a layer's scale and directional calibration: what pad outlines depend on besides the pads.
struct CalibrationKey {
    // Equality compares the raw bytes of the whole struct, so it should hold nothing but these
    // doubles: padding or a pointer-like member would break it. 0.0 and -0.0 count as different,
    // which costs one extra rebuild and nothing else.
    double millimetersPerPixel = 0.0;
    double matrix[9] = {};

    static CalibrationKey of(double millimetersPerPixel, const QTransform &t) {
        CalibrationKey key;
        key.millimetersPerPixel = millimetersPerPixel;
        const double values[9] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
        std::memcpy(key.matrix, values, sizeof values);
        return key;
    }
    // Bitwise, so that a NaN compares equal to itself and never forces a rebuild per query.
    bool operator==(const CalibrationKey &other) const { return std::memcmp(this, &other, sizeof other) == 0; }
};

} // namespace

// Holds VIA centres only, not their discs. A hit test therefore has to widen its query box by
// largestRadius, or it misses a large VIA whose centre lies outside the box.
struct LayerSpatialIndex::ViaPart {
    QList<CADVia> held;
    std::optional<UniformGrid> grid;
    double largestRadius = 0.0;
    std::optional<QRectF> centreBounds;
};

// Valid only while both the list and the calibration match, since a new scale moves the outlines
// without touching the pad list.
struct LayerSpatialIndex::PadPart {
    QList<CADPad> held;
    CalibrationKey calibration;
    std::optional<UniformGrid> grid;
};

// The trace grid is built once and then patched: traces changed or appended since (a vertex drag, a trace
// being drawn) keep their new pieces in a short list beside the grid, and their pieces in the grid are skipped.
struct LayerSpatialIndex::TracePart {
    // The two lists run in parallel: boxes[k] is the box of pieces[k].
    struct Patch {
        QList<TracePiece> pieces;
        QList<QRectF> boxes;
    };

    QList<CADTrace> held;     // the list the part answers for
    QList<TracePiece> pieces; // of the list the grid was built from
    std::optional<UniformGrid> grid;
    // Patching only ever raises this value. After a wide trace is narrowed it stays an upper bound
    // until the next full build, which makes searches wider but loses no candidate.
    double largestWidth = 0.0;
    std::vector<bool> replaced; // per trace the grid was built from: its pieces there are out of date
    QMap<int, Patch> patches;   // by trace index
    // The sum of the piece counts over all patches, kept up to date so that the limit can be
    // tested without walking the map.
    qsizetype patchedPieces = 0;
};

struct LayerSpatialIndex::ComponentPadPart {
    // Tells a missing instance list from an empty one, as held is empty in both cases.
    bool hasInstances = false;
    QList<ComponentLibrary::ComponentInstance> held;
    QString layerId;
    CalibrationKey placement;
    QList<ComponentPad> pads;
    std::optional<UniformGrid> grid;
};

// Per kind: the list a map answers for (held, so that its storage cannot be taken by another list), the map from
// id to the first index of that id, and the index found last.
struct LayerSpatialIndex::IdPart {
    template <typename T> struct Map {
        QList<T> held;
        QHash<QString, int> first;
        bool built = false;
    };
    Map<CADTrace> traces;
    Map<CADPad> pads;
    Map<CADVia> vias;
    Map<CopperArea> areas;
    // Only a guess, shared by all lookups of a kind: the id at that index is compared again before
    // it is used, so an outdated value does no harm.
    std::array<int, kObjectKindCount> lastFound;

    IdPart() { lastFound.fill(-1); }
};

// Constructor and destructor are defined here because the unique_ptr members need the complete
// part types, which exist only in this source file.
LayerSpatialIndex::LayerSpatialIndex() = default;
LayerSpatialIndex::~LayerSpatialIndex() = default;

namespace {

template <typename T> int idIndexAt(const QList<T> &list, const QString &id, int at) {
    return at >= 0 && at < list.size() && list.at(at).id == id ? at : -1;
}

// The map answers only for the list it was made from; a changed list drops it, so that no old list stays held.
template <typename Map, typename T> void dropChangedMap(Map &map, const QList<T> &list) {
    if (map.built && !map.held.isSharedWith(list))
        map = Map();
}

template <typename Map, typename T> int findById(Map &map, const QList<T> &list, const QString &id) {
    if (!map.built) {
        // The shared copy keeps the storage alive, so a later isSharedWith cannot be fooled by a
        // new list allocated at the same address.
        map.held = list;
        map.first.reserve(list.size());
        // Runs backwards so that the lowest index is inserted last and wins: for the ids A, B, A
        // the map ends with A at 0 and B at 1.
        for (int i = int(list.size()) - 1; i >= 0; --i)
            map.first.insert(list.at(i).id, i);
        map.built = true;
    }
    return map.first.value(id, -1);
}

template <typename Map, typename T>
int lookUp(Map &map, const QList<T> &list, const QString &id, int hint, int &lastFound) {
    // Done before the hint is tried, so that a lookup answered by the hint also releases the copy
    // of an outdated list.
    dropChangedMap(map, list);
    int index = idIndexAt(list, id, hint);
    // An empty id must not go further than the hint, since it would match whichever object without
    // an id comes first.
    if (index < 0 && !id.isEmpty()) {
        index = idIndexAt(list, id, lastFound);
        if (index < 0)
            index = findById(map, list, id);
    }
    if (index >= 0)
        lastFound = index;
    return index;
}

} // namespace

// The kind is checked before it is used as an index into lastFound. The parts for the grids are
// not touched, so a lookup by id never builds a grid.
int LayerSpatialIndex::objectIndex(const ProjectImage &layer, const ObjectRef &object, int hint) {
    if (object.layerId != layer.id() || !isLayerListKind(object.kind))
        return -1;
    if (!m_ids)
        m_ids = std::make_unique<IdPart>();
    int &lastFound = m_ids->lastFound[size_t(object.kind)];
    switch (object.kind) {
    case ObjectKind::Trace:
        return lookUp(m_ids->traces, layer.traces(), object.objectId, hint, lastFound);
    case ObjectKind::Pad:
        return lookUp(m_ids->pads, layer.pads(), object.objectId, hint, lastFound);
    case ObjectKind::Via:
        return lookUp(m_ids->vias, layer.vias(), object.objectId, hint, lastFound);
    case ObjectKind::CopperArea:
        return lookUp(m_ids->areas, layer.copperAreas(), object.objectId, hint, lastFound);
    // The remaining kinds are spelled out instead of using a default label, so that a compiler can
    // warn when a new kind is not handled here.
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return -1;
    }
    return -1;
}

// Also releases the shared list copies. Pointers returned by componentPadCandidates are dangling
// afterwards.
void LayerSpatialIndex::clear() {
    m_vias.reset();
    m_pads.reset();
    m_traces.reset();
    m_componentPads.reset();
    m_ids.reset();
}

void LayerSpatialIndex::refreshVias(const ProjectImage &layer) {
    // Shared storage proves that nothing changed, without comparing a single VIA. An equal list in
    // storage of its own counts as changed and is indexed again.
    if (m_vias && m_vias->held.isSharedWith(layer.vias()))
        return;
    auto part = std::make_unique<ViaPart>();
    part->held = layer.vias();
    QList<QRectF> boxes;
    boxes.reserve(part->held.size());
    bool hasCentre = false;
    QPointF low;
    QPointF high;
    for (const CADVia &via : std::as_const(part->held)) {
        const QPointF centre = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        // Centres that are not finite are left out of the bounds, as one NaN or infinity would
        // spoil the minimum and maximum for the whole layer.
        if (std::isfinite(centre.x()) && std::isfinite(centre.y())) {
            if (!hasCentre)
                low = high = centre;
            low = QPointF(std::min(low.x(), centre.x()), std::min(low.y(), centre.y()));
            high = QPointF(std::max(high.x(), centre.x()), std::max(high.y(), centre.y()));
            hasCentre = true;
        }
        // An infinite radius must not reach largestRadius, where it would make every later search
        // box infinite. The VIA gets an infinite box of its own instead. A NaN or negative radius
        // fails the comparison below and leaves the maximum alone.
        if (std::isinf(via.radius_px) && via.radius_px > 0.0) {
            boxes.append(infiniteBox());
            continue;
        }
        if (via.radius_px > part->largestRadius)
            part->largestRadius = via.radius_px;
        boxes.append(pointBox(centre));
    }
    if (hasCentre)
        part->centreBounds = spanBox(low, high);
    part->grid.emplace(boxes);
    m_vias = std::move(part);
}

void LayerSpatialIndex::refreshPads(const ProjectImage &layer) {
    const CalibrationKey calibration =
        CalibrationKey::of(layer.millimetersPerPixel(), layer.directionalCalibrationTransform());
    if (m_pads && m_pads->held.isSharedWith(layer.pads()) && m_pads->calibration == calibration)
        return;
    auto part = std::make_unique<PadPart>();
    part->held = layer.pads();
    part->calibration = calibration;
    QList<QRectF> boxes;
    boxes.reserve(part->held.size());
    for (const CADPad &pad : std::as_const(part->held))
        boxes.append(padBoundingRect(layer, pad));
    part->grid.emplace(boxes);
    m_pads = std::move(part);
}

namespace {

// The first limit counts the traces that changed in one refresh, the second the pieces in all
// patches together. Queries scan the patches one by one, so beyond these sizes a new grid is
// built.
constexpr qsizetype kMaximumPatchedTraces = 64;
constexpr qsizetype kMaximumPatchedPieces = 2048;

// The pieces of one trace with their boxes; a trace with an infinite width or a point that is not finite gets
// boxes that every query meets.
void appendTracePieces(const CADTrace &trace, int traceIndex, QList<LayerSpatialIndex::TracePiece> &pieces,
                       QList<QRectF> &boxes, double &largestWidth) {
    // A trace of four points gives the pieces 0-1, 1-2 and 2-3, a single point gives 0-0, and an
    // empty trace gives none.
    const int n = int(trace.points.size());
    const bool endless = std::isinf(trace.width_mm) && trace.width_mm > 0.0;
    if (!endless && trace.width_mm > largestWidth)
        largestWidth = trace.width_mm;
    if (n == 1) {
        pieces.append({traceIndex, 0, 0});
        boxes.append(endless ? infiniteBox() : pointBox(tracePoint(trace, 0)));
        return;
    }
    QPointF previous = n > 0 ? tracePoint(trace, 0) : QPointF();
    for (int v = 1; v < n; ++v) {
        const QPointF current = tracePoint(trace, v);
        pieces.append({traceIndex, v - 1, v});
        // One vertex that is not finite makes the segments on both sides of it infinite, while the
        // rest of the trace keeps its tight boxes.
        const bool finite = isFiniteBox(pointBox(previous)) && isFiniteBox(pointBox(current));
        boxes.append(endless || !finite ? infiniteBox() : spanBox(previous, current));
        previous = current;
    }
}

// The fields a trace's pieces and their filtering depend on are the same storage or the same bits: the pieces
// are unchanged. Shared storage cannot have changed while the held list keeps it.
bool sameTraceGeometry(const CADTrace &a, const CADTrace &b) {
    return sameStorage(a.id, b.id) && sameStorage(a.points, b.points) && sameStorage(a.precise_points, b.precise_points) &&
           sameBits(a.placement_offset_px.x(), b.placement_offset_px.x()) &&
           sameBits(a.placement_offset_px.y(), b.placement_offset_px.y()) && sameBits(a.width_mm, b.width_mm);
}

} // namespace

// Tries to bring the existing part in step with the new list. After false the part may already be
// half changed, with patches that do not match held, so the caller must replace it, as
// refreshTraces does.
bool LayerSpatialIndex::patchTraces(const QList<CADTrace> &traces) {
    TracePart &part = *m_traces;
    const QList<CADTrace> &before = part.held;
    // With fewer traces, pieces in the grid could name indices past the end of the list, which
    // patches cannot express.
    if (traces.size() < before.size())
        return false;
    QList<int> changed;
    for (int i = 0; i < traces.size(); ++i) {
        if (i < before.size() && sameTraceGeometry(before.at(i), traces.at(i)))
            continue;
        changed.append(i);
        if (changed.size() > kMaximumPatchedTraces)
            return false;
    }
    for (int t : std::as_const(changed)) {
        // Appended traces lie beyond the end of replaced; they have no pieces in the grid that
        // would need hiding.
        if (t < qsizetype(part.replaced.size()))
            part.replaced[t] = true;
        TracePart::Patch &patch = part.patches[t];
        // The old patch is taken off before the new one is counted: with 100 pieces in total, a
        // patch growing from 10 to 11 gives 100 - 10 + 11 = 101.
        part.patchedPieces -= patch.pieces.size();
        patch = TracePart::Patch();
        appendTracePieces(traces.at(t), t, patch.pieces, patch.boxes, part.largestWidth);
        part.patchedPieces += patch.pieces.size();
    }
    if (part.patchedPieces > kMaximumPatchedPieces)
        return false;
    part.held = traces;
    return true;
}

void LayerSpatialIndex::refreshTraces(const ProjectImage &layer) {
    if (m_traces && m_traces->held.isSharedWith(layer.traces()))
        return;
    if (m_traces && patchTraces(layer.traces()))
        return;
    auto part = std::make_unique<TracePart>();
    part->held = layer.traces();
    QList<QRectF> boxes;
    for (int t = 0; t < part->held.size(); ++t)
        appendTracePieces(part->held.at(t), t, part->pieces, boxes, part->largestWidth);
    part->replaced.assign(size_t(part->held.size()), false);
    part->grid.emplace(boxes);
    m_traces = std::move(part);
}

void LayerSpatialIndex::refreshComponentPads(const ProjectImage &layer,
                                             const QList<ComponentLibrary::ComponentInstance> *instances) {
    // The scale is passed as 0.0 because the polygons depend on the transform alone.
    const CalibrationKey placement = CalibrationKey::of(0.0, layer.pixelToMillimeterTransform());
    if (m_componentPads && m_componentPads->hasInstances == bool(instances) && m_componentPads->layerId == layer.id() &&
        m_componentPads->placement == placement && (!instances || m_componentPads->held.isSharedWith(*instances)))
        return;
    auto part = std::make_unique<ComponentPadPart>();
    part->hasInstances = instances != nullptr;
    part->layerId = layer.id();
    part->placement = placement;
    QList<QRectF> boxes;
    if (instances) {
        part->held = *instances;
        for (int i = 0; i < part->held.size(); ++i) {
            const ComponentLibrary::ComponentInstance &instance = part->held.at(i);
            // Skipped instances get no box, so a grid index is a position in part->pads and not an
            // instance index; each ComponentPad carries its instance and pad index for that
            // reason.
            if (instance.layer_id != layer.id())
                continue;
            const QList<ComponentLibrary::FootprintPad> &pads = instance.definition_snapshot.footprint.pads;
            for (int p = 0; p < pads.size(); ++p) {
                ComponentPad pad;
                pad.instanceIndex = i;
                pad.padIndex = p;
                for (const QPointF &corner : footprintPadBoardPolygon(instance, pads.at(p)))
                    pad.polygon.append(layer.mapMillimetersToPixel(corner));
                pad.centre = layer.mapMillimetersToPixel(mapFootprintPadCenterToBoard(instance, pads.at(p)));
                QRectF box = pad.polygon.boundingRect();
                // A bounding rectangle computed from NaN corners cannot be relied on, so a single
                // corner that is not finite replaces it with the infinite box.
                for (const QPointF &corner : std::as_const(pad.polygon)) {
                    if (!isFiniteBox(pointBox(corner)))
                        box = infiniteBox();
                }
                boxes.append(box);
                part->pads.append(pad);
            }
        }
    }
    part->grid.emplace(boxes);
    m_componentPads = std::move(part);
}

QList<int> LayerSpatialIndex::viaCandidates(const ProjectImage &layer, const QRectF &box) {
    refreshVias(layer);
    return m_vias->grid->candidates(box);
}

double LayerSpatialIndex::largestViaRadius(const ProjectImage &layer) {
    refreshVias(layer);
    return m_vias->largestRadius;
}

std::optional<QRectF> LayerSpatialIndex::viaCentreBounds(const ProjectImage &layer) {
    refreshVias(layer);
    return m_vias->centreBounds;
}

QList<int> LayerSpatialIndex::padCandidates(const ProjectImage &layer, const QRectF &box) {
    refreshPads(layer);
    return m_pads->grid->candidates(box);
}

QList<LayerSpatialIndex::TracePiece> LayerSpatialIndex::traceCandidates(const ProjectImage &layer, const QRectF &box) {
    refreshTraces(layer);
    const TracePart &part = *m_traces;
    QList<TracePiece> found;
    // Pieces were appended trace by trace, so these candidates are already ordered and the early
    // return below needs no sort.
    for (int i : part.grid->candidates(box)) {
        const TracePiece &piece = part.pieces.at(i);
        if (!part.replaced[size_t(piece.traceIndex)])
            found.append(piece);
    }
    if (part.patches.isEmpty())
        return found;
    // The patched pieces, with the grid's rule: boxes that are not finite meet every query.
    const bool everything = !isFiniteBox(box);
    for (const TracePart::Patch &patch : part.patches) {
        for (qsizetype k = 0; k < patch.pieces.size(); ++k) {
            const QRectF &b = patch.boxes.at(k);
            // The comparisons include the edges, so boxes without width or height, such as those
            // of single points and of horizontal or vertical segments, can match.
            // QRectF::intersects would reject them.
            if (everything || !isFiniteBox(b) ||
                (b.left() <= box.right() && box.left() <= b.right() && b.top() <= box.bottom() &&
                 box.top() <= b.bottom()))
                found.append(patch.pieces.at(k));
        }
    }
    // Patched pieces were appended after those from the grid, so list order has to be restored. No
    // two pieces compare equal, because a patched trace contributes nothing from the grid.
    std::sort(found.begin(), found.end(), [](const TracePiece &a, const TracePiece &b) {
        return a.traceIndex != b.traceIndex ? a.traceIndex < b.traceIndex : a.firstVertex < b.firstVertex;
    });
    return found;
}

double LayerSpatialIndex::largestTraceWidth(const ProjectImage &layer) {
    refreshTraces(layer);
    return m_traces->largestWidth;
}

// The pointers lead into the part's own pad list. They hold only until a later call rebuilds that
// part or clear() drops it, so use them at once and do not store them.
QList<const LayerSpatialIndex::ComponentPad *> LayerSpatialIndex::componentPadCandidates(
    const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> *instances, const QRectF &box) {
    refreshComponentPads(layer, instances);
    QList<const ComponentPad *> found;
    for (int i : m_componentPads->grid->candidates(box))
        found.append(&m_componentPads->pads.at(i));
    return found;
}

QRectF searchBox(const QPointF &point, double reach) {
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || !std::isfinite(reach))
        return infiniteBox();
    // A margin for the rounding of the callers' own distance arithmetic: one pixel plus a relative part.
    const double margin = reach * 1e-9 + gridSearchSlack(QRectF(point, QSizeF(0.0, 0.0)));
    // A negative reach counts as 0, which keeps the box from turning inside out.
    const double r = std::max(reach, 0.0) + margin;
    return QRectF(point.x() - r, point.y() - r, 2.0 * r, 2.0 * r);
}

double smallestStretch(const QTransform &transform) {
    if (!transform.isAffine())
        return 0.0;
    const double a = transform.m11(), b = transform.m12(), c = transform.m21(), d = transform.m22();
    // The sum is that of the squares of the two stretch factors, and the determinant is their
    // product up to sign. Scaling by 2 and 3 gives 13 and 6; the inner root is sqrt(169 - 144) =
    // 5, so the largest factor is sqrt((13 + 5) / 2) = 3 and the smallest is 6 / 3 = 2.
    const double sum = a * a + b * b + c * c + d * d;
    const double determinant = a * d - b * c;
    const double largest =
        std::sqrt((sum + std::sqrt(std::max(sum * sum - 4.0 * determinant * determinant, 0.0))) / 2.0);
    // Dividing avoids subtracting two nearly equal numbers, which would lose digits for a nearly
    // singular matrix. An all-zero matrix gives 0 / 0, a NaN that the next line turns into 0.
    const double smallest = std::abs(determinant) / largest;
    return std::isfinite(smallest) && smallest > 0.0 ? smallest : 0.0;
}
