/*
 * Checks contact detection between traces and VIAs, including VIAs that join several layers.
 * Copies of a VIA on different layers of one synchronization group are treated as one common VIA
 * when they carry the same link id; its records name the link and leave the layer empty, while
 * other VIAs are named by their own layer and id. The tests build layers in memory, run the
 * detector and compare sorted text and statistics. Because records of a common VIA share their
 * second end, traces on separate layers fall into one network.
 */
#include "connectionmodel.h"
#include "electricalfixtures.h"
#include "traceviadetector.h"

#include <QtTest>

using namespace Electrical;

namespace {

// "layer/trace:terminal -> viaLayer/viaObject" for each TRACE_VIA record, sorted.
QStringList describe(const CADProject &project) {
    QStringList lines;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.kind == ConnectionKind::TraceVia)
            lines.append(c.first.layerId + QLatin1Char('/') + c.first.objectId + QLatin1Char(':') + c.first_terminal +
                         QStringLiteral(" -> ") + c.second.layerId + QLatin1Char('/') + c.second.objectId);
    }
    lines.sort();
    return lines;
}

// The group decides which layers may share a common VIA; an empty group leaves the layer on its
// own.
ProjectImage layer(const QString &id, const QString &group, const QList<CADTrace> &traces, const QList<CADVia> &vias) {
    ProjectImage l = fixtures::cadLayer(id, 0.0, group);
    l.setTraces(traces);
    l.setVias(vias);
    return l;
}

// A trace from (0, 0) to (20, 0) and a VIA of radius 2 on its start.
QList<CADTrace> traceFromOrigin(const QString &id) {
    return {fixtures::trace(id, {{0, 0}, {20, 0}})};
}

CADVia viaAtOrigin(const QString &id, const QString &link = QString()) {
    return fixtures::via(id, QPointF(0, 0), 2.0, link);
}

} // namespace

// commonVias_data() supplies the rows for commonVias(); the other slots each set up their own
// project.
class TraceViaDetectorTest : public QObject {
    Q_OBJECT

private slots:
    void recordLayout();
    void commonVias_data();
    void commonVias();
    void commonViaJoinsLayersIntoOneNetwork();
    void ambiguousTerminals();
    void skippedObjects();
    void repeatedLinkOnOneLayerGivesOneRecord();
    void secondRunChangesNothingAndOtherKindsStay();
    void calibratedPlaneDecides();
};

void TraceViaDetectorTest::recordLayout() {
    // The empty layer id together with a link id as the object is how a common VIA is named. A VIA
    // that is not shared has its own layer and id in these places.
    const ElectricalConnection c = makeTraceViaConnection(QStringLiteral("L1"), QStringLiteral("t1"),
                                                          QStringLiteral("START"), QString(), QStringLiteral("link_7"));
    // Fixed text, so a change in how the id is derived from the ends is noticed.
    QCOMPARE(c.id, QStringLiteral("connection_59a50654c6e4e82a8e6f"));
    QCOMPARE(connectionKindText(c.kind), QStringLiteral("TRACE_VIA"));
    QCOMPARE(connectionObjectTypeText(c.first.kind), QStringLiteral("TRACE"));
    QCOMPARE(connectionObjectTypeText(c.second.kind), QStringLiteral("VIA"));
    QCOMPARE(c.second_terminal, QStringLiteral("BODY"));
    QVERIFY(c.second.layerId.isEmpty());

    CADVia v;
    v.inter_layer_link_id = QStringLiteral("lnk");
    // The key joins group and link id with U+001F. With the group in the key, equal link ids in
    // different groups stay separate VIAs.
    QCOMPARE(viaLinkKey(fixtures::cadLayer(QStringLiteral("L"), 0.0, QStringLiteral("g")), v),
             QStringLiteral("g\u001flnk"));
}

void TraceViaDetectorTest::commonVias_data() {
    QTest::addColumn<QList<ProjectImage>>("layers");
    QTest::addColumn<int>("synchronizedLayers");
    QTest::addColumn<int>("commonVias");
    QTest::addColumn<QStringList>("records");

    // Has the same group, link id and geometry as the CAD layers of the first row. Being a CROP
    // layer, it must add neither a synchronized layer nor a record.
    ProjectImage crop = layer("crop", "g1", traceFromOrigin("tc"), {viaAtOrigin("vc", "lnk")});
    crop.setLayerKind(QStringLiteral("CROP"));

    // Both records end in "/lnk" with nothing before the slash, since the common VIA belongs to no
    // single layer.
    QTest::newRow("top and bottom of one group")
        << QList<ProjectImage>{layer("top", "g1", traceFromOrigin("t1"), {viaAtOrigin("v1", "lnk")}),
                               layer("bot", "g1", traceFromOrigin("t2"), {viaAtOrigin("v2", "lnk")}), crop}
        << 2 << 1 << QStringList{"bot/t2:START -> /lnk", "top/t1:START -> /lnk"};
    // Each layer has a group and so counts as synchronized, even though it is alone in it. With no
    // partner for the link, each VIA keeps its own name.
    QTest::newRow("other copy in another group")
        << QList<ProjectImage>{layer("top", "g1", traceFromOrigin("t1"), {viaAtOrigin("v1", "lnk")}),
                               layer("bot", "g2", traceFromOrigin("t2"), {viaAtOrigin("v2", "lnk")})}
        << 2 << 0 << QStringList{"bot/t2:START -> bot/v2", "top/t1:START -> top/v1"};
    // A link becomes common only when it is found on two different layers. Here both copies are on
    // "top", so they stay separate VIAs, one at each end of the trace.
    QTest::newRow("two VIAs of one layer only")
        << QList<ProjectImage>{layer("top", "g1", traceFromOrigin("t1"),
                                     {viaAtOrigin("v1", "lnk"), fixtures::via("v3", QPointF(20, 0), 2, "lnk")}),
                               layer("bot", "g1", {}, {})}
        << 2 << 0 << QStringList{"top/t1:END -> top/v3", "top/t1:START -> top/v1"};
    // "top" and "mid" form the common VIA, but no trace touches it. The VIA on "loose" has the
    // same link id and is still named by its own layer, because that layer has no group.
    QTest::newRow("layer without a group")
        << QList<ProjectImage>{layer("top", "g1", {}, {viaAtOrigin("v1", "lnk")}),
                               layer("mid", "g1", {}, {viaAtOrigin("v2", "lnk")}),
                               layer("loose", "", traceFromOrigin("t3"), {viaAtOrigin("v3", "lnk")})}
        << 2 << 1 << QStringList{"loose/t3:START -> loose/v3"};
}

void TraceViaDetectorTest::commonVias() {
    QFETCH(QList<ProjectImage>, layers);
    QFETCH(int, synchronizedLayers);
    QFETCH(int, commonVias);
    QFETCH(QStringList, records);
    CADProject project = fixtures::projectWith(layers);
    const TraceViaStats stats = detectTraceVia(project, 0.0);
    QCOMPARE(stats.synchronizedCadLayers, synchronizedLayers);
    QCOMPARE(stats.commonVias, commonVias);
    QCOMPARE(describe(project), records);
    QCOMPARE(stats.connections, qint32(records.size()));
}

// The VIA on "bot" has no id. It can still take part because a common VIA is named by its link;
// without a link such a VIA is ignored, as skippedObjects() shows.
void TraceViaDetectorTest::commonViaJoinsLayersIntoOneNetwork() {
    CADProject project = fixtures::projectWith({layer("top", "g1", traceFromOrigin("t1"), {viaAtOrigin("v1", "lnk")}),
                                                layer("bot", "g1", traceFromOrigin("t2"), {viaAtOrigin("", "lnk")})});
    const TraceViaStats stats = detectTraceVia(project, -1.0);
    // The traces are on different layers and never meet. The shared second end "/lnk" is what puts
    // them into one network.
    QCOMPARE(stats.networks, 1);
    const QList<ElectricalConnection> list = project.electricalConnections();
    QCOMPARE(list.size(), 2); // the copy without id takes part as a common VIA
    QCOMPARE(list.at(0).network_id, list.at(1).network_id);
    QVERIFY(!list.at(0).network_id.isEmpty());
}

void TraceViaDetectorTest::ambiguousTerminals() {
    using fixtures::trace;
    using fixtures::via;
    // The start (0, 0) is 1 from the centre of "a" and about 1.41 from that of "b", inside both
    // radii of 2. The second trace has one VIA at each end and serves as the unambiguous case.
    CADProject project = fixtures::projectWith(
        {layer("L1", "", {trace("twoAtStart", {{0, 0}, {20, 0}}), trace("oneEach", {{0, 50}, {20, 50}})},
               {via("a", QPointF(-1, 0), 2), via("b", QPointF(1, 1), 2), via("c", QPointF(0, 50), 2),
                via("d", QPointF(20, 50), 2)})});
    const TraceViaStats stats = detectTraceVia(project, 0.0);
    QCOMPARE(stats.connections, 4);
    // Counts terminals and not records: the one start with two VIAs adds 1, although it gives two
    // records.
    QCOMPARE(stats.ambiguousTerminals, 1);
    QCOMPARE(describe(project), (QStringList{"L1/oneEach:END -> L1/d", "L1/oneEach:START -> L1/c",
                                             "L1/twoAtStart:START -> L1/a", "L1/twoAtStart:START -> L1/b"}));
}

void TraceViaDetectorTest::skippedObjects() {
    using fixtures::trace;
    CADTrace unfinished = trace("u", {{0, 0}, {20, 0}});
    unfinished.unfinished = true;
    // Only "far" and "v" are usable, and they are 9 apart. Each of the other traces starts at the
    // centre of "v", so a record would appear if one of them were let through.
    CADProject project = fixtures::projectWith(
        {layer("L1", "",
               {unfinished, trace("", {{0, 0}, {20, 0}}), trace("single", {{0, 0}}), trace("far", {{0, 9}, {20, 9}})},
               {viaAtOrigin(""), viaAtOrigin("v")})});
    const TraceViaStats stats = detectTraceVia(project, 0.0);
    QCOMPARE(stats.connections, 0);
    QVERIFY(project.electricalConnections().isEmpty());
    // No record was there before and none was found, so the project must not be reported as
    // changed.
    QVERIFY(!stats.changed);
}

void TraceViaDetectorTest::repeatedLinkOnOneLayerGivesOneRecord() {
    // Two VIAs of the top layer carry the link of a common VIA; the trace touches both at its start. Both
    // would be named by the link id, so one record stands for them.
    CADProject project =
        fixtures::projectWith({layer("top", "g1", traceFromOrigin("t1"),
                                     {viaAtOrigin("v1", "lnk"), fixtures::via("v1b", QPointF(0.5, 0.5), 2, "lnk")}),
                               layer("bot", "g1", {}, {viaAtOrigin("v2", "lnk")})});
    const TraceViaStats stats = detectTraceVia(project, 0.0);
    QCOMPARE(describe(project), QStringList{"top/t1:START -> /lnk"});
    QCOMPARE(stats.connections, 1);
    // The trace start touches two VIAs, but ambiguity is judged after they are merged under the
    // link id, so a single target remains.
    QCOMPARE(stats.ambiguousTerminals, 0);
}

void TraceViaDetectorTest::secondRunChangesNothingAndOtherKindsStay() {
    CADProject project = fixtures::projectWith({layer("top", "g1", traceFromOrigin("t1"), {viaAtOrigin("v1", "lnk")}),
                                                layer("bot", "g1", traceFromOrigin("t2"), {viaAtOrigin("v2", "lnk")})});
    ElectricalConnection pad;
    pad.id = QStringLiteral("connection_pad");
    // A network id from an earlier state. The run must replace it, because networks are worked out
    // again over the records of all kinds.
    pad.network_id = QStringLiteral("net_stale");
    pad.kind = ConnectionKind::TracePad;
    pad.first.kind = ObjectKind::Trace;
    pad.first.layerId = QStringLiteral("top");
    pad.first.objectId = QStringLiteral("t1");
    pad.first_terminal = kTerminalEnd;
    pad.second.kind = ObjectKind::Pad;
    pad.second.layerId = QStringLiteral("top");
    pad.second.objectId = QStringLiteral("p1");
    pad.second_terminal = kTerminalBody;
    project.setElectricalConnections({pad});

    QVERIFY(detectTraceVia(project, -1.0).changed);
    const QList<ElectricalConnection> first = project.electricalConnections();
    // One record for each of the two traces on the common VIA, plus the pad record that was
    // already there.
    QCOMPARE(first.size(), 3);
    bool padKept = false;
    for (const ElectricalConnection &c : first) {
        if (c.id == pad.id) {
            padKept = true;
            // Takes over the new network id and then compares the whole record, so the network id
            // is the only field the detector may change in a record of another kind.
            ElectricalConnection expected = pad;
            expected.network_id = c.network_id;
            QCOMPARE(c, expected);
            QVERIFY(c.network_id != QStringLiteral("net_stale"));
        }
    }
    // The checks in the loop run only if the pad record is met; without this line a lost record
    // would pass unnoticed.
    QVERIFY(padKept);
    const TraceViaStats second = detectTraceVia(project, -1.0);
    QVERIFY(!second.changed);
    QCOMPARE(project.electricalConnections(), first);
}

void TraceViaDetectorTest::calibratedPlaneDecides() {
    // 0.1 mm per pixel, width 0.1 mm: half width 0.5; VIA radius 1; tolerance 0: reach 1.5.
    const QList<CADTrace> vertical = {fixtures::trace(QStringLiteral("t"), {{0, 0}, {0, 20}})};
    // The VIA is 2.5 px from the trace, beyond the reach of 1.5, but halving x brings it to 1.25
    // and so into contact.
    ProjectImage shrink = layer("shrink", "", vertical, {fixtures::via("far", QPointF(2.5, 10), 1.0)});
    QVERIFY(shrink.setDirectionalCalibration(0.1, QTransform(0.5, 0, 0, 1, 0, 0)));
    // The opposite case: 1.0 px is within reach, but doubling x makes it 2.0. Measured in raw
    // pixels, the two layers would give exactly the reverse result.
    ProjectImage stretch = layer("stretch", "", vertical, {fixtures::via("near", QPointF(1.0, 10), 1.0)});
    QVERIFY(stretch.setDirectionalCalibration(0.1, QTransform(2, 0, 0, 1, 0, 0)));
    CADProject project = fixtures::projectWith({shrink, stretch});
    detectTraceVia(project, 0.0);
    QCOMPARE(describe(project), QStringList{"shrink/t:SEGMENT:0 -> shrink/far"});
}

QTEST_GUILESS_MAIN(TraceViaDetectorTest)
#include "test_electrical_traceviadetector.moc"
