#include "activelayerpicture.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvaseditorfixture.h"
#include "copperrefill.h"
#include "imagedecoding.h"
#include "projectfile.h"
#include "projectimage.h"

#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

// KiCad's video demo board as a project: one 31405 x 10869 photo at 0.01 mm per pixel under four copper layers.
class CanvasRealBoardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tracesAtTheirRealWidth();
    void largePhotoShownAtDisplayResolution();
    void finalPictureAsRenderedOnTheGuiThread_data();
    void finalPictureAsRenderedOnTheGuiThread();

private:
    void showTopLayer(CADCanvas &canvas);
    int topLayerIndex() const;

    QTemporaryDir m_folder;
    CADProject m_project;
    CADProject m_filled; // the same board with its planes filled
};

void CanvasRealBoardTest::initTestCase() {
    QVERIFY(m_folder.isValid());
    const QString packed = QStringLiteral("/work/shared/boards/video.vlm.xz");
    if (!QFile::exists(packed))
        QSKIP("The real board is not on this machine.");
    const QString path = m_folder.filePath(QStringLiteral("video.vlm"));
    QProcess xz;
    xz.setStandardOutputFile(path);
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), packed});
    QVERIFY(xz.waitForFinished(60000));
    QCOMPARE(xz.exitCode(), 0);
    QString error;
    QVERIFY2(readProjectFile(path, &m_project, &error), qPrintable(error));
    m_filled = m_project;
    refillCopperAreas(m_filled.layers(), m_filled.viaLinks(), &m_filled.componentInstances(), true);
}

int CanvasRealBoardTest::topLayerIndex() const {
    for (int i = 0; i < m_project.layers().size(); ++i) {
        const ProjectImage &layer = m_project.layers().at(i);
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerSide() == QLatin1String("TOP"))
            return i;
    }
    return -1;
}

void CanvasRealBoardTest::showTopLayer(CADCanvas &canvas) {
    const int index = topLayerIndex();
    QVERIFY(index >= 0);
    canvas.resize(800, 600);
    canvas.setProjectData(&m_project.layers(), &m_project.viaLinks());
    canvas.setProjectPhotos(&m_project.images());
    canvas.setActiveLayer(&m_project.layers()[index]);
    const ActiveLayerPicture picture = activeLayerPicture(m_project.layers(), m_project.layers().at(index), true);
    QVERIFY(picture.hasBackground);
    QVERIFY(canvas.loadLayerPixmap(picture.bytes));
    canvas.setShowingOriginal(false);
}

void CanvasRealBoardTest::tracesAtTheirRealWidth() {
    CADCanvas canvas;
    showTopLayer(canvas);
    const ProjectImage &layer = *canvas.activeLayer();
    QCOMPARE(layer.millimetersPerPixel(), 0.01);
    // The longest horizontal trace, looked at in the middle at zoom 1.
    int chosen = -1;
    double longest = 0.0;
    for (int i = 0; i < layer.traces().size(); ++i) {
        const QPolygonF points = tracePolygon(layer.traces().at(i));
        if (points.size() == 2 && std::abs(points[0].y() - points[1].y()) < 1e-9 &&
            std::abs(points[0].x() - points[1].x()) > longest) {
            longest = std::abs(points[0].x() - points[1].x());
            chosen = i;
        }
    }
    QVERIFY(chosen >= 0 && longest > 500.0);
    const CADTrace &trace = layer.traces().at(chosen);
    const QPolygonF points = tracePolygon(trace);
    const QPointF middle = (points[0] + points[1]) / 2.0;
    canvas.setZoomAt(1.0, middle);
    const QPoint centre = canvas.viewTransform().map(middle).toPoint();
    const int expected = int(std::lround(trace.width_mm / 0.01));

    auto run = [&](const QImage &shot, const QColor &colour) {
        int top = centre.y();
        int bottom = centre.y();
        while (top > 0 && QColor(shot.pixel(centre.x(), top - 1)) == colour)
            --top;
        while (bottom + 1 < shot.height() && QColor(shot.pixel(centre.x(), bottom + 1)) == colour)
            ++bottom;
        return bottom - top + 1;
    };
    const QImage shot = canvas.grab().toImage();
    QCOMPARE(QColor(shot.pixel(centre)), QColor(layer.color()));
    QVERIFY2(std::abs(run(shot, QColor(layer.color())) - expected) <= 1, qPrintable(QString::number(expected)));

    canvas.setSelectedObject(1, chosen);
    const QImage selected = canvas.grab().toImage();
    const QColor cyan(0x39, 0xf5, 0xff);
    QCOMPARE(QColor(selected.pixel(centre)), cyan);
    QVERIFY(std::abs(run(selected, cyan) - expected) <= 1);
    // The halo shows just outside the body on both sides.
    const int half = run(selected, cyan) / 2;
    for (int side : {-1, 1}) {
        const QColor halo(selected.pixel(centre.x(), centre.y() + side * (half + 2)));
        QVERIFY2(halo.green() > 150 && halo.blue() > 150 && halo.red() < 100, qPrintable(halo.name()));
    }
}

void CanvasRealBoardTest::largePhotoShownAtDisplayResolution() {
    CADCanvas canvas;
    showTopLayer(canvas);
    QCOMPARE(canvas.layerPictureSize(), QSize(31405, 10869));
    QCOMPARE(canvas.pixmapCache().decodeCount(), 1);
    // Held reduced by a whole factor: far below the 1.3 GB of the whole picture in 32 bits.
    const QSize held = canvas.layerPixmap().size();
    QVERIFY(qint64(held.width()) * held.height() <= 25165824);
    const int reduction = (31405 + held.width() - 1) / held.width();
    QVERIFY(reduction > 1);
    QCOMPARE(held, QSize((31405 + reduction - 1) / reduction, (10869 + reduction - 1) / reduction));

    // At fit the reduced picture is sharp enough; zoomed in, the part on screen arrives at full resolution.
    canvas.grab();
    QCOMPARE(canvas.detailPicture().decodeCount(), 0);
    const QPointF at(15000.5, 5000.5);
    canvas.setZoomAt(1.0, at);
    canvas.grab();
    QCOMPARE(canvas.detailPicture().decodeCount(), 1);
    const_cast<CanvasDetailPicture &>(canvas.detailPicture()).waitForIdle();
    QCOMPARE(canvas.detailPicture().reduction(), 1);
    const QRect covered = canvas.detailPicture().rect();
    QVERIFY(covered.contains(canvas.mapToImage(QPointF(0, 0)).toPoint()));
    QVERIFY(covered.contains(canvas.mapToImage(QPointF(799, 599)).toPoint()));

    // The photo pixels under the traces match the photo itself, pixel for pixel, outside the rulers.
    canvas.setDisplayMode(0);
    const QImage shot = canvas.grab().toImage();
    const QPoint origin = canvas.viewTransform().map(QPointF(0, 0)).toPoint();
    const QRect region(-origin, QSize(800, 600));
    const QImage photo = decodeImageRegion(m_project.layers().at(1).imageData(), region);
    QCOMPARE(photo.size(), QSize(800, 600));
    int compared = 0;
    for (int y = 29; y < 600; y += 7)
        for (int x = 29; x < 800; x += 7) {
            QCOMPARE(QColor(shot.pixel(x, y)).rgb(), QColor(photo.pixel(x, y)).rgb());
            ++compared;
        }
    QVERIFY(compared > 8000);
}

void CanvasRealBoardTest::finalPictureAsRenderedOnTheGuiThread_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("view"); // 0 fit, 1 three wheel steps in, 2 zoom 1 and a pan of 37 x 23 px

    for (const char *side : {"TOP", "INNER"}) {
        QTest::addRow("%s at fit", side) << side << 0;
        QTest::addRow("%s after wheel steps", side) << side << 1;
        QTest::addRow("%s zoomed in and panned", side) << side << 2;
    }
}

// The copper, the pads and VIAs and the placed components of the real board are rendered on the thread pool and
// shown once they arrive: the picture the canvas settles on is the one rendered on the GUI thread.
void CanvasRealBoardTest::finalPictureAsRenderedOnTheGuiThread() {
    QFETCH(QString, side);
    QFETCH(int, view);

    int index = -1;
    for (int i = 0; i < m_filled.layers().size() && index < 0; ++i) {
        const ProjectImage &layer = m_filled.layers().at(i);
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerSide() == side)
            index = i;
    }
    QVERIFY(index >= 0);
    ProjectImage &layer = m_filled.layers()[index];
    // The inner layer's plane is filled; the top layer carries the placed components.
    QVERIFY(side == QLatin1String("TOP") || std::any_of(layer.copperAreas().cbegin(), layer.copperAreas().cend(),
                                                        [](const CopperArea &area) { return area.fill_valid; }));
    const QByteArray picture = activeLayerPicture(m_filled.layers(), layer, true).bytes;
    CADCanvas background;
    CADCanvas direct;
    direct.setRastersInBackground(false);
    for (CADCanvas *canvas : {&background, &direct}) {
        canvas->resize(900, 600);
        canvas->setProjectData(&m_filled.layers(), &m_filled.viaLinks());
        canvas->setProjectPhotos(&m_filled.images());
        canvas->setComponentInstances(&m_filled.componentInstances());
        canvas->setActiveLayer(&layer);
        QVERIFY(canvas->loadLayerPixmap(picture));
        canvas->setShowingOriginal(false);
        canvas->setDisplayMode(1);
        canvas->fitToWindow();
        canvas->grab();
        // What is large is not rendered within the paint.
        QCOMPARE(canvas->isRenderingRasters(), canvas == &background);
        if (view == 1) {
            for (int step = 0; step < 3; ++step) {
                QWheelEvent wheel(QPointF(450, 300), canvas->mapToGlobal(QPointF(450, 300)), QPoint(), QPoint(0, 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(canvas, &wheel);
                canvas->grab();
            }
        } else if (view == 2) {
            canvas->setZoomAt(1.0, QPointF(layer.imageWidth() / 2.0, layer.imageHeight() / 2.0));
            canvas->grab();
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(450, 300), canvas->mapToGlobal(QPointF(450, 300)),
                              Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &press);
            QMouseEvent move(QEvent::MouseMove, QPointF(413, 277), canvas->mapToGlobal(QPointF(413, 277)), Qt::NoButton,
                             Qt::MiddleButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &move);
            canvas->grab();
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(413, 277), canvas->mapToGlobal(QPointF(413, 277)),
                                Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &release);
        }
    }
    // The wheel and the pan make their paints interactive for a while; then the view rests.
    QTest::qWait(400);
    QVERIFY(!direct.isRenderingRasters());
    background.grab();
    QTRY_VERIFY_WITH_TIMEOUT(!background.isRenderingRasters(), 120000);
    const QImage settled = background.grab().toImage();
    QVERIFY(!background.isRenderingRasters());
    const QImage expected = direct.grab().toImage();
    QCOMPARE(settled.size(), expected.size());
    QVERIFY(testing::largestChannelDifference(settled, expected) <= 2);
}

QTEST_MAIN(CanvasRealBoardTest)
#include "test_canvas_realboard.moc"
