// The incremental update on a small board whose planes touch: two planes of one net overlap on a layer (one
// copper-area contact between them), a third lies apart. Edits near the overlap, on one plane away from it, on
// the plane apart and on another layer are each followed in place of a full rebuild: records, statistics and
// fills as a full rebuild of the edited project gives them.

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
    layer.setCopperAreas({plane(QStringLiteral("west"), QRect(100, 100, 900, 900), QStringLiteral("GND")),
                          plane(QStringLiteral("east"), QRect(950, 100, 900, 900), QStringLiteral("GND")),
                          plane(QStringLiteral("apart"), QRect(100, 1300, 1700, 500), QStringLiteral("GND"))});
    layer.setTraces({trace(QStringLiteral("west_signal"), {QPointF(300, 300), QPointF(500, 300)}, 0.3),
                     trace(QStringLiteral("east_signal"), {QPointF(1500, 700), QPointF(1700, 700)}, 0.3),
                     trace(QStringLiteral("apart_signal"), {QPointF(400, 1500), QPointF(900, 1500)}, 0.3)});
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
    }
}

QTEST_GUILESS_MAIN(PlaneFollowTest)
#include "test_electrical_planefollow.moc"
