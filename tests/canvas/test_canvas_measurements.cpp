/*
 * Checks what the measurement, snap target, alignment and synchronization overlays compute and
 * draw. Builder functions turn a layer and some tool state into lists that are compared directly.
 * Drawing functions run either on a RecordingDevice, which hands back lines and texts, or on a
 * black image whose pixels are read. Except in the spatial index test the view transform is the
 * identity, so layer pixels equal device pixels and expected coordinates can be worked out from
 * the input. The helpers at the top share the layer id cad_1, by which measurements and layers are
 * matched.
 */
#include "alignmentmarkers.h"
#include "canvaseditorfixture.h"
#include "dimensiontool.h"
#include "layerspatialindex.h"
#include "measurementpainter.h"
#include "paintrecorder.h"
#include "synchronizationguidepainter.h"

#include <QPainter>
#include <QTest>

namespace {

// Used for the layer, the recording device and the test images alike, so that the whole layer fits
// the target without scaling.
constexpr int kSize = 300;

// Calibrates by stating that 100 pixels span 100 times the given scale: 0.1 gives 10 mm per 100
// pixels. A scale of zero or less leaves the layer uncalibrated.
ProjectImage measuredLayer(double millimetersPerPixel = 0.1, const QString &id = QStringLiteral("cad_1")) {
    ProjectImage layer;
    layer.setId(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setImageWidth(kSize);
    layer.setImageHeight(kSize);
    if (millimetersPerPixel > 0.0) {
        layer.setCalibrationPixels(100.0);
        layer.setCalibrationMillimeters(100.0 * millimetersPerPixel);
    }
    return layer;
}

// The value is set to 4 mm whatever the end points are, which is why the line and label tests
// expect the text 4.000 mm for every length. The id comes from the layer id, so two measurements
// of one layer share it.
Measurement measurement(const QString &layerId, const QPointF &start, const QPointF &end,
                        MeasurementMode mode = MeasurementMode::Aligned, const QString &comment = QString()) {
    Measurement result;
    result.id = QStringLiteral("measurement_") + layerId;
    result.layer_id = layerId;
    result.start = start;
    result.end = end;
    result.mode = mode;
    result.value_mm = 4.0;
    result.comment = comment;
    return result;
}

struct Recorded {
    QList<QLineF> lines;
    QStringList texts;
};

// Draws with the identity transform and returns what reached the paint engine, in drawing order.
Recorded recordMeasurements(const QList<MeasurementPaintItem> &items) {
    testing::RecordingDevice device(kSize, kSize);
    {
        // The inner block destroys the painter, and so ends painting, before the recorded lists
        // are read.
        QPainter painter(&device);
        drawMeasurements(painter, QTransform(), items);
    }
    return Recorded{device.engine.lines, device.engine.texts};
}

MeasurementPaintItem itemOf(const Measurement &m) {
    return MeasurementPaintItem{m, false, false};
}

// The list must not be empty, since the id is made from the x of its first point. Traces that
// start at different x get different ids.
CADTrace trace(const QList<QPoint> &points) {
    CADTrace result;
    result.id = QStringLiteral("trace_%1").arg(points.first().x());
    result.points = points;
    return result;
}

QImage paintTargets(const DimensionSnapTargets &targets) {
    QImage image = testing::blackImage(kSize, kSize);
    QPainter painter(&image);
    drawDimensionSnapTargets(painter, targets);
    // The painter is still in scope at the return, so painting is ended by hand before the image
    // is handed out.
    painter.end();
    return image;
}

// Width and height are in millimetres, while the centre is in layer pixels, in the middle of the
// 300 pixel layer.
SynchronizationGuideMarker guide(SynchronizationGuides::Shape shape, double width, double height,
                                 const QString &label = QString()) {
    SynchronizationGuideMarker marker;
    marker.shape = shape;
    marker.layerId = QStringLiteral("cad_1");
    marker.center = QPointF(150, 150);
    marker.widthMillimeters = width;
    marker.heightMillimeters = height;
    marker.color = QColor(255, 215, 64);
    marker.label = label;
    return marker;
}

} // namespace

class MeasurementsTest : public QObject {
    Q_OBJECT

private slots:
    void itemsOfTheActiveLayer();
    void dimensionLines_data();
    void dimensionLines();
    void labels_data();
    void labels();
    void snapTargetsWhileTheToolRuns();
    void snappedRing_data();
    void snappedRing();
    void snapTargetsThroughTheIndex();
    void alignmentMarkers_data();
    void alignmentMarkers();
    void synchronizationGuides_data();
    void synchronizationGuides();
    void guideDrawnAtItsSize();
};

// Checks the filter by layer, the highlighted item and the preview of a dimension still being
// drawn.
void MeasurementsTest::itemsOfTheActiveLayer() {
    const ProjectImage layer = measuredLayer();
    QList<Measurement> list = {measurement("cad_1", {0, 0}, {10, 0}), measurement("cad_2", {0, 0}, {20, 0}),
                               measurement("cad_1", {0, 0}, {30, 0})};
    DimensionTool tool;
    tool.measurements = &list;
    tool.layer = &layer;

    // The selected index counts in the full list, not in the filtered result. Index 2 is the third
    // measurement, which becomes item 1 because the cad_2 entry is left out.
    QList<MeasurementPaintItem> items = buildMeasurementPaintItems(tool, layer, 2);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).measurement.end, QPointF(10, 0));
    QVERIFY(!items.at(0).selected);
    QVERIFY(items.at(1).selected);
    // The second measurement belongs to another layer: selecting it highlights nothing here.
    items = buildMeasurementPaintItems(tool, layer, 1);
    QVERIFY(!items.at(0).selected && !items.at(1).selected);

    // The running dimension with its live length, measured along its axis.
    QVERIFY(tool.begin(MeasurementMode::Horizontal));
    // The points are written straight into the tool in place of mouse input. Horizontally they are
    // 50 - 10 = 40 pixels apart, which is 4.0 mm at 0.1 mm per pixel. The 20 pixels in y must not
    // count; measured directly the length would be about 4.47 mm.
    tool.hasStart = true;
    tool.start = QPointF(10, 10);
    tool.end = QPointF(50, 30);
    items = buildMeasurementPaintItems(tool, layer, -1);
    QCOMPARE(items.size(), 3);
    // The preview comes after the two stored measurements, so it is found as the last item.
    QVERIFY(items.last().preview);
    QCOMPARE(items.last().measurement.value_mm, 4.0);
    QCOMPARE(items.last().measurement.mode, MeasurementMode::Horizontal);
}

void MeasurementsTest::dimensionLines_data() {
    QTest::addColumn<Measurement>("dimension");
    QTest::addColumn<QList<QLineF>>("expected"); // every line, in drawing order

    // The dimension line lies at the y of the end point, 30, so an extension first joins the start
    // (10, 10) to (10, 30). Ticks reach 5 pixels to both sides, and the arrowheads are 9 long and
    // 4 to each side.
    QTest::newRow("horizontal: extension, dimension line, ticks, arrowheads")
        << measurement("cad_1", {10, 10}, {50, 30}, MeasurementMode::Horizontal)
        << QList<QLineF>{QLineF(10, 10, 10, 30), QLineF(10, 30, 50, 30), QLineF(10, 25, 10, 35),
                         QLineF(50, 25, 50, 35), QLineF(10, 30, 19, 34), QLineF(10, 30, 19, 26),
                         QLineF(50, 30, 41, 34), QLineF(50, 30, 41, 26)};
    // Full-size heads of 9 pixels would overlap on a 12 pixel line. At a length of 4 they leave 4
    // pixels free between them.
    QTest::newRow("aligned 12 px: no extension, arrowheads 4 long and 2 wide")
        << measurement("cad_1", {0, 0}, {12, 0})
        << QList<QLineF>{QLineF(0, 0, 12, 0), QLineF(0, -5, 0, 5), QLineF(12, -5, 12, 5), QLineF(0, 0, 4, 2),
                         QLineF(0, 0, 4, -2), QLineF(12, 0, 8, 2), QLineF(12, 0, 8, -2)};
    // The points are 0.005 pixels apart, too close to give ticks and heads a direction. The line
    // itself and its label are still expected.
    QTest::newRow("shorter than 0.01 px: no ticks or arrowheads")
        << measurement("cad_1", {5, 5}, {5.005, 5}) << QList<QLineF>{QLineF(5, 5, 5.005, 5)};
}

void MeasurementsTest::dimensionLines() {
    QFETCH(Measurement, dimension);
    QFETCH(QList<QLineF>, expected);
    const Recorded recorded = recordMeasurements({itemOf(dimension)});
    // A failed QCOMPARE leaves the function, so this also keeps the loop below from reading past
    // the recorded lines.
    QCOMPARE(recorded.lines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QLineF &line = recorded.lines.at(i);
        // Start is compared with start and end with end, so a line drawn the other way round
        // fails. The tolerance only absorbs rounding.
        QVERIFY2(QLineF(line.p1(), expected.at(i).p1()).length() < 1e-9 &&
                     QLineF(line.p2(), expected.at(i).p2()).length() < 1e-9,
                 qPrintable(QStringLiteral("line %1").arg(i)));
    }
    QCOMPARE(recorded.texts, QStringList{"4.000 mm"});
}

// The comment is trimmed and drawn as a second text. If nothing is left after trimming, only the
// length appears.
void MeasurementsTest::labels_data() {
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("no comment") << QString() << QStringList{"4.000 mm"};
    QTest::newRow("blanks only") << QString("   ") << QStringList{"4.000 mm"};
    QTest::newRow("comment") << QString("  pin 1 to pin 8 ") << QStringList{"4.000 mm", "pin 1 to pin 8"};
}

void MeasurementsTest::labels() {
    QFETCH(QString, comment);
    QFETCH(QStringList, texts);
    QCOMPARE(
        recordMeasurements({itemOf(measurement("cad_1", {20, 100}, {220, 100}, MeasurementMode::Aligned, comment))})
            .texts,
        texts);
}

void MeasurementsTest::snapTargetsWhileTheToolRuns() {
    ProjectImage layer = measuredLayer();
    layer.setTraces({trace({QPoint(20, 20), QPoint(100, 20), QPoint(100, 80)})});
    CADPad pad;
    // The centre of this pad is (160, 155), and the offset moves its target to (165, 155).
    // QRect::center() would round to (159, 154), so the expected value also shows that the exact
    // centre is used.
    pad.rect = QRect(150, 150, 20, 10);
    pad.placement_offset_px = QPointF(5, 0);
    layer.setPads({pad});
    CADVia via;
    via.center = QPoint(200, 50);
    // Differs from the integer centre by half a pixel, so the check on target 4 tells which of the
    // two is used.
    via.precise_image_center = QPointF(200.5, 50.5);
    layer.setVias({via});
    const CanvasPaintFrame frame = testing::paintFrame(kSize);
    const QRectF clip(0, 0, kSize, kSize);

    // The same layer gives nothing while the tool is not running.
    QVERIFY(!buildDimensionSnapTargets(layer, false, frame, clip, {}).active);
    const DimensionSnapTargets targets = buildDimensionSnapTargets(layer, true, frame, clip, {});
    QVERIFY(targets.active);
    QCOMPARE(targets.segments, (QList<QLineF>{QLineF(20, 20, 100, 20), QLineF(100, 20, 100, 80)}));
    // Three trace vertices, one pad and one VIA, in that order, which is why the pad is target 3
    // and the VIA target 4. Only the VIA is checked to be a ring.
    QCOMPARE(targets.targets.size(), 5);
    QCOMPARE(targets.targets.at(3).center, QPointF(165, 155));
    QCOMPARE(targets.targets.at(3).color, QColor(0, 225, 255));
    QCOMPARE(targets.targets.at(4).center, QPointF(200.5, 50.5));
    QVERIFY(targets.targets.at(4).ring);
    QVERIFY(!targets.targets.at(0).ring);
    QCOMPARE(targets.targets.at(0).halfLength, 3.5);

    // The copy has the same objects and differs only in its kind, so the kind alone must switch
    // the targets off.
    ProjectImage crop = layer;
    crop.setLayerKind(QStringLiteral("CROP"));
    QVERIFY(!buildDimensionSnapTargets(crop, true, frame, clip, {}).active);
}

// A ring is wanted only if the cursor is inside the picture and the snap really moves it. In the
// last row x = 310 lies outside the 300 pixel layer.
void MeasurementsTest::snappedRing_data() {
    QTest::addColumn<QPointF>("cursor");
    QTest::addColumn<QPointF>("snapsTo");
    QTest::addColumn<bool>("ring");
    QTest::newRow("snaps to a target nearby") << QPointF(96, 22) << QPointF(100, 20) << true;
    QTest::newRow("already on the target") << QPointF(100, 20) << QPointF(100, 20) << false;
    QTest::newRow("outside the picture") << QPointF(310, 20) << QPointF(100, 20) << false;
}

void MeasurementsTest::snappedRing() {
    QFETCH(QPointF, cursor);
    QFETCH(QPointF, snapsTo);
    QFETCH(bool, ring);
    ProjectImage layer = measuredLayer();
    layer.setTraces({trace({QPoint(20, 20), QPoint(100, 20)})});
    // Stands in for the real search and returns the row's point whatever it is asked. The test
    // thus covers the decision to draw the ring, not the choice of the target.
    const DimensionSnapFunction snap = [&](const QPointF &) { return snapsTo; };
    const DimensionSnapTargets targets = buildDimensionSnapTargets(
        layer, true, testing::paintFrame(kSize, QTransform(), cursor), QRectF(0, 0, 300, 300), snap);
    QCOMPARE(targets.snapped, ring);
    if (ring) {
        QCOMPARE(targets.snappedPoint, snapsTo);
        // Eight pixels below the snapped point (100, 20), where the ring must cross the black
        // image.
        QVERIFY(paintTargets(targets).pixelColor(100, 28).green() > 200);
    }
}

// Builds the targets with and without the spatial index and expects the same result. The index may
// leave out only what the view does not show.
void MeasurementsTest::snapTargetsThroughTheIndex() {
    ProjectImage layer = measuredLayer();
    layer.setImageWidth(3000);
    layer.setImageHeight(3000);
    QList<CADTrace> traces;
    QList<CADPad> pads;
    QList<CADVia> vias;
    for (int i = 0; i < 60; ++i) {
        // Sixty traces stand 50 pixels apart and run almost the full height, so the view cuts
        // through some and misses the others.
        traces.append(trace({QPoint(i * 50, 10), QPoint(i * 50 + 30, 400), QPoint(i * 50, 2900)}));
        CADPad pad;
        pad.rect = QRect(i * 50, i * 40, 12, 8);
        pads.append(pad);
        CADVia via;
        via.center = QPoint(i * 45 + 7, 3000 - i * 47);
        vias.append(via);
    }
    layer.setTraces(traces);
    layer.setPads(pads);
    layer.setVias(vias);
    // A quarter of the layer, zoomed: a 300 x 300 widget showing 750 x 750 layer pixels from (300, 300).
    const QTransform view = QTransform::fromTranslate(-300, -300) * QTransform::fromScale(0.4, 0.4);
    const CanvasPaintFrame frame = testing::paintFrame(kSize, view);
    const QRectF clip(0, 0, kSize, kSize);
    LayerSpatialIndex index;
    const DimensionSnapTargets indexed = buildDimensionSnapTargets(layer, true, frame, clip, {}, &index);
    const DimensionSnapTargets plain = buildDimensionSnapTargets(layer, true, frame, clip, {});
    QVERIFY(!indexed.targets.isEmpty());
    // There are 120 segments in all. The view spans x from 300 to 1050, which holds about 16
    // traces with two segments each, so the index must bring the number well below 60.
    QVERIFY(indexed.segments.size() < traces.size());
    QCOMPARE(indexed.targets.size(), plain.targets.size());
    for (qsizetype i = 0; i < plain.targets.size(); ++i)
        QCOMPARE(indexed.targets.at(i).center, plain.targets.at(i).center);
    // The segment lists may differ, as the index skips segments out of view. Equal pictures prove
    // that no visible one was lost.
    QCOMPARE(paintTargets(indexed), paintTargets(plain));
}

void MeasurementsTest::alignmentMarkers_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QList<QPointF>>("references");
    // Five percent of 100 pixels would be just 5, and 12 is used instead. In the larger picture
    // the margins are 5 percent per axis, 50 and 40. The order is top left, top right, bottom
    // left, bottom right.
    QTest::newRow("100 x 100: 12 px inside")
        << QSize(100, 100) << QList<QPointF>{{12, 12}, {88, 12}, {12, 88}, {88, 88}};
    QTest::newRow("1000 x 800: 5 %") << QSize(1000, 800) << QList<QPointF>{{50, 40}, {950, 40}, {50, 760}, {950, 760}};
}

void MeasurementsTest::alignmentMarkers() {
    QFETCH(QSize, picture);
    QFETCH(QList<QPointF>, references);
    ProjectImage layer = measuredLayer();
    layer.setImageWidth(picture.width());
    layer.setImageHeight(picture.height());
    // Without an alignment point there are no markers at all, not even the four corner references.
    QVERIFY(buildAlignmentMarkers(layer, QTransform()).isEmpty());
    layer.setAlignmentPoint(QPoint(picture.width() / 2, picture.height() / 2));
    const QList<AlignmentMarker> markers = buildAlignmentMarkers(layer, QTransform());
    QCOMPARE(markers.size(), 5);
    // The alignment point comes first and has longer arms than the corner references, which follow
    // from index 1.
    QCOMPARE(markers.first().halfLength, 7.0);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(markers.at(i + 1).center, references.at(i));
        QCOMPARE(markers.at(i + 1).halfLength, 5.0);
    }
}

// A drawn guide yields its text twice, so the rows list it twice. An empty list means that the
// guide is skipped.
void MeasurementsTest::synchronizationGuides_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<SynchronizationGuideMarker>("marker");
    QTest::addColumn<QStringList>("texts");

    const QStringList round = {"D 2.000 mm", "D 2.000 mm"};
    QTest::newRow("round") << 0.1 << guide(SynchronizationGuides::Circle, 2.0, 2.0) << round;
    QTest::newRow("with a caption") << 0.1 << guide(SynchronizationGuides::Circle, 2.0, 2.0, "MASTER")
                                    << QStringList{"MASTER | D 2.000 mm", "MASTER | D 2.000 mm"};
    QTest::newRow("rectangle") << 0.1 << guide(SynchronizationGuides::Rectangle, 5.0, 3.0)
                               << QStringList{"5.000 x 3.000 mm", "5.000 x 3.000 mm"};
    QTest::newRow("uncalibrated layer") << 0.0 << guide(SynchronizationGuides::Circle, 2.0, 2.0) << QStringList();
    // Positive but useless as a divisor: 2 mm would become 2e300 pixels. The guide has to be left
    // out just as without calibration.
    QTest::newRow("near-zero scale") << 1e-300 << guide(SynchronizationGuides::Circle, 2.0, 2.0) << QStringList();
    SynchronizationGuideMarker nameless = guide(SynchronizationGuides::Circle, 2.0, 2.0);
    nameless.layerId.clear();
    QTest::newRow("no layer id") << 0.1 << nameless << QStringList();
    QTest::newRow("no size") << 0.1 << guide(SynchronizationGuides::Rectangle, 5.0, 0.0) << QStringList();
}

void MeasurementsTest::synchronizationGuides() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(SynchronizationGuideMarker, marker);
    QFETCH(QStringList, texts);
    // The tiny scale does not go through the calibration of measuredLayer. The layer is first made
    // uncalibrated and then gets the value through the synchronized scale.
    ProjectImage layer = measuredLayer(millimetersPerPixel > 1e-6 ? millimetersPerPixel : 0.0);
    if (millimetersPerPixel > 0.0 && millimetersPerPixel < 1e-6)
        layer.setSynchronizedMillimetersPerPixel(millimetersPerPixel);
    testing::RecordingDevice device(kSize, kSize);
    {
        QPainter painter(&device);
        drawSynchronizationGuides(painter, QTransform(), layer, {marker});
    }
    QCOMPARE(device.engine.texts, texts);
}

void MeasurementsTest::guideDrawnAtItsSize() {
    const ProjectImage layer = measuredLayer(0.1);
    QImage image = testing::blackImage(kSize, kSize);
    {
        QPainter painter(&image);
        drawSynchronizationGuides(painter, QTransform(), layer, {guide(SynchronizationGuides::Circle, 2.0, 2.0)});
    }
    // 2 mm at 0.1 mm per pixel: a circle 20 layer pixels across, in the marker's colour over its dark shadow.
    QCOMPARE(image.pixelColor(160, 150), QColor(255, 215, 64));
    QCOMPARE(image.pixelColor(150, 140), QColor(255, 215, 64));
    QCOMPARE(image.pixelColor(155, 145), QColor(Qt::black));
    QVERIFY(image.pixelColor(166, 166).red() < 100);
}

// Supplies main() with a QApplication, so these tests build as a program of their own and cannot
// be linked with another file that also uses the macro.
QTEST_MAIN(MeasurementsTest)
#include "test_canvas_measurements.moc"
