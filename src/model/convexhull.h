#pragma once

#include <cstddef>
#include <vector>

// The convex hull of points already sorted by x, then y, with no repeats and at least three of them (Andrew's
// monotone chain): counter-clockwise in a y-up sense, without collinear points, the first point not repeated at the
// end. `cross(o, a, b)` is the cross product of (a - o) and (b - o) in whatever exact or floating type suits the
// caller's points.
template <typename Point, typename Cross>
std::vector<Point> monotoneChainHull(const std::vector<Point> &sorted, Cross cross) {
    std::vector<Point> hull(2 * sorted.size());
    std::size_t size = 0;
    for (const Point &point : sorted) {
        while (size >= 2 && cross(hull[size - 2], hull[size - 1], point) <= 0)
            --size;
        hull[size++] = point;
    }
    const std::size_t lower = size + 1;
    for (std::size_t i = sorted.size() - 1; i-- > 0;) {
        while (size >= lower && cross(hull[size - 2], hull[size - 1], sorted[i]) <= 0)
            --size;
        hull[size++] = sorted[i];
    }
    hull.resize(size - 1); // the last point is the first again
    return hull;
}
