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
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace CopperCrowding {

namespace {

// The widest contact tolerance of a layer (0.05 mm); one pixel more for rounding.
constexpr double kReachMillimeters = 0.05;

enum class Kind { Segment, Pad, Via, FootprintPad, Area };

struct Item {
    Kind kind = Kind::Pad;
    QRectF shape;    // the object's own box (for a segment: the box of its two ends)
    QLineF segment;  // a trace segment
    double half = 0; // half the width of a segment, pixels
    int owner = 0;   // the object: a trace's segments share it
    int index = 0;   // in its list: traces, pads, VIAs, areas; for a footprint pad its instance
    int pad = 0;     // a footprint pad's index in its footprint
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
        return segmentDistance(a.segment, b.segment) <= a.half + b.half + reach;
    if (a.kind == Kind::Segment)
        return segmentRectDistance(a.segment, b.shape) <= a.half + reach;
    if (b.kind == Kind::Segment)
        return segmentRectDistance(b.segment, a.shape) <= b.half + reach;
    return boxesMeet(grown(a.shape, reach), b.shape);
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

LayerItems collect(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances) {
    LayerItems result;
    const double pixelsPerMillimeter = objectPixelsPerMillimeter(layer);
    result.reach = kReachMillimeters * pixelsPerMillimeter + 1.0;
    const double reach = result.reach;
    int owner = 0;
    const auto add = [&result](Item item, double by) {
        if (!isFinite(item.shape))
            return;
        result.boxes.append(grown(item.shape, by));
        result.items.push_back(std::move(item));
    };
    const QList<CADTrace> &traces = layer.traces();
    for (int t = 0; t < traces.size(); ++t, ++owner) {
        const CADTrace &trace = traces.at(t);
        if (trace.points.size() < 2)
            continue;
        const QPolygonF points = tracePolygon(trace);
        const double width = trace.width_mm * pixelsPerMillimeter;
        const double half = std::isfinite(width) ? std::max(0.5, width / 2.0) : 0.5;
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            Item item;
            item.kind = Kind::Segment;
            item.segment = QLineF(points.at(i), points.at(i + 1));
            item.shape = QRectF(points.at(i), points.at(i + 1)).normalized();
            item.half = half;
            item.owner = owner;
            item.index = t;
            add(item, half + reach);
        }
    }
    const QList<CADPad> &pads = layer.pads();
    for (int p = 0; p < pads.size(); ++p, ++owner) {
        const CADPad &pad = pads.at(p);
        QRectF box = QRectF(pad.rect).translated(finiteOffsetOrZero(pad.placement_offset_px));
        // A turned pad may reach as far as its half diagonal from its centre.
        if (std::fmod(std::abs(pad.rotation_degrees), 90.0) != 0.0) {
            const double r = std::hypot(box.width(), box.height()) / 2.0;
            box = QRectF(box.center() - QPointF(r, r), QSizeF(2.0 * r, 2.0 * r));
        }
        add(Item{Kind::Pad, box, {}, 0.0, owner, p, 0}, reach);
    }
    const QList<CADVia> &vias = layer.vias();
    for (int v = 0; v < vias.size(); ++v, ++owner) {
        const CADVia &via = vias.at(v);
        const QPointF centre = via.precise_image_center.value_or(QPointF(via.center));
        const double r = std::isfinite(via.radius_px) ? std::abs(via.radius_px) : 0.0;
        add(Item{Kind::Via, QRectF(centre - QPointF(r, r), QSizeF(2.0 * r, 2.0 * r)), {}, 0.0, owner, v, 0}, reach);
    }
    // Placed pads need a calibrated layer: their sizes are in millimetres.
    if (layer.millimetersPerPixel() > 0.0) {
        for (int c = 0; c < instances.size(); ++c) {
            const ComponentLibrary::ComponentInstance &instance = instances.at(c);
            if (instance.layer_id != layer.id())
                continue;
            const QList<ComponentLibrary::FootprintPad> &footprintPads = instance.definition_snapshot.footprint.pads;
            for (int p = 0; p < footprintPads.size(); ++p, ++owner) {
                QPolygonF placed;
                for (const QPointF &corner : footprintPadBoardPolygon(instance, footprintPads.at(p)))
                    placed.append(layer.mapMillimetersToPixel(corner));
                add(Item{Kind::FootprintPad, placed.boundingRect(), {}, 0.0, owner, c, p}, reach);
            }
        }
    }
    const QList<CopperArea> &areas = layer.copperAreas();
    for (int a = 0; a < areas.size(); ++a, ++owner) {
        const CopperArea &area = areas.at(a);
        if (area.copper_void || area.outline.size() < 3)
            continue;
        add(Item{Kind::Area, CopperArea::outlinePolygon(area).boundingRect(), {}, 0.0, owner, a, 0}, reach);
    }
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
// than kMaximumCoveringAreas areas hold the object, or once `spent` (the candidates met, shared by the threads of a
// block) passes `stopAt`.
struct Pairs {
    int met = 0;
    int touches = 0;
    int covering = 0;
};

Pairs pairsOf(const LayerItems &found, const UniformGrid &grid, UniformGrid::Scratch &scratch, int i,
              std::vector<std::atomic<qint64>> &objectsInArea, std::atomic<qint64> *spent, qint64 stopAt) {
    const Item &item = found.items[size_t(i)];
    const bool isArea = item.kind == Kind::Area;
    Pairs pairs;
    grid.visitCandidates(found.boxes.at(i), scratch, [&](int j) {
        const Item &other = found.items[size_t(j)];
        if (j == i || other.owner == item.owner)
            return true;
        ++pairs.met;
        if (spent && spent->fetch_add(1, std::memory_order_relaxed) >= stopAt)
            return false;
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

// The objects' pairs are worked out side by side, a block of objects at a time; a block whose candidates would pass
// the layer's budget stops, and the layer is then examined one object after another, which ends where the budget
// runs out (the work stays bounded on copper piled up on purpose).
LayerVerdict examine(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
                     const LayerItems &found) {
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
            std::atomic<qint64> spent{candidates};
            const int begin = ready;
            SideBySide::forEach((end - begin + kRun - 1) / kRun, [&](qsizetype run) {
                UniformGrid::Scratch scratch;
                const int last = std::min(end, begin + int(run + 1) * kRun);
                for (int k = begin + int(run) * kRun; k < last; ++k)
                    pairs[size_t(k)] = pairsOf(found, grid, scratch, k, objectsInArea, &spent, candidateBudget);
            });
            if (spent.load() > candidateBudget)
                return std::nullopt;
            ready = end;
        }
        return pairs[size_t(i)];
    };
    if (std::optional<LayerVerdict> verdict = tally(layer, instances, found, objectsInArea, sideBySide))
        return std::move(*verdict);
    for (std::atomic<qint64> &objects : objectsInArea)
        objects.store(0);
    UniformGrid::Scratch scratch;
    const auto inOrder = [&](int i, qint64) -> std::optional<Pairs> {
        return pairsOf(found, grid, scratch, i, objectsInArea, nullptr, 0);
    };
    return *tally(layer, instances, found, objectsInArea, inOrder);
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

    void keep(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &instances,
              const Found &found) {
        Entry entry{layer.id(),
                    layer.millimetersPerPixel(),
                    layer.pixelToMillimeterTransform(),
                    layer.traces(),
                    layer.pads(),
                    layer.vias(),
                    withoutFills(layer.copperAreas()),
                    instances,
                    found};
        const std::lock_guard<std::mutex> lock(m_mutex);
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

        bool reads(const ProjectImage &layer, const QList<ComponentLibrary::ComponentInstance> &others) const {
            const double mmPerPixel = layer.millimetersPerPixel();
            const bool sameScale =
                mmPerPixel == millimetersPerPixel || (std::isnan(mmPerPixel) && std::isnan(millimetersPerPixel));
            return id == layer.id() && sameScale && traces.isSharedWith(layer.traces()) &&
                   pads.isSharedWith(layer.pads()) && vias.isSharedWith(layer.vias()) &&
                   sameOutlines(areas, layer.copperAreas()) && instances.isSharedWith(others) &&
                   toMillimeters == layer.pixelToMillimeterTransform();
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
            const LayerItems items = collect(layer, instances);
            known = LayerVerdicts::Found{examine(layer, instances, items), qint64(items.items.size())};
            memo.keep(layer, instances, *known);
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
