/*
 * Checks how strokes and circles given in calibrated units become pixel paths, and how a filled
 * path is drawn with polygons outside the clip left out. The geometry tests build a layer with
 * layerWith or by setting its calibration, then compare the bounding rectangle of the returned
 * path with hand-computed sizes. The drawing tests paint threeSquares onto a CountingDevice, whose
 * engine draws nothing and only counts the polygon and path calls it receives. Each painter lives
 * in an inner block, so it has ended before the counts are read.
 */
#include "calibratedgeometry.h"
#include "projectimage.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>

namespace {

// Records what reaches the paint engine, so that culled polygons can be counted.
class CountingEngine : public QPaintEngine {
public:
    int polygons = 0;
    int paths = 0;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++polygons; }
    void drawPath(const QPainterPath &) override { ++paths; }
    Type type() const override { return QPaintEngine::User; }
};

// Gives QPainter a target of plausible size and resolution. The engine is mutable because
// paintEngine() is const but must hand out a pointer that QPainter can change.
class CountingDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable CountingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            // All of threeSquares, which reaches to 720, fits within these bounds, so only a clip
            // set by a test can leave a square out.
            return 1000;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        // Qt divides this metric by the same scale, so the pixel ratio comes out as 1.
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

ProjectImage layerWith(double millimetersPerPixel, const QTransform &directional = QTransform()) {
    ProjectImage layer;
    // A scale of zero or less leaves the layer without any calibration.
    if (millimetersPerPixel > 0.0)
        layer.setDirectionalCalibration(millimetersPerPixel, directional);
    return layer;
}

// Three unit squares far apart: one in view, one just outside it, one far away.
QPainterPath threeSquares() {
    QPainterPath path;
    path.addRect(10, 10, 20, 20);
    // Its left edge is 10 px past the clip edge at x = 100 used below, between the 8 px and 12 px
    // by which the two pens there grow the clip.
    path.addRect(110, 10, 20, 20);
    path.addRect(700, 700, 20, 20);
    return path;
}

} // namespace

// Qt Test doesn't run a slot ending in _data as a test: it fills the table for the slot of the
// same name, which then runs once per row.
class CalibratedGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void emptyPolylineGivesEmptyPath();
    void strokeWidthFollowsTheScale();
    void uncalibratedStrokeStaysSane_data();
    void uncalibratedStrokeStaysSane();
    void directionalStroke();
    void circleBecomesAnEllipse();
    void fillOnlyWithoutVisiblePen_data();
    void fillOnlyWithoutVisiblePen();
    void clippedPolygonsAreSkipped();
    void unfilledDrawsThePath();
};

void CalibratedGeometryTest::emptyPolylineGivesEmptyPath() {
    QVERIFY(strokedPolylineOutline(layerWith(0.05), {}, 0.5).isEmpty());
}

// At 0.05 mm per pixel a 0.5 mm stroke is 0.5 / 0.05 = 10 px wide, so it reaches 5 px to each side
// of the line and its caps run from -5 to 105.
void CalibratedGeometryTest::strokeWidthFollowsTheScale() {
    const QPainterPath outline = strokedPolylineOutline(layerWith(0.05), {QPointF(0, 0), QPointF(100, 0)}, 0.5);
    const QRectF bounds = outline.boundingRect();
    QVERIFY2(qAbs(bounds.height() - 10.0) < 1e-6, qPrintable(QString::number(bounds.height())));
    QVERIFY(qAbs(bounds.left() + 5.0) < 1e-6 && qAbs(bounds.right() - 105.0) < 1e-6); // round caps
    // The two probes lie half a pixel inside and outside the edge at y = 5.
    QVERIFY(outline.contains(QPointF(50, 4.5)));
    QVERIFY(!outline.contains(QPointF(50, 5.5)));
}

void CalibratedGeometryTest::uncalibratedStrokeStaysSane_data() {
    QTest::addColumn<double>("calibrationPixels");
    QTest::addColumn<double>("calibrationMillimeters");
    QTest::newRow("no calibration") << 0.0 << 0.0;
    QTest::newRow("zero millimetres") << 100.0 << 0.0;
    QTest::newRow("negative scale") << 100.0 << -3.0;
}

void CalibratedGeometryTest::uncalibratedStrokeStaysSane() {
    QFETCH(double, calibrationPixels);
    QFETCH(double, calibrationMillimeters);
    ProjectImage layer;
    layer.setCalibrationPixels(calibrationPixels);
    layer.setCalibrationMillimeters(calibrationMillimeters);
    // Written as a negation so that NaN, which compares false with everything, counts as
    // uncalibrated too.
    QVERIFY(!(layer.millimetersPerPixel() > 0.0));
    // With that fallback 0.5 mm must come out 5 px high, not infinite, negative or empty.
    const QRectF bounds = strokedPolylineOutline(layer, {QPointF(0, 0), QPointF(100, 0)}, 0.5).boundingRect();
    // Ten pixels per millimetre, as everywhere else for an uncalibrated layer.
    QVERIFY2(qAbs(bounds.height() - 5.0) < 1e-6, qPrintable(QString::number(bounds.height())));
}

void CalibratedGeometryTest::directionalStroke() {
    // One pixel is two calibrated units across, one unit down.
    const ProjectImage layer = layerWith(0.05, QTransform::fromScale(2.0, 1.0));
    // The width of a horizontal line is measured down the image, where a pixel is one unit: 0.5 /
    // 0.05 = 10 px. For the vertical line it is measured across, at two units per pixel, which
    // leaves 5 px.
    const QRectF horizontal = strokedPolylineOutline(layer, {QPointF(0, 0), QPointF(100, 0)}, 0.5).boundingRect();
    QVERIFY(qAbs(horizontal.height() - 10.0) < 1e-6);
    const QRectF vertical = strokedPolylineOutline(layer, {QPointF(0, 0), QPointF(0, 100)}, 0.5).boundingRect();
    QVERIFY(qAbs(vertical.width() - 5.0) < 1e-6);
}

// The radius is in calibrated units, not millimetres: 10 gives a width of 20 px at 0.05 mm per
// pixel. With two units per pixel across, the width halves to 10 while the height stays 20, and
// the centre stays at its pixel position.
void CalibratedGeometryTest::circleBecomesAnEllipse() {
    const QRectF plain = calibratedCirclePath(layerWith(0.05), QPointF(30, 40), 10.0).boundingRect();
    QVERIFY(qAbs(plain.width() - 20.0) < 1e-6 && qAbs(plain.height() - 20.0) < 1e-6);
    QVERIFY(qAbs(plain.center().x() - 30.0) < 1e-6 && qAbs(plain.center().y() - 40.0) < 1e-6);

    const QRectF ellipse =
        calibratedCirclePath(layerWith(0.05, QTransform::fromScale(2.0, 1.0)), QPointF(30, 40), 10.0).boundingRect();
    QVERIFY2(qAbs(ellipse.width() - 10.0) < 1e-6 && qAbs(ellipse.height() - 20.0) < 1e-6,
             qPrintable(QStringLiteral("%1 x %2").arg(ellipse.width()).arg(ellipse.height())));
    QVERIFY(qAbs(ellipse.center().x() - 30.0) < 1e-6 && qAbs(ellipse.center().y() - 40.0) < 1e-6);
}

void CalibratedGeometryTest::fillOnlyWithoutVisiblePen_data() {
    QTest::addColumn<QPen>("pen");
    QTest::newRow("no pen") << QPen(Qt::NoPen);
    // Its width of 4 must not matter, as an alpha of 0 makes it as invisible as no pen.
    QTest::newRow("transparent pen") << QPen(QColor(255, 0, 0, 0), 4.0);
}

void CalibratedGeometryTest::fillOnlyWithoutVisiblePen() {
    QFETCH(QPen, pen);
    CountingDevice device;
    {
        QPainter painter(&device);
        painter.setPen(pen);
        painter.setBrush(Qt::blue);
        fillPathClippedStroke(&painter, threeSquares(), true);
    }
    // With no outline to cull, the whole path goes to the engine in one call.
    QCOMPARE(device.engine.polygons, 0);
    QCOMPARE(device.engine.paths, 1);

    // On real pixels: the fill is there, nothing outside it.
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(pen);
        painter.setBrush(Qt::blue);
        fillPathClippedStroke(&painter, threeSquares(), true);
    }
    QCOMPARE(image.pixel(20, 20), QColor(Qt::blue).rgb());
    // Two pixels left of the square's edge at x = 10, within the band from 8 to 10 that a 4 px pen
    // centred on that edge would cover.
    QCOMPARE(image.pixel(8, 20), QColor(Qt::white).rgb());
}

void CalibratedGeometryTest::clippedPolygonsAreSkipped() {
    CountingDevice unclipped;
    {
        QPainter painter(&unclipped);
        painter.setPen(QPen(Qt::red, 2.0));
        painter.setBrush(Qt::blue);
        fillPathClippedStroke(&painter, threeSquares(), true);
        QCOMPARE(painter.brush().color(), QColor(Qt::blue)); // the brush comes back
    }
    // Without a clip nothing is culled, and each square arrives as one polygon.
    QCOMPARE(unclipped.engine.polygons, 3);

    CountingDevice clipped;
    {
        QPainter painter(&clipped);
        // Pen 2 px, miter limit 2: the clip grows by 8 px, so the square 10 px right of it still counts.
        painter.setPen(QPen(Qt::red, 2.0));
        painter.setBrush(Qt::blue);
        painter.setClipRect(QRectF(0, 0, 100, 100));
        fillPathClippedStroke(&painter, threeSquares(), true);
    }
    // The grown clip ends at 108, short of the second square at 110, so only the first square is
    // drawn.
    QCOMPARE(clipped.engine.polygons, 1);

    CountingDevice wide;
    {
        QPainter painter(&wide);
        QPen pen(Qt::red, 3.0); // grows the clip by 12 px: reaches the second square
        painter.setPen(pen);
        painter.setClipRect(QRectF(0, 0, 100, 100));
        fillPathClippedStroke(&painter, threeSquares(), true);
    }
    // Now the clip ends at 112, past 110, while the third square at 700 is still far out of reach.
    QCOMPARE(wide.engine.polygons, 2);
}

void CalibratedGeometryTest::unfilledDrawsThePath() {
    CountingDevice device;
    {
        QPainter painter(&device);
        painter.setPen(QPen(Qt::red, 2.0));
        fillPathClippedStroke(&painter, threeSquares(), false);
    }
    // Unfilled, the path is passed on whole even with a visible pen.
    QCOMPARE(device.engine.paths, 1);
    QCOMPARE(device.engine.polygons, 0);
}

QTEST_MAIN(CalibratedGeometryTest)
#include "test_canvas_calibratedgeometry.moc"
