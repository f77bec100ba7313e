#pragma once

#include "contactgeometry.h"

#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <utility>
#include <vector>

// What a trace-to-shape terminal search needs of each side alone, kept so that a
// detector builds each of them once per pass instead of once per pair. Both sides must already be in a plane
// with the identity matrix.
namespace Electrical {

// A closed copper shape (a pad outline, a fill island): its path, its bounding box and its grown forms.
class ShapeContactTarget {
public:
    explicit ShapeContactTarget(const QPainterPath &path);

    const QPainterPath &path() const { return m_path; }
    const QRectF &box() const { return m_box; }
    // buildContactShape(path, reach), built on first use for each reach.
    const ContactShape &grownShape(double reach);

private:
    QPainterPath m_path;
    QRectF m_box;
    std::vector<std::pair<double, ContactShape>> m_grown;
};

// A trace as the shape searches see it: its points, its contact half width plus tolerance, and the stroke of
// each segment, built on first use.
class TraceContactProbe {
public:
    TraceContactProbe(const ProjectImage &plane, const CADTrace &trace, double tolerance);

    const QPolygonF &points() const { return m_points; }
    // The trace's half width plus the tolerance (a negative or NaN tolerance adds nothing).
    double reach() const { return m_reach; }
    const QPainterPath &segmentStroke(int index);

private:
    QPolygonF m_points;
    double m_reach = 0.0;
    QList<QPainterPath> m_strokes;
    QList<bool> m_strokeBuilt;
};

TerminalContact traceShapeTerminal(TraceContactProbe &trace, ShapeContactTarget &shape);

} // namespace Electrical
