/*
 * Turns a painter path into straight edges once, in the constructor, and answers point and
 * distance questions from them afterwards. The constructor collects the edges and their bounds,
 * then lists each edge in the horizontal bands it touches. Both queries find their bands through
 * the same bandOf as the constructor, so an edge is looked for where it was filed. The queries
 * change nothing.
 */
#include "flatoutline.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace ViaField {

namespace {

// Curves are flattened in a frame this much finer than the path's, where Qt flattens to half a unit.
constexpr double kFlatteningScale = 1000.0;
// Limits the index for a tall path with a tiny band height; the bands then become higher than
// asked.
constexpr int kMaximumBands = 4096;

// Projects the point onto the edge's line and clamps t to 0..1, so beyond an end the distance is
// to that end point. A zero-length edge keeps t = 0 and is measured as a point.
double distanceToSegment(const QPointF &point, const QLineF &edge) {
    const QPointF d = edge.p2() - edge.p1();
    const double lengthSquared = d.x() * d.x() + d.y() * d.y();
    double t = 0.0;
    if (lengthSquared > 0.0)
        t = std::clamp(((point.x() - edge.x1()) * d.x() + (point.y() - edge.y1()) * d.y()) / lengthSquared, 0.0, 1.0);
    return std::hypot(point.x() - (edge.x1() + t * d.x()), point.y() - (edge.y1() + t * d.y()));
}

} // namespace

FlatOutline::FlatOutline(const QPainterPath &path, double bandHeight) : m_winding(path.fillRule() == Qt::WindingFill) {
    const QTransform finer = QTransform::fromScale(kFlatteningScale, kFlatteningScale);
    const QTransform back = QTransform::fromScale(1.0 / kFlatteningScale, 1.0 / kFlatteningScale);
    for (const QPolygonF &fine : path.toSubpathPolygons(finer)) {
        const QPolygonF polygon = back.map(fine);
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF &a = polygon.at(i);
            const QPointF &b = polygon.at((i + 1) % polygon.size()); // every subpath is filled as closed
            if (a != b)
                m_edges.emplace_back(a, b);
        }
        m_bounds = m_bounds.isNull() ? polygon.boundingRect() : m_bounds.united(polygon.boundingRect());
    }
    // A height of 10 with bandHeight 3 gives ceil(3.33) = 4 bands of 2.5 each. A path without
    // height still gets one band, and the floor on the next line keeps bandOf from dividing by
    // zero.
    const int bands = std::clamp(int(std::ceil(m_bounds.height() / std::max(bandHeight, 1e-9))), 1, kMaximumBands);
    m_bandHeight = std::max(m_bounds.height() / bands, 1e-12);
    m_bands.resize(bands);
    for (int e = 0; e < int(m_edges.size()); ++e) {
        const QLineF &edge = m_edges[e];
        const int first = bandOf(std::min(edge.y1(), edge.y2()));
        const int last = bandOf(std::max(edge.y1(), edge.y2()));
        for (int band = first; band <= last; ++band)
            m_bands[band].push_back(e);
    }
}

// Rows outside the bounds fall into the first or last band. The clamp works on the double, before
// the conversion to int could overflow. At least one band must exist, which is why the queries
// return early without edges.
int FlatOutline::bandOf(double y) const {
    const double band = std::floor((y - m_bounds.top()) / m_bandHeight);
    return int(std::clamp(band, 0.0, double(m_bands.size() - 1)));
}

bool FlatOutline::contains(const QPointF &point) const {
    if (m_edges.empty() || point.y() < m_bounds.top() || point.y() > m_bounds.bottom())
        return false;
    // The edges that a ray to the right of the point crosses, half-open in y, with their direction.
    int winding = 0;
    // One band is enough: an edge crossing this row was filed in every band from its top to its
    // bottom.
    for (const int e : m_bands[bandOf(point.y())]) {
        const QLineF &edge = m_edges[e];
        // With half-open ranges, a corner at y = 2 between edges 0..2 and 2..4 counts once, for
        // the second edge. A horizontal edge is neither upward nor downward, so the division below
        // never has a zero divisor.
        const bool upward = edge.y1() <= point.y() && point.y() < edge.y2();
        const bool downward = edge.y2() <= point.y() && point.y() < edge.y1();
        if (!upward && !downward)
            continue;
        const double x = edge.x1() + (point.y() - edge.y1()) * (edge.x2() - edge.x1()) / (edge.y2() - edge.y1());
        if (x > point.x())
            winding += upward ? 1 : -1;
    }
    // Each crossing adds or takes one, so the sum is odd exactly when the number of crossings is;
    // a negative odd sum gives -1, which also passes.
    return m_winding ? winding != 0 : (winding % 2) != 0;
}

bool FlatOutline::hasEdgeCloserThan(const QPointF &point, double distance) const {
    if (m_edges.empty())
        return false;
    // An edge nearer than the distance must reach into the rows y - distance to y + distance, so
    // other bands need no look. An edge in several bands may be measured again, which does not
    // alter the answer.
    const int first = bandOf(point.y() - distance);
    const int last = bandOf(point.y() + distance);
    for (int band = first; band <= last; ++band) {
        for (const int e : m_bands[band]) {
            if (distanceToSegment(point, m_edges[e]) < distance)
                return true;
        }
    }
    return false;
}

} // namespace ViaField
