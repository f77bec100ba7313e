/*
 * Checks where the cursor loupe's panel is placed, what it writes and which pixels it magnifies,
 * without showing a window. The helpers build a layer, a scene and a paint frame that would draw;
 * each test then changes what it is about and paints. Text and source rectangles are read from a
 * recording paint device, colours from a real image. The frame uses an identity view transform, so
 * a cursor position in the widget is also a pixel position in the 200 x 200 layer.
 */
#include "canvaseditorfixture.h"
#include "canvaspixmapcache.h"
#include "cursorloupe.h"
#include "paintrecorder.h"
#include "projectimage.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

namespace {

// canvasPanel() expects the default corner (503, 52) for this widget size, so changing either
// number moves the expected values too.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A scale of 0 leaves the calibration unset, which the "calibration required" text depends on.
// Otherwise the scale is stored as a measured line: 0.1 becomes 100 pixels that are 10 mm long.
ProjectImage loupeLayer(double millimetersPerPixel, const QString &kind = QStringLiteral("CAD")) {
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_1"));
    layer.setLayerKind(kind);
    layer.setImageWidth(200);
    layer.setImageHeight(200);
    if (millimetersPerPixel > 0.0) {
        layer.setCalibrationPixels(100.0);
        layer.setCalibrationMillimeters(100.0 * millimetersPerPixel);
    }
    return layer;
}

QPixmap filled(int width, int height, const QColor &color) {
    QPixmap pixmap(width, height);
    pixmap.fill(color);
    return pixmap;
}

// The layer picture fills (0, 0) to (200, 200) of the widget, so a cursor at x = 300 is on the
// canvas but off the layer.
CanvasPaintFrame loupeFrame(const QPointF &cursor, bool inside = true) {
    CanvasPaintFrame frame = testing::paintFrame(kWidth, QTransform(), cursor, inside);
    frame.widgetRect = QRect(0, 0, kWidth, kHeight);
    frame.layerImageRect = QRectF(0, 0, 200, 200);
    return frame;
}

// The scene keeps a pointer to the layer, so the layer must outlive it; the callers hold it in a
// local declared first. The anchor at the left edge puts the panel on the right, at (503, 52).
CursorLoupeScene sceneOf(const ProjectImage &layer, const QPixmap &picture) {
    CursorLoupeScene scene;
    scene.layer = &layer;
    scene.loupeVisible = true;
    scene.panelRect = defaultCursorLoupePanelRect(QPointF(0, 300), QRect(0, 0, kWidth, kHeight));
    scene.layerPixmap = picture;
    return scene;
}

// An empty list means the loupe wrote nothing, which nothingToDraw() takes as the sign that it was
// not painted.
QStringList paintedTexts(const CursorLoupeScene &scene, const CanvasPaintFrame &frame) {
    testing::RecordingDevice device(kWidth, kHeight);
    QPainter painter(&device);
    paintLoupe(painter, scene, frame);
    painter.end();
    return device.engine.texts;
}

// The image starts out black, so a sampled colour can only come from what paintLoupe() drew. The
// painter is ended before the image is handed to the caller.
QImage paintedLoupe(const CursorLoupeScene &scene, const CanvasPaintFrame &frame) {
    QImage image = testing::blackImage(kWidth, kHeight);
    QPainter painter(&image);
    paintLoupe(painter, scene, frame);
    painter.end();
    return image;
}

// A pixel of the magnified square away from its crosshair.
QColor magnifiedPixel(const QImage &image, const QRectF &panel) {
    // The square starts 18 pixels right of and 30 below the panel's corner, and its centre is 120
    // further on. The extra 50 avoids the crosshair. For a panel at (503, 52) the sample is at
    // (691, 252), so it shows a layer point somewhat right of and below the cursor.
    return image.pixelColor((QPointF(panel.left() + 18 + 120 + 50, panel.top() + 30 + 120 + 50)).toPoint());
}

// The fixed seed gives the same picture on each run, and random neighbours make even a shift of
// one pixel show up in a comparison. The alpha byte is forced to 255 to keep the pixels opaque.
QPixmap noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return QPixmap::fromImage(image);
}

} // namespace

class CursorLoupeTest : public QObject {
    Q_OBJECT

private slots:
    void panelPlacement_data();
    void panelPlacement();
    void canvasPanel();
    void texts_data();
    void texts();
    void nothingToDraw_data();
    void nothingToDraw();
    void replacementPhotoIsMagnifiedByItsTransform();
    void reducedLayerPictureIsMagnifiedByItsScale();
    void transformedPhotoDrawsOnlyThePartUnderTheSquare();
    void movingTheLoupeDecodesNothing();
};

void CursorLoupeTest::panelPlacement_data() {
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("topLeft");

    // The default panel goes to the side away from the anchor: an anchor at x = 0 gives the right
    // side, one at 500, past the centre at 400, gives the left.
    QTest::newRow("default on 800 x 600") << QSize(800, 600) << false << QPointF(0, 300) << QPointF(503, 52);
    QTest::newRow("default, anchor right of centre")
        << QSize(800, 600) << false << QPointF(500, 300) << QPointF(40, 52);
    // A stored position is pulled back into the widget. On the right 800 - 280 - 503 leaves 17
    // pixels and at the bottom 600 - 346 - 237 leaves 17 as well, against 16 on the left and at
    // the top.
    QTest::newRow("stored far right and below") << QSize(800, 600) << true << QPointF(5000, 5000) << QPointF(503, 237);
    QTest::newRow("stored far left and above") << QSize(800, 600) << true << QPointF(-900, -70) << QPointF(16, 16);
    // When the panel cannot fit, the left and top margins win and it runs over the right and
    // bottom edges at its full size.
    QTest::newRow("a widget smaller than the panel") << QSize(200, 150) << true << QPointF(80, 80) << QPointF(16, 16);
}

void CursorLoupeTest::panelPlacement() {
    QFETCH(QSize, widget);
    QFETCH(bool, stored);
    QFETCH(QPointF, point);
    QFETCH(QPointF, topLeft);
    const QRect rect(QPoint(0, 0), widget);
    const QRectF panel = stored ? cursorLoupePanelRect(point, rect) : defaultCursorLoupePanelRect(point, rect);
    // The size is the same for each row, so the panel is moved to fit but not shrunk.
    QCOMPARE(panel, QRectF(topLeft, QSizeF(280, 346)));
}

void CursorLoupeTest::canvasPanel() {
    const QRect widget(0, 0, kWidth, kHeight);
    CursorLoupePlacement placement;
    // A placement that is not visible gives an empty rectangle, whatever the two flags say.
    QVERIFY(canvasLoupePanelRect(placement, true, true, widget).isEmpty());
    placement.visible = true;
    QVERIFY(canvasLoupePanelRect(placement, false, true, widget).isEmpty());
    // The second flag matters only while the panel has no position of its own: here it empties the
    // rectangle, but once panelMoved is set the stored position is used even without it.
    QVERIFY(canvasLoupePanelRect(placement, true, false, widget).isEmpty());
    QCOMPARE(canvasLoupePanelRect(placement, true, true, widget).topLeft(), QPointF(503, 52));
    placement.panelMoved = true;
    placement.panelPosition = QPointF(100, 90);
    QCOMPARE(canvasLoupePanelRect(placement, true, false, widget).topLeft(), QPointF(100, 90));
}

void CursorLoupeTest::texts_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<QString>("boardLine");

    // With the cursor at (120, 35), 120 x 0.1 gives 12.000 mm and 35 x 0.1 gives 3.500 mm.
    QTest::newRow("calibrated") << 0.1 << QString("Board X 12.000   Y 3.500 mm");
    QTest::newRow("uncalibrated") << 0.0 << QString("Board: calibration required");
}

void CursorLoupeTest::texts() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(QString, boardLine);
    const ProjectImage layer = loupeLayer(millimetersPerPixel);
    const QStringList texts = paintedTexts(sceneOf(layer, filled(200, 200, Qt::red)), loupeFrame(QPointF(120, 35)));
    // The whole list is compared, so the order of the lines counts and an extra line fails the
    // test.
    QCOMPARE(texts,
             (QStringList{"CURSOR LOUPE", "Pixel  X 120.000   Y 35.000", boardLine, "Drag this panel to move it"}));
}

void CursorLoupeTest::nothingToDraw_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("replacement photo loading") << 0;
    QTest::newRow("not a CAD layer") << 1;
    QTest::newRow("loupe hidden") << 2;
    QTest::newRow("no panel") << 3;
    QTest::newRow("cursor off the canvas") << 4;
    QTest::newRow("cursor off the layer picture") << 5;
    QTest::newRow("no picture") << 6;
}

// The scene and frame would draw if left alone, and each row spoils one condition, so a failing
// row names the check that no longer holds.
void CursorLoupeTest::nothingToDraw() {
    QFETCH(int, change);
    const ProjectImage layer = loupeLayer(0.1, change == 1 ? QStringLiteral("CROP") : QStringLiteral("CAD"));
    CursorLoupeScene scene = sceneOf(layer, change == 6 ? QPixmap() : filled(200, 200, Qt::red));
    CanvasPaintFrame frame = loupeFrame(QPointF(100, 100));
    scene.overlayLoading = change == 0;
    scene.loupeVisible = change != 2;
    if (change == 3)
        scene.panelRect = QRectF();
    frame.cursorInside = change != 4;
    if (change == 5)
        frame.cursorPosition = QPointF(300, 100);
    QVERIFY(paintedTexts(scene, frame).isEmpty());
}

void CursorLoupeTest::replacementPhotoIsMagnifiedByItsTransform() {
    const ProjectImage layer = loupeLayer(0.1);
    // The photo is half the size of the layer: green on its left half, blue on its right half.
    QPixmap photo = filled(100, 100, Qt::green);
    {
        // The inner block ends the painter before the photo is copied into the scene.
        QPainter painter(&photo);
        painter.fillRect(50, 0, 50, 100, Qt::blue);
    }
    CursorLoupeScene scene = sceneOf(layer, filled(200, 200, Qt::red));
    // Without an overlay the layer's own red picture is magnified. This shows that the colours
    // below come from the photo and not from the layer.
    QCOMPARE(magnifiedPixel(paintedLoupe(scene, loupeFrame(QPointF(60, 100))), scene.panelRect), QColor(Qt::red));
    scene.overlayPixmap = photo;
    scene.overlayTransform = QTransform::fromScale(2.0, 2.0);
    // Layer x = 60 is photo x = 30 on the green half, and 140 is photo x = 70 on the blue half.
    // Ignoring the transform would put 140 outside the 100-pixel photo.
    QCOMPARE(magnifiedPixel(paintedLoupe(scene, loupeFrame(QPointF(60, 100))), scene.panelRect), QColor(Qt::green));
    QCOMPARE(magnifiedPixel(paintedLoupe(scene, loupeFrame(QPointF(140, 100))), scene.panelRect), QColor(Qt::blue));
}

void CursorLoupeTest::reducedLayerPictureIsMagnifiedByItsScale() {
    // A very large layer picture is held at half size: green on its left half, blue on its right half.
    const ProjectImage layer = loupeLayer(0.1);
    QPixmap reduced = filled(100, 100, Qt::green);
    {
        QPainter painter(&reduced);
        painter.fillRect(50, 0, 50, 100, Qt::blue);
    }
    CursorLoupeScene scene = sceneOf(layer, reduced);
    // Maps the held picture back to layer pixels, so the cursor keeps addressing the full 200 x
    // 200 layer.
    scene.layerPixmapTransform = QTransform::fromScale(2.0, 2.0);
    QCOMPARE(magnifiedPixel(paintedLoupe(scene, loupeFrame(QPointF(60, 100))), scene.panelRect), QColor(Qt::green));
    QCOMPARE(magnifiedPixel(paintedLoupe(scene, loupeFrame(QPointF(140, 100))), scene.panelRect), QColor(Qt::blue));
}

void CursorLoupeTest::transformedPhotoDrawsOnlyThePartUnderTheSquare() {
    const QPixmap photo = noise(400, 300);
    // In Qt the left operand is applied first and rotate() and scale() act in reverse order of the
    // calls, so a photo point is scaled, then rotated, then shifted.
    const QTransform toLayer = QTransform().rotate(23.0).scale(1.7, 1.7) * QTransform::fromTranslate(40.0, -20.0);
    const QRectF target(100, 100, 240, 240);
    const QRectF source(70, 90, 60, 60);

    testing::RecordingDevice device(kWidth, kHeight);
    {
        QPainter painter(&device);
        drawLoupeMagnifiedPixmap(painter, target, photo, source, toLayer);
    }
    QCOMPARE(device.engine.pixmapSources.size(), 1);
    const QRectF drawn = device.engine.pixmapSources.first();
    // The 60 x 60 source is about 35 photo pixels wide at scale 1.7. Turned by 23 degrees its
    // bounding box is about 46 x 46, which stays under the limit with room for a small border,
    // while the whole photo is 400 x 300.
    QVERIFY2(drawn.width() * drawn.height() < 60.0 * 60.0, qPrintable(QString::number(drawn.width())));

    // The picture is the one of the whole photo drawn under the same transform and clip.
    QImage part = testing::blackImage(kWidth, kHeight);
    {
        QPainter painter(&part);
        drawLoupeMagnifiedPixmap(painter, target, photo, source, toLayer);
    }
    QImage whole = testing::blackImage(kWidth, kHeight);
    {
        QPainter painter(&whole);
        painter.setClipRect(target);
        // Spells out the expected mapping: photo to layer, source corner to the origin,
        // magnification by 240 / 60 = 4, then the shift to the target corner.
        painter.setTransform(toLayer * QTransform::fromTranslate(-source.left(), -source.top()) *
                             QTransform::fromScale(4.0, 4.0) * QTransform::fromTranslate(target.left(), target.top()));
        painter.drawPixmap(0, 0, photo);
    }
    QCOMPARE(part, whole);
}

void CursorLoupeTest::movingTheLoupeDecodesNothing() {
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the colour compared at the end survives encoding and decoding.
    QVERIFY(picture.save(&buffer, "PNG"));
    CanvasPixmapCache cache(1 << 26);
    const QPixmap decoded = cache.pixmapFor(bytes);
    QCOMPARE(cache.decodeCount(), 1);

    const ProjectImage layer = loupeLayer(0.1);
    const CursorLoupeScene scene = sceneOf(layer, decoded);
    QImage image = testing::blackImage(kWidth, kHeight);
    QPainter painter(&image);
    // The cursor runs from (10, 20) to (181, 153) and stays on the layer, so each step has a
    // picture to draw. The last position is also far enough from the edge for the sampled pixel to
    // show the picture.
    for (int step = 0; step < 20; ++step)
        paintLoupe(painter, scene, loupeFrame(QPointF(10 + 9 * step, 20 + 7 * step)));
    painter.end();
    QCOMPARE(cache.decodeCount(), 1);
    QCOMPARE(magnifiedPixel(image, scene.panelRect), QColor(Qt::darkCyan));
}

// The tests use QPixmap, which needs the application object this macro creates. The class with
// Q_OBJECT lives in this source file, so the moc output is included after it.
QTEST_MAIN(CursorLoupeTest)
#include "test_canvas_cursorloupe.moc"
