#include "tracetracecontacts.h"

#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "rebuildpass.h"
#include "uniformgrid.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Electrical {

namespace {

double distance(const QPointF &a, const QPointF &b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double pairReach(const ProjectImage &layer, const CADTrace &a, const CADTrace &b, double tolerance) {
    return traceHalfWidthPx(layer, a) + traceHalfWidthPx(layer, b) + tolerance;
}

// A non-empty common area; a box that is not finite may overlap anything.
bool boxesShareArea(const QRectF &a, const QRectF &b) {
    if (!isFiniteBox(a) || !isFiniteBox(b))
        return true;
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

struct Candidate {
    CADTrace trace; // in the contact plane
    QRectF grownBox;
};

} // namespace

QString tracePointTerminal(const CADTrace &trace, const QPointF &point, double reach) {
    const int count = int(trace.points.size());
    if (count < 1)
        return QString();
    const double toStart = distance(point, tracePoint(trace, 0));
    const double toEnd = distance(point, tracePoint(trace, count - 1));
    if (toStart <= reach && toStart <= toEnd)
        return kTerminalStart;
    if (toEnd <= reach)
        return kTerminalEnd;

    int nearest = -1;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i + 1 < count; ++i) {
        const double d = pointSegmentDistance(point, tracePoint(trace, i), tracePoint(trace, i + 1));
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = i;
        }
    }
    if (nearest >= 0 && nearestDistance <= reach)
        return segmentTerminal(nearest);
    return QString();
}

TraceTraceContact traceEndTouchesTrace(const ProjectImage &layer, const CADTrace &a, const QString &terminalOfA,
                                       const QPointF &endPoint, const CADTrace &b, double tolerance) {
    TraceTraceContact contact;
    const QString terminal = tracePointTerminal(b, endPoint, pairReach(layer, a, b, tolerance));
    if (terminal.isEmpty())
        return contact;
    contact.found = true;
    contact.firstLayerId = layer.id();
    contact.firstTraceId = a.id;
    contact.firstTerminal = terminalOfA;
    contact.secondLayerId = layer.id();
    contact.secondTraceId = b.id;
    contact.secondTerminal = terminal;
    return contact;
}

TraceTraceContact traceSegmentContact(const ProjectImage &layer, const CADTrace &a, const CADTrace &b,
                                      double tolerance) {
    TraceTraceContact contact;
    if (a.points.size() < 2 || b.points.size() < 2)
        return contact;
    const QPolygonF pa = tracePolygon(a);
    const QPolygonF pb = tracePolygon(b);
    double best = pairReach(layer, a, b, tolerance);
    int chosenA = -1;
    int chosenB = -1;
    for (int i = 0; i + 1 < pa.size(); ++i) {
        const QPointF &a0 = pa.at(i);
        const QPointF &a1 = pa.at(i + 1);
        const QLineF segmentA(a0, a1);
        for (int j = 0; j + 1 < pb.size(); ++j) {
            const QPointF &b0 = pb.at(j);
            const QPointF &b1 = pb.at(j + 1);
            double d = 0.0;
            if (segmentA.intersects(QLineF(b0, b1), nullptr) != QLineF::BoundedIntersection) {
                d = std::min({pointSegmentDistance(b1, a0, a1), pointSegmentDistance(b0, a0, a1),
                              pointSegmentDistance(a1, b0, b1), pointSegmentDistance(a0, b0, b1)});
            }
            if (d <= best) {
                best = d;
                chosenA = i;
                chosenB = j;
            }
        }
    }
    if (chosenA < 0)
        return contact;
    contact.found = true;
    contact.firstLayerId = layer.id();
    contact.firstTraceId = a.id;
    contact.firstTerminal = segmentTerminal(chosenA);
    contact.secondLayerId = layer.id();
    contact.secondTraceId = b.id;
    contact.secondTerminal = segmentTerminal(chosenB);
    return contact;
}

ElectricalConnection makeTraceTraceConnection(const TraceTraceContact &contact) {
    QString firstLayer = contact.firstLayerId, firstTrace = contact.firstTraceId, firstTerminal = contact.firstTerminal;
    QString secondLayer = contact.secondLayerId, secondTrace = contact.secondTraceId,
            secondTerminal = contact.secondTerminal;
    const QString key1 = firstLayer + kKeySeparator + firstTrace;
    const QString key2 = secondLayer + kKeySeparator + secondTrace;
    if (key2 < key1 || (key2 == key1 && secondTerminal < firstTerminal)) {
        std::swap(firstLayer, secondLayer);
        std::swap(firstTrace, secondTrace);
        std::swap(firstTerminal, secondTerminal);
    }

    ElectricalConnection c;
    c.id = connectionIdFor(
        {kKindTraceTrace, firstLayer, firstTrace, firstTerminal, secondLayer, secondTrace, secondTerminal});
    c.kind = kKindTraceTrace;
    c.first_object_type = kObjectTrace;
    c.first_layer_id = firstLayer;
    c.first_object_id = firstTrace;
    c.first_terminal = firstTerminal;
    c.second_object_type = kObjectTrace;
    c.second_layer_id = secondLayer;
    c.second_object_id = secondTrace;
    c.second_terminal = secondTerminal;
    return c;
}

TraceTraceStats detectTraceTrace(CADProject &project, double tolerance, RebuildPass *pass) {
    TraceTraceStats stats;
    ConnectionCollector found;

    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const bool mapped = usesCalibratedPlane(layer);
        const ProjectImage plane = mapped ? calibratedPlaneLayer(layer) : layer;
        const QTransform matrix = layer.directionalCalibrationTransform();
        const double tol = tolerance >= 0.0 ? tolerance : defaultContactTolerance(plane);

        QList<Candidate> candidates;
        QList<QRectF> boxes;
        for (const CADTrace &trace : layer.traces()) {
            if (trace.unfinished || trace.id.isEmpty() || trace.points.size() < 2)
                continue;
            Candidate candidate;
            candidate.trace = mapped ? mapTraceToPlane(trace, matrix) : trace;
            const double grow = traceHalfWidthPx(plane, candidate.trace) + tol;
            candidate.grownBox = traceBoundingRect(candidate.trace).adjusted(-grow, -grow, grow, grow);
            boxes.append(candidate.grownBox);
            candidates.append(candidate);
        }
        stats.traces += qint32(candidates.size());

        const UniformGrid grid(boxes);
        for (int i = 0; i < candidates.size(); ++i) {
            const Candidate &ci = candidates.at(i);
            for (const int j : grid.candidates(ci.grownBox)) {
                if (j <= i)
                    continue;
                const Candidate &cj = candidates.at(j);
                if (!boxesShareArea(ci.grownBox, cj.grownBox))
                    continue;
                const CADTrace &a = ci.trace;
                const CADTrace &b = cj.trace;
                const TraceTraceContact ends[] = {
                    traceEndTouchesTrace(plane, a, kTerminalStart, tracePoint(a, 0), b, tol),
                    traceEndTouchesTrace(plane, a, kTerminalEnd, tracePoint(a, int(a.points.size()) - 1), b, tol),
                    traceEndTouchesTrace(plane, b, kTerminalStart, tracePoint(b, 0), a, tol),
                    traceEndTouchesTrace(plane, b, kTerminalEnd, tracePoint(b, int(b.points.size()) - 1), a, tol),
                };
                bool anyEnd = false;
                for (const TraceTraceContact &end : ends) {
                    if (!end.found)
                        continue;
                    anyEnd = true;
                    found.add(makeTraceTraceConnection(end));
                }
                if (anyEnd)
                    continue;
                const TraceTraceContact segments = traceSegmentContact(plane, a, b, tol);
                if (segments.found && found.add(makeTraceTraceConnection(segments)))
                    ++stats.segmentContacts;
            }
        }
    }

    stats.connections = qint32(found.size());
    const ConnectionReplacement replaced = replaceFoundConnections(project, pass, {kKindTraceTrace}, found.records());
    stats.networks = replaced.networks;
    stats.changed = replaced.changed;
    return stats;
}

} // namespace Electrical
