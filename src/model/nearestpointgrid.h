#pragma once

#include "uniformgrid.h"

#include <QList>
#include <QPointF>

// Nearest-point questions over a fixed list of points, narrowed through a uniform grid. Like the grid it only
// narrows: the caller runs its own plain loop over what it returns and gets the answer of the plain loop over
// every point, ties included. Not for use from two threads at once.
class NearestPointGrid {
public:
    explicit NearestPointGrid(const QList<QPointF> &points);

    // Ascending indices of every point that can be the nearest to the query point (the point at `excluded` is
    // never returned): each point within the nearest distance plus a margin that covers any rounding of a
    // distance measure that grows with the Euclidean distance. Every index when the query point or a point of
    // the list is not finite, so that the caller's loop meets the same non-finite distances as the plain one.
    QList<int> nearestCandidates(const QPointF &point, int excluded = -1) const;

    int pointCount() const { return int(m_points.size()); }

private:
    QList<int> allIndices(int excluded) const;

    QList<QPointF> m_points;
    UniformGrid m_grid;
    bool m_allFinite = true;
    double m_left = 0.0;
    double m_top = 0.0;
    double m_right = 0.0;
    double m_bottom = 0.0;
    double m_startRadius = 1.0;
};
