#pragma once

#include "cadobjects.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QtGlobal>


// The centre lines (layer pixels) and widths of the active layer's traces, copied into two flat arrays. The trace
// pass reads every visible trace on every paint, and each trace keeps its points in storage of its own: visiting
// that storage costs a cache miss or two per trace, more than mapping and stroking a short trace does. The copy
// is kept while the layer holds the same trace list; for another list only the traces whose points, offset,
// width or unfinished flag are not the same storage or bits as before are read again.
//
// GUI thread only, like the paint that owns it; a copy is cheap (the arrays are shared until either side changes)
// and may be read on another thread while the original goes on being updated.
class TraceGeometryCache {
public:
    struct Trace {
        qsizetype firstPoint = 0; // index of the first point in the flat array
        int pointCount = 0;
        double widthMillimeters = 0.0;
        bool unfinished = false;
    };

    // Brings the copy up to date with the list.
    void update(const QList<CADTrace> &traces);
    void clear();

    qsizetype traceCount() const { return qsizetype(m_traces.size()); }
    const Trace &trace(qsizetype index) const { return m_traces.at(index); }
    // The points of a trace, exactly as tracePolygon gives them (the precise points when the trace has as many,
    // the finite placement offset added).
    const QPointF *points(const Trace &trace) const { return m_points.constData() + trace.firstPoint; }
    QPolygonF polygon(const Trace &trace) const;
    // Every trace's points, at the traces' first point indices (with points of traces read again in between), to
    // be mapped in one go.
    const QPolygonF &allPoints() const { return m_points; }
    // The union of the traces' bounding rectangles (traceBoundingRect), as the culling compares it.
    QRectF bounds() const { return m_bounds; }
    // The largest width_mm of the traces that is not infinite (0 for none).
    double largestWidth() const { return m_largestWidth; }
    // The traces, in list order, with a piece of their centre line whose box meets the box: what
    // LayerSpatialIndex::traceCandidates finds for the same list. A piece is the segment between two neighbouring
    // points, or the one point of a trace with one; its box counts as endless when a point is not finite or the
    // trace is endlessly wide, and every trace with a piece meets a box that is not finite.
    QList<int> tracesMeeting(const QRectF &box) const;

    // Traces read from their own storage so far: an unchanged list reads none, an edit reads what it changed.
    qint64 tracesRead() const { return m_tracesRead; }

private:
    void read(qsizetype index, const CADTrace &trace);
    void compact();
    void computeBounds();

    QList<CADTrace> m_held; // keeps the storage the copy was read from alive, so that it cannot change unseen
    QList<Trace> m_traces;
    QPolygonF m_points;
    qsizetype m_unusedPoints = 0; // points of traces read again, left behind in the flat array
    QRectF m_bounds;
    double m_largestWidth = 0.0;
    qint64 m_tracesRead = 0;
};
