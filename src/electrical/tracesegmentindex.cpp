/*
 * Puts the segment boxes of a long trace into a grid, so that near searches skip distant segments.
 */
#include "tracesegmentindex.h"

#include <cmath>
#include <limits>

namespace Electrical {

QRectF segmentBox(const QPointF &a, const QPointF &b) {
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) {
        const double inf = std::numeric_limits<double>::infinity();
        return QRectF(QPointF(-inf, -inf), QPointF(inf, inf));
    }
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

TraceSegmentIndex::TraceSegmentIndex(const QPolygonF &points)
    : m_segments(points.size() > 1 ? int(points.size() - 1) : 0) {
    if (m_segments <= kIndexedSegments)
        return;
    // Box s must belong to segment s, because visitNear hands the grid's numbers on as segment
    // numbers. A trace of 49 points has 48 segments and gets no grid; 50 points get one.
    QList<QRectF> boxes;
    boxes.reserve(m_segments);
    for (int s = 0; s < m_segments; ++s)
        boxes.append(segmentBox(points.at(s), points.at(s + 1)));
    m_grid.emplace(boxes);
}

} // namespace Electrical
