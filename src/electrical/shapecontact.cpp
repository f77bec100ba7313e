#include "shapecontact.h"

#include "connectionmodel.h"
#include "convexhull.h"
#include "polygonregion.h"

#include <QPainterPathStroker>

#include <QMultiHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

namespace Electrical {

namespace {

bool isFiniteRect(const QRectF &r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom());
}

// Edges included; a box with a coordinate that is not finite contains every point.
bool boxContains(const QRectF &box, const QPointF &p) {
    if (!isFiniteRect(box))
        return true;
    return p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() && p.y() <= box.bottom();
}

// Edges included; a rectangle with a coordinate that is not finite overlaps everything.
bool boxesOverlap(const QRectF &a, const QRectF &b) {
    if (!isFiniteRect(a) || !isFiniteRect(b))
        return true;
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

double distance(const QPointF &a, const QPointF &b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QRectF grownBy(const QRectF &r, double d) {
    return r.adjusted(-d, -d, d, d);
}

bool isFinitePoint(const QPointF &p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool shareArea(const QRectF &a, const QRectF &b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

bool hasCurve(const QPainterPath &path) {
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).type == QPainterPath::CurveToElement)
            return true;
    }
    return false;
}

double segmentDistance(const QPointF &a0, const QPointF &a1, const QPointF &b0, const QPointF &b1) {
    if (CopperGeometry::segmentsIntersect(a0, a1, b0, b1))
        return 0.0;
    return std::min({pointSegmentDistance(a0, b0, b1), pointSegmentDistance(a1, b0, b1),
                     pointSegmentDistance(b0, a0, a1), pointSegmentDistance(b1, a0, a1)});
}

bool isModest(const QPointF &p) {
    return std::abs(p.x()) < 1e100 && std::abs(p.y()) < 1e100;
}

// segmentDistance(a0, a1, b0, b1) <= radius. Where no distance can overflow into infinity or NaN, the smallest of the
// four is within the radius exactly when one of them is, so each is asked alone, the cheap way; otherwise the plain
// minimum decides.
bool segmentWithin(const QPointF &a0, const QPointF &a1, const QPointF &b0, const QPointF &b1, double radius) {
    if (!isModest(a0) || !isModest(a1) || !isModest(b0) || !isModest(b1) || std::isnan(radius))
        return segmentDistance(a0, a1, b0, b1) <= radius;
    if (CopperGeometry::segmentsIntersect(a0, a1, b0, b1))
        return 0.0 <= radius;
    return pointSegmentWithin(a0, b0, b1, radius) || pointSegmentWithin(a1, b0, b1, radius) ||
           pointSegmentWithin(b0, a0, a1, radius) || pointSegmentWithin(b1, a0, a1, radius);
}

bool segmentBoxMeets(const QPointF &a, const QPointF &b, const QRectF &box) {
    return std::min(a.x(), b.x()) <= box.right() && std::max(a.x(), b.x()) >= box.left() &&
           std::min(a.y(), b.y()) <= box.bottom() && std::max(a.y(), b.y()) >= box.top();
}

// The edges of the region whose boxes meet the box.
void edgesMeeting(const ShapeContactTarget::EdgeIndex &index, const QRectF &box,
                  std::vector<std::pair<QPointF, QPointF>> &edges) {
    edges.clear();
    index.edgesNear(box, edges);
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [&box](const auto &e) { return !segmentBoxMeets(e.first, e.second, box); }),
                edges.end());
}

bool anyEdgeWithin(const std::vector<std::pair<QPointF, QPointF>> &edges, const QPointF &a, const QPointF &b,
                   double radius) {
    if (!isModest(a) || !isModest(b) || !(radius >= 0.0 && radius < 1e100)) {
        for (const auto &[c, d] : edges) {
            if (segmentWithin(a, b, c, d, radius))
                return true;
        }
        return false;
    }
    // An edge whose box lies farther from the segment's box than the radius, by more than any rounding of the
    // distances could make up, is out of reach: only the edges near the segment are measured.
    const double scale = std::max({std::abs(a.x()), std::abs(a.y()), std::abs(b.x()), std::abs(b.y()), radius});
    const double reach = radius + 1e-7 * (1.0 + scale);
    const double left = std::min(a.x(), b.x()) - reach, right = std::max(a.x(), b.x()) + reach;
    const double top = std::min(a.y(), b.y()) - reach, bottom = std::max(a.y(), b.y()) + reach;
    for (const auto &[c, d] : edges) {
        if (std::max(c.x(), d.x()) < left || std::min(c.x(), d.x()) > right || std::max(c.y(), d.y()) < top ||
            std::min(c.y(), d.y()) > bottom)
            continue;
        if (segmentWithin(a, b, c, d, radius))
            return true;
    }
    return false;
}

// The edges of one query, one list per thread.
std::vector<std::pair<QPointF, QPointF>> &edgeScratch() {
    thread_local std::vector<std::pair<QPointF, QPointF>> edges;
    return edges;
}

// Object outlines are small; their curves (a VIA's circle) are flattened to a hundredth of a pixel.
constexpr double kObjectFlatnessPx = 0.01;

double cross(const QPointF &o, const QPointF &a, const QPointF &b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// The convex hull of every element of the path (curve control points included), counter-clockwise in a y-down
// plane read as y-up; empty when the points span no area or one is not finite.
QPolygonF convexHullOfElements(const QPainterPath &path) {
    std::vector<QPointF> points;
    points.reserve(size_t(path.elementCount()));
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            return {};
        points.emplace_back(e.x, e.y);
    }
    std::sort(points.begin(), points.end(),
              [](const QPointF &p, const QPointF &q) { return p.x() < q.x() || (p.x() == q.x() && p.y() < q.y()); });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3)
        return {};
    const std::vector<QPointF> hull = monotoneChainHull(points, cross);
    if (hull.size() < 3)
        return {};
    return QPolygonF(hull.begin(), hull.end());
}

} // namespace

bool ShapeContactTarget::EdgeIndex::containsPoint(const QPointF &point) const {
    int winding = 0, crossings = 0;
    whole->addCrossings(point, winding, crossings);
    if (goneRings) {
        int goneWinding = 0, goneCrossings = 0;
        goneRings->addCrossings(point, goneWinding, goneCrossings);
        winding -= goneWinding;
        crossings -= goneCrossings;
    }
    if (came)
        came->addCrossings(point, winding, crossings);
    return fillRule == Qt::WindingFill ? winding != 0 : (crossings % 2) != 0;
}

void ShapeContactTarget::EdgeIndex::edgesNear(const QRectF &box,
                                              std::vector<std::pair<QPointF, QPointF>> &edges) const {
    if (goneRings)
        whole->edgesNear(box, edges, gone);
    else
        whole->edgesNear(box, edges);
    if (came)
        came->edgesNear(box, edges);
}

namespace {

std::span<const QPointF> pointsOf(const QPolygonF &ring) {
    return std::span<const QPointF>(ring.constData(), size_t(ring.size()));
}

// A ring's points, bit for bit.
size_t ringHash(std::span<const QPointF> ring) {
    return qHashBits(ring.data(), ring.size() * sizeof(QPointF));
}

bool sameRing(std::span<const QPointF> a, std::span<const QPointF> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(QPointF)) == 0;
}

// The index of the region from the index of an earlier form of it, when few of its edges changed: the earlier one's
// whole index, its rings that the region no longer has left out, the region's new rings indexed apart. Null where
// building the region's index anew is about as cheap.
std::shared_ptr<const ShapeContactTarget::EdgeIndex> editedIndex(const CopperGeometry::Region &region,
                                                                 const ShapeContactTarget::EdgeIndex &before) {
    // Below this many edges a new index costs about what comparing the rings does.
    constexpr qsizetype kSmallestReused = 4096;
    const CopperGeometry::RegionIndex &whole = *before.whole;
    if (whole.fillRule() != region.fillRule || whole.vertexCount() < kSmallestReused)
        return nullptr;
    const int wholeRingCount = int(whole.ringCount());
    std::shared_ptr<const QMultiHash<size_t, int>> byHash = before.wholeRings;
    if (!byHash) {
        auto made = std::make_shared<QMultiHash<size_t, int>>();
        made->reserve(wholeRingCount);
        for (int r = 0; r < wholeRingCount; ++r)
            made->insert(ringHash(whole.ringPoints(r)), r);
        byHash = std::move(made);
    }
    const QMultiHash<size_t, int> &wholeRings = *byHash;
    std::vector<char> matched(size_t(wholeRingCount), 0);
    CopperGeometry::Region came;
    came.fillRule = region.fillRule;
    qsizetype changedEdges = 0;
    for (const QPolygonF &ring : region.rings) {
        bool found = false;
        for (auto it = wholeRings.constFind(ringHash(pointsOf(ring))); it != wholeRings.cend() && !found; ++it) {
            if (!matched[size_t(it.value())] && sameRing(whole.ringPoints(it.value()), pointsOf(ring))) {
                matched[size_t(it.value())] = 1;
                found = true;
            }
        }
        if (!found) {
            came.rings.append(ring);
            changedEdges += ring.size();
        }
    }
    CopperGeometry::Region gone;
    gone.fillRule = region.fillRule;
    for (int r = 0; r < wholeRingCount; ++r) {
        if (!matched[size_t(r)]) {
            const std::span<const QPointF> points = whole.ringPoints(r);
            gone.rings.append(QPolygonF(points.begin(), points.end()));
            changedEdges += qsizetype(points.size());
        }
    }
    if (changedEdges * 4 > whole.vertexCount())
        return nullptr;
    auto index = std::make_shared<ShapeContactTarget::EdgeIndex>();
    index->whole = before.whole;
    index->wholeRings = std::move(byHash);
    index->fillRule = region.fillRule;
    if (!gone.isEmpty()) {
        index->gone.resize(matched.size());
        for (size_t r = 0; r < matched.size(); ++r)
            index->gone[r] = matched[r] ? 0 : 1;
        index->goneRings = std::make_shared<const CopperGeometry::RegionIndex>(gone);
    }
    if (!came.isEmpty())
        index->came = std::make_shared<const CopperGeometry::RegionIndex>(came);
    return index;
}

} // namespace

ShapeContactTarget::ShapeContactTarget(const QPainterPath &path, const ShapeContactTarget *previous)
    : m_path(path), m_empty(path.isEmpty()), m_box(path.boundingRect()) {
    m_path.controlPointRect();
    if (path.isEmpty() || !isFiniteRect(m_box))
        return;
    if (hasCurve(path)) {
        m_hull = convexHullOfElements(path);
        return;
    }
    CopperGeometry::Region region = CopperGeometry::regionFromPath(path, 1e-3);
    indexRegion(std::move(region), previous);
    m_path = QPainterPath();
}

void ShapeContactTarget::indexRegion(CopperGeometry::Region region, const ShapeContactTarget *previous) {
    if (previous && previous->m_index)
        m_index = editedIndex(region, *previous->m_index);
    if (!m_index) {
        auto index = std::make_shared<EdgeIndex>();
        index->fillRule = region.fillRule;
        index->whole = std::make_shared<const CopperGeometry::RegionIndex>(std::move(region));
        m_index = index;
    }
}

ShapeContactTarget::ShapeContactTarget(CopperGeometry::Region region, const QRectF &box,
                                       const ShapeContactTarget *previous)
    : m_empty(false), m_box(box) {
    indexRegion(std::move(region), previous);
}

QRectF ShapeContactTarget::grownBounds(double reach) {
    if (m_index)
        return grownBy(m_box, reach > 0.0 ? reach : 0.0);
    return grownShape(reach).bounds;
}

bool ShapeContactTarget::grownContains(const QPointF &point, double reach) {
    if (!m_index)
        return grownShape(reach).contains(point);
    return capsuleTouches(point, point, reach > 0.0 ? reach : 0.0);
}

bool ShapeContactTarget::capsuleTouches(const QPointF &a, const QPointF &b, double radius) {
    if (!m_index || !isFinitePoint(a) || !isFinitePoint(b))
        return false;
    // An edge within the radius decides at once. Without one, no edge meets the segment either, so its two ends lie
    // on the same side of every edge: in the copper both, or neither, and one point test tells which.
    std::vector<std::pair<QPointF, QPointF>> &edges = edgeScratch();
    edgesMeeting(*m_index, grownBy(QRectF(a, b).normalized(), radius), edges);
    if (anyEdgeWithin(edges, a, b, radius))
        return true;
    if (!(radius > 0.0 && radius < 1e100) || !isModest(a) || !isModest(b))
        return m_index->containsPoint(a) || m_index->containsPoint(b);
    return m_index->containsPoint(a);
}

bool ShapeContactTarget::farFromHull(const QPointF &a, const QPointF &b, double distance) const {
    if (m_hull.isEmpty() || !isModest(a) || !isModest(b) || !(distance >= 0.0 && distance < 1e100))
        return false;
    const qsizetype n = m_hull.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (segmentWithin(a, b, m_hull.at(i), m_hull.at((i + 1) % n), distance))
            return false;
    }
    // No edge of the hull within the distance: the segment lies wholly outside it or wholly inside.
    for (qsizetype i = 0; i < n; ++i) {
        if (cross(m_hull.at(i), m_hull.at((i + 1) % n), a) < 0.0)
            return true;
    }
    return false;
}

bool ShapeContactTarget::touchesObject(const QPainterPath &outline, const QRectF &outlineBox, double reach) {
    if (m_empty || outline.isEmpty())
        return false;
    if (!shareArea(grownBounds(reach), outlineBox))
        return false;
    if (m_index) {
        // Within reach of the shape: a point of the object in the copper, an edge of either within reach of
        // an edge of the other, or a piece of the copper wholly inside the object. Only the shape's edges near
        // the object can decide the last two.
        const CopperGeometry::Region object = CopperGeometry::regionFromPath(outline, kObjectFlatnessPx);
        if (object.isEmpty() || !isFinitePoint(object.rings.first().first()))
            return false;
        if (m_index->containsPoint(object.rings.first().first()))
            return true;
        const double r = reach > 0.0 ? reach : 0.0;
        std::vector<std::pair<QPointF, QPointF>> &edges = edgeScratch();
        edgesMeeting(*m_index, grownBy(outlineBox, r), edges);
        for (const QPolygonF &ring : object.rings) {
            for (qsizetype i = 0; i < ring.size(); ++i) {
                if (anyEdgeWithin(edges, ring.at(i), ring.at((i + 1) % ring.size()), r))
                    return true;
            }
        }
        for (const auto &edge : edges) {
            if (CopperGeometry::regionContainsPoint(object, edge.first))
                return true;
        }
        return false;
    }
    const ContactShape &grown = grownShape(reach);
    if (grown.path.isEmpty())
        return false;
    const QPointF m = outlineBox.center();
    if (outline.contains(m) && grown.contains(m))
        return true;
    return grown.path.intersects(outline) || (!grown.stroke.isEmpty() && grown.stroke.intersects(outline));
}

const ContactShape &ShapeContactTarget::grownShape(double reach) {
    const std::lock_guard<std::mutex> lock(*m_grownLock);
    for (const auto &entry : m_grown) {
        if (entry.first == reach)
            return *entry.second;
    }
    auto grown = std::make_shared<const ContactShape>(buildContactShapeApart(m_path, reach));
    // Warm the painter paths' cached bounds here, under the lock: their shared data is not locked.
    grown->path.boundingRect();
    grown->path.controlPointRect();
    grown->stroke.boundingRect();
    grown->stroke.controlPointRect();
    m_grown.emplace_back(reach, grown);
    return *grown;
}

TraceContactProbe::TraceContactProbe(const ProjectImage &plane, const CADTrace &trace, double tolerance)
    : m_points(tracePolygon(trace)), m_reach(traceHalfWidthPx(plane, trace) + (tolerance > 0.0 ? tolerance : 0.0)) {
    const qsizetype segments = std::max<qsizetype>(m_points.size() - 1, 0);
    m_strokes.resize(segments);
    m_strokeBuilt.resize(segments);
}

const TraceSegmentIndex &TraceContactProbe::segments() {
    if (!m_segments)
        m_segments.emplace(m_points);
    return *m_segments;
}

const QPainterPath &TraceContactProbe::segmentStroke(int index) {
    if (!m_strokeBuilt.at(index)) {
        QPainterPath segment;
        segment.moveTo(m_points.at(index));
        segment.lineTo(m_points.at(index + 1));
        QPainterPathStroker stroker;
        stroker.setWidth(std::max(2.0 * m_reach, 0.001));
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        m_strokes[index] = stroker.createStroke(segment);
        m_strokeBuilt[index] = true;
    }
    return m_strokes.at(index);
}

TerminalContact traceShapeTerminal(TraceContactProbe &trace, ShapeContactTarget &shape) {
    const QPolygonF &points = trace.points();
    const int count = int(points.size());
    if (count < 2 || shape.isEmpty())
        return {};
    const double c = trace.reach();
    const QRectF &box = shape.box();
    const QPointF centre = box.center();
    const double d = c + 0.001;
    const QRectF grownBox = grownBy(box, d);

    const QPointF &first = points.first();
    const QPointF &last = points.last();
    const bool firstNear = boxContains(grownBox, first);
    const bool lastNear = boxContains(grownBox, last);
    if (firstNear || lastNear) {
        const double reach = std::max(c, 0.0005);
        TerminalContact end;
        end.found = true;
        if (firstNear && shape.grownContains(first, reach)) {
            end.terminal = kTerminalStart;
            end.segmentIndex = 0;
            end.distance = distance(first, centre);
            return end;
        }
        if (lastNear && shape.grownContains(last, reach)) {
            end.terminal = kTerminalEnd;
            end.segmentIndex = count - 2;
            end.distance = distance(last, centre);
            return end;
        }
    }

    TerminalContact best;
    double bestDistance = std::numeric_limits<double>::max();
    trace.segments().visitNear(segmentSearchBox(box, d), trace.scratch(), [&](int i) {
        const QPointF &a = points.at(i);
        const QPointF &b = points.at(i + 1);
        const QRectF segmentBox = grownBy(QRectF(a, b).normalized(), d);
        if (!boxesOverlap(segmentBox, box))
            return;
        // A segment stroke's round caps are drawn with curves whose control points lie within 1.15 of its half width
        // from the segment: a segment farther than 1.2 half widths from the hull of the shape's points misses it.
        const bool touches = shape.isIndexed() ? shape.capsuleTouches(a, b, std::max(c, 0.0005))
                             : shape.farFromHull(a, b, 1.2 * std::max(c, 0.0005))
                                 ? false
                                 : trace.segmentStroke(i).intersects(shape.path()) || shape.path().contains(a) ||
                                       shape.path().contains(b);
        if (!touches)
            return;
        const double dist = pointSegmentDistance(centre, a, b);
        if (dist < bestDistance) {
            bestDistance = dist;
            best.found = true;
            best.terminal = segmentTerminal(i);
            best.segmentIndex = i;
            best.distance = dist;
        }
    });
    return best;
}

} // namespace Electrical
