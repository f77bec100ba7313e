#include "shapecontact.h"

#include "connectionmodel.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <limits>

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

} // namespace

ShapeContactTarget::ShapeContactTarget(const QPainterPath &path) : m_path(path), m_box(path.boundingRect()) {}

const ContactShape &ShapeContactTarget::grownShape(double reach) {
    for (const auto &entry : m_grown) {
        if (entry.first == reach)
            return entry.second;
    }
    m_grown.emplace_back(reach, buildContactShape(m_path, reach));
    return m_grown.back().second;
}

TraceContactProbe::TraceContactProbe(const ProjectImage &plane, const CADTrace &trace, double tolerance)
    : m_points(tracePolygon(trace)), m_reach(traceHalfWidthPx(plane, trace) + (tolerance > 0.0 ? tolerance : 0.0)) {
    const qsizetype segments = std::max<qsizetype>(m_points.size() - 1, 0);
    m_strokes.resize(segments);
    m_strokeBuilt.resize(segments);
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
    if (count < 2 || shape.path().isEmpty())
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
        const ContactShape &grown = shape.grownShape(std::max(c, 0.0005));
        TerminalContact end;
        end.found = true;
        if (firstNear && grown.contains(first)) {
            end.terminal = kTerminalStart;
            end.segmentIndex = 0;
            end.distance = distance(first, centre);
            return end;
        }
        if (lastNear && grown.contains(last)) {
            end.terminal = kTerminalEnd;
            end.segmentIndex = count - 2;
            end.distance = distance(last, centre);
            return end;
        }
    }

    TerminalContact best;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i + 1 < count; ++i) {
        const QPointF &a = points.at(i);
        const QPointF &b = points.at(i + 1);
        const QRectF segmentBox = grownBy(QRectF(a, b).normalized(), d);
        if (!boxesOverlap(segmentBox, box))
            continue;
        const bool touches =
            trace.segmentStroke(i).intersects(shape.path()) || shape.path().contains(a) || shape.path().contains(b);
        if (!touches)
            continue;
        const double dist = pointSegmentDistance(centre, a, b);
        if (dist < bestDistance) {
            bestDistance = dist;
            best.found = true;
            best.terminal = segmentTerminal(i);
            best.segmentIndex = i;
            best.distance = dist;
        }
    }
    return best;
}

} // namespace Electrical
