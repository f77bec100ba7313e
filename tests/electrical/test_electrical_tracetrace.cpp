/*
 * Checks how contacts between traces of one layer are found, named and stored. The lower-level
 * tests call the terminal lookup and the record builder directly, with hand-filled contacts; the
 * others build a project, run the detector and read back the connection list and statistics. A
 * recurring rule is that a record must not depend on the order in which its two traces are met, so
 * the two ends are put into a fixed order. Repeated runs must also settle: records of this kind
 * are replaced, records of other kinds stay, and network ids are assigned over both.
 */
#include "connectionmodel.h"
#include "electricalfixtures.h"
#include "tracetracecontacts.h"

#include <QtTest>

using namespace Electrical;

namespace {

// "first trace:terminal / second trace:terminal" for each TRACE_TRACE record, in list order.
QStringList describe(const CADProject &project) {
    QStringList lines;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.kind == ConnectionKind::TraceTrace)
            lines.append(c.first.objectId + QLatin1Char(':') + c.first_terminal + QStringLiteral(" / ") +
                         c.second.objectId + QLatin1Char(':') + c.second_terminal);
    }
    // Makes the result independent of the order of records in the project, so the expected lists
    // in the tests are written sorted as text.
    lines.sort();
    return lines;
}

// All traces land on the one layer "L1", so distance alone decides whether two of them touch.
CADProject layerWithTraces(const QList<CADTrace> &traces) {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    layer.setTraces(traces);
    return fixtures::projectWith({layer});
}

} // namespace

class TraceTraceTest : public QObject {
    Q_OBJECT

private slots:
    void pointTerminal_data();
    void pointTerminal();
    void contacts_data();
    void contacts();
    void recordIdAndCanonicalOrder();
    void endsOrderedByJoinedKey_data();
    void endsOrderedByJoinedKey();
    void swappedTraceOrderGivesTheSameRecords();
    void secondRunChangesNothingAndOtherKindsStay();
    void repeatedIdsAreDroppedAndIncompleteTracesSkipped();
    void otherLayerKindsAndCalibratedPlane();
};

// The points are judged with the reach of 1.0 that pointTerminal() passes. An end within reach
// wins over a segment, the nearer end wins over the other, and START wins a tie.
void TraceTraceTest::pointTerminal_data() {
    QTest::addColumn<CADTrace>("trace");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("terminal");
    const CADTrace bend = fixtures::trace(QStringLiteral("t"), {{0, 0}, {10, 0}, {10, 10}});
    const CADTrace shortTrace = fixtures::trace(QStringLiteral("t"), {{0, 0}, {1, 0}});
    QTest::newRow("start") << bend << QPointF(0.3, 0.2) << "START";
    // The point is about 0.54 from the end (10, 10) and only 0.2 from the second segment. The end
    // is still chosen, because segments count only when no end is within reach.
    QTest::newRow("end") << bend << QPointF(10.2, 9.5) << "END";
    // The point is about 0.58 from either end of this trace of length 1, so both are within reach
    // at the same distance.
    QTest::newRow("both ends, equal: START") << shortTrace << QPointF(0.5, 0.3) << "START";
    QTest::newRow("both ends, END nearer") << shortTrace << QPointF(0.8, 0) << "END";
    QTest::newRow("first segment") << bend << QPointF(5, 0.5) << "SEGMENT:0";
    QTest::newRow("second segment") << bend << QPointF(10.5, 5) << "SEGMENT:1";
    // The point is 2 from the first segment, twice the reach. An empty terminal is the answer for
    // no contact.
    QTest::newRow("out of reach") << bend << QPointF(5, 2) << "";
}

void TraceTraceTest::pointTerminal() {
    QFETCH(CADTrace, trace);
    QFETCH(QPointF, point);
    QFETCH(QString, terminal);
    QCOMPARE(tracePointTerminal(trace, point, 1.0), terminal);
}

void TraceTraceTest::contacts_data() {
    QTest::addColumn<QList<CADTrace>>("traces");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("segmentContacts");
    using fixtures::trace;
    // Half widths 0.5 px, tolerance 0: reach 1 px.
    QTest::newRow("end to end") << QList<CADTrace>{trace("A", {{0, 0}, {10, 0}}), trace("B", {{10, 0}, {20, 0}})}
                                << QStringList{"A:END / B:START"} << 0;
    // The branch ends at (25, 0), between x = 20 and x = 30, which is segment 2 counted from zero.
    // The branch is listed first in the input, yet "a_main" comes first in the record because the
    // ends are ordered by id.
    QTest::newRow("branch on the third segment")
        << QList<CADTrace>{trace("z_branch", {{25, 10}, {25, 0}}),
                           trace("a_main", {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}})}
        << QStringList{"a_main:SEGMENT:2 / z_branch:END"} << 0;
    // One pair of traces can give several records, one for each trace end that touches. Neither is
    // a segment contact, since an end takes part in both.
    QTest::newRow("both ends on the other trace")
        << QList<CADTrace>{trace("A", {{5, 0}, {5, 5}, {15, 5}, {15, 0}}), trace("B", {{0, 0}, {20, 0}})}
        << QStringList{"A:END / B:SEGMENT:0", "A:START / B:SEGMENT:0"} << 0;
    // The traces cross at (5, 5), about 7 from every end. Only such a contact, with a segment on
    // both sides, raises segmentContacts.
    QTest::newRow("crossing") << QList<CADTrace>{trace("A", {{0, 0}, {10, 10}}), trace("B", {{0, 10}, {10, 0}})}
                              << QStringList{"A:SEGMENT:0 / B:SEGMENT:0"} << 1;
    // The middle piece of B runs 0.8 from A, and the two slanting pieces reach the same distance
    // at their lower points. Segments 0, 1 and 2 of B therefore tie, and the last one is kept. One
    // record stands for the whole stretch.
    QTest::newRow("side by side: last of the equally close pairs")
        << QList<CADTrace>{trace("A", {{0, 0}, {100, 0}}), trace("B", {{40, 20}, {45, 0.8}, {55, 0.8}, {60, 20}})}
        << QStringList{"A:SEGMENT:0 / B:SEGMENT:2"} << 1;
    // The gap of 1.001 is just over the reach of 1, for the ends as well as for the segments.
    QTest::newRow("just beyond reach") << QList<CADTrace>{trace("A", {{0, 0}, {10, 0}}),
                                                          trace("B", {{0, 1.001}, {10, 1.001}})}
                                       << QStringList{} << 0;
    // The traces also coincide along their whole length and at the bend, but once ends touch, no
    // segment contact is added for the pair.
    QTest::newRow("identical traces") << QList<CADTrace>{trace("A", {{0, 0}, {10, 0}, {10, 10}}),
                                                         trace("B", {{0, 0}, {10, 0}, {10, 10}})}
                                      << QStringList{"A:END / B:END", "A:START / B:START"} << 0;
    // The last point comes back to 0.5 from the trace's own start, which is within reach. A trace
    // is not tested against itself, so there is no record.
    QTest::newRow("single trace") << QList<CADTrace>{trace("A", {{0, 0}, {10, 0}, {0, 0.5}})} << QStringList{} << 0;
}

void TraceTraceTest::contacts() {
    QFETCH(QList<CADTrace>, traces);
    QFETCH(QStringList, records);
    QFETCH(int, segmentContacts);
    CADProject project = layerWithTraces(traces);
    const TraceTraceStats stats = detectTraceTrace(project, 0.0);
    QCOMPARE(describe(project), records);
    QCOMPARE(stats.traces, qint32(traces.size()));
    QCOMPARE(stats.connections, qint32(records.size()));
    QCOMPARE(stats.segmentContacts, segmentContacts);
    QCOMPARE(stats.changed, !records.isEmpty());
    // The record builder leaves the network id empty, as recordIdAndCanonicalOrder() checks, so
    // the detector must have assigned networks after collecting the records.
    for (const ElectricalConnection &c : project.electricalConnections())
        QVERIFY(!c.network_id.isEmpty());
}

// The contact is handed over with "t2" first. The builder must swap the ends, and each terminal
// has to move with its trace: END stays with "t1" and START with "t2".
void TraceTraceTest::recordIdAndCanonicalOrder() {
    TraceTraceContact contact;
    contact.found = true;
    contact.firstLayerId = QStringLiteral("L1");
    contact.firstTraceId = QStringLiteral("t2");
    contact.firstTerminal = QStringLiteral("START");
    contact.secondLayerId = QStringLiteral("L1");
    contact.secondTraceId = QStringLiteral("t1");
    contact.secondTerminal = QStringLiteral("END");
    const ElectricalConnection c = makeTraceTraceConnection(contact);
    // Fixed text, so that any change to the way ids are derived shows up here. Projects that store
    // ids would otherwise no longer match newly built records.
    QCOMPARE(c.id, QStringLiteral("connection_ba88b50a2e6b9ca3ff58"));
    QCOMPARE(connectionKindText(c.kind), QStringLiteral("TRACE_TRACE"));
    QCOMPARE(c.first.objectId, QStringLiteral("t1"));
    QCOMPARE(c.first_terminal, QStringLiteral("END"));
    QCOMPARE(c.second.objectId, QStringLiteral("t2"));
    QCOMPARE(c.second_terminal, QStringLiteral("START"));
    QVERIFY(c.network_id.isEmpty());

    // The same trace on both ends: terminals decide the order.
    contact.secondTraceId = QStringLiteral("t2");
    const ElectricalConnection self = makeTraceTraceConnection(contact);
    QCOMPARE(self.first_terminal, QStringLiteral("END"));
    QCOMPARE(self.second_terminal, QStringLiteral("START"));
}

// Each row gives two ends whose order is settled by layer and trace id. The rows look for cases
// where comparing the joined text differs from comparing the layer ids first and the trace ids
// second.
void TraceTraceTest::endsOrderedByJoinedKey_data() {
    QTest::addColumn<QString>("layerA");
    QTest::addColumn<QString>("traceA");
    QTest::addColumn<QString>("layerB");
    QTest::addColumn<QString>("traceB");
    QTest::newRow("same layer") << "L1"
                                << "t1"
                                << "L1"
                                << "t2";
    // The layer id weighs more than the trace id: "L1" with "z" comes before "L2" with "a".
    QTest::newRow("layers differ") << "L2"
                                   << "a"
                                   << "L1"
                                   << "z";
    // "L" + U+001F sorts before "L1" (U+001F is below '1') but after "L" + U+0001.
    QTest::newRow("one layer id a prefix of the other") << "L1"
                                                        << "a"
                                                        << "L"
                                                        << "z";
    // Compared alone, "L" would sort before "L" + U+0001. In the joined text U+0001 meets the
    // separator U+001F and is lower, so the longer layer id comes first.
    QTest::newRow("prefix, a code unit below the separator") << "L\u0001"
                                                             << "a"
                                                             << "L"
                                                             << "z";
    // The joined text of the empty layer id begins with U+001F, which is below 'A', so that end
    // comes first although its trace id "b" is the greater one.
    QTest::newRow("empty layer id") << ""
                                    << "b"
                                    << "A"
                                    << "a";
    QTest::newRow("trace id a prefix") << "L"
                                       << "t"
                                       << "L"
                                       << "t1";
}

// The first end is the one whose layer id, U+001F and trace id sort first as one text.
void TraceTraceTest::endsOrderedByJoinedKey() {
    QFETCH(QString, layerA);
    QFETCH(QString, traceA);
    QFETCH(QString, layerB);
    QFETCH(QString, traceB);
    // Both ways of filling the contact must give the same record, whichever trace the caller met
    // first.
    for (const bool swapped : {false, true}) {
        TraceTraceContact contact;
        contact.found = true;
        contact.firstLayerId = swapped ? layerB : layerA;
        contact.firstTraceId = swapped ? traceB : traceA;
        // Both terminals are START, so they cannot influence the order; only the layer and trace
        // ids can.
        contact.firstTerminal = QStringLiteral("START");
        contact.secondLayerId = swapped ? layerA : layerB;
        contact.secondTraceId = swapped ? traceA : traceB;
        contact.secondTerminal = QStringLiteral("START");
        const ElectricalConnection c = makeTraceTraceConnection(contact);
        // QString compares by code unit, which is what the rows with control characters rely on. A
        // locale-aware comparison could order them differently.
        const bool aFirst = layerA + QChar(0x1F) + traceA < layerB + QChar(0x1F) + traceB;
        QCOMPARE(c.first.layerId, aFirst ? layerA : layerB);
        QCOMPARE(c.first.objectId, aFirst ? traceA : traceB);
        QCOMPARE(c.second.objectId, aFirst ? traceB : traceA);
    }
}

// The set mixes contact forms: A ends where B starts, C crosses B at (5, 10), and D passes about
// 0.78 from the start of A. Reversing the input must change neither ids, ends, network ids nor the
// order of the list.
void TraceTraceTest::swappedTraceOrderGivesTheSameRecords() {
    using fixtures::trace;
    const QList<CADTrace> traces = {trace("A", {{0, 0}, {10, 0}}), trace("B", {{10, 0}, {10, 10}, {0, 10}}),
                                    trace("C", {{5, 12}, {5, 3}}), trace("D", {{-5, -5}, {3, 5}})};
    CADProject forward = layerWithTraces(traces);
    QList<CADTrace> reversed = traces;
    std::reverse(reversed.begin(), reversed.end());
    CADProject backward = layerWithTraces(reversed);
    detectTraceTrace(forward, -1.0);
    detectTraceTrace(backward, -1.0);
    QVERIFY(!forward.electricalConnections().isEmpty());
    QCOMPARE(forward.electricalConnections(), backward.electricalConnections());
}

void TraceTraceTest::secondRunChangesNothingAndOtherKindsStay() {
    using fixtures::trace;
    CADProject project = layerWithTraces({trace("A", {{0, 0}, {10, 0}}), trace("B", {{10, 0}, {20, 0}})});
    ElectricalConnection other;
    other.id = QStringLiteral("connection_other");
    other.kind = ConnectionKind::TraceVia;
    other.first.kind = ObjectKind::Trace;
    other.first.layerId = QStringLiteral("L1");
    other.first.objectId = QStringLiteral("B");
    other.first_terminal = kTerminalEnd;
    other.second.kind = ObjectKind::Via;
    other.second.layerId = QStringLiteral("L1");
    other.second.objectId = QStringLiteral("v");
    other.second_terminal = kTerminalBody;
    // Same ends as the record above but of the detector's own kind. No contact in the geometry
    // supports it, so a run has to remove it.
    ElectricalConnection staleTraceTrace = other;
    staleTraceTrace.id = QStringLiteral("connection_stale");
    staleTraceTrace.kind = ConnectionKind::TraceTrace;
    project.setElectricalConnections({staleTraceTrace, other});

    const TraceTraceStats first = detectTraceTrace(project, -1.0);
    QVERIFY(first.changed);
    QCOMPARE(first.networks, 1);
    const QList<ElectricalConnection> afterFirst = project.electricalConnections();
    // The two are the new A-B record and the kept TRACE_VIA record; the stale one is gone. The new
    // record stands before the kept one.
    QCOMPARE(afterFirst.size(), 2);
    QCOMPARE(afterFirst.at(1).id, QStringLiteral("connection_other"));
    QCOMPARE(afterFirst.at(1).kind, ConnectionKind::TraceVia);
    QCOMPARE(afterFirst.at(0).network_id, afterFirst.at(1).network_id); // A-B joined to the VIA through B

    const TraceTraceStats second = detectTraceTrace(project, -1.0);
    // The second run finds the records it wrote itself, so replacing them yields an equal list and
    // must not be reported as a change.
    QVERIFY(!second.changed);
    QCOMPARE(project.electricalConnections(), afterFirst);
}

void TraceTraceTest::repeatedIdsAreDroppedAndIncompleteTracesSkipped() {
    using fixtures::trace;
    CADTrace unfinished = trace("U", {{20, 0}, {30, 0}});
    unfinished.unfinished = true;
    // Two copies of "t" give the same contact with "u" twice; one record is kept.
    CADProject project =
        layerWithTraces({trace("t", {{0, 0}, {10, 0}}), trace("t", {{0, 0}, {10, 0}}), trace("u", {{10, 0}, {10, 10}}),
                         unfinished, trace("", {{20, 0}, {25, 0}}), trace("p", {{10, 0}})});
    const TraceTraceStats stats = detectTraceTrace(project, 0.0);
    // Only the two copies of "t" and "u" count. The unfinished trace, the trace without an id and
    // the single point "p" are left out, although "p" lies exactly on the end of "t".
    QCOMPARE(stats.traces, 3);
    QStringList ids;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        QVERIFY(!ids.contains(c.id));
        ids.append(c.id);
        QVERIFY(!c.first.objectId.isEmpty() && !c.second.objectId.isEmpty());
    }
    // The copies of "t" touch each other at both ends, and each touches "u" at (10, 0). That makes
    // four contacts, and the two with "u" share one id, which leaves three records.
    QCOMPARE(describe(project), (QStringList{"t:END / t:END", "t:END / u:START", "t:START / t:START"}));
    QCOMPARE(stats.connections, 3);
}

void TraceTraceTest::otherLayerKindsAndCalibratedPlane() {
    using fixtures::trace;
    // These traces meet at (10, 0) and would give a record on a CAD layer. As a CROP layer it is
    // skipped, and its two traces are missing from the count of 4 below.
    ProjectImage crop = fixtures::cadLayer(QStringLiteral("crop"));
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setTraces({trace("A", {{0, 0}, {10, 0}}), trace("B", {{10, 0}, {20, 0}})});

    // 0.1 mm per pixel, width 0.1 mm: half width 0.5 px; tolerance 0. The gap of 1.6 px in x is 0.8 px once the
    // matrix halves x, so the traces touch only in the calibrated plane.
    ProjectImage calibrated = fixtures::cadLayer(QStringLiteral("L1"));
    QVERIFY(calibrated.setDirectionalCalibration(0.1, QTransform(0.5, 0, 0, 1, 0, 0)));
    calibrated.setTraces({trace("A", {{0, 0}, {10, 0}}), trace("B", {{11.6, 0}, {20, 0}})});
    // The counterpart without a matrix: the same traces at the same scale keep their gap of 1.6
    // px, which is more than the reach of 1 px, so this layer adds no record.
    ProjectImage raw = fixtures::cadLayer(QStringLiteral("L2"), 0.1);
    raw.setTraces(calibrated.traces());

    CADProject project = fixtures::projectWith({crop, calibrated, raw});
    const TraceTraceStats stats = detectTraceTrace(project, 0.0);
    QCOMPARE(stats.traces, 4);
    QCOMPARE(project.electricalConnections().size(), 1);
    QCOMPARE(project.electricalConnections().first().first.layerId, QStringLiteral("L1"));
    QCOMPARE(describe(project), QStringList{"A:END / B:START"});
}

QTEST_GUILESS_MAIN(TraceTraceTest)
#include "test_electrical_tracetrace.moc"
