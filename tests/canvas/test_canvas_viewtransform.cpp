/*
 * Checks the mapping between layer and widget coordinates and the functions that choose zoom and
 * pan. A point first passes the base stage, a quarter turn followed by mirroring, then the fine
 * rotation and scale about a pivot, and last the zoom and pan. canvasViewPlacement gathers what
 * the first two stages need from a layer, a picture size and the choice of original or own view; a
 * CanvasZoomPan supplies the rest. Expected numbers are worked out by hand, so a changed order of
 * stages shows up as a wrong coordinate.
 */
#include "canvasviewtransform.h"
#include "projectimage.h"

#include <QTest>

#include <cmath>

namespace {

CanvasViewPlacement placementFor(const ProjectImage &layer, const QSize &size, bool showingOriginal = false) {
    return canvasViewPlacement(&layer, size, showingOriginal);
}

// The tolerance applies to each axis separately, not to the distance between the points.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-9) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

} // namespace

class CanvasViewTransformTest : public QObject {
    Q_OBJECT

private slots:
    void withoutPictureNothingMoves();
    void wheelStepsAndLimits();
    void wheelKeepsThePointUnderTheCursor_data();
    void wheelKeepsThePointUnderTheCursor();
    void fitToWindow();
    void fitFollowsTheFineStage();
    void fitMayLeaveTheZoomRange();
    void quarterTurnBeforeMirror();
    void mapsRoundTripUnderRotationAndMirror_data();
    void mapsRoundTripUnderRotationAndMirror();
    void mapToSceneRounding();
    void originalPhotoUsesItsSourceView();
    void zoomAtCentresTheBasePoint();
    void rectAndCentreMapping();
};

void CanvasViewTransformTest::withoutPictureNothingMoves() {
    ProjectImage layer;
    // An empty size stands for a missing picture. The view is then identity even with a zoom and
    // pan given, and fitting or zooming to a point yields no result.
    const CanvasViewPlacement none = placementFor(layer, QSize());
    QVERIFY(canvasViewTransform(none, CanvasZoomPan{3.0, QPoint(10, 20)}).isIdentity());
    QVERIFY(!canvasFitToWindow(none, QRectF(0, 0, 100, 100), QSize(800, 600)));
    QVERIFY(!canvasZoomAt(none, 2.0, QPointF(5, 5), QRect(0, 0, 800, 600)));
    // No layer at all: the base stage leaves points alone.
    const CanvasViewPlacement noLayer = canvasViewPlacement(nullptr, QSize(100, 100), false);
    QCOMPARE(canvasBasePoint(noLayer, QPointF(3, 4)), QPointF(3, 4));
    QVERIFY(canvasFineTransform(noLayer).isIdentity());
    // The wheel still changes zoom and pan.
    const CanvasZoomPan wheeled = canvasWheelZoom(CanvasZoomPan{}, QPointF(100, 100), 120);
    // One notch of 120 multiplies the default zoom of 1 by 1.15.
    QCOMPARE(wheeled.zoom, 1.15);
}

void CanvasViewTransformTest::wheelStepsAndLimits() {
    CanvasZoomPan view;
    for (int i = 0; i < 10; ++i)
        view = canvasWheelZoom(view, QPointF(400, 300), 120);
    QVERIFY(std::abs(view.zoom - std::pow(1.15, 10)) < 1e-9);
    QVERIFY(std::abs(view.zoom - 4.0456) < 1e-3);
    // Seven more steps would already pass the limit, as 1.15 to the power of 17 is about 10.8. The
    // remaining ones check that the zoom stays exactly at 10.
    for (int i = 0; i < 50; ++i)
        view = canvasWheelZoom(view, QPointF(400, 300), 120);
    QCOMPARE(view.zoom, 10.0);
    for (int i = 0; i < 100; ++i)
        view = canvasWheelZoom(view, QPointF(400, 300), -120);
    QCOMPARE(view.zoom, 0.1);

    // A zero (or purely horizontal) delta leaves the view as it is.
    const CanvasZoomPan resting{2.0, QPoint(7, -3)};
    // Passes a cursor away from the origin, so a needless recalculation of the pan would show.
    const CanvasZoomPan unchanged = canvasWheelZoom(resting, QPointF(40, 50), 0);
    QCOMPARE(unchanged.zoom, 2.0);
    QCOMPARE(unchanged.panOffset, QPoint(7, -3));
}

void CanvasViewTransformTest::wheelKeepsThePointUnderTheCursor_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<double>("fineRotation");
    QTest::addColumn<QPointF>("cursor");
    QTest::addColumn<int>("delta");

    QTest::newRow("plain in") << 0 << false << 0.0 << QPointF(123.4, 321.6) << 120;
    QTest::newRow("plain out") << 0 << false << 0.0 << QPointF(700, 20) << -120;
    QTest::newRow("turned and mirrored") << 90 << true << 0.0 << QPointF(250, 480) << 120;
    QTest::newRow("fine rotation") << 270 << false << 17.5 << QPointF(600.5, 100.5) << 120;
}

void CanvasViewTransformTest::wheelKeepsThePointUnderTheCursor() {
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    QFETCH(double, fineRotation);
    QFETCH(QPointF, cursor);
    QFETCH(int, delta);

    ProjectImage layer;
    layer.setCanvasRotationDegrees(rotation);
    layer.setMirroredHorizontally(mirror);
    layer.setCanvasFineRotationDegrees(fineRotation);
    // A scale other than 1 keeps the fine stage active in every row, even where the fine rotation
    // is 0.
    layer.setCanvasFineScale(1.2);
    const CanvasViewPlacement placement = placementFor(layer, QSize(1600, 1200));
    CanvasZoomPan view{0.37, QPoint(-40, 25)};
    for (int step = 0; step < 5; ++step) {
        // The layer point under the cursor is taken anew in each step, so the check measures the
        // error of one step and not the sum of all.
        const QPointF before = canvasMapToImage(canvasViewTransform(placement, view), cursor);
        view = canvasWheelZoom(view, cursor, delta);
        const QPointF after = canvasViewTransform(placement, view).map(before);
        // The pan is a whole-pixel point. Rounding it to the nearest pixel moves the picture by at
        // most 0.5 px per axis, about 0.71 px diagonally, which stays within the limit of 1 px.
        QVERIFY2(QLineF(after, cursor).length() <= 1.0,
                 qPrintable(QStringLiteral("step %1: (%2, %3)").arg(step).arg(after.x()).arg(after.y())));
    }
}

void CanvasViewTransformTest::fitToWindow() {
    ProjectImage layer;
    const CanvasViewPlacement placement = placementFor(layer, QSize(1000, 500));
    // The fit leaves 28 px free in each direction: (828 - 28) / 1000 = 0.8, and the height gives
    // (428 - 28) / 500 = 0.8 as well.
    const auto fit = canvasFitToWindow(placement, QRectF(0, 0, 1000, 500), QSize(828, 428));
    QVERIFY(fit);
    QCOMPARE(fit->zoom, 0.8);
    // Centred: the 28 px margin is shared by both edges.
    QCOMPARE(fit->panOffset, QPoint(14, 14));
    const QTransform view = canvasViewTransform(placement, *fit);
    // The far corner mirrors the near one: 14 + 1000 x 0.8 = 814 and 14 + 500 x 0.8 = 414, which
    // leaves 14 px on each side.
    QVERIFY(near(view.map(QPointF(1000, 500)), QPointF(814, 414)));

    // The limiting side is the height here; the width left over is shared by both sides.
    const auto tall = canvasFitToWindow(placement, QRectF(0, 0, 1000, 500), QSize(1028, 328));
    // The width would allow 1000 / 1000 = 1, the height only 300 / 500 = 0.6, and the smaller
    // wins. The picture is then 600 px wide, so (1028 - 600) / 2 = 214 px remain on the left.
    QCOMPARE(tall->zoom, 0.6);
    QCOMPARE(tall->panOffset, QPoint(214, 14));

    // A layer rectangle grown by an underlay to the left is centred as a whole.
    const auto grown = canvasFitToWindow(placement, QRectF(-200, 0, 1200, 500), QSize(628, 528));
    // The width decides: 600 / 1200 = 0.5. The rectangle's left edge at -200 must land on 14, so
    // the pan is 14 + 200 x 0.5 = 114; vertically it is (528 - 250) / 2 = 139.
    QCOMPARE(grown->zoom, 0.5);
    QCOMPARE(grown->panOffset, QPoint(114, 139));
    // A widget without width has no room for a picture, so there is no fit.
    QVERIFY(!canvasFitToWindow(placement, QRectF(0, 0, 1000, 500), QSize(0, 400)));
}

void CanvasViewTransformTest::fitFollowsTheFineStage() {
    ProjectImage layer;
    layer.setCanvasRotationDegrees(90); // 1000 x 500 shows as 500 x 1000
    layer.setCanvasFineScale(2.0);      // about the centre: 1000 x 2000 around (250, 500)
    const CanvasViewPlacement placement = placementFor(layer, QSize(1000, 500));
    const auto fit = canvasFitToWindow(placement, QRectF(0, 0, 1000, 500), QSize(528, 1028));
    QVERIFY(fit);
    // Both sides agree: (528 - 28) / 1000 and (1028 - 28) / 2000 are 0.5. Measuring the unturned
    // or unscaled picture would give another zoom.
    QCOMPARE(fit->zoom, 0.5);
    const QTransform view = canvasViewTransform(placement, *fit);
    // Maps the whole picture through all stages; half a pixel of tolerance covers the rounded pan.
    const QRectF shown = canvasMapImageRectToWidget(view, QRect(0, 0, 1000, 500));
    QVERIFY2(
        near(shown.topLeft(), QPointF(14, 14), 0.5) && near(shown.bottomRight(), QPointF(514, 1014), 0.5),
        qPrintable(
            QStringLiteral("%1 %2 %3 %4").arg(shown.left()).arg(shown.top()).arg(shown.right()).arg(shown.bottom())));
}

void CanvasViewTransformTest::fitMayLeaveTheZoomRange() {
    ProjectImage layer;
    const CanvasViewPlacement huge = placementFor(layer, QSize(40000, 20000));
    const auto fit = canvasFitToWindow(huge, QRectF(0, 0, 40000, 20000), QSize(828, 428));
    QVERIFY(fit);
    // 800 / 40000 = 0.02 lies below the wheel's lower limit of 0.1, and fitting must not be
    // clamped, or a huge picture would not fit the window.
    QCOMPARE(fit->zoom, 0.02);
    // One step in would give 0.02 x 1.15 = 0.023; the wheel lifts it straight to its lower limit.
    QCOMPARE(canvasWheelZoom(*fit, QPointF(100, 100), 120).zoom, 0.1);

    const CanvasViewPlacement tiny = placementFor(layer, QSize(20, 10));
    const auto close = canvasFitToWindow(tiny, QRectF(0, 0, 20, 10), QSize(828, 428));
    // 800 / 20 = 40, above the wheel's upper limit. The next wheel step brings the zoom down to
    // 10, even though it goes outwards.
    QCOMPARE(close->zoom, 40.0);
    QCOMPARE(canvasWheelZoom(*close, QPointF(100, 100), -120).zoom, 10.0);
}

void CanvasViewTransformTest::quarterTurnBeforeMirror() {
    ProjectImage layer;
    layer.setCanvasRotationDegrees(90);
    const CanvasViewPlacement turned = placementFor(layer, QSize(200, 100));
    // The 200 x 100 picture becomes 100 x 200, and a point (x, y) goes to (100 - y, x): the
    // top-left corner moves to the top right.
    QCOMPARE(canvasBasePoint(turned, QPointF(0, 0)), QPointF(100, 0));
    QCOMPARE(canvasBasePoint(turned, QPointF(200, 100)), QPointF(0, 200));
    const QTransform view = canvasViewTransform(turned, CanvasZoomPan{});
    QVERIFY(near(view.map(QPointF(0, 0)), QPointF(100, 0)));
    QVERIFY(near(view.map(QPointF(200, 100)), QPointF(0, 200)));

    layer.setMirroredHorizontally(true);
    const CanvasViewPlacement mirrored = placementFor(layer, QSize(200, 100));
    // The mirror works on the turned width of 100, so x = 100 becomes 0. Mirroring before the turn
    // would send the corner to (100, 200) instead.
    QCOMPARE(canvasBasePoint(mirrored, QPointF(0, 0)), QPointF(0, 0));
    layer.setMirroredVertically(true);
    QCOMPARE(canvasBasePoint(placementFor(layer, QSize(200, 100)), QPointF(0, 0)), QPointF(0, 200));
}

void CanvasViewTransformTest::mapsRoundTripUnderRotationAndMirror_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirrorH");
    QTest::addColumn<bool>("mirrorV");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<double>("fineRotation");
    QTest::addColumn<QPointF>("expectedOrigin"); // widget position of layer (0, 0)

    // 300 x 200 picture, zoom 2, pan (10, -5); without a fine stage the origin lands where the base sends it.
    QTest::newRow("0") << 0 << false << false << 2 << 0.0 << QPointF(10, -5);
    // The turned picture is 200 wide, so the origin goes to (200, 0), and 200 x 2 + 10 = 410.
    QTest::newRow("90") << 90 << false << false << 2 << 0.0 << QPointF(410, -5);
    // The half turn sends the origin to (300, 200) and the mirror to (0, 200); zoom and pan then
    // give (10, 395).
    QTest::newRow("180 mirrored") << 180 << true << false << 2 << 0.0 << QPointF(10, 395);
    // Both mirrors together equal a half turn, so 270 degrees ends where the plain 90 degree row
    // does.
    QTest::newRow("270 both mirrors") << 270 << true << true << 2 << 0.0 << QPointF(410, -5);
    // Fine quarter turn about the top-left pivot: the origin stays in place.
    QTest::newRow("fine about top-left") << 0 << false << false << 0 << 90.0 << QPointF(10, -5);
}

void CanvasViewTransformTest::mapsRoundTripUnderRotationAndMirror() {
    QFETCH(int, rotation);
    QFETCH(bool, mirrorH);
    QFETCH(bool, mirrorV);
    QFETCH(int, anchor);
    QFETCH(double, fineRotation);
    QFETCH(QPointF, expectedOrigin);

    ProjectImage layer;
    layer.setCanvasRotationDegrees(rotation);
    layer.setMirroredHorizontally(mirrorH);
    layer.setMirroredVertically(mirrorV);
    layer.setRotationPivotAnchor(anchor);
    layer.setCanvasFineRotationDegrees(fineRotation);
    const CanvasViewPlacement placement = placementFor(layer, QSize(300, 200));
    const QTransform view = canvasViewTransform(placement, CanvasZoomPan{2.0, QPoint(10, -5)});
    QVERIFY(near(view.map(QPointF(0, 0)), expectedOrigin, 1e-6));

    const QList<QPointF> points{QPointF(0, 0), QPointF(12.5, 7.25), QPointF(299, 1), QPointF(150, 199.5)};
    for (const QPointF &p : points) {
        const QPointF widget = view.map(p);
        QVERIFY(near(canvasMapToImage(view, widget), p, 1e-6));
        // Round trip through the rounded scene mapping of an integer widget point.
        const QPoint scene = canvasMapToScene(view, widget.toPoint(), QRectF(0, 0, 300, 200));
        // Rounding the widget point costs up to 0.5 px, or 0.25 in the layer at zoom 2, and
        // rounding the result up to 0.5 more. That is 0.75 per axis, about 1.06 diagonally, so 1.5
        // leaves some room.
        QVERIFY(QLineF(QPointF(scene), p).length() <= 1.5);
    }
}

void CanvasViewTransformTest::mapToSceneRounding() {
    ProjectImage layer;
    const CanvasViewPlacement placement = placementFor(layer, QSize(100, 100));
    const QTransform view = canvasViewTransform(placement, CanvasZoomPan{5.0, QPoint(0, 0)});
    // At zoom 5 this is (-3.2, 7.4). It lies outside on one axis only and is still returned,
    // rounded to the nearest integers.
    QCOMPARE(canvasMapToScene(view, QPoint(-16, 37), QRectF(0, 0, 100, 100)), QPoint(-3, 7));
    // Here (-3.2, -7.4) is outside on both axes, and (-1, -1) is returned as the mark for no
    // point.
    QCOMPARE(canvasMapToScene(view, QPoint(-16, -37), QRectF(0, 0, 100, 100)), QPoint(-1, -1));
    // A layer rectangle grown by an underlay keeps such points.
    QCOMPARE(canvasMapToScene(view, QPoint(-16, -37), QRectF(-50, -50, 150, 150)), QPoint(-3, -7));
    // 2.4 goes down and 2.6 goes up, so the mapping rounds and doesn't truncate.
    QCOMPARE(canvasMapToScene(view, QPoint(12, 13), QRectF(0, 0, 100, 100)), QPoint(2, 3));

    // A matrix that can't be inverted must give fixed fallbacks: (-1, -1) for mapped points, but
    // (0, 0) for the view centre.
    const QTransform singular(0, 0, 0, 0, 0, 0);
    QCOMPARE(canvasMapToScene(singular, QPoint(5, 5), QRectF(0, 0, 100, 100)), QPoint(-1, -1));
    QCOMPARE(canvasMapToImage(singular, QPointF(5, 5)), QPointF(-1, -1));
    QCOMPARE(canvasViewCenterInImage(singular, QRect(0, 0, 100, 100)), QPointF(0, 0));
}

void CanvasViewTransformTest::originalPhotoUsesItsSourceView() {
    ProjectImage layer;
    layer.setCanvasRotationDegrees(90);
    layer.setCanvasFineScale(3.0);
    layer.sourceViewRotationDegrees = 180;
    // For the original photo only the source rotation of 180 counts: the corner goes to (200,
    // 100), and the layer's own quarter turn and fine scale are left out.
    const CanvasViewPlacement original = placementFor(layer, QSize(200, 100), true);
    QCOMPARE(canvasBasePoint(original, QPointF(0, 0)), QPointF(200, 100));
    QVERIFY(canvasFineTransform(original).isIdentity());
    const CanvasViewPlacement own = placementFor(layer, QSize(200, 100), false);
    QVERIFY(!canvasFineTransform(own).isIdentity());
}

void CanvasViewTransformTest::zoomAtCentresTheBasePoint() {
    ProjectImage layer;
    layer.setCanvasRotationDegrees(180);
    const CanvasViewPlacement placement = placementFor(layer, QSize(400, 300));
    const QRect widget(0, 0, 801, 601); // integer centre (400, 300)
    const auto view = canvasZoomAt(placement, 2.0, QPointF(100, 50), widget);
    QVERIFY(view);
    QCOMPARE(view->zoom, 2.0);
    // The half turn moves (100, 50) to (300, 250), and zoom 2 makes that (600, 500). The pan is
    // what brings it back to the widget centre.
    QCOMPARE(view->panOffset, QPoint(400 - 600, 300 - 500));
    QVERIFY(near(canvasViewTransform(placement, *view).map(QPointF(100, 50)), QPointF(400, 300)));
    QCOMPARE(canvasZoomAt(placement, 50.0, QPointF(0, 0), widget)->zoom, 10.0);
    QCOMPARE(canvasZoomAt(placement, 0.01, QPointF(0, 0), widget)->zoom, 0.1);
    // Zero and NaN are refused instead of being clamped like the values above, so the caller keeps
    // its current view.
    QVERIFY(!canvasZoomAt(placement, 0.0, QPointF(0, 0), widget));
    QVERIFY(!canvasZoomAt(placement, std::nan(""), QPointF(0, 0), widget));
}

void CanvasViewTransformTest::rectAndCentreMapping() {
    ProjectImage layer;
    layer.setCanvasRotationDegrees(90);
    const CanvasViewPlacement placement = placementFor(layer, QSize(200, 100));
    const QTransform view = canvasViewTransform(placement, CanvasZoomPan{0.5, QPoint(3, 4)});
    // The turned picture measures 100 x 200, at zoom 0.5 it is 50 x 100, and the pan places it
    // from (3, 4) to (53, 104).
    const QRectF shown = canvasMapImageRectToWidget(view, QRect(0, 0, 200, 100));
    QVERIFY(near(shown.topLeft(), QPointF(3, 4)) && near(shown.bottomRight(), QPointF(53, 104)));
    // The integer centre of a 57 x 109 rectangle is (28, 54), since QRect's right and bottom edges
    // are 56 and 108.
    QVERIFY(near(canvasViewCenterInImage(view, QRect(0, 0, 57, 109)), view.inverted().map(QPointF(28, 54))));
}

QTEST_APPLESS_MAIN(CanvasViewTransformTest)
#include "test_canvas_viewtransform.moc"
