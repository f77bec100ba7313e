/*
 * Checks the builders that turn points, circles, rectangles and strokes into void areas, and the
 * measuring of such a void in millimetres. Most layers here are scaled to 0.1 mm per pixel, so a
 * length in millimetres becomes ten times as many pixels. Sizes and shape positions go in as
 * millimetres, polygon and stroke points as pixels, and the resulting void_points are pixels
 * again. A stroke that cannot be built comes back as a default CopperArea, not as an error text.
 * One test hands a finished stroke to separateAndRefillCopperVoids to show that it really splits
 * an area.
 */
#include "copperfixtures.h"
#include "coppervoids.h"
#include "coppervoidshapes.h"
#include "polygonboolean.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <numbers>

using namespace fixtures;

namespace {

// Twice the signed area of a closed polygon.
double twiceArea(const QList<QPointF> &points) {
    // Sums the cross products of neighbouring corners, with the modulo closing the ring. A 10 by
    // 10 square gives 200 or -200 depending on its direction, so callers that want a size take the
    // absolute value. An empty list gives 0.
    double sum = 0.0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &a = points.at(i);
        const QPointF &b = points.at((i + 1) % points.size());
        sum += a.x() * b.y() - a.y() * b.x();
    }
    return sum;
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF ab = b - a;
    // t is the place of p's projection along the segment, held between the ends. For a = (0,0), b
    // = (10,0) and p = (13,4) it is 1.3, clamped to 1, and the distance is that to b, 5. This
    // clamping makes the points at equal distance form round ends. a and b must differ, or the
    // division is 0 by 0.
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

} // namespace

// The tests share no fields; each builds its own layer, so they can be changed or run one by one.
class TestCopperVoidShapes : public QObject {
    Q_OBJECT

private slots:
    void polygonDropsOnlyAClosingPoint_data();
    void polygonDropsOnlyAClosingPoint();
    void circleHas192VerticesOnItsRadius();
    void rectangleFromItsTopLeftCorner();
    void refusedStrokesGiveTheEmptyRecord_data();
    void refusedStrokesGiveTheEmptyRecord();
    void straightStrokeIsACapsule_data();
    void straightStrokeIsACapsule();
    void loopedStrokeIsRefused();
    void splineCentreline();
    void separationStrokeSplitsAnArea();
    void boundsInMillimeters();
};

void TestCopperVoidShapes::polygonDropsOnlyAClosingPoint_data() {
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<int>("kept");
    // The base square is open. The rows add a fifth point near the first corner: an offset of
    // 1e-13 counts as closing and is dropped, while 1e-9 is a vertex of its own and stays.
    const QList<QPointF> square{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)};
    QTest::newRow("open") << square << 4;
    QTest::newRow("closing click") << (square + QList<QPointF>{QPointF(0, 0)}) << 4;
    QTest::newRow("closing click within 1e-12") << (square + QList<QPointF>{QPointF(1e-13, -1e-13)}) << 4;
    QTest::newRow("last point 1e-9 away") << (square + QList<QPointF>{QPointF(1e-9, 0)}) << 5;
    // The tolerance grows with the coordinates: 1e-12 of 1e6 is 1e-6. An offset of 5e-7 is below
    // that and the point is dropped, 2e-6 is above it and the point stays.
    const QList<QPointF> far{QPointF(1e6, 1e6), QPointF(2e6, 1e6), QPointF(2e6, 2e6)};
    QTest::newRow("relative 1e-12 of large coordinates") << (far + QList<QPointF>{QPointF(1e6 + 5e-7, 1e6)}) << 3;
    QTest::newRow("relative, just beyond") << (far + QList<QPointF>{QPointF(1e6 + 2e-6, 1e6)}) << 4;
    // Here the first point is also the last. It must not be taken for its own closing point, which
    // would leave an empty list.
    QTest::newRow("single point") << QList<QPointF>{QPointF(3, 4)} << 1;
}

void TestCopperVoidShapes::polygonDropsOnlyAClosingPoint() {
    QFETCH(QList<QPointF>, points);
    QFETCH(int, kept);
    const CopperArea area = CopperVoid::makeVoidArea(points);
    // The exact points and the rounded outline must lose the closing point together, so that both
    // keep the same number of vertices.
    QCOMPARE(area.void_points.size(), kept);
    QCOMPARE(area.outline.size(), kept);
    QVERIFY(area.copper_void);
    QCOMPARE(area.shape, QStringLiteral("POLYGON"));
    QVERIFY(area.id.startsWith(QStringLiteral("copper_void_")));
    // The prefix has 12 characters and a suffix of 36 follows. The suffix is new on each call, as
    // the last check of this test shows with the same points.
    QCOMPARE(area.id.size(), qsizetype(12 + 36));
    QCOMPARE(area.placement_offset_px, QPointF(0, 0));
    QCOMPARE(area.status, QStringLiteral("Manual"));
    QVERIFY(area.auto_refill);
    QCOMPARE(area.ground_clearance_mm, 0.2);
    QVERIFY(!area.ground_plane && !area.explicit_copper_rules);
    QVERIFY(CopperVoid::makeVoidArea(points).id != area.id);
}

void TestCopperVoidShapes::circleHas192VerticesOnItsRadius() {
    const ProjectImage layer = copperLayer(QStringLiteral("L1"), QStringLiteral("TOP"), 0.1);
    // The 2.0 mm are a diameter: 20 pixels across, hence the radius of 10 pixels expected below.
    // The centre (5,7) mm becomes (50,70) in pixels. The second size is 0 and does not make a
    // circle invalid.
    const CopperArea circle = CopperVoid::makeShapeVoid(layer, CopperVoid::Circle, QPointF(5.0, 7.0), 2.0, 0.0);
    QCOMPARE(circle.shape, QStringLiteral("CIRCLE"));
    QCOMPARE(circle.void_points.size(), qsizetype(192));
    for (const QPointF &p : circle.void_points)
        QVERIFY(std::abs(QLineF(p, QPointF(50.0, 70.0)).length() - 10.0) < 1e-9);
    // Vertex 0 on the positive x axis, then counter-clockwise in mathematical terms (y grows with the angle).
    QVERIFY(QLineF(circle.void_points.first(), QPointF(60.0, 70.0)).length() < 1e-9);
    // Vertex 48 of 192 is a quarter turn from vertex 0, so it sits at y = 70 + 10 = 80.
    QVERIFY(circle.void_points.at(48).y() > 79.99);
    // The rounded outline may repeat integer points; the exact points stay distinct and the void is valid.
    QCOMPARE(circle.outline.size(), qsizetype(192));
    int repeated = 0;
    // Neighbours on a circle of radius 10 are about 62.8 / 192 = 0.33 pixels apart, so several
    // round to the same whole point. The pair of last and first vertex is not looked at.
    for (qsizetype i = 0; i + 1 < circle.outline.size(); ++i)
        repeated += circle.outline.at(i) == circle.outline.at(i + 1) ? 1 : 0;
    QVERIFY(repeated > 0);
    QVERIFY(circle.isValidVoid());
}

void TestCopperVoidShapes::rectangleFromItsTopLeftCorner() {
    const ProjectImage layer = copperLayer(QStringLiteral("L1"), QStringLiteral("TOP"), 0.1);
    // Position and size are divided by 0.1 mm per pixel: x runs from 10 to 10 + 30 = 40, y from 20
    // to 20 + 15 = 35.
    const CopperArea box = CopperVoid::makeShapeVoid(layer, CopperVoid::Rectangle, QPointF(1.0, 2.0), 3.0, 1.5);
    QCOMPARE(box.shape, QStringLiteral("RECTANGLE"));
    const QList<QPointF> expected{QPointF(10, 20), QPointF(40, 20), QPointF(40, 35), QPointF(10, 35)};
    QCOMPARE(box.void_points.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY(QLineF(box.void_points.at(i), expected.at(i)).length() < 1e-9);
    QCOMPARE(box.outline, (QList<QPoint>{QPoint(10, 20), QPoint(40, 20), QPoint(40, 35), QPoint(10, 35)}));
    // A shape number that is not known is treated as a rectangle rather than refused.
    QCOMPARE(CopperVoid::makeShapeVoid(layer, 7, QPointF(1.0, 2.0), 3.0, 1.5).shape, QStringLiteral("RECTANGLE"));
}

void TestCopperVoidShapes::refusedStrokesGiveTheEmptyRecord_data() {
    QTest::addColumn<double>("mmPerPixel");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("width");
    // These two points make a valid stroke on a calibrated layer, so in the rows that use them the
    // width or the scale is the only reason for the refusal.
    const QList<QPointF> two{QPointF(10, 10), QPointF(60, 10)};
    QTest::newRow("width 0") << 0.1 << two << 0.0;
    QTest::newRow("negative width") << 0.1 << two << -1.0;
    QTest::newRow("infinite width") << 0.1 << two << std::numeric_limits<double>::infinity();
    // NaN needs its own row, since every ordering comparison with it is false and a plain "width
    // <= 0" would let it through. Infinity passes such a test as well.
    QTest::newRow("NaN width") << 0.1 << two << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("one point") << 0.1 << QList<QPointF>{QPointF(10, 10)} << 0.5;
    QTest::newRow("uncalibrated layer") << 0.0 << two << 0.5;
}

void TestCopperVoidShapes::refusedStrokesGiveTheEmptyRecord() {
    QFETCH(double, mmPerPixel);
    QFETCH(QList<QPointF>, points);
    QFETCH(double, width);
    ProjectImage layer = copperLayer(QStringLiteral("L1"), QStringLiteral("TOP"), 0.1);
    // A 0.0 in the row is a request to remove the calibration; the other rows keep the 0.1 that
    // the layer was made with. Both calibration values are zeroed, and the scale is then checked
    // to be 0 before the builder is tried.
    if (mmPerPixel == 0.0) {
        layer.setCalibrationPixels(0.0);
        layer.setCalibrationMillimeters(0.0);
        QCOMPARE(layer.millimetersPerPixel(), 0.0);
    }
    for (bool spline : {false, true}) {
        const CopperArea area = CopperVoid::makeSeparationStroke(layer, points, width, spline);
        // The whole record is compared with a default one, so a refused stroke may not even carry
        // an id or a shape name.
        QCOMPARE(area, CopperArea());
        QVERIFY(!area.isValidVoid());
    }
}

void TestCopperVoidShapes::straightStrokeIsACapsule_data() {
    QTest::addColumn<bool>("spline");
    QTest::addColumn<double>("width");
    QTest::newRow("straight 0.5 mm") << false << 0.5;
    // Two points give a spline nothing to bend around, so it must pass the same geometric checks
    // as the straight stroke and differ in its shape name only.
    QTest::newRow("two-point spline is straight") << true << 0.5;
    QTest::newRow("straight 2 mm") << false << 2.0;
}

void TestCopperVoidShapes::straightStrokeIsACapsule() {
    QFETCH(bool, spline);
    QFETCH(double, width);
    const ProjectImage layer = copperLayer(QStringLiteral("L1"), QStringLiteral("TOP"), 0.1);
    // A slanted segment, so that the checks do not depend on an axis-parallel direction. Its
    // length is the root of 50² + 30², about 58.3 pixels.
    const QPointF a(100, 100), b(150, 130);
    const CopperArea stroke = CopperVoid::makeSeparationStroke(layer, {a, b}, width, spline);
    QVERIFY(stroke.isValidVoid());
    QCOMPARE(stroke.shape, spline ? QStringLiteral("SPLINE_STROKE") : QStringLiteral("STROKE"));
    // The ring is stored open: the outline of the widened path must not end with a copy of its
    // first point.
    QVERIFY(stroke.void_points.first() != stroke.void_points.last());
    // Every vertex lies on the capsule's boundary: half the width (in pixels) from the segment.
    const double half = width / 0.1 / 2.0;
    for (const QPointF &p : stroke.void_points)
        QVERIFY2(std::abs(distanceToSegment(p, a, b) - half) < 0.02 * half, qPrintable(QString::number(half)));
    // The area of a rectangle with half-disc ends, within the flattening of the caps.
    const double expected = QLineF(a, b).length() * 2.0 * half + std::numbers::pi * half * half;
    QVERIFY(std::abs(std::abs(twiceArea(stroke.void_points)) / 2.0 - expected) < 0.01 * expected);
}

void TestCopperVoidShapes::loopedStrokeIsRefused() {
    const ProjectImage layer = copperLayer(QStringLiteral("L1"), QStringLiteral("TOP"), 0.1);
    // A closed square path: the widened stroke is a frame, an outline with a hole.
    const QList<QPointF> loop{QPointF(100, 100), QPointF(200, 100), QPointF(200, 200), QPointF(100, 200),
                              QPointF(100, 100)};
    // A void stores one list of points, which cannot describe a frame with a hole in it, so the
    // stroke is refused rather than stored as a filled square.
    QCOMPARE(CopperVoid::makeSeparationStroke(layer, loop, 1.0, false), CopperArea());
    // An open U of the same path widens to one ring and is kept.
    QVERIFY(CopperVoid::makeSeparationStroke(layer, loop.mid(0, 4), 1.0, false).isValidVoid());
}

void TestCopperVoidShapes::splineCentreline() {
    const ProjectImage layer = copperLayer(QStringLiteral("L1"), QStringLiteral("TOP"), 0.1);
    // Pixels turn into millimetres on the way, so P0 to P3 are (0,0), (10,0), (10,10) and (20,10).
    // At the start P0 also stands in for its missing predecessor, which gives C1 = 10 / 6 along x.
    const QList<QPointF> points{QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(200, 100)};
    const QPainterPath spline = CopperVoid::strokeCenterline(layer, points, true);
    // Start, then one cubic per segment through every point (in millimetres).
    QCOMPARE(spline.elementCount(), 1 + 3 * 3);
    QCOMPARE(QPointF(spline.elementAt(0)), QPointF(0, 0));
    QCOMPARE(QPointF(spline.elementAt(3)), QPointF(10, 0));
    QCOMPARE(QPointF(spline.elementAt(6)), QPointF(10, 10));
    QCOMPARE(QPointF(spline.elementAt(9)), QPointF(20, 10));
    // First segment: C1 = P0 + (P1 - P0) / 6, C2 = P1 - (P2 - P0) / 6.
    QCOMPARE(QPointF(spline.elementAt(1)), QPointF(10.0 / 6.0, 0));
    // P2 - P0 is (10,10), so C2 lies 10 / 6 left of P1 and 10 / 6 on its negative y side: the
    // curve swings out before it turns.
    QCOMPARE(QPointF(spline.elementAt(2)), QPointF(10 - 10.0 / 6.0, -10.0 / 6.0));
    // Last segment: Pnext is the last point.
    QCOMPARE(QPointF(spline.elementAt(8)), QPointF(20 - 10.0 / 6.0, 10));
    const QPainterPath straight = CopperVoid::strokeCenterline(layer, points, false);
    QCOMPARE(straight.elementCount(), 4);
    // A lone point leaves just the move to it. The count is checked because isEmpty() is also true
    // for a path that holds nothing but a move, and so could not tell this case from the one with
    // no points.
    QCOMPARE(CopperVoid::strokeCenterline(layer, {QPointF(5, 5)}, true).elementCount(), 1);
    QVERIFY(CopperVoid::strokeCenterline(layer, {}, true).isEmpty());
}

void TestCopperVoidShapes::separationStrokeSplitsAnArea() {
    ProjectImage layer = copperLayer(QStringLiteral("L1"), QStringLiteral("TOP"), 0.1);
    CopperArea area = makeRectangleCopperArea(QStringLiteral("area_1"), QPoint(100, 100), QPoint(300, 200));
    // The stroke is 5 pixels wide and overshoots the area, which spans y 100 to 200, by 20 pixels
    // at each end, so it cuts right through.
    const CopperArea stroke =
        CopperVoid::makeSeparationStroke(layer, {QPointF(200, 80), QPointF(200, 220)}, 0.5, false);
    layer.setCopperAreas({area, stroke});
    QCOMPARE(separateAndRefillCopperVoids(layer), QString());
    // Two islands and the stroke, which stays in the layer. The first island keeps the id of the
    // area that was split.
    QCOMPARE(layer.copperAreas().size(), qsizetype(3));
    QCOMPARE(layer.copperAreas().first().id, QStringLiteral("area_1"));
}

void TestCopperVoidShapes::boundsInMillimeters() {
    const ProjectImage layer = copperLayer(QStringLiteral("L1"), QStringLiteral("TOP"), 0.1);
    CopperArea area = CopperVoid::makeVoidArea({QPointF(10, 20), QPointF(40, 20), QPointF(25, 50)});
    // The offset is in pixels and must be added before scaling: (10 + 0.5) * 0.1 = 1.05 mm on the
    // left. It moves the bounds without changing their size, which stays 30 pixels or 3 mm both
    // ways.
    area.placement_offset_px = QPointF(0.5, 0.0);
    const QRectF bounds = CopperVoid::voidBoundsMillimeters(layer, area);
    // 0.1 has no exact binary form, so the results are compared with a small tolerance instead of
    // for equality.
    QVERIFY(std::abs(bounds.left() - 1.05) < 1e-12);
    QVERIFY(std::abs(bounds.top() - 2.0) < 1e-12);
    QVERIFY(std::abs(bounds.width() - 3.0) < 1e-12);
    QVERIFY(std::abs(bounds.height() - 3.0) < 1e-12);
}

// Creates a core application without any GUI before running the tests, unlike the application-free
// main of the void tests.
QTEST_GUILESS_MAIN(TestCopperVoidShapes)
#include "test_copper_voidshapes.moc"
