/*
 * Narrows a nearest-point search in two steps: a square around the query point doubles in size
 * until the grid yields a point, then a second square, sized by the nearest distance found,
 * collects the candidates. The constructor prepares the bounds of the finite points and the size
 * of the first square. Non-finite coordinates bypass the grid and return the whole list, less the
 * excluded index.
 */
#include "nearestpointgrid.h"

#include <algorithm>
#include <cmath>

namespace {

// One box of zero size per point, in list order, so that an index from the grid is also an index
// into m_points.
QList<QRectF> pointBoxes(const QList<QPointF> &points) {
    QList<QRectF> boxes;
    boxes.reserve(points.size());
    for (const QPointF &point : points)
        boxes.append(QRectF(point, QSizeF(0.0, 0.0)));
    return boxes;
}

QRectF squareAround(const QPointF &centre, double radius) {
    return QRectF(QPointF(centre.x() - radius, centre.y() - radius), QPointF(centre.x() + radius, centre.y() + radius));
}

} // namespace

NearestPointGrid::NearestPointGrid(const QList<QPointF> &points) : m_points(points), m_grid(pointBoxes(points)) {
    bool first = true;
    for (const QPointF &point : points) {
        if (!std::isfinite(point.x()) || !std::isfinite(point.y())) {
            m_allFinite = false;
            continue;
        }
        // The bounds start at the first finite point; starting from the zero defaults would
        // stretch them to the origin.
        if (first) {
            m_left = m_right = point.x();
            m_top = m_bottom = point.y();
            first = false;
            continue;
        }
        m_left = std::min(m_left, point.x());
        m_right = std::max(m_right, point.x());
        m_top = std::min(m_top, point.y());
        m_bottom = std::max(m_bottom, point.y());
    }
    // A first search square about the spacing of evenly spread points finds a neighbour in one or two rounds.
    const double span = std::max(m_right - m_left, m_bottom - m_top);
    // For 100 points spanning 50 units this gives 50 / 10 = 5. The minimum of 1 avoids dividing by
    // zero for an empty list.
    const double spacing = span / std::sqrt(double(std::max<qsizetype>(points.size(), 1)));
    // A single point, or points that all coincide, have span 0, and a zero radius would stay zero
    // however often it is doubled.
    m_startRadius = std::isfinite(spacing) && spacing > 0.0 ? spacing : 1.0;
}

QList<int> NearestPointGrid::allIndices(int excluded) const {
    QList<int> indices;
    indices.reserve(m_points.size());
    for (int i = 0; i < m_points.size(); ++i) {
        if (i != excluded)
            indices.append(i);
    }
    return indices;
}

QList<int> NearestPointGrid::nearestCandidates(const QPointF &point, int excluded) const {
    const bool excludesOne = excluded >= 0 && excluded < m_points.size();
    if (m_points.size() - (excludesOne ? 1 : 0) <= 0)
        return {};
    if (!m_allFinite || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return allIndices(excluded);

    double radius = m_startRadius;
    for (;;) {
        const QRectF square = squareAround(point, radius);
        // Negative means nothing found yet; 0 cannot serve, as a point may lie exactly on the
        // query point.
        double nearest = -1.0;
        for (int index : m_grid.candidates(square)) {
            if (index == excluded)
                continue;
            const QPointF delta = m_points.at(index) - point;
            const double distance = std::hypot(delta.x(), delta.y());
            if (nearest < 0.0 || distance < nearest)
                nearest = distance;
        }
        if (nearest >= 0.0) {
            // Everything at the nearest distance or a hair beyond it: ties and rounding of the caller's measure.
            const double reach = nearest * (1.0 + 1e-9) + gridSearchSlack(squareAround(point, nearest));
            // The first square is not enough, because its corners reach farther than its sides: at
            // radius 5 it holds an offset of (4, 4), distance about 5.66, but not the closer (5.5,
            // 0).
            QList<int> found = m_grid.candidates(squareAround(point, reach));
            found.removeOne(excluded);
            return found;
        }
        // Once the square covers the bounds of all points, growing it cannot add any, so the loop
        // must end here.
        const bool coversAll = square.left() <= m_left && square.right() >= m_right && square.top() <= m_top &&
                               square.bottom() >= m_bottom;
        if (coversAll || !std::isfinite(radius))
            return {};
        radius *= 2.0;
    }
}
