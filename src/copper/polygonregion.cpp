#include "polygonregion.h"

#include "uniformgrid.h"
#include "workerwait.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace CopperGeometry {

namespace {

constexpr int kMaximumCurveSegments = 1024;
constexpr int kMaximumCellsPerSide = 2048;
// Rings with more vertices than this get an edge index when other rings are tested against them.
constexpr qsizetype kIndexedRingSize = 64;

bool isFinitePoint(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Appends a point unless it is not finite or repeats the previous one.
void appendPoint(QPolygonF &ring, const QPointF &p) {
    if (!isFinitePoint(p))
        return;
    if (!ring.isEmpty() && ring.last() == p)
        return;
    ring.append(p);
}

void finishRing(QList<QPolygonF> &rings, QPolygonF &ring) {
    while (ring.size() > 1 && ring.last() == ring.first())
        ring.removeLast();
    // The ring is handed over with its own storage and the next starts empty: a clear() of the shared list would
    // give the next ring, and so every ring after the largest, that ring's whole capacity.
    if (ring.size() >= 3) {
        // Kept rings hold no spare room: a region's points are often kept for as long as the board is open (a ring
        // with curves was grown as they were flattened).
        if (ring.capacity() > ring.size() + ring.size() / 8)
            ring.squeeze();
        rings.append(std::move(ring));
    }
    ring = QPolygonF();
}

// Flattens the cubic from p0 through the control points p1, p2 to p3 into uniform steps: with n steps no point
// of the curve lies further than 3/4 max|second difference| / n^2 from the chord (the bound of the polyline
// error of a cubic).
void appendCubic(QPolygonF &ring, const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3,
                 double flatness) {
    const QPointF d1 = p0 - 2.0 * p1 + p2;
    const QPointF d2 = p1 - 2.0 * p2 + p3;
    const double m = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    int n = 16;
    if (flatness > 0.0 && std::isfinite(m)) {
        const double steps = std::ceil(std::sqrt(0.75 * m / flatness));
        n = int(std::clamp(steps, 1.0, double(kMaximumCurveSegments)));
    }
    for (int k = 1; k <= n; ++k) {
        const double t = double(k) / n;
        const double s = 1.0 - t;
        const QPointF p = s * s * s * p0 + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3;
        appendPoint(ring, k == n ? p3 : p);
    }
}

double isLeft(const QPointF &a, const QPointF &b, const QPointF &p) {
    return (b.x() - a.x()) * (p.y() - a.y()) - (p.x() - a.x()) * (b.y() - a.y());
}

// Winding contribution of the edge a -> b to the ray from p towards +x (Sunday's rule: upward edges with p on
// their left count +1, downward edges with p on their right -1; a crossing either way toggles the parity).
void windEdge(const QPointF &a, const QPointF &b, const QPointF &p, int &winding, int &crossings) {
    if (a.y() <= p.y()) {
        if (b.y() > p.y() && isLeft(a, b, p) > 0.0) {
            ++winding;
            ++crossings;
        }
    } else if (b.y() <= p.y() && isLeft(a, b, p) < 0.0) {
        --winding;
        ++crossings;
    }
}

bool insideByRule(Qt::FillRule rule, int winding, int crossings) {
    return rule == Qt::WindingFill ? winding != 0 : (crossings % 2) != 0;
}

bool onSegment(const QPointF &a, const QPointF &b, const QPointF &p) {
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) && std::min(a.y(), b.y()) <= p.y() &&
           p.y() <= std::max(a.y(), b.y());
}

int sign(double v) {
    return (v > 0.0) - (v < 0.0);
}

bool boxesMeet(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QRectF segmentBox(const QPointF &a, const QPointF &b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QRectF ringBounds(const QPolygonF &ring) {
    if (ring.isEmpty())
        return QRectF();
    double left = ring.first().x(), right = left, top = ring.first().y(), bottom = top;
    for (const QPointF &p : ring) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool ringContainsPointOddEven(const QPolygonF &ring, const QPointF &p) {
    int winding = 0, crossings = 0;
    const qsizetype n = ring.size();
    for (qsizetype i = 0; i < n; ++i)
        windEdge(ring.at(i), ring.at((i + 1) % n), p, winding, crossings);
    return (crossings % 2) != 0;
}

} // namespace

QRectF Region::bounds() const {
    QRectF box;
    bool first = true;
    for (const QPolygonF &ring : rings) {
        const QRectF r = ringBounds(ring);
        box = first ? r : box.united(r);
        first = false;
    }
    return box;
}

qsizetype Region::vertexCount() const {
    qsizetype count = 0;
    for (const QPolygonF &ring : rings)
        count += ring.size();
    return count;
}

Region regionFromPath(const QPainterPath &path, double flatness) {
    Region region;
    region.fillRule = path.fillRule();
    QPolygonF ring;
    QPointF current;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: {
            finishRing(region.rings, ring);
            // A ring of straight edges gets its room at once: it is neither grown step by step nor cut down later.
            int end = i + 1;
            while (end < count && path.elementAt(end).type == QPainterPath::LineToElement)
                ++end;
            if (end == count || path.elementAt(end).type == QPainterPath::MoveToElement)
                ring.reserve(end - i);
            current = QPointF(e.x, e.y);
            appendPoint(ring, current);
            break;
        }
        case QPainterPath::LineToElement:
            current = QPointF(e.x, e.y);
            appendPoint(ring, current);
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= count)
                break;
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            const QPointF p1(e.x, e.y), p2(c2.x, c2.y), p3(end.x, end.y);
            if (isFinitePoint(current) && isFinitePoint(p1) && isFinitePoint(p2) && isFinitePoint(p3))
                appendCubic(ring, current, p1, p2, p3, flatness);
            else
                appendPoint(ring, p3);
            current = p3;
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    finishRing(region.rings, ring);
    return region;
}

Region regionFromPolygon(const QPolygonF &polygon) {
    Region region;
    QPolygonF ring;
    ring.reserve(polygon.size());
    for (const QPointF &p : polygon)
        appendPoint(ring, p);
    finishRing(region.rings, ring);
    return region;
}

Region regionFromRect(const QRectF &rect) {
    const QRectF r = rect.normalized();
    return regionFromPolygon(QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
}

QPainterPath pathFromRegion(const Region &region) {
    QPainterPath path;
    path.setFillRule(region.fillRule);
    // Every point of a ring, then the line back to its first point: the path holds no spare room.
    qsizetype elements = 0;
    for (const QPolygonF &ring : region.rings)
        elements += ring.size() + 1;
    path.reserve(int(std::min<qsizetype>(elements, std::numeric_limits<int>::max())));
    for (const QPolygonF &ring : region.rings) {
        path.addPolygon(ring);
        path.closeSubpath();
    }
    return path;
}

QPainterPath pathFromMappedRings(const QList<QPolygonF> &rings, Qt::FillRule fillRule, const QTransform &transform) {
    QPainterPath path;
    path.setFillRule(fillRule);
    qsizetype elements = 0;
    for (const QPolygonF &ring : rings)
        elements += ring.size() + 1;
    path.reserve(int(std::min<qsizetype>(elements, std::numeric_limits<int>::max())));
    const QTransform::TransformationType type = transform.type();
    if (type == QTransform::TxProject) {
        for (const QPolygonF &ring : rings) {
            path.addPolygon(transform.map(ring));
            path.closeSubpath();
        }
        return path;
    }
    // Every ring through one buffer, each point mapped as QTransform::map maps it for the transform's type (a plane's
    // copper holds thousands of rings: a polygon made for each cost as much as the mapping).
    const double m11 = transform.m11(), m12 = transform.m12(), m21 = transform.m21(), m22 = transform.m22();
    const double dx = transform.dx(), dy = transform.dy();
    QPolygonF mapped;
    for (const QPolygonF &ring : rings) {
        const qsizetype n = ring.size();
        mapped.resize(n);
        const QPointF *from = ring.constData();
        QPointF *to = mapped.data();
        switch (type) {
        case QTransform::TxNone:
            std::copy(from, from + n, to);
            break;
        case QTransform::TxTranslate:
            for (qsizetype i = 0; i < n; ++i)
                to[i] = QPointF(from[i].x() + dx, from[i].y() + dy);
            break;
        case QTransform::TxScale:
            for (qsizetype i = 0; i < n; ++i)
                to[i] = QPointF(m11 * from[i].x() + dx, m22 * from[i].y() + dy);
            break;
        default:
            for (qsizetype i = 0; i < n; ++i) {
                const double x = from[i].x(), y = from[i].y();
                to[i] = QPointF(m11 * x + m21 * y + dx, m12 * x + m22 * y + dy);
            }
            break;
        }
        path.addPolygon(mapped);
        path.closeSubpath();
    }
    return path;
}

Region mappedRegion(const Region &region, const QTransform &transform) {
    Region mapped;
    mapped.fillRule = region.fillRule;
    mapped.rings.reserve(region.rings.size());
    for (const QPolygonF &ring : region.rings)
        mapped.rings.append(transform.map(ring));
    return mapped;
}

double twiceSignedArea(const QPolygonF &ring) {
    double sum = 0.0;
    const qsizetype n = ring.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &a = ring.at(i);
        const QPointF &b = ring.at((i + 1) % n);
        sum += a.x() * b.y() - a.y() * b.x();
    }
    return sum;
}

bool regionContainsPoint(const Region &region, const QPointF &point) {
    int winding = 0, crossings = 0;
    for (const QPolygonF &ring : region.rings) {
        const qsizetype n = ring.size();
        for (qsizetype i = 0; i < n; ++i)
            windEdge(ring.at(i), ring.at((i + 1) % n), point, winding, crossings);
    }
    return insideByRule(region.fillRule, winding, crossings);
}

void addEdgeCrossing(const QPointF &a, const QPointF &b, const QPointF &point, int &winding, int &crossings) {
    windEdge(a, b, point, winding, crossings);
}

bool insideByFillRule(Qt::FillRule rule, int winding, int crossings) {
    return insideByRule(rule, winding, crossings);
}

bool segmentsIntersect(const QPointF &a0, const QPointF &a1, const QPointF &b0, const QPointF &b1) {
    const int d1 = sign(isLeft(b0, b1, a0));
    const int d2 = sign(isLeft(b0, b1, a1));
    const int d3 = sign(isLeft(a0, a1, b0));
    const int d4 = sign(isLeft(a0, a1, b1));
    if (d1 * d2 < 0 && d3 * d4 < 0)
        return true;
    if (d1 == 0 && onSegment(b0, b1, a0))
        return true;
    if (d2 == 0 && onSegment(b0, b1, a1))
        return true;
    if (d3 == 0 && onSegment(a0, a1, b0))
        return true;
    if (d4 == 0 && onSegment(a0, a1, b1))
        return true;
    return false;
}

RegionIndex::RegionIndex(const Region &region) : m_fillRule(region.fillRule), m_bounds(region.bounds()) {
    m_ringBounds.reserve(size_t(region.rings.size()));
    for (const QPolygonF &ring : region.rings)
        m_ringBounds.push_back(ringBounds(ring));
    qsizetype points = 0;
    for (const QPolygonF &ring : region.rings)
        points += ring.isEmpty() ? 0 : ring.size() + 1;
    m_points.reserve(size_t(points));
    m_ringStart.reserve(size_t(region.rings.size()) + 1);
    for (const QPolygonF &ring : region.rings) {
        m_ringStart.push_back(int(m_points.size()));
        if (ring.isEmpty())
            continue;
        m_points.insert(m_points.end(), ring.cbegin(), ring.cend());
        m_points.push_back(ring.first());
        m_edgeCount += int(ring.size());
    }
    m_ringStart.push_back(int(m_points.size()));
    if (m_edgeCount == 0)
        return;
    // About one cell per edge, shaped like the region.
    const double edges = double(m_edgeCount);
    const double width = m_bounds.width(), height = m_bounds.height();
    double columns = 1.0, rows = 1.0;
    if (width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height)) {
        columns = std::sqrt(edges * width / height);
        rows = std::sqrt(edges * height / width);
    } else if (width > 0.0 && std::isfinite(width)) {
        columns = edges;
    } else if (height > 0.0 && std::isfinite(height)) {
        rows = edges;
    }
    m_columns = int(std::clamp(std::ceil(columns), 1.0, double(kMaximumCellsPerSide)));
    m_rows = int(std::clamp(std::ceil(rows), 1.0, double(kMaximumCellsPerSide)));
    m_cellWidth = m_columns > 1 ? width / m_columns : 1.0;
    m_cellHeight = m_rows > 1 ? height / m_rows : 1.0;
    if (!(m_cellWidth > 0.0) || !std::isfinite(m_cellWidth)) {
        m_columns = 1;
        m_cellWidth = 1.0;
    }
    if (!(m_cellHeight > 0.0) || !std::isfinite(m_cellHeight)) {
        m_rows = 1;
        m_cellHeight = 1.0;
    }
    std::vector<int> counts(size_t(m_columns) * size_t(m_rows) + 1, 0);
    auto forEachCell = [this](int p, auto &&visit) {
        const QPointF &a = m_points[size_t(p)], &b = m_points[size_t(p) + 1];
        const int c0 = columnOf(std::min(a.x(), b.x())), c1 = columnOf(std::max(a.x(), b.x()));
        const int r0 = rowOf(std::min(a.y(), b.y())), r1 = rowOf(std::max(a.y(), b.y()));
        for (int r = r0; r <= r1; ++r) {
            for (int col = c0; col <= c1; ++col)
                visit(size_t(r) * size_t(m_columns) + size_t(col));
        }
    };
    // Every edge position, ring by ring, in the order of the region's edges.
    auto forEachEdge = [this](auto &&visit) {
        for (size_t r = 0; r + 1 < m_ringStart.size(); ++r) {
            for (int p = m_ringStart[r]; p + 1 < m_ringStart[r + 1]; ++p)
                visit(p);
        }
    };
    forEachEdge([&](int p) { forEachCell(p, [&counts](size_t cell) { ++counts[cell + 1]; }); });
    for (size_t i = 1; i < counts.size(); ++i)
        counts[i] += counts[i - 1];
    m_cellStart = counts;
    m_cellEdges.resize(size_t(counts.back()));
    forEachEdge([&](int p) { forEachCell(p, [&](size_t cell) { m_cellEdges[size_t(counts[cell]++)] = p; }); });
}

std::span<const QPointF> RegionIndex::ringPoints(qsizetype ring) const {
    const int from = m_ringStart[size_t(ring)], to = m_ringStart[size_t(ring) + 1];
    return to > from ? std::span<const QPointF>(m_points.data() + from, size_t(to - from - 1))
                     : std::span<const QPointF>();
}

Region RegionIndex::region() const {
    Region region;
    region.fillRule = m_fillRule;
    region.rings.reserve(qsizetype(m_ringStart.size()) - 1);
    for (size_t r = 0; r + 1 < m_ringStart.size(); ++r) {
        const int from = m_ringStart[r], to = m_ringStart[r + 1];
        region.rings.append(to > from ? QPolygonF(m_points.cbegin() + from, m_points.cbegin() + (to - 1))
                                      : QPolygonF());
    }
    return region;
}

int RegionIndex::columnOf(double x) const {
    const double c = std::floor((x - m_bounds.left()) / m_cellWidth);
    return int(std::clamp(c, 0.0, double(m_columns - 1)));
}

int RegionIndex::rowOf(double y) const {
    const double r = std::floor((y - m_bounds.top()) / m_cellHeight);
    return int(std::clamp(r, 0.0, double(m_rows - 1)));
}

template <typename Visit> void RegionIndex::forEachCrossing(double y, double from, double to, Visit &&visit) const {
    // Every edge that crosses the line and reaches the columns from `from` to `to`, once: an edge spans several cells
    // of the row and is taken in the first of them within those columns. Which edges are visited does not depend on
    // the grid's cells (an edge crossing right of `from` reaches its column).
    const int row = rowOf(y);
    const int c0 = columnOf(from), c1 = columnOf(to);
    for (int col = c0; col <= c1; ++col) {
        const size_t cell = size_t(row) * size_t(m_columns) + size_t(col);
        for (int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
            const int p = m_cellEdges[size_t(k)];
            const QPointF &a = m_points[size_t(p)], &b = m_points[size_t(p) + 1];
            if ((a.y() <= y) == (b.y() <= y))
                continue;
            if (std::max(c0, columnOf(std::min(a.x(), b.x()))) != col)
                continue;
            visit(a, b);
        }
    }
}

void RegionIndex::addCrossings(const QPointF &point, int &winding, int &crossings) const {
    if (m_edgeCount == 0 || !boxesMeet(m_bounds, QRectF(point, point)))
        return;
    forEachCrossing(point.y(), point.x(), m_bounds.right(),
                    [&](const QPointF &a, const QPointF &b) { windEdge(a, b, point, winding, crossings); });
}

bool RegionIndex::containsPoint(const QPointF &point) const {
    int winding = 0, crossings = 0;
    addCrossings(point, winding, crossings);
    return insideByRule(m_fillRule, winding, crossings);
}

bool RegionIndex::touchesSegment(const QPointF &a, const QPointF &b) const {
    if (m_edgeCount == 0)
        return false;
    const QRectF box = segmentBox(a, b);
    if (!boxesMeet(m_bounds, box))
        return false;
    const int c0 = columnOf(box.left()), c1 = columnOf(box.right());
    const int r0 = rowOf(box.top()), r1 = rowOf(box.bottom());
    for (int r = r0; r <= r1; ++r) {
        for (int col = c0; col <= c1; ++col) {
            const size_t cell = size_t(r) * size_t(m_columns) + size_t(col);
            for (int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                const size_t p = size_t(m_cellEdges[size_t(k)]);
                const QPointF &e0 = m_points[p], &e1 = m_points[p + 1];
                if (boxesMeet(segmentBox(e0, e1), box) && segmentsIntersect(e0, e1, a, b))
                    return true;
            }
        }
    }
    return false;
}

bool RegionIndex::intersects(const Region &other) const {
    if (m_edgeCount == 0 || other.isEmpty())
        return false;
    const QRectF otherBounds = other.bounds();
    if (!boxesMeet(m_bounds, otherBounds))
        return false;
    for (const QPolygonF &ring : other.rings) {
        const qsizetype n = ring.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (touchesSegment(ring.at(i), ring.at((i + 1) % n)))
                return true;
        }
    }
    // No edges touch: every ring of one region lies wholly inside or wholly outside the other.
    for (const QPolygonF &ring : other.rings) {
        if (containsPoint(ring.first()))
            return true;
    }
    for (size_t i = 0; i < m_ringBounds.size(); ++i) {
        if (m_ringStart[i] < m_ringStart[i + 1] && boxesMeet(m_ringBounds[i], otherBounds) &&
            regionContainsPoint(other, m_points[size_t(m_ringStart[i])]))
            return true;
    }
    return false;
}

bool RegionIndex::containsRegion(const Region &other) const {
    if (m_edgeCount == 0 || other.isEmpty())
        return false;
    const QRectF otherBounds = other.bounds();
    if (!m_bounds.contains(otherBounds))
        return false;
    for (const QPolygonF &ring : other.rings) {
        const qsizetype n = ring.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (touchesSegment(ring.at(i), ring.at((i + 1) % n)))
                return false;
        }
    }
    for (const QPolygonF &ring : other.rings) {
        if (!containsPoint(ring.first()))
            return false;
    }
    // A ring of this region inside the other one is a hole (or an island) within it.
    for (size_t i = 0; i < m_ringBounds.size(); ++i) {
        if (m_ringStart[i] < m_ringStart[i + 1] && boxesMeet(m_ringBounds[i], otherBounds) &&
            regionContainsPoint(other, m_points[size_t(m_ringStart[i])]))
            return false;
    }
    return true;
}

bool regionsIntersect(const Region &a, const Region &b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QRectF boundsA = a.bounds(), boundsB = b.bounds();
    if (!boxesMeet(boundsA, boundsB))
        return false;
    // Only edges that reach into the other region's box can touch it.
    struct Edge {
        QPointF p, q;
        QRectF box;
    };
    auto edgesNear = [](const Region &region, const QRectF &box) {
        std::vector<Edge> edges;
        for (const QPolygonF &ring : region.rings) {
            const qsizetype n = ring.size();
            for (qsizetype i = 0; i < n; ++i) {
                const QPointF &p = ring.at(i), &q = ring.at((i + 1) % n);
                const QRectF edgeBox = segmentBox(p, q);
                if (boxesMeet(edgeBox, box))
                    edges.push_back({p, q, edgeBox});
            }
        }
        return edges;
    };
    const std::vector<Edge> edgesA = edgesNear(a, boundsB);
    const std::vector<Edge> edgesB = edgesNear(b, boundsA);
    for (const Edge &ea : edgesA) {
        for (const Edge &eb : edgesB) {
            if (boxesMeet(ea.box, eb.box) && segmentsIntersect(ea.p, ea.q, eb.p, eb.q))
                return true;
        }
    }
    for (const QPolygonF &ring : b.rings) {
        if (boxesMeet(ringBounds(ring), boundsA) && regionContainsPoint(a, ring.first()))
            return true;
    }
    for (const QPolygonF &ring : a.rings) {
        if (boxesMeet(ringBounds(ring), boundsB) && regionContainsPoint(b, ring.first()))
            return true;
    }
    return false;
}

namespace {

double crossingX(const QPointF &a, const QPointF &b, double y) {
    return a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
}

// Crossings of the ring with the horizontal line at y strictly between `from` and `to` (an edge crosses when
// one end lies at or below y and the other above).
void ringCrossings(const QPolygonF &ring, double y, double from, double to, std::vector<double> &xs) {
    const qsizetype n = ring.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QPointF &a = ring.at(k), &b = ring.at((k + 1) % n);
        if ((a.y() <= y) == (b.y() <= y))
            continue;
        const double x = crossingX(a, b, y);
        if (x > from && x < to)
            xs.push_back(x);
    }
}

} // namespace

namespace {

// The probe of one ring among others; `edgesOf` lists the edges of another ring that may reach into a box
// (all of them, or those in the index cells under the box).
template <typename EdgesOf>
bool probe(const QList<QPolygonF> &rings, qsizetype ring, const QList<int> &others, EdgesOf &&edgesOf, QPointF *point) {
    const QPolygonF &own = rings.at(ring);
    if (own.size() < 3)
        return false;
    // The scan line runs halfway across the widest gap between the heights of the vertices of this ring and
    // of the others inside its box, so that it meets none of them there.
    const QRectF box = ringBounds(own);
    std::vector<double> ys;
    for (const QPointF &p : own)
        ys.push_back(p.y());
    std::vector<std::pair<QPointF, QPointF>> edges;
    for (int i : others) {
        if (i == ring)
            continue;
        edges.clear();
        edgesOf(i, box, edges);
        for (const auto &[a, b] : edges) {
            if (box.contains(a))
                ys.push_back(a.y());
            if (box.contains(b))
                ys.push_back(b.y());
        }
    }
    std::sort(ys.begin(), ys.end());
    double bestGap = 0.0, y = 0.0;
    for (size_t i = 1; i < ys.size(); ++i) {
        const double gap = ys[i] - ys[i - 1];
        if (gap > bestGap) {
            bestGap = gap;
            y = ys[i - 1] + gap / 2.0;
        }
    }
    if (!(bestGap > 0.0) || !std::isfinite(bestGap))
        return false;
    std::vector<double> xs;
    ringCrossings(own, y, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), xs);
    std::sort(xs.begin(), xs.end());
    double bestWidth = 0.0, left = 0.0, right = 0.0;
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        if (xs[i + 1] - xs[i] > bestWidth) {
            bestWidth = xs[i + 1] - xs[i];
            left = xs[i];
            right = xs[i + 1];
        }
    }
    if (!(bestWidth > 0.0))
        return false;
    // Just inside the ring's edge, before the line meets any other ring: every other ring holds this point
    // exactly when it holds the ring.
    double next = right;
    for (int i : others) {
        if (i == ring)
            continue;
        edges.clear();
        edgesOf(i, box, edges);
        for (const auto &[a, b] : edges) {
            if ((a.y() <= y) == (b.y() <= y))
                continue;
            const double x = crossingX(a, b, y);
            if (x > left && x < next)
                next = x;
        }
    }
    *point = QPointF((left + next) / 2.0, y);
    return true;
}

void allEdges(const QPolygonF &ring, std::vector<std::pair<QPointF, QPointF>> &edges) {
    const qsizetype n = ring.size();
    for (qsizetype k = 0; k < n; ++k)
        edges.emplace_back(ring.at(k), ring.at((k + 1) % n));
}

} // namespace

template <typename Keep>
void RegionIndex::forEachEdgeNear(const QRectF &box, std::vector<std::pair<QPointF, QPointF>> &edges,
                                  Keep &&keep) const {
    if (m_edgeCount == 0 || !boxesMeet(m_bounds, box))
        return;
    const int c0 = columnOf(box.left()), c1 = columnOf(box.right());
    const int r0 = rowOf(box.top()), r1 = rowOf(box.bottom());
    for (int r = r0; r <= r1; ++r) {
        for (int col = c0; col <= c1; ++col) {
            const size_t cell = size_t(r) * size_t(m_columns) + size_t(col);
            for (int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                const int edge = m_cellEdges[size_t(k)];
                if (!keep(edge))
                    continue;
                edges.emplace_back(m_points[size_t(edge)], m_points[size_t(edge) + 1]);
            }
        }
    }
}

void RegionIndex::edgesNear(const QRectF &box, std::vector<std::pair<QPointF, QPointF>> &edges) const {
    forEachEdgeNear(box, edges, [](int) { return true; });
}

void RegionIndex::edgesNear(const QRectF &box, std::vector<std::pair<QPointF, QPointF>> &edges,
                            const std::vector<char> &skipRing) const {
    forEachEdgeNear(box, edges, [&](int edge) {
        const auto after = std::upper_bound(m_ringStart.cbegin(), m_ringStart.cend(), edge);
        return !skipRing[size_t(after - m_ringStart.cbegin() - 1)];
    });
}

bool probePointInRing(const QList<QPolygonF> &rings, qsizetype ring, const QList<int> &others, QPointF *point) {
    return probe(
        rings, ring, others,
        [&rings](int i, const QRectF &, std::vector<std::pair<QPointF, QPointF>> &edges) {
            allEdges(rings.at(i), edges);
        },
        point);
}

int RingNesting::topLevelCount() const {
    return int(std::count(depth.begin(), depth.end(), 0));
}

namespace {

// Rings from which the nesting is worked side by side, in parts of this many.
constexpr qsizetype kRingsClassifiedSideBySide = 256;
constexpr qsizetype kRingsPerPart = 64;

// fn(from, to) over [0, count) in parts, side by side on the pool when `parallel`, else in one call.
template <typename Fn> void forRingParts(qsizetype count, bool parallel, Fn &&fn) {
    if (!parallel) {
        fn(qsizetype(0), count);
        return;
    }
    QList<std::pair<qsizetype, qsizetype>> parts;
    for (qsizetype from = 0; from < count; from += kRingsPerPart)
        parts.append({from, std::min(count, from + kRingsPerPart)});
    Workers::blockingMap(parts, [&fn](const std::pair<qsizetype, qsizetype> &part) { fn(part.first, part.second); });
}

} // namespace

RingNesting classifyRings(const QList<QPolygonF> &rings) {
    const qsizetype n = rings.size();
    RingNesting nesting;
    nesting.depth = QList<int>(n, -1);
    nesting.parent = QList<int>(n, -1);
    QList<QRectF> boxes(n);
    std::vector<bool> valid(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        valid[size_t(i)] = rings.at(i).size() >= 3 && std::abs(twiceSignedArea(rings.at(i))) > 0.0;
        // A ring without area holds nothing; its empty box keeps it out of the other rings' way.
        boxes[i] = valid[size_t(i)] ? ringBounds(rings.at(i)) : QRectF();
    }
    const UniformGrid grid(boxes);
    // Many rings are worked side by side: first each ring's neighbours, then the indexes of the large rings among
    // them, then each ring's probe and depth, which only read those. The result is that of one loop over the rings.
    const bool parallel = n >= kRingsClassifiedSideBySide;
    std::vector<QList<int>> nearbyOf(static_cast<size_t>(n));
    forRingParts(n, parallel, [&](qsizetype from, qsizetype to) {
        UniformGrid::Scratch scratch;
        for (qsizetype j = from; j < to; ++j) {
            if (!valid[size_t(j)])
                continue;
            QList<int> &nearby = nearbyOf[size_t(j)];
            for (int i : grid.candidates(std::as_const(boxes).at(j), scratch)) {
                if (i != j && valid[size_t(i)])
                    nearby.append(i);
            }
        }
    });
    // Every large ring that is another's neighbour is read through its index.
    std::vector<std::unique_ptr<RegionIndex>> indexes(static_cast<size_t>(n));
    {
        std::vector<bool> wanted(static_cast<size_t>(n), false);
        for (const QList<int> &nearby : nearbyOf) {
            for (int i : nearby)
                wanted[size_t(i)] = wanted[size_t(i)] || rings.at(i).size() > kIndexedRingSize;
        }
        QList<int> indexed;
        for (qsizetype i = 0; i < n; ++i) {
            if (wanted[size_t(i)])
                indexed.append(int(i));
        }
        forRingParts(indexed.size(), parallel, [&](qsizetype from, qsizetype to) {
            for (qsizetype k = from; k < to; ++k) {
                const int i = indexed.at(k);
                indexes[size_t(i)] = std::make_unique<RegionIndex>(regionFromPolygon(rings.at(i)));
            }
        });
    }
    auto holds = [&](qsizetype i, const QPointF &p) {
        if (rings.at(i).size() <= kIndexedRingSize)
            return ringContainsPointOddEven(rings.at(i), p);
        return indexes[size_t(i)]->containsPoint(p);
    };
    QList<QList<int>> containers(n);
    // Each ring's slots are written by the part that works it alone.
    QList<int> *const containersOf = containers.data();
    int *const depthOf = nesting.depth.data();
    const QList<QRectF> &ringBoxes = boxes;
    forRingParts(n, parallel, [&](qsizetype from, qsizetype to) {
        for (qsizetype j = from; j < to; ++j) {
            if (!valid[size_t(j)])
                continue;
            const QList<int> &nearby = nearbyOf[size_t(j)];
            QPointF inner;
            const bool found = probe(
                rings, j, nearby,
                [&](int i, const QRectF &box, std::vector<std::pair<QPointF, QPointF>> &edges) {
                    if (rings.at(i).size() <= kIndexedRingSize)
                        allEdges(rings.at(i), edges);
                    else
                        indexes[size_t(i)]->edgesNear(box, edges);
                },
                &inner);
            if (!found)
                continue;
            int depth = 0;
            for (int i : nearby) {
                if (ringBoxes.at(i).contains(inner) && holds(i, inner)) {
                    ++depth;
                    containersOf[j].append(i);
                }
            }
            depthOf[j] = depth;
        }
    });
    for (qsizetype j = 0; j < n; ++j) {
        for (int i : std::as_const(containers[j])) {
            if (nesting.depth[i] == nesting.depth[j] - 1)
                nesting.parent[j] = i;
        }
    }
    return nesting;
}

bool orientedRingNesting(const QList<QPolygonF> &rings, RingNesting *nesting) {
    const qsizetype n = rings.size();
    nesting->depth = QList<int>(n, -1);
    nesting->parent = QList<int>(n, -1);
    QList<int> outer, holes;
    QList<QRectF> outerBoxes, holeBoxes;
    for (qsizetype i = 0; i < n; ++i) {
        const double area2 = rings.at(i).size() >= 3 ? twiceSignedArea(rings.at(i)) : 0.0;
        if (!(area2 != 0.0) || !std::isfinite(area2))
            return false;
        (area2 > 0.0 ? outer : holes).append(int(i));
        (area2 > 0.0 ? outerBoxes : holeBoxes).append(ringBounds(rings.at(i)));
    }
    // Only rings whose boxes meet can hold one another: each side's boxes are searched through a grid.
    const UniformGrid holeGrid(holeBoxes);
    const UniformGrid outerGrid(outerBoxes);
    UniformGrid::Scratch scratch;
    // The outer rings: in no hole (depth 0), or in exactly one, an island in it (depth 2). Rings do not cross, so a
    // vertex of a ring off another ring's edge tells whether that one holds it. Each ring asked is indexed once.
    std::vector<std::unique_ptr<RegionIndex>> holeIndexes(static_cast<size_t>(holes.size()));
    std::vector<std::unique_ptr<RegionIndex>> outerIndexes(static_cast<size_t>(outer.size()));
    const auto ringHolds = [&](std::unique_ptr<RegionIndex> &index, int container, int k, bool *inside) {
        if (!index)
            index = std::make_unique<RegionIndex>(regionFromPolygon(rings.at(container)));
        for (const QPointF &p : rings.at(k)) {
            if (!index->touchesSegment(p, p)) {
                *inside = index->containsPoint(p);
                return true;
            }
        }
        return false;
    };
    const auto holds = [&](int h, int k, bool *inside) {
        return ringHolds(holeIndexes[size_t(h)], holes.at(h), k, inside);
    };
    for (qsizetype o = 0; o < outer.size(); ++o) {
        const int k = outer.at(o);
        const QRectF &box = outerBoxes.at(o);
        int inside = -1;
        for (const int h : holeGrid.candidates(box, scratch)) {
            if (!holeBoxes.at(h).contains(box))
                continue;
            bool held = false;
            if (!holds(h, k, &held))
                return false;
            if (held) {
                if (inside >= 0)
                    return false;
                inside = holes.at(h);
            }
        }
        nesting->depth[k] = inside < 0 ? 0 : 2;
        nesting->parent[k] = inside;
    }
    // The holes: each in the one outer ring that holds it, an outer ring of depth 0 (a hole in an island needs the
    // whole classification). Where one outer ring's box holds the hole's box, that ring holds the hole; where the
    // boxes of several do (pieces whose boxes overlap), a vertex of the hole off each one's edge tells which.
    QList<int> boxed;
    for (qsizetype h = 0; h < holes.size(); ++h) {
        const QRectF &box = holeBoxes.at(h);
        boxed.clear();
        for (const int o : outerGrid.candidates(box, scratch)) {
            if (outerBoxes.at(o).contains(box))
                boxed.append(o);
        }
        int container = boxed.size() == 1 ? outer.at(boxed.first()) : -1;
        if (boxed.size() > 1) {
            for (const int o : std::as_const(boxed)) {
                bool held = false;
                if (!ringHolds(outerIndexes[size_t(o)], outer.at(o), holes.at(h), &held))
                    return false;
                if (held) {
                    if (container >= 0)
                        return false;
                    container = outer.at(o);
                }
            }
        }
        if (container < 0 || nesting->depth.at(container) != 0)
            return false;
        nesting->depth[holes.at(h)] = 1;
        nesting->parent[holes.at(h)] = container;
    }
    // An island's hole must be of depth 1 itself.
    for (const int k : std::as_const(outer)) {
        const int parent = nesting->parent.at(k);
        if (parent >= 0 && nesting->depth.at(parent) != 1)
            return false;
    }
    return true;
}

QList<Region> regionPieces(const Region &region) {
    return regionPieces(region, classifyRings(region.rings));
}

QList<Region> booleanResultPieces(const Region &region) {
    RingNesting nesting;
    return orientedRingNesting(region.rings, &nesting) ? regionPieces(region, nesting) : regionPieces(region);
}

QList<Region> regionPieces(const Region &region, const RingNesting &nesting) {
    const qsizetype n = region.rings.size();
    QList<qsizetype> pieceOfRing(n, -1);
    QList<Region> pieces;
    for (qsizetype i = 0; i < n; ++i) {
        const int depth = nesting.depth.at(i);
        if (depth < 0 || depth % 2 != 0)
            continue;
        Region piece;
        piece.fillRule = Qt::OddEvenFill;
        piece.rings.append(region.rings.at(i));
        pieceOfRing[i] = pieces.size();
        pieces.append(piece);
    }
    for (qsizetype i = 0; i < n; ++i) {
        const int depth = nesting.depth.at(i);
        const int parent = nesting.parent.at(i);
        if (depth > 0 && depth % 2 == 1 && parent >= 0 && pieceOfRing.at(parent) >= 0)
            pieces[pieceOfRing.at(parent)].rings.append(region.rings.at(i));
    }
    return pieces;
}

QList<QPolygonF> fillPolygons(const Region &region) {
    return fillPolygons(regionPieces(region));
}

QList<QPolygonF> fillPolygons(const QList<Region> &pieces) {
    QList<QPolygonF> polygons;
    polygons.reserve(pieces.size());
    for (const Region &piece : pieces) {
        QPolygonF polygon;
        for (const QPolygonF &ring : piece.rings) {
            polygon += ring;
            polygon.append(ring.first());
        }
        polygons.append(polygon);
    }
    return polygons;
}

QList<Region> piecesOfFillPolygons(const QList<QPolygonF> &polygons) {
    QList<Region> pieces;
    pieces.reserve(polygons.size());
    for (const QPolygonF &polygon : polygons) {
        Region piece;
        piece.fillRule = Qt::OddEvenFill;
        qsizetype start = 0;
        while (start < polygon.size()) {
            qsizetype end = start + 1;
            while (end < polygon.size() && polygon.at(end) != polygon.at(start))
                ++end;
            if (end - start >= 3)
                piece.rings.append(polygon.mid(start, end - start));
            start = end + 1;
        }
        if (!piece.rings.isEmpty())
            pieces.append(piece);
    }
    return pieces;
}

} // namespace CopperGeometry
