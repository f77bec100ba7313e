// The canvas paint draws every layer of the active CAD layer through its painters, in the places the display
// mode gives, coloured by what the canvas's setters handed in, and with the copper from its raster cache.

#include "cadcanvas.h"
#include "canvasfixture.h"
#include "canvasselection.h"
#include "copperarea.h"
#include "projectimage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>

using namespace CanvasFixture;

namespace {

// Opaque ground colour of the picture. A probe that still reads exactly this value counts as not
// painted over, so whatever a painter leaves at a probed point has to differ from it.
const QColor kPicture(40, 40, 40);

// A GND plane over the layer pixels (200, 20) to (260, 80) whose valid fill is that rectangle.
CopperArea plane(const QString &id, const QRect &rect) {
    // QRect::bottomRight() is inclusive: for (200, 20, 60, 60) the outline's corner is (259, 79),
    // while the QRectF below fills up to (260, 80). The probes stay well inside that edge.
    CopperArea area = makeRectangleCopperArea(id, rect.topLeft(), rect.bottomRight());
    area.ground_plane = true;
    area.fill_valid = true;
    QPainterPath fill;
    fill.addRect(QRectF(rect));
    area.fill_path = fill;
    // Two planes made with the same id share this signature too, so the raster test's second plane
    // differs from its first in geometry alone.
    area.fill_signature = QByteArrayLiteral("fill-1");
    return area;
}

// A 400 x 200 layer of 0.05 mm per pixel fitted into a 428 x 228 canvas: zoom 1, the layer's (0, 0) at widget
// (14, 14), black around the picture. It holds one of each thing the painters draw.
struct Scene {
    // The canvas is handed pointers to the layer and the measurements, so they are declared before
    // it: members are destroyed in reverse order and the canvas goes first.
    ProjectImage layer;
    QList<Measurement> measurements;
    CADCanvas canvas;

    Scene() : layer(cadLayer(QStringLiteral("cad_layer_1"), 400, 200, 0.05)) {
        layer.setImageData(plainPng(400, 200, kPicture.rgb()));
        layer.setPads({pad(QStringLiteral("p1"), QRect(40, 40, 20, 20))});
        CADVia v = via(QStringLiteral("v1"), QPoint(120, 50), 10.0);
        // 0.4 mm at 0.05 mm per pixel is 8 pixels across, so the hole reaches 4 pixels from the
        // centre and the ring goes on to 10.
        v.drill_diameter_mm = 0.4;
        layer.setVias({v});
        layer.setCopperAreas({plane(QStringLiteral("a1"), QRect(200, 20, 60, 60))});
        DetectedComponent component;
        component.rect = QRect(300, 20, 60, 40);
        component.status = QStringLiteral("Accepted");
        layer.setDetectedComponents({component});
        layer.setAlignmentPoint(QPoint(200, 170));
        Measurement measurement;
        measurement.id = QStringLiteral("m1");
        measurement.layer_id = layer.id();
        measurement.start = QPointF(50, 150);
        measurement.end = QPointF(150, 150);
        // Agrees with the end points: 100 pixels at 0.05 mm are 5 mm.
        measurement.value_mm = 5.0;
        measurements.append(measurement);

        canvas.resize(428, 228);
        CanvasGridSettings settings;
        settings.backgroundMode = 1;
        // The grid would cross what the probes look at.
        settings.visible = false;
        canvas.setGridSettings(settings);
        canvas.setMeasurements(&measurements);
        canvas.setActiveLayer(&layer);
        canvas.setShowingOriginal(false);
        canvas.loadLayerPixmap(layer.imageData());
        SynchronizationGuideMarker guide;
        guide.layerId = layer.id();
        guide.center = QPointF(330, 140);
        // 2 mm are 40 pixels, so the guide spans (310, 120) to (350, 160).
        guide.widthMillimeters = 2.0;
        guide.heightMillimeters = 2.0;
        guide.color = QColor(255, 0, 255);
        canvas.setSynchronizationGuides({guide});
    }

    // Maps a layer point through the current view before reading the shot, so probes can be
    // written in layer pixels: (50, 50) is read at (64, 64). Widget coordinates serve as image
    // pixels here, which needs a device pixel ratio of 1.
    QColor at(const QImage &shot, const QPointF &layerPoint) const {
        return shot.pixelColor(canvas.viewTransform().map(layerPoint).toPoint());
    }
};

void moveMouse(CADCanvas &canvas, const QPointF &widgetPoint) {
    // No button is pressed, so this is a hover and not a drag. sendEvent delivers it before
    // returning, without the real pointer.
    QMouseEvent event(QEvent::MouseMove, widgetPoint, canvas.mapToGlobal(widgetPoint), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
}

// Records the regions of the paint events a widget receives.
class PaintRegions : public QObject {
public:
    // The union over the events seen so far; nothing resets it, so install the filter only once
    // earlier paints are done.
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // False passes the event on, so the watched widget still paints itself.
        return false;
    }
};

} // namespace

// Each test function builds its own layer and canvas, and so does each data row, so no selection,
// marker or render count carries over from one to the next.
class CanvasPaintStagesTest : public QObject {
    Q_OBJECT

private slots:
    void displayModesDecideWhichPaintersDraw_data();
    void displayModesDecideWhichPaintersDraw();
    void settersColourThePadsAndVias_data();
    void settersColourThePadsAndVias();
    void copperPadsAndViasAreDrawnFromRasters();
    void loupeOnTheCanvas();
};

void CanvasPaintStagesTest::displayModesDecideWhichPaintersDraw_data() {
    QTest::addColumn<QPointF>("probe");
    QTest::addColumn<bool>("withCad");
    QTest::addColumn<bool>("imageOnly");
    QTest::newRow("pad") << QPointF(50, 50) << true << false;
    // 6 pixels from the centre, between the hole's radius of 4 and the rim at 10, so this row
    // tests the ring and the next one the hole.
    QTest::newRow("VIA") << QPointF(126, 50) << true << false;
    QTest::newRow("VIA drill") << QPointF(120, 50) << true << false;
    QTest::newRow("copper fill") << QPointF(230, 50) << true << false;
    // On the left edge of the component's rectangle, halfway down, because it is the frame that is
    // probed and not the inside.
    QTest::newRow("component frame") << QPointF(300, 40) << true << false;
    QTest::newRow("measurement") << QPointF(100, 150) << true << true;
    QTest::newRow("synchronization guide") << QPointF(330, 140) << true << true;
    QTest::newRow("alignment marker") << QPointF(200, 170) << true << true;
    // The control row: a point clear of the objects must keep the picture's colour in both modes,
    // otherwise the other rows would prove nothing.
    QTest::newRow("nothing there") << QPointF(380, 100) << false << false;
}

void CanvasPaintStagesTest::displayModesDecideWhichPaintersDraw() {
    QFETCH(QPointF, probe);
    Scene scene;
    // Taken in the mode a new canvas starts in, which therefore has to be one that draws the CAD
    // objects.
    const QImage withCad = scene.canvas.grab().toImage();
    scene.canvas.setDisplayMode(0);
    const QImage imageOnly = scene.canvas.grab().toImage();
    QTEST(scene.at(withCad, probe) != kPicture, "withCad");
    QTEST(scene.at(imageOnly, probe) != kPicture, "imageOnly");
}

void CanvasPaintStagesTest::settersColourThePadsAndVias_data() {
    QTest::addColumn<int>("setter"); // 0 none, 1 selection, 2 marked unconnected, 3 marked connected
    QTest::addColumn<QColor>("pad"); // the pad's fill over the picture, within a few levels
    // Source-over blending on the opaque picture. For the plain pad, alpha 71 / 255 gives red 71 +
    // 40 * 184 / 255 = 99.9, rounded to 100, and green and blue 28.9, rounded to 29.
    const auto over = [](const QColor &fill) {
        const double a = fill.alphaF();
        return QColor(int(std::lround(fill.red() * a + kPicture.red() * (1 - a))),
                      int(std::lround(fill.green() * a + kPicture.green() * (1 - a))),
                      int(std::lround(fill.blue() * a + kPicture.blue() * (1 - a))));
    };
    QTest::newRow("plain") << 0 << over(QColor(255, 0, 0, 71));
    QTest::newRow("selected") << 1 << over(QColor(0, 225, 255, 135));
    QTest::newRow("unconnected") << 2 << over(QColor(255, 82, 82, 105));
    QTest::newRow("connected") << 3 << over(QColor(70, 255, 120, 105));
}

void CanvasPaintStagesTest::settersColourThePadsAndVias() {
    QFETCH(int, setter);
    QFETCH(QColor, pad);
    Scene scene;
    ElectricalMarkerSets sets;
    if (setter == 1)
        selectByIndex(scene.canvas, ObjectKind::Pad, 0);
    if (setter == 2)
        sets[UnconnectedPads] = {QStringLiteral("p1")};
    if (setter == 3)
        sets[ConnectedPads] = {QStringLiteral("p1")};
    // Marking is switched on only for setters 2 and 3; the plain and selected rows pass false with
    // empty sets, so no marker colour can mix into theirs.
    scene.canvas.setElectricalMarkers(setter >= 2, sets, {}, {});
    const QColor painted = scene.at(scene.canvas.grab().toImage(), QPointF(50, 50));
    // The expected colour is rounded once, while the painted one goes through a raster and
    // blending, so each channel may be off by up to 3 levels.
    QVERIFY2(std::abs(painted.red() - pad.red()) <= 3 && std::abs(painted.green() - pad.green()) <= 3 &&
                 std::abs(painted.blue() - pad.blue()) <= 3,
             qPrintable(painted.name() + QStringLiteral(" for ") + pad.name()));
}

void CanvasPaintStagesTest::copperPadsAndViasAreDrawnFromRasters() {
    Scene scene;
    // The first paint fills both caches, one render each. The second has to leave the counts at 1
    // and give the same pixels.
    const QImage first = scene.canvas.grab().toImage();
    QCOMPARE(scene.canvas.copperRasterCache().renderCount(), 1);
    QCOMPARE(scene.canvas.padViaRasterCache().renderCount(), 1);
    const QImage second = scene.canvas.grab().toImage();
    QCOMPARE(scene.canvas.copperRasterCache().renderCount(), 1);
    QCOMPARE(scene.canvas.padViaRasterCache().renderCount(), 1);
    QCOMPARE(second, first);

    // Selecting the VIA colours it anew.
    selectByIndex(scene.canvas, ObjectKind::Via, 0);
    // (126, 50) lies on the VIA's ring, where the selection colour shows. The new colour costs one
    // more render of the pad and VIA raster.
    const QColor selected = scene.at(scene.canvas.grab().toImage(), QPointF(126, 50));
    QCOMPARE(scene.canvas.padViaRasterCache().renderCount(), 2);
    QVERIFY(selected != scene.at(first, QPointF(126, 50)));

    // A changed area is rendered again.
    scene.layer.setCopperAreas({plane(QStringLiteral("a1"), QRect(200, 20, 60, 90))});
    // The canvas is not told about the new area, so the paint itself has to notice that the layer
    // changed. The plane now ends at y = 110 instead of 80, which puts (230, 100) inside it.
    const QImage changed = scene.canvas.grab().toImage();
    QCOMPARE(scene.canvas.copperRasterCache().renderCount(), 2);
    QVERIFY(scene.at(changed, QPointF(230, 100)) != kPicture);
    // The first shot proves that the point was bare before, so the colour there comes from the
    // larger area.
    QCOMPARE(scene.at(first, QPointF(230, 100)), kPicture);
}

void CanvasPaintStagesTest::loupeOnTheCanvas() {
    ProjectImage layer = cadLayer(QStringLiteral("cad_layer_1"), 800, 600, 0.05);
    layer.setImageData(plainPng(800, 600, kPicture.rgb()));
    CADCanvas canvas;
    canvas.resize(800, 600);
    canvas.setActiveLayer(&layer);
    canvas.setShowingOriginal(false);
    QVERIFY(canvas.loadLayerPixmap(layer.imageData()));
    canvas.setLoupeEnabled(true);
    canvas.show();
    // Update requests lead to paint events only on a visible widget, so the repaint check below
    // needs an exposed window.
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    moveMouse(canvas, QPointF(200, 300));
    // Delivers the paints still pending from showing the window and from the first move, so they
    // don't count as the second move's repaint.
    QApplication::processEvents();
    const QRectF panel = canvas.loupePanelRect();
    QCOMPARE(panel.topLeft(), QPointF(503, 52));
    QImage before(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&before);
    // The panel's background (10, 17, 21, alpha 238) over the picture, and the picture magnified in it.
    QCOMPARE(before.pixelColor(panel.topLeft().toPoint() + QPoint(8, 300)), QColor(12, 19, 23));
    QCOMPARE(before.pixelColor(panel.topLeft().toPoint() + QPoint(40, 60)), kPicture);

    // A move repaints the cross where it was and is, and the panel, not the whole widget; the result equals a
    // full repaint.
    PaintRegions regions;
    // Installed after the full render above, because render() sends paint events as well and would
    // add the whole widget to the region.
    canvas.installEventFilter(&regions);
    moveMouse(canvas, QPointF(260, 320));
    // The repaint arrives through the event loop, so the check keeps processing events until a
    // region has been recorded.
    QTRY_VERIFY(!regions.painted.isEmpty());
    QVERIFY(regions.painted.contains(QPoint(200, 300)));
    QVERIFY(regions.painted.contains(QPoint(260, 320)));
    // Far from both cross positions and from the panel; a repaint of the whole widget would
    // contain it.
    QVERIFY(!regions.painted.contains(QPoint(100, 560)));
    // render() puts the top left of the region's bounding rectangle at the given offset, so
    // passing that same corner keeps the pixels in place. The old image is patched just where the
    // widget repainted; a cross left outside the region would make it differ from the full render.
    canvas.render(&before, regions.painted.boundingRect().topLeft(), regions.painted);
    QImage full(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&full);
    QCOMPARE(before, full);
    canvas.removeEventFilter(&regions);
}

QTEST_MAIN(CanvasPaintStagesTest)
#include "test_canvas_paintstages.moc"
