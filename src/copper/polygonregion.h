#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <span>
#include <utility>
#include <vector>

// Plain polygon geometry of the copper fill: a filled region as a list of rings, the conversion from and to
// QPainterPath, and the exact predicates the fill asks (do two regions share a point, is a point inside).
// The boolean operations on regions live in polygonboolean.h, behind one function each.
namespace CopperGeometry {

// A filled region in one frame (millimetres or layer pixels). Each ring is implicitly closed and does not
// repeat its first point at the end; the fill rule says which points the rings enclose.
struct Region {
    QList<QPolygonF> rings;
    Qt::FillRule fillRule = Qt::OddEvenFill;

    bool isEmpty() const { return rings.isEmpty(); }
    QRectF bounds() const;
    qsizetype vertexCount() const;
};

// The subpaths of the path as rings, curves flattened so that no point of a curve lies further than
// `flatness` from the polyline (in the path's own units). Points that are not finite, repeated points and
// rings of fewer than 3 points are dropped.
Region regionFromPath(const QPainterPath &path, double flatness);
Region regionFromPolygon(const QPolygonF &polygon);
Region regionFromRect(const QRectF &rect);
// Every ring as a closed subpath, with the region's fill rule.
QPainterPath pathFromRegion(const Region &region);
// pathFromRegion(mappedRegion(rings with the fill rule, transform)), without holding the mapped rings.
QPainterPath pathFromMappedRings(const QList<QPolygonF> &rings, Qt::FillRule fillRule, const QTransform &transform);
Region mappedRegion(const Region &region, const QTransform &transform);

// Twice the signed area of the ring (shoelace sum over its edges, the closing edge included).
double twiceSignedArea(const QPolygonF &ring);

// Whether the point lies inside the region under its fill rule (points on an edge may go either way).
bool regionContainsPoint(const Region &region, const QPointF &point);
// What regionContainsPoint counts for one edge a -> b (nothing unless it crosses the point's horizontal line), and
// its answer from the sums: a caller that visits every edge crossing that line once answers exactly as it does.
void addEdgeCrossing(const QPointF &a, const QPointF &b, const QPointF &point, int &winding, int &crossings);
bool insideByFillRule(Qt::FillRule rule, int winding, int crossings);

// Whether two closed segments share a point (touching and overlapping collinear segments count).
bool segmentsIntersect(const QPointF &a0, const QPointF &a1, const QPointF &b0, const QPointF &b1);

// The edges of a region sorted into the cells of a uniform grid, for point and overlap questions against one large
// region asked many times (a plane with thousands of cut-outs). Built once; const queries are safe from
// several threads.
class RegionIndex {
public:
    RegionIndex() = default;
    explicit RegionIndex(const Region &region);

    // The region indexed, made again from the points the index keeps.
    Region region() const;
    // The same, ring by ring without a copy: how many rings, each one's points (its first not repeated at the end),
    // all their points, and the fill rule.
    qsizetype ringCount() const { return qsizetype(m_ringStart.size()) - 1; }
    std::span<const QPointF> ringPoints(qsizetype ring) const;
    qsizetype vertexCount() const { return m_edgeCount; }
    Qt::FillRule fillRule() const { return m_fillRule; }
    QRectF bounds() const { return m_bounds; }
    bool isEmpty() const { return m_edgeCount == 0; }

    bool containsPoint(const QPointF &point) const;
    // What containsPoint counts: the winding and the crossings of the ray from the point to the right, over every
    // edge (added to the two counts; nothing outside the bounds). Each edge adds its own share, so the counts of a
    // region split into several sets of rings add up to those of the whole.
    void addCrossings(const QPointF &point, int &winding, int &crossings) const;
    // Any point shared with the other region: an edge of one touches an edge of the other, or one holds a
    // point of the other.
    bool intersects(const Region &other) const;
    // Every point of the other region lies inside this one and no edges touch (QPainterPath::contains of a
    // path).
    bool containsRegion(const Region &other) const;
    // Whether any edge of this region touches the segment.
    bool touchesSegment(const QPointF &a, const QPointF &b) const;
    // Appends every edge listed in a cell under the box (an edge may come more than once).
    void edgesNear(const QRectF &box, std::vector<std::pair<QPointF, QPointF>> &edges) const;
    // The same, leaving out the edges of the rings marked in `skipRing` (one flag per ring of the region).
    void edgesNear(const QRectF &box, std::vector<std::pair<QPointF, QPointF>> &edges,
                   const std::vector<char> &skipRing) const;

private:
    int columnOf(double x) const;
    int rowOf(double y) const;
    template <typename Visit> void forEachCrossing(double y, double from, double to, Visit &&visit) const;
    template <typename Keep>
    void forEachEdgeNear(const QRectF &box, std::vector<std::pair<QPointF, QPointF>> &edges, Keep &&keep) const;

    // Each ring's points followed by its first point again, ring after ring (an empty ring has none), so that the
    // edge at a position p of a ring, its last one excepted, runs from m_points[p] to m_points[p + 1]. The points
    // are kept once: no copy of the region, no pair of points per edge.
    std::vector<QPointF> m_points;
    std::vector<int> m_ringStart; // per ring, its first position in m_points; one more entry: the size
    Qt::FillRule m_fillRule = Qt::OddEvenFill;
    int m_edgeCount = 0;
    QRectF m_bounds;
    std::vector<QRectF> m_ringBounds;
    int m_columns = 0;
    int m_rows = 0;
    double m_cellWidth = 1.0;
    double m_cellHeight = 1.0;
    std::vector<int> m_cellStart; // m_columns * m_rows + 1 offsets into m_cellEdges
    std::vector<int> m_cellEdges; // edge positions in m_points
};

// The same question without an index, for two small regions.
bool regionsIntersect(const Region &a, const Region &b);

// Nesting of rings that do not cross one another (the rings of a boolean result): how many other rings hold
// each ring, and the innermost one that does (-1 for none). A ring that encloses no area gets depth -1.
// Rings are paired through a spatial index; the result equals that of testing every pair.
struct RingNesting {
    QList<int> depth;
    QList<int> parent;
    int topLevelCount() const;
};
RingNesting classifyRings(const QList<QPolygonF> &rings);

// The nesting of rings that turn as a boolean's result does (outer rings with a positive signed area, holes with a
// negative one, every hole inside an outer ring, no two crossing), read from their turning and boxes where that
// settles it: then it is classifyRings of them, at the cost of a few point tests. False where the rings nest deeper
// than an island in a hole, a ring has no area, or the turning and boxes leave a ring's place open.
bool orientedRingNesting(const QList<QPolygonF> &rings, RingNesting *nesting);

// A point strictly inside rings[ring] (odd-even) and so close to its edge that no ring of `others` passes
// between: each of those rings holds the point exactly when it holds the whole ring (for rings that do not
// cross). The point lies on a horizontal line through no vertex of these rings. False for a ring without area.
bool probePointInRing(const QList<QPolygonF> &rings, qsizetype ring, const QList<int> &others, QPointF *point);

// Each piece of the region (a ring of even depth) with its holes (the rings one deeper inside it), outer ring
// first, odd-even, pieces and holes in the order of the rings; `nesting` is classifyRings of its rings.
QList<Region> regionPieces(const Region &region);
QList<Region> regionPieces(const Region &region, const RingNesting &nesting);
// regionPieces of a boolean's result: its nesting read from the rings' turning where that settles it.
QList<Region> booleanResultPieces(const Region &region);

// The region as fill polygons: one polygon per piece (a ring of even depth), its outer ring closed and then
// each of its holes closed, so that the polygon drawn with the odd-even rule is that piece.
QList<QPolygonF> fillPolygons(const Region &region);
// The same for pieces made already (an outer ring followed by its holes).
QList<QPolygonF> fillPolygons(const QList<Region> &pieces);
// The pieces back from their fill polygons: each polygon's rings, a ring ending where its first point comes again.
QList<Region> piecesOfFillPolygons(const QList<QPolygonF> &polygons);

} // namespace CopperGeometry
