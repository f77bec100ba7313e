/*
 * Checks a project's connection records against its objects and reports loose trace ends,
 * unconnected pads, VIAs and copper areas, unjoined crossings and possible shorts. The records are
 * first gathered into lookups by object and terminal key, and contacts that involve no copper area
 * are merged into branches. The layers are then judged against these lookups; only the crossing
 * test compares the geometry of objects with each other. A set stop flag ends the work early with
 * a partly filled report, so a caller that passes one has to look at it before using the result.
 */
#include "electricalaudit.h"

#include "connectionmodel.h"
#include "contactgeometry.h"
#include "copperislands.h"
#include "copperlayerhelpers.h"
#include "objectidentity.h"
#include "smdpadtool.h"
#include "uniformgrid.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

// The audit below passes level 0 for a missing contact, 1 for a possible crossing or an ambiguous
// contact, and 2 for a possible short.
void ElectricalConnectivityAuditReport::addFinding(const QString &layerId, const QPointF &position, qint32 level,
                                                   ObjectKind objectType, const QString &objectId,
                                                   const QString &message) {
    findings.append(ElectricalAuditFinding{layerId, position, level, objectType, objectId, message});
}

namespace Electrical {

namespace {

double cross(const QPointF &a, const QPointF &b) {
    return a.x() * b.y() - a.y() * b.x();
}

double distance(const QPointF &a, const QPointF &b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Two segments meet in one point that lies on both; parallel and collinear segments never do.
bool segmentsCross(const QPointF &p1, const QPointF &p2, const QPointF &q1, const QPointF &q2, QPointF *at) {
    const QPointF r = p2 - p1;
    const QPointF s = q2 - q1;
    const double denominator = cross(r, s);
    // The denominator is zero for parallel segments and for a segment of zero length; coordinates
    // that are not finite are turned away here too.
    if (denominator == 0.0 || !std::isfinite(denominator))
        return false;
    const QPointF qp = q1 - p1;
    // Solves p1 + t*r = q1 + u*s. For (0,0)-(4,0) and (1,-1)-(1,3) the denominator is 16 and both
    // numerators are 4, so t = u = 0.25 and the point is (1,0).
    const double t = cross(qp, s) / denominator;
    const double u = cross(qp, r) / denominator;
    // The ends count as part of the segments, so segments that merely touch do meet; findCrossings
    // sorts out meetings near trace ends by distance. Written as a negation, the test also rejects
    // NaN.
    if (!(t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0))
        return false;
    *at = p1 + t * r;
    return true;
}

// What the connection list says, gathered once.
struct ConnectionFacts {
    QSet<QString> connectedObjects;
    // Holds start and end terminals only. A trace touched just along a segment is a connected
    // object, yet both its ends are still reported as dangling.
    QSet<QString> connectedTraceTerminals;
    // By the trace's object key; when several records name a network, the last one wins.
    QHash<QString, QString> traceNetworks;
    // The distinct objects touching each trace terminal. As a set, two records to the same object
    // count once.
    QHash<QString, QSet<QString>> terminalContacts;
    // By the key of an area or island, the objects other than copper areas that touch it.
    QHash<QString, QSet<QString>> areaContacts;
    // Contacts in which neither end is a copper area, entered in both directions as the branch
    // walk needs.
    QHash<QString, QSet<QString>> plainAdjacency;
    // Per layer, the object ids of its COPPER_AREA ends.
    QHash<QString, QSet<QString>> areaEndsByLayer;
};

// A null flag means the audit cannot be stopped. Relaxed order is enough because the flag is only
// polled and no other data is read on the strength of it.
bool stopped(const std::atomic_bool *stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

// How many records, traces or objects the audit goes through between two looks at its stop flag.
constexpr qsizetype kStopCheckEvery = 2048;

// When stopped it returns the facts gathered so far; runAudit looks at the flag again before it
// judges anything by them.
ConnectionFacts gatherFacts(const QList<ElectricalConnection> &connections, const std::atomic_bool *stop) {
    ConnectionFacts facts;
    qsizetype seen = 0;
    for (const ElectricalConnection &c : connections) {
        if (++seen % kStopCheckEvery == 0 && stopped(stop))
            return facts;
        const QString a = firstObjectKey(c);
        const QString b = secondObjectKey(c);
        const auto addEnd = [&](ObjectKind type, const QString &layer, const QString &object, const QString &terminal,
                                const QString &key) {
            facts.connectedObjects.insert(key);
            if (type == ObjectKind::Trace) {
                if (terminal == kTerminalStart || terminal == kTerminalEnd)
                    facts.connectedTraceTerminals.insert(traceTerminalKey(layer, object, terminal));
                if (!c.network_id.isEmpty())
                    facts.traceNetworks.insert(key, c.network_id);
            } else if (type == ObjectKind::CopperArea) {
                // The id may be the area's own or the key of one of its islands; copperAreaOfEnd
                // resolves it later.
                facts.areaEndsByLayer[layer].insert(object);
            }
        };
        addEnd(c.first.kind, c.first.layerId, c.first.objectId, c.first_terminal, a);
        addEnd(c.second.kind, c.second.layerId, c.second.objectId, c.second_terminal, b);
        // Two separate tests, since a trace-to-trace record adds a contact to a terminal of each
        // trace.
        if (c.first.kind == ObjectKind::Trace)
            facts.terminalContacts[traceTerminalKey(c.first.layerId, c.first.objectId, c.first_terminal)].insert(b);
        if (c.second.kind == ObjectKind::Trace)
            facts.terminalContacts[traceTerminalKey(c.second.layerId, c.second.objectId, c.second_terminal)].insert(a);
        const bool firstArea = c.first.kind == ObjectKind::CopperArea;
        const bool secondArea = c.second.kind == ObjectKind::CopperArea;
        // Area contacts are kept out of the plain adjacency on purpose: if they were in it, an
        // area would merge the very branches it joins and no short could show. Area-to-area
        // records enter neither map.
        if (firstArea != secondArea) {
            facts.areaContacts[firstArea ? a : b].insert(firstArea ? b : a);
        } else if (!firstArea) {
            facts.plainAdjacency[a].insert(b);
            facts.plainAdjacency[b].insert(a);
        }
    }
    return facts;
}

// A trace that takes part in the audit, with its points as tracePoint gives them.
struct AuditTrace {
    // Not owned: the trace has to outlive this entry.
    const CADTrace *trace = nullptr;
    QString key;
    // Empty when no record of the trace names a network.
    QString network;
    QPolygonF points;
};

// Pairs of traces of different networks (or none) whose segments cross away from all four ends. Every segment
// meets only the segments whose boxes meet its own; of a pair the first crossing in segment order counts.
void findCrossings(const ProjectImage &layer, const QList<AuditTrace> &traces, double tolerance,
                   ElectricalConnectivityAuditReport &report, const std::atomic_bool *stop) {
    // `boxes` and `segmentOwner` grow together, so a box index from the grid names its trace and
    // segment. If trace 0 has three points, its segments are 0 and 1 and trace 1 starts at 2.
    QList<QRectF> boxes;
    std::vector<std::pair<int, int>> segmentOwner; // trace, segment
    for (int t = 0; t < traces.size(); ++t) {
        const QPolygonF &points = traces.at(t).points;
        for (int i = 0; i + 1 < points.size(); ++i) {
            // A segment running left or up would otherwise give a rectangle of negative size.
            boxes.append(QRectF(points.at(i), points.at(i + 1)).normalized());
            segmentOwner.emplace_back(t, i);
        }
    }
    const UniformGrid grid(boxes);
    int first = 0; // index of the first segment of trace a
    for (int a = 0; a < traces.size(); ++a) {
        if ((a + 1) % kStopCheckEvery == 0 && stopped(stop))
            return;
        const AuditTrace &A = traces.at(a);
        const int segments = int(A.points.size()) - 1;
        // Ordered by trace index, so the findings come out in the same order whatever order the
        // grid returns its candidates in.
        QMap<int, QPointF> crossings; // trace b -> where it first crosses A
        for (int i = 0; i < segments; ++i) {
            for (const int k : grid.candidates(boxes.at(first + i))) {
                const auto [b, j] = segmentOwner[size_t(k)];
                // Taking only later traces tests each pair once and leaves out the trace's own
                // segments; a pair that already has a crossing needs no second one.
                if (b <= a || crossings.contains(b))
                    continue;
                const AuditTrace &B = traces.at(b);
                // Traces without a network are never taken as joined, even to each other.
                if (!A.network.isEmpty() && A.network == B.network)
                    continue;
                QPointF x;
                if (!segmentsCross(A.points.at(i), A.points.at(i + 1), B.points.at(j), B.points.at(j + 1), &x))
                    continue;
                // A meeting within the tolerance of any of the four ends is taken as a contact
                // there, not a crossing. It is not stored, so a later segment of the same pair can
                // still yield a finding.
                if (distance(x, A.points.first()) > tolerance && distance(x, A.points.last()) > tolerance &&
                    distance(x, B.points.first()) > tolerance && distance(x, B.points.last()) > tolerance)
                    crossings.insert(b, x);
            }
        }
        for (auto it = crossings.cbegin(); it != crossings.cend(); ++it) {
            ++report.possibleCrossings;
            report.addFinding(layer.id(), it.value(), 1, ObjectKind::Trace, A.trace->id,
                              QStringLiteral("Possible unjoined TRACE crossing"));
        }
        // Has to advance for every trace, with or without crossings, or the box lookups of the
        // following traces would use the wrong segments.
        first += segments;
    }
}

QPointF centreOfOutline(const CopperArea &area) {
    return CopperArea::outlinePolygon(area).boundingRect().normalized().center();
}

} // namespace

// gatherFacts stores terminals under this text and runAudit looks them up by it, so both must
// build it here.
QString traceTerminalKey(const QString &layerId, const QString &traceId, const QString &terminal) {
    return connectionObjectTypeText(ObjectKind::Trace) + kKeySeparator + layerId + kKeySeparator + traceId +
           kKeySeparator + terminal;
}

// A segment terminal gives the middle of its segment: for points (0,0), (10,0), (10,20), segment 1
// gives (10,10). An unknown terminal or an index out of range falls back to the first point, and a
// trace without points gives (0,0).
QPointF traceTerminalPoint(const CADTrace &trace, const QString &terminal) {
    const int count = int(trace.points.size());
    if (count == 0)
        return QPointF(0.0, 0.0);
    if (terminal == kTerminalStart)
        return tracePoint(trace, 0);
    if (terminal == kTerminalEnd)
        return tracePoint(trace, count - 1);
    if (terminal.startsWith(kTerminalSegmentPrefix)) {
        bool ok = false;
        const int i = terminal.mid(kTerminalSegmentPrefix.size()).toInt(&ok, 10);
        // `ok` is needed because a failed conversion returns 0, which would pass as segment 0.
        // Three points allow the indices 0 and 1.
        if (ok && i >= 0 && i + 1 < count)
            return (tracePoint(trace, i) + tracePoint(trace, i + 1)) / 2.0;
    }
    return tracePoint(trace, 0);
}

// Walks each connected group with an explicit stack, so a long chain does not deepen the call
// stack, and names every member by the group's smallest key. With contacts A-B, B-C and D-E, the
// keys A, B and C map to A, while D and E map to D. The adjacency must hold each contact in both
// directions, or a group could fall apart.
QHash<QString, QString> auditBranchComponents(const QHash<QString, QSet<QString>> &adjacency,
                                              const std::atomic_bool *stop) {
    QStringList keys = adjacency.keys();
    std::sort(keys.begin(), keys.end());
    QHash<QString, QString> representative;
    qsizetype started = 0;
    for (const QString &start : std::as_const(keys)) {
        if (representative.contains(start))
            continue;
        // Looked at only between groups, so every group in a partial result is complete.
        if (++started % kStopCheckEvery == 0 && stopped(stop))
            return representative;
        QStringList walk;
        QStringList stack{start};
        // The empty text marks a key as seen when it is pushed, which keeps it from being pushed
        // twice; the real name replaces it once the whole group is known.
        representative.insert(start, QString());
        while (!stack.isEmpty()) {
            const QString key = stack.takeLast();
            walk.append(key);
            QStringList neighbours = adjacency.value(key).values();
            std::sort(neighbours.begin(), neighbours.end());
            for (const QString &next : std::as_const(neighbours)) {
                if (!representative.contains(next)) {
                    representative.insert(next, QString());
                    stack.append(next);
                }
            }
        }
        const QString smallest = *std::min_element(walk.cbegin(), walk.cend());
        for (const QString &key : std::as_const(walk))
            representative[key] = smallest;
    }
    return representative;
}

// The id is tried as a whole first, so an area whose own id reads like an island key still
// resolves to itself. An id that leads to no area of the layer is returned unchanged.
QString copperAreaOfEnd(const QSet<QString> &layerAreaIds, const QString &objectId) {
    if (layerAreaIds.contains(objectId))
        return objectId;
    const QString area = areaIdOfIslandKey(objectId);
    return !area.isEmpty() && layerAreaIds.contains(area) ? area : objectId;
}

ElectricalConnectivityAuditReport runAudit(const CADProject &project, double tolerance, const std::atomic_bool *stop) {
    ElectricalConnectivityAuditReport report;
    const ConnectionFacts facts = gatherFacts(project.electricalConnections(), stop);
    // Partial facts must not be judged: objects whose records were not reached would be reported
    // as unconnected.
    if (stopped(stop))
        return report;
    const QHash<QString, QString> branches = auditBranchComponents(facts.plainAdjacency, stop);
    // An object without plain contacts is absent from the map and stands as a branch of its own.
    const auto branchOf = [&branches](const QString &key) { return branches.value(key, key); };

    for (const ProjectImage &layer : project.layers()) {
        if (stopped(stop))
            return report;
        if (!isCopperCadLayer(layer))
            continue;
        // A negative or NaN tolerance selects the layer's default. The value only serves the
        // crossing test; everything else on the layer relies on the recorded contacts.
        const double t = tolerance >= 0.0 ? tolerance : defaultContactTolerance(layer);
        const QString layerId = layer.id();

        QList<AuditTrace> traces;
        for (const CADTrace &trace : layer.traces()) {
            if ((traces.size() + 1) % kStopCheckEvery == 0 && stopped(stop))
                return report;
            // Requiring two points also guarantees that the first and last point used below exist
            // and that findCrossings has at least one segment per trace.
            if (trace.unfinished || trace.id.isEmpty() || trace.points.size() < 2)
                continue;
            ++report.finishedTraces;
            report.traceEnds += 2;
            const QString key = objectKey(ObjectKind::Trace, layerId, trace.id);
            traces.append(AuditTrace{&trace, key, facts.traceNetworks.value(key), tracePolygon(trace)});
            const QPolygonF &points = traces.last().points;
            if (!facts.connectedTraceTerminals.contains(traceTerminalKey(layerId, trace.id, kTerminalStart))) {
                ++report.unconnectedTraceEnds;
                report.addFinding(layerId, points.first(), 0, ObjectKind::Trace, trace.id,
                                  QStringLiteral("Dangling TRACE start"));
            }
            if (!facts.connectedTraceTerminals.contains(traceTerminalKey(layerId, trace.id, kTerminalEnd))) {
                ++report.unconnectedTraceEnds;
                report.addFinding(layerId, points.last(), 0, ObjectKind::Trace, trace.id,
                                  QStringLiteral("Dangling TRACE end"));
            }
            for (const QString &terminal : {kTerminalStart, kTerminalEnd}) {
                // Counts distinct objects, not records, so several contacts with one object are
                // not ambiguous.
                const qsizetype objects =
                    facts.terminalContacts.value(traceTerminalKey(layerId, trace.id, terminal)).size();
                if (objects >= 2) {
                    ++report.ambiguousContacts;
                    report.addFinding(layerId, traceTerminalPoint(trace, terminal), 1, ObjectKind::Trace, trace.id,
                                      QStringLiteral("Ambiguous contact: %1 copper objects").arg(objects));
                }
            }
        }

        for (const CADPad &pad : layer.pads()) {
            if (pad.id.isEmpty() || facts.connectedObjects.contains(objectKey(ObjectKind::Pad, layerId, pad.id)))
                continue;
            ++report.unconnectedPads;
            report.addFinding(layerId, padBoundingRect(layer, pad).center(), 0, ObjectKind::Pad, pad.id,
                              QStringLiteral("Unconnected PAD"));
        }

        for (const CADVia &via : layer.vias()) {
            if (via.id.isEmpty() && via.inter_layer_link_id.isEmpty())
                continue;
            // A VIA can be recorded under its own id on this layer, or under its link id with an
            // empty layer. A record of the second form makes every VIA sharing that link id count
            // as connected, on whichever layer it lies.
            const bool connected =
                facts.connectedObjects.contains(objectKey(ObjectKind::Via, layerId, via.id)) ||
                (!via.inter_layer_link_id.isEmpty() &&
                 facts.connectedObjects.contains(objectKey(ObjectKind::Via, QString(), via.inter_layer_link_id)));
            if (connected)
                continue;
            ++report.unconnectedVias;
            report.addFinding(layerId, via.precise_image_center ? *via.precise_image_center : QPointF(via.center), 0,
                              ObjectKind::Via, via.id, QStringLiteral("Unconnected VIA"));
        }

        // Copper areas. An area split into islands is named by its island keys: it is connected when any
        // island is, and each island's contacts are judged on their own.
        QSet<QString> areaIds;
        for (const CopperArea &area : layer.copperAreas())
            areaIds.insert(area.id);
        QHash<QString, QStringList> endsOfArea; // area id -> the COPPER_AREA end ids naming it, sorted
        // An end whose area is no longer on the layer stays under its own id, where no area looks
        // it up.
        for (const QString &end : facts.areaEndsByLayer.value(layerId))
            endsOfArea[copperAreaOfEnd(areaIds, end)].append(end);
        for (const CopperArea &area : layer.copperAreas()) {
            if (stopped(stop))
                return report;
            if (area.copper_void || area.id.isEmpty() || !area.isValid())
                continue;
            const QPointF centre = QPointF(area.boundingRect().center());
            QStringList ends = endsOfArea.value(area.id);
            std::sort(ends.begin(), ends.end());
            // Any record naming the area or one of its islands will do, including a contact with
            // another copper area.
            if (ends.isEmpty()) {
                ++report.unconnectedCopperAreas;
                report.addFinding(layerId, centre, 0, ObjectKind::CopperArea, area.id,
                                  QStringLiteral("Copper area has no electrical contact"));
            }
            // Split only once an island turns out to join branches, and then at most once per
            // area, since most of the checks need no geometry.
            std::optional<KeyedPathList> islands;
            for (const QString &end : std::as_const(ends)) {
                QSet<QString> joined;
                // Replaces each touching object by its branch. If traces T1 and T2 touch each
                // other and pad P stands apart, the contacts T1, T2 and P give two branches and
                // thus a possible short; T1 and T2 alone give one and are passed over.
                for (const QString &other : facts.areaContacts.value(objectKey(ObjectKind::CopperArea, layerId, end)))
                    joined.insert(branchOf(other));
                if (joined.size() < 2)
                    continue;
                // The finding sits on the island that joins the branches.
                QPointF where = centre;
                // An end that is the area's own id refers to the whole area and keeps its centre,
                // as does an island key the split does not yield.
                if (end != area.id) {
                    if (!islands)
                        islands = splitCopperIslands(area);
                    for (const KeyedPath &island : std::as_const(*islands)) {
                        if (island.key == end)
                            where = island.path.boundingRect().center();
                    }
                }
                ++report.possibleShorts;
                report.addFinding(layerId, where, 2, ObjectKind::CopperArea, area.id,
                                  QStringLiteral("Copper area joins %1 independent branches").arg(joined.size()));
            }
        }

        findCrossings(layer, traces, t, report, stop);
    }

    // Catches a stop during the last layer, where findCrossings returns early and no further pass
    // of the loop looks at the flag.
    if (stopped(stop))
        return report;
    for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances()) {
        const ProjectImage *layer = project.findLayer(instance.layer_id);
        // A footprint on a CAD layer without copper (silkscreen, outline, mask) has no pads that conduct.
        if (layer && layer->layerKind() == QLatin1String("CAD") && !isCopperCadLayer(*layer))
            continue;
        for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
            const QString padId = makeComponentPadId(instance.id, pad.id);
            if (facts.connectedObjects.contains(objectKey(ObjectKind::ComponentPad, instance.layer_id, padId)))
                continue;
            ++report.unconnectedFootprintPads;
            // The pad is already counted, but without a layer and a positive scale its position in
            // pixels cannot be worked out. The count can therefore exceed the number of findings.
            if (!layer || !(layer->millimetersPerPixel() > 0.0))
                continue;
            report.addFinding(layer->id(), layer->mapMillimetersToPixel(mapFootprintPadCenterToBoard(instance, pad)), 0,
                              ObjectKind::ComponentPad, padId, QStringLiteral("Unconnected footprint PAD"));
        }
    }

    // Goes over all layers again, including those skipped above for lacking copper, to pass on the
    // fill messages of areas with contact rules.
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (!area.has_copper_contact_rules)
                continue;
            QStringList texts;
            if (!area.fill_error.isEmpty())
                texts.append(area.fill_error);
            texts.append(area.fill_warnings);
            for (const QString &text : std::as_const(texts)) {
                // The wording of the message decides its class: "conflict" in any letter case, or
                // "crosses passage" in exactly this case, counts as a possible short, and any
                // other text as an ambiguous contact. Rewording fill messages therefore changes
                // the counts. They add to the same totals as the checks above, so one area can be
                // counted more than once.
                const bool conflict = text.contains(QStringLiteral("conflict"), Qt::CaseInsensitive) ||
                                      text.contains(QStringLiteral("crosses passage"));
                if (conflict)
                    ++report.possibleShorts;
                else
                    ++report.ambiguousContacts;
                report.addFinding(layer.id(), centreOfOutline(area), conflict ? 2 : 1, ObjectKind::CopperArea, area.id,
                                  text);
            }
        }
    }
    return report;
}

} // namespace Electrical
