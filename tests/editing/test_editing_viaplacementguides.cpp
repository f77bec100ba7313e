#include "layerspatialindex.h"
#include "viaplacementguides.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

ProjectImage layerWith(const QList<QPointF> &centres, const QString &kind = QStringLiteral("CAD")) {
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_1"));
    layer.setLayerKind(kind);
    QList<CADVia> vias;
    for (const QPointF &centre : centres) {
        CADVia via;
        via.id = QStringLiteral("via_%1").arg(vias.size());
        via.center = centre.toPoint();
        if (centre != QPointF(centre.toPoint()))
            via.precise_image_center = centre;
        vias.append(via);
    }
    layer.setVias(vias);
    return layer;
}

QList<int> indicesOf(const QList<NearbyVia> &entries) {
    QList<int> indices;
    for (const NearbyVia &entry : entries)
        indices.append(entry.viaIndex);
    return indices;
}

// 5,000 VIAs: a lattice with exact ties in distance and on rows and columns, jittered VIAs with precise centres,
// a VIA with a centre that is not finite and one with an endless radius.
ProjectImage generatedLayer() {
    QRandomGenerator random(2025);
    QList<QPointF> centres;
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 50; ++column)
            centres.append(QPointF(100 + column * 40, 100 + row * 40));
    while (centres.size() < 5000)
        centres.append(QPointF(random.bounded(2200.0), random.bounded(2200.0)));
    ProjectImage layer = layerWith(centres);
    QList<CADVia> vias = layer.vias();
    vias[17].precise_image_center = QPointF(std::numeric_limits<double>::quiet_NaN(), 5.0);
    vias[4321].radius_px = std::numeric_limits<double>::infinity();
    layer.setVias(vias);
    return layer;
}

QList<QPointF> queryPoints() {
    QRandomGenerator random(7);
    QList<QPointF> points = {QPointF(100, 100),     QPointF(120, 120),  QPointF(120, 100),   QPointF(100.5, 1500),
                             QPointF(-5000, -5000), QPointF(9000, 300), QPointF(1060, 5000), QPointF(2300, 2300)};
    for (int i = 0; i < 300; ++i)
        points.append(QPointF(random.bounded(2600.0) - 200.0, random.bounded(2600.0) - 200.0));
    // On lattice rows and columns, and between lattice points at equal distance from four of them.
    for (int i = 0; i < 100; ++i)
        points.append(QPointF(100 + 40 * random.bounded(50), random.bounded(2200.0)));
    for (int i = 0; i < 100; ++i)
        points.append(QPointF(120 + 40 * random.bounded(49), 120 + 40 * random.bounded(49)));
    return points;
}

} // namespace

class ViaPlacementGuidesTest : public QObject {
    Q_OBJECT

private slots:
    void nearestVias_data();
    void nearestVias();
    void axisGuide_data();
    void axisGuide();
    void refusedInput();
    void indexedAnswersEqualThePlainLoop();
    void indexFollowsTheVias();
};

void ViaPlacementGuidesTest::nearestVias_data() {
    QTest::addColumn<QList<QPointF>>("centres");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("no VIAs") << QList<QPointF>() << QPointF(0, 0) << 3 << QList<int>();
    QTest::newRow("count 3 with two VIAs")
        << QList<QPointF>{{50, 0}, {10, 0}} << QPointF(0, 0) << 3 << QList<int>{1, 0};
    QTest::newRow("equal distance: lower index first")
        << QList<QPointF>{{30, 0}, {0, 10}, {-10, 0}, {0, -10}} << QPointF(0, 0) << 3 << QList<int>{1, 2, 3};
    QTest::newRow("within 1e-6 counts as equal")
        << QList<QPointF>{{20, 0}, {10.0000005, 0}, {10, 0}} << QPointF(0, 0) << 2 << QList<int>{1, 2};
    QTest::newRow("nearest first") << QList<QPointF>{{5, 5}, {1, 1}, {3, 3}, {9, 9}} << QPointF(0, 0) << 3
                                   << QList<int>{1, 2, 0};
}

void ViaPlacementGuidesTest::nearestVias() {
    QFETCH(QList<QPointF>, centres);
    QFETCH(QPointF, point);
    QFETCH(int, count);
    QFETCH(QList<int>, expected);
    const ProjectImage layer = layerWith(centres);
    QCOMPARE(indicesOf(::nearestVias(&layer, point, count)), expected);
    LayerSpatialIndex index;
    QCOMPARE(indicesOf(::nearestVias(&layer, point, count, index)), expected);
}

void ViaPlacementGuidesTest::axisGuide_data() {
    QTest::addColumn<QList<QPointF>>("centres");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("axis");
    QTest::addColumn<QPointF>("guidePoint");
    QTest::addColumn<double>("axisError");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("distance");

    QTest::newRow("no VIAs") << QList<QPointF>() << QPointF(0, 0) << false << -1 << 0 << QPointF() << 0.0 << 0.0 << 0.0;
    QTest::newRow("cursor on the centre: horizontal")
        << QList<QPointF>{{40, 40}} << QPointF(40, 40) << true << 0 << 0 << QPointF(40, 40) << 0.0 << 0.0 << 0.0;
    QTest::newRow("within the tolerance in x only: vertical")
        << QList<QPointF>{{40, 40}} << QPointF(43, 140) << true << 0 << 1 << QPointF(40, 140) << 3.0 << 100.0
        << std::hypot(3.0, 100.0);
    QTest::newRow("within the tolerance in y: horizontal")
        << QList<QPointF>{{40, 40}} << QPointF(140, 44) << true << 0 << 0 << QPointF(140, 40) << 4.0 << 100.0
        << std::hypot(100.0, 4.0);
    QTest::newRow("off both axes") << QList<QPointF>{{40, 40}} << QPointF(60, 60) << false << -1 << 0 << QPointF()
                                   << 0.0 << 0.0 << 0.0;
    QTest::newRow("nearest in line wins") << QList<QPointF>{{0, 100}, {200, 0}, {0, 30}} << QPointF(2, 0) << true << 2
                                          << 1 << QPointF(0, 0) << 2.0 << 30.0 << std::hypot(2.0, 30.0);
    QTest::newRow("equal distance: smaller axis error")
        << QList<QPointF>{{3, 99.95498987044118}, {0, 100}} << QPointF(0, 0) << true << 1 << 1 << QPointF(0, 0) << 0.0
        << 100.0 << 100.0;
    QTest::newRow("equal distance and error: lower index") << QList<QPointF>{{0, 100}, {0, -100}} << QPointF(0, 0)
                                                           << true << 0 << 1 << QPointF(0, 0) << 0.0 << 100.0 << 100.0;
}

void ViaPlacementGuidesTest::axisGuide() {
    QFETCH(QList<QPointF>, centres);
    QFETCH(QPointF, point);
    QFETCH(bool, found);
    QFETCH(int, via);
    QFETCH(int, axis);
    QFETCH(QPointF, guidePoint);
    QFETCH(double, axisError);
    QFETCH(double, span);
    QFETCH(double, distance);
    const ProjectImage layer = layerWith(centres);
    LayerSpatialIndex index;
    for (const ViaAxisGuide &guide :
         {findViaAxisGuide(&layer, point, 8.0), findViaAxisGuide(&layer, point, 8.0, index)}) {
        QCOMPARE(guide.found, found);
        if (!found)
            continue;
        QCOMPARE(guide.viaIndex, via);
        QCOMPARE(guide.axis, axis);
        QCOMPARE(guide.guidePoint, guidePoint);
        QCOMPARE(guide.cursor, point);
        QCOMPARE(guide.axisError, axisError);
        QCOMPARE(guide.span, span);
        QCOMPARE(guide.distance, distance);
    }
}

void ViaPlacementGuidesTest::refusedInput() {
    const ProjectImage photo = layerWith({{10, 10}}, QStringLiteral("WORKING_COPY"));
    const ProjectImage layer = layerWith({{10, 10}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    LayerSpatialIndex index;
    QVERIFY(::nearestVias(&photo, QPointF(0, 0), 3).isEmpty());
    QVERIFY(::nearestVias(&layer, QPointF(0, 0), 0).isEmpty());
    QVERIFY(::nearestVias(&layer, QPointF(nan, 0), 3, index).isEmpty());
    QVERIFY(::nearestVias(nullptr, QPointF(0, 0), 3).isEmpty());
    QVERIFY(!findViaAxisGuide(&photo, QPointF(10, 10), 8.0).found);
    QVERIFY(!findViaAxisGuide(&layer, QPointF(10, 10), -1.0, index).found);
    QVERIFY(!findViaAxisGuide(&layer, QPointF(10, 10), nan).found);
}

void ViaPlacementGuidesTest::indexedAnswersEqualThePlainLoop() {
    const ProjectImage layer = generatedLayer();
    LayerSpatialIndex index;
    int guides = 0;
    for (const QPointF &point : queryPoints()) {
        for (int count : {1, 3, 7})
            QCOMPARE(::nearestVias(&layer, point, count, index), ::nearestVias(&layer, point, count));
        for (double tolerance : {0.0, 8.0, 80.0}) {
            const ViaAxisGuide guide = findViaAxisGuide(&layer, point, tolerance);
            QCOMPARE(findViaAxisGuide(&layer, point, tolerance, index), guide);
            guides += guide.found ? 1 : 0;
        }
    }
    // The table must hold points that find a guide as well as points that do not.
    QVERIFY(guides > 200);
    QVERIFY(guides < 1500);
}

void ViaPlacementGuidesTest::indexFollowsTheVias() {
    ProjectImage layer = layerWith({{0, 0}, {100, 0}});
    LayerSpatialIndex index;
    QCOMPARE(::nearestVias(&layer, QPointF(60, 0), 1, index).first().viaIndex, 1);
    QList<CADVia> vias = layer.vias();
    vias[1].center = QPoint(500, 0);
    CADVia added = vias.first();
    added.center = QPoint(70, 3);
    vias.append(added);
    layer.setVias(vias);
    QCOMPARE(::nearestVias(&layer, QPointF(60, 0), 1, index).first().viaIndex, 2);
    QCOMPARE(findViaAxisGuide(&layer, QPointF(500, 60), 8.0, index).viaIndex, 1);
}

QTEST_MAIN(ViaPlacementGuidesTest)
#include "test_editing_viaplacementguides.moc"
