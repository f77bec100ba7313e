// The incremental update on a small board whose planes touch: two planes of one net overlap on a layer (one
// copper-area contact between them), a third lies apart, and one plane joins a short trace. Edits near the overlap,
// on one plane away from it, on the plane apart, over the joined trace and on another layer are each followed in
// place of a full rebuild: records, statistics and fills as a full rebuild of the edited project gives them.

#include "connectionmodel.h"
#include "copperfixtures.h"
#include "electricalrebuild.h"
#include "incrementalconnectivity.h"
#include "rebuildcounters.h"

#include <QtTest>

#include <algorithm>
#include <functional>

using namespace Electrical;
using namespace fixtures;

namespace {

CADProject touchingPlanes() {
    QList<ProjectImage> layers{copperLayer(QStringLiteral("in1")), copperLayer(QStringLiteral("in2"))};
    ProjectImage &layer = layers.first();
    CopperArea west = plane(QStringLiteral("west"), QRect(100, 100, 900, 900), QStringLiteral("GND"));
    // The plane pours over this trace: one contact between them, which only the plane's copper carries.
    west.overrides.insert(makeContactOverrideKey(QStringLiteral("trace"), QStringLiteral("joined")),
                          ContactMode::Connect);
    // A plane with a wide clearance that joins a short trace too: a cut-out beside the trace takes its copper from
    // under the trace.
    CopperArea joining = plane(QStringLiteral("joining"), QRect(1100, 1050, 400, 200), QStringLiteral("GND"), 1.0);
    joining.overrides.insert(makeContactOverrideKey(QStringLiteral("trace"), QStringLiteral("joined_too")),
                             ContactMode::Connect);
    layer.setCopperAreas({west, plane(QStringLiteral("east"), QRect(950, 100, 900, 900), QStringLiteral("GND")),
                          plane(QStringLiteral("apart"), QRect(100, 1300, 1700, 500), QStringLiteral("GND")), joining});
    layer.setTraces({trace(QStringLiteral("west_signal"), {QPointF(300, 300), QPointF(500, 300)}, 0.3),
                     trace(QStringLiteral("east_signal"), {QPointF(1500, 700), QPointF(1700, 700)}, 0.3),
                     trace(QStringLiteral("apart_signal"), {QPointF(400, 1500), QPointF(900, 1500)}, 0.3),
                     trace(QStringLiteral("joined"), {QPointF(300, 700), QPointF(340, 700)}, 0.3),
                     trace(QStringLiteral("joined_too"), {QPointF(1200, 1150), QPointF(1240, 1150)}, 0.3)});
    layer.setVias({via(QStringLiteral("west_via"), QPointF(700, 800), 6.0)});
    layers.last().setTraces({trace(QStringLiteral("other_layer"), {QPointF(300, 300), QPointF(900, 300)}, 0.3)});
    CADProject project;
    project.layers() = layers;
    return project;
}

QList<CADTrace> tracesOf(const CADProject &project, int layer) {
    return project.layers().at(layer).traces();
}

void setTraces(CADProject &project, int layer, const QList<CADTrace> &traces) {
    project.layers()[layer].setTraces(traces);
}

int areaAreaRecords(const CADProject &project) {
    const QList<ElectricalConnection> &records = project.electricalConnections();
    return int(std::count_if(records.cbegin(), records.cend(), [](const ElectricalConnection &record) {
        return record.kind == ConnectionKind::CopperAreaArea;
    }));
}

int traceAreaRecords(const CADProject &project, const QString &traceId) {
    const QList<ElectricalConnection> &records = project.electricalConnections();
    return int(std::count_if(records.cbegin(), records.cend(), [&traceId](const ElectricalConnection &record) {
        return record.kind == ConnectionKind::TraceCopperArea && record.first.objectId == traceId;
    }));
}

} // namespace

class PlaneFollowTest : public QObject {
    Q_OBJECT

private slots:
    void editsFollowedAsAFullRebuild_data();
    void editsFollowedAsAFullRebuild();
};

void PlaneFollowTest::editsFollowedAsAFullRebuild_data() {
    using Edit = std::function<void(CADProject &)>;
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("layer");
    const auto drawn = [](const QList<QPointF> &points) {
        return Edit([points](CADProject &project) {
            QList<CADTrace> traces = tracesOf(project, 0);
            traces.append(trace(QStringLiteral("drawn"), points, 0.3));
            setTraces(project, 0, traces);
        });
    };
    // A trace of no net is cut out of the planes: across the overlap it cuts both where they meet.
    QTest::newRow("across the overlap") << drawn({QPointF(900, 550), QPointF(1060, 550)}) << 0;
    QTest::newRow("along the overlap") << drawn({QPointF(975, 200), QPointF(975, 900)}) << 0;
    QTest::newRow("on one plane away from the overlap") << drawn({QPointF(250, 600), QPointF(450, 650)}) << 0;
    QTest::newRow("on the plane apart") << drawn({QPointF(1200, 1450), QPointF(1500, 1650)}) << 0;
    // A trace of no net right across the plane that joins a trace would split its copper: its fill fails and it pours
    // nothing, so its contact with the joined trace goes (and comes back with its copper when the drawn trace goes).
    QTest::newRow("the joining plane cut in two") << drawn({QPointF(1350, 1000), QPointF(1350, 1290)}) << 0;
    // A closed loop of trace leaves copper inside its cut-out: an island of its own.
    QTest::newRow("a loop on the plane apart") << drawn({QPointF(1200, 1400), QPointF(1500, 1400), QPointF(1500, 1700),
                                                         QPointF(1200, 1700), QPointF(1200, 1400)})
                                               << 0;
    QTest::newRow("a trace moved off a plane") << Edit([](CADProject &project) {
        QList<CADTrace> traces = tracesOf(project, 0);
        for (QPointF &p : traces[1].precise_points)
            p += QPointF(0, 300);
        for (QPoint &p : traces[1].points)
            p += QPoint(0, 300);
        setTraces(project, 0, traces);
    }) << 0;
    // A void inside the plane takes its copper from under the joined trace and leaves the plane's islands as they
    // were: the trace's contact goes (and comes back when the void goes) though neither the trace nor its island
    // was touched.
    QTest::newRow("a void over the joined trace") << Edit([](CADProject &project) {
        QList<CopperArea> areas = project.layers().at(0).copperAreas();
        areas.append(copperVoid(QStringLiteral("hole"),
                                {QPointF(280, 680), QPointF(360, 680), QPointF(360, 720), QPointF(280, 720)}));
        project.layers()[0].setCopperAreas(areas);
    }) << 0;
    // A trace of no net drawn beside the other joined trace, not touching it: its cut-out takes the plane's copper
    // from under that trace inside the plane, so the plane's islands keep their boxes and the joined trace is neither
    // touched nor near the drawn one; only the place where the copper changed tells that its contact goes (and comes
    // back when the drawn trace goes).
    QTest::newRow("a cut-out beside a joined trace") << drawn({QPointF(1180, 1157), QPointF(1260, 1157)}) << 0;
    // The layer's area counts follow the areas that came and went: an area whose edges cross counts among the areas
    // but takes no part in contacts.
    QTest::newRow("an area of crossing edges added") << Edit([](CADProject &project) {
        QList<CopperArea> areas = project.layers().at(0).copperAreas();
        areas.append(makePolygonCopperArea(
            QStringLiteral("crossed"), {QPoint(1200, 200), QPoint(1400, 400), QPoint(1400, 200), QPoint(1200, 400)}));
        project.layers()[0].setCopperAreas(areas);
    }) << 0;
    QTest::newRow("the plane apart's edges made to cross") << Edit([](CADProject &project) {
        QList<CopperArea> areas = project.layers().at(0).copperAreas();
        areas[2].outline = {QPoint(100, 1300), QPoint(1800, 1800), QPoint(1800, 1300), QPoint(100, 1800)};
        areas[2].shape = QStringLiteral("POLYGON");
        project.layers()[0].setCopperAreas(areas);
    }) << 0;
    QTest::newRow("the plane apart deleted") << Edit([](CADProject &project) {
        QList<CopperArea> areas = project.layers().at(0).copperAreas();
        areas.removeAt(2);
        project.layers()[0].setCopperAreas(areas);
    }) << 0;
    QTest::newRow("a VIA deleted") << Edit([](CADProject &project) { project.layers()[0].setVias({}); }) << 0;
    QTest::newRow("on a layer without planes") << Edit([](CADProject &project) {
        QList<CADTrace> traces = tracesOf(project, 1);
        traces.append(trace(QStringLiteral("drawn"), {QPointF(900, 550), QPointF(1060, 550)}, 0.3));
        setTraces(project, 1, traces);
    }) << 1;
}

void PlaneFollowTest::editsFollowedAsAFullRebuild() {
    using Edit = std::function<void(CADProject &)>;
    QFETCH(Edit, edit);
    QFETCH(int, layer);
    CADProject project = touchingPlanes();
    rebuildAll(project);
    QCOMPARE(areaAreaRecords(project), 1);
    QCOMPARE(traceAreaRecords(project, QStringLiteral("joined")), 1);
    QCOMPARE(traceAreaRecords(project, QStringLiteral("joined_too")), 1);
    IncrementalConnectivity engine;
    engine.adopt(project);
    QVERIFY(engine.hasReference());

    // The edit, then the same edit undone: both followed from the state before.
    const CADProject original = project;
    for (int step = 0; step < 2; ++step) {
        if (step == 0)
            edit(project);
        else
            project.layers()[layer] = original.layers().at(layer);
        engine.markLayerDirty(project.layers().at(layer).id());
        CADProject expected = project;
        const RebuildStats full = rebuildAll(expected);
        RebuildStats stats;
        QCOMPARE(engine.update(project, &stats), IncrementalConnectivity::Outcome::Updated);
        QCOMPARE(counters(stats), counters(full));
        QCOMPARE(fillsOf(project), fillsOf(expected));
        QCOMPARE(project.electricalConnections(), expected.electricalConnections());
        if (QByteArray(QTest::currentDataTag()) == "a void over the joined trace")
            QCOMPARE(traceAreaRecords(project, QStringLiteral("joined")), step == 0 ? 0 : 1);
        if (QByteArray(QTest::currentDataTag()) == "the joining plane cut in two") {
            QCOMPARE(project.layers().at(0).copperAreas().at(3).fill_valid, step != 0);
            QCOMPARE(traceAreaRecords(project, QStringLiteral("joined_too")), step == 0 ? 0 : 1);
        }
        if (QByteArray(QTest::currentDataTag()) == "a cut-out beside a joined trace")
            QCOMPARE(traceAreaRecords(project, QStringLiteral("joined_too")), step == 0 ? 0 : 1);
    }
}

QTEST_GUILESS_MAIN(PlaneFollowTest)
#include "test_electrical_planefollow.moc"
