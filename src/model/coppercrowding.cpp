#include "coppercrowding.h"

#include "cadobjects.h"
#include "copperarea.h"
#include "layerextent.h"
#include "objectidentity.h"
#include "perftrace.h"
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

// The lists of the items, in the order the examination meets them.
enum ItemList : size_t { TraceList, PadList, ViaList, PlacedPadList, AreaList, kItemListCount };

ItemList listOf(Kind kind) {
    switch (kind) {
    case Kind::Segment:
        return TraceList;
    case Kind::Pad:
        return PadList;
    case Kind::Via:
        return ViaList;
    case Kind::FootprintPad:
        return PlacedPadList;
    case Kind::Area:
        break;
    }
    return AreaList;
}

// The lists an examination read; of the areas, their stored fields (their fills would keep every earlier fill alive).
struct ReadLists {
    QList<CADTrace> traces;
    QList<CADPad> pads;
    QList<CADVia> vias;
    QList<CopperArea> areas;
};

QList<CopperArea> withoutFills(QList<CopperArea> areas) {
    for (CopperArea &area : areas)
        area.copyFillStateFrom(CopperArea());
    return areas;
}

ReadLists readListsOf(const ProjectImage &layer) {
    return {layer.traces(), layer.pads(), layer.vias(), withoutFills(layer.copperAreas())};
}

// The owners the collection numbers before each list's objects: traces, pads, VIAs, the placed pads (of a calibrated
// layer), areas.
std::array<int, kItemListCount> ownerBases(const ProjectImage &layer,
                                           const QList<ComponentLibrary::ComponentInstance> &instances) {
    int placedOwners = 0;
    if (layer.millimetersPerPixel() > 0.0) {
        for (const ComponentLibrary::ComponentInstance &instance : instances)
            placedOwners +=
                instance.layer_id == layer.id() ? int(instance.definition_snapshot.footprint.pads.size()) : 0;
    }
    std::array<int, kItemListCount> base{};
    base[TraceList] = 0;
    base[PadList] = int(layer.traces().size());
    base[ViaList] = base[PadList] + int(layer.pads().size());
    base[PlacedPadList] = base[ViaList] + int(layer.vias().size());
    base[AreaList] = base[PlacedPadList] + placedOwners;
    return base;
}

// What a layer's examination worked out when it found no problem (every object's pairs were then met), kept so that
// an edit of a few objects is followed where it changed the copper: its objects' items leave and the new ones come,
// each changing the pairs of the items its box meets, as the whole examination would count them.
//
// The items sit in slots that keep their number while the layer changes around them; an item's owner is its object's
// number for as long as the object stays (the number the collection gave it, or a new one). The grid holds the boxes
// of the slots made before it; the few made since are searched one by one, until they are many and the slots are
// laid out again in the order of the objects.
class Examined {
public:
    // The examination of all of the layer's items (their pairs and counts, and the grid of their boxes).
    Examined(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
             const LayerItems &found, std::unique_ptr<UniformGrid> grid, std::vector<Pairs> pairs,
             std::vector<qint64> objectsInArea)
        : m_read(readListsOf(layer)), m_reach(found.reach), m_items(found.items), m_pairs(std::move(pairs)),
          m_objectsInArea(std::move(objectsInArea)), m_live(found.items.size(), 1), m_grid(std::move(grid)),
          m_gridSlots(int(found.items.size())), m_liveItems(qint64(found.items.size())) {
        const std::array<int, kItemListCount> base = ownerBases(layer, instances);
        const std::array<qsizetype, kItemListCount> sizes{layer.traces().size(), layer.pads().size(),
                                                          layer.vias().size(), base[AreaList] - base[PlacedPadList],
                                                          layer.copperAreas().size()};
        for (size_t list = 0; list < kItemListCount; ++list)
            m_objects[list].assign(size_t(sizes[list]), Run());
        for (int slot = 0; slot < int(m_items.size()); ++slot) {
            const Item &item = m_items[size_t(slot)];
            const ItemList list = listOf(item.kind);
            Run &run = m_objects[list][size_t(item.owner - base[list])];
            if (run.count++ == 0)
                run.first = slot;
            m_met += m_pairs[size_t(slot)].met;
            m_touches += m_pairs[size_t(slot)].touches;
            m_covering += m_pairs[size_t(slot)].covering;
        }
        m_nextOwner = base[AreaList] + int(layer.copperAreas().size());
        makeRoom();
    }

    qint64 items() const { return m_liveItems; }

    // Follows the layer's edit since the lists this examination read (the same frame and placed components): the
    // verdict, or nothing when too much changed or the layer now has a problem (then the examination is spoilt and
    // the whole one tells it).
    std::optional<LayerVerdict> follow(const ProjectImage &layer,
                                       const QList<ComponentLibrary::ComponentInstance> &instances) {
        // Beyond this many changed objects a whole examination costs about what sorting out the changed ones does.
        constexpr qsizetype kMostChanged = 64;
        constexpr size_t kOwnLists[] = {TraceList, PadList, ViaList, AreaList};
        const ReadLists now = readListsOf(layer);
        std::array<Span, kItemListCount> spans{};
        spans[TraceList] = changedSpan(m_read.traces, now.traces, sameTrace);
        spans[PadList] = changedSpan(m_read.pads, now.pads, samePad);
        spans[ViaList] = changedSpan(m_read.vias, now.vias, sameVia);
        spans[AreaList] = changedSpan(m_read.areas, now.areas, sameAreaOutline);
        const std::array<qsizetype, kItemListCount> sizeNow{now.traces.size(), now.pads.size(), now.vias.size(), 0,
                                                            now.areas.size()};
        qsizetype changed = 0;
        for (const size_t list : kOwnLists)
            changed += qsizetype(m_objects[list].size()) + sizeNow[list] - 2 * (spans[list].head + spans[list].tail);
        if (changed > 2 * kMostChanged)
            return std::nullopt;

        // The changed objects' items leave first, then the new objects' come.
        m_raised.clear();
        for (const size_t list : kOwnLists) {
            const Span &span = spans[list];
            const qsizetype end = qsizetype(m_objects[list].size()) - span.tail;
            for (qsizetype object = span.head; object < end; ++object) {
                const Run &run = m_objects[list][size_t(object)];
                for (int slot = run.first; slot < run.first + run.count; ++slot)
                    leave(slot);
            }
        }
        LayerItems made;
        ItemCollector collector(layer, made);
        for (const size_t list : kOwnLists) {
            const Span &span = spans[list];
            std::vector<Run> &objects = m_objects[list];
            std::vector<Run> runs;
            runs.reserve(size_t(sizeNow[list] - span.head - span.tail));
            for (qsizetype object = span.head; object < sizeNow[list] - span.tail; ++object) {
                made.items.clear();
                made.boxes.clear();
                const int owner = m_nextOwner++;
                switch (list) {
                case TraceList:
                    collector.trace(int(object), owner);
                    break;
                case PadList:
                    collector.pad(int(object), owner);
                    break;
                case ViaList:
                    collector.via(int(object), owner);
                    break;
                default:
                    collector.area(int(object), owner);
                    break;
                }
                Run run{int(m_items.size()), int(made.items.size())};
                for (size_t i = 0; i < made.items.size(); ++i)
                    come(made.items[i], made.boxes.at(qsizetype(i)));
                runs.push_back(run);
            }
            const auto from = objects.begin() + span.head;
            const auto to = objects.end() - span.tail;
            const auto at = objects.erase(from, to);
            objects.insert(at, runs.cbegin(), runs.cend());
        }
        m_read = now;

        // Past the most areas or the layer's candidates, the whole examination tells the problem as it finds it.
        for (const int slot : m_raised) {
            if (m_live[size_t(slot)] && m_pairs[size_t(slot)].covering > kMaximumCoveringAreas)
                return std::nullopt;
        }
        if (m_met > kCandidateAllowance + kCandidatesPerObject * m_liveItems)
            return std::nullopt;
        if (m_later.size() > kMostLaterSlots)
            layOut();
        return verdict(layer, instances);
    }

private:
    struct Run {
        int first = 0;
        int count = 0;
    };
    struct Span {
        qsizetype head = 0;
        qsizetype tail = 0;
    };
    // The later slots searched one by one, at most.
    static constexpr size_t kMostLaterSlots = 1024;

    // The span of a list that an edit replaced: the records before `head` and the last `tail` records are those of
    // the list before (equal by `same`), the others of either list count as changed.
    template <typename T, typename Same>
    static Span changedSpan(const QList<T> &before, const QList<T> &after, Same same) {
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
    // Whether two records make the same items with the same name: the fields the collection and the names read (a
    // copied list shares its texts, which are then not compared character by character).
    static bool sameText(const QString &a, const QString &b) {
        return a.size() == b.size() && (a.constData() == b.constData() || a == b);
    }
    static bool sameTrace(const CADTrace &a, const CADTrace &b) {
        return a.width_mm == b.width_mm && a.placement_offset_px == b.placement_offset_px && a.points == b.points &&
               a.precise_points == b.precise_points && sameText(a.id, b.id);
    }
    static bool samePad(const CADPad &a, const CADPad &b) {
        return a.rect == b.rect && a.rotation_degrees == b.rotation_degrees &&
               a.placement_offset_px == b.placement_offset_px && sameText(a.id, b.id);
    }
    static bool sameVia(const CADVia &a, const CADVia &b) {
        return a.center == b.center && a.radius_px == b.radius_px && a.precise_image_center == b.precise_image_center &&
               sameText(a.id, b.id);
    }
    static bool sameAreaOutline(const CopperArea &a, const CopperArea &b) {
        return a.copper_void == b.copper_void && a.outline == b.outline && a.void_points == b.void_points &&
               a.placement_offset_px == b.placement_offset_px && sameText(a.id, b.id);
    }

    const QRectF &boxOf(int slot) const {
        return slot < m_gridSlots ? m_grid->box(slot) : m_laterBoxes[size_t(slot - m_gridSlots)];
    }

    // Calls visit(slot) for every live item whose box the whole examination's search would meet from `box`.
    template <typename Visit> void visitLive(const QRectF &box, Visit &&visit) {
        const QRectF query = box.normalized();
        m_grid->visitCandidates(query, m_scratch, [&](int slot) {
            if (m_live[size_t(slot)])
                visit(slot);
            return true;
        });
        const bool finite = isFinite(query);
        for (const int slot : m_later) {
            const QRectF &other = m_laterBoxes[size_t(slot - m_gridSlots)];
            if (!finite || !isFinite(other) || boxesMeet(other, query))
                visit(slot);
        }
    }

    // What item `other` adds to item `slot`'s pairs (`sign` 1) or takes away from them (-1), as pairsOf counts it.
    void count(int slot, int other, int sign) {
        const Item &item = m_items[size_t(slot)];
        const Item &with = m_items[size_t(other)];
        Pairs &pairs = m_pairs[size_t(slot)];
        pairs.met += sign;
        m_met += sign;
        const bool isArea = item.kind == Kind::Area;
        if (isArea != (with.kind == Kind::Area)) {
            if (isArea) {
                m_objectsInArea[size_t(slot)] += sign;
            } else {
                pairs.covering += sign;
                m_covering += sign;
                if (sign > 0)
                    m_raised.push_back(slot);
            }
        } else if (touch(item, with, m_reach)) {
            pairs.touches += sign;
            m_touches += sign;
        }
    }

    void leave(int slot) {
        const int owner = m_items[size_t(slot)].owner;
        visitLive(boxOf(slot), [&](int other) {
            if (other != slot && m_items[size_t(other)].owner != owner)
                count(other, slot, -1);
        });
        const Pairs &pairs = m_pairs[size_t(slot)];
        m_met -= pairs.met;
        m_touches -= pairs.touches;
        m_covering -= pairs.covering;
        m_live[size_t(slot)] = 0;
        --m_liveItems;
        if (slot >= m_gridSlots)
            m_later.erase(std::find(m_later.begin(), m_later.end(), slot));
    }

    void come(const Item &item, const QRectF &box) {
        const int slot = int(m_items.size());
        m_items.push_back(item);
        m_pairs.emplace_back();
        m_objectsInArea.push_back(0);
        m_live.push_back(0);
        m_laterBoxes.push_back(box.normalized());
        visitLive(box, [&](int other) {
            if (m_items[size_t(other)].owner != item.owner) {
                count(slot, other, 1);
                count(other, slot, 1);
            }
        });
        m_raised.push_back(slot);
        m_live[size_t(slot)] = 1;
        m_later.push_back(slot);
        ++m_liveItems;
    }

    // Room for the items of edits to come, so that following one seldom moves the slots.
    void makeRoom() {
        const size_t room = m_items.size() + m_items.size() / 8 + 64;
        m_items.reserve(room);
        m_pairs.reserve(room);
        m_objectsInArea.reserve(room);
        m_live.reserve(room);
    }

    // The live slots again in the order of the objects, under a grid of them all.
    void layOut() {
        std::vector<Item> items;
        std::vector<Pairs> pairs;
        std::vector<qint64> objectsInArea;
        QList<QRectF> boxes;
        items.reserve(size_t(m_liveItems));
        pairs.reserve(size_t(m_liveItems));
        objectsInArea.reserve(size_t(m_liveItems));
        boxes.reserve(m_liveItems);
        for (std::vector<Run> &objects : m_objects) {
            for (Run &run : objects) {
                const int first = int(items.size());
                for (int slot = run.first; slot < run.first + run.count; ++slot) {
                    items.push_back(m_items[size_t(slot)]);
                    pairs.push_back(m_pairs[size_t(slot)]);
                    objectsInArea.push_back(m_objectsInArea[size_t(slot)]);
                    boxes.append(boxOf(slot));
                }
                run.first = first;
            }
        }
        m_items = std::move(items);
        m_pairs = std::move(pairs);
        m_objectsInArea = std::move(objectsInArea);
        m_live.assign(m_items.size(), 1);
        m_grid = std::make_unique<UniformGrid>(boxes);
        m_gridSlots = int(m_items.size());
        m_laterBoxes.clear();
        m_later.clear();
        m_scratch = UniformGrid::Scratch();
        makeRoom();
    }

    // The verdict as the whole examination's tally makes it without a problem: the first item in the layer's order
    // that touches the most others, the first area over the most objects.
    LayerVerdict verdict(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances) const {
        LayerVerdict verdict;
        verdict.contacts = m_touches / 2;
        verdict.covers = m_covering;
        const auto name = [&](size_t list, size_t object, int slot) {
            Item item = m_items[size_t(slot)];
            if (list != PlacedPadList)
                item.index = int(object);
            return itemName(layer, instances, item);
        };
        for (size_t list = 0; list < kItemListCount; ++list) {
            const std::vector<Run> &objects = m_objects[list];
            for (size_t object = 0; object < objects.size(); ++object) {
                const Run &run = objects[object];
                for (int slot = run.first; slot < run.first + run.count; ++slot) {
                    if (m_pairs[size_t(slot)].touches > verdict.mostTouches) {
                        verdict.mostTouches = m_pairs[size_t(slot)].touches;
                        verdict.mostTouching = name(list, object, slot);
                    }
                }
            }
        }
        const std::vector<Run> &areas = m_objects[AreaList];
        for (size_t object = 0; object < areas.size(); ++object) {
            const Run &run = areas[object];
            for (int slot = run.first; slot < run.first + run.count; ++slot) {
                if (m_objectsInArea[size_t(slot)] > verdict.mostCovered) {
                    verdict.mostCovered = m_objectsInArea[size_t(slot)];
                    verdict.mostCovering = name(AreaList, object, slot);
                }
            }
        }
        return verdict;
    }

    ReadLists m_read; // the lists the examination stands for
    double m_reach = 1.0;
    // By slot: the item, its pairs, for an area the objects in its box, whether it is on the layer.
    std::vector<Item> m_items;
    std::vector<Pairs> m_pairs;
    std::vector<qint64> m_objectsInArea;
    std::vector<char> m_live;
    std::unique_ptr<UniformGrid> m_grid; // the boxes of the first m_gridSlots slots
    int m_gridSlots = 0;
    std::vector<QRectF> m_laterBoxes; // the boxes of the slots after them
    std::vector<int> m_later;         // the live ones among those
    UniformGrid::Scratch m_scratch;
    // Per list, per object in the list's order: its slots.
    std::array<std::vector<Run>, kItemListCount> m_objects;
    int m_nextOwner = 0;
    // The sums of the live items' pairs.
    qint64 m_met = 0;
    qint64 m_touches = 0;
    qint64 m_covering = 0;
    qint64 m_liveItems = 0;
    std::vector<int> m_raised; // the slots whose areas went up in the edit followed
};

// The objects' pairs are worked out side by side, a block of objects at a time; a block whose candidates would pass
// the layer's budget stops, and the layer is then examined one object after another, which ends where the budget
// runs out (the work stays bounded on copper piled up on purpose). Without a problem, `examined` (when given) gets
// the examination to follow the layer's edits from.
LayerVerdict examine(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
                     const LayerItems &found, std::unique_ptr<Examined> *examined = nullptr) {
    if (found.items.empty())
        return LayerVerdict();
    constexpr int kBlock = 8192;
    constexpr int kRun = 256;
    const int count = int(found.items.size());
    const qint64 candidateBudget = kCandidateAllowance + kCandidatesPerObject * qint64(count);
    auto kept = std::make_unique<UniformGrid>(found.boxes);
    const UniformGrid &grid = *kept;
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
            std::vector<qint64> objects(objectsInArea.size());
            for (size_t i = 0; i < objectsInArea.size(); ++i)
                objects[i] = objectsInArea[i].load(std::memory_order_relaxed);
            *examined = std::make_unique<Examined>(layer, instances, found, std::move(kept), std::move(pairs),
                                                   std::move(objects));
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

// A layer's verdict stays what it was while the layer holds the very lists it was made from (a list shared with
// the one read holds what was read) in the same frame: an edit re-examines only the layers it changed, following
// the layer's newest examination. A few versions of every layer of a few projects, and the newest examination of a
// few layers; safe from several threads (an examination followed is taken out meanwhile).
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

    // The newest examination of the layer in the same frame with the same placed components, taken out to follow.
    std::unique_ptr<Examined> take(const ProjectImage &layer,
                                   const QList<ComponentLibrary::ComponentInstance> &instances) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto kept = m_examined.begin(); kept != m_examined.end(); ++kept) {
            if (kept->frame.holds(layer, instances)) {
                std::unique_ptr<Examined> examined = std::move(kept->examined);
                m_examined.erase(kept);
                return examined;
            }
        }
        return nullptr;
    }

    void keep(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
              const Found &found, std::unique_ptr<Examined> examined) {
        const Frame frame{layer.id(), layer.millimetersPerPixel(), layer.pixelToMillimeterTransform(), instances};
        Entry entry{frame, layer.traces(), layer.pads(), layer.vias(), withoutFills(layer.copperAreas()), found};
        // What is dropped is freed after the lock (a layer's lists and examination are large): another check
        // does not wait for that.
        std::vector<Entry> droppedEntries;
        std::vector<Kept> droppedExamined;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.insert(m_entries.begin(), std::move(entry));
        if (m_entries.size() > kCapacity) {
            droppedEntries.push_back(std::move(m_entries.back()));
            m_entries.pop_back();
        }
        if (!examined)
            return;
        // One examination per layer is kept: the newest.
        for (auto kept = m_examined.begin(); kept != m_examined.end();) {
            if (kept->frame.id == frame.id) {
                droppedExamined.push_back(std::move(*kept));
                kept = m_examined.erase(kept);
            } else {
                ++kept;
            }
        }
        m_examined.insert(m_examined.begin(), Kept{frame, std::move(examined)});
        if (m_examined.size() > kExaminedCapacity) {
            droppedExamined.push_back(std::move(m_examined.back()));
            m_examined.pop_back();
        }
    }

private:
    static constexpr size_t kCapacity = 24;
    static constexpr size_t kExaminedCapacity = 12;
    // What is examined of two area lists is the same (a refill replaces the list and leaves this).
    static bool sameOutlines(const QList<CopperArea> &a, const QList<CopperArea> &b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const CopperArea &x, const CopperArea &y) {
            return x.id == y.id && x.copper_void == y.copper_void && x.outline == y.outline &&
                   x.void_points == y.void_points && x.placement_offset_px == y.placement_offset_px;
        });
    }
    // What the items of a layer are measured in: its scale and placement, and the components placed on it.
    struct Frame {
        QString id;
        double millimetersPerPixel = 0.0;
        QTransform toMillimeters;
        QList<ComponentLibrary::ComponentInstance> instances;

        bool holds(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &others) const {
            const double mmPerPixel = layer.millimetersPerPixel();
            const bool sameScale =
                mmPerPixel == millimetersPerPixel || (std::isnan(mmPerPixel) && std::isnan(millimetersPerPixel));
            return id == layer.id() && sameScale && instances.isSharedWith(others) &&
                   toMillimeters == layer.pixelToMillimeterTransform();
        }
    };
    struct Entry {
        Frame frame;
        QList<CADTrace> traces;
        QList<CADPad> pads;
        QList<CADVia> vias;
        QList<CopperArea> areas;
        Found found;

        bool reads(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &others) const {
            return frame.holds(layer, others) && traces.isSharedWith(layer.traces()) &&
                   pads.isSharedWith(layer.pads()) && vias.isSharedWith(layer.vias()) &&
                   sameOutlines(areas, layer.copperAreas());
        }
    };
    struct Kept {
        Frame frame;
        std::unique_ptr<Examined> examined;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::vector<Kept> m_examined;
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
    LayerVerdicts &memo = layerVerdicts();
    const auto known = [&](size_t k, LayerVerdicts::Found found, std::unique_ptr<Examined> examined) {
        memo.keep(layers.at(copper[k]), instances, found, std::move(examined));
        verdicts[k] = std::move(found.verdict);
        objectsOf[k] = found.objects;
    };
    // The layers seen before and those an edit changed since are told here: following an edit costs about what it
    // changed, less than handing the layer to another thread. The others are examined whole, side by side.
    std::vector<size_t> whole;
    for (size_t k = 0; k < copper.size(); ++k) {
        const ProjectImage &layer = layers.at(copper[k]);
        if (std::optional<LayerVerdicts::Found> found = memo.find(layer, instances)) {
            verdicts[k] = std::move(found->verdict);
            objectsOf[k] = found->objects;
            continue;
        }
        std::unique_ptr<Examined> examined = memo.take(layer, instances);
        std::optional<LayerVerdict> verdict;
        if (examined)
            verdict = examined->follow(layer, instances);
        if (verdict) {
            const qint64 objects = examined->items();
            known(k, LayerVerdicts::Found{std::move(*verdict), objects}, std::move(examined));
        } else {
            whole.push_back(k);
        }
    }
    SideBySide::forEach(qsizetype(whole.size()), [&](qsizetype w) {
        // A layer met for the first time, or an edit too large (or a problem) to follow.
        PerfTrace trace("copper.crowding.layer_whole", 0.0);
        const size_t k = whole[size_t(w)];
        const ProjectImage &layer = layers.at(copper[k]);
        std::unique_ptr<Examined> examined;
        const LayerItems items = collect(layer, instances);
        const qint64 objects = qint64(items.items.size());
        LayerVerdict verdict = examine(layer, instances, items, &examined);
        known(k, LayerVerdicts::Found{std::move(verdict), objects}, std::move(examined));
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
