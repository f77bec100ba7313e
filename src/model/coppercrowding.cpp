#include "coppercrowding.h"

#include "cadobjects.h"
#include "copperarea.h"
#include "layerextent.h"
#include "objectidentity.h"
#include "sidebyside.h"
#include "uniformgrid.h"

#include <QLineF>

#include <QTransform>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace CopperCrowding {

namespace {

// The widest contact tolerance of a layer (0.05 mm); one pixel more for rounding.
constexpr double kReachMillimeters = 0.05;

enum class Kind { Segment, Pad, Via, FootprintPad, Area };

// An object as the pairing measures it: a segment by its two ends, anything else by its box. The memo of a layer's
// examination keeps one per object, so the two share their room.
struct Item {
    Kind kind = Kind::Pad;
    double at[4] = {0, 0, 0, 0}; // a segment: x1, y1, x2, y2; else the box: x, y, width, height
    double half = 0;             // half the width of a segment, pixels
    int owner = 0;               // the object: a trace's segments share it
    int index = 0;               // in its list: traces, pads, VIAs, areas; for a footprint pad its instance
    int pad = 0;                 // a footprint pad's index in its footprint

    static Item boxed(Kind kind, const QRectF &box, int owner, int index, int pad = 0) {
        return Item{kind, {box.x(), box.y(), box.width(), box.height()}, 0.0, owner, index, pad};
    }
    // A trace segment's.
    QLineF segment() const { return QLineF(at[0], at[1], at[2], at[3]); }
    // Any other object's box.
    QRectF shape() const { return QRectF(at[0], at[1], at[2], at[3]); }
};

double distance(const QPointF &a, const QPointF &b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double pointSegmentDistance(const QPointF &p, const QLineF &s) {
    const double dx = s.dx();
    const double dy = s.dy();
    const double lengthSquared = dx * dx + dy * dy;
    if (!(lengthSquared > 1e-12))
        return distance(p, s.p1());
    const double t = std::clamp(((p.x() - s.x1()) * dx + (p.y() - s.y1()) * dy) / lengthSquared, 0.0, 1.0);
    return distance(p, QPointF(s.x1() + t * dx, s.y1() + t * dy));
}

double segmentDistance(const QLineF &a, const QLineF &b) {
    if (a.intersects(b, nullptr) == QLineF::BoundedIntersection)
        return 0.0;
    return std::min({pointSegmentDistance(a.p1(), b), pointSegmentDistance(a.p2(), b), pointSegmentDistance(b.p1(), a),
                     pointSegmentDistance(b.p2(), a)});
}

double pointRectDistance(const QPointF &p, const QRectF &r) {
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

double segmentRectDistance(const QLineF &s, const QRectF &r) {
    double best = std::min(pointRectDistance(s.p1(), r), pointRectDistance(s.p2(), r));
    if (best == 0.0)
        return 0.0;
    const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    for (int i = 0; i < 4; ++i)
        best = std::min(best, segmentDistance(s, QLineF(corners[i], corners[(i + 1) % 4])));
    return best;
}

bool boxesMeet(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QRectF grown(const QRectF &box, double by) {
    return box.adjusted(-by, -by, by, by);
}

// Whether two objects come within reach of each other; what is not a segment counts as its box.
bool touch(const Item &a, const Item &b, double reach) {
    if (a.kind == Kind::Segment && b.kind == Kind::Segment)
        return segmentDistance(a.segment(), b.segment()) <= a.half + b.half + reach;
    if (a.kind == Kind::Segment)
        return segmentRectDistance(a.segment(), b.shape()) <= a.half + reach;
    if (b.kind == Kind::Segment)
        return segmentRectDistance(b.segment(), a.shape()) <= b.half + reach;
    return boxesMeet(grown(a.shape(), reach), b.shape());
}

bool isCopperCadLayer(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") &&
           layer.gerberLayerType().trimmed().toUpper() == QLatin1String("COPPER");
}

bool isFinite(const QRectF &box) {
    return std::isfinite(box.left()) && std::isfinite(box.top()) && std::isfinite(box.right()) &&
           std::isfinite(box.bottom());
}

// The copper objects of one layer, as the rebuild pairs them.
struct LayerItems {
    std::vector<Item> items;
    QList<QRectF> boxes; // the items' boxes grown by their reach: what the search pairs
    double reach = 1.0;
};

// Adds the items of one object after another, as the rebuild pairs them; `owner` numbers the objects in the order
// traces, pads, VIAs, the placed components' pads, areas (each object one number, with or without items).
class ItemCollector {
public:
    ItemCollector(const ProjectImage &layer, LayerItems &result) : m_layer(layer), m_result(result) {
        m_pixelsPerMillimeter = objectPixelsPerMillimeter(layer);
        result.reach = kReachMillimeters * m_pixelsPerMillimeter + 1.0;
    }

    void trace(int t, int owner) {
        const CADTrace &trace = m_layer.traces().at(t);
        if (trace.points.size() < 2)
            return;
        const QPolygonF points = tracePolygon(trace);
        const double width = trace.width_mm * m_pixelsPerMillimeter;
        const double half = std::isfinite(width) ? std::max(0.5, width / 2.0) : 0.5;
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            const QPointF &p = points.at(i), &q = points.at(i + 1);
            const Item item{Kind::Segment, {p.x(), p.y(), q.x(), q.y()}, half, owner, t, 0};
            add(item, QRectF(p, q).normalized(), half + m_result.reach);
        }
    }

    void pad(int p, int owner) {
        const CADPad &pad = m_layer.pads().at(p);
        QRectF box = QRectF(pad.rect).translated(finiteOffsetOrZero(pad.placement_offset_px));
        // A turned pad may reach as far as its half diagonal from its centre.
        if (std::fmod(std::abs(pad.rotation_degrees), 90.0) != 0.0) {
            const double r = std::hypot(box.width(), box.height()) / 2.0;
            box = QRectF(box.center() - QPointF(r, r), QSizeF(2.0 * r, 2.0 * r));
        }
        add(Item::boxed(Kind::Pad, box, owner, p), m_result.reach);
    }

    void via(int v, int owner) {
        const CADVia &via = m_layer.vias().at(v);
        const QPointF centre = via.precise_image_center.value_or(QPointF(via.center));
        const double r = std::isfinite(via.radius_px) ? std::abs(via.radius_px) : 0.0;
        add(Item::boxed(Kind::Via, QRectF(centre - QPointF(r, r), QSizeF(2.0 * r, 2.0 * r)), owner, v), m_result.reach);
    }

    // The pads of the components placed on the layer; returns the owner after them.
    int footprintPads(const QList<ComponentLibrary::ComponentInstance> &instances, int owner) {
        // Placed pads need a calibrated layer: their sizes are in millimetres.
        if (!(m_layer.millimetersPerPixel() > 0.0))
            return owner;
        for (int c = 0; c < instances.size(); ++c) {
            const ComponentLibrary::ComponentInstance &instance = instances.at(c);
            if (instance.layer_id != m_layer.id())
                continue;
            const QList<ComponentLibrary::FootprintPad> &footprintPads = instance.definition_snapshot.footprint.pads;
            for (int p = 0; p < footprintPads.size(); ++p, ++owner) {
                QPolygonF placed;
                for (const QPointF &corner : footprintPadBoardPolygon(instance, footprintPads.at(p)))
                    placed.append(m_layer.mapMillimetersToPixel(corner));
                add(Item::boxed(Kind::FootprintPad, placed.boundingRect(), owner, c, p), m_result.reach);
            }
        }
        return owner;
    }

    void area(int a, int owner) {
        const CopperArea &area = m_layer.copperAreas().at(a);
        if (area.copper_void || area.outline.size() < 3)
            return;
        add(Item::boxed(Kind::Area, CopperArea::outlinePolygon(area).boundingRect(), owner, a), m_result.reach);
    }

    // An item of an earlier collection of the layer, as it stands now.
    void earlier(const Item &item, const QRectF &box, int index, int owner) {
        m_result.boxes.append(box);
        m_result.items.push_back(item);
        m_result.items.back().index = index;
        m_result.items.back().owner = owner;
    }

private:
    void add(const Item &item, double by) { add(item, item.shape(), by); }
    // With the object's own box (for a segment: the box of its two ends).
    void add(const Item &item, const QRectF &shape, double by) {
        if (!isFinite(shape))
            return;
        m_result.boxes.append(grown(shape, by));
        m_result.items.push_back(item);
    }

    const ProjectImage &m_layer;
    LayerItems &m_result;
    double m_pixelsPerMillimeter = 1.0;
};

LayerItems collect(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances) {
    LayerItems result;
    ItemCollector add(layer, result);
    int owner = 0;
    for (int t = 0; t < layer.traces().size(); ++t, ++owner)
        add.trace(t, owner);
    for (int p = 0; p < layer.pads().size(); ++p, ++owner)
        add.pad(p, owner);
    for (int v = 0; v < layer.vias().size(); ++v, ++owner)
        add.via(v, owner);
    owner = add.footprintPads(instances, owner);
    for (int a = 0; a < layer.copperAreas().size(); ++a, ++owner)
        add.area(a, owner);
    return result;
}

QString itemName(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
                 const Item &item) {
    switch (item.kind) {
    case Kind::Segment:
        return QStringLiteral("Trace '%1'").arg(layer.traces().at(item.index).id);
    case Kind::Pad:
        return QStringLiteral("Pad '%1'").arg(layer.pads().at(item.index).id);
    case Kind::Via:
        return QStringLiteral("VIA '%1'").arg(layer.vias().at(item.index).id);
    case Kind::FootprintPad: {
        const ComponentLibrary::ComponentInstance &instance = instances.at(item.index);
        return QStringLiteral("Pad '%1' of component '%2'")
            .arg(instance.definition_snapshot.footprint.pads.at(item.pad).id, instance.id);
    }
    case Kind::Area:
        return QStringLiteral("Copper area '%1'").arg(layer.copperAreas().at(item.index).id);
    }
    return QString();
}

struct LayerVerdict {
    QString problem;
    qint64 contacts = 0; // pairs of objects that touch
    qint64 covers = 0;   // objects within the box of an area, counted once for each area
    int mostTouches = 0;
    QString mostTouching; // the name of the object with mostTouches
    qint64 mostCovered = 0;
    QString mostCovering; // the area with the most objects in its box
};

// What the whole project may hold, from the number of its copper objects.
struct Budget {
    qint64 contacts = 0;
    qint64 covers = 0;
};

// One object's pairs: the objects of other owners its box meets, those it touches, and the areas whose box holds
// it (counted from the object's side, each such area's count of objects going up by one). The visit ends once more
// than kMaximumCoveringAreas areas hold the object.
struct Pairs {
    int met = 0;
    int touches = 0;
    int covering = 0;
};

Pairs pairsOf(const LayerItems &found, const UniformGrid &grid, UniformGrid::Scratch &scratch, int i,
              std::vector<std::atomic<qint64>> &objectsInArea) {
    const Item &item = found.items[size_t(i)];
    const bool isArea = item.kind == Kind::Area;
    Pairs pairs;
    grid.visitCandidates(found.boxes.at(i), scratch, [&](int j) {
        const Item &other = found.items[size_t(j)];
        if (j == i || other.owner == item.owner)
            return true;
        ++pairs.met;
        const bool otherArea = other.kind == Kind::Area;
        if (isArea != otherArea) {
            if (!isArea) {
                ++pairs.covering;
                objectsInArea[size_t(j)].fetch_add(1, std::memory_order_relaxed);
            }
            return pairs.covering <= kMaximumCoveringAreas;
        }
        if (touch(item, other, found.reach))
            ++pairs.touches;
        return true;
    });
    return pairs;
}

// The verdict from every object's pairs in order, as the objects are met one after another: the first object too
// many areas hold, or the layer's candidates past their budget (what came before that point), else the counts.
// `pairsAt(i, candidates so far)` gives the pairs of object i, or nothing when they were not worked out (then so is
// the verdict).
template <typename PairsAt>
std::optional<LayerVerdict> tally(const ProjectImage &layer,
                                  const QList<ComponentLibrary::ComponentInstance> &instances, const LayerItems &found,
                                  const std::vector<std::atomic<qint64>> &objectsInArea, PairsAt &&pairsAt) {
    LayerVerdict verdict;
    const qint64 candidateBudget = kCandidateAllowance + kCandidatesPerObject * qint64(found.items.size());
    qint64 candidates = 0;
    qint64 doubleCounted = 0; // pairs met from both of their sides
    int mostCandidates = 0;
    int busiest = 0;
    const auto name = [&](int i) { return itemName(layer, instances, found.items[size_t(i)]); };
    for (int i = 0; i < int(found.items.size()); ++i) {
        const std::optional<Pairs> pairs = pairsAt(i, candidates);
        if (!pairs)
            return std::nullopt;
        if (pairs->covering > kMaximumCoveringAreas) {
            verdict.problem = QStringLiteral("%1 on layer '%2' lies in the outline of more than %3 copper areas: "
                                             "their fills could not be worked out in reasonable time.")
                                  .arg(name(i), layer.id())
                                  .arg(kMaximumCoveringAreas);
            return verdict;
        }
        candidates += pairs->met;
        doubleCounted += pairs->touches;
        verdict.covers += pairs->covering;
        if (pairs->met > mostCandidates) {
            mostCandidates = pairs->met;
            busiest = i;
        }
        if (pairs->touches > verdict.mostTouches) {
            verdict.mostTouches = pairs->touches;
            verdict.mostTouching = name(i);
        }
        if (candidates > candidateBudget)
            break;
    }
    if (candidates > candidateBudget) {
        verdict.problem = QStringLiteral("The copper objects of layer '%1' lie over each other more than %2 times (%3 "
                                         "alone over %4 others): their contacts could not be found in reasonable "
                                         "time.")
                              .arg(layer.id())
                              .arg(candidateBudget)
                              .arg(name(busiest))
                              .arg(mostCandidates);
        return verdict;
    }
    verdict.contacts = doubleCounted / 2;
    for (int i = 0; i < int(found.items.size()); ++i) {
        const qint64 objects = objectsInArea[size_t(i)].load(std::memory_order_relaxed);
        if (objects > verdict.mostCovered) {
            verdict.mostCovered = objects;
            verdict.mostCovering = name(i);
        }
    }
    return verdict;
}

// What a layer's examination worked out when it found no problem (every object's pairs were then met): kept with
// its verdict, so that an edit of a few objects re-examines only the objects near them.
struct Examined {
    LayerItems found;
    std::vector<Pairs> pairs;
    std::vector<qint64> objectsInArea;
};

// The objects' pairs are worked out side by side, a block of objects at a time; a block whose candidates would pass
// the layer's budget stops, and the layer is then examined one object after another, which ends where the budget
// runs out (the work stays bounded on copper piled up on purpose). Without a problem, `examined` (when given) gets
// the pairs and counts.
LayerVerdict examine(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
                     const LayerItems &found, Examined *examined = nullptr) {
    if (found.items.empty())
        return LayerVerdict();
    constexpr int kBlock = 8192;
    constexpr int kRun = 256;
    const int count = int(found.items.size());
    const qint64 candidateBudget = kCandidateAllowance + kCandidatesPerObject * qint64(count);
    const UniformGrid grid(found.boxes);
    std::vector<std::atomic<qint64>> objectsInArea(found.items.size());
    std::vector<Pairs> pairs(found.items.size());
    int ready = 0;
    const auto sideBySide = [&](int i, qint64 candidates) -> std::optional<Pairs> {
        if (i >= ready) {
            const int end = std::min(count, ready + kBlock);
            // The candidates met in the block so far, by all its threads: past the budget, the block stops.
            std::atomic<qint64> spent{candidates};
            const int begin = ready;
            SideBySide::forEach((end - begin + kRun - 1) / kRun, [&](qsizetype run) {
                UniformGrid::Scratch scratch;
                const int last = std::min(end, begin + int(run + 1) * kRun);
                for (int k = begin + int(run) * kRun; k < last; ++k) {
                    if (spent.load(std::memory_order_relaxed) > candidateBudget)
                        return;
                    pairs[size_t(k)] = pairsOf(found, grid, scratch, k, objectsInArea);
                    spent.fetch_add(pairs[size_t(k)].met, std::memory_order_relaxed);
                }
            });
            if (spent.load() > candidateBudget)
                return std::nullopt;
            ready = end;
        }
        return pairs[size_t(i)];
    };
    if (std::optional<LayerVerdict> verdict = tally(layer, instances, found, objectsInArea, sideBySide)) {
        if (examined && verdict->problem.isEmpty() && ready == count) {
            examined->found = found;
            examined->pairs = std::move(pairs);
            examined->objectsInArea.resize(objectsInArea.size());
            for (size_t i = 0; i < objectsInArea.size(); ++i)
                examined->objectsInArea[i] = objectsInArea[i].load(std::memory_order_relaxed);
        }
        return std::move(*verdict);
    }
    for (std::atomic<qint64> &objects : objectsInArea)
        objects.store(0);
    UniformGrid::Scratch scratch;
    const auto inOrder = [&](int i, qint64) -> std::optional<Pairs> {
        return pairsOf(found, grid, scratch, i, objectsInArea);
    };
    return *tally(layer, instances, found, objectsInArea, inOrder);
}

// The span of a list that an edit replaced: the records before `head` and the last `tail` records are those of the
// list before (equal by `same`), the others of either list count as changed.
struct Span {
    qsizetype head = 0;
    qsizetype tail = 0;
};

template <typename T, typename Same> Span changedSpan(const QList<T> &before, const QList<T> &after, Same &&same) {
    Span span;
    const qsizetype n0 = before.size(), n1 = after.size();
    if (before.constData() == after.constData() && n0 == n1) {
        span.head = n0;
        return span;
    }
    while (span.head < n0 && span.head < n1 && same(before.at(span.head), after.at(span.head)))
        ++span.head;
    while (span.tail < n0 - span.head && span.tail < n1 - span.head &&
           same(before.at(n0 - 1 - span.tail), after.at(n1 - 1 - span.tail)))
        ++span.tail;
    return span;
}

bool sameAreaOutline(const CopperArea &x, const CopperArea &y) {
    return x.id == y.id && x.copper_void == y.copper_void && x.outline == y.outline && x.void_points == y.void_points &&
           x.placement_offset_px == y.placement_offset_px;
}

// The lists an examination read.
struct ReadLists {
    QList<CADTrace> traces;
    QList<CADPad> pads;
    QList<CADVia> vias;
    QList<CopperArea> areas;
};

// The verdict of the layer from an earlier examination of it (its lists `before`, the same placed components and
// frame) where an edit changed a few objects: only the changed objects are collected again, the others' items are
// the earlier ones, and the pairs of the objects that neither changed nor lie near a changed one are those worked
// out before. Nothing when too much changed.
std::optional<LayerVerdict> reexamine(const ProjectImage &layer,
                                      const QList<ComponentLibrary::ComponentInstance> &instances,
                                      const ReadLists &before, const Examined &earlier, Examined &examined) {
    // Beyond this many changed objects a whole examination costs about what sorting out the changed ones does.
    constexpr qsizetype kMostChanged = 64;
    const auto equal = [](const auto &a, const auto &b) { return a == b; };
    // The lists the items come from: the layer's own four, then the placed pads (collected before the areas).
    enum ItemList : size_t { TraceList, PadList, ViaList, AreaList, PlacedPadList, kItemListCount };
    constexpr size_t kOwnListCount = PlacedPadList;
    // Per own list: what changed, and its size before and now.
    const std::array<Span, kOwnListCount> spans{
        changedSpan(before.traces, layer.traces(), equal), changedSpan(before.pads, layer.pads(), equal),
        changedSpan(before.vias, layer.vias(), equal), changedSpan(before.areas, layer.copperAreas(), sameAreaOutline)};
    const std::array<qsizetype, kOwnListCount> sizeBefore{before.traces.size(), before.pads.size(), before.vias.size(),
                                                          before.areas.size()};
    const std::array<qsizetype, kOwnListCount> sizeNow{layer.traces().size(), layer.pads().size(), layer.vias().size(),
                                                       layer.copperAreas().size()};
    qsizetype changed = 0;
    for (size_t k = 0; k < kOwnListCount; ++k)
        changed += sizeBefore[k] + sizeNow[k] - 2 * (spans[k].head + spans[k].tail);
    if (changed > 2 * kMostChanged)
        return std::nullopt;
    const auto listOf = [](Kind kind) {
        switch (kind) {
        case Kind::Segment:
            return TraceList;
        case Kind::Pad:
            return PadList;
        case Kind::Via:
            return ViaList;
        case Kind::Area:
            return AreaList;
        case Kind::FootprintPad:
            break;
        }
        return PlacedPadList;
    };
    // The earlier items come list by list, each list's in the order of its objects: its run of items.
    const std::vector<Item> &itemsBefore = earlier.found.items;
    const QList<QRectF> &boxesBefore = earlier.found.boxes;
    std::array<int, kItemListCount> runBegin{}, runEnd{};
    runBegin.fill(-1);
    for (int i = 0; i < int(itemsBefore.size()); ++i) {
        const ItemList list = listOf(itemsBefore[size_t(i)].kind);
        if (runBegin[list] < 0)
            runBegin[list] = i;
        else if (runEnd[list] != i)
            return std::nullopt;
        runEnd[list] = i + 1;
    }
    for (size_t k = 0; k < kItemListCount; ++k) {
        if (runBegin[k] < 0)
            runBegin[k] = runEnd[k] = 0;
    }
    // Where each list's owners begin, before and now (the placed pads are the same).
    int placedOwners = 0;
    if (layer.millimetersPerPixel() > 0.0) {
        for (const ComponentLibrary::ComponentInstance &instance : instances)
            placedOwners +=
                instance.layer_id == layer.id() ? int(instance.definition_snapshot.footprint.pads.size()) : 0;
    }
    const auto bases = [placedOwners](const std::array<qsizetype, kOwnListCount> &sizes) {
        std::array<int, kItemListCount> base{};
        base[TraceList] = 0;
        base[PadList] = int(sizes[TraceList]);
        base[ViaList] = base[PadList] + int(sizes[PadList]);
        base[PlacedPadList] = base[ViaList] + int(sizes[ViaList]);
        base[AreaList] = base[PlacedPadList] + placedOwners;
        return base;
    };
    const std::array<int, kItemListCount> baseBefore = bases(sizeBefore), baseNow = bases(sizeNow);

    LayerItems &found = examined.found;
    found = LayerItems();
    found.items.reserve(itemsBefore.size() + 16);
    found.boxes.reserve(boxesBefore.size() + 16);
    ItemCollector add(layer, found);
    std::vector<int> from; // each item's earlier position, -1 for the items of changed objects
    from.reserve(itemsBefore.size() + 16);
    QList<QRectF> changedBoxes;
    const auto takeEarlier = [&](int begin, int end, int indexShift, int ownerShift) {
        for (int i = begin; i < end; ++i) {
            const Item &item = itemsBefore[size_t(i)];
            add.earlier(item, boxesBefore.at(i), item.index + indexShift, item.owner + ownerShift);
            from.push_back(i);
        }
    };
    for (const ItemList list : {TraceList, PadList, ViaList, PlacedPadList, AreaList}) {
        if (list == PlacedPadList) {
            takeEarlier(runBegin[list], runEnd[list], 0, baseNow[list] - baseBefore[list]);
            continue;
        }
        const Span &span = spans[list];
        const auto first = itemsBefore.cbegin() + runBegin[list], last = itemsBefore.cbegin() + runEnd[list];
        const auto indexBelow = [](qsizetype bound) {
            return [bound](const Item &item) { return item.index < bound; };
        };
        const int headEnd = int(std::partition_point(first, last, indexBelow(span.head)) - itemsBefore.cbegin());
        const int tailBegin =
            int(std::partition_point(first, last, indexBelow(sizeBefore[list] - span.tail)) - itemsBefore.cbegin());
        takeEarlier(runBegin[list], headEnd, 0, baseNow[list] - baseBefore[list]);
        for (int i = headEnd; i < tailBegin; ++i)
            changedBoxes.append(boxesBefore.at(i));
        const size_t made = found.items.size();
        for (qsizetype object = span.head; object < sizeNow[list] - span.tail; ++object) {
            const int owner = baseNow[list] + int(object);
            switch (list) {
            case TraceList:
                add.trace(int(object), owner);
                break;
            case PadList:
                add.pad(int(object), owner);
                break;
            case ViaList:
                add.via(int(object), owner);
                break;
            case AreaList:
                add.area(int(object), owner);
                break;
            case PlacedPadList:
            case kItemListCount:
                break;
            }
        }
        for (size_t i = made; i < found.items.size(); ++i) {
            changedBoxes.append(found.boxes.at(qsizetype(i)));
            from.push_back(-1);
        }
        const int shift = int(sizeNow[list] - sizeBefore[list]);
        takeEarlier(tailBegin, runEnd[list], shift, baseNow[list] - baseBefore[list] + shift);
    }
    const std::vector<Item> &items = found.items;

    // An object's pairs change only when an object its box meets changed: those near a changed box are worked out
    // again, and so are the counts of the areas among them.
    const UniformGrid grid(found.boxes);
    UniformGrid::Scratch scratch;
    std::vector<char> again(items.size(), 0);
    for (int i = 0; i < int(items.size()); ++i)
        again[size_t(i)] = from[size_t(i)] < 0 ? 1 : 0;
    for (const QRectF &box : std::as_const(changedBoxes)) {
        grid.visitCandidates(box, scratch, [&again](int j) {
            again[size_t(j)] = 1;
            return true;
        });
    }
    std::vector<std::atomic<qint64>> objectsInArea(items.size());
    std::vector<std::atomic<qint64>> unused(items.size());
    examined.pairs.assign(items.size(), Pairs());
    for (int i = 0; i < int(items.size()); ++i) {
        if (!again[size_t(i)]) {
            examined.pairs[size_t(i)] = earlier.pairs[size_t(from[size_t(i)])];
            objectsInArea[size_t(i)].store(earlier.objectsInArea[size_t(from[size_t(i)])]);
            continue;
        }
        examined.pairs[size_t(i)] = pairsOf(found, grid, scratch, i, unused);
        if (items[size_t(i)].kind != Kind::Area)
            continue;
        // The objects of other owners whose boxes meet the area's: each counts it as one it lies in.
        qint64 objects = 0;
        grid.visitCandidates(found.boxes.at(i), scratch, [&](int j) {
            objects += items[size_t(j)].kind != Kind::Area ? 1 : 0;
            return true;
        });
        objectsInArea[size_t(i)].store(objects);
    }
    const auto known = [&](int i, qint64) -> std::optional<Pairs> { return examined.pairs[size_t(i)]; };
    std::optional<LayerVerdict> verdict = tally(layer, instances, found, objectsInArea, known);
    if (!verdict || !verdict->problem.isEmpty()) {
        // A problem is told as the whole examination tells it.
        examined = Examined();
        return std::nullopt;
    }
    examined.objectsInArea.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        examined.objectsInArea[i] = objectsInArea[i].load(std::memory_order_relaxed);
    return verdict;
}

// A layer's verdict stays what it was while the layer holds the very lists it was made from (a list shared with
// the one read holds what was read) in the same frame: an edit re-examines only the layers it changed. A few
// versions of every layer of a few projects; safe from several threads.
class LayerVerdicts {
public:
    struct Found {
        LayerVerdict verdict;
        qint64 objects = 0;
    };

    std::optional<Found> find(const ProjectImage &layer,
                              const QList<ComponentLibrary::ComponentInstance> &instances) const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry &entry : m_entries) {
            if (entry.reads(layer, instances))
                return entry.found;
        }
        return std::nullopt;
    }

    // The newest examination of the layer in the same frame with the same placed components, and the lists it read.
    std::shared_ptr<const Examined> earlier(const ProjectImage &layer,
                                            const QList<ComponentLibrary::ComponentInstance> &instances,
                                            ReadLists *read) const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry &entry : m_entries) {
            if (!entry.examined || !entry.sameFrame(layer, instances))
                continue;
            *read = {entry.traces, entry.pads, entry.vias, entry.areas};
            return entry.examined;
        }
        return nullptr;
    }

    void keep(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
              const Found &found, std::shared_ptr<const Examined> examined) {
        Entry entry{layer.id(),
                    layer.millimetersPerPixel(),
                    layer.pixelToMillimeterTransform(),
                    layer.traces(),
                    layer.pads(),
                    layer.vias(),
                    withoutFills(layer.copperAreas()),
                    instances,
                    found,
                    std::move(examined)};
        const std::lock_guard<std::mutex> lock(m_mutex);
        // One examination per layer is kept: the newest.
        if (entry.examined) {
            for (Entry &other : m_entries) {
                if (other.id == entry.id)
                    other.examined.reset();
            }
        }
        m_entries.prepend(std::move(entry));
        if (m_entries.size() > kCapacity)
            m_entries.removeLast();
    }

private:
    static constexpr qsizetype kCapacity = 24;
    // What is examined of the areas: their stored fields (their fills would keep every earlier fill alive here).
    static QList<CopperArea> withoutFills(QList<CopperArea> areas) {
        for (CopperArea &area : areas)
            area.copyFillStateFrom(CopperArea());
        return areas;
    }
    // What is examined of two area lists is the same (a refill replaces the list and leaves this).
    static bool sameOutlines(const QList<CopperArea> &a, const QList<CopperArea> &b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const CopperArea &x, const CopperArea &y) {
            return x.id == y.id && x.copper_void == y.copper_void && x.outline == y.outline &&
                   x.void_points == y.void_points && x.placement_offset_px == y.placement_offset_px;
        });
    }
    struct Entry {
        QString id;
        double millimetersPerPixel = 0.0;
        QTransform toMillimeters;
        QList<CADTrace> traces;
        QList<CADPad> pads;
        QList<CADVia> vias;
        QList<CopperArea> areas;
        QList<ComponentLibrary::ComponentInstance> instances;
        Found found;
        std::shared_ptr<const Examined> examined;

        bool sameFrame(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &others) const {
            const double mmPerPixel = layer.millimetersPerPixel();
            const bool sameScale =
                mmPerPixel == millimetersPerPixel || (std::isnan(mmPerPixel) && std::isnan(millimetersPerPixel));
            return id == layer.id() && sameScale && instances.isSharedWith(others) &&
                   toMillimeters == layer.pixelToMillimeterTransform();
        }
        bool reads(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &others) const {
            return sameFrame(layer, others) && traces.isSharedWith(layer.traces()) && pads.isSharedWith(layer.pads()) &&
                   vias.isSharedWith(layer.vias()) && sameOutlines(areas, layer.copperAreas());
        }
    };
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
};

LayerVerdicts &layerVerdicts() {
    static LayerVerdicts verdicts;
    return verdicts;
}

} // namespace

QString problem(const CADProject &project) {
    return problem(project.layers(), project.componentInstances());
}

QString problem(const QList<ProjectImage> &layers, const QList<ComponentLibrary::ComponentInstance> &instances) {
    std::vector<qsizetype> copper;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (isCopperCadLayer(layers.at(i)))
            copper.push_back(i);
    }
    std::vector<LayerVerdict> verdicts(copper.size());
    std::vector<qint64> objectsOf(copper.size(), 0);
    SideBySide::forEach(qsizetype(copper.size()), [&](qsizetype k) {
        const ProjectImage &layer = layers.at(copper[size_t(k)]);
        LayerVerdicts &memo = layerVerdicts();
        std::optional<LayerVerdicts::Found> known = memo.find(layer, instances);
        if (!known) {
            auto examined = std::make_shared<Examined>();
            ReadLists read;
            std::optional<LayerVerdict> verdict;
            qint64 objects = 0;
            if (const std::shared_ptr<const Examined> earlier = memo.earlier(layer, instances, &read))
                verdict = reexamine(layer, instances, read, *earlier, *examined);
            if (verdict) {
                objects = qint64(examined->found.items.size());
            } else {
                *examined = Examined();
                const LayerItems items = collect(layer, instances);
                objects = qint64(items.items.size());
                verdict = examine(layer, instances, items, examined.get());
            }
            known = LayerVerdicts::Found{std::move(*verdict), objects};
            memo.keep(layer, instances, *known, examined->found.items.empty() ? nullptr : std::move(examined));
        }
        verdicts[size_t(k)] = std::move(known->verdict);
        objectsOf[size_t(k)] = known->objects;
    });
    qint64 objects = 0;
    for (const qint64 n : objectsOf)
        objects += n;
    const Budget budget{kContactAllowance + kContactsPerObject * objects,
                        kAreaCoverAllowance + kAreaCoversPerObject * objects};
    qint64 contacts = 0;
    qint64 covers = 0;
    const LayerVerdict *touching = nullptr;
    const LayerVerdict *covering = nullptr;
    for (const LayerVerdict &verdict : verdicts) {
        if (!verdict.problem.isEmpty())
            return verdict.problem;
        contacts += verdict.contacts;
        covers += verdict.covers;
        if (!touching || verdict.mostTouches > touching->mostTouches)
            touching = &verdict;
        if (!covering || verdict.mostCovered > covering->mostCovered)
            covering = &verdict;
    }
    if (contacts > budget.contacts && touching)
        return QStringLiteral("The copper of the project makes %1 contacts, more than the %2 its %3 copper objects may "
                              "make (%4 alone touches %5 others): their connections could not be kept in reasonable "
                              "time and memory.")
            .arg(contacts)
            .arg(budget.contacts)
            .arg(objects)
            .arg(touching->mostTouching)
            .arg(touching->mostTouches);
    if (covers > budget.covers && covering)
        return QStringLiteral("The copper areas of the project lie over copper objects %1 times, more than the %2 its "
                              "%3 copper objects allow (%4 alone over %5): their fills could not be worked out in "
                              "reasonable time.")
            .arg(covers)
            .arg(budget.covers)
            .arg(objects)
            .arg(covering->mostCovering)
            .arg(covering->mostCovered);
    return QString();
}

} // namespace CopperCrowding
