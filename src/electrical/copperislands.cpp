#include "copperislands.h"

#include "polygonregion.h"
#include "rulesfillstate.h"
#include "separatedpaths.h"
#include "uniformgrid.h"

#include <QHash>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Electrical {

namespace {

double ringArea(const QPolygonF &ring) {
    return std::abs(CopperGeometry::twiceSignedArea(ring)) / 2.0;
}

// Which polygons bound pieces of copper (outer boundaries) and which holes each of them directly holds.
struct Nesting {
    QList<int> outers;
    QHash<int, QList<int>> holesOf;
};

// Twice the signed area of each polygon of three points or more (0 for the others), as the nesting reads them.
QList<double> twiceRingAreas(const QList<QPolygonF> &polygons) {
    QList<double> areas;
    areas.reserve(polygons.size());
    for (const QPolygonF &polygon : polygons)
        areas.append(polygon.size() >= 3 ? CopperGeometry::twiceSignedArea(polygon) : 0.0);
    return areas;
}

// The fill writes its copper as oriented rings that never cross: every outer boundary turns one way (the way of
// the largest ring), every hole the other. Read so, a hole belongs to the smallest outer boundary around it, and
// an outer boundary inside another one lies in one of that one's holes (a piece inside a hole). Both are
// checked, each ring only against the rings whose box holds its first point; copper that does not fit gets
// nothing, and the full nesting decides. `areas` holds twiceRingAreas of the polygons.
std::optional<Nesting> orientedNesting(const QList<QPolygonF> &polygons, const QList<double> &areas) {
    qsizetype largest = -1;
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        const double area = areas.at(i);
        if (!std::isfinite(area))
            return std::nullopt;
        if (area != 0.0 && (largest < 0 || std::abs(area) > std::abs(areas.at(largest))))
            largest = i;
    }
    Nesting nesting;
    if (largest < 0)
        return nesting;
    const bool outerPositive = areas.at(largest) > 0.0;
    QList<int> holes;
    QList<QRectF> outerBoxes, holeBoxes;
    for (int i = 0; i < polygons.size(); ++i) {
        if (areas.at(i) == 0.0)
            continue;
        const bool outer = (areas.at(i) > 0.0) == outerPositive;
        (outer ? nesting.outers : holes).append(i);
        (outer ? outerBoxes : holeBoxes).append(polygons.at(i).boundingRect());
    }
    std::vector<std::unique_ptr<CopperGeometry::RegionIndex>> indexes(size_t(polygons.size()));
    const auto holds = [&](int ring, const QPointF &point) {
        const QPolygonF &polygon = polygons.at(ring);
        if (polygon.size() <= 64)
            return polygon.containsPoint(point, Qt::OddEvenFill);
        std::unique_ptr<CopperGeometry::RegionIndex> &index = indexes[size_t(ring)];
        if (!index)
            index = std::make_unique<CopperGeometry::RegionIndex>(CopperGeometry::regionFromPolygon(polygon));
        return index->containsPoint(point);
    };
    // The smallest ring of the list (by the grid of its boxes) other than `self` that holds the point, or -1.
    const auto smallestAround = [&](const UniformGrid &grid, const QList<int> &rings, const QList<QRectF> &boxes,
                                    const QPointF &point, int self) {
        int best = -1;
        for (const int k : grid.candidates(QRectF(point, point))) {
            const int ring = rings.at(k);
            if (ring == self || !boxes.at(k).contains(point))
                continue;
            if ((best < 0 || std::abs(areas.at(ring)) < std::abs(areas.at(best))) && holds(ring, point))
                best = ring;
        }
        return best;
    };
    const UniformGrid outerGrid(outerBoxes);
    const UniformGrid holeGrid(holeBoxes);
    QHash<int, int> ownerOf;
    for (const int h : std::as_const(holes)) {
        const int owner = smallestAround(outerGrid, nesting.outers, outerBoxes, polygons.at(h).first(), -1);
        if (owner < 0)
            return std::nullopt;
        ownerOf.insert(h, owner);
        nesting.holesOf[owner].append(h);
    }
    for (const int h : std::as_const(holes)) {
        // A hole inside another hole of its own boundary would lie on copper again.
        const int around = smallestAround(holeGrid, holes, holeBoxes, polygons.at(h).first(), h);
        if (around >= 0 && ownerOf.value(around) == ownerOf.value(h))
            return std::nullopt;
    }
    for (const int o : std::as_const(nesting.outers)) {
        const QPointF first = polygons.at(o).first();
        const int around = smallestAround(outerGrid, nesting.outers, outerBoxes, first, o);
        if (around < 0)
            continue;
        const int hole = smallestAround(holeGrid, holes, holeBoxes, first, -1);
        if (hole < 0 || ownerOf.value(hole) != around)
            return std::nullopt;
    }
    return nesting;
}

// The same from the rings' depths among each other: an outer boundary lies inside an even number of the other
// rings, the boundary of a hole inside an odd number. The rings are paired through a grid of their boxes and
// probed at a point strictly inside, so a ring touching another at a vertex is still placed right.
Nesting depthNesting(const QList<QPolygonF> &polygons) {
    const CopperGeometry::RingNesting depth = CopperGeometry::classifyRings(polygons);
    Nesting nesting;
    for (int i = 0; i < polygons.size(); ++i) {
        if (depth.depth.at(i) >= 0 && depth.depth.at(i) % 2 == 0)
            nesting.outers.append(i);
        else if (depth.depth.at(i) >= 0 && depth.parent.at(i) >= 0)
            nesting.holesOf[depth.parent.at(i)].append(i);
    }
    return nesting;
}

struct Candidate {
    int order = 0; // position of its outer boundary among the polygons
    QRectF box;
    int elements = 0;  // of its path
    QPainterPath path; // kept only when asked for
};

// A plane filled by its copper rules whose fill is the copper of its plane geometry, when that copper is one piece
// with no copper inside its holes: then the split below finds at most one outer boundary, and the area is one
// island without reading its rings.
bool isOnePieceRulesFill(const CopperArea &area) {
    if (area.copper_void || area.has_precise_outline || !area.ground_plane || !area.explicit_copper_rules ||
        !area.fill_valid || !area.fill_cache || area.fill_cache->areaId != area.id || !area.fill_cache->geometry)
        return false;
    return area.fill_cache->geometry->outerRingCount() == 1;
}

// Where each of the copper's subpaths lies among its elements, in the order and with the rule of subpathPolygons
// (a subpath of fewer than two points is no polygon): per polygon, its first element and its number of elements.
// Empty when the copper has curves, whose polygons are flattened.
QList<std::pair<int, int>> subpathRuns(const QPainterPath &copper) {
    const int count = copper.elementCount();
    QList<std::pair<int, int>> runs;
    int first = 0;
    const auto finish = [&](int end) {
        if (end - first > 1)
            runs.append({first, end - first});
        first = end;
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::ElementType type = copper.elementAt(i).type;
        if (type == QPainterPath::CurveToElement)
            return {};
        if (type == QPainterPath::MoveToElement)
            finish(i);
    }
    finish(count);
    return runs;
}

// subpathPolygons of a copper without curves whose subpaths are `runs` (subpathRuns): each polygon made at its size
// at once.
QList<QPolygonF> polygonsOfRuns(const QPainterPath &copper, const QList<std::pair<int, int>> &runs) {
    QList<QPolygonF> polygons;
    polygons.reserve(runs.size());
    for (const auto &[first, count] : runs) {
        QPolygonF polygon(count);
        QPointF *points = polygon.data();
        for (int k = 0; k < count; ++k) {
            const QPainterPath::Element &e = copper.elementAt(first + k);
            points[k] = QPointF(e.x, e.y);
        }
        polygons.append(std::move(polygon));
    }
    return polygons;
}

// How closeSubpath ends a ring added to a path as a polygon: a last point other than the first gets a line back to the
// first, or takes the first's place when the two are equal within qFuzzyCompare.
enum class Closing { None, Snapped, Added };

Closing closingOf(const QPointF &first, const QPointF &last) {
    if (first.x() == last.x() && first.y() == last.y())
        return Closing::None;
    if (qFuzzyCompare(first.x(), last.x()) && qFuzzyCompare(first.y(), last.y()))
        return Closing::Snapped;
    return Closing::Added;
}

bool isFinitePoint(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The bounding rectangle and the number of elements of the path that adds the rings as polygons, each closed (an
// island as the split makes it), without making it; nothing when a point is not finite (the path leaves out a ring
// that starts at one) or the rectangle is not.
struct ClosedRings {
    QRectF box;
    int elements = 0;
};

std::optional<ClosedRings> closedRingsOf(const QList<const QPolygonF *> &rings) {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    bool any = false;
    qsizetype elements = 0;
    for (const QPolygonF *ring : rings) {
        const qsizetype n = ring->size();
        if (n == 0)
            continue;
        const Closing closing = closingOf(ring->first(), ring->last());
        elements += n + (closing == Closing::Added ? 1 : 0);
        // A snapped last point is the first one again.
        const qsizetype points = closing == Closing::Snapped ? n - 1 : n;
        for (qsizetype i = 0; i < points; ++i) {
            const QPointF &p = ring->at(i);
            if (!isFinitePoint(p))
                return std::nullopt;
            if (!any) {
                left = right = p.x();
                top = bottom = p.y();
                any = true;
                continue;
            }
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    }
    if (!any || elements > std::numeric_limits<int>::max())
        return std::nullopt;
    const QRectF box(left, top, right - left, bottom - top);
    if (!std::isfinite(box.right()) || !std::isfinite(box.bottom()))
        return std::nullopt;
    return ClosedRings{box, int(elements)};
}

} // namespace

QString areaIdOfIslandKey(const QString &key) {
    static const QString marker = QStringLiteral("_island_");
    const qsizetype at = key.lastIndexOf(marker);
    if (at <= 0)
        return QString();
    const QStringView number = QStringView(key).mid(at + marker.size());
    if (number.isEmpty())
        return QString();
    for (const QChar ch : number) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return QString();
    }
    return key.left(at);
}

QPainterPath CopperIslands::path(qsizetype island) const {
    const QList<Run> &runs = m_runs.at(island);
    if (runs.isEmpty())
        return m_paths.at(island);
    // As the split makes it: each ring's points and the line that closes it, with no spare room.
    qsizetype elements = 0;
    for (const Run &run : runs)
        elements += run.count + 1;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.reserve(int(std::min<qsizetype>(elements, std::numeric_limits<int>::max())));
    QPolygonF ring;
    for (const Run &run : runs) {
        ring.resize(run.count);
        for (int k = 0; k < run.count; ++k) {
            const QPainterPath::Element e = m_copper.elementAt(run.first + k);
            ring[k] = QPointF(e.x, e.y);
        }
        path.addPolygon(ring);
        path.closeSubpath();
    }
    return path;
}

std::optional<CopperGeometry::Region> CopperIslands::straightRegion(qsizetype island) const {
    const QList<Run> &runs = m_runs.at(island);
    const QRectF &box = m_boxes.at(island);
    if (runs.isEmpty() || !std::isfinite(box.left()) || !std::isfinite(box.top()) || !std::isfinite(box.right()) ||
        !std::isfinite(box.bottom()))
        return std::nullopt;
    // As regionFromPath reads path(island): repeated points once, the closing points left off, rings of fewer than
    // three points dropped.
    CopperGeometry::Region region;
    region.fillRule = Qt::OddEvenFill;
    region.rings.reserve(runs.size());
    for (const Run &run : runs) {
        if (run.count <= 0)
            continue;
        const QPainterPath::Element start = m_copper.elementAt(run.first);
        const QPainterPath::Element end = m_copper.elementAt(run.first + run.count - 1);
        const QPointF first(start.x, start.y);
        const Closing closing = closingOf(first, QPointF(end.x, end.y));
        QPolygonF ring;
        ring.reserve(run.count + (closing == Closing::Added ? 1 : 0));
        for (int k = 0; k < run.count; ++k) {
            const QPainterPath::Element e = m_copper.elementAt(run.first + k);
            const QPointF p = k == run.count - 1 && closing == Closing::Snapped ? first : QPointF(e.x, e.y);
            if (!isFinitePoint(p))
                return std::nullopt;
            if (ring.isEmpty() || !(ring.last() == p))
                ring.append(p);
        }
        while (ring.size() > 1 && ring.last() == ring.first())
            ring.removeLast();
        if (ring.size() < 3)
            continue;
        if (ring.capacity() > ring.size() + ring.size() / 8)
            ring.squeeze();
        region.rings.append(std::move(ring));
    }
    return region;
}

int CopperIslands::elementCount(qsizetype island) const {
    return m_runs.at(island).isEmpty() ? m_paths.at(island).elementCount() : m_elements.at(island);
}

KeyedPathList CopperIslands::list() const {
    KeyedPathList islands;
    islands.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        islands.append(KeyedPath{key(i), path(i)});
    return islands;
}

CopperIslands CopperIslands::split(const CopperArea &area) {
    return splitIslands(area, false);
}

CopperIslands CopperIslands::splitIslands(const CopperArea &area, bool keepPaths) {
    CopperIslands result;
    const auto whole = [&](const QPainterPath &copper) {
        result.m_keys.append(area.id);
        result.m_paths.append(copper);
        result.m_runs.append(QList<Run>());
        result.m_elements.append(0);
        result.m_boxes.append(copper.boundingRect());
        return result;
    };
    const QPainterPath copper = copperAreaPath(area);
    if (copper.isEmpty())
        return result;
    if (isOnePieceRulesFill(area))
        return whole(copper);
    // Without curves, an island is kept as the places of its rings (its polygons) in the copper; the polygons are
    // then read from those places.
    const QList<std::pair<int, int>> runs = keepPaths ? QList<std::pair<int, int>>() : subpathRuns(copper);
    const QList<QPolygonF> polygons = runs.isEmpty() ? subpathPolygons(copper) : polygonsOfRuns(copper, runs);
    const QList<double> twiceAreas = twiceRingAreas(polygons);
    const std::optional<Nesting> oriented = orientedNesting(polygons, twiceAreas);
    const Nesting nesting = oriented ? *oriented : depthNesting(polygons);
    const QList<int> &outers = nesting.outers;
    if (outers.size() == 1)
        return whole(copper);
    const bool asRuns = !runs.isEmpty() && runs.size() == polygons.size();
    // ringArea of a polygon, from the areas the nesting read.
    const auto areaOf = [&](int polygon) {
        return polygons.at(polygon).size() >= 3 ? std::abs(twiceAreas.at(polygon)) / 2.0
                                                : ringArea(polygons.at(polygon));
    };

    // The copper inside an outer boundary is that boundary with the holes it directly holds, so a piece inside a
    // hole is an island of its own.
    QList<Candidate> candidates;
    for (const int o : std::as_const(outers)) {
        const QList<int> holes = nesting.holesOf.value(o);
        double copperArea = areaOf(o);
        // An island kept as runs needs only its path's box and size, found without making the path.
        if (asRuns) {
            QList<const QPolygonF *> rings{&polygons.at(o)};
            for (const int h : holes) {
                copperArea -= areaOf(h);
                rings.append(&polygons.at(h));
            }
            if (!(copperArea > 0.0))
                continue;
            if (const std::optional<ClosedRings> counted = closedRingsOf(rings)) {
                candidates.append(Candidate{o, counted->box, counted->elements, QPainterPath()});
                continue;
            }
            copperArea = areaOf(o);
        }
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        // Each ring's points and the line that closes it: the island is kept with no spare room.
        qsizetype elements = polygons.at(o).size() + 1;
        for (const int h : nesting.holesOf.value(o))
            elements += polygons.at(h).size() + 1;
        path.reserve(int(std::min<qsizetype>(elements, std::numeric_limits<int>::max())));
        path.addPolygon(polygons.at(o));
        path.closeSubpath();
        for (const int h : nesting.holesOf.value(o)) {
            copperArea -= areaOf(h);
            path.addPolygon(polygons.at(h));
            path.closeSubpath();
        }
        // An outer boundary that encloses no copper is no island.
        if (!(copperArea > 0.0))
            continue;
        candidates.append(Candidate{o, path.boundingRect(), path.elementCount(), asRuns ? QPainterPath() : path});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.box.top() != b.box.top())
            return a.box.top() < b.box.top();
        if (a.box.left() != b.box.left())
            return a.box.left() < b.box.left();
        if (a.box.bottom() != b.box.bottom())
            return a.box.bottom() < b.box.bottom();
        if (a.box.right() != b.box.right())
            return a.box.right() < b.box.right();
        return a.order < b.order;
    });
    if (candidates.size() < 2)
        return whole(copper);
    result.m_copper = asRuns ? copper : QPainterPath();
    result.m_keys.reserve(candidates.size());
    result.m_paths.reserve(candidates.size());
    result.m_runs.reserve(candidates.size());
    result.m_elements.reserve(candidates.size());
    result.m_boxes.reserve(candidates.size());
    for (int i = 0; i < candidates.size(); ++i) {
        const Candidate &candidate = candidates.at(i);
        result.m_keys.append(area.id + QStringLiteral("_island_") + QString::number(i));
        QList<Run> rings;
        if (asRuns) {
            const QList<int> holes = nesting.holesOf.value(candidate.order);
            rings.reserve(holes.size() + 1);
            rings.append(Run{runs.at(candidate.order).first, runs.at(candidate.order).second});
            for (const int h : holes)
                rings.append(Run{runs.at(h).first, runs.at(h).second});
        }
        result.m_paths.append(candidate.path);
        result.m_runs.append(rings);
        result.m_elements.append(candidate.elements);
        result.m_boxes.append(candidate.box);
    }
    return result;
}

KeyedPathList splitCopperIslands(const CopperArea &area) {
    return CopperIslands::splitIslands(area, true).list();
}

} // namespace Electrical
