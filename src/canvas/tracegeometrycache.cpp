/*
 * Flattens the traces' points into one array and answers from it which centre lines meet a box. An
 * update reads only traces that differ from the held list and appends their points at the end; the
 * points they had before stay behind, counted as unused, until compacting moves the live ones
 * together. Each entry finds its points by first index and count, so indices and pointers into the
 * array hold only until the next update or clear. Bounds and largest width are worked out again
 * from the entries after a change.
 */
#include "tracegeometrycache.h"

#include "sharedstorage.h"
#include "uniformgrid.h"

#include <algorithm>
#include <cmath>

namespace {

// What the copy of a trace is read from. Storage shared with the held list cannot have changed: a change of it
// would have detached.
bool sameGeometry(const CADTrace &a, const CADTrace &b) {
    return sameStorage(a.points, b.points) && sameStorage(a.precise_points, b.precise_points) &&
           sameBits(a.placement_offset_px.x(), b.placement_offset_px.x()) &&
           sameBits(a.placement_offset_px.y(), b.placement_offset_px.y()) && sameBits(a.width_mm, b.width_mm) &&
           a.unfinished == b.unfinished;
}

// traceBoundingRect of the points.
QRectF boundsOf(const QPointF *points, int count) {
    // A null rectangle leaves the union in computeBounds as it was, so a trace without points does
    // not pull the bounds towards the origin.
    if (count == 0)
        return QRectF();
    // QRectF::united skips a rectangle of zero width and height, so a bare point would be lost
    // without this small extent.
    constexpr double kMinimumExtent = 0.01;
    QRectF bounds(points[0], QSizeF(kMinimumExtent, kMinimumExtent));
    for (int i = 1; i < count; ++i)
        bounds = bounds.united(QRectF(points[i], QSizeF(kMinimumExtent, kMinimumExtent)));
    return bounds.normalized();
}

} // namespace

void TraceGeometryCache::update(const QList<CADTrace> &traces) {
    if (m_held.isSharedWith(traces) && traceCount() == traces.size())
        return;
    // Traces cut off the end have their points counted as unused here, because the resize below
    // discards the entries that know how many there were.
    const qsizetype before = traceCount();
    for (qsizetype i = traces.size(); i < before; ++i)
        m_unusedPoints += m_traces.at(i).pointCount;
    m_traces.resize(traces.size());
    bool changed = before != traces.size();
    for (qsizetype i = 0; i < traces.size(); ++i) {
        const CADTrace &trace = traces.at(i);
        if (i < before && i < m_held.size() && sameGeometry(m_held.at(i), trace))
            continue;
        // Has to come before the read, which overwrites the entry's old point count.
        if (i < before)
            m_unusedPoints += m_traces.at(i).pointCount;
        read(i, trace);
        changed = true;
    }
    // Replaced only after the loop, which needs the previous list to compare against.
    m_held = traces;
    // With 1000 points in the array, 501 unused ones trigger compacting and 500 do not, so small
    // edits do not copy the whole array each time.
    if (m_unusedPoints > m_points.size() / 2)
        compact();
    if (changed)
        computeBounds();
}

void TraceGeometryCache::clear() {
    m_held = QList<CADTrace>();
    m_traces.clear();
    m_points = QPolygonF();
    m_unusedPoints = 0;
    m_bounds = QRectF();
    m_largestWidth = 0.0;
}

QPolygonF TraceGeometryCache::polygon(const Trace &trace) const {
    const QPointF *first = points(trace);
    return QPolygonF(QList<QPointF>(first, first + trace.pointCount));
}

void TraceGeometryCache::read(qsizetype index, const CADTrace &trace) {
    ++m_tracesRead;
    Trace &entry = m_traces[index];
    entry.firstPoint = m_points.size();
    entry.pointCount = int(trace.points.size());
    entry.widthMillimeters = trace.width_mm;
    entry.unfinished = trace.unfinished;
    // As tracePolygon computes them, so that the mapped points are the same to the bit.
    const bool precise = trace.precise_points.size() == trace.points.size();
    const QPointF offset = finiteOffsetOrZero(trace.placement_offset_px);
    for (qsizetype k = 0; k < trace.points.size(); ++k)
        m_points.append((precise ? trace.precise_points.at(k) : QPointF(trace.points.at(k))) + offset);
}

void TraceGeometryCache::compact() {
    QPolygonF points;
    points.reserve(m_points.size() - m_unusedPoints);
    for (Trace &entry : m_traces) {
        // The old position is taken before firstPoint is overwritten with the new one.
        const QPointF *first = m_points.constData() + entry.firstPoint;
        entry.firstPoint = points.size();
        for (int k = 0; k < entry.pointCount; ++k)
            points.append(first[k]);
    }
    m_points = std::move(points);
    m_unusedPoints = 0;
}

void TraceGeometryCache::computeBounds() {
    m_bounds = QRectF();
    m_largestWidth = 0.0;
    for (const Trace &entry : std::as_const(m_traces)) {
        m_bounds = m_bounds.united(boundsOf(points(entry), entry.pointCount));
        const double width = entry.widthMillimeters;
        // A NaN width fails the comparison and is passed over, as are negative widths.
        if (!(std::isinf(width) && width > 0.0) && width > m_largestWidth)
            m_largestWidth = width;
    }
}

QList<int> TraceGeometryCache::tracesMeeting(const QRectF &queryBox) const {
    QList<int> found;
    const QRectF box = queryBox.normalized();
    const bool everything = !isFiniteBox(box);
    auto finite = [](const QPointF &p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    // The piece's box as the index makes it, and the grid's comparisons.
    auto meets = [&box, &finite](const QPointF &a, const QPointF &b) {
        if (!finite(a) || !finite(b))
            return true;
        const QRectF piece(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                           QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
        // Touching edges count as meeting. A level piece from (0,5) to (10,5) has no height, yet
        // it meets a box whose top is 5; QRectF::intersects would reject it as empty.
        return piece.left() <= box.right() && box.left() <= piece.right() && piece.top() <= box.bottom() &&
               box.top() <= piece.bottom();
    };
    for (qsizetype i = 0; i < m_traces.size(); ++i) {
        const Trace &entry = m_traces.at(i);
        if (entry.pointCount == 0)
            continue;
        const bool endless = std::isinf(entry.widthMillimeters) && entry.widthMillimeters > 0.0;
        const QPointF *p = points(entry);
        bool meeting = everything || endless;
        if (!meeting && entry.pointCount == 1)
            meeting = meets(p[0], p[0]);
        // Stops at the first piece that meets, so a trace is listed once however many of its
        // pieces do.
        for (int k = 1; !meeting && k < entry.pointCount; ++k)
            meeting = meets(p[k - 1], p[k]);
        if (meeting)
            found.append(int(i));
    }
    return found;
}
