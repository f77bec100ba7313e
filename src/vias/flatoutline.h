#pragma once

#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace ViaField {

// A filled painter path as straight edges, for exact questions about discs: whether a VIA's keep-out disc lies in
// a field region, and whether a VIA's copper disc meets an obstacle. Curves are flattened to within 0.0005 units
// (a circle's polygon lies inside the circle); the path's own fill rule decides what is inside. Edges are kept in
// horizontal bands, so one question looks only at the edges near the point and on its row.
//
// QPainterPath's own contains and intersects of two paths miss crossings of curved edges (a disc reaching 0.1 mm
// into a round VIA pad counted as clear), so the field does not use them.
class FlatOutline {
public:
    FlatOutline() = default;
    // bandHeight: the height of one band of edges; about the size of the discs asked about serves best.
    FlatOutline(const QPainterPath &path, double bandHeight);

    // The point lies in the filled path.
    bool contains(const QPointF &point) const;
    // Some edge passes closer to the point than the distance.
    bool hasEdgeCloserThan(const QPointF &point, double distance) const;

    // The disc lies in the filled path: its centre is inside and no edge comes closer than the radius.
    bool holdsDisc(const QPointF &centre, double radius) const {
        return contains(centre) && !hasEdgeCloserThan(centre, radius);
    }
    // The disc and the filled path share an area: a touch in one point is no contact.
    bool meetsDisc(const QPointF &centre, double radius) const {
        return contains(centre) || hasEdgeCloserThan(centre, radius);
    }

private:
    int bandOf(double y) const;

    QRectF m_bounds;
    double m_bandHeight = 1.0;
    bool m_winding = false;
    std::vector<QLineF> m_edges;
    std::vector<std::vector<int>> m_bands; // edge indices whose y-range meets the band
};

} // namespace ViaField
