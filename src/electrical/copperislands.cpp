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

// The fill writes its copper as oriented rings that never cross: every outer boundary turns one way (the way of
// the largest ring), every hole the other. Read so, a hole belongs to the smallest outer boundary around it, and
// an outer boundary inside another one lies in one of that one's holes (a piece inside a hole). Both are
// checked, each ring only against the rings whose box holds its first point; copper that does not fit gets
// nothing, and the full nesting decides.
std::optional<Nesting> orientedNesting(const QList<QPolygonF> &polygons) {
    QList<double> areas;
    areas.reserve(polygons.size());
    qsizetype largest = -1;
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        const double area = polygons.at(i).size() >= 3 ? CopperGeometry::twiceSignedArea(polygons.at(i)) : 0.0;
        if (!std::isfinite(area))
            return std::nullopt;
        areas.append(area);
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
    QPainterPath path;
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

KeyedPathList splitCopperIslands(const CopperArea &area) {
    const QPainterPath copper = copperAreaPath(area);
    if (copper.isEmpty())
        return {};
    if (isOnePieceRulesFill(area))
        return {KeyedPath{area.id, copper}};
    const QList<QPolygonF> polygons = subpathPolygons(copper);
    const std::optional<Nesting> oriented = orientedNesting(polygons);
    const Nesting nesting = oriented ? *oriented : depthNesting(polygons);
    const QList<int> &outers = nesting.outers;
    if (outers.size() == 1)
        return {KeyedPath{area.id, copper}};

    // The copper inside an outer boundary is that boundary with the holes it directly holds, so a piece inside a
    // hole is an island of its own.
    QList<Candidate> candidates;
    for (const int o : std::as_const(outers)) {
        double copperArea = ringArea(polygons.at(o));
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
            copperArea -= ringArea(polygons.at(h));
            path.addPolygon(polygons.at(h));
            path.closeSubpath();
        }
        // An outer boundary that encloses no copper is no island.
        if (!(copperArea > 0.0))
            continue;
        candidates.append(Candidate{o, path.boundingRect(), path});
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
        return {KeyedPath{area.id, copper}};
    KeyedPathList islands;
    islands.reserve(candidates.size());
    for (int i = 0; i < candidates.size(); ++i)
        islands.append(KeyedPath{area.id + QStringLiteral("_island_") + QString::number(i), candidates.at(i).path});
    return islands;
}

} // namespace Electrical
