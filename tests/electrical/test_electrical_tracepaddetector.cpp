/*
 * Checks contact detection between traces and pads on small projects built in memory. Each case
 * puts traces and pads on layers, runs the detector on the project, and then reads the records
 * back from the project's connection list along with the returned statistics. The records are
 * compared as sorted text, one line per contact, so the cases don't depend on list order. Besides
 * the geometric cases, the tests pin the layout of a record, keep layers apart, and require a
 * second run to leave the list as it was.
 */
#include "connectionmodel.h"
#include "electricalfixtures.h"
#include "tracepaddetector.h"

#include <QtTest>

using namespace Electrical;

namespace {

// Each line reads "layer/trace:terminal -> padLayer/pad", for example "L1/t:END -> L1/p". Records
// of other kinds are left out, so a case can hold them without changing the expected text.
QStringList describe(const CADProject &project) {
    QStringList lines;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        if (c.kind == ConnectionKind::TracePad)
            lines.append(c.first.layerId + QLatin1Char('/') + c.first.objectId + QLatin1Char(':') + c.first_terminal +
                         QStringLiteral(" -> ") + c.second.layerId + QLatin1Char('/') + c.second.objectId);
    }
    // Expected lists must be written in this order too: "L1/t:END -> L1/q" comes before
    // "L1/t:START -> L1/p" because the terminal is compared before the pad.
    lines.sort();
    return lines;
}

ProjectImage layer(const QString &id, const QList<CADTrace> &traces, const QList<CADPad> &pads) {
    ProjectImage l = fixtures::cadLayer(id);
    l.setTraces(traces);
    l.setPads(pads);
    return l;
}

} // namespace

// Qt Test runs each private slot as one test. A slot ending in _data runs first and fills the
// table for the slot of the same name.
class TracePadDetectorTest : public QObject {
    Q_OBJECT

private slots:
    void recordLayout();
    void contacts_data();
    void contacts();
    void layersDoNotMix();
    void secondRunChangesNothingAndOtherKindsStay();
};

void TracePadDetectorTest::recordLayout() {
    const ElectricalConnection c = makeTracePadConnection(QStringLiteral("L1"), QStringLiteral("t1"),
                                                          QStringLiteral("SEGMENT:2"), QStringLiteral("pad_9"));
    // The id is compared as fixed text, so a change in how it is derived from the layer, trace,
    // terminal and pad fails here, even if the new ids are still unique.
    QCOMPARE(c.id, QStringLiteral("connection_f40c5ab9acfc3bbec8df"));
    QCOMPARE(connectionKindText(c.kind), QStringLiteral("TRACE_PAD"));
    QCOMPARE(connectionObjectTypeText(c.first.kind), QStringLiteral("TRACE"));
    QCOMPARE(c.first_terminal, QStringLiteral("SEGMENT:2"));
    QCOMPARE(connectionObjectTypeText(c.second.kind), QStringLiteral("PAD"));
    QCOMPARE(c.second.layerId, QStringLiteral("L1"));
    QCOMPARE(c.second_terminal, QStringLiteral("BODY"));
}

void TracePadDetectorTest::contacts_data() {
    // The column names and types must match the QFETCH calls in contacts(), which look the values
    // up by name at run time.
    QTest::addColumn<QList<CADTrace>>("traces");
    QTest::addColumn<QList<CADPad>>("pads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("ambiguous");
    using fixtures::pad;
    using fixtures::trace;
    const CADPad square = pad("p", QRect(0, 0, 10, 10));
    CADTrace unfinished = trace("u", {{5, 5}, {30, 5}});
    unfinished.unfinished = true;

    QTest::newRow("ending on a pad") << QList<CADTrace>{trace("t", {{30, 5}, {8, 5}})} << QList<CADPad>{square}
                                     << QStringList{"L1/t:END -> L1/p"} << 0;
    // Both long segments cross the pad and neither trace end is inside it. Measured from a centre
    // at (5, 5), segment 0 at y = 2 is 3 away and segment 2 at y = 6 is 1 away, so segment 2 names
    // the contact.
    QTest::newRow("crossing: segment nearest the centre")
        << QList<CADTrace>{trace("t", {{-10, 2}, {20, 2}, {20, 6}, {-10, 6}})} << QList<CADPad>{square}
        << QStringList{"L1/t:SEGMENT:2 -> L1/p"} << 0;
    // The end (8, 5) lies in the square and also 3 from the centre (11, 5) of the round pad of
    // radius 5. Both contacts are recorded, while the one terminal counts once as ambiguous.
    QTest::newRow("end in two overlapping pads") << QList<CADTrace>{trace("t", {{30, 5}, {8, 5}})}
                                                 << QList<CADPad>{square, pad("q", QRect(6, 0, 10, 10), "ROUND")}
                                                 << QStringList{"L1/t:END -> L1/p", "L1/t:END -> L1/q"} << 1;
    QTest::newRow("one pad at each end") << QList<CADTrace>{trace("t", {{5, 5}, {45, 5}})}
                                         << QList<CADPad>{square, pad("q", QRect(40, 0, 10, 10))}
                                         << QStringList{"L1/t:END -> L1/q", "L1/t:START -> L1/p"} << 0;
    // The unfinished trace, the one without an id and the one with a single point all start inside
    // the square. The last trace starts inside the pad that has no id, so each row object that
    // could touch is paired with one that must be ignored.
    QTest::newRow("skipped objects") << QList<CADTrace>{unfinished, trace("", {{5, 5}, {30, 5}}),
                                                        trace("single", {{5, 5}}), trace("t", {{40, 5}, {60, 5}})}
                                     << QList<CADPad>{square, pad("", QRect(35, 0, 10, 10))} << QStringList{} << 0;
    // The end (8, 5) is inside both pads, but both contacts would carry the same trace, terminal
    // and pad id. They collapse to one record, and the terminal is not ambiguous.
    QTest::newRow("two pads with one id give one record")
        << QList<CADTrace>{trace("t", {{30, 5}, {8, 5}})} << QList<CADPad>{square, pad("p", QRect(6, 2, 4, 4))}
        << QStringList{"L1/t:END -> L1/p"} << 0;
}

void TracePadDetectorTest::contacts() {
    QFETCH(QList<CADTrace>, traces);
    QFETCH(QList<CADPad>, pads);
    QFETCH(QStringList, records);
    QFETCH(int, ambiguous);
    CADProject project = fixtures::projectWith({layer(QStringLiteral("L1"), traces, pads)});
    const TracePadStats stats = detectTracePad(project, 0.0);
    QCOMPARE(describe(project), records);
    QCOMPARE(stats.connections, qint32(records.size()));
    QCOMPARE(stats.ambiguousTerminals, ambiguous);
    // The project starts without connections, so the list changes exactly when at least one record
    // is found.
    QCOMPARE(stats.changed, !records.isEmpty());
}

// The trace starts inside the pad's rectangle by coordinates alone. The same geometry on a single
// layer does give a record in the next test, so only the differing layers prevent it here.
void TracePadDetectorTest::layersDoNotMix() {
    using fixtures::trace;
    CADProject project = fixtures::projectWith(
        {layer(QStringLiteral("L1"), {trace("t", {{5, 5}, {30, 5}})}, {}),
         layer(QStringLiteral("L2"), {}, {fixtures::pad(QStringLiteral("p"), QRect(0, 0, 10, 10))})});
    const TracePadStats stats = detectTracePad(project, -1.0);
    QCOMPARE(stats.connections, 0);
    QVERIFY(project.electricalConnections().isEmpty());
}

void TracePadDetectorTest::secondRunChangesNothingAndOtherKindsStay() {
    using fixtures::trace;
    CADProject project = fixtures::projectWith({layer(QStringLiteral("L1"), {trace("t", {{5, 5}, {30, 5}})},
                                                      {fixtures::pad(QStringLiteral("p"), QRect(0, 0, 10, 10))})});
    // A record of another kind on the same trace "t". The detector has to carry it over, although
    // it did not find it itself.
    ElectricalConnection via;
    via.id = QStringLiteral("connection_via");
    via.kind = ConnectionKind::TraceVia;
    via.first.kind = ObjectKind::Trace;
    via.first.layerId = QStringLiteral("L1");
    via.first.objectId = QStringLiteral("t");
    via.first_terminal = kTerminalEnd;
    via.second.kind = ObjectKind::Via;
    via.second.layerId = QStringLiteral("L1");
    via.second.objectId = QStringLiteral("v");
    via.second_terminal = kTerminalBody;
    project.setElectricalConnections({via});

    const TracePadStats first = detectTracePad(project, -1.0);
    QVERIFY(first.changed);
    // Both records name trace "t" of L1, so the pad and the VIA belong to one network and must end
    // up with the same network id.
    QCOMPARE(first.networks, 1);
    const QList<ElectricalConnection> afterFirst = project.electricalConnections();
    QCOMPARE(afterFirst.size(), 2);
    QCOMPARE(afterFirst.at(0).network_id, afterFirst.at(1).network_id);
    const TracePadStats second = detectTracePad(project, -1.0);
    QVERIFY(!second.changed);
    // Compares whole records in list order, so ids, network ids and positions must all be
    // reproduced by the second run.
    QCOMPARE(project.electricalConnections(), afterFirst);
}

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TracePadDetectorTest)
#include "test_electrical_tracepaddetector.moc"
