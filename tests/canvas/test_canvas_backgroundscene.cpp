#include "backgroundscene.h"
#include "canvasbackgroundcache.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

QPixmap filled(int width, int height, const QColor &colour) {
    QPixmap pixmap(width, height);
    pixmap.fill(colour);
    return pixmap;
}

// A 100 x 100 frame with a 40 x 40 layer picture placed at (10, 10) at zoom 1.
BackgroundScene sceneWithPicture() {
    BackgroundScene scene;
    scene.rectangle = QRect(0, 0, 100, 100);
    scene.viewTransform = QTransform::fromTranslate(10, 10);
    scene.layerPicture = filled(40, 40, Qt::red);
    scene.fitMode = false;
    return scene;
}

QImage render(const BackgroundScene &scene) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintBackgroundScene(painter, scene);
    return image;
}

QImage renderCached(CanvasBackgroundCache &cache, const BackgroundScene &scene, qreal ratio = 1.0) {
    QImage image(int(100 * ratio), int(100 * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    cache.paint(painter, scene);
    return image;
}

QColor at(const QImage &image, int x, int y) {
    return QColor(image.pixel(x, y));
}

} // namespace

class BackgroundSceneTest : public QObject {
    Q_OBJECT

private slots:
    void backgroundModes_data();
    void backgroundModes();
    void fitModeShowsOnlyTheBackground();
    void replacementPhotoTakesThePlaceOfThePicture();
    void loadingReplacementHidesThePicture();
    void synchronizedOverlayInCadOnlyMode();
    void cacheIsReusedUntilAnInputChanges();
    void pixelRatioChangeRebuildsTheCache();
    void ineligiblePaintersBypassTheCache();
    void cachedPathLeavesSmoothTransformationOn();
    void sharperDetailOverTheReducedPicture_data();
    void sharperDetailOverTheReducedPicture();
    void cacheRenderedOnThePool();
    void heldPictureCarriedWithTheView();
    void heldPictureStandsInForASharperDetail();
};

void BackgroundSceneTest::backgroundModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QColor>("around");
    QTest::newRow("black") << 1 << QColor(Qt::black);
    QTest::newRow("gray") << 2 << QColor(0x55, 0x55, 0x55);
    QTest::newRow("circuit without its picture") << 0 << QColor(7, 16, 20);
}

void BackgroundSceneTest::backgroundModes() {
    QFETCH(int, mode);
    QFETCH(QColor, around);
    BackgroundScene scene = sceneWithPicture();
    scene.backgroundMode = mode;
    const QImage image = render(scene);
    QCOMPARE(at(image, 5, 5), around);
    QCOMPARE(at(image, 30, 30), QColor(Qt::red));
    QCOMPARE(at(image, 60, 60), around);
}

void BackgroundSceneTest::fitModeShowsOnlyTheBackground() {
    BackgroundScene scene = sceneWithPicture();
    scene.backgroundMode = 1;
    scene.fitMode = true;
    QCOMPARE(at(render(scene), 30, 30), QColor(Qt::black));
    scene.backgroundMode = 0;
    scene.backgroundPicture = filled(4, 4, Qt::green);
    QCOMPARE(at(render(scene), 30, 30), QColor(Qt::green));
}

void BackgroundSceneTest::replacementPhotoTakesThePlaceOfThePicture() {
    BackgroundScene scene = sceneWithPicture();
    scene.backgroundMode = 1;
    scene.overlayPixmap = filled(20, 20, Qt::blue);
    scene.overlayTransform = QTransform::fromTranslate(30, 0); // layer pixels 30..50: widget 40..60
    const QImage image = render(scene);
    QCOMPARE(at(image, 45, 15), QColor(Qt::blue));
    QCOMPARE(at(image, 20, 20), QColor(Qt::black)); // the layer picture is not drawn
}

void BackgroundSceneTest::loadingReplacementHidesThePicture() {
    BackgroundScene scene = sceneWithPicture();
    scene.backgroundMode = 2;
    scene.overlayLoading = true;
    QCOMPARE(at(render(scene), 30, 30), QColor(0x55, 0x55, 0x55));
}

void BackgroundSceneTest::synchronizedOverlayInCadOnlyMode() {
    BackgroundScene scene = sceneWithPicture();
    scene.backgroundMode = 1;
    scene.drawBase = false;
    scene.cadLayer = true;
    QImage overlay(10, 10, QImage::Format_ARGB32);
    overlay.fill(Qt::yellow);
    scene.synchronizedOverlay = overlay; // stretched over the 40 x 40 layer picture
    QCOMPARE(at(render(scene), 45, 45), QColor(Qt::yellow));
    scene.showingOriginal = true;
    QCOMPARE(at(render(scene), 45, 45), QColor(Qt::black));
}

void BackgroundSceneTest::cacheIsReusedUntilAnInputChanges() {
    CanvasBackgroundCache cache;
    BackgroundScene scene = sceneWithPicture();
    scene.backgroundMode = 1;
    const QImage first = renderCached(cache, scene);
    QCOMPARE(first, render(scene));
    const qint64 key = cache.cachedPixmap().cacheKey();
    QVERIFY(!cache.cachedPixmap().isNull());

    // A repaint with the same inputs draws the stored picture.
    QCOMPARE(renderCached(cache, scene), first);
    QCOMPARE(cache.cachedPixmap().cacheKey(), key);

    // A pan moves the picture.
    scene.viewTransform = QTransform::fromTranslate(50, 10);
    const QImage panned = renderCached(cache, scene);
    QVERIFY(cache.cachedPixmap().cacheKey() != key);
    QCOMPARE(at(panned, 30, 30), QColor(Qt::black));
    QCOMPARE(at(panned, 70, 30), QColor(Qt::red));

    // Another layer picture of the same size counts as a change too.
    const qint64 pannedKey = cache.cachedPixmap().cacheKey();
    scene.layerPicture = filled(40, 40, Qt::blue);
    QCOMPARE(at(renderCached(cache, scene), 70, 30), QColor(Qt::blue));
    QVERIFY(cache.cachedPixmap().cacheKey() != pannedKey);

    cache.reset();
    QVERIFY(cache.cachedPixmap().isNull());
}

void BackgroundSceneTest::pixelRatioChangeRebuildsTheCache() {
    CanvasBackgroundCache cache;
    BackgroundScene scene = sceneWithPicture();
    scene.backgroundMode = 2;
    renderCached(cache, scene);
    QCOMPARE(cache.cachedPixmap().size(), QSize(100, 100));
    const QImage sharp = renderCached(cache, scene, 2.0);
    QCOMPARE(cache.cachedPixmap().size(), QSize(200, 200));
    QCOMPARE(cache.cachedPixmap().devicePixelRatio(), 2.0);
    QCOMPARE(at(sharp, 60, 60), QColor(Qt::red)); // logical (30, 30)
    QCOMPARE(at(sharp, 150, 150), QColor(0x55, 0x55, 0x55));
}

void BackgroundSceneTest::ineligiblePaintersBypassTheCache() {
    BackgroundScene scene = sceneWithPicture();
    scene.backgroundMode = 1;
    CanvasBackgroundCache cache;
    renderCached(cache, scene);
    QVERIFY(!cache.cachedPixmap().isNull());

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setOpacity(0.5);
        cache.paint(painter, scene);
    }
    QVERIFY(cache.cachedPixmap().isNull());
    QVERIFY(at(image, 30, 30) != QColor(Qt::white));

    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(5, 5);
        cache.paint(painter, scene);
    }
    QVERIFY(cache.cachedPixmap().isNull());
    QCOMPARE(at(image, 30, 30), QColor(Qt::red));
    QCOMPARE(at(image, 3, 3), QColor(Qt::white)); // the scene is moved with the painter
}

void BackgroundSceneTest::cachedPathLeavesSmoothTransformationOn() {
    BackgroundScene scene = sceneWithPicture();
    scene.backgroundPicture = filled(4, 4, Qt::green);
    CanvasBackgroundCache cache;
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    cache.paint(painter, scene);
    QVERIFY(painter.testRenderHint(QPainter::SmoothPixmapTransform));
    QVERIFY(!cache.cachedPixmap().isNull());
}

// A picture of stripes and squares, so that a pixel drawn from the wrong picture or place shows.
QPixmap patterned(int width, int height, const QColor &a, const QColor &b, bool alpha = false) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, ((x / 3 + y / 5) % 2 == 0) ? a : b);
    return QPixmap::fromImage(image);
}

void BackgroundSceneTest::sharperDetailOverTheReducedPicture_data() {
    QTest::addColumn<QTransform>("view");
    QTest::addColumn<QRect>("detail");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("antialiased");
    // The layer is 400 x 400 pixels, held as a 100 x 100 picture; the frame is 100 x 100.
    const QTransform zoomed = QTransform::fromScale(0.37, 0.37) * QTransform::fromTranslate(-31.3, -17.6);
    QTest::newRow("detail covers the view") << zoomed << QRect(60, 30, 300, 320) << false << false;
    QTest::newRow("detail short of the view") << zoomed << QRect(100, 60, 200, 200) << false << false;
    QTest::newRow("layer edge on screen, detail to that edge")
        << QTransform::fromScale(0.37, 0.37) * QTransform::fromTranslate(12.4, 7.9) << QRect(0, 0, 240, 250) << false
        << false;
    QTest::newRow("detail with alpha") << zoomed << QRect(60, 30, 300, 320) << true << false;
    QTest::newRow("antialiased edges") << QTransform::fromScale(0.37, 0.37) * QTransform::fromTranslate(12.4, 7.9)
                                       << QRect(0, 0, 240, 250) << false << true;
    QTest::newRow("turned a quarter") << QTransform(0, 0.37, -0.37, 0, 130.2, -20.5) << QRect(40, 20, 360, 380) << false
                                      << false;
}

// The detail is drawn over the reduced picture: wherever it hides that picture, leaving the picture out changes
// no pixel.
void BackgroundSceneTest::sharperDetailOverTheReducedPicture() {
    QFETCH(QTransform, view);
    QFETCH(QRect, detail);
    QFETCH(bool, alpha);
    QFETCH(bool, antialiased);
    BackgroundScene scene;
    scene.rectangle = QRect(0, 0, 100, 100);
    scene.backgroundMode = 1;
    scene.viewTransform = view;
    scene.layerPicture = patterned(100, 100, Qt::red, Qt::darkRed);
    scene.layerPictureSize = QSize(400, 400);
    scene.layerDetail =
        patterned(detail.width() / 2, detail.height() / 2, QColor(0, 0, 255, alpha ? 200 : 255), Qt::cyan, alpha);
    scene.layerDetailRect = QRectF(detail);
    scene.fitMode = false;

    auto prepared = [&](QImage &image, QPainter &painter) {
        image.fill(Qt::white);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    };
    QImage painted(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter;
    prepared(painted, painter);
    paintBackgroundScene(painter, scene);
    painter.end();

    QImage expected(100, 100, QImage::Format_ARGB32_Premultiplied);
    prepared(expected, painter);
    painter.fillRect(scene.rectangle, Qt::black);
    painter.setWorldTransform(view);
    painter.drawPixmap(QRectF(0, 0, 400, 400), scene.layerPicture, QRectF(0, 0, 100, 100));
    painter.drawPixmap(scene.layerDetailRect, scene.layerDetail, QRectF(scene.layerDetail.rect()));
    painter.end();
    QCOMPARE(painted, expected);
}

// With rendering on the thread pool, the paint that wants the cache paints directly and the next paint after it has
// arrived draws it; both paint what the scene paints directly. A render for a scene that has changed since is never
// shown.
void BackgroundSceneTest::cacheRenderedOnThePool() {
    BackgroundScene scene;
    scene.rectangle = QRect(0, 0, 100, 100);
    scene.backgroundPicture = patterned(37, 23, Qt::darkGreen, Qt::gray);
    scene.viewTransform = QTransform::fromScale(1.73, 1.73) * QTransform::fromTranslate(-7.3, 4.6);
    scene.layerPicture = patterned(60, 50, QColor(255, 0, 0), QColor(120, 0, 60));
    scene.synchronizedOverlay = patterned(30, 25, QColor(0, 0, 255, 90), Qt::transparent, true).toImage();
    scene.fitMode = false;
    CanvasBackgroundCache cache;
    int ready = 0;
    cache.setBackgroundRendering(true, [&ready] { ++ready; });
    auto paintedBy = [&](const BackgroundScene &shown) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        cache.paint(painter, shown);
        return image;
    };
    auto direct = [](const BackgroundScene &shown) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        paintBackgroundScene(painter, shown);
        return image;
    };
    const QImage expected = direct(scene);

    // A scene shown anew with nothing to carry: its first paint holds the picture it paints, so that the paints
    // that follow (rasters arriving one by one) are blits, and nothing is rendered on the pool.
    QCOMPARE(paintedBy(scene), expected);
    QVERIFY(!cache.cachedPixmap().isNull());
    QVERIFY(!cache.isRendering());
    const qint64 key = cache.cachedPixmap().cacheKey();
    QCOMPARE(paintedBy(scene), expected);
    QCOMPARE(paintedBy(scene), expected);
    QCOMPARE(cache.cachedPixmap().cacheKey(), key);
    QVERIFY(!cache.isRendering());
    QCOMPARE(ready, 0);

    // A new view shows the held picture carried along and starts nothing; the view at rest again starts a render
    // of its own, shows the same stand-in meanwhile, and asks for a paint once the sharp picture is there.
    BackgroundScene moved = scene;
    moved.viewTransform.translate(3.0, 0.0);
    const QImage standIn = paintedBy(moved);
    QVERIFY(standIn != direct(moved));
    QVERIFY(!cache.isRendering());
    QCOMPARE(paintedBy(moved), standIn);
    QVERIFY(cache.isRendering());
    cache.waitForRendering();
    QCOMPARE(ready, 1);
    QCOMPARE(paintedBy(moved), direct(moved));
    moved.viewTransform.translate(0.0, 1.0);
    paintedBy(moved);
    QVERIFY(!cache.isRendering());
    QVERIFY(paintedBy(moved) != direct(moved));
    QVERIFY(cache.isRendering());
    // The layer picture changes before that render arrives: it is dropped, and the changed scene is painted.
    BackgroundScene changed = moved;
    changed.layerPicture = patterned(60, 50, Qt::yellow, Qt::black);
    cache.waitForRendering();
    QCOMPARE(paintedBy(changed), direct(changed));
    QVERIFY(!cache.cachedPixmap().isNull());
    QVERIFY(!cache.isRendering());
    const qint64 changedKey = cache.cachedPixmap().cacheKey();
    QCOMPARE(paintedBy(changed), direct(changed));
    QCOMPARE(cache.cachedPixmap().cacheKey(), changedKey);

    // A view that cannot be carried to is painted directly, and the same scene at rest under it is rendered on the
    // pool, not by the paint.
    BackgroundScene tilted = changed;
    tilted.viewTransform = changed.viewTransform * QTransform(1.0, 0.0, 0.0004, 0.0, 1.0, 0.0003, 0.0, 0.0, 1.0);
    QCOMPARE(paintedBy(tilted), direct(tilted));
    QVERIFY(cache.cachedPixmap().isNull());
    QVERIFY(!cache.isRendering());
    QCOMPARE(paintedBy(tilted), direct(tilted));
    QVERIFY(cache.cachedPixmap().isNull());
    QVERIFY(cache.isRendering());
    cache.waitForRendering();
    QCOMPARE(paintedBy(tilted), direct(tilted));
    QVERIFY(!cache.cachedPixmap().isNull());

    // Nothing arrives after a reset: the scene is painted anew and held.
    changed.viewTransform.translate(0.0, 2.0);
    paintedBy(changed);
    paintedBy(changed);
    QVERIFY(cache.isRendering());
    cache.reset();
    QVERIFY(cache.cachedPixmap().isNull());
    cache.waitForRendering();
    QCOMPARE(paintedBy(changed), direct(changed));
    QVERIFY(!cache.cachedPixmap().isNull());
    QVERIFY(!cache.isRendering());
}

void BackgroundSceneTest::heldPictureCarriedWithTheView() {
    // A picture with a grid over it under a scaled view, then panned by whole pixels and zoomed.
    BackgroundScene scene;
    scene.rectangle = QRect(0, 0, 100, 100);
    scene.backgroundMode = 2;
    scene.layerPicture = patterned(60, 50, QColor(255, 0, 0), QColor(120, 0, 60));
    scene.fitMode = false;
    auto withView = [&](const QTransform &view) {
        BackgroundScene shown = scene;
        shown.viewTransform = view;
        GridLines grid;
        grid.clip = view.mapRect(QRectF(0.0, 0.0, 60.0, 50.0));
        grid.colour = QColor(90, 90, 90, 180);
        grid.gridRect = QRectF(0.0, 0.0, 60.0, 50.0);
        grid.transform = view;
        grid.step = 4.5;
        shown.grid = grid;
        return shown;
    };
    CanvasBackgroundCache cache;
    int ready = 0;
    cache.setBackgroundRendering(true, [&ready] { ++ready; });
    const QTransform view = QTransform::fromScale(1.37, 1.37) * QTransform::fromTranslate(12.0, 9.0);
    const BackgroundScene rest = withView(view);
    renderCached(cache, rest);
    renderCached(cache, rest);
    cache.waitForRendering();
    QCOMPARE(renderCached(cache, rest), render(rest));

    // A pan by whole pixels carries the held picture as it is and paints only the strip it uncovers: every pixel is
    // the scene's under the new view, before and after the sharp picture arrives.
    const BackgroundScene panned = withView(view * QTransform::fromTranslate(-23.0, 17.0));
    QCOMPARE(renderCached(cache, panned), render(panned));
    QCOMPARE(renderCached(cache, panned), render(panned));
    cache.waitForRendering();
    QCOMPARE(ready, 1);
    QCOMPARE(renderCached(cache, panned), render(panned));

    // Zoomed out, the held picture shrinks and the ring it leaves is painted anew: no pixel shows the white the
    // frame was cleared to, nor the background where the layer lies.
    const BackgroundScene zoomed = withView(view * QTransform::fromTranslate(-50.0, -50.0) *
                                            QTransform::fromScale(0.7, 0.7) * QTransform::fromTranslate(50.0, 50.0));
    const QImage shrunk = renderCached(cache, zoomed);
    const QImage expected = render(zoomed);
    QVERIFY(shrunk != expected);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            QVERIFY(at(shrunk, x, y) != QColor(Qt::white));
            QCOMPARE(at(shrunk, x, y) == QColor(0x55, 0x55, 0x55), at(expected, x, y) == QColor(0x55, 0x55, 0x55));
        }
    }
    renderCached(cache, zoomed);
    cache.waitForRendering();
    QCOMPARE(ready, 2);
    QCOMPARE(renderCached(cache, zoomed), expected);
}

void BackgroundSceneTest::heldPictureStandsInForASharperDetail() {
    // A layer of 120 x 100 pixels held as a 60 x 50 picture, under a view at rest.
    BackgroundScene scene;
    scene.rectangle = QRect(0, 0, 100, 100);
    scene.backgroundPicture = patterned(37, 23, Qt::darkGreen, Qt::gray);
    scene.viewTransform = QTransform::fromScale(0.87, 0.87) * QTransform::fromTranslate(-7.3, 4.6);
    scene.layerPicture = patterned(60, 50, QColor(255, 0, 0), QColor(120, 0, 60));
    scene.layerPictureSize = QSize(120, 100);
    scene.fitMode = false;
    CanvasBackgroundCache cache;
    int ready = 0;
    cache.setBackgroundRendering(true, [&ready] { ++ready; });
    renderCached(cache, scene);
    cache.waitForRendering();
    QCOMPARE(renderCached(cache, scene), render(scene));
    QCOMPARE(ready, 0);

    // The sharper detail of the part on screen arrives: the held picture stands in, unchanged, until the scene with
    // the detail has been rendered on the pool, which then asks for a paint.
    BackgroundScene sharper = scene;
    sharper.layerDetail = patterned(80, 60, Qt::cyan, Qt::blue);
    sharper.layerDetailRect = QRectF(20.0, 20.0, 80.0, 60.0);
    QVERIFY(render(sharper) != render(scene));
    QCOMPARE(renderCached(cache, sharper), render(scene));
    QVERIFY(cache.isRendering());
    cache.waitForRendering();
    QCOMPARE(ready, 1);
    QCOMPARE(renderCached(cache, sharper), render(sharper));

    // Another layer picture is not a sharper detail: it is painted at once.
    BackgroundScene other = sharper;
    other.layerPicture = patterned(60, 50, Qt::yellow, Qt::black);
    QCOMPARE(renderCached(cache, other), render(other));
}

QTEST_MAIN(BackgroundSceneTest)
#include "test_canvas_backgroundscene.moc"
