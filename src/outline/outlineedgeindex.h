#pragma once

#include "uniformrectgrid.h"

#include <QList>
#include <QPointF>
#include <QRectF>

namespace Gerber {

// Spatial index over the edges of closed contours, so that edge-against-edge and point-against-outline work
// looks only at nearby edges. Every query answers exactly what a scan over all edges with the same predicate
// would: the candidates it returns are a superset of the edges that can satisfy the outline predicates, in
// ascending edge order (contour by contour, edge by edge), so "first found" rules keep their meaning.
class OutlineEdgeIndex {
public:
    struct Edge {
        QPointF a;
        QPointF b;
        qsizetype contour = 0;
        qsizetype index = 0; // edge number inside its contour
    };

    // Each contour is a closed point list (last point equal to the first); its edges join consecutive points.
    explicit OutlineEdgeIndex(const QList<QList<QPointF>> &closedContours);

    const QList<Edge> &edges() const { return m_edges; }

    // Edges whose bounding box comes within `distance` of the rectangle, plus the floating-point margin that
    // covers the tolerances of the segment predicates. Ascending.
    QList<qsizetype> edgesNear(const QRectF &rect, double distance = 0.0) const;

    // One entry per edge at which a rightward ray from the point toggles the even-odd parity of
    // pointInPolygon: the number of that edge's contour. Ascending.
    QList<qsizetype> rayCrossingContours(const QPointF &point) const;

    // Even-odd rule over all contours together.
    bool inMaterial(const QPointF &point) const;

private:
    qsizetype rowOf(double y) const;

    QList<Edge> m_edges;
    UniformRectGrid m_grid;
    double m_margin = 0.0;
    // The edges exactly as the even-odd walk visits them, in a horizontal band index; edges spanning many
    // rows are kept apart and always tested.
    QList<Edge> m_rayEdges;
    QList<QList<qsizetype>> m_rows;
    QList<qsizetype> m_tallEdges;
    double m_top = 0.0;
    double m_rowHeight = 0.0;
};

} // namespace Gerber
