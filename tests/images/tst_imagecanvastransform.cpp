/*
 * Checks the geometry that places a picture on a canvas: quarter turns and mirroring, a fine turn,
 * scale and shift about a pivot, and the test of whether traces, pads and vias still lie on the
 * canvas afterwards. The expected values are worked out by hand, mostly for a 200 x 100 picture in
 * coordinates with y pointing down. The later cases build on the earlier ones, feeding transforms
 * into the bounds check. The test class has no fields, so each slot builds its own input and the
 * slots do not depend on their order.
 */
#include "imagecanvastransform.h"
#include "projectimage.h"

#include <QLineF>
#include <QTest>

#include <limits>

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row.
class ImageCanvasTransformTest : public QObject {
    Q_OBJECT

private slots:
    void baseTransform_data();
    void baseTransform();
    void rotatedSizeAndNormalisation();
    void pivotAnchors();
    void fineTransform();
    void fineAfterBaseTurnsAboutTheMappedPivot();
    void rectBounds();
    void boundsCheckRejectsNonFiniteTransforms();
    void boundsCheckViaTolerance_data();
    void boundsCheckViaTolerance();
    void boundsCheckCountsEveryObjectKind();
    void boundsCheckJudgesEachObjectByItsOwnTurnedGeometry();
};

// Values are streamed in column order, and the types must match both addColumn and the QFETCH
// calls in baseTransform.
void ImageCanvasTransformTest::baseTransform_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirrorH");
    QTest::addColumn<bool>("mirrorV");
    QTest::addColumn<QPointF>("source");
    QTest::addColumn<QPointF>("expected");

    // A quarter turn sends (x, y) to (100 - y, x), so the origin lands at the top right of the new
    // 100 x 200 picture. The result is moved back so that it starts at (0, 0).
    QTest::newRow("90 origin") << 90 << false << false << QPointF(0, 0) << QPointF(100, 0);
    QTest::newRow("90 far corner") << 90 << false << false << QPointF(200, 100) << QPointF(0, 200);
    QTest::newRow("-270 origin") << -270 << false << false << QPointF(0, 0) << QPointF(100, 0);
    QTest::newRow("-270 far corner") << -270 << false << false << QPointF(200, 100) << QPointF(0, 200);
    QTest::newRow("180") << 180 << false << false << QPointF(10, 20) << QPointF(190, 80);
    QTest::newRow("270") << 270 << false << false << QPointF(10, 20) << QPointF(20, 190);
    QTest::newRow("mirror only") << 0 << true << false << QPointF(0, 0) << QPointF(200, 0);
    // Fixes the order of the steps: the turn takes the origin to (100, 0), then the mirror flips
    // it across the turned width of 100 to (0, 0). Mirroring first would give (100, 200).
    QTest::newRow("90 and mirror") << 90 << true << false << QPointF(0, 0) << QPointF(0, 0);
    QTest::newRow("vertical mirror") << 0 << false << true << QPointF(10, 20) << QPointF(10, 80);
    // Angles that are not multiples of 90 leave the picture as it is; they are not rounded to the
    // nearest quarter turn.
    QTest::newRow("45 is no turn") << 45 << false << false << QPointF(10, 20) << QPointF(10, 20);
}

void ImageCanvasTransformTest::baseTransform() {
    QFETCH(int, rotation);
    QFETCH(bool, mirrorH);
    QFETCH(bool, mirrorV);
    QFETCH(QPointF, source);
    QFETCH(QPointF, expected);
    const QTransform t = baseCanvasTransform(QSize(200, 100), rotation, mirrorH, mirrorV);
    const QPointF mapped = t.map(source);
    // The margin is absolute because several expected coordinates are 0, where a relative margin
    // would allow no rounding error.
    QVERIFY2(qAbs(mapped.x() - expected.x()) < 1e-9 && qAbs(mapped.y() - expected.y()) < 1e-9,
             qPrintable(QStringLiteral("(%1, %2)").arg(mapped.x()).arg(mapped.y())));
}

void ImageCanvasTransformTest::rotatedSizeAndNormalisation() {
    QCOMPARE(rotatedImageSize(QSize(200, 100), 90), QSize(100, 200));
    QCOMPARE(rotatedImageSize(QSize(200, 100), -90), QSize(100, 200));
    QCOMPARE(rotatedImageSize(QSize(200, 100), 180), QSize(200, 100));
    // The size must follow the same rule as baseCanvasTransform: at 45 degrees neither changes, so
    // canvas size and transform stay in step.
    QCOMPARE(rotatedImageSize(QSize(200, 100), 45), QSize(200, 100));
    QCOMPARE(normalizedCanvasRotation(-90), 270);
    QCOMPARE(normalizedCanvasRotation(450), 90);
    QVERIFY(baseCanvasTransform(QSize(200, 100), 45, false, false).isIdentity());
}

void ImageCanvasTransformTest::pivotAnchors() {
    const QSize size(200, 100);
    QCOMPARE(imagePivotAnchor(size, 0), QPointF(0, 0));
    QCOMPARE(imagePivotAnchor(size, 1), QPointF(200, 0));
    QCOMPARE(imagePivotAnchor(size, 2), QPointF(100, 50));
    QCOMPARE(imagePivotAnchor(size, 3), QPointF(0, 100));
    QCOMPARE(imagePivotAnchor(size, 4), QPointF(200, 100));
    // Codes 0, 1, 3 and 4 are corners and 2 is the centre; the unknown code 7 falls back to the
    // centre.
    QCOMPARE(imagePivotAnchor(size, 7), QPointF(100, 50));
    // Odd sizes keep the half pixel, so the centre must not be computed with integer division.
    QCOMPARE(imagePivotAnchor(QSize(201, 101), 2), QPointF(100.5, 50.5));
    for (int code = -1; code <= 7; ++code)
        QCOMPARE(imagePivotAnchor(QSize(0, 0), code), QPointF(0, 0));
}

void ImageCanvasTransformTest::fineTransform() {
    QVERIFY(fineCanvasTransform(QPointF(50, 50), 0.0, 1.0, 0.0, 0.0).isIdentity());
    const QTransform turn = fineCanvasTransform(QPointF(50, 50), 90.0, 1.0, 0.0, 0.0);
    const QPointF p = turn.map(QPointF(60, 50));
    // A positive angle turns clockwise on screen: the point 10 px right of the pivot ends up 10 px
    // below it.
    QVERIFY(qAbs(p.x() - 50) < 1e-9 && qAbs(p.y() - 60) < 1e-9);
    // Scale about the pivot, then the shift.
    const QTransform scaled = fineCanvasTransform(QPointF(10, 10), 0.0, 2.0, 5.0, -3.0);
    QCOMPARE(scaled.map(QPointF(10, 10)), QPointF(15, 7));
    // (20, 10) is 10 px from the pivot, doubled to 20 gives (30, 10), and the shift by (5, -3)
    // gives (35, 7). The shift itself is not scaled.
    QCOMPARE(scaled.map(QPointF(20, 10)), QPointF(35, 7));
}

void ImageCanvasTransformTest::fineAfterBaseTurnsAboutTheMappedPivot() {
    const QSize size(200, 100);
    const QTransform base = baseCanvasTransform(size, 90, false, false);
    // Top-left pivot of the unrotated picture lands at (100, 0) after the quarter turn and stays there.
    const QTransform combined = applyFineTransformAfterBase(base, imagePivotAnchor(size, 0), 30.0, 1.5, 0.0, 0.0);
    const QPointF pivot = combined.map(QPointF(0, 0));
    QVERIFY(qAbs(pivot.x() - 100) < 1e-9 && qAbs(pivot.y()) < 1e-9);
    const QTransform shifted = applyFineTransformAfterBase(base, imagePivotAnchor(size, 0), 0.0, 1.0, 4.0, 6.0);
    // The shift acts along canvas axes, after the turn: (200, 100) goes to (0, 200), then to (4,
    // 206).
    QCOMPARE(shifted.map(QPointF(200, 100)), QPointF(4, 206));
}

void ImageCanvasTransformTest::rectBounds() {
    QTransform turn;
    turn.rotate(90);
    // The turn maps (x, y) to (-y, x), so the 20 x 10 rectangle covers x from -10 to 0 and y from
    // 0 to 20.
    const QRectF bounds = transformedRectBounds(turn, QRectF(0, 0, 20, 10));
    QVERIFY(qAbs(bounds.left() + 10) < 1e-9 && qAbs(bounds.top()) < 1e-9);
    QVERIFY(qAbs(bounds.width() - 10) < 1e-9 && qAbs(bounds.height() - 20) < 1e-9);
}

void ImageCanvasTransformTest::boundsCheckRejectsNonFiniteTransforms() {
    ProjectImage layer;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CanvasBoundsCheck bad = checkCadObjectsInsideCanvas(layer, QSize(100, 100), QTransform(1, 0, 0, 1, nan, 0));
    QVERIFY(!bad.valid);
    QVERIFY(!bad.allInside());
    // A default QSize is invalid, and the check refuses it even with an identity transform.
    QVERIFY(!checkCadObjectsInsideCanvas(layer, QSize(), QTransform()).valid);

    const CanvasBoundsCheck empty = checkCadObjectsInsideCanvas(layer, QSize(100, 100), QTransform());
    QVERIFY(empty.valid);
    QCOMPARE(empty.objectCount, 0);
    QCOMPARE(empty.outsideCount, 0);
    // An empty layer counts as all inside, but only when the check is valid; the NaN case above is
    // not.
    QVERIFY(empty.allInside());
}

void ImageCanvasTransformTest::boundsCheckViaTolerance_data() {
    QTest::addColumn<double>("centreX");
    QTest::addColumn<bool>("inside");
    // The left edge is centre minus radius: 2.6 - 3 = -0.4 passes and 2.4 - 3 = -0.6 fails, which
    // puts the allowed overshoot between those two.
    QTest::newRow("reaches -0.4") << 2.6 << true;
    QTest::newRow("reaches -0.6") << 2.4 << false;
}

void ImageCanvasTransformTest::boundsCheckViaTolerance() {
    QFETCH(double, centreX);
    QFETCH(bool, inside);
    ProjectImage layer;
    CADVia via;
    // Using this point instead would give 47 to 53 and make both rows pass as inside.
    via.center = QPoint(50, 50); // the precise centre wins
    via.precise_image_center = QPointF(centreX, 50.0);
    via.radius_px = 3.0;
    layer.setVias({via});
    const CanvasBoundsCheck check = checkCadObjectsInsideCanvas(layer, QSize(100, 100), QTransform());
    QVERIFY(check.valid);
    QCOMPARE(check.objectCount, 1);
    QCOMPARE(check.outsideCount, inside ? 0 : 1);
    QCOMPARE(check.allInside(), inside);
}

void ImageCanvasTransformTest::boundsCheckCountsEveryObjectKind() {
    ProjectImage layer;
    CADTrace trace;
    trace.points = {QPoint(10, 10), QPoint(40, 10)};
    CADTrace empty;
    CADPad pad;
    pad.rect = QRect(80, 80, 10, 10);
    pad.placement_offset_px = QPointF(15.0, 0.0); // moved to 95..105: outside
    CADPad unmoved;
    unmoved.rect = QRect(60, 60, 10, 10);
    // One non-finite component discards the whole offset. Applying just the finite 500 would push
    // this pad off the canvas and raise the outside count to 2.
    unmoved.placement_offset_px = QPointF(std::numeric_limits<double>::infinity(), 500.0);
    layer.setTraces({trace, empty});
    layer.setPads({pad, unmoved});
    const CanvasBoundsCheck check = checkCadObjectsInsideCanvas(layer, QSize(100, 100), QTransform());
    // The trace without points is not counted, leaving one trace and two pads.
    QCOMPARE(check.objectCount, 3);
    QCOMPARE(check.outsideCount, 1);
    QVERIFY(qAbs(check.bounds.left() - 10) < 1e-9);
    // The bounds include objects that lie outside, so the right edge is that of the moved pad.
    QVERIFY(qAbs(check.bounds.right() - 105) < 1e-9);

    // Shifting everything right by 50 px pushes both pads off the canvas; the trace (now 60..90) stays on it.
    const CanvasBoundsCheck shifted =
        checkCadObjectsInsideCanvas(layer, QSize(100, 100), QTransform::fromTranslate(50, 0));
    QCOMPARE(shifted.outsideCount, 2);
}

void ImageCanvasTransformTest::boundsCheckJudgesEachObjectByItsOwnTurnedGeometry() {
    // A 900 x 250 px board outline photographed 1.5 degrees askew on a 1000 x 270 px picture, levelled about its
    // centre: the level board lies inside with 10 px to spare, although the box of its turned box would not.
    const QPointF centre(500.0, 135.0);
    // QTransform products apply the left factor first: centre to origin, turn, then back.
    const QTransform tilt = QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform().rotate(-1.5) *
                            QTransform::fromTranslate(centre.x(), centre.y());
    CADTrace outline;
    for (const QPointF &corner :
         {QPointF(50, 10), QPointF(950, 10), QPointF(950, 260), QPointF(50, 260), QPointF(50, 10)}) {
        outline.precise_points.append(tilt.map(corner));
        // These points are rounded to whole pixels, so the 1e-9 checks below can hold only if the
        // precise points are used.
        outline.points.append(tilt.map(corner).toPoint());
    }
    ProjectImage layer;
    layer.setTraces({outline});
    // Undoes the tilt exactly. Boxing the tilted outline first gives about 906 x 273 px, and
    // turning that box needs about 297 px of height, more than the 270 available.
    const QTransform level = fineCanvasTransform(centre, 1.5, 1.0, 0.0, 0.0);
    const CanvasBoundsCheck check = checkCadObjectsInsideCanvas(layer, QSize(1000, 270), level);
    QCOMPARE(check.objectCount, 1);
    QCOMPARE(check.outsideCount, 0);
    QVERIFY(QLineF(check.bounds.topLeft(), QPointF(50, 10)).length() < 1e-9);
    QVERIFY(QLineF(check.bounds.bottomRight(), QPointF(950, 260)).length() < 1e-9);

    // A pad is its own outline, turned: standing upright, a 20 x 4 px pad 6 px above the bottom edge reaches 2 px
    // below it, although its stored rectangle lies inside.
    CADPad pad;
    pad.rect = QRect(40, 260, 20, 4);
    // The pad turns about its centre (50, 262), so its 20 px length runs from y = 252 to 272.
    pad.rotation_degrees = 90.0;
    ProjectImage padLayer;
    padLayer.setPads({pad});
    QCOMPARE(checkCadObjectsInsideCanvas(padLayer, QSize(1000, 270), QTransform()).outsideCount, 1);
    pad.rotation_degrees = 0.0;
    // The list passed to setPads holds a copy of the pad, so the changed angle has to be set
    // again.
    padLayer.setPads({pad});
    QCOMPARE(checkCadObjectsInsideCanvas(padLayer, QSize(1000, 270), QTransform()).outsideCount, 0);
}

// Runs the tests without creating an application object, so nothing here may rely on one or on an
// event loop.
QTEST_APPLESS_MAIN(ImageCanvasTransformTest)
#include "tst_imagecanvastransform.moc"
