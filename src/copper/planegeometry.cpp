#include "planegeometry.h"

#include "polygonboolean.h"
#include "ringsplice.h"
#include "sidebyside.h"
#include "uniformgrid.h"
#include "workerwait.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <mutex>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace CopperGeometry {

namespace {

// Groups this large or more are united on the pool side by side.
constexpr qsizetype kParallelGroups = 8;
// A group of at least this many cut-outs is united in bands side by side, then the bands together.
constexpr qsizetype kBandedUnion = 512;
constexpr qsizetype kCutsPerBand = 256;
// A group of fewer cut-outs is united again whole after an edit (about as cheap as taking over the earlier union).
constexpr qsizetype kSplicedUnion = 16;
constexpr qsizetype kMostBands = 8;
// Groups a thread takes at a time when their pieces are made side by side.
constexpr qsizetype kGroupsPerRun = 1;
// Interior groups with this many edges or more get an index of their edges when the copper is first asked about a
// point or a region; smaller ones are read whole.
constexpr qsizetype kIndexedGroupEdges = 256;
constexpr int kMostEdgeCellsPerSide = 1024;

bool boxesMeet(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QRectF grownBy(const QRectF &box, double d) {
    return box.adjusted(-d, -d, d, d);
}

bool segmentMeetsBox(const QPointF &a, const QPointF &b, const QRectF &box) {
    return std::min(a.x(), b.x()) <= box.right() && std::max(a.x(), b.x()) >= box.left() &&
           std::min(a.y(), b.y()) <= box.bottom() && std::max(a.y(), b.y()) >= box.top();
}

QRectF ringBox(const QPolygonF &ring) {
    return ring.boundingRect();
}

// Two cut-outs closer than this may share a point once their coordinates are rounded to the scale's steps.
double reachOf(double scale) {
    return 2.0 / scale;
}

bool vertexPrecedes(const QPointF &a, const QPointF &b) {
    if (a.y() != b.y())
        return a.y() < b.y();
    return a.x() < b.x();
}

Region canonicalRegion(Region region) {
    for (QPolygonF &ring : region.rings)
        ring = canonicalRing(ring);
    std::sort(region.rings.begin(), region.rings.end(), ringPrecedes);
    return region;
}

bool piecePrecedes(const Region &a, const Region &b) {
    return ringPrecedes(a.rings.first(), b.rings.first());
}

QPolygonF reversedRing(const QPolygonF &ring) {
    QPolygonF reversed(ring.crbegin(), ring.crend());
    return canonicalRing(reversed);
}

// A ring in the one form turned the other way keeps its first vertex and lists the others backwards; when the first
// is its only lowest vertex, turning that back gives the ring again. The ring `turned` stands for `ring` when its
// points in that order are exactly those of `ring`.
QPolygonF turnedBack(const QPolygonF &turned) {
    const qsizetype n = turned.size();
    QPolygonF ring;
    ring.reserve(n);
    if (n > 0)
        ring.append(turned.first());
    for (qsizetype i = 1; i < n; ++i)
        ring.append(turned.at(n - i));
    return ring;
}

bool turnsBackTo(const QPolygonF &turned, const QPolygonF &ring) {
    const qsizetype n = turned.size();
    if (n != ring.size() || (n > 0 && turned.first() != ring.first()))
        return false;
    for (qsizetype i = 1; i < n; ++i) {
        if (turned.at(n - i) != ring.at(i))
            return false;
    }
    return true;
}

// The edges of a large interior group's copper rings sorted into the cells of a uniform grid, with its rings' boxes:
// a contact's question reads the edges near it instead of every edge of a group of thousands of cut-outs. Each search
// visits every edge it needs once (an edge is taken in the first cell of the search it lies in), so what it answers
// is exactly what the loops over every edge answer.
class GroupEdges {
public:
    explicit GroupEdges(const QList<QPolygonF> &rings) {
        m_ringBoxes.reserve(rings.size());
        for (const QPolygonF &ring : rings) {
            m_ringBoxes.append(ringBox(ring));
            const qsizetype n = ring.size();
            for (qsizetype j = 0; j < n; ++j)
                m_edges.emplace_back(ring.at(j), ring.at((j + 1) % n));
        }
        for (const QRectF &box : std::as_const(m_ringBoxes))
            m_bounds = m_bounds.isNull() ? box : m_bounds.united(box);
        // About one cell per edge, shaped like the group.
        const double edges = double(std::max<size_t>(m_edges.size(), 1));
        const double width = m_bounds.width(), height = m_bounds.height();
        double columns = 1.0, rows = 1.0;
        if (width > 0.0 && height > 0.0) {
            columns = std::sqrt(edges * width / height);
            rows = std::sqrt(edges * height / width);
        }
        m_columns = int(std::clamp(std::ceil(columns), 1.0, double(kMostEdgeCellsPerSide)));
        m_rows = int(std::clamp(std::ceil(rows), 1.0, double(kMostEdgeCellsPerSide)));
        m_cellWidth = m_columns > 1 ? width / m_columns : 1.0;
        m_cellHeight = m_rows > 1 ? height / m_rows : 1.0;
        std::vector<int> counts(size_t(m_columns) * size_t(m_rows) + 1, 0);
        const auto forEachCell = [this](const std::pair<QPointF, QPointF> &edge, auto &&visit) {
            const auto [c0, r0, c1, r1] = cellsOf(edgeBox(edge));
            for (int r = r0; r <= r1; ++r) {
                for (int c = c0; c <= c1; ++c)
                    visit(size_t(r) * size_t(m_columns) + size_t(c));
            }
        };
        for (const auto &edge : m_edges)
            forEachCell(edge, [&counts](size_t cell) { ++counts[cell + 1]; });
        for (size_t i = 1; i < counts.size(); ++i)
            counts[i] += counts[i - 1];
        m_cellStart = counts;
        m_cellEdges.resize(size_t(counts.back()));
        for (int e = 0; e < int(m_edges.size()); ++e)
            forEachCell(m_edges[size_t(e)], [&](size_t cell) { m_cellEdges[size_t(counts[cell]++)] = e; });
    }

    const QList<QRectF> &ringBoxes() const { return m_ringBoxes; }

    // Every edge that meets the box, once.
    void edgesMeeting(const QRectF &box, std::vector<std::pair<QPointF, QPointF>> &out) const {
        if (!boxesMeet(box, m_bounds))
            return;
        const auto [c0, r0, c1, r1] = cellsOf(box);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                const size_t cell = size_t(r) * size_t(m_columns) + size_t(c);
                for (int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                    const auto &edge = m_edges[size_t(m_cellEdges[size_t(k)])];
                    const auto [ec0, er0, ec1, er1] = cellsOf(edgeBox(edge));
                    if (std::max(ec0, c0) == c && std::max(er0, r0) == r &&
                        segmentMeetsBox(edge.first, edge.second, box))
                        out.push_back(edge);
                }
            }
        }
    }

    // Whether the point lies in the region of these rings each turned the other way, under the rule: every edge that
    // may cross the point's horizontal line lies in its row of cells, and is counted in the first cell it holds there.
    bool turnedContains(const QPointF &point, Qt::FillRule rule) const {
        int winding = 0, crossings = 0;
        const int r = rowOf(point.y());
        for (int c = 0; c < m_columns; ++c) {
            const size_t cell = size_t(r) * size_t(m_columns) + size_t(c);
            for (int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                const auto &edge = m_edges[size_t(m_cellEdges[size_t(k)])];
                if (columnOf(std::min(edge.first.x(), edge.second.x())) == c)
                    addEdgeCrossing(edge.second, edge.first, point, winding, crossings);
            }
        }
        return insideByFillRule(rule, winding, crossings);
    }

private:
    struct Cells {
        int c0, r0, c1, r1;
    };
    static QRectF edgeBox(const std::pair<QPointF, QPointF> &edge) {
        return QRectF(QPointF(std::min(edge.first.x(), edge.second.x()), std::min(edge.first.y(), edge.second.y())),
                      QPointF(std::max(edge.first.x(), edge.second.x()), std::max(edge.first.y(), edge.second.y())));
    }
    int columnOf(double x) const {
        return int(std::clamp(std::floor((x - m_bounds.left()) / m_cellWidth), 0.0, double(m_columns - 1)));
    }
    int rowOf(double y) const {
        return int(std::clamp(std::floor((y - m_bounds.top()) / m_cellHeight), 0.0, double(m_rows - 1)));
    }
    Cells cellsOf(const QRectF &box) const {
        return {columnOf(box.left()), rowOf(box.top()), columnOf(box.right()), rowOf(box.bottom())};
    }

    std::vector<std::pair<QPointF, QPointF>> m_edges; // ring after ring, each ring's closing edge last
    QList<QRectF> m_ringBoxes;
    QRectF m_bounds;
    int m_columns = 1;
    int m_rows = 1;
    double m_cellWidth = 1.0;
    double m_cellHeight = 1.0;
    std::vector<int> m_cellStart;
    std::vector<int> m_cellEdges;
};

} // namespace

QPolygonF canonicalRing(const QPolygonF &ring) {
    if (ring.size() < 2)
        return ring;
    const auto lowest = std::min_element(ring.cbegin(), ring.cend(), vertexPrecedes);
    if (lowest == ring.cbegin())
        return ring;
    QPolygonF rotated;
    rotated.reserve(ring.size());
    rotated.append(QPolygonF(lowest, ring.cend()));
    rotated.append(QPolygonF(ring.cbegin(), lowest));
    return rotated;
}

bool ringPrecedes(const QPolygonF &a, const QPolygonF &b) {
    if (a.isEmpty() || b.isEmpty())
        return a.size() < b.size();
    if (a.first() != b.first())
        return vertexPrecedes(a.first(), b.first());
    if (a.size() != b.size())
        return a.size() < b.size();
    for (qsizetype i = 1; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return vertexPrecedes(a.at(i), b.at(i));
    }
    return false;
}

struct PlaneGeometry::Group {
    enum class Place { Interior, Boundary, Outside };
    QList<int> cuts; // positions in the cut list it was made from, by key order
    QStringList keys;
    QRectF box;   // of its cuts
    QRectF reach; // the box grown by the rounding reach
    Place place = Place::Outside;
    // The cuts united, rings in the one form. A group inside the outline keeps its rings once, as copperRings, when
    // each of them turned back is its ring of the union again (unitedFromCopper): then `united` holds the fill rule
    // only, and unitedOf() makes the rings when asked (a plane keeps thousands of such groups).
    Region united;
    bool unitedFromCopper = false;
    int copperInside = 0; // inside the outline: its rings that bound copper again (the holes of its union)
    // Inside the outline: its rings as rings of the copper (turned the other way).
    QList<QPolygonF> copperRings;
    // Of a large interior group: the index of its copper rings' edges, made when the copper is first asked about a
    // point or a region.
    mutable std::once_flag edgesMade;
    mutable std::unique_ptr<const GroupEdges> edges;
};

struct PlaneGeometry::Outer {
    std::vector<std::shared_ptr<const Group>> boundary; // the groups it was made from
    Region region;                                      // the outline less those groups, rings in the one form
    // The index of its region, made when the copper is first asked about a point or a region (after an edit only a
    // contact the plane's own overrides connect asks).
    mutable std::once_flag indexMade;
    mutable std::shared_ptr<const RegionIndex> index;
    int topLevel = 0;
    int outerRings = 0; // its rings of even depth
    // What the groups take out of the outline: made with the region in a whole build, and when first asked in one
    // after an edit (the follow job reads the copper alone; the pieces are read by the export and the saved project),
    // from `taken` where that is known.
    Region outline;
    double scale = 1.0;
    mutable std::once_flag piecesMade;
    mutable QList<Region> pieces;
    // What the groups take out as one region, rings in the one form, once known (set once, before `takenKnown`): the
    // pieces are made from it, an edit's outer copper splices it as it splices the copper, and two outers that know it
    // are told apart by it.
    mutable Region taken;
    mutable std::atomic<bool> takenKnown{false};
    mutable std::once_flag takenMade; // where it is not known when made
};

namespace {

using Group = PlaneGeometry::Group;
using Outer = PlaneGeometry::Outer;

// The union of many cut-outs: one sweep over all of them keeps every edge of the group's width in its active list,
// so the cut-outs are united in bands from left to right first (side by side), then the bands, whose edges are few.
Region unitedCuts(const QList<Region> &regions, const QList<QRectF> &boxes, double scale) {
    const qsizetype n = regions.size();
    if (n < kBandedUnion)
        return unite(regions, scale);
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&boxes](qsizetype a, qsizetype b) {
        return boxes.at(a).center().x() < boxes.at(b).center().x();
    });
    const qsizetype bands = std::min(kMostBands, n / kCutsPerBand);
    QList<Region> united(bands);
    SideBySide::forEach(bands, [&](qsizetype b) {
        const qsizetype from = n * b / bands, to = n * (b + 1) / bands;
        QList<Region> band;
        band.reserve(to - from);
        for (qsizetype k = from; k < to; ++k)
            band.append(regions.at(order[size_t(k)]));
        united[b] = unite(band, scale);
    });
    return unite(united, scale);
}

// Whether the rows from top to bottom meet those of the band, within the half step a vertex moves when rounded.
bool reachesBand(double top, double bottom, const SpliceBand &band, double step) {
    return bottom >= band.top - step && top <= band.bottom + step;
}

// Crossings of one edge before and after a change lie within rounding of each other, unless the edge runs nearly
// along the border; then they do not pair and the whole boolean is taken.
double spliceTolerance(double scale) {
    return 4.0 / scale;
}

// A group made again after an edit from the one earlier group that held every cut of it but those new or changed,
// and gave all its cuts still there to it: that group's united rings, the cut-outs it had that are gone or changed,
// and the boxes of those and of the new or changed ones.
struct EarlierUnion {
    QList<QPolygonF> rings;
    QList<Region> removed;
    QList<QRectF> changed;
};

// The result `before` made again within `box` from `local`, a boolean of the operands that reach it (splicedRings).
std::optional<Region> splicedRegion(const QList<QPolygonF> &before, const Region &local, const QRectF &box,
                                    double scale) {
    std::optional<QList<QPolygonF>> spliced = splicedRings(before, local.rings, box, spliceTolerance(scale));
    if (!spliced)
        return std::nullopt;
    Region region;
    region.fillRule = local.fillRule;
    region.rings = std::move(*spliced);
    return canonicalRegion(std::move(region));
}

// The union of the group's cut-outs from the earlier group's: outside the rows the change may reach it is what it
// was, inside them what the cut-outs that reach those rows unite to. Nothing where that does not settle it or costs
// about as much as the whole union.
std::optional<Region> unionAfterEdit(const QList<Region> &regions, const QList<QRectF> &cutBoxes, double scale,
                                     const EarlierUnion &earlier) {
    if (regions.size() < kSplicedUnion || regions.size() >= kBandedUnion || earlier.changed.isEmpty() ||
        earlier.rings.isEmpty())
        return std::nullopt;
    QRectF changed = earlier.changed.first(), extent = changed;
    for (const QRectF &box : earlier.changed)
        changed = changed.united(box);
    for (const QRectF &box : cutBoxes)
        extent = extent.united(box);
    extent = extent.united(changed);
    SpliceStops stops(std::llround(changed.top() * scale), std::llround(changed.bottom() * scale));
    for (const Region &region : regions)
        stops.addRings(region.rings, scale);
    for (const Region &region : earlier.removed)
        stops.addRings(region.rings, scale);
    const SpliceBand band = stops.band(scale, extent);
    const double step = 1.0 / scale;
    QList<Region> near;
    for (qsizetype i = 0; i < regions.size(); ++i) {
        if (reachesBand(cutBoxes.at(i).top(), cutBoxes.at(i).bottom(), band, step))
            near.append(regions.at(i));
    }
    if (near.size() * 10 > regions.size() * 7)
        return std::nullopt;
    return splicedRegion(earlier.rings, unite(near, scale), band.box, scale);
}

std::shared_ptr<const Group> makeGroup(const QList<PlaneCut> &cuts, QList<int> members, double scale,
                                       const RegionIndex &outline, const std::optional<EarlierUnion> &earlier = {}) {
    auto group = std::make_shared<Group>();
    std::sort(members.begin(), members.end(), [&cuts](int a, int b) { return cuts.at(a).key < cuts.at(b).key; });
    group->cuts = members;
    QList<Region> regions;
    QList<QRectF> boxes;
    regions.reserve(members.size());
    boxes.reserve(members.size());
    bool first = true;
    for (const int c : std::as_const(members)) {
        const PlaneCut &cut = cuts.at(c);
        group->keys.append(cut.key);
        regions.append(cut.region);
        boxes.append(cut.box);
        group->box = first ? cut.box : group->box.united(cut.box);
        first = false;
    }
    group->reach = grownBy(group->box, reachOf(scale));
    std::optional<Region> edited;
    if (earlier)
        edited = unionAfterEdit(regions, boxes, scale, *earlier);
    group->united = edited ? std::move(*edited) : canonicalRegion(unitedCuts(regions, boxes, scale));

    // Clear of every edge of the outline, the group lies wholly inside it or wholly outside.
    std::vector<std::pair<QPointF, QPointF>> edges;
    outline.edgesNear(group->reach, edges);
    const bool touchesEdge = std::any_of(edges.cbegin(), edges.cend(), [&group](const auto &edge) {
        return segmentMeetsBox(edge.first, edge.second, group->reach);
    });
    if (touchesEdge)
        group->place = Group::Place::Boundary;
    else if (outline.containsPoint(group->box.center()))
        group->place = Group::Place::Interior;
    else
        group->place = Group::Place::Outside;

    if (group->place == Group::Place::Interior && !group->united.isEmpty()) {
        bool turnsBack = true;
        group->copperRings.reserve(group->united.rings.size());
        for (const QPolygonF &ring : std::as_const(group->united.rings)) {
            group->copperRings.append(reversedRing(ring));
            turnsBack = turnsBack && turnsBackTo(group->copperRings.constLast(), ring);
        }
        // The union's rings turn as a boolean's result does (the canonical form only rotates them), so their
        // turning and boxes mostly settle the nesting without a point test per ring.
        RingNesting nesting;
        if (!orientedRingNesting(group->united.rings, &nesting))
            nesting = classifyRings(group->united.rings);
        for (const int depth : nesting.depth)
            group->copperInside += depth >= 0 && depth % 2 == 1 ? 1 : 0;
        if (turnsBack) {
            group->united.rings = QList<QPolygonF>();
            group->unitedFromCopper = true;
        }
    }
    return group;
}

// The group's cuts united, as makeGroup made them.
Region unitedOf(const Group &group) {
    if (!group.unitedFromCopper)
        return group.united;
    Region united;
    united.fillRule = group.united.fillRule;
    united.rings.reserve(group.copperRings.size());
    for (const QPolygonF &ring : group.copperRings)
        united.rings.append(turnedBack(ring));
    return united;
}

// The index of a large interior group's edges, or null for a small group (read whole).
const GroupEdges *edgesOf(const Group &group) {
    qsizetype count = 0;
    for (const QPolygonF &ring : group.copperRings)
        count += ring.size();
    if (count < kIndexedGroupEdges)
        return nullptr;
    std::call_once(group.edgesMade, [&group] { group.edges = std::make_unique<const GroupEdges>(group.copperRings); });
    return group.edges.get();
}

// What an interior group takes out of the copper, as pieces in ring order: made when asked (the export reads them),
// not kept.
QList<Region> piecesOf(const Group &group) {
    const Region united = unitedOf(group);
    QList<Region> pieces = booleanResultPieces(united);
    std::sort(pieces.begin(), pieces.end(), piecePrecedes);
    return pieces;
}

QList<Region> clipsOf(const Outer &outer) {
    QList<Region> clips;
    clips.reserve(qsizetype(outer.boundary.size()));
    for (const std::shared_ptr<const Group> &group : outer.boundary)
        clips.append(group->united);
    return clips;
}

// `taken` in the one form, as what the outer's groups take out.
void setTaken(const Outer &outer, Region taken) {
    outer.taken = std::move(taken);
    outer.takenKnown.store(true, std::memory_order_release);
}

const Region *takenIfKnown(const Outer &outer) {
    return outer.takenKnown.load(std::memory_order_acquire) ? &outer.taken : nullptr;
}

void setPiecesOfTaken(const Outer &outer) {
    outer.pieces = regionPieces(outer.taken);
    std::sort(outer.pieces.begin(), outer.pieces.end(), piecePrecedes);
}

void setPieces(const Outer &outer, const Region &taken) {
    // Clipper lists the rings of its result in an order, and each from a vertex, that follow the order of its operands
    // (the groups by their first key, and a key only names a cut-out): the rings are put in the one form first, so
    // that every part's holes come in ring order, as an interior group's do.
    setTaken(outer, canonicalRegion(taken));
    setPiecesOfTaken(outer);
}

// What the boundary groups take out of the outline as one region, made when first asked where the outer copper was
// made alone.
const Region &takenOf(const Outer &outer) {
    if (const Region *known = takenIfKnown(outer))
        return *known;
    std::call_once(outer.takenMade, [&outer] {
        // The intersection comes from the same boolean as the copper: a setting up of the operands that ran the
        // difference first (Clipper sorts its minima again for each run, and equal ones may change places).
        setTaken(outer,
                 outer.boundary.empty()
                     ? Region()
                     : canonicalRegion(subtractAndIntersectAll(outer.outline, clipsOf(outer), outer.scale).second));
    });
    return outer.taken;
}

// What the boundary groups take out of the outline, as pieces.
const QList<Region> &takenPieces(const Outer &outer) {
    std::call_once(outer.piecesMade, [&outer] {
        takenOf(outer);
        setPiecesOfTaken(outer);
    });
    return outer.pieces;
}

const RegionIndex &indexOf(const Outer &outer) {
    std::call_once(outer.indexMade, [&outer] { outer.index = std::make_shared<const RegionIndex>(outer.region); });
    return *outer.index;
}

// The outer copper after an edit, and what the groups take out of the outline where that was known before.
struct OuterEdited {
    Region copper;
    std::optional<Region> taken;
};

// The outer copper after an edit changed some of the groups at the outline's edges, from the copper before: outside
// the rows the change may reach it is what it was, inside them what the outline less the groups' rings that reach
// those rows leaves. What the groups take out is made again so from the same boolean where it was known before.
// Nothing where that does not settle the copper or costs about as much as the whole boolean.
std::optional<OuterEdited> outerAfterEdit(const Region &outline, double scale, const Outer &before,
                                          const std::vector<std::shared_ptr<const Group>> &boundary) {
    std::vector<const Group *> was, now;
    for (const std::shared_ptr<const Group> &group : before.boundary)
        was.push_back(group.get());
    for (const std::shared_ptr<const Group> &group : boundary)
        now.push_back(group.get());
    std::sort(was.begin(), was.end(), std::less<const Group *>());
    std::sort(now.begin(), now.end(), std::less<const Group *>());
    std::vector<const Group *> gone, came;
    std::set_difference(was.cbegin(), was.cend(), now.cbegin(), now.cend(), std::back_inserter(gone));
    std::set_difference(now.cbegin(), now.cend(), was.cbegin(), was.cend(), std::back_inserter(came));
    // The rows of the change: those of the vertices the groups that went had and those that came do not, or the
    // other way round (a ring the two share, by its storage, is no part of it).
    std::vector<const QPointF *> wasRings, nowRings;
    for (const Group *group : gone) {
        for (const QPolygonF &ring : group->united.rings)
            wasRings.push_back(ring.constData());
    }
    for (const Group *group : came) {
        for (const QPolygonF &ring : group->united.rings)
            nowRings.push_back(ring.constData());
    }
    std::sort(wasRings.begin(), wasRings.end(), std::less<const QPointF *>());
    std::sort(nowRings.begin(), nowRings.end(), std::less<const QPointF *>());
    const auto changedRingsOf = [](const std::vector<const Group *> &groups,
                                   const std::vector<const QPointF *> &other) {
        QList<const QPolygonF *> rings;
        for (const Group *group : groups) {
            for (const QPolygonF &ring : group->united.rings) {
                if (!std::binary_search(other.cbegin(), other.cend(), ring.constData(), std::less<const QPointF *>()))
                    rings.append(&ring);
            }
        }
        return rings;
    };
    const QList<const QPolygonF *> wentRings = changedRingsOf(gone, nowRings),
                                   cameRings = changedRingsOf(came, wasRings);
    const auto verticesOf = [scale](const QList<const QPolygonF *> &rings) {
        std::vector<std::pair<qint64, qint64>> points;
        for (const QPolygonF *ring : rings) {
            for (const QPointF &p : *ring)
                points.emplace_back(std::llround(p.y() * scale), std::llround(p.x() * scale));
        }
        std::sort(points.begin(), points.end());
        return points;
    };
    const std::vector<std::pair<qint64, qint64>> wasPoints = verticesOf(wentRings), nowPoints = verticesOf(cameRings);
    std::vector<std::pair<qint64, qint64>> changed;
    std::set_symmetric_difference(wasPoints.cbegin(), wasPoints.cend(), nowPoints.cbegin(), nowPoints.cend(),
                                  std::back_inserter(changed));
    if (changed.empty())
        return std::nullopt;
    // A vertex that went or came changed the edges on either side of it, and every row they cross.
    qint64 first = changed.front().first, last = changed.back().first;
    const auto widenByEdges = [&](const QList<const QPolygonF *> &rings) {
        for (const QPolygonF *ring : rings) {
            const qsizetype n = ring->size();
            for (qsizetype i = 0; i < n; ++i) {
                const QPointF &p = ring->at(i);
                const std::pair<qint64, qint64> at(std::llround(p.y() * scale), std::llround(p.x() * scale));
                if (!std::binary_search(changed.cbegin(), changed.cend(), at))
                    continue;
                for (const QPointF &q : {ring->at((i + n - 1) % n), ring->at((i + 1) % n)}) {
                    const qint64 row = std::llround(q.y() * scale);
                    first = std::min(first, row);
                    last = std::max(last, row);
                }
            }
        }
    };
    widenByEdges(wentRings);
    widenByEdges(cameRings);
    SpliceStops stops(first, last);
    stops.addRings(outline.rings, scale);
    for (const auto &point : wasPoints)
        stops.add(point.first);
    QRectF extent = outline.bounds();
    for (const Group *group : now) {
        stops.addRings(group->united.rings, scale);
        extent = extent.united(group->box);
    }
    for (const Group *group : gone)
        extent = extent.united(group->box);
    const SpliceBand band = stops.band(scale, extent);
    // The edges that reach the rows where the result is made again, and the stops between them: the boolean there
    // sees what the whole one sees (the outline and the groups cut down to those edges).
    const double step = 1.0 / scale;
    const double margin = 1.0 + 0.01 * (extent.width() + extent.height());
    const double top = band.top - step, bottom = band.bottom + step;
    const double farTop = extent.top() - 3.0 * margin, farBottom = extent.bottom() + 3.0 * margin;
    Region nearOutline;
    nearOutline.fillRule = outline.fillRule;
    nearOutline.rings = ringsNearRows(outline.rings, top, bottom, farTop, farBottom);
    QList<Region> clips;
    qsizetype nearVertices = nearOutline.vertexCount(), allVertices = outline.vertexCount();
    for (const Group *group : now) {
        Region near;
        near.fillRule = group->united.fillRule;
        near.rings = ringsNearRows(group->united.rings, top, bottom, farTop, farBottom);
        nearVertices += near.vertexCount();
        allVertices += group->united.vertexCount();
        if (!near.isEmpty())
            clips.append(std::move(near));
    }
    if (nearVertices * 10 > allVertices * 7)
        return std::nullopt;
    // Where the copper comes out ring for ring as it was (a cut-out moved outside the outline or under others), the
    // fill asks whether the pieces did too: known here at the cost of the band's intersection, it is not two booleans
    // of the whole outline.
    const Region *takenBefore = takenIfKnown(before);
    Region copper, taken;
    if (takenBefore)
        std::tie(copper, taken) = subtractAndIntersectAll(nearOutline, clips, scale);
    else
        copper = subtractAll(nearOutline, clips, scale);
    std::optional<Region> copperNow = splicedRegion(before.region.rings, copper, band.box, scale);
    if (!copperNow)
        return std::nullopt;
    OuterEdited edited{std::move(*copperNow), std::nullopt};
    if (takenBefore)
        edited.taken = splicedRegion(takenBefore->rings, taken, band.box, scale);
    return edited;
}

// Whether the lists hold the same regions in the same order, ring for ring.
bool sameRegions(const QList<Region> &a, const QList<Region> &b) {
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), [](const Region &x, const Region &y) {
               return x.fillRule == y.fillRule && x.rings == y.rings;
           });
}

// With `piecesNow` the pieces are made with the copper, from one boolean; otherwise the copper alone is, from the
// copper `before` where that settles it.
std::shared_ptr<const Outer> makeOuter(const Region &outline, double scale,
                                       std::vector<std::shared_ptr<const Group>> boundary, bool piecesNow,
                                       const Outer *before = nullptr) {
    auto outer = std::make_shared<Outer>();
    outer->boundary = std::move(boundary);
    outer->outline = outline;
    outer->scale = scale;
    const QList<Region> clips = clipsOf(*outer);
    // Groups made again with the very rings they had, in their order (a cut-out added under others, or moved within
    // them or outside the outline): the boolean is the one before, and so is all it gives.
    if (!clips.isEmpty() && !piecesNow && before && sameRegions(clipsOf(*before), clips)) {
        outer->region = before->region;
        if (const Region *taken = takenIfKnown(*before))
            setTaken(*outer, *taken);
        outer->topLevel = before->topLevel;
        outer->outerRings = before->outerRings;
        return outer;
    }
    std::optional<OuterEdited> edited;
    if (!clips.isEmpty() && !piecesNow && before && !before->boundary.empty())
        edited = outerAfterEdit(outline, scale, *before, outer->boundary);
    if (clips.isEmpty()) {
        outer->region = canonicalRegion(outline);
        std::call_once(outer->piecesMade, [] {});
    } else if (piecesNow) {
        // The copper the groups leave and what they take out of the outline, from one boolean.
        auto [copper, taken] = subtractAndIntersectAll(outline, clips, scale);
        outer->region = canonicalRegion(std::move(copper));
        std::call_once(outer->piecesMade, [&] { setPieces(*outer, taken); });
    } else if (edited) {
        outer->region = std::move(edited->copper);
        if (edited->taken)
            setTaken(*outer, std::move(*edited->taken));
    } else {
        outer->region = canonicalRegion(subtractAll(outline, clips, scale));
    }
    // A boolean's result: its rings' turning and boxes mostly settle the nesting without a point test per ring.
    RingNesting nesting;
    if (clips.isEmpty() || !orientedRingNesting(outer->region.rings, &nesting))
        nesting = classifyRings(outer->region.rings);
    outer->topLevel = nesting.topLevelCount();
    for (const int depth : nesting.depth)
        outer->outerRings += depth >= 0 && depth % 2 == 0 ? 1 : 0;
    return outer;
}

// The connected parts of the cuts (by their reach boxes meeting), each as positions in the cut list.
QList<QList<int>> connectedCuts(const QList<PlaneCut> &cuts, const QList<int> &which, double scale) {
    QList<QRectF> boxes;
    boxes.reserve(which.size());
    for (const int c : which)
        boxes.append(grownBy(cuts.at(c).box, reachOf(scale)));
    const UniformGrid grid(boxes);
    QList<int> parent(which.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&parent](int i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    UniformGrid::Scratch scratch;
    for (int i = 0; i < which.size(); ++i) {
        for (const int k : grid.candidates(boxes.at(i), scratch)) {
            if (k != i && boxesMeet(boxes.at(i), boxes.at(k)))
                parent[find(i)] = find(k);
        }
    }
    QHash<int, int> partOfRoot;
    QList<QList<int>> parts;
    for (int i = 0; i < which.size(); ++i) {
        const int root = find(i);
        auto it = partOfRoot.find(root);
        if (it == partOfRoot.end()) {
            it = partOfRoot.insert(root, int(parts.size()));
            parts.append(QList<int>());
        }
        parts[it.value()].append(which.at(i));
    }
    return parts;
}

} // namespace

std::shared_ptr<const PlaneGeometry> PlaneGeometry::make(const Region &outline, double scale,
                                                         const QList<PlaneCut> &cuts, const PlaneGeometry *previous,
                                                         bool parallel) {
    static std::atomic<quint64> serials{0};
    std::shared_ptr<PlaneGeometry> plane(new PlaneGeometry);
    plane->m_serial = ++serials;
    plane->m_outline = outline;
    plane->m_scale = scale;
    const bool fromPrevious = previous && previous->m_scale == scale && previous->m_outline.rings == outline.rings;
    plane->m_outlineIndex = fromPrevious ? previous->m_outlineIndex : std::make_shared<const RegionIndex>(outline);
    plane->m_cuts = cuts;
    plane->m_cutIndex.reserve(cuts.size());
    for (int i = 0; i < cuts.size(); ++i)
        plane->m_cutIndex.insert(cuts.at(i).key, i);

    // The groups that no changed cut reaches stay as they were; the cuts of the others and the changed cuts are
    // grouped again.
    QList<int> regroup;
    std::vector<std::shared_ptr<const Group>> kept;
    std::vector<int> keptFrom;                       // per kept group, its position in previous->m_groups
    QSet<int> fresh;                                 // new or changed cuts
    QSet<int> affected;                              // groups of `previous` that are grouped again
    std::vector<int> wasAt(size_t(cuts.size()), -1); // per cut, the position of its key in previous->m_cuts
    if (fromPrevious) {
        for (int i = 0; i < cuts.size(); ++i) {
            const PlaneCut &cut = cuts.at(i);
            const int was = previous->m_cutIndex.value(cut.key, -1);
            wasAt[size_t(i)] = was;
            if (was >= 0) {
                const PlaneCut &old = previous->m_cuts.at(was);
                if (old.region.rings.constData() == cut.region.rings.constData() &&
                    old.region.rings.size() == cut.region.rings.size() && old.box == cut.box)
                    continue;
                affected.insert(previous->m_groupOfCut[size_t(was)]);
            }
            fresh.insert(i);
        }
        for (int j = 0; j < previous->m_cuts.size(); ++j) {
            if (!plane->m_cutIndex.contains(previous->m_cuts.at(j).key))
                affected.insert(previous->m_groupOfCut[size_t(j)]);
        }
        if (previous->m_groupGrid) {
            UniformGrid::Scratch scratch;
            for (const int i : std::as_const(fresh)) {
                const QRectF reach = grownBy(cuts.at(i).box, reachOf(scale));
                for (const int g : previous->m_groupGrid->candidates(reach, scratch)) {
                    if (boxesMeet(previous->m_groups[size_t(g)]->reach, reach))
                        affected.insert(g);
                }
            }
        }
        QSet<int> taken;
        for (const int g : std::as_const(affected)) {
            for (const QString &key : previous->m_groups[size_t(g)]->keys) {
                const int now = plane->m_cutIndex.value(key, -1);
                if (now >= 0 && !taken.contains(now)) {
                    taken.insert(now);
                    regroup.append(now);
                }
            }
        }
        for (const int i : std::as_const(fresh)) {
            if (!taken.contains(i)) {
                taken.insert(i);
                regroup.append(i);
            }
        }
        kept.reserve(previous->m_groups.size());
        keptFrom.reserve(previous->m_groups.size());
        for (size_t g = 0; g < previous->m_groups.size(); ++g) {
            if (!affected.contains(int(g))) {
                kept.push_back(previous->m_groups[g]);
                keptFrom.push_back(int(g));
            }
        }
    } else {
        regroup.resize(cuts.size());
        std::iota(regroup.begin(), regroup.end(), 0);
    }

    const QList<QList<int>> parts = connectedCuts(cuts, regroup, scale);
    std::vector<std::shared_ptr<const Group>> made(size_t(parts.size()));
    const RegionIndex &outlineIndex = *plane->m_outlineIndex;
    // The group of `previous` that held the cut, or -1.
    const auto earlierGroupOf = [&](int c) {
        const int was = wasAt[size_t(c)];
        return was >= 0 ? previous->m_groupOfCut[size_t(was)] : -1;
    };
    // A part made of the very cuts of one earlier group, none of them changed (a changed cut came near the group
    // but joined another part), is that group: the same cuts at the same scale in the same outline.
    const auto earlierGroup = [&](const QList<int> &part) -> int {
        if (!fromPrevious || part.isEmpty())
            return -1;
        const int g = earlierGroupOf(part.first());
        if (g < 0 || previous->m_groups[size_t(g)]->keys.size() != part.size())
            return -1;
        for (const int c : part) {
            if (fresh.contains(c) || earlierGroupOf(c) != g)
                return -1;
        }
        return g;
    };
    std::vector<int> takenOverFrom(size_t(parts.size()), -1); // per part, the group of `previous` it is
    // A part made of the cuts of one earlier group (every one of them still there) and of new or changed cuts is
    // united from that group's union.
    const auto earlierUnionOf = [&](const QList<int> &part) -> std::optional<EarlierUnion> {
        if (!fromPrevious || part.size() >= kBandedUnion)
            return std::nullopt;
        std::vector<int> members(part.cbegin(), part.cend());
        std::sort(members.begin(), members.end());
        int g = -1;
        EarlierUnion earlier;
        for (const int c : part) {
            const int of = earlierGroupOf(c);
            if (of >= 0 && g >= 0 && of != g)
                return std::nullopt;
            if (of >= 0)
                g = of;
            if (fresh.contains(c))
                earlier.changed.append(cuts.at(c).box);
        }
        if (g < 0)
            return std::nullopt;
        const Group &group = *previous->m_groups[size_t(g)];
        if (group.keys.size() >= kBandedUnion)
            return std::nullopt;
        for (const QString &key : group.keys) {
            const int now = plane->m_cutIndex.value(key, -1);
            if (now >= 0 && !std::binary_search(members.cbegin(), members.cend(), now))
                return std::nullopt;
            if (now < 0 || fresh.contains(now)) {
                const PlaneCut &old = previous->m_cuts.at(previous->m_cutIndex.value(key));
                earlier.changed.append(old.box);
                earlier.removed.append(old.region);
            }
        }
        earlier.rings = unitedOf(group).rings;
        return earlier;
    };
    const auto build = [&](int p) {
        const int earlier = earlierGroup(parts.at(p));
        takenOverFrom[size_t(p)] = earlier;
        made[size_t(p)] = earlier >= 0 ? previous->m_groups[size_t(earlier)]
                                       : makeGroup(cuts, parts.at(p), scale, outlineIndex, earlierUnionOf(parts.at(p)));
    };
    std::vector<int> order(size_t(parts.size()));
    std::iota(order.begin(), order.end(), 0);
    if (parallel && parts.size() >= kParallelGroups)
        Workers::blockingMap(order, build);
    else
        std::for_each(order.begin(), order.end(), build);

    // Groups in the order of their first cut's key, so that the geometry does not depend on how it was reached (the
    // keys are those of different cuts: no two groups share one). The groups kept are in that order already.
    const auto byFirstKey = [](const auto &a, const auto &b) { return a->keys.first() < b->keys.first(); };
    std::vector<int> madeOrder(made.size()); // the parts in the order of their groups
    std::iota(madeOrder.begin(), madeOrder.end(), 0);
    std::sort(madeOrder.begin(), madeOrder.end(),
              [&](int a, int b) { return byFirstKey(made[size_t(a)], made[size_t(b)]); });
    // Merged as std::merge merges (a kept group before a made one of the same first key, which no two groups share),
    // each group's new position noted.
    plane->m_groups.reserve(kept.size() + made.size());
    std::vector<int> keptAt(kept.size()), madeAt(made.size());
    {
        size_t k = 0, m = 0;
        while (k < kept.size() || m < made.size()) {
            const bool takeMade =
                k == kept.size() || (m < made.size() && byFirstKey(made[size_t(madeOrder[m])], kept[k]));
            if (takeMade) {
                madeAt[size_t(madeOrder[m])] = int(plane->m_groups.size());
                plane->m_groups.push_back(made[size_t(madeOrder[m++])]);
            } else {
                keptAt[k] = int(plane->m_groups.size());
                plane->m_groups.push_back(kept[k++]);
            }
        }
    }
    if (fromPrevious) {
        // The groups made anew, and those of `previous` grouped again and not taken over, as changedRingBoxes
        // lists them: this geometry's in its order, then the earlier one's in its order.
        std::vector<const Group *> anew;
        QSet<int> takenOver;
        for (size_t p = 0; p < made.size(); ++p) {
            if (takenOverFrom[p] >= 0)
                takenOver.insert(takenOverFrom[p]);
            else
                anew.push_back(made[p].get());
        }
        std::sort(anew.begin(), anew.end(), std::less<const Group *>());
        for (const std::shared_ptr<const Group> &group : plane->m_groups) {
            if (group->place != Group::Place::Outside &&
                std::binary_search(anew.cbegin(), anew.cend(), group.get(), std::less<const Group *>()))
                plane->m_changedSinceMadeFrom.append(group->reach);
        }
        QList<int> gone;
        for (const int g : std::as_const(affected)) {
            if (!takenOver.contains(g))
                gone.append(g);
        }
        std::sort(gone.begin(), gone.end());
        for (const int g : std::as_const(gone)) {
            const Group &group = *previous->m_groups[size_t(g)];
            if (group.place != Group::Place::Outside)
                plane->m_changedSinceMadeFrom.append(group.reach);
        }
        plane->m_madeFrom = previous->m_serial;
    }
    QList<QRectF> reaches;
    reaches.reserve(qsizetype(plane->m_groups.size()));
    for (const std::shared_ptr<const Group> &group : plane->m_groups)
        reaches.append(group->reach);
    // Each cut's group: that of its part where it was grouped again, else the kept group that held it.
    plane->m_groupOfCut.assign(size_t(cuts.size()), -1);
    for (qsizetype p = 0; p < parts.size(); ++p) {
        for (const int c : parts.at(p))
            plane->m_groupOfCut[size_t(c)] = madeAt[size_t(p)];
    }
    if (fromPrevious) {
        std::vector<int> keptAtOfEarlier(previous->m_groups.size(), -1);
        for (size_t k = 0; k < kept.size(); ++k)
            keptAtOfEarlier[size_t(keptFrom[k])] = keptAt[k];
        for (int i = 0; i < cuts.size(); ++i) {
            if (plane->m_groupOfCut[size_t(i)] < 0)
                plane->m_groupOfCut[size_t(i)] = keptAtOfEarlier[size_t(earlierGroupOf(i))];
        }
    }
    plane->m_groupGrid = std::make_shared<const UniformGrid>(reaches);

    std::vector<std::shared_ptr<const Group>> boundary;
    for (const std::shared_ptr<const Group> &group : plane->m_groups) {
        if (group->place == Group::Place::Boundary)
            boundary.push_back(group);
    }
    if (fromPrevious && previous->m_outer && previous->m_outer->boundary == boundary)
        plane->m_outer = previous->m_outer;
    else
        plane->m_outer = makeOuter(outline, scale, std::move(boundary), !fromPrevious,
                                   fromPrevious ? previous->m_outer.get() : nullptr);
    plane->assemble(fromPrevious ? previous : nullptr);
    return plane;
}

std::vector<const PlaneGeometry::Group *> PlaneGeometry::interiorByAddress() const {
    std::vector<const Group *> groups;
    groups.reserve(m_interior.size());
    for (const int g : m_interior)
        groups.push_back(m_groups[size_t(g)].get());
    std::sort(groups.begin(), groups.end(), std::less<const Group *>());
    return groups;
}

void PlaneGeometry::assemble(const PlaneGeometry *previous) {
    m_interior.clear();
    for (int g = 0; g < int(m_groups.size()); ++g) {
        const Group &group = *m_groups[size_t(g)];
        if (group.place == Group::Place::Interior && !group.copperRings.isEmpty())
            m_interior.push_back(g);
    }
    m_topLevel = m_outer->topLevel;
    m_outerRings = m_outer->outerRings;
    for (const int g : m_interior)
        m_outerRings += m_groups[size_t(g)]->copperInside;

    if (!previous) {
        m_rings = m_outer->region.rings;
        for (const int g : m_interior)
            m_rings += m_groups[size_t(g)]->copperRings;
        std::sort(m_rings.begin(), m_rings.end(), ringPrecedes);
        return;
    }
    // The interior groups of either geometry that the other does not hold, by address (a plane holds thousands of
    // groups and an edit changes a few); the rings of those gone leave, the rings of those new come in, and so do the
    // outer copper's when it is not the earlier one. A ring is known by its storage, which its group shares.
    const std::vector<const Group *> mine = interiorByAddress(), theirs = previous->interiorByAddress();
    std::vector<const Group *> gone, added;
    std::set_difference(theirs.cbegin(), theirs.cend(), mine.cbegin(), mine.cend(), std::back_inserter(gone),
                        std::less<const Group *>());
    std::set_difference(mine.cbegin(), mine.cend(), theirs.cbegin(), theirs.cend(), std::back_inserter(added),
                        std::less<const Group *>());
    std::vector<const QPointF *> leaving;
    QList<QPolygonF> coming;
    if (m_outer != previous->m_outer) {
        for (const QPolygonF &ring : previous->m_outer->region.rings)
            leaving.push_back(ring.constData());
        coming += m_outer->region.rings;
    }
    for (const Group *group : gone) {
        for (const QPolygonF &ring : group->copperRings)
            leaving.push_back(ring.constData());
    }
    for (const Group *group : added)
        coming += group->copperRings;
    std::sort(leaving.begin(), leaving.end(), std::less<const QPointF *>());
    std::sort(coming.begin(), coming.end(), ringPrecedes);
    QList<QPolygonF> kept;
    kept.reserve(previous->m_rings.size());
    for (const QPolygonF &ring : previous->m_rings) {
        if (!std::binary_search(leaving.cbegin(), leaving.cend(), ring.constData(), std::less<const QPointF *>()))
            kept.append(ring);
    }
    m_rings.clear();
    m_rings.reserve(kept.size() + coming.size());
    std::merge(kept.cbegin(), kept.cend(), coming.cbegin(), coming.cend(), std::back_inserter(m_rings), ringPrecedes);
}

QList<Region> PlaneGeometry::cutPieces() const {
    // Each group's pieces are made on their own (a few large groups hold most of the cut-outs): side by side, joined
    // in the groups' order.
    std::vector<QList<Region>> ofGroup(m_interior.size());
    SideBySide::forEach(
        qsizetype(m_interior.size()),
        [&](qsizetype k) { ofGroup[size_t(k)] = piecesOf(*m_groups[size_t(m_interior[size_t(k)])]); }, kGroupsPerRun);
    QList<Region> holes;
    for (QList<Region> &pieces : ofGroup)
        holes.append(std::move(pieces));
    std::sort(holes.begin(), holes.end(), piecePrecedes);
    return takenPieces(*m_outer) + holes;
}

const UniformGrid &PlaneGeometry::interiorGrid() const {
    std::call_once(m_interiorGridMade, [this] {
        QList<QRectF> boxes;
        boxes.reserve(qsizetype(m_interior.size()));
        for (const int g : m_interior)
            boxes.append(m_groups[size_t(g)]->box);
        m_interiorGrid = std::make_shared<const UniformGrid>(boxes);
    });
    return *m_interiorGrid;
}

bool PlaneGeometry::containsPoint(const QPointF &point) const {
    bool inside = indexOf(*m_outer).containsPoint(point);
    // Any thread may ask: each searches with marks of its own.
    thread_local UniformGrid::Scratch scratch;
    for (const int k : interiorGrid().candidates(QRectF(point, point), scratch)) {
        const Group &group = *m_groups[size_t(m_interior.at(k))];
        if (!group.box.contains(point))
            continue;
        // The united rings are the copper rings turned back, edge for edge.
        const GroupEdges *edges = edgesOf(group);
        if (edges ? edges->turnedContains(point, group.united.fillRule) : regionContainsPoint(unitedOf(group), point))
            inside = !inside;
    }
    return inside;
}

bool PlaneGeometry::intersects(const Region &other) const {
    if (m_rings.isEmpty() || other.isEmpty())
        return false;
    const QRectF otherBounds = other.bounds();
    // An edge of one touching an edge of the other. Only the groups' edges that reach the other's box can touch one
    // of its edges: they are picked out once, not read again for every edge of the other (a group of many cut-outs
    // has thousands of edges, and a plane asks this for each contact it connects).
    QList<int> near;
    thread_local UniformGrid::Scratch scratch;
    for (const int k : interiorGrid().candidates(otherBounds, scratch))
        near.append(m_interior.at(k));
    struct NearEdges {
        QRectF box;
        std::vector<std::pair<QPointF, QPointF>> edges;
    };
    std::vector<NearEdges> nearEdges;
    for (const int g : std::as_const(near)) {
        const Group &group = *m_groups[size_t(g)];
        if (!boxesMeet(group.box, otherBounds))
            continue;
        NearEdges picked{group.box, {}};
        if (const GroupEdges *edges = edgesOf(group)) {
            edges->edgesMeeting(otherBounds, picked.edges);
        } else {
            for (const QPolygonF &own : group.copperRings) {
                const qsizetype m = own.size();
                for (qsizetype j = 0; j < m; ++j) {
                    const QPointF &c = own.at(j), &d = own.at((j + 1) % m);
                    if (segmentMeetsBox(c, d, otherBounds))
                        picked.edges.emplace_back(c, d);
                }
            }
        }
        if (!picked.edges.empty())
            nearEdges.push_back(std::move(picked));
    }
    for (const QPolygonF &ring : other.rings) {
        const qsizetype n = ring.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF &a = ring.at(i), &b = ring.at((i + 1) % n);
            if (indexOf(*m_outer).touchesSegment(a, b))
                return true;
            const QRectF edgeBox = QRectF(a, b).normalized();
            for (const NearEdges &group : nearEdges) {
                if (!boxesMeet(group.box, edgeBox))
                    continue;
                for (const auto &[c, d] : group.edges) {
                    if (segmentMeetsBox(c, d, edgeBox) && segmentsIntersect(c, d, a, b))
                        return true;
                }
            }
        }
    }
    // No edges touch: each ring lies wholly inside or outside the other region.
    for (const QPolygonF &ring : other.rings) {
        if (containsPoint(ring.first()))
            return true;
    }
    for (const QPolygonF &ring : m_outer->region.rings) {
        if (boxesMeet(ringBox(ring), otherBounds) && regionContainsPoint(other, ring.first()))
            return true;
    }
    for (const int g : std::as_const(near)) {
        const Group &group = *m_groups[size_t(g)];
        const GroupEdges *edges = edgesOf(group);
        for (qsizetype r = 0; r < group.copperRings.size(); ++r) {
            const QPolygonF &ring = group.copperRings.at(r);
            if (boxesMeet(edges ? edges->ringBoxes().at(r) : ringBox(ring), otherBounds) &&
                regionContainsPoint(other, ring.first()))
                return true;
        }
    }
    return false;
}

bool PlaneGeometry::sameCopperAs(const PlaneGeometry &other) const {
    if (m_outer != other.m_outer || m_interior.size() != other.m_interior.size())
        return false;
    for (size_t k = 0; k < m_interior.size(); ++k) {
        if (m_groups[size_t(m_interior[k])] != other.m_groups[size_t(other.m_interior[k])])
            return false;
    }
    return true;
}

bool PlaneGeometry::samePiecesAs(const PlaneGeometry &other) const {
    const bool outerMadeAgain = m_outer != other.m_outer;
    if (m_rings.size() != other.m_rings.size() ||
        (outerMadeAgain && m_outer->region.rings != other.m_outer->region.rings))
        return false;
    const auto samePieces = [](const QList<Region> &a, const QList<Region> &b) {
        return a.size() == b.size() &&
               std::equal(a.cbegin(), a.cend(), b.cbegin(), [](const Region &x, const Region &y) {
                   return x.fillRule == y.fillRule && x.rings == y.rings;
               });
    };
    // The pieces of the interior groups one holds and the other does not, in ring order, are the same: the cut-out
    // pieces (the outer copper's, then every interior group's in ring order) are then the same, and so are the rings.
    const std::vector<const Group *> mine = interiorByAddress(), theirs = other.interiorByAddress();
    std::vector<const Group *> onlyMine, onlyTheirs;
    std::set_difference(mine.cbegin(), mine.cend(), theirs.cbegin(), theirs.cend(), std::back_inserter(onlyMine),
                        std::less<const Group *>());
    std::set_difference(theirs.cbegin(), theirs.cend(), mine.cbegin(), mine.cend(), std::back_inserter(onlyTheirs),
                        std::less<const Group *>());
    const auto piecesOfGroups = [](const std::vector<const Group *> &groups) {
        QList<Region> pieces;
        for (const Group *group : groups)
            pieces += piecesOf(*group);
        std::sort(pieces.begin(), pieces.end(), piecePrecedes);
        return pieces;
    };
    if (!samePieces(piecesOfGroups(onlyMine), piecesOfGroups(onlyTheirs)) || m_rings != other.m_rings)
        return false;
    // Outer copper made again with the very rings it had: what it takes out of the outline, as one region (its pieces
    // are made from it), is asked last, since where an edit's outer copper did not make it, it is a boolean of the
    // whole outline (on either side that has not made it, the two side by side).
    if (!outerMadeAgain)
        return true;
    if (!takenIfKnown(*m_outer) || !takenIfKnown(*other.m_outer))
        SideBySide::forEach(2, [&](qsizetype k) { takenOf(k == 0 ? *m_outer : *other.m_outer); });
    const Region &mineTaken = takenOf(*m_outer), &theirsTaken = takenOf(*other.m_outer);
    return mineTaken.fillRule == theirsTaken.fillRule && mineTaken.rings == theirsTaken.rings;
}

QList<QRectF> PlaneGeometry::changedRingBoxes(const PlaneGeometry &other) const {
    // The same geometry (a refill that kept its copper's geometry) has every group the other has.
    if (&other == this)
        return {};
    if (m_madeFrom != 0 && m_madeFrom == other.m_serial)
        return m_changedSinceMadeFrom;
    // The groups of each geometry by address, looked up by binary search: a plane holds thousands of groups and
    // an edit changes a few.
    const auto addressesOf = [](const std::vector<std::shared_ptr<const Group>> &groups) {
        std::vector<const Group *> addresses;
        addresses.reserve(groups.size());
        for (const std::shared_ptr<const Group> &group : groups)
            addresses.push_back(group.get());
        std::sort(addresses.begin(), addresses.end(), std::less<const Group *>());
        return addresses;
    };
    const std::vector<const Group *> mine = addressesOf(m_groups), theirs = addressesOf(other.m_groups);
    const auto holds = [](const std::vector<const Group *> &addresses, const Group *group) {
        return std::binary_search(addresses.cbegin(), addresses.cend(), group, std::less<const Group *>());
    };
    QList<QRectF> boxes;
    for (const std::shared_ptr<const Group> &group : m_groups) {
        if (group->place != Group::Place::Outside && !holds(theirs, group.get()))
            boxes.append(group->reach);
    }
    for (const std::shared_ptr<const Group> &group : other.m_groups) {
        if (group->place != Group::Place::Outside && !holds(mine, group.get()))
            boxes.append(group->reach);
    }
    return boxes;
}

} // namespace CopperGeometry
