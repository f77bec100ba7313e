/*
 * Checks the canvas grid, the edge rulers and the cursor readout, from computed geometry up to
 * painted pixels. Most tests build a ProjectImage with a chosen scale, call a builder such as
 * buildGridLines or buildRulerTicks, and compare the numbers it returns. Others paint into a
 * RecordingDevice, whose engine keeps the lines, texts and path count, so drawing can be compared
 * without looking at pixels. The last two tests run a whole canvas through CanvasInputScene and
 * compare images or repainted regions. No state passes from one test to the next, as each builds
 * its own layer, settings and devices.
 */
#include "canvasinputfixture.h"
#include "cursorreadout.h"
#include "gridrulers.h"
#include "paintrecorder.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

using namespace CanvasFixture;
using testing::CanvasInputScene;
using testing::RecordingDevice;

namespace {

// Builds a layer whose scale is entered as a length of 100 pixels, so 0.05 mm per pixel becomes
// 100 px = 5 mm. Zero or a negative scale leaves the calibration unset, which is how the tests get
// an uncalibrated layer.
ProjectImage layerOf(double millimetersPerPixel, int width = 200, int height = 100) {
    ProjectImage layer;
    layer.setId(QStringLiteral("layer_1"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setImageWidth(width);
    layer.setImageHeight(height);
    if (millimetersPerPixel > 0.0) {
        layer.setCalibrationPixels(100.0);
        layer.setCalibrationMillimeters(100.0 * millimetersPerPixel);
    }
    return layer;
}

// Puts the image origin at widget (0, 0) with zoom and no pan. A test that pans has to replace
// both view and layerWidgetRect, because the second is derived from the first here and does not
// follow later changes. The input holds the layer by pointer, so the layer must outlive it.
GridInput gridInput(const ProjectImage *layer, const CanvasGridSettings &settings, double zoom, const QSizeF &size) {
    GridInput input;
    // Settings go in normalised, so an out-of-range spacing or opacity in a test row would be
    // corrected before the grid is built.
    input.settings = normalizeCanvasGridSettings(settings);
    input.layer = layer;
    input.layerImageRect = QRectF(QPointF(0, 0), size);
    input.view = QTransform::fromScale(zoom, zoom);
    input.layerWidgetRect = input.view.mapRect(input.layerImageRect);
    input.zoom = zoom;
    return input;
}

// Records the regions of the paint events a widget receives.
class PaintRegions : public QObject {
public:
    // Union over all paint events since the filter was installed; nothing resets it between
    // events.
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the event go on to the widget. Returning true would swallow it and
        // the widget would never paint.
        return false;
    }
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row.
class CanvasGridRulersTest : public QObject {
    Q_OBJECT

private slots:
    void gridLines_data();
    void gridLines();
    void gridDrawsOnlyWhatIsOnScreen();
    void gridPixelsAsItsLines_data();
    void gridPixelsAsItsLines();
    void rulerTicks();
    void rulersOnlyWithAUsableScale_data();
    void rulersOnlyWithAUsableScale();
    void extremeCalibrationThinsTheTicks();
    void readoutText_data();
    void readoutText();
    void readoutBoxFlipsNearTheEdges_data();
    void readoutBoxFlipsNearTheEdges();
    void crosshairStopsAtTheImageEdge();
    void cursorOnlyModeDrawsTheBoxAlone();
    void widthLabel_data();
    void widthLabel();
    void canvasPaintsGridAndRulersByCalibration();
    void moveRepaintsOnlyTheCursorFeedback();
};

// The values of a row must follow the order and types of the columns, and QFETCH looks them up by
// column name and type. Units are 0 for millimetres and 1 for pixels.
void CanvasGridRulersTest::gridLines_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("controlPoint");
    QTest::addColumn<int>("opacity");
    // Counted in image pixels, not widget pixels: 2 mm at 0.05 mm per pixel is 2 / 0.05 = 40.
    QTest::addColumn<double>("step"); // 0: no grid
    QTest::addColumn<QPointF>("first");

    QTest::newRow("mm grid uncalibrated") << 0 << 1.0 << 0.0 << 1.0 << false << 70 << 0.0 << QPointF();
    QTest::newRow("mm grid at 1e-300 mm/px") << 0 << 1.0 << 1e-300 << 1.0 << false << 70 << 0.0 << QPointF();
    QTest::newRow("px grid uncalibrated") << 1 << 10.0 << 0.0 << 1.0 << false << 70 << 10.0 << QPointF(0, 0);
    QTest::newRow("2 mm at 0.05 mm/px") << 0 << 2.0 << 0.05 << 1.0 << false << 70 << 40.0 << QPointF(0, 0);
    QTest::newRow("zoom 0.1, 1 px: every 40th") << 1 << 1.0 << 0.0 << 0.1 << false << 70 << 40.0 << QPointF(0, 0);
    // The control point is (15, 7), and the first line is the one nearest the image edge on the
    // same lattice: 15 - 10 = 5 across, while 7 is already below one step.
    QTest::newRow("origin at the control point") << 1 << 10.0 << 0.0 << 1.0 << true << 70 << 10.0 << QPointF(5, 7);
    QTest::newRow("opacity 0 hides it") << 1 << 10.0 << 0.0 << 1.0 << false << 0 << 0.0 << QPointF();
}

void CanvasGridRulersTest::gridLines() {
    QFETCH(int, unit);
    QFETCH(double, spacing);
    QFETCH(double, scale);
    QFETCH(double, zoom);
    QFETCH(bool, controlPoint);
    QFETCH(int, opacity);
    QFETCH(double, step);
    QFETCH(QPointF, first);
    ProjectImage layer = layerOf(scale);
    // The tiny scale is entered as a length of 1 pixel, so the stored millimetre value is exactly
    // the one in the row.
    if (scale > 0.0 && scale < 1e-100) {
        layer.setCalibrationPixels(1.0);
        layer.setCalibrationMillimeters(scale);
    }
    if (controlPoint)
        layer.setControlPoint(QPoint(15, 7));
    CanvasGridSettings settings;
    settings.unit = unit;
    settings.spacing = spacing;
    settings.opacityPercent = opacity;
    const std::optional<GridLines> grid = buildGridLines(gridInput(&layer, settings, zoom, QSizeF(200, 100)));
    // Zero is a marker written literally in the table, so the exact comparison holds. Such a row
    // expects no grid at all rather than a grid with step 0.
    if (step == 0.0) {
        QVERIFY(!grid);
        return;
    }
    QVERIFY(grid);
    QCOMPARE(grid->step, step);
    QCOMPARE(grid->firstX, first.x());
    QCOMPARE(grid->firstY, first.y());
    // The alpha follows from the 70 percent opacity of the rows that reach this line: 0.7 * 255 =
    // 178.5, rounded to 179. A visible row with another opacity would need its own expected
    // colour.
    QCOMPARE(grid->colour, QColor(90, 90, 90, 179));
}

void CanvasGridRulersTest::gridDrawsOnlyWhatIsOnScreen() {
    // A 20,000 pixel picture at zoom 10 with a 1 px grid: only the lines over the 800 x 600 widget are drawn.
    const ProjectImage layer = layerOf(0.0, 20000, 20000);
    CanvasGridSettings settings;
    settings.unit = 1;
    GridInput input = gridInput(&layer, settings, 10.0, QSizeF(20000, 20000));
    // Qt applies the left factor first, so the picture is scaled and then moved by whole widget
    // pixels. Image pixel (5000, 3000) lands on the widget's top-left corner, and the pan is a
    // multiple of the 10 pixel line distance.
    input.view = QTransform::fromScale(10.0, 10.0) * QTransform::fromTranslate(-50000.0, -30000.0);
    input.layerWidgetRect = input.view.mapRect(input.layerImageRect);
    const std::optional<GridLines> grid = buildGridLines(input);
    QVERIFY(grid);
    RecordingDevice device(800, 600);
    QPainter painter(&device);
    painter.setClipRect(QRect(0, 0, 800, 600));
    GridLines clipped = *grid;
    // The drawing is limited by the clip held in the grid, so it is narrowed to the widget here.
    // The painter's own clip would hide lines outside but not stop them from being issued and
    // recorded.
    clipped.clip = clipped.clip.intersected(QRectF(0, 0, 800, 600));
    drawGridLines(painter, clipped);
    painter.end();
    const QList<QLineF> &lines = device.engine.lines;
    // 800 / 10 + 600 / 10 gives 140 lines. The margin of four leaves room for a line on or just
    // beyond each of the four edges.
    QVERIFY2(lines.size() >= 140 && lines.size() <= 144, qPrintable(QString::number(lines.size())));
    // Still on the nodes of the whole grid: multiples of 10 widget pixels.
    for (const QLineF &line : lines) {
        // Equal x at both ends means a vertical line, whose place on the grid is its x; for a
        // horizontal line it is y.
        const double along = line.p1().x() == line.p2().x() ? line.p1().x() : line.p1().y();
        // std::remainder measures to the nearest multiple, so 9.9999999 gives a tiny negative
        // number. With fmod it would give nearly 10 and fail the check.
        QVERIFY(std::abs(std::remainder(along, 10.0)) < 1e-6);
    }
}

void CanvasGridRulersTest::gridPixelsAsItsLines_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("pan");
    QTest::addColumn<bool>("antialiased");
    QTest::newRow("whole pixels") << 4.0 << QPointF(-200.0, -100.0) << false;
    QTest::newRow("fractional, aliased") << 3.37 << QPointF(-151.3, -77.6) << false;
    QTest::newRow("fractional, antialiased") << 3.37 << QPointF(-151.3, -77.6) << true;
    QTest::newRow("picture inside the widget") << 1.73 << QPointF(31.4, 17.9) << true;
}

// However the grid draws its lines, the pixels are those of drawing the lines it holds with its pen and clip.
void CanvasGridRulersTest::gridPixelsAsItsLines() {
    QFETCH(double, zoom);
    QFETCH(QPointF, pan);
    QFETCH(bool, antialiased);
    const ProjectImage layer = layerOf(0.0, 400, 300);
    CanvasGridSettings settings;
    settings.unit = 1;
    settings.spacing = 3.0;
    GridInput input = gridInput(&layer, settings, zoom, QSizeF(400, 300));
    input.view = QTransform::fromScale(zoom, zoom) * QTransform::fromTranslate(pan.x(), pan.y());
    input.layerWidgetRect = input.view.mapRect(input.layerImageRect);
    const std::optional<GridLines> grid = buildGridLines(input);
    QVERIFY(grid);
    GridLines clipped = *grid;
    clipped.clip = clipped.clip.intersected(QRectF(0, 0, 640, 480));

    // First pass: the recorder only collects the lines, which the reference image below then draws
    // in one plain call.
    RecordingDevice recorder(640, 480);
    {
        QPainter painter(&recorder);
        drawGridLines(painter, clipped);
    }
    QImage expected(640, 480, QImage::Format_ARGB32_Premultiplied);
    expected.fill(QColor(20, 40, 60));
    // Both images start from the same opaque fill. The copy is made before either is painted on,
    // and QImage detaches on the first write, so they do not share pixels afterwards.
    QImage shown = expected;
    {
        // The reference: pen, clip and render hint are set by hand, and no grid code runs here.
        // The enclosing block ends the painter before the image is compared.
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        painter.setClipRect(clipped.clip);
        painter.setPen(QPen(clipped.colour, 1.0, Qt::SolidLine));
        painter.drawLines(recorder.engine.lines);
    }
    {
        // The clip and pen are left to drawGridLines; only the antialiasing hint comes from the
        // caller, so it has to match the one used for the reference.
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        drawGridLines(painter, clipped);
    }
    // Guards against an empty pass, since two images without any lines would be equal too.
    QVERIFY(recorder.engine.lines.size() > 50);
    QCOMPARE(shown, expected);
}

// Checks tick values and positions first, then the labels drawn from them. Values are whole
// millimetres counted from the origin, positions are widget pixels.
void CanvasGridRulersTest::rulerTicks() {
    // 0.1 mm per pixel at zoom 1: 10 widget pixels per millimetre, origin at widget (300, 100).
    const ProjectImage layer = layerOf(0.1, 800, 600);
    const std::optional<RulerTicks> rulers =
        buildRulerTicks(&layer, QTransform(), QRectF(0, 0, 800, 600), QPointF(300, 100), QSize(800, 600));
    QVERIFY(rulers);
    QCOMPARE(rulers->band, 28);
    QVERIFY(!rulers->xTicks.isEmpty());
    // Left of the origin the values are negative; none inside the 28 pixel corner or beyond the widget.
    QCOMPARE(rulers->xTicks.first().value, qint64(-27));
    QCOMPARE(rulers->xTicks.first().position, 30.0);
    // 50 mm falls at 300 + 50 * 10 = 800, so a tick exactly on the widget's far edge still counts.
    QCOMPARE(rulers->xTicks.last().value, qint64(50));
    // The same rule downwards from 100: -7 mm is at 100 - 70 = 30, and -8 would be at 20, under
    // the band.
    QCOMPARE(rulers->yTicks.first().value, qint64(-7));
    for (const RulerTick &tick : rulers->xTicks) {
        QVERIFY(tick.position >= 28 && tick.position <= 800);
        // The remainder of a negative multiple of ten is 0 in C++ as well, so -10 and -20 count as
        // major.
        QCOMPARE(tick.major, tick.value % 10 == 0);
    }
    RecordingDevice device(800, 600);
    QPainter painter(&device);
    drawRulers(painter, *rulers);
    painter.end();
    for (const char *label : {"-10", "0", "10", "-20"})
        QVERIFY2(device.engine.texts.contains(QString::fromLatin1(label)), label);
    // Minor ticks are drawn without a label; -5 mm is on screen at 250 and must not appear as
    // text.
    QVERIFY(!device.engine.texts.contains(QStringLiteral("-5")));
}

void CanvasGridRulersTest::rulersOnlyWithAUsableScale_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("uncalibrated") << 0.0;
    QTest::newRow("1e-300 mm per pixel") << 1e-300;
}

// A length of 1 px with 0 mm, or with a value too small to use, gives no rulers. A null layer is a
// valid argument and gives none either.
void CanvasGridRulersTest::rulersOnlyWithAUsableScale() {
    QFETCH(double, scale);
    ProjectImage layer = layerOf(0.0);
    layer.setCalibrationPixels(1.0);
    layer.setCalibrationMillimeters(scale);
    QVERIFY(!buildRulerTicks(&layer, QTransform(), QRectF(0, 0, 200, 100), QPointF(0, 0), QSize(800, 600)));
    QVERIFY(!buildRulerTicks(nullptr, QTransform(), QRectF(0, 0, 200, 100), QPointF(0, 0), QSize(800, 600)));
}

void CanvasGridRulersTest::extremeCalibrationThinsTheTicks() {
    // 1 px entered as 1,000,000 mm on a 20,000 px picture: a tick every 10,000,000 mm, 10 widget pixels apart.
    ProjectImage huge = layerOf(0.0, 20000, 20000);
    huge.setCalibrationPixels(1.0);
    huge.setCalibrationMillimeters(1000000.0);
    const std::optional<RulerTicks> thinned =
        buildRulerTicks(&huge, QTransform(), QRectF(0, 0, 20000, 20000), QPointF(0, 0), QSize(800, 600));
    QVERIFY(thinned);
    // Ticks stand at 30, 40 and so on up to 800, which is (800 - 30) / 10 + 1 = 78.
    QCOMPARE(thinned->xTicks.size(), 78);
    QCOMPARE(thinned->xTicks.first().value, qint64(30000000));
    QCOMPARE(thinned->xTicks.first().position, 30.0);
    // A major tick every ten ticks.
    QVERIFY(!thinned->xTicks.at(6).major);
    // Index 7 is at 30 + 7 * 10 = 100 pixels, or 100,000,000 mm. Every value here divides by ten,
    // so a major tick must be chosen by its place in the thinned series and not by value % 10 as
    // at the normal scale.
    QVERIFY(thinned->xTicks.at(7).major);
    QCOMPARE(thinned->xTicks.at(7).value, qint64(100000000));

    // The other way round, zoom 10 on a 20,000 px picture at 0.1 mm per pixel: only the ticks on screen.
    const ProjectImage fine = layerOf(0.1, 20000, 20000);
    const QTransform view = QTransform::fromScale(10, 10) * QTransform::fromTranslate(-90000, -90000);
    const std::optional<RulerTicks> zoomed =
        buildRulerTicks(&fine, view, QRectF(-90000, -90000, 200000, 200000), QPointF(-90000, -90000), QSize(800, 600));
    QVERIFY(zoomed);
    QVERIFY(zoomed->xTicks.size() <= 800);
    // One millimetre is 10 image pixels, or 100 widget pixels, and the origin lies 90,000 to the
    // left. Widget x = 0 is therefore 900 mm, hidden under the band, and 901 mm follows at 100.
    QCOMPARE(zoomed->xTicks.first().value, qint64(901));
    QVERIFY(std::abs(zoomed->xTicks.first().position - 100.0) < 1e-4);
}

void CanvasGridRulersTest::readoutText_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("text");
    QTest::newRow("calibrated") << 0.05 << QPointF(20, 50) << QStringLiteral("X 1.000 mm   Y 2.500 mm");
    QTest::newRow("uncalibrated") << 0.0 << QPointF(120, 3) << QStringLiteral("X 120.0 px   Y 3.0 px");
    QTest::newRow("1e-300 mm per pixel") << 1e-300 << QPointF(120.26, 3) << QStringLiteral("X 120.3 px   Y 3.0 px");
}

void CanvasGridRulersTest::readoutText() {
    QFETCH(double, scale);
    QFETCH(QPointF, point);
    QFETCH(QString, text);
    ProjectImage layer = layerOf(0.0);
    if (scale > 0.0) {
        layer.setCalibrationPixels(1.0);
        layer.setCalibrationMillimeters(scale);
    }
    QCOMPARE(cursorReadoutText(layer, point), text);
}

// The edge rows do not depend on the font: with the 14 pixel offset, 780 leaves 6 pixels for a box
// padded by 12, and 590 + 14 is already past the height of 600.
void CanvasGridRulersTest::readoutBoxFlipsNearTheEdges_data() {
    QTest::addColumn<QPointF>("cursor");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("above");
    QTest::newRow("middle") << QPointF(200, 150) << false << false;
    QTest::newRow("near the right edge") << QPointF(780, 150) << true << false;
    QTest::newRow("near the bottom-right corner") << QPointF(780, 590) << true << true;
    QTest::newRow("near the bottom edge") << QPointF(200, 590) << false << true;
}

// The two directions flip independently. The box keeps 14 pixels from the cursor on whichever side
// it lands, and its width is the text advance plus 12.
void CanvasGridRulersTest::readoutBoxFlipsNearTheEdges() {
    QFETCH(QPointF, cursor);
    QFETCH(bool, left);
    QFETCH(bool, above);
    CursorReadout readout;
    readout.cursor = cursor;
    readout.text = QStringLiteral("X 1.000 mm   Y 2.500 mm");
    readout.widgetWidth = 800;
    readout.widgetHeight = 600;
    const QFontMetricsF metrics{QFont()};
    const QRectF box = cursorReadoutBox(readout, metrics);
    QCOMPARE(box.width(), metrics.horizontalAdvance(readout.text) + 12.0);
    QCOMPARE(box.left(), left ? cursor.x() - box.width() - 14.0 : cursor.x() + 14.0);
    QCOMPARE(box.top(), above ? cursor.y() - box.height() - 14.0 : cursor.y() + 14.0);
}

void CanvasGridRulersTest::crosshairStopsAtTheImageEdge() {
    CursorReadout readout;
    readout.cursor = QPointF(100, 80);
    readout.clipRect = QRectF(50, 40, 200, 100);
    readout.guideMode = 2;
    readout.showCoordinates = false;
    readout.widgetWidth = 800;
    readout.widgetHeight = 600;
    RecordingDevice device(800, 600);
    QPainter painter(&device);
    paintCursorReadoutBox(painter, readout);
    painter.end();
    // The arms run to the edges of clipRect, 50 to 250 across and 40 to 140 down, and leave 5
    // pixels free on each side of the cursor at (100, 80). The list comparison also fixes the
    // order: left, right, top, bottom.
    const QList<QLineF> expected = {QLineF(50, 80, 95, 80), QLineF(105, 80, 250, 80), QLineF(100, 40, 100, 75),
                                    QLineF(100, 85, 100, 140)};
    QCOMPARE(device.engine.lines, expected);
}

// Guide mode 0 draws no lines, yet the coordinates still appear. showCoordinates is not set here,
// so the test relies on its default.
void CanvasGridRulersTest::cursorOnlyModeDrawsTheBoxAlone() {
    CursorReadout readout;
    readout.cursor = QPointF(100, 80);
    readout.clipRect = QRectF(50, 40, 200, 100);
    readout.guideMode = 0;
    readout.text = QStringLiteral("X 1.0 px   Y 2.0 px");
    readout.widgetWidth = 800;
    readout.widgetHeight = 600;
    RecordingDevice device(800, 600);
    QPainter painter(&device);
    paintCursorReadoutBox(painter, readout);
    painter.end();
    QVERIFY(device.engine.lines.isEmpty());
    QCOMPARE(device.engine.texts, QStringList{readout.text});
    // The rounded box is the only shape.
    QCOMPARE(device.engine.paths, 1);
}

void CanvasGridRulersTest::widthLabel_data() {
    QTest::addColumn<bool>("calibrated");
    QTest::addColumn<QString>("label");
    QTest::newRow("calibrated") << true << QStringLiteral("WIDTH 12.0 px / 0.600 mm");
    QTest::newRow("scale from a directional calibration only") << false << QStringLiteral("WIDTH 12.0 px");
}

// The millimetre part needs the layer's own calibration: 5 mm over 100 px is 0.05, and 12 * 0.05 =
// 0.600. A directional calibration leaves isCalibrated() false, and the label then stops after the
// pixels.
void CanvasGridRulersTest::widthLabel() {
    QFETCH(bool, calibrated);
    QFETCH(QString, label);
    ProjectImage layer = layerOf(0.0);
    if (calibrated) {
        layer.setCalibrationStart(QPoint(0, 0));
        layer.setCalibrationEnd(QPoint(100, 0));
        layer.setCalibrationPixels(100.0);
        layer.setCalibrationMillimeters(5.0);
    } else {
        layer.setDirectionalCalibration(0.05, QTransform());
    }
    layer.setTraceWidthCalibrationPixels(12.0);
    QCOMPARE(layer.isCalibrated(), calibrated);
    QCOMPARE(traceWidthCalibrationLabel(layer), label);
}

void CanvasGridRulersTest::canvasPaintsGridAndRulersByCalibration() {
    const QColor band(30, 35, 40);
    // Applies the settings to the scene and grabs the canvas, which needs no shown window. Apart
    // from grid visibility the settings are the same for both shots, and the readout text is off,
    // so a difference between two shots of one scene comes from the grid.
    const auto shot = [](CanvasInputScene &scene, bool grid) {
        CanvasGridSettings settings;
        settings.backgroundMode = 1;
        settings.visible = grid;
        settings.showCoordinates = false;
        scene.canvas.setGridSettings(settings);
        return scene.canvas.grab().toImage();
    };
    // Uncalibrated: no rulers, and the millimetre grid is not drawn.
    CanvasInputScene uncalibrated(0.0);
    const QImage plain = shot(uncalibrated, false);
    QCOMPARE(shot(uncalibrated, true), plain);
    // The point (10, 150) lies within the 28 pixel band along the left edge, where a ruler would
    // show its background colour.
    QVERIFY(QColor(plain.pixel(10, 150)) != band);
    // Calibrated: the rulers lie over the edges, the grid over the picture.
    CanvasInputScene calibrated(0.05);
    const QImage withoutGrid = shot(calibrated, false);
    const QColor ruler = withoutGrid.pixelColor(10, 150);
    QVERIFY2(std::abs(ruler.red() - band.red()) <= 3 && std::abs(ruler.blue() - band.blue()) <= 3,
             qPrintable(ruler.name()));
    QVERIFY(shot(calibrated, true) != withoutGrid);
}

void CanvasGridRulersTest::moveRepaintsOnlyTheCursorFeedback() {
    CanvasInputScene scene;
    scene.canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scene.canvas));
    scene.moveWidget(QPoint(150, 120));
    // Flushes the paint caused by the first move, so that it does not count as part of the second
    // one.
    QApplication::processEvents();
    QImage partial(scene.canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // The picture before the move, taken before the filter is installed because render() sends
    // paint events of its own.
    scene.canvas.render(&partial);
    PaintRegions regions;
    scene.canvas.installEventFilter(&regions);
    scene.moveWidget(QPoint(180, 140));
    // The repaint is delivered later by the event loop, so this waits for it instead of checking
    // at once.
    QTRY_VERIFY(!regions.painted.isEmpty());
    // The dot and the readout where they were and where they are, nothing far away.
    QVERIFY(regions.painted.contains(QPoint(150, 120)));
    QVERIFY(regions.painted.contains(QPoint(180, 140)));
    // The readout box starts 14 pixels right of and below the cursor, so a point 20 pixels away
    // lies inside it.
    QVERIFY(regions.painted.contains(QPoint(150 + 20, 120 + 20)));
    QVERIFY(regions.painted.contains(QPoint(180 + 20, 140 + 20)));
    QVERIFY(!regions.painted.contains(QPoint(450, 250)));
    QVERIFY(!regions.painted.contains(QPoint(60, 280)));
    // Repainting only those parts over the picture before the move gives the full picture after it.
    scene.canvas.render(&partial, regions.painted.boundingRect().topLeft(), regions.painted);
    QImage full(scene.canvas.size(), QImage::Format_ARGB32_Premultiplied);
    scene.canvas.render(&full);
    QCOMPARE(partial, full);
    scene.canvas.removeEventFilter(&regions);
}

// Supplies a main() with a QApplication, which the widgets and font metrics in these tests need.
QTEST_MAIN(CanvasGridRulersTest)
#include "test_canvas_gridrulers.moc"
