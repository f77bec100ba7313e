#include "polygonedgecrossing.h"

#include <QLineF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Coverage of edges over cells is kept to this many entries per edge (plus a floor); a coarser grid is used
// when finer cells would exceed it, down to one cell, which is the plain pairwise loop.
constexpr qint64 kCoverageBudgetPerEdge = 64;
constexpr qint64 kCoverageBudgetFloor = 1 << 20;
constexpr int kMaximumGridSide = 1024;

bool adjacent(qsizetype j, qsizetype k, qsizetype n) {
    return k == j + 1 || (j == 0 && k == n - 1);
}

QLineF edge(const QPolygonF &polygon, qsizetype i) {
    return QLineF(polygon.at(i), polygon.at((i + 1) % polygon.size()));
}

bool crosses(const QPolygonF &polygon, qsizetype j, qsizetype k) {
    QPointF ignored;
    return edge(polygon, j).intersects(edge(polygon, k), &ignored) == QLineF::BoundedIntersection;
}

// Edges whose grown boxes are apart cannot meet; only rounding in QLineF on nearly collinear edges could
// claim otherwise, and such a claim is not a crossing.
bool boxesApart(const QRectF &a, const QRectF &b) {
    return a.right() < b.left() || b.right() < a.left() || a.bottom() < b.top() || b.bottom() < a.top();
}

bool crossingPair(const QPolygonF &polygon, const std::vector<QRectF> &boxes, qsizetype j, qsizetype k) {
    return !adjacent(j, k, polygon.size()) && !boxesApart(boxes[j], boxes[k]) && crosses(polygon, j, k);
}

bool plainLoop(const QPolygonF &polygon, const std::vector<QRectF> &boxes) {
    const qsizetype n = polygon.size();
    for (qsizetype j = 0; j < n; ++j) {
        for (qsizetype k = j + 2; k < n; ++k) {
            if (crossingPair(polygon, boxes, j, k))
                return true;
        }
    }
    return false;
}

struct CellRange {
    int x0, y0, x1, y1;
};

} // namespace

bool polygonHasCrossingEdges(const QPolygonF &polygon) {
    const qsizetype n = polygon.size();
    if (n < 4)
        return false; // every pair of a triangle shares a vertex
    bool finite = true;
    double magnitude = 1.0;
    for (const QPointF &p : polygon) {
        finite = finite && std::isfinite(p.x()) && std::isfinite(p.y());
        if (finite)
            magnitude = std::max({magnitude, std::abs(p.x()), std::abs(p.y())});
    }
    // Edge boxes grow by a rounding margin so that an intersection found by QLineF never escapes a shared cell.
    const double margin = finite ? magnitude * 1e-9 : 0.0;
    std::vector<QRectF> boxes(n);
    for (qsizetype i = 0; i < n; ++i)
        boxes[i] = QRectF(edge(polygon, i).p1(), edge(polygon, i).p2())
                       .normalized()
                       .adjusted(-margin, -margin, margin, margin);
    if (!finite)
        return plainLoop(polygon, boxes);

    const QRectF bounds = polygon.boundingRect();
    const double left = bounds.left() - margin;
    const double top = bounds.top() - margin;
    const double width = bounds.width() + 2.0 * margin;
    const double height = bounds.height() + 2.0 * margin;

    int side = std::clamp(int(std::ceil(std::sqrt(double(n)))), 1, kMaximumGridSide);
    const qint64 budget = std::max(kCoverageBudgetFloor, qint64(n) * kCoverageBudgetPerEdge);
    std::vector<CellRange> ranges(n);
    qint64 coverage = 0;
    for (;;) {
        const double cellW = width / side;
        const double cellH = height / side;
        auto cellOf = [side](double offset, double cell) {
            if (!(cell > 0.0))
                return 0;
            return std::clamp(int(std::floor(offset / cell)), 0, side - 1);
        };
        coverage = 0;
        for (qsizetype i = 0; i < n; ++i) {
            CellRange &r = ranges[i];
            r.x0 = cellOf(boxes[i].left() - left, cellW);
            r.x1 = cellOf(boxes[i].right() - left, cellW);
            r.y0 = cellOf(boxes[i].top() - top, cellH);
            r.y1 = cellOf(boxes[i].bottom() - top, cellH);
            coverage += qint64(r.x1 - r.x0 + 1) * qint64(r.y1 - r.y0 + 1);
        }
        if (coverage <= budget || side == 1)
            break;
        side = std::max(1, side / 2);
    }
    if (side == 1)
        return plainLoop(polygon, boxes);

    // Bucket the edges by cell (counting sort), edges ascending within a cell.
    const qsizetype cellCount = qsizetype(side) * side;
    std::vector<qint64> start(cellCount + 1, 0);
    for (qsizetype i = 0; i < n; ++i) {
        const CellRange &r = ranges[i];
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                ++start[qsizetype(y) * side + x + 1];
    }
    for (qsizetype c = 0; c < cellCount; ++c)
        start[c + 1] += start[c];
    std::vector<qint64> fill(start.begin(), start.end() - 1);
    std::vector<qsizetype> entries(coverage);
    for (qsizetype i = 0; i < n; ++i) {
        const CellRange &r = ranges[i];
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                entries[fill[qsizetype(y) * side + x]++] = i;
    }

    for (qsizetype c = 0; c < cellCount; ++c) {
        const int cx = int(c % side);
        const int cy = int(c / side);
        for (qint64 a = start[c]; a < start[c + 1]; ++a) {
            const qsizetype j = entries[a];
            for (qint64 b = a + 1; b < start[c + 1]; ++b) {
                const qsizetype k = entries[b];
                // Test each pair once: in the first cell that both edges cover.
                if (std::max(ranges[j].x0, ranges[k].x0) != cx || std::max(ranges[j].y0, ranges[k].y0) != cy)
                    continue;
                if (crossingPair(polygon, boxes, j, k))
                    return true;
            }
        }
    }
    return false;
}
