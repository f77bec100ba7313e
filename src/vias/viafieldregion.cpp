/*
 * Answers whether a disc fits inside a painter path by reducing the path to straight edges once
 * and querying those edges many times. The constructor flattens the path, fixes the bounds and
 * band height, and only then files edge indices by band, since bandOf depends on both values.
 * holdsDisc uses the same bandOf to pick its rows: first a crossing count for the centre, then a
 * distance check around it.
 */
#include "viafieldregion.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace ViaField {

namespace {

// Curves are flattened in a frame this much finer than the region's, where Qt flattens to half a unit.
constexpr double kFlatteningScale = 1000.0;
// Caps the memory and filing work when the bands are thin against the region's height.
constexpr int kMaximumBands = 4096;

double distanceToSegment(const QPointF &point, const QLineF &edge) {
    const QPointF d = edge.p2() - edge.p1();
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    double t = 0.0;
    // An edge of zero length keeps t at 0, so the distance is measured to its first point instead
    // of dividing by zero.
    if (lengthSquared > 0.0)
        t = std::clamp(((point.x() - edge.x1()) * d.x() + (point.y() - edge.y1()) * d.y()) / lengthSquared, 0.0, 1.0);
    return std::hypot(point.x() - (edge.x1() + t * d.x()), point.y() - (edge.y1() + t * d.y()));
}

} // namespace

RegionOutline::RegionOutline(const QPainterPath &region, double bandHeight) {
    const QTransform finer = QTransform::fromScale(kFlatteningScale, kFlatteningScale);
    const QTransform back = QTransform::fromScale(1.0 / kFlatteningScale, 1.0 / kFlatteningScale);
    for (const QPolygonF &fine : region.toSubpathPolygons(finer)) {
        const QPolygonF polygon = back.map(fine);
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF &a = polygon.at(i);
            const QPointF &b = polygon.at((i + 1) % polygon.size()); // every subpath is filled as closed
            if (a != b)
                m_edges.emplace_back(a, b);
        }
        m_bounds = m_bounds.isNull() ? polygon.boundingRect() : m_bounds.united(polygon.boundingRect());
    }
    // Rounds up, so bands are no higher than asked until the cap applies: height 10 with
    // bandHeight 3 gives 4 bands of 2.5.
    const int bands = std::clamp(int(std::ceil(m_bounds.height() / std::max(bandHeight, 1e-9))), 1, kMaximumBands);
    // The floor keeps bandOf from dividing by zero when the region is empty or flat.
    m_bandHeight = std::max(m_bounds.height() / bands, 1e-12);
    m_bands.resize(bands);
    for (int e = 0; e < int(m_edges.size()); ++e) {
        const QLineF &edge = m_edges[e];
        // An edge goes into every band it spans, so the single band of a centre's row holds every
        // edge that can cross that row.
        const int first = bandOf(std::min(edge.y1(), edge.y2()));
        const int last = bandOf(std::max(edge.y1(), edge.y2()));
        for (int band = first; band <= last; ++band)
            m_bands[band].push_back(e);
    }
}

// Clamps to the first or last band, so a disc reaching past the bounds still yields valid indices.
int RegionOutline::bandOf(double y) const {
    const double band = std::floor((y - m_bounds.top()) / m_bandHeight);
    return int(std::clamp(band, 0.0, double(m_bands.size() - 1)));
}

bool RegionOutline::holdsDisc(const QPointF &centre, double radius) const {
    if (m_edges.empty() || centre.y() < m_bounds.top() || centre.y() > m_bounds.bottom())
        return false;
    // Odd-even: count the edges that a ray to the right of the centre crosses (half-open in y).
    bool inside = false;
    for (const int e : m_bands[bandOf(centre.y())]) {
        const QLineF &edge = m_edges[e];
        // A vertex level with the centre counts once: at y 5, edge 0 to 5 is skipped and edge 5 to
        // 10 counts. Horizontal edges are skipped too, which keeps the division below from being
        // by zero.
        if ((edge.y1() > centre.y()) == (edge.y2() > centre.y()))
            continue;
        const double x = edge.x1() + (centre.y() - edge.y1()) * (edge.x2() - edge.x1()) / (edge.y2() - edge.y1());
        if (x > centre.x())
            inside = !inside;
    }
    if (!inside)
        return false;
    const int first = bandOf(centre.y() - radius);
    const int last = bandOf(centre.y() + radius);
    // A long edge may be measured once per band, which costs time but cannot change the answer. A
    // distance equal to the radius is accepted.
    for (int band = first; band <= last; ++band) {
        for (const int e : m_bands[band]) {
            if (distanceToSegment(centre, m_edges[e]) < radius)
                return false;
        }
    }
    return true;
}

} // namespace ViaField
