#pragma once

#include "uniformgrid.h"

#include <QPolygonF>
#include <QRectF>

#include <optional>

// The segments of one trace in a grid of their boxes, so that a search near a point or a box visits the segments
// there instead of every segment of the trace: a trace of many points then costs a detector its points once, not
// its points for every object near it. A trace of few segments is searched plainly. Read-only once built; each
// thread searches with a scratch of its own.
namespace Electrical {

class TraceSegmentIndex {
public:
    // Traces with more segments than this get a grid.
    static constexpr int kIndexedSegments = 48;

    // `points` as tracePolygon gives them.
    explicit TraceSegmentIndex(const QPolygonF &points);

    int segmentCount() const { return m_segments; }

    // Calls visit(i), in ascending order, for every segment whose box (the box of its two points) meets the query
    // box, edges included, and for every segment with a point that is not finite; it may visit more. A query box
    // that is not finite visits every segment.
    template <typename Visit> void visitNear(const QRectF &box, UniformGrid::Scratch &scratch, Visit &&visit) const {
        if (!m_grid) {
            segmentVisits += quint64(m_segments);
            for (int i = 0; i < m_segments; ++i)
                visit(i);
            return;
        }
        const QList<int> near = m_grid->candidates(box, scratch);
        segmentVisits += quint64(near.size());
        for (const int i : near)
            visit(i);
    }

    // The segments the searches of this thread visited, so that a test sees how much of a trace they walk.
    static inline thread_local quint64 segmentVisits = 0;

private:
    int m_segments = 0;
    std::optional<UniformGrid> m_grid;
};

// The box of one segment; a box that is not finite when a point is not.
QRectF segmentBox(const QPointF &a, const QPointF &b);

// The same walk for a trace of `segments` segments that may have no index (null): then every segment is visited.
template <typename Visit>
void visitSegmentsNear(const TraceSegmentIndex *index, int segments, const QRectF &box, UniformGrid::Scratch &scratch,
                       Visit &&visit) {
    if (index) {
        index->visitNear(box, scratch, visit);
        return;
    }
    TraceSegmentIndex::segmentVisits += quint64(segments);
    for (int i = 0; i < segments; ++i)
        visit(i);
}

// A box around a point or a box, grown by a reach (a negative one counts as 0) and by the grid search's slack:
// every segment within the reach of what it surrounds has a box that meets it. A NaN reach gives a box that is
// not finite, which every segment meets.
inline QRectF segmentSearchBox(const QRectF &box, double reach) {
    const double d = (reach < 0.0 ? 0.0 : reach) + gridSearchSlack(box);
    return box.adjusted(-d, -d, d, d);
}

} // namespace Electrical
