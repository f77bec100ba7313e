#pragma once

#include "contactgeometry.h"

#include <QList>
#include <QMultiHash>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace CopperGeometry {
class RegionIndex;
struct Region;
} // namespace CopperGeometry

// What a trace-to-shape terminal search and an island contact need of each side alone, kept so that a
// detector builds each of them once per pass instead of once per pair. Both sides must already be in a plane
// with the identity matrix.
namespace Electrical {

// A closed copper shape (a pad outline, a fill island): its path, its bounding box and its grown forms. Several
// threads may query one shape at once (the detectors of a rebuild share the islands).
//
// A shape made of straight edges (every pad and fill island but those with rounded corners) is not stroked: its
// edges go into a grid, and "within the reach of the shape" is decided as the distance to its nearest edges,
// which is exactly the set that the round-capped grown outline covers (a stroker only approximates its round
// caps). A plane of thousands of edges so costs a few edge tests per query instead of a painter-path
// intersection over all of them. Shapes with curves keep the painter-path tests.
//
// Made again after an edit from the shape it was (an island whose copper changed where the edit reached), the edge
// index is not built over the whole shape again: the index of the shape before stands, the rings that are gone are
// left out of it and those that came are indexed on their own. Every edge adds its own share to a point's winding
// and crossings and to the edges near a box, so the answers are exactly those of an index built anew.
class ShapeContactTarget {
public:
    explicit ShapeContactTarget(const QPainterPath &path, const ShapeContactTarget *previous = nullptr);
    // The same shape of straight edges given as what the constructor above reads of its path: its region
    // (CopperGeometry::regionFromPath), which must hold a ring, and its bounding rectangle, which must be finite.
    ShapeContactTarget(CopperGeometry::Region region, const QRectF &box, const ShapeContactTarget *previous = nullptr);

    // The edge index of the shape: a whole index, less the rings of it that are gone, plus an index of the rings that
    // came (null when none came).
    struct EdgeIndex {
        std::shared_ptr<const CopperGeometry::RegionIndex> whole;
        std::vector<char> gone; // per ring of `whole`: left out
        std::shared_ptr<const CopperGeometry::RegionIndex> goneRings;
        std::shared_ptr<const CopperGeometry::RegionIndex> came;
        Qt::FillRule fillRule = Qt::OddEvenFill;
        // The rings of `whole` by the hash of their points, made when an edit first compares a shape with them and
        // handed on to the indexes made from this one (a plane's island has a thousand rings and ~100,000 points).
        std::shared_ptr<const QMultiHash<size_t, int>> wholeRings;

        bool containsPoint(const QPointF &point) const;
        void edgesNear(const QRectF &box, std::vector<std::pair<QPointF, QPointF>> &edges) const;
    };

    // The shape's path; empty for an indexed shape, which keeps its edges in the index only (a plane's island would
    // otherwise hold its points twice).
    const QPainterPath &path() const { return m_path; }
    bool isEmpty() const { return m_empty; }
    const QRectF &box() const { return m_box; }
    bool isIndexed() const { return bool(m_index); }
    // Whether the edge index stands on the other shape's whole index (this one was made from it after an edit).
    bool reusesIndexOf(const ShapeContactTarget &other) const {
        return m_index && other.m_index && m_index != other.m_index && m_index->whole == other.m_index->whole;
    }

    // buildContactShape(path, reach), built on first use for each reach (not for an indexed shape).
    const ContactShape &grownShape(double reach);
    // The box of the shape grown by the reach.
    QRectF grownBounds(double reach);
    // The point lies in the shape grown by the reach.
    bool grownContains(const QPointF &point, double reach);
    // Indexed shapes only: the segment, widened by the radius on every side, meets the shape.
    bool capsuleTouches(const QPointF &a, const QPointF &b, double radius);
    // Shapes with curves: the segment lies farther than the distance from the convex hull of the path's points,
    // control points included (which holds every curve of the path and every point a painter path flattens it to).
    // False whenever that cannot be told for sure.
    bool farFromHull(const QPointF &a, const QPointF &b, double distance) const;
    // The shape grown by the reach touches the object's outline (whose box is given): the boxes share an area,
    // then the centre of the object's box lies in both, else the two shapes intersect.
    // The object's outline is flattened by each call that needs its polygons: they are not kept, since a board's
    // VIAs and pads flattened at once would hold tens of megabytes for a moment's use each.
    bool touchesObject(const QPainterPath &outline, const QRectF &outlineBox, double reach);

private:
    // The edge index of `region`: the previous target's edited where it had one, else made whole.
    void indexRegion(CopperGeometry::Region region, const ShapeContactTarget *previous);

    QPainterPath m_path;
    bool m_empty = true;
    QRectF m_box;
    std::vector<std::pair<double, std::shared_ptr<const ContactShape>>> m_grown;
    std::unique_ptr<std::mutex> m_grownLock = std::make_unique<std::mutex>();
    std::shared_ptr<const EdgeIndex> m_index;
    QPolygonF m_hull; // shapes with curves: the convex hull of the path's points, counter-clockwise; else empty
};

// A trace as the shape searches see it: its points, its contact half width plus tolerance, and the stroke of
// each segment, built on first use.
class TraceContactProbe {
public:
    TraceContactProbe(const ProjectImage &plane, const CADTrace &trace, double tolerance);

    const QPolygonF &points() const { return m_points; }
    // The trace's half width plus the tolerance (a negative or NaN tolerance adds nothing).
    double reach() const { return m_reach; }
    const QPainterPath &segmentStroke(int index);
    // The index of the trace's segments, built on first use.
    const TraceSegmentIndex &segments();
    UniformGrid::Scratch &scratch() { return m_scratch; }

private:
    QPolygonF m_points;
    double m_reach = 0.0;
    QList<QPainterPath> m_strokes;
    QList<bool> m_strokeBuilt;
    std::optional<TraceSegmentIndex> m_segments;
    UniformGrid::Scratch m_scratch;
};

TerminalContact traceShapeTerminal(TraceContactProbe &trace, ShapeContactTarget &shape);

} // namespace Electrical
