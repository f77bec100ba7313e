#pragma once

#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace ViaField {

// A field region as straight edges, for the question whether a VIA's keep-out disc lies inside it. Curves are
// flattened to within 0.0005 units (a circle's polygon lies inside the circle); the region is filled by the
// odd-even rule, as the painter path is. Edges are kept in horizontal bands, so one question looks only at the
// edges near the disc and on its row.
class RegionOutline {
public:
    // bandHeight: the height of one band of edges; about the disc diameter serves best.
    RegionOutline(const QPainterPath &region, double bandHeight);

    // The disc lies in the region: its centre is inside and no edge comes closer than the radius.
    bool holdsDisc(const QPointF &centre, double radius) const;

private:
    int bandOf(double y) const;

    QRectF m_bounds;
    double m_bandHeight = 1.0;
    std::vector<QLineF> m_edges;
    std::vector<std::vector<int>> m_bands; // edge indices whose y-range meets the band
};

} // namespace ViaField
