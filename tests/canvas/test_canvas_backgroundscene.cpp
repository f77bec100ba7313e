#include "backgroundscene.h"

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

QTEST_MAIN(BackgroundSceneTest)
#include "test_canvas_backgroundscene.moc"
