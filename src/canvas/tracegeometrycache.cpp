#include "tracegeometrycache.h"

#include "sharedstorage.h"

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
    if (count == 0)
        return QRectF();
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
    const qsizetype before = traceCount();
    for (qsizetype i = traces.size(); i < before; ++i)
        m_unusedPoints += m_traces[size_t(i)].pointCount;
    m_traces.resize(size_t(traces.size()));
    bool changed = before != traces.size();
    for (qsizetype i = 0; i < traces.size(); ++i) {
        const CADTrace &trace = traces.at(i);
        if (i < before && i < m_held.size() && sameGeometry(m_held.at(i), trace))
            continue;
        if (i < before)
            m_unusedPoints += m_traces[size_t(i)].pointCount;
        read(i, trace);
        changed = true;
    }
    m_held = traces;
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
}

QPolygonF TraceGeometryCache::polygon(const Trace &trace) const {
    const QPointF *first = points(trace);
    return QPolygonF(QList<QPointF>(first, first + trace.pointCount));
}

void TraceGeometryCache::read(qsizetype index, const CADTrace &trace) {
    ++m_tracesRead;
    Trace &entry = m_traces[size_t(index)];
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
    for (const Trace &entry : m_traces)
        m_bounds = m_bounds.united(boundsOf(points(entry), entry.pointCount));
}
