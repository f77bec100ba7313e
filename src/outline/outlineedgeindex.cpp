/*
 * Answers which edges lie near a rectangle and whether a point is inside the outline without
 * visiting all edges. The constructor builds two edge lists, one searched through a grid of
 * bounding boxes and one sorted into horizontal rows for rays; the queries only read them. A ray
 * query tests one row plus the edges too tall for the rows, and inMaterial takes the parity of its
 * result.
 */
#include "outlineedgeindex.h"

#include "outlinesegmentgeometry.h"

#include <algorithm>
#include <cmath>

namespace Gerber {

namespace {

constexpr qsizetype kMaximumRows = 4096;
// Bounds the memory: an edge is entered in at most 64 rows, and a taller one goes into the list
// that each ray query tests.
constexpr qsizetype kMaximumRowsPerEdge = 64;

QList<OutlineEdgeIndex::Edge> collectEdges(const QList<QList<QPointF>> &contours) {
    QList<OutlineEdgeIndex::Edge> edges;
    for (qsizetype c = 0; c < contours.size(); ++c) {
        const QList<QPointF> &points = contours.at(c);
        for (qsizetype i = 0; i + 1 < points.size(); ++i)
            edges.append(OutlineEdgeIndex::Edge{points.at(i), points.at(i + 1), c, i});
    }
    return edges;
}

// The walk of pointInPolygon: from point m-2 to point 0, then on from point 0 to point m-2.
QList<OutlineEdgeIndex::Edge> collectRayEdges(const QList<QList<QPointF>> &contours) {
    QList<OutlineEdgeIndex::Edge> edges;
    for (qsizetype c = 0; c < contours.size(); ++c) {
        const QList<QPointF> &points = contours.at(c);
        const qsizetype m = points.size();
        if (m < 2)
            continue;
        // Point m-1 repeats point 0, so the walk starts at the last distinct point. A closed
        // triangle of four points gives the edges 2-0, 0-1 and 1-2.
        qsizetype previous = m - 2;
        for (qsizetype i = 0; i <= m - 2; ++i) {
            edges.append(OutlineEdgeIndex::Edge{points.at(previous), points.at(i), c, i});
            previous = i;
        }
    }
    return edges;
}

// Normalized because an edge running left or up would give a negative width or height. The boxes
// keep the edge order, so grid numbers are edge numbers.
QList<QRectF> edgeBoxes(const QList<OutlineEdgeIndex::Edge> &edges) {
    QList<QRectF> boxes;
    boxes.reserve(edges.size());
    for (const OutlineEdgeIndex::Edge &edge : edges)
        boxes.append(QRectF(edge.a, edge.b).normalized());
    return boxes;
}

bool isFinite(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

// The grid is built from m_edges, so m_edges must stay declared before m_grid.
OutlineEdgeIndex::OutlineEdgeIndex(const QList<QList<QPointF>> &closedContours)
    : m_edges(collectEdges(closedContours)), m_grid(edgeBoxes(m_edges)), m_rayEdges(collectRayEdges(closedContours)) {
    double largest = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    bool any = false;
    for (const Edge &edge : m_edges) {
        if (isFinite(edge.a) && isFinite(edge.b))
            largest = std::max(
                {largest, std::abs(edge.a.x()), std::abs(edge.a.y()), std::abs(edge.b.x()), std::abs(edge.b.y())});
    }
    for (const Edge &edge : m_rayEdges) {
        if (!isFinite(edge.a) || !isFinite(edge.b))
            continue;
        const double low = std::min(edge.a.y(), edge.b.y());
        const double high = std::max(edge.a.y(), edge.b.y());
        // The first finite edge sets the range; starting from 0 would stretch it for an outline
        // far from the origin.
        top = any ? std::min(top, low) : low;
        bottom = any ? std::max(bottom, high) : high;
        any = true;
    }
    // Rounding in the cross products grows with the coordinates; the margin keeps well clear of it.
    m_margin = 1e-6 + 1e-9 * largest;

    const qsizetype rowCount = std::clamp<qsizetype>(m_rayEdges.size(), 1, kMaximumRows);
    m_top = top;
    m_rowHeight = (bottom - top) / double(rowCount);
    // With no edges, or with all at one height, a single row holds everything.
    if (!(m_rowHeight > 0.0) || !std::isfinite(m_rowHeight)) {
        m_rowHeight = 0.0;
        m_rows.resize(1);
    } else {
        m_rows.resize(rowCount);
    }
    for (qsizetype i = 0; i < m_rayEdges.size(); ++i) {
        const Edge &edge = m_rayEdges.at(i);
        // No row can be computed for such an edge, so the crossing rule itself decides on it in
        // each query.
        if (!isFinite(edge.a) || !isFinite(edge.b)) {
            m_tallEdges.append(i);
            continue;
        }
        // Building and querying share rowOf, which never decreases with y, so a ray within an
        // edge's height always looks in a row that lists it. With top 0 and row height 2, an edge
        // from 3 to 7 fills rows 1 to 3.
        const qsizetype first = rowOf(std::min(edge.a.y(), edge.b.y()));
        const qsizetype last = rowOf(std::max(edge.a.y(), edge.b.y()));
        if (last - first + 1 > kMaximumRowsPerEdge) {
            m_tallEdges.append(i);
            continue;
        }
        for (qsizetype row = first; row <= last; ++row)
            m_rows[row].append(i);
    }
}

qsizetype OutlineEdgeIndex::rowOf(double y) const {
    if (m_rowHeight <= 0.0)
        return 0;
    const double row = std::floor((y - m_top) / m_rowHeight);
    if (!(row > 0.0))
        return 0;
    // Limited while still a double, so a huge height cannot overflow the conversion. The bottom of
    // the range falls one past the end and is put in the last row.
    return std::min<qsizetype>(qsizetype(std::min(row, double(kMaximumRows))), m_rows.size() - 1);
}

QList<qsizetype> OutlineEdgeIndex::edgesNear(const QRectF &rect, double distance) const {
    // A negative distance counts as 0, so the margin always remains; for coordinates up to 1000 it
    // is 2e-6.
    const double grow = std::max(distance, 0.0) + m_margin;
    return m_grid.candidates(rect.normalized().adjusted(-grow, -grow, grow, grow));
}

QList<qsizetype> OutlineEdgeIndex::rayCrossingContours(const QPointF &point) const {
    QList<qsizetype> crossings;
    // A ray at a non-finite height meets nothing (every comparison of the rule is false).
    if (!std::isfinite(point.y()))
        return crossings;
    // An edge is listed in rows or as tall, not both, so no crossing is counted twice.
    for (const QList<qsizetype> *bucket : {&m_rows.at(rowOf(point.y())), &m_tallEdges}) {
        for (qsizetype i : *bucket) {
            const Edge &edge = m_rayEdges.at(i);
            if (rayCrossesEdge(edge.a, edge.b, point))
                crossings.append(edge.contour);
        }
    }
    std::sort(crossings.begin(), crossings.end());
    return crossings;
}

// A point inside the outer contour and inside one cutout crosses an even number of edges and is
// therefore not material.
bool OutlineEdgeIndex::inMaterial(const QPointF &point) const {
    return rayCrossingContours(point).size() % 2 == 1;
}

} // namespace Gerber
