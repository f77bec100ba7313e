/*
 * Runs the electrical audit on small hand-built boards and compares its report with exact expected
 * text and counts. The tests describe contacts as pairs of ends, turn them into connection
 * records, give those records networks and store them in a project, which then goes to runAudit.
 * Networks have to be assigned before the audit, because its crossing search skips traces that
 * share one. One larger generated board gets its contacts from detectTraceVia instead, and its
 * crossings are checked against a brute-force search written out in the test.
 */
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "copperislands.h"
#include "electricalaudit.h"
#include "electricalfixtures.h"
#include "electricalrebuild.h"
#include "generatedboard.h"
#include "networks.h"
#include "objectidentity.h"

#include <QtTest>

#include <cmath>

using namespace Electrical;
using fixtures::box;
using fixtures::trace;

namespace {

// One side of a contact. Leaving out the last value in a brace list gives the terminal BODY, which
// the tests use for pads, vias and areas; trace ends name START, END or SEGMENT:n.
struct End {
    ObjectKind type;
    QString layer;
    QString id;
    QString terminal = QStringLiteral("BODY");
};

// The id is made from the same eight values that fill the two ends, so records that differ only in
// a terminal, like the two for VIA k in traceEnds(), are still given different id inputs. Swapping
// a and b changes the order of those inputs too.
ElectricalConnection joint(const End &a, const End &b) {
    ElectricalConnection c;
    c.kind = ConnectionKind::Foreign;
    c.foreign_texts = {QStringLiteral("TEST"), connectionObjectTypeText(a.type), connectionObjectTypeText(b.type)};
    c.first.kind = a.type;
    c.first.layerId = a.layer;
    c.first.objectId = a.id;
    c.first_terminal = a.terminal;
    c.second.kind = b.type;
    c.second.layerId = b.layer;
    c.second.objectId = b.id;
    c.second_terminal = b.terminal;
    c.id = connectionIdFor({connectionObjectTypeText(a.type), a.layer, a.id, a.terminal,
                            connectionObjectTypeText(b.type), b.layer, b.id, b.terminal});
    return c;
}

// Works on a copy because assignNetworks writes into the list it is given. Storing the list before
// that call would leave the project without the networks that crossings() depends on.
void storeConnections(CADProject &project, const QList<ElectricalConnection> &connections) {
    QList<ElectricalConnection> list = connections;
    assignNetworks(list);
    project.setElectricalConnections(list);
}

// The layer is fixed to L1, the same id cadLayer() below uses. A trace placed on a layer with
// another id would not be matched by these ends.
End traceEnd(const QString &id, const QString &terminal) {
    return {ObjectKind::Trace, QStringLiteral("L1"), id, terminal};
}

// Flattens each finding to one line, such as "0 PAD/p/L1 (5, 10) Unconnected PAD", so that a
// single comparison covers level, object, position, text and order. Each arg() call fills the
// lowest placeholders still open, so the calls must stay in this order.
QStringList findings(const ElectricalConnectivityAuditReport &report) {
    QStringList lines;
    for (const ElectricalAuditFinding &f : report.findings)
        lines.append(QStringLiteral("%1 %2/%3/%4 (%5, %6) %7")
                         .arg(f.level)
                         .arg(connectionObjectTypeText(f.objectType), f.objectId, f.layerId)
                         .arg(f.position.x())
                         .arg(f.position.y())
                         .arg(f.message));
    return lines;
}

// Ten counters, matching the ten zeros emptyProject() expects. A counter added here needs that
// number raised as well.
QList<int> counters(const ElectricalConnectivityAuditReport &r) {
    return {r.finishedTraces,           r.traceEnds,        r.unconnectedTraceEnds,   r.unconnectedPads,
            r.unconnectedFootprintPads, r.unconnectedVias,  r.unconnectedCopperAreas, r.ambiguousContacts,
            r.possibleShorts,           r.possibleCrossings};
}

ProjectImage cadLayer(const QList<CADTrace> &traces) {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    layer.setTraces(traces);
    return layer;
}

} // namespace

class AuditTest : public QObject {
    Q_OBJECT

private slots:
    void emptyProject();
    void traceEnds();
    void padsAndVias();
    void branchesOfAnArea();
    void splitAreaIsJudgedByItsIslands();
    void crossings_data();
    void crossings();
    void crossingsMatchThePlainLoop();
    void footprintPads();
    void fillIssues();
    void helpers();
};

void AuditTest::emptyProject() {
    // A negative tolerance asks the audit to use its own default for each layer;
    // crossingsMatchThePlainLoop() relies on this when it takes defaultContactTolerance() for the
    // same run.
    const ElectricalConnectivityAuditReport report = runAudit(CADProject(), -1.0);
    QCOMPARE(counters(report), QList<int>(10, 0));
    QVERIFY(report.findings.isEmpty());
}

void AuditTest::traceEnds() {
    // Three of the six traces are there to be left out: this unfinished one, one with an empty id
    // and one with a single point.
    CADTrace unfinished = trace("u", {{0, 50}, {10, 50}});
    unfinished.unfinished = true;
    CADTrace offset = trace("free", {{0, 100}, {40, 100}});
    // Findings must include this shift: the start (0, 100) is reported at (2, 103) and the end
    // (40, 100) at (42, 103).
    offset.placement_offset_px = QPointF(2, 3);
    CADProject project =
        fixtures::projectWith({cadLayer({trace("a", {{0, 0}, {100, 0}}), trace("b", {{50, 0}, {50, 60}}), unfinished,
                                         trace("", {{0, 0}, {5, 5}}), trace("one", {{1, 1}}), offset})});
    // b's START lies on a's second half: a TRACE_TRACE contact of an end with a segment; a's START touches the
    // same VIA twice and a pad; a's END touches the same VIA through two records.
    const End via{ObjectKind::Via, QStringLiteral("L1"), QStringLiteral("v")};
    // Contacts are counted by distinct object, not by record. The start of a meets VIA v and PAD
    // p, which makes two objects and an ambiguous contact; its end meets VIA k in two records that
    // differ only in terminal, which is one object and gives no finding.
    storeConnections(
        project, {joint(traceEnd("b", "START"), traceEnd("a", "SEGMENT:0")), joint(traceEnd("a", "START"), via),
                  joint(traceEnd("a", "START"), {ObjectKind::Pad, QStringLiteral("L1"), QStringLiteral("p")}),
                  joint(traceEnd("a", "END"), {ObjectKind::Via, QString(), QStringLiteral("k")}),
                  joint(traceEnd("a", "END"), {ObjectKind::Via, QString(), QStringLiteral("k"), QStringLiteral("X")})});
    const ElectricalConnectivityAuditReport report = runAudit(project, -1.0);
    // Traces a, b and free remain, and each brings two ends, hence six.
    QCOMPARE(report.finishedTraces, 3);
    QCOMPARE(report.traceEnds, 6);
    QCOMPARE(findings(report),
             (QStringList{"1 TRACE/a/L1 (0, 0) Ambiguous contact: 2 copper objects",
                          "0 TRACE/b/L1 (50, 60) Dangling TRACE end", "0 TRACE/free/L1 (2, 103) Dangling TRACE start",
                          "0 TRACE/free/L1 (42, 103) Dangling TRACE end"}));
    // The end of b and both ends of free. The start of b is not among them, since touching the
    // middle of another trace is enough to connect an end.
    QCOMPARE(report.unconnectedTraceEnds, 3);
    QCOMPARE(report.ambiguousContacts, 1);
}

void AuditTest::padsAndVias() {
    ProjectImage layer = cadLayer({});
    // The expected position of p is the exact middle of 10 by 20, (5, 10). QRect::center() works
    // on whole pixels and would give (4, 9). The pad with the empty id must produce no finding.
    layer.setPads({fixtures::pad("p", QRect(0, 0, 10, 20)), fixtures::pad("q", QRect(30, 0, 10, 10)),
                   fixtures::pad("", QRect(60, 0, 10, 10))});
    // A via can be reached in two ways: by its own id on its layer, or by its link key with an
    // empty layer. The via byLink carries the key k and is found the second way; lonely carries m,
    // which no connection names.
    layer.setVias({fixtures::via("byId", QPointF(100, 0), 3), fixtures::via("byLink", QPointF(120, 0), 3, "k"),
                   fixtures::via("lonely", QPointF(140.5, 2.5), 3, "m"), fixtures::via("", QPointF(160, 0), 3)});
    CADProject project = fixtures::projectWith({layer});
    // No trace t exists in this project. A pad or via counts as connected because a record names
    // it, whether or not the object at the other end is present.
    const End t = traceEnd("t", "START");
    storeConnections(project, {joint(t, {ObjectKind::Pad, QStringLiteral("L1"), QStringLiteral("q")}),
                               joint(t, {ObjectKind::Via, QStringLiteral("L1"), QStringLiteral("byId")}),
                               joint(t, {ObjectKind::Via, QString(), QStringLiteral("k")})});
    const ElectricalConnectivityAuditReport report = runAudit(project, -1.0);
    QCOMPARE(findings(report),
             (QStringList{"0 PAD/p/L1 (5, 10) Unconnected PAD", "0 VIA/lonely/L1 (140.5, 2.5) Unconnected VIA"}));
    QCOMPARE(report.unconnectedPads, 1);
    QCOMPARE(report.unconnectedVias, 1);
}

void AuditTest::branchesOfAnArea() {
    ProjectImage layer = cadLayer({});
    layer.setCopperAreas({fixtures::copperArea(QStringLiteral("a"), {box(0, 0, 100, 40)}),
                          fixtures::copperArea(QStringLiteral("b"), {box(0, 100, 100, 40)}),
                          fixtures::copperArea(QStringLiteral("lonely"), {box(200, 0, 10, 10)})});
    CADProject project = fixtures::projectWith({layer});
    const End a{ObjectKind::CopperArea, QStringLiteral("L1"), QStringLiteral("a")};
    const End b{ObjectKind::CopperArea, QStringLiteral("L1"), QStringLiteral("b")};
    // The path that makes one branch of area b runs from the end of t3 to its start, over the VIA,
    // to the start of t4 and on to its end. No record joins the two ends of a trace, so the audit
    // has to do that itself, and the way through b must not count.
    const End via{ObjectKind::Via, QString(), QStringLiteral("k")};
    // Area a touches t1 and t2, which nothing else joins: two independent branches. Area b touches t3 and t4,
    // both on one VIA: one branch.
    storeConnections(project, {joint(a, traceEnd("t1", "END")), joint(a, traceEnd("t2", "START")),
                               joint(b, traceEnd("t3", "END")), joint(b, traceEnd("t4", "END")),
                               joint(traceEnd("t3", "START"), via), joint(traceEnd("t4", "START"), via)});
    const ElectricalConnectivityAuditReport report = runAudit(project, -1.0);
    QCOMPARE(findings(report), (QStringList{"2 COPPER_AREA/a/L1 (50, 20) Copper area joins 2 independent branches",
                                            "0 COPPER_AREA/lonely/L1 (205, 5) Copper area has no electrical contact"}));
    QCOMPARE(report.possibleShorts, 1);
    QCOMPARE(report.unconnectedCopperAreas, 1);
}

void AuditTest::splitAreaIsJudgedByItsIslands() {
    // Named in the connections by its island keys, an area counts as connected when any island is, and each
    // island's branches are counted on their own: island 0 joins two branches (finding on that island), island 1
    // one branch, and t1 on island 0 and t3 on island 1 are no short of the whole area.
    const CopperArea split = fixtures::copperArea(QStringLiteral("s"), {box(0, 0, 100, 40), box(0, 60, 100, 40)});
    // Only the second island of q is given a contact below. The first stays bare, yet q must not
    // be reported as unconnected.
    const CopperArea quiet = fixtures::copperArea(QStringLiteral("q"), {box(200, 0, 50, 20), box(200, 40, 50, 20)});
    ProjectImage layer = cadLayer({});
    layer.setCopperAreas({split, quiet});
    CADProject project = fixtures::projectWith({layer});
    const End island0{ObjectKind::CopperArea, QStringLiteral("L1"), QStringLiteral("s_island_0")};
    const End island1{ObjectKind::CopperArea, QStringLiteral("L1"), QStringLiteral("s_island_1")};
    const End quietIsland{ObjectKind::CopperArea, QStringLiteral("L1"), QStringLiteral("q_island_1")};
    storeConnections(project, {joint(island0, traceEnd("t1", "END")), joint(island0, traceEnd("t2", "END")),
                               joint(island1, traceEnd("t3", "END")), joint(quietIsland, traceEnd("t5", "END"))});
    const ElectricalConnectivityAuditReport report = runAudit(project, -1.0);
    // Checks the fixture itself: the island keys used above only make sense if the two separate
    // boxes really come out as two islands.
    QCOMPARE(splitCopperIslands(split).size(), 2);
    // The finding names the area s, not the island key, but sits at the middle of island 0, (50,
    // 20). The middle of the whole area would be (50, 50). Judged as a whole, s would also have
    // shown three branches instead of two.
    QCOMPARE(findings(report), (QStringList{"2 COPPER_AREA/s/L1 (50, 20) Copper area joins 2 independent branches"}));
    QCOMPARE(report.unconnectedCopperAreas, 0);
    QCOMPARE(copperAreaOfEnd({QStringLiteral("s"), QStringLiteral("q")}, QStringLiteral("s_island_1")),
             QStringLiteral("s"));
    // An area that happens to be named like an island of another keeps its own name.
    QCOMPARE(copperAreaOfEnd({QStringLiteral("s"), QStringLiteral("s_island_1")}, QStringLiteral("s_island_1")),
             QStringLiteral("s_island_1"));
}

void AuditTest::crossings_data() {
    QTest::addColumn<CADTrace>("second");
    QTest::addColumn<bool>("sameNetwork");
    QTest::addColumn<QStringList>("expected");
    CADTrace precise = trace("b", {{50, -50}, {50, 50}});
    // The precise points win over the plain ones and the placement offset is added on top: 50.4 +
    // 1.0 = 51.4. Using the plain points would give 51.
    precise.precise_points = {QPointF(50.4, -50), QPointF(50.4, 50)};
    precise.placement_offset_px = QPointF(1.0, 0.0);
    QTest::newRow("crossing of two networks") << trace("b", {{50, -50}, {50, 50}}) << false
                                              << QStringList{"1 TRACE/a/L1 (50, 0) Possible unjoined TRACE crossing"};
    QTest::newRow("at the precise, shifted intersection")
        << precise << false << QStringList{"1 TRACE/a/L1 (51.4, 0) Possible unjoined TRACE crossing"};
    QTest::newRow("one network") << trace("b", {{50, -50}, {50, 50}}) << true << QStringList{};
    // Here b begins half a unit from the line of a, inside the tolerance of 1.0 that crossings()
    // passes, so it counts as meeting a rather than crossing it.
    QTest::newRow("within the tolerance of an end: a T") << trace("b", {{50, 0.5}, {50, 50}}) << false << QStringList{};
    // Both traces lie on y = 0, so they share a stretch and have no single point of intersection
    // to report.
    QTest::newRow("collinear overlap is no crossing") << trace("b", {{20, 0}, {80, 0}}) << false << QStringList{};
    // The first segment of b runs parallel to a at y = 30, so the search has to go on to the
    // second, which cuts a at (30, 0).
    QTest::newRow("second segment crosses") << trace("b", {{10, 30}, {30, 30}, {30, -30}}) << false
                                            << QStringList{"1 TRACE/a/L1 (30, 0) Possible unjoined TRACE crossing"};
}

void AuditTest::crossings() {
    QFETCH(CADTrace, second);
    QFETCH(bool, sameNetwork);
    QFETCH(QStringList, expected);
    // The order matters: a crossing is reported under the trace that comes first in the layer, so
    // a must stay ahead of the second trace for the expected lines to hold.
    CADProject project = fixtures::projectWith({cadLayer({trace("a", {{0, 0}, {100, 0}}), second})});
    // Both ends of both traces are joined to something, so that only crossings are reported.
    QList<ElectricalConnection> list;
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
        // Every end gets a pad of its own, named from trace and terminal (aSTART, aEND, bSTART,
        // bEND). A pad shared by a and b would put them on one network and hide the crossing.
        for (const QString &terminal : {QStringLiteral("START"), QStringLiteral("END")})
            list.append(joint(traceEnd(id, terminal), {ObjectKind::Pad, QStringLiteral("L1"), id + terminal}));
    }
    // This one extra contact is the whole difference between the rows: it merges the networks of a
    // and b, and the same geometry must then give no crossing.
    if (sameNetwork)
        list.append(joint(traceEnd("a", "START"), traceEnd("b", "START")));
    storeConnections(project, list);
    const ElectricalConnectivityAuditReport report = runAudit(project, 1.0);
    QStringList crossings;
    for (const QString &line : findings(report)) {
        if (line.contains(QLatin1String("crossing")))
            crossings.append(line);
    }
    QCOMPARE(crossings, expected);
    QCOMPARE(report.possibleCrossings, qint32(expected.size()));
}

void AuditTest::crossingsMatchThePlainLoop() {
    // Every pair of traces, every pair of segments, in order, as written: the indexed search finds the same
    // crossings at the same points. Without connections every pair of traces is of different networks.
    fixtures::BoardRecipe recipe;
    recipe.traceSegments = 2400;
    recipe.vias = 200;
    recipe.pads = 100;
    recipe.sizePx = 1500.0;
    CADProject board = fixtures::generateBoard(recipe);
    // Two traces of one network are skipped: join a few pairs.
    detectTraceVia(board, -1.0);
    const ElectricalConnectivityAuditReport report = runAudit(board, -1.0);
    QStringList indexed;
    // Seventeen significant digits tell any two different doubles apart, so the later comparison
    // demands the same points to the last bit. Reordering the arithmetic on either side can break
    // it.
    for (const ElectricalAuditFinding &f : report.findings) {
        if (f.message == QLatin1String("Possible unjoined TRACE crossing"))
            indexed.append(QStringLiteral("%1 %2 %3 %4")
                               .arg(f.layerId, f.objectId)
                               .arg(f.position.x(), 0, 'g', 17)
                               .arg(f.position.y(), 0, 'g', 17));
    }
    // Maps each trace to the network of its connections. Both ends of a record are looked at
    // because a trace can stand on either side; a trace without any connection stays out of the
    // map and later yields an empty string.
    QHash<QString, QString> networkOf;
    for (const ElectricalConnection &c : board.electricalConnections()) {
        if (c.first.kind == ObjectKind::Trace)
            networkOf.insert(objectKey(ObjectKind::Trace, c.first.layerId, c.first.objectId), c.network_id);
        if (c.second.kind == ObjectKind::Trace)
            networkOf.insert(objectKey(ObjectKind::Trace, c.second.layerId, c.second.objectId), c.network_id);
    }
    QStringList plain;
    for (const ProjectImage &layer : board.layers()) {
        const double t = defaultContactTolerance(layer);
        QList<const CADTrace *> traces;
        for (const CADTrace &tr : layer.traces()) {
            // The same selection the audit makes for finished traces, as traceEnds() shows:
            // finished, with an id and with at least two points.
            if (!tr.unfinished && !tr.id.isEmpty() && tr.points.size() >= 2)
                traces.append(&tr);
        }
        for (int i = 0; i < traces.size(); ++i) {
            const QPolygonF a = tracePolygon(*traces.at(i));
            const QString netA = networkOf.value(objectKey(ObjectKind::Trace, layer.id(), traces.at(i)->id));
            for (int j = i + 1; j < traces.size(); ++j) {
                // The test for an empty network is needed: two unconnected traces both yield an
                // empty string and would otherwise pass as one network and be skipped.
                if (!netA.isEmpty() &&
                    netA == networkOf.value(objectKey(ObjectKind::Trace, layer.id(), traces.at(j)->id)))
                    continue;
                const QPolygonF b = tracePolygon(*traces.at(j));
                // At most one crossing is recorded for a pair, the first in segment order. The
                // flag also keeps a crossing exactly at a bend, which belongs to two segments,
                // from being listed twice.
                bool found = false;
                for (int p = 0; p + 1 < a.size() && !found; ++p) {
                    for (int q = 0; q + 1 < b.size() && !found; ++q) {
                        // Solves a(p) + u * r = b(q) + v * s with cross products. For a from (0,
                        // 0) to (100, 0) and b from (50, -50) to (50, 50), d is 10000, u and v are
                        // both 0.5, and the point is (50, 0).
                        const QPointF r = a.at(p + 1) - a.at(p), s = b.at(q + 1) - b.at(q), qp = b.at(q) - a.at(p);
                        const double d = r.x() * s.y() - r.y() * s.x();
                        // Zero means parallel segments, including collinear ones, or a segment
                        // without length; dividing by it would be meaningless.
                        if (d == 0.0)
                            continue;
                        const double u = (qp.x() * s.y() - qp.y() * s.x()) / d;
                        const double v = (qp.x() * r.y() - qp.y() * r.x()) / d;
                        // Both fractions must lie on their segments, ends included. Written as a
                        // negated condition, it also skips a NaN, which fails every comparison.
                        if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
                            continue;
                        const QPointF x = a.at(p) + u * r;
                        // Distances are taken to the ends of the whole traces, not of the
                        // segments, so a crossing near an inner bend still counts. One too close
                        // to an end leaves found false, and the search goes on with the remaining
                        // segments.
                        if (QLineF(x, a.first()).length() > t && QLineF(x, a.last()).length() > t &&
                            QLineF(x, b.first()).length() > t && QLineF(x, b.last()).length() > t) {
                            plain.append(QStringLiteral("%1 %2 %3 %4")
                                             .arg(layer.id(), traces.at(i)->id)
                                             .arg(x.x(), 0, 'g', 17)
                                             .arg(x.y(), 0, 'g', 17));
                            found = true;
                        }
                    }
                }
            }
        }
    }
    QCOMPARE(indexed, plain);
    // Guards against a hollow pass: two empty lists would compare equal, so the generated board
    // has to contain a fair number of crossings.
    QVERIFY(plain.size() > 20);
}

void AuditTest::footprintPads() {
    ComponentLibrary::FootprintPad pad;
    pad.id = QStringLiteral("1");
    pad.center_mm = QPointF(0.5, 0.25);
    pad.size_mm = QSizeF(0.2, 0.2);
    ComponentLibrary::ComponentInstance onCalibrated;
    onCalibrated.id = QStringLiteral("U1");
    onCalibrated.layer_id = QStringLiteral("L1");
    onCalibrated.position_mm = QPointF(1, 1);
    onCalibrated.definition_snapshot.footprint.pads = {pad};
    // The copies share the pad and the position and differ only in id and layer, so whatever the
    // audit does differently for them comes from the layer.
    ComponentLibrary::ComponentInstance onUncalibrated = onCalibrated;
    onUncalibrated.id = QStringLiteral("U2");
    onUncalibrated.layer_id = QStringLiteral("L2");
    ComponentLibrary::ComponentInstance nowhere = onCalibrated;
    nowhere.id = QStringLiteral("U3");
    nowhere.layer_id = QStringLiteral("missing");
    CADProject project = fixtures::projectWith(
        {fixtures::cadLayer(QStringLiteral("L1"), 0.01), fixtures::cadLayer(QStringLiteral("L2"))});
    project.setComponentInstances({onCalibrated, onUncalibrated, nowhere});
    const ElectricalConnectivityAuditReport report = runAudit(project, -1.0);
    // All three pads are counted, but only the one on L1 yields a finding. U2 sits on a layer
    // created without a scale and U3 names a layer the project does not have, so neither has a
    // pixel position to report.
    QCOMPARE(report.unconnectedFootprintPads, 3);
    // Instance and pad positions add up to (1.5, 1.25) mm, which at 0.01 mm per pixel is (150,
    // 125).
    QCOMPARE(findings(report), (QStringList{"0 COMPONENT_PAD/" + makeComponentPadId("U1", "1") +
                                            "/L1 (150, 125) Unconnected footprint PAD"}));
}

void AuditTest::fillIssues() {
    CopperArea rules = fixtures::copperArea(QStringLiteral("r"), {box(0, 0, 40, 20)});
    rules.has_copper_contact_rules = true;
    rules.fill_error = QStringLiteral("Copper clearances erase the area: r");
    // The level depends on the wording of a warning, and case counts: conflicting nets and
    // "crosses passage" give level 2, while the same words with capitals fall back to level 1, the
    // level the fill error also gets.
    rules.fill_warnings = {QStringLiteral("Conflicting confirmed copper nets: GND / VCC"),
                           QStringLiteral("Trace crosses passage of VIA x"), QStringLiteral("Trace Crosses Passage")};
    CopperArea silent = rules;
    silent.id = QStringLiteral("silent");
    // Same error and warnings as r, but without contact rules, so none of them may be reported.
    silent.has_copper_contact_rules = false;
    CopperArea voidRules = fixtures::copperArea(QStringLiteral("v"), {box(0, 0, 10, 10)});
    voidRules.copper_void = true;
    // A void is located by these points and not by its polygon: they span 100 to 110 and 100 to
    // 120, whose middle is (105, 110). The NaN in the offset must be ignored, or the reported x
    // would be NaN too.
    voidRules.void_points = {QPointF(100, 100), QPointF(110, 100), QPointF(110, 120)};
    voidRules.placement_offset_px = QPointF(std::nan(""), 0);
    voidRules.has_copper_contact_rules = true;
    voidRules.fill_warnings = {QStringLiteral("Void note")};
    // Fill issues come from layers of every kind.
    ProjectImage working;
    working.setId(QStringLiteral("W"));
    working.setCopperAreas({rules, silent, voidRules});
    CADProject project = fixtures::projectWith({working});
    const ElectricalConnectivityAuditReport report = runAudit(project, -1.0);
    // None of the three areas has a connection, yet no line says so: on this layer only the fill
    // issues are reported. They keep the order of the areas, with the error ahead of the warnings.
    QCOMPARE(findings(report), (QStringList{"1 COPPER_AREA/r/W (20, 10) Copper clearances erase the area: r",
                                            "2 COPPER_AREA/r/W (20, 10) Conflicting confirmed copper nets: GND / VCC",
                                            "2 COPPER_AREA/r/W (20, 10) Trace crosses passage of VIA x",
                                            "1 COPPER_AREA/r/W (20, 10) Trace Crosses Passage",
                                            "1 COPPER_AREA/v/W (105, 110) Void note"}));
    // Level 2 issues are counted as possible shorts and level 1 issues as ambiguous contacts,
    // giving two and three.
    QCOMPARE(report.possibleShorts, 2);
    QCOMPARE(report.ambiguousContacts, 3);
}

void AuditTest::helpers() {
    CADTrace t = trace("t", {{0, 0}, {10, 0}, {10, 20}});
    QCOMPARE(traceTerminalPoint(t, QStringLiteral("START")), QPointF(0, 0));
    QCOMPARE(traceTerminalPoint(t, QStringLiteral("END")), QPointF(10, 20));
    // A segment terminal stands for the middle of its segment; number 1 runs from (10, 0) to (10,
    // 20).
    QCOMPARE(traceTerminalPoint(t, QStringLiteral("SEGMENT:1")), QPointF(10, 10));
    // Three points make segments 0 and 1 only. A number out of range, one that cannot be read and
    // a trace without points all give (0, 0), which a caller cannot tell from a real point at the
    // origin.
    QCOMPARE(traceTerminalPoint(t, QStringLiteral("SEGMENT:2")), QPointF(0, 0));
    QCOMPARE(traceTerminalPoint(t, QStringLiteral("SEGMENT:x")), QPointF(0, 0));
    QCOMPARE(traceTerminalPoint(CADTrace(), QStringLiteral("END")), QPointF(0, 0));
    QCOMPARE(traceTerminalKey(QStringLiteral("L"), QStringLiteral("t"), QStringLiteral("END")),
             QStringLiteral("TRACE\u001fL\u001ft\u001fEND"));
    // Neighbours are entered in both directions. Each expected branch name is the smaller key of
    // its pair, b for c and x for y, so the result does not hang on the iteration order of QHash,
    // which is not fixed.
    QHash<QString, QSet<QString>> adjacency;
    adjacency[QStringLiteral("c")] = {QStringLiteral("b")};
    adjacency[QStringLiteral("b")] = {QStringLiteral("c")};
    adjacency[QStringLiteral("x")] = {QStringLiteral("y")};
    adjacency[QStringLiteral("y")] = {QStringLiteral("x")};
    const QHash<QString, QString> branches = auditBranchComponents(adjacency);
    QCOMPARE(branches.value(QStringLiteral("c")), QStringLiteral("b"));
    QCOMPARE(branches.value(QStringLiteral("y")), QStringLiteral("x"));
}

// Starts a QCoreApplication only, so the test needs no display. The moc file is included
// afterwards because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AuditTest)
#include "test_electrical_audit.moc"
