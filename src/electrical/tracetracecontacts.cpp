#include "tracetracecontacts.h"

#include "connectionmodel.h"
#include "contactgeometry.h"
#include "contactplane.h"
#include "copperlayerhelpers.h"
#include "detectorscans.h"
#include "rebuildpass.h"
#include "tracesegmentindex.h"
#include "uniformgrid.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace Electrical {

namespace {

// The distance when it may be within the reach; infinity when it cannot be. hypot is never below the larger of
// |dx| and |dy|, so a point farther than the reach along either axis is out of it without the root.
double distanceIfWithin(const QPointF &a, const QPointF &b, double reach) {
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    if (std::abs(dx) > reach || std::abs(dy) > reach)
        return std::numeric_limits<double>::infinity();
    return std::hypot(dx, dy);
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

} // namespace

namespace {

// A trace as the pair searches see it: its points (as tracePoint gives them) and, for a long trace, the index of
// its segments (null: every segment is searched).
struct TraceSide {
    const CADTrace &trace;
    const QPolygonF &points;
    const TraceSegmentIndex *segments = nullptr;
};

QString pointTerminal(const TraceSide &side, const QPointF &point, double reach, UniformGrid::Scratch &scratch) {
    const QPolygonF &points = side.points;
    const int count = int(points.size());
    if (count < 1)
        return QString();
    // An end out of reach counts as infinitely far: it is taken only within the reach, where both compare as before.
    const double toStart = distanceIfWithin(point, points.first(), reach);
    const double toEnd = distanceIfWithin(point, points.last(), reach);
    if (toStart <= reach && toStart <= toEnd)
        return kTerminalStart;
    if (toEnd <= reach)
        return kTerminalEnd;

    int nearest = -1;
    double nearestDistance = std::numeric_limits<double>::infinity();
    visitSegmentsNear(side.segments, count - 1, segmentSearchBox(QRectF(point, point), reach), scratch, [&](int i) {
        const double d = pointSegmentDistance(point, points.at(i), points.at(i + 1));
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = i;
        }
    });
    if (nearest >= 0 && nearestDistance <= reach)
        return segmentTerminal(nearest);
    return QString();
}

TraceTraceContact endTouches(const ProjectImage &layer, const TraceSide &a, const QString &terminalOfA,
                             const QPointF &endPoint, const TraceSide &b, double tolerance,
                             UniformGrid::Scratch &scratch) {
    TraceTraceContact contact;
    const QString terminal = pointTerminal(b, endPoint, pairReach(layer, a.trace, b.trace, tolerance), scratch);
    if (terminal.isEmpty())
        return contact;
    contact.found = true;
    contact.firstLayerId = layer.id();
    contact.firstTraceId = a.trace.id;
    contact.firstTerminal = terminalOfA;
    contact.secondLayerId = layer.id();
    contact.secondTraceId = b.trace.id;
    contact.secondTerminal = terminal;
    return contact;
}

// The pairs of segments are tried in the order of the plain double loop over all of them; with an index only
// the pairs whose boxes come within the reach, which are the only ones that can be taken.
TraceTraceContact segmentContact(const ProjectImage &layer, const TraceSide &a, const TraceSide &b, double tolerance,
                                 UniformGrid::Scratch &scratch) {
    TraceTraceContact contact;
    const QPolygonF &pa = a.points;
    const QPolygonF &pb = b.points;
    if (pa.size() < 2 || pb.size() < 2)
        return contact;
    const double reach = pairReach(layer, a.trace, b.trace, tolerance);
    double best = reach;
    int chosenA = -1;
    int chosenB = -1;
    const auto tryPair = [&](int i, int j) {
        const QPointF &a0 = pa.at(i);
        const QPointF &a1 = pa.at(i + 1);
        const QPointF &b0 = pb.at(j);
        const QPointF &b1 = pb.at(j + 1);
        double d = 0.0;
        if (QLineF(a0, a1).intersects(QLineF(b0, b1), nullptr) != QLineF::BoundedIntersection) {
            d = std::min({pointSegmentDistance(b1, a0, a1), pointSegmentDistance(b0, a0, a1),
                          pointSegmentDistance(a1, b0, b1), pointSegmentDistance(a0, b0, b1)});
        }
        if (d <= best) {
            best = d;
            chosenA = i;
            chosenB = j;
        }
    };
    const int na = int(pa.size() - 1);
    const int nb = int(pb.size() - 1);
    if (!a.segments && !b.segments) {
        for (int i = 0; i < na; ++i) {
            for (int j = 0; j < nb; ++j)
                tryPair(i, j);
        }
    } else if (b.segments && (!a.segments || na <= nb)) {
        for (int i = 0; i < na; ++i)
            b.segments->visitNear(segmentSearchBox(segmentBox(pa.at(i), pa.at(i + 1)), reach), scratch,
                                  [&](int j) { tryPair(i, j); });
    } else {
        std::vector<std::pair<int, int>> pairs;
        for (int j = 0; j < nb; ++j)
            a.segments->visitNear(segmentSearchBox(segmentBox(pb.at(j), pb.at(j + 1)), reach), scratch,
                                  [&](int i) { pairs.emplace_back(i, j); });
        std::sort(pairs.begin(), pairs.end());
        for (const auto &[i, j] : pairs)
            tryPair(i, j);
    }
    if (chosenA < 0)
        return contact;
    contact.found = true;
    contact.firstLayerId = layer.id();
    contact.firstTraceId = a.trace.id;
    contact.firstTerminal = segmentTerminal(chosenA);
    contact.secondLayerId = layer.id();
    contact.secondTraceId = b.trace.id;
    contact.secondTerminal = segmentTerminal(chosenB);
    return contact;
}

} // namespace

QString tracePointTerminal(const CADTrace &trace, const QPointF &point, double reach) {
    UniformGrid::Scratch scratch;
    const QPolygonF points = tracePolygon(trace);
    return pointTerminal({trace, points, nullptr}, point, reach, scratch);
}

TraceTraceContact traceEndTouchesTrace(const ProjectImage &layer, const CADTrace &a, const QString &terminalOfA,
                                       const QPointF &endPoint, const CADTrace &b, double tolerance) {
    UniformGrid::Scratch scratch;
    const QPolygonF pa = tracePolygon(a);
    const QPolygonF pb = tracePolygon(b);
    return endTouches(layer, {a, pa, nullptr}, terminalOfA, endPoint, {b, pb, nullptr}, tolerance, scratch);
}

TraceTraceContact traceSegmentContact(const ProjectImage &layer, const CADTrace &a, const CADTrace &b,
                                      double tolerance) {
    UniformGrid::Scratch scratch;
    const QPolygonF pa = tracePolygon(a);
    const QPolygonF pb = tracePolygon(b);
    return segmentContact(layer, {a, pa, nullptr}, {b, pb, nullptr}, tolerance, scratch);
}

namespace {

// The order of a + U+001F + b against c + U+001F + d, code unit by code unit as QString compares, without joining.
int compareJoinedKeys(QStringView a, QStringView b, QStringView c, QStringView d) {
    const qsizetype left = a.size() + 1 + b.size(), right = c.size() + 1 + d.size();
    const auto at = [](QStringView x, QStringView y, qsizetype i) {
        return i < x.size()    ? x.at(i).unicode()
               : i == x.size() ? kKeySeparator.unicode()
                               : y.at(i - x.size() - 1).unicode();
    };
    const qsizetype common = std::min(left, right);
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t p = at(a, b, i), q = at(c, d, i);
        if (p != q)
            return p < q ? -1 : 1;
    }
    return left == right ? 0 : left < right ? -1 : 1;
}

} // namespace

ElectricalConnection makeTraceTraceConnection(const TraceTraceContact &contact) {
    // The end whose layer id, U+001F and trace id come first goes first; of one trace, the smaller terminal.
    const int order =
        compareJoinedKeys(contact.secondLayerId, contact.secondTraceId, contact.firstLayerId, contact.firstTraceId);
    const bool swapped = order < 0 || (order == 0 && contact.secondTerminal < contact.firstTerminal);
    const QString &firstLayer = swapped ? contact.secondLayerId : contact.firstLayerId;
    const QString &firstTrace = swapped ? contact.secondTraceId : contact.firstTraceId;
    const QString &firstTerminal = swapped ? contact.secondTerminal : contact.firstTerminal;
    const QString &secondLayer = swapped ? contact.firstLayerId : contact.secondLayerId;
    const QString &secondTrace = swapped ? contact.firstTraceId : contact.secondTraceId;
    const QString &secondTerminal = swapped ? contact.firstTerminal : contact.secondTerminal;

    ElectricalConnection c;
    c.id = connectionIdFor({connectionKindText(ConnectionKind::TraceTrace), firstLayer, firstTrace, firstTerminal,
                            secondLayer, secondTrace, secondTerminal});
    c.kind = ConnectionKind::TraceTrace;
    c.first.kind = ObjectKind::Trace;
    c.first.layerId = firstLayer;
    c.first.objectId = firstTrace;
    c.first_terminal = firstTerminal;
    c.second.kind = ObjectKind::Trace;
    c.second.layerId = secondLayer;
    c.second.objectId = secondTrace;
    c.second_terminal = secondTerminal;
    return c;
}

namespace {

// The two contacts join the same ends, in either order (one record).
bool sameContactEnds(const TraceTraceContact &a, const TraceTraceContact &b) {
    const auto end = [](const QString &layer, const QString &trace, const QString &terminal, const QString &layer2,
                        const QString &trace2, const QString &terminal2) {
        return layer == layer2 && trace == trace2 && terminal == terminal2;
    };
    return (end(a.firstLayerId, a.firstTraceId, a.firstTerminal, b.firstLayerId, b.firstTraceId, b.firstTerminal) &&
            end(a.secondLayerId, a.secondTraceId, a.secondTerminal, b.secondLayerId, b.secondTraceId,
                b.secondTerminal)) ||
           (end(a.firstLayerId, a.firstTraceId, a.firstTerminal, b.secondLayerId, b.secondTraceId, b.secondTerminal) &&
            end(a.secondLayerId, a.secondTraceId, a.secondTerminal, b.firstLayerId, b.firstTraceId, b.firstTerminal));
}

// Pairs of traces are found through a grid of their segments, each segment's box grown like its trace's box, so
// that a long trace is paired only with the traces near one of its segments. A pair is then taken exactly when
// the plain loop takes it: the grown boxes of the two whole traces share an area.
class TraceTraceScan : public LayerScan {
public:
    TraceTraceScan(const ProjectImage &layer, const ScanInputs &inputs)
        : m_mapped(usesCalibratedPlane(layer)), m_plane(m_mapped ? calibratedPlaneLayer(layer) : layer) {
        const QTransform matrix = layer.directionalCalibrationTransform();
        m_tol = inputs.tolerance >= 0.0 ? inputs.tolerance : defaultContactTolerance(m_plane);
        // Every list gets its room at once: a large layer's candidates would otherwise sit in up to twice theirs.
        const auto usable = [](const CADTrace &trace) {
            return !trace.unfinished && !trace.id.isEmpty() && trace.points.size() >= 2;
        };
        qsizetype traces = 0, segments = 0;
        for (const CADTrace &trace : layer.traces()) {
            if (usable(trace)) {
                ++traces;
                segments += trace.points.size() - 1;
            }
        }
        m_candidates.reserve(traces);
        m_traceOfSegment.reserve(size_t(segments));
        if (m_mapped)
            m_mappedTraces.reserve(size_t(traces));
        QList<QRectF> segmentBoxes;
        segmentBoxes.reserve(segments);
        // The plane's own trace list is the layer's: a candidate points into it, or, in a calibrated plane, at its
        // mapped copy (the room of m_mappedTraces was given above, so the copies stay where they are).
        for (const CADTrace &trace : std::as_const(m_plane).traces()) {
            if (!usable(trace))
                continue;
            Candidate candidate;
            if (m_mapped)
                m_mappedTraces.push_back(mapTraceToPlane(trace, matrix));
            candidate.trace = m_mapped ? &m_mappedTraces.back() : &trace;
            const double grow = traceHalfWidthPx(m_plane, *candidate.trace) + m_tol;
            candidate.grownBox = traceBoundingRect(*candidate.trace).adjusted(-grow, -grow, grow, grow);
            candidate.points = tracePolygon(*candidate.trace);
            if (candidate.points.size() - 1 > TraceSegmentIndex::kIndexedSegments)
                candidate.segments = std::make_shared<const TraceSegmentIndex>(candidate.points);
            const QPolygonF &points = candidate.points;
            const int index = int(m_candidates.size());
            candidate.segmentBoxes.reserve(points.size() - 1);
            for (int s = 0; s + 1 < points.size(); ++s) {
                const QRectF box = pointsBox(QPolygonF{points.at(s), points.at(s + 1)});
                const double reach = grow + gridSearchSlack(box);
                candidate.segmentBoxes.append(box.adjusted(-reach, -reach, reach, reach));
                segmentBoxes.append(candidate.segmentBoxes.last());
                m_traceOfSegment.push_back(index);
            }
            m_candidates.append(candidate);
        }
        m_grid.emplace(segmentBoxes);
    }

    int probeCount() const override { return int(m_candidates.size()); }
    int traceCount() const { return int(m_candidates.size()); }

    void run(int begin, int end, FoundRecords &found) const override {
        UniformGrid::Scratch scratch;
        UniformGrid::Scratch segmentScratch;
        std::vector<int> partners;
        for (int i = begin; i < end; ++i) {
            const Candidate &ci = m_candidates.at(i);
            partners.clear();
            for (const QRectF &box : ci.segmentBoxes) {
                for (const int s : m_grid->candidates(box, scratch)) {
                    const int j = m_traceOfSegment[size_t(s)];
                    if (j > i)
                        partners.push_back(j);
                }
            }
            std::sort(partners.begin(), partners.end());
            partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
            for (const int j : partners) {
                const Candidate &cj = m_candidates.at(j);
                if (!boxesShareArea(ci.grownBox, cj.grownBox))
                    continue;
                const TraceSide a{*ci.trace, ci.points, ci.segments.get()};
                const TraceSide b{*cj.trace, cj.points, cj.segments.get()};
                const TraceTraceContact ends[] = {
                    endTouches(m_plane, a, kTerminalStart, a.points.first(), b, m_tol, segmentScratch),
                    endTouches(m_plane, a, kTerminalEnd, a.points.last(), b, m_tol, segmentScratch),
                    endTouches(m_plane, b, kTerminalStart, b.points.first(), a, m_tol, segmentScratch),
                    endTouches(m_plane, b, kTerminalEnd, b.points.last(), a, m_tol, segmentScratch),
                };
                bool anyEnd = false;
                for (size_t e = 0; e < std::size(ends); ++e) {
                    const TraceTraceContact &contact = ends[e];
                    if (!contact.found)
                        continue;
                    anyEnd = true;
                    // Two traces drawn end to end meet twice, from either end: the second finding is the same
                    // record, which the collection drops by its id; it is not built again.
                    const bool seen = std::any_of(ends, ends + e, [&contact](const TraceTraceContact &earlier) {
                        return earlier.found && sameContactEnds(earlier, contact);
                    });
                    if (!seen)
                        found.records.append(makeTraceTraceConnection(contact));
                }
                if (anyEnd)
                    continue;
                const TraceTraceContact segments = segmentContact(m_plane, a, b, m_tol, segmentScratch);
                if (segments.found)
                    found.records.append(makeTraceTraceConnection(segments));
            }
        }
    }

private:
    struct Candidate {
        const CADTrace *trace = nullptr; // in the contact plane: of m_plane's list, or of m_mappedTraces
        QPolygonF points;
        std::shared_ptr<const TraceSegmentIndex> segments; // for a long trace
        QRectF grownBox;
        QList<QRectF> segmentBoxes;
    };
    bool m_mapped;
    ProjectImage m_plane;
    double m_tol = 0.0;
    std::vector<CADTrace> m_mappedTraces;
    QList<Candidate> m_candidates;
    std::vector<int> m_traceOfSegment;
    std::optional<UniformGrid> m_grid;
};

} // namespace

bool isSegmentToSegmentRecord(const ElectricalConnection &record) {
    return record.kind == ConnectionKind::TraceTrace && record.first_terminal.startsWith(kTerminalSegmentPrefix) &&
           record.second_terminal.startsWith(kTerminalSegmentPrefix);
}

std::unique_ptr<LayerScan> traceTraceScan(const ProjectImage &layer, const ScanInputs &inputs) {
    if (!isCopperCadLayer(layer))
        return nullptr;
    return std::make_unique<TraceTraceScan>(layer, inputs);
}

TraceTraceStats detectTraceTrace(CADProject &project, double tolerance, RebuildPass *pass) {
    TraceTraceStats stats;
    ConnectionCollector found;
    ScanInputs inputs;
    inputs.tolerance = tolerance;
    for (const ProjectImage &layer : std::as_const(project).layers()) {
        const std::unique_ptr<LayerScan> scan = traceTraceScan(layer, inputs);
        if (!scan)
            continue;
        stats.traces += qint32(scan->probeCount());
        FoundRecords records;
        scan->run(0, scan->probeCount(), records);
        collectFound(std::move(records), found, nullptr, [&stats](const ElectricalConnection &record) {
            if (isSegmentToSegmentRecord(record))
                ++stats.segmentContacts;
        });
    }

    stats.connections = qint32(found.size());
    const ConnectionReplacement replaced =
        replaceFoundConnections(project, pass, {ConnectionKind::TraceTrace}, found.records());
    stats.networks = replaced.networks;
    stats.changed = replaced.changed;
    return stats;
}

} // namespace Electrical
