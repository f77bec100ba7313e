/*
 * Drives a canvas through its setters and through synthetic mouse and wheel events, and checks the
 * zoom, pan, callbacks and caches that result. Each test builds its own canvas and, where it needs
 * one, a layer whose address it hands over with setActiveLayer() before loading the picture. Many
 * expected numbers rest on the fit: a 1028 x 628 canvas leaves 1000 x 600 for the picture, 14
 * pixels being kept free on each side. Events are sent synchronously, so their effect can be
 * checked on the next line.
 */
#include "cadcanvas.h"
#include "projectimage.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

namespace {

// Left half red, right half blue, so that the picture's placement shows in
// grabbed pixels.
QByteArray halvesPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The split is an integer division: at width 2000 columns 0 to 999 are red, and an odd width
    // gives its middle column to blue.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so both colours come back exactly and grabbed pixels can be compared for
    // equality.
    image.save(&buffer, "PNG");
    return bytes;
}

// The size is stored beside the encoded bytes, not read from them, so both have to come from the
// same width and height.
ProjectImage photoLayer(int width, int height) {
    ProjectImage layer;
    layer.setId(QStringLiteral("image_1"));
    layer.setImageData(halvesPng(width, height));
    layer.setImageWidth(width);
    layer.setImageHeight(height);
    return layer;
}

void sendWheel(QWidget *widget, const QPointF &position, int delta) {
    // The turn goes into the angle delta, where 120 is one notch of a common wheel; the pixel
    // delta stays null. A delta of 0 gives an event without vertical turn.
    QWheelEvent event(position, widget->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void sendMouse(QWidget *widget, QEvent::Type type, const QPointF &position, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    // button is the one that changed and buttons those still held, so a drag move passes NoButton
    // with the held button, and a release passes the released button with none held.
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class CADCanvasTest : public QObject {
    Q_OBJECT

private slots:
    void freshCanvas();
    void callbacksReportAtOnceAndReplace();
    void copperAreasAloneDoNotBlink();
    void layerSwitchContextOnlyDuringTheCallback();
    void loadedPictureIsFittedAndShown();
    void resizeKeepsAShownPicture();
    void wheelZoomsAboutTheCursor();
    void middleDragPans();
    void quarterTurns();
    void mapToSceneOfTheWidget();
    void clearImagesResetsTheView();
    void pixmapCacheThroughTheCanvas();
    void fittedViewFollowsResizeUntilMoved();
};

void CADCanvasTest::freshCanvas() {
    CADCanvas canvas;
    QVERIFY(!canvas.activeLayer());
    QCOMPARE(canvas.zoom(), 1.0);
    QCOMPARE(canvas.panOffset(), QPoint(0, 0));
    QCOMPARE(canvas.displayMode(), 1);
    QVERIFY(canvas.isShowingOriginal());
    QVERIFY(canvas.isFitMode());
    QVERIFY(canvas.viewTransform().isIdentity());
    // With no layer to act on, neither call moves the view: the zoom stays 1.0 instead of becoming
    // 3.0.
    canvas.fitToWindow();
    canvas.setZoomAt(3.0, QPointF(10, 10));
    QCOMPARE(canvas.zoom(), 1.0);
    QCOMPARE(canvas.panOffset(), QPoint(0, 0));
    // It prefers 800 x 600 but may shrink to the visible part of its window.
    QCOMPARE(canvas.sizeHint(), QSize(800, 600));
    QVERIFY(canvas.minimumSize().width() <= 200 && canvas.minimumSize().height() <= 150);
    // Painting and a quarter turn without a layer do nothing harmful.
    canvas.rotateView90();
    QVERIFY(!canvas.grab().isNull());
}

void CADCanvasTest::callbacksReportAtOnceAndReplace() {
    CADCanvas canvas;
    canvas.notifyLayerModified(); // nothing set: skipped

    int selections = 0;
    // Both start values are ones the canvas would not report, so the null layer and empty object
    // below prove that the callback ran. The fake pointer is only compared, never dereferenced.
    ProjectImage *reportedLayer = reinterpret_cast<ProjectImage *>(1);
    std::optional<ObjectRef> reported = ObjectRef{ObjectKind::Pattern, QString(), QStringLiteral("x")};
    canvas.setSelectionChangedCallback([&](ProjectImage *layer, const std::optional<ObjectRef> &object) {
        ++selections;
        reportedLayer = layer;
        reported = object;
    });
    QCOMPARE(selections, 1);
    QCOMPARE(reportedLayer, nullptr);
    QCOMPARE(reported, std::nullopt);

    int states = 0;
    canvas.setStateChangedCallback([&states] { ++states; });
    QCOMPARE(states, 1);
    // Starting at -1 tells "never called" apart from a reported false, which gives 0.
    int loupe = -1;
    canvas.setLoupeCallback([&loupe](bool visible) { loupe = visible ? 1 : 0; });
    QCOMPARE(loupe, 0);
    // Both start true, so that finding them false shows the state was reported on setting.
    bool active = true;
    bool fixed = true;
    canvas.setPlacementStateCallback([&](bool a, bool f) {
        active = a;
        fixed = f;
    });
    QVERIFY(!active && !fixed);

    int first = 0;
    int second = 0;
    // Unlike the setters above, this one does not report at once: after both calls and a single
    // notification the counts are 0 and 1. That also shows the second callback replaces the first
    // instead of joining it.
    canvas.setLayerModifiedCallback([&first](ProjectImage *, const EditRecord &) { ++first; });
    canvas.setLayerModifiedCallback([&second](ProjectImage *, const EditRecord &) { ++second; });
    canvas.notifyLayerModified();
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
}

void CADCanvasTest::copperAreasAloneDoNotBlink() {
    CADCanvas canvas;
    ProjectImage layer;
    layer.setLayerKind(QStringLiteral("CAD"));
    canvas.setActiveLayer(&layer);
    NetworkHighlightSets sets;
    sets[HighlightCopperAreas] = {QStringLiteral("copper_area_1")};
    canvas.setNetworkHighlight(sets);
    QVERIFY(!canvas.isBlinking());
    QVERIFY(canvas.blinkVisible());
    // The copper area stays in the sets, so it is the added trace alone that starts the blinking.
    sets[HighlightTraces] = {QStringLiteral("trace_1")};
    canvas.setNetworkHighlight(sets);
    QVERIFY(canvas.isBlinking());
    canvas.setNetworkHighlight({});
    QVERIFY(!canvas.isBlinking());
    // Ending the highlight has to leave the visible phase on, or things drawn by that phase could
    // stay hidden.
    QVERIFY(canvas.blinkVisible());
}

void CADCanvasTest::layerSwitchContextOnlyDuringTheCallback() {
    CADCanvas canvas;
    ProjectImage layer = photoLayer(40, 20);
    // Both causes start as Edit, so LayerSwitch can only come from the callback that
    // setActiveLayer() triggers.
    EditCause seenDuring = EditCause::Edit;
    EditCause reported = EditCause::Edit;
    ProjectImage *seenLayer = nullptr;
    canvas.setLayerModifiedCallback([&](ProjectImage *modified, const EditRecord &record) {
        // Read inside the callback, since the canvas holds the LayerSwitch cause only while it
        // reports; afterwards reportCause() is back to Edit.
        seenDuring = canvas.reportCause();
        reported = record.cause;
        seenLayer = modified;
    });
    QCOMPARE(canvas.reportCause(), EditCause::Edit);
    canvas.setActiveLayer(&layer);
    QCOMPARE(seenDuring, EditCause::LayerSwitch);
    QCOMPARE(reported, EditCause::LayerSwitch);
    QCOMPARE(seenLayer, &layer);
    QCOMPARE(canvas.reportCause(), EditCause::Edit);
    canvas.notifyLayerModified();
    QCOMPARE(seenDuring, EditCause::Edit);
    QCOMPARE(reported, EditCause::Edit);
}

void CADCanvasTest::loadedPictureIsFittedAndShown() {
    CADCanvas canvas;
    canvas.resize(1028, 628);
    ProjectImage layer = photoLayer(2000, 1000);
    canvas.setActiveLayer(&layer);
    canvas.setShowingOriginal(true);
    QVERIFY(canvas.loadLayerPixmap(layer.imageData()));
    QVERIFY(!canvas.isFitMode());
    // The smaller of 1000 / 2000 and 600 / 1000 wins, giving 0.5. The picture then covers 1000 x
    // 500, centred at ((1028 - 1000) / 2, (628 - 500) / 2) = (14, 64).
    QCOMPARE(canvas.zoom(), 0.5);
    QCOMPARE(canvas.panOffset(), QPoint(14, 64));

    CanvasGridSettings settings;
    settings.backgroundMode = 1; // black around the picture
    canvas.setGridSettings(settings);
    const QImage shot = canvas.grab().toImage();
    // A grab counts device pixels, so this size and the positions below presume a device pixel
    // ratio of 1.
    QCOMPARE(shot.size(), QSize(1028, 628));
    // Widget x 200 is layer x (200 - 14) / 0.5 = 372, in the red half; 800 is 1572, in the blue
    // half. The colours change at widget x 514.
    QCOMPARE(QColor(shot.pixel(200, 300)), QColor(220, 20, 20));
    QCOMPARE(QColor(shot.pixel(800, 300)), QColor(20, 20, 220));
    QCOMPARE(QColor(shot.pixel(10, 10)), QColor(Qt::black));
    QCOMPARE(QColor(shot.pixel(500, 600)),
             QColor(Qt::black)); // below the picture (64 + 500)

    // Bytes that cannot be decoded make the load fail and leave the earlier picture in place.
    QVERIFY(!canvas.loadLayerPixmap(QByteArray("not a picture")));
    QCOMPARE(canvas.layerPixmap().size(), QSize(2000, 1000));
}

void CADCanvasTest::resizeKeepsAShownPicture() {
    CADCanvas canvas;
    canvas.resize(1028, 628);
    ProjectImage layer = photoLayer(2000, 1000);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(&layer));
    // The canvas is never shown, so Qt holds the resize event back and the fit made on loading
    // stands. Fitting anew to 1500 x 900 would give 1472 / 2000 = 0.736.
    canvas.resize(1500, 900);
    QCOMPARE(canvas.zoom(), 0.5);
    QCOMPARE(canvas.panOffset(), QPoint(14, 64));
}

void CADCanvasTest::wheelZoomsAboutTheCursor() {
    CADCanvas canvas;
    canvas.resize(1028, 628);
    ProjectImage layer = photoLayer(2000, 1000);
    // The turn and the mirroring make the check cover the layer's own transform, not just zoom and
    // pan.
    layer.setCanvasRotationDegrees(90);
    layer.setMirroredHorizontally(true);
    canvas.setActiveLayer(&layer);
    canvas.setShowingOriginal(false);
    QVERIFY(canvas.loadLayerPixmap(&layer));
    const QPointF cursor(311.6, 207.3);
    for (int step = 0; step < 4; ++step) {
        // Taken afresh before each step, because the point under the cursor may drift slightly
        // from step to step.
        const QPointF under = canvas.mapToImage(cursor);
        sendWheel(&canvas, cursor, step < 2 ? 120 : -120);
        // The pan is a whole-pixel QPoint, so the point can be held under the cursor only to
        // within a pixel.
        QVERIFY(QLineF(canvas.viewTransform().map(under), cursor).length() <= 1.0);
    }
    // Without a picture the wheel still zooms.
    CADCanvas empty;
    // Here the wheel differs from setZoomAt(), which freshCanvas() shows to be ignored without a
    // layer. One notch multiplies by 1.15 and the opposite one divides it out again, up to
    // floating-point error, hence the tolerance.
    sendWheel(&empty, QPointF(100, 100), 120);
    QCOMPARE(empty.zoom(), 1.15);
    sendWheel(&empty, QPointF(100, 100), -120);
    QVERIFY(qAbs(empty.zoom() - 1.0) < 1e-12);
    // A wheel event without vertical turn (a horizontal scroll) leaves zoom and pan.
    const QPoint pan = empty.panOffset();
    sendWheel(&empty, QPointF(100, 100), 0);
    QVERIFY(qAbs(empty.zoom() - 1.0) < 1e-12);
    QCOMPARE(empty.panOffset(), pan);
}

void CADCanvasTest::middleDragPans() {
    CADCanvas canvas;
    canvas.resize(1028, 628);
    ProjectImage layer = photoLayer(2000, 1000);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(&layer));
    const QPoint start = canvas.panOffset();
    sendMouse(&canvas, QEvent::MouseButtonPress, QPointF(100, 100), Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(&canvas, QEvent::MouseMove, QPointF(130, 90), Qt::NoButton, Qt::MiddleButton);
    sendMouse(&canvas, QEvent::MouseMove, QPointF(150, 140), Qt::NoButton, Qt::MiddleButton);
    // The pan is the whole way from the press, (150, 140) - (100, 100) = (50, 40), whatever the
    // point passed in between.
    QCOMPARE(canvas.panOffset(), start + QPoint(50, 40));
    sendMouse(&canvas, QEvent::MouseButtonRelease, QPointF(150, 140), Qt::MiddleButton, Qt::NoButton);
    // Without the release ending the drag, this move would pan on to (300, 300) from the start.
    sendMouse(&canvas, QEvent::MouseMove, QPointF(400, 400), Qt::NoButton, Qt::NoButton);
    QCOMPARE(canvas.panOffset(), start + QPoint(50, 40));

    // A left drag does not pan.
    sendMouse(&canvas, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&canvas, QEvent::MouseMove, QPointF(200, 200), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(canvas.panOffset(), start + QPoint(50, 40));
}

void CADCanvasTest::quarterTurns() {
    CADCanvas canvas;
    canvas.resize(1028, 628);
    ProjectImage layer = photoLayer(200, 100);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(&layer));
    int modified = 0;
    // Set only after setActiveLayer(), which reports a modification itself and would spoil the
    // count.
    canvas.setLayerModifiedCallback([&modified](ProjectImage *, const EditRecord &) { ++modified; });

    canvas.setShowingOriginal(true);
    canvas.rotateView90();
    QCOMPARE(layer.canvasRotationDegrees(), 0);
    // While the original is shown, the turn goes into the view's own angle and is not reported as
    // a layer change. The 200 x 100 picture becomes 100 x 200, so its top left corner lands at the
    // top right, (100, 0).
    QCOMPARE(layer.sourceViewRotationDegrees, 90);
    QCOMPARE(modified, 0);
    QCOMPARE(canvas.baseTransformPoint(QPointF(0, 0)), QPointF(100, 0));

    canvas.setShowingOriginal(false);
    canvas.rotateView90();
    canvas.rotateView90();
    canvas.rotateView90();
    canvas.rotateView90();
    // Four turns wrap from 360 back to 0, yet each is reported, so the count is 4 although the
    // angle ends where it began.
    QCOMPARE(layer.canvasRotationDegrees(), 0);
    QCOMPARE(modified, 4);
    canvas.rotateView90();
    QCOMPARE(layer.canvasRotationDegrees(), 90);
    // The fit follows the turned picture: 100 x 200 shown in 1000 x 600.
    QCOMPARE(canvas.zoom(), 3.0);
}

void CADCanvasTest::mapToSceneOfTheWidget() {
    CADCanvas canvas;
    canvas.resize(1028, 628);
    ProjectImage layer = photoLayer(100, 100);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(&layer));
    canvas.setZoomAt(5.0, QPointF(0, 0)); // layer origin at the widget centre (513, 313)
    QCOMPARE(canvas.panOffset(), QPoint(513, 313));
    // The offset (-16, 37) divided by zoom 5 is (-3.2, 7.4), which becomes (-3, 7).
    QCOMPARE(canvas.mapToScene(QPoint(513 - 16, 313 + 37)), QPoint(-3, 7));
    // Left of and above the origin the answer is (-1, -1), not the (-3, -7) that the division
    // would give; with x alone negative, as in the check before, the value is kept.
    QCOMPARE(canvas.mapToScene(QPoint(513 - 16, 313 - 37)), QPoint(-1, -1));
    QCOMPARE(canvas.viewCenterInImage(), QPointF(0, 0));
    QCOMPARE(canvas.layerImageRect(), QRectF(0, 0, 100, 100));
    QCOMPARE(canvas.originPoint(), QPointF(513, 313));
    QCOMPARE(canvas.mapImageRectToWidget(QRect(0, 0, 10, 10)), QRectF(513, 313, 50, 50));
}

void CADCanvasTest::clearImagesResetsTheView() {
    CADCanvas canvas;
    canvas.resize(1028, 628);
    ProjectImage layer = photoLayer(2000, 1000);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(&layer));
    // The overlay, and the grab further down, fill what clearImages() has to empty; without them
    // the null checks at the end would prove nothing.
    canvas.setOverlayPixmap(QPixmap(10, 10), QTransform());
    // The paint builds the base picture's cache itself, not on the thread pool.
    canvas.setRastersInBackground(false);
    canvas.grab();
    QVERIFY(!canvas.backgroundCache().cachedPixmap().isNull());
    canvas.clearImages();
    QVERIFY(canvas.backgroundCache().cachedPixmap().isNull());
    QVERIFY(canvas.layerPixmap().isNull());
    QVERIFY(!canvas.hasOverlayPixmap());
    QVERIFY(canvas.isFitMode());
    QCOMPARE(canvas.zoom(), 1.0);
    QCOMPARE(canvas.panOffset(), QPoint(0, 0));
    // The pictures cached by their bytes go too, not just the one on display.
    QVERIFY(canvas.cachedLayerPixmap(layer.imageData()).isNull());
    QVERIFY(canvas.viewTransform().isIdentity());
}

void CADCanvasTest::pixmapCacheThroughTheCanvas() {
    CADCanvas canvas;
    const QByteArray bytes = halvesPng(30, 10);
    QVERIFY(canvas.cachedLayerPixmap(bytes).isNull());
    QImage image(30, 10, QImage::Format_ARGB32);
    // The stored picture is green, unlike what the bytes decode to, so the lookup has to return
    // the stored pixmap. Copies of a QPixmap share their cacheKey(), which makes it a test of
    // identity.
    image.fill(Qt::green);
    const QPixmap stored = canvas.cacheLayerPixmap(bytes, image);
    QCOMPARE(canvas.cachedLayerPixmap(bytes).cacheKey(), stored.cacheKey());
    // A picture loaded straight from bytes keeps the view.
    canvas.resize(1028, 628);
    ProjectImage layer = photoLayer(2000, 1000);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmapBytes(layer.imageData()));
    QVERIFY(!canvas.isFitMode());
    // loadLayerPixmap() would have fitted this layer to 0.5.
    QCOMPARE(canvas.zoom(), 1.0);
    QVERIFY(!canvas.loadLayerPixmapBytes(QByteArray("nothing")));
}

void CADCanvasTest::fittedViewFollowsResizeUntilMoved() {
    CADCanvas canvas;
    canvas.resize(1028, 628);
    canvas.show(); // a hidden widget gets its resize events only when shown
    ProjectImage layer = photoLayer(2000, 1000);
    canvas.setActiveLayer(&layer);
    QVERIFY(canvas.loadLayerPixmap(&layer));
    QVERIFY(canvas.isViewFitted());

    // A fit nobody moved stays a fit when the window settles another size: whole and centred.
    canvas.resize(528, 628);
    // The width limits now: 500 / 2000 = 0.25. The picture covers 500 x 250, so the pan is ((528 -
    // 500) / 2, (628 - 250) / 2) = (14, 189).
    QCOMPARE(canvas.zoom(), 0.25);
    QCOMPARE(canvas.panOffset(), QPoint(14, 189));

    // Once the user zooms (or pans), resizing keeps the view.
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &wheel);
    QVERIFY(!canvas.isViewFitted());
    const double zoom = canvas.zoom();
    const QPoint pan = canvas.panOffset();
    // Back at the first size a fit would read 0.5, so an unchanged zoom shows that none took
    // place.
    canvas.resize(1028, 628);
    QCOMPARE(canvas.zoom(), zoom);
    QCOMPARE(canvas.panOffset(), pan);

    // A double click fits again.
    QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QVERIFY(canvas.isViewFitted());
    QCOMPARE(canvas.zoom(), 0.5);
}

// Creates the application object that widgets and pixmaps need before running the slots. The moc
// include after it is required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(CADCanvasTest)
#include "test_canvas_cadcanvas.moc"
