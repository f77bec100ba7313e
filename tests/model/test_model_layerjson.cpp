/*
 * Checks that layer and photo records survive being written to JSON and read back, and pins how
 * the reader treats missing, mistyped and out-of-range values. One fully populated record feeds
 * the round trips, where a field-by-field comparison reveals whatever the writer or the reader
 * lost. The table-driven tests hand the reader small hand-made objects and look at the resulting
 * record, or at what the writer makes of it. Layers and photos share many keys, so the photo test
 * also checks that the two kinds of record stay apart. No test depends on another, as each builds
 * its own records.
 */
#include "cadobjectjson.h"
#include "layerjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

namespace {

// Malformed text gives a null document and so an empty object, with no error raised. A typo in one
// of the raw JSON literals below would therefore show up as a layer full of defaults.
QJsonObject parse(const QByteArray &json) {
    return QJsonDocument::fromJson(json).object();
}

// Every field that a layer record carries, set away from its default.
ProjectImage fullLayer() {
    // The values must also be ones the reader leaves alone: whatever it would clamp, wrap or drop
    // comes back different and fails the round trip. A new field needs a line here and another in
    // compareRecords, or its loss goes unnoticed.
    ProjectImage layer;
    layer.setId("layer_cad_top");
    layer.setSourceImageId("image_top");
    layer.setProcessingSourceLayerId("layer_crop_top");
    layer.setPhotoUnderlayLayerId("layer_crop_2");
    layer.setPhotoUnderlayFitPoints({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13.5, 14, 15, 16.25}});
    layer.setPhotoUnderlayOffset(QPointF(2.5, -1.25));
    layer.setPhotoUnderlayRotationDegrees(1.75);
    layer.setPhotoUnderlayRotationPivot(3);
    // The length is given because the first byte is zero: without it the constructor would stop
    // there and the mask would be empty.
    layer.setBlueAnnotationMask(QByteArray("\x00\x01\x02", 3));
    layer.setYellowAnnotationMask(QByteArray("yellow"));
    // Bytes of 0xff are not valid UTF-8, so this mask would not survive being stored as plain
    // text.
    layer.setRedViaMask(QByteArray(100, '\xff'));
    layer.setName("Медь TOP");
    layer.setLayerKind("CAD");
    layer.setVisible(false);
    layer.setLocked(true);
    layer.setColor("#12ab34");
    layer.setOpacity(0.5);
    layer.setGerberLayerType("COPPER");
    layer.setGerberLayerSide("INNER");
    layer.setGerberLayerIndex(2);
    layer.setSlot("MIDDLE_2");
    layer.setContent("WITHOUT_COMPONENTS");
    layer.setOriginalFilename("C:/photos/top.jpg");
    // Thirteen bytes: eight up to the second line feed, then the five letters. The first is above
    // 0x7f, so the data has to be encoded to pass through JSON.
    layer.setImageData(QByteArray("\x89PNG\r\n\x1a\nbytes", 13));
    layer.setImageFormat("png");
    layer.setImageWidth(4000);
    layer.setImageHeight(3000);
    // Within the 0 to 359 range that the reader wraps to. The source view rotation below must be a
    // quarter turn, since 45, for example, is read as 0.
    layer.setCanvasRotationDegrees(270);
    layer.sourceViewRotationDegrees = 180;
    layer.sourceViewMirrorHorizontal = true;
    layer.sourceViewMirrorVertical = true;
    layer.setCanvasFineRotationDegrees(-12.5);
    layer.setCanvasFineScale(1.5);
    layer.setCanvasFineTranslationX(-20.25);
    layer.setCanvasFineTranslationY(30.5);
    // The highest anchor the reader lets through, and different from the 2 it assumes when the key
    // is missing.
    layer.setRotationPivotAnchor(4);
    layer.setMirroredHorizontally(true);
    layer.setMirroredVertically(true);
    layer.setCalibrationPixels(500);
    // The determinant is 1.0 x 0.98 - 0.01 x -0.02 = 0.9802. It has to be positive, because the
    // reader refuses a transform that collapses or mirrors the plane.
    layer.setDirectionalCalibration(0.02, QTransform(1.0, 0.01, -0.02, 0.98, 0, 0));
    layer.setCalibrationMillimeters(10);
    layer.setCalibrationStart(QPoint(10, 20));
    layer.setCalibrationEnd(QPoint(510, 20));
    layer.setControlPoint(QPoint(100, 200));
    layer.setAlignmentPoint(QPoint(-5, 7));
    layer.setSynchronizationGroupId("sync_1");
    layer.setSynchronizationReferenceLayerId("layer_master");
    layer.setSynchronizationTransform(QTransform(1.01, 0.02, 0.0, -0.02, 0.99, 0.0, 15.5, -7.25, 1.0));
    layer.setSynchronizationPoints({QPoint(1, 1), QPoint(200, 5), QPoint(40, 300)});
    // Neither count matches the three points set above, so a reader that took the counts from the
    // list would fail the comparison.
    layer.setSynchronizationPointCount(12);
    layer.setSynchronizationInlierCount(10);
    // Differs on purpose of the check from the 0.02 of the calibration above: the VIA below must
    // come back with radius 15, while a scale of 0.025 would turn its 0.6 mm into 0.6 / 0.05 = 12.
    layer.setSynchronizedMillimetersPerPixel(0.025);

    DetectedComponent component;
    component.reference_designator = "U1";
    component.rect = QRect(10, 10, 50, 40);
    component.status = "Accepted";
    layer.setDetectedComponents({component});
    CADTrace trace;
    trace.id = "trace_1";
    // Two points are needed for the trace to be kept; a trace with one is dropped on reading.
    trace.points = {QPoint(0, 0), QPoint(100, 0)};
    trace.precise_points = {QPointF(0.5, 0), QPointF(100, 0.5)};
    layer.setTraces({trace});
    CADPad pad;
    pad.id = "pad_1";
    pad.rect = QRect(5, 5, 8, 4);
    layer.setPads({pad});
    CADVia via;
    via.id = "via_1";
    via.center = QPoint(50, 60);
    via.copper_diameter_mm = 0.6;
    via.radius_px = 15.0; // 0.6 / (2 x 0.02)
    layer.setVias({via});
    layer.setMechanicalHoles({MechanicalHole{"hole_1", QPointF(3.5, 4.5), 3.0}});
    CopperArea area;
    area.id = "copper_area_1";
    // Three points are the fewest shown to be kept: an outline of two makes the reader drop the
    // area.
    area.outline = {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)};
    layer.setCopperAreas({area});
    layer.setTraceWidthCalibrationPixels(12.5);
    layer.setTraceWidthCalibrationLine(QPoint(1, 2), QPoint(3, 4));
    layer.setViaCalibrationPoints({QPoint(12, 30)});
    layer.setSolderCalibrationPoints({QPoint(40, 50), QPoint(60, 70)});
    // The same box that the reader derives from the point (12, 30) when no bounds are stored. That
    // stored boxes win over derived ones is shown by the solder case in derivedCalibrationBounds.
    layer.setViaCalibrationBounds({QRect(7, 25, 10, 10)});
    layer.setSolderCalibrationBounds({QRect(30, 40, 20, 20), QRect(50, 60, 20, 20)});
    return layer;
}

// Callers pass the record read as the first argument and the expected one as the second, which is
// how QCOMPARE labels them in its message. A failing QCOMPARE leaves only this helper: the test is
// marked as failed, but the caller carries on with its next statement.
void compareRecords(const ProjectImage &a, const ProjectImage &b) {
    QCOMPARE(a.id(), b.id());
    QCOMPARE(a.sourceImageId(), b.sourceImageId());
    QCOMPARE(a.processingSourceLayerId(), b.processingSourceLayerId());
    QCOMPARE(a.photoUnderlayLayerId(), b.photoUnderlayLayerId());
    QCOMPARE(a.photoUnderlayFitPoints(), b.photoUnderlayFitPoints());
    QCOMPARE(a.photoUnderlayOffset(), b.photoUnderlayOffset());
    QCOMPARE(a.photoUnderlayRotationDegrees(), b.photoUnderlayRotationDegrees());
    QCOMPARE(a.photoUnderlayRotationPivot(), b.photoUnderlayRotationPivot());
    QCOMPARE(a.blueAnnotationMask(), b.blueAnnotationMask());
    QCOMPARE(a.yellowAnnotationMask(), b.yellowAnnotationMask());
    QCOMPARE(a.redViaMask(), b.redViaMask());
    QCOMPARE(a.name(), b.name());
    QCOMPARE(a.layerKind(), b.layerKind());
    QCOMPARE(a.isVisible(), b.isVisible());
    QCOMPARE(a.isLocked(), b.isLocked());
    QCOMPARE(a.color(), b.color());
    QCOMPARE(a.opacity(), b.opacity());
    // The stored values are compared, not a role worked out from the kind and the slot, since a
    // derived role could hide that the stored one was lost.
    QCOMPARE(a.storedGerberLayerType(), b.storedGerberLayerType());
    QCOMPARE(a.storedGerberLayerSide(), b.storedGerberLayerSide());
    QCOMPARE(a.storedGerberLayerIndex(), b.storedGerberLayerIndex());
    QCOMPARE(a.slot(), b.slot());
    QCOMPARE(a.content(), b.content());
    QCOMPARE(a.originalFilename(), b.originalFilename());
    QCOMPARE(a.imageData(), b.imageData());
    QCOMPARE(a.imageFormat(), b.imageFormat());
    QCOMPARE(a.imageWidth(), b.imageWidth());
    QCOMPARE(a.imageHeight(), b.imageHeight());
    QCOMPARE(a.canvasRotationDegrees(), b.canvasRotationDegrees());
    QCOMPARE(a.sourceViewRotationDegrees, b.sourceViewRotationDegrees);
    QCOMPARE(a.sourceViewMirrorHorizontal, b.sourceViewMirrorHorizontal);
    QCOMPARE(a.sourceViewMirrorVertical, b.sourceViewMirrorVertical);
    // QCOMPARE compares doubles with a small relative tolerance. Exact digits are checked by the
    // text comparison in roundTripThroughText instead.
    QCOMPARE(a.canvasFineRotationDegrees(), b.canvasFineRotationDegrees());
    QCOMPARE(a.canvasFineScale(), b.canvasFineScale());
    QCOMPARE(a.canvasFineTranslationX(), b.canvasFineTranslationX());
    QCOMPARE(a.canvasFineTranslationY(), b.canvasFineTranslationY());
    QCOMPARE(a.rotationPivotAnchor(), b.rotationPivotAnchor());
    QCOMPARE(a.isMirroredHorizontally(), b.isMirroredHorizontally());
    QCOMPARE(a.isMirroredVertically(), b.isMirroredVertically());
    QCOMPARE(a.calibrationPixels(), b.calibrationPixels());
    QCOMPARE(a.directionalCalibrationBase(), b.directionalCalibrationBase());
    QCOMPARE(a.directionalCalibrationTransform(), b.directionalCalibrationTransform());
    QCOMPARE(a.calibrationMillimeters(), b.calibrationMillimeters());
    QCOMPARE(a.calibrationStart(), b.calibrationStart());
    QCOMPARE(a.calibrationEnd(), b.calibrationEnd());
    // The flag needs its own check: a point at (0, 0) looks the same as one that is not set.
    QCOMPARE(a.hasControlPoint(), b.hasControlPoint());
    QCOMPARE(a.controlPoint(), b.controlPoint());
    QCOMPARE(a.hasAlignmentPoint(), b.hasAlignmentPoint());
    QCOMPARE(a.alignmentPoint(), b.alignmentPoint());
    QCOMPARE(a.synchronizationGroupId(), b.synchronizationGroupId());
    QCOMPARE(a.synchronizationReferenceLayerId(), b.synchronizationReferenceLayerId());
    QCOMPARE(a.synchronizationTransform(), b.synchronizationTransform());
    QCOMPARE(a.synchronizationPoints(), b.synchronizationPoints());
    QCOMPARE(a.synchronizationPointCount(), b.synchronizationPointCount());
    QCOMPARE(a.synchronizationInlierCount(), b.synchronizationInlierCount());
    QCOMPARE(a.synchronizedMillimetersPerPixel(), b.synchronizedMillimetersPerPixel());
    QCOMPARE(a.detectedComponents(), b.detectedComponents());
    QCOMPARE(a.traces(), b.traces());
    QCOMPARE(a.pads(), b.pads());
    QCOMPARE(a.vias(), b.vias());
    QCOMPARE(a.mechanicalHoles(), b.mechanicalHoles());
    QCOMPARE(a.copperAreas(), b.copperAreas());
    QCOMPARE(a.traceWidthCalibrationPixels(), b.traceWidthCalibrationPixels());
    QCOMPARE(a.traceWidthCalibrationStart(), b.traceWidthCalibrationStart());
    QCOMPARE(a.traceWidthCalibrationEnd(), b.traceWidthCalibrationEnd());
    QCOMPARE(a.viaCalibrationPoints(), b.viaCalibrationPoints());
    QCOMPARE(a.solderCalibrationPoints(), b.solderCalibrationPoints());
    QCOMPARE(a.viaCalibrationBounds(), b.viaCalibrationBounds());
    QCOMPARE(a.solderCalibrationBounds(), b.solderCalibrationBounds());
}

// Layer-only keys that an "images" element never carries.
const char *const kLayerOnlyKeys[] = {"name",
                                      "layer_kind",
                                      "visible",
                                      "locked",
                                      "color",
                                      "opacity",
                                      "source_image_id",
                                      "processing_source_layer_id",
                                      "photo_underlay_layer_id",
                                      "photo_underlay_offset_x",
                                      "photo_underlay_offset_y",
                                      "photo_underlay_rotation_degrees",
                                      "photo_underlay_rotation_pivot",
                                      "photo_underlay_fit_points",
                                      "blue_annotation_mask",
                                      "yellow_annotation_mask",
                                      "red_via_mask",
                                      "gerber_layer_type",
                                      "gerber_layer_side",
                                      "gerber_layer_index",
                                      "synchronization_group_id",
                                      "synchronization_reference_layer_id",
                                      "synchronization_m11",
                                      "synchronization_m12",
                                      "synchronization_m13",
                                      "synchronization_m21",
                                      "synchronization_m22",
                                      "synchronization_m23",
                                      "synchronization_m31",
                                      "synchronization_m32",
                                      "synchronization_m33",
                                      "synchronization_point_count",
                                      "synchronization_inlier_count",
                                      "synchronized_millimeters_per_pixel",
                                      "synchronization_points",
                                      "mechanical_holes"};

} // namespace

// Qt Test runs a slot ending in _data first and then calls the slot of the same name once for each
// row, so the two must keep matching names and column types. Each slot builds its own records and
// shares nothing through the object.
class TestModelLayerJson : public QObject {
    Q_OBJECT

private slots:
    void roundTrip();
    void roundTripThroughText();
    void writerEmitsEveryKey();
    void defaults();
    void layerKind_data();
    void layerKind();
    void normalisedValues_data();
    void normalisedValues();
    void colour();
    void controlPointFlag();
    void directionalCalibration_data();
    void directionalCalibration();
    void derivedCalibrationBounds();
    void unusableObjectsDropped();
    void viaRadiusFromCopperDiameter_data();
    void viaRadiusFromCopperDiameter();
    void viaWrittenWithoutDiameterComesBackWithOne();
    void underlayFitPointsSurvive();
    void derivedManufacturingRoleBecomesStored();
    void photoRecord();
    void badInputNeverBreaksTheReader();
};

// Since the fields are set away from their defaults, a key dropped by either side comes back as a
// default and fails. A key misspelled alike in writer and reader would still pass here; the names
// themselves are pinned by writerEmitsEveryKey.
void TestModelLayerJson::roundTrip() {
    const ProjectImage layer = fullLayer();
    compareRecords(readProjectLayer(writeProjectLayer(layer)), layer);
}

// Goes through real text, so that number formatting and the encoding of the Cyrillic name and the
// binary masks take part too.
void TestModelLayerJson::roundTripThroughText() {
    const ProjectImage layer = fullLayer();
    const QByteArray text = QJsonDocument(writeProjectLayer(layer)).toJson(QJsonDocument::Indented);
    const ProjectImage read = readProjectLayer(parse(text));
    compareRecords(read, layer);
    // Writing the record again must give the same bytes, which means saving an opened project does
    // not alter it by itself. QJsonObject keeps its keys sorted, so the order of insertion cannot
    // make the texts differ.
    QCOMPARE(QJsonDocument(writeProjectLayer(read)).toJson(QJsonDocument::Indented), text);
}

// Uses a default record to show that keys are written even when their values are empty, and fixes
// the names that files on disk depend on.
void TestModelLayerJson::writerEmitsEveryKey() {
    const QJsonObject object = writeProjectLayer(ProjectImage());
    QVERIFY(!object.contains("photo_underlay_fit_points")); // the only key left out when empty
    // The list holds the fit points key as well, because photoRecord needs it absent from photos;
    // here it is passed over. The key doubles as the failure message, so a failing run names the
    // missing one.
    for (const char *key : kLayerOnlyKeys) {
        if (qstrcmp(key, "photo_underlay_fit_points") != 0)
            QVERIFY2(object.contains(key), key);
    }
    // The remaining keys, those not on the layer-only list. A key added to the writer belongs in
    // one of the two lists.
    for (const char *key : {"id",
                            "slot",
                            "content",
                            "original_filename",
                            "data",
                            "format",
                            "width",
                            "height",
                            "canvas_rotation_degrees",
                            "source_view",
                            "canvas_fine_rotation_degrees",
                            "canvas_fine_scale",
                            "canvas_fine_translation_x",
                            "canvas_fine_translation_y",
                            "canvas_rotation_pivot_anchor",
                            "canvas_mirrored_horizontally",
                            "canvas_mirrored_vertically",
                            "calibration_pixels",
                            "directional_calibration",
                            "calibration_millimeters",
                            "calibration_start_x",
                            "calibration_start_y",
                            "calibration_end_x",
                            "calibration_end_y",
                            "has_control_point",
                            "control_point_x",
                            "control_point_y",
                            "has_alignment_point",
                            "alignment_point_x",
                            "alignment_point_y",
                            "detected_components",
                            "traces",
                            "pads",
                            "vias",
                            "copper_areas",
                            "trace_width_calibration_px",
                            "trace_width_calibration_start_x",
                            "trace_width_calibration_start_y",
                            "trace_width_calibration_end_x",
                            "trace_width_calibration_end_y",
                            "via_calibration_points",
                            "solder_calibration_points",
                            "via_calibration_bounds",
                            "solder_calibration_bounds"})
        QVERIFY2(object.contains(key), key);
    // A record without directional calibration writes base 0 with the identity matrix, a form that
    // readDirectionalCalibration accepts and reads back as no calibration.
    QCOMPARE(object.value("directional_calibration").toObject(),
             (QJsonObject{{"base", 0.0}, {"xx", 1.0}, {"xy", 0.0}, {"yx", 0.0}, {"yy", 1.0}}));
    QCOMPARE(object.value("blue_annotation_mask").toString(), QString());
    // Compared as a QJsonValue because a missing key gives an undefined value, which is not equal
    // to 0, whereas toInt would turn it into 0.
    QCOMPARE(object.value("width"), QJsonValue(0));
}

// An empty object stands for a file that has none of the keys. Several defaults are not zero, so a
// reader that took a missing number as 0 would give an invisible opacity or a scale of 0.01 after
// clamping. The same defaults are the reference in badInputNeverBreaksTheReader.
void TestModelLayerJson::defaults() {
    const ProjectImage layer = readProjectLayer(QJsonObject());
    QCOMPARE(layer.name(), QStringLiteral("Working copy"));
    QCOMPARE(layer.layerKind(), QStringLiteral("WORKING_COPY"));
    QVERIFY(layer.isVisible());
    QCOMPARE(layer.color(), QStringLiteral("#ffdc00"));
    QCOMPARE(layer.opacity(), 1.0);
    QCOMPARE(layer.canvasFineScale(), 1.0);
    QCOMPARE(layer.rotationPivotAnchor(), 2);
    QCOMPARE(layer.synchronizationTransform(), QTransform());
    QVERIFY(!layer.hasDirectionalCalibration());
    QVERIFY(!layer.hasControlPoint());
    QCOMPARE(layer.sourceViewRotationDegrees, 0);
}

// A kind given as non-empty text decides, after trimming and ignoring case, and an unknown one
// becomes WORKING_COPY. When the kind is missing, empty or not text, the name decides: one
// starting with "crop", in whatever case, gives CROP.
void TestModelLayerJson::layerKind_data() {
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("kind");
    QTest::newRow("Crop 1") << QJsonObject{{"name", "Crop 1"}} << "CROP";
    QTest::newRow("crop 2") << QJsonObject{{"name", "crop 2"}} << "CROP";
    QTest::newRow("CROP top") << QJsonObject{{"name", "CROP top"}} << "CROP";
    QTest::newRow("Layer 5") << QJsonObject{{"name", "Layer 5"}} << "WORKING_COPY";
    // The kind wins over the name here: "cad " is trimmed and raised to CAD although the name
    // alone would give CROP.
    QTest::newRow("cad with blank") << QJsonObject{{"name", "Crop"}, {"layer_kind", "cad "}} << "CAD";
    QTest::newRow("copper") << QJsonObject{{"layer_kind", "copper"}} << "WORKING_COPY";
    QTest::newRow("empty kind, crop name") << QJsonObject{{"name", "Crop"}, {"layer_kind", ""}} << "CROP";
    QTest::newRow("kind not text") << QJsonObject{{"name", "Crop x"}, {"layer_kind", 2}} << "CROP";
    // A single blank is not empty, so it counts as a given kind and the name is not consulted;
    // trimmed, it matches no known kind. Trimming before the test for emptiness would give CROP
    // instead.
    QTest::newRow("blank kind") << QJsonObject{{"name", "Crop x"}, {"layer_kind", " "}} << "WORKING_COPY";
}

void TestModelLayerJson::layerKind() {
    QFETCH(QJsonObject, object);
    QFETCH(QString, kind);
    QCOMPARE(readProjectLayer(object).layerKind(), kind);
}

// The expected number is the one the writer puts out after the reader has normalised the input, so
// the rows cover both directions at once.
void TestModelLayerJson::normalisedValues_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("expected");
    // Canvas rotation wraps into one turn: -90 + 360 = 270, and 725 - 2 x 360 = 5 in the next row.
    QTest::newRow("rotation -90") << "canvas_rotation_degrees" << QJsonValue(-90) << 270.0;
    QTest::newRow("rotation 725") << "canvas_rotation_degrees" << QJsonValue(725) << 5.0;
    // One more than the largest int, so it is read as the default 0 and not wrapped; wrapping
    // would leave 2147483648 mod 360 = 128.
    QTest::newRow("rotation 2^31") << "canvas_rotation_degrees" << QJsonValue(2147483648.0) << 0.0;
    // A scale that is present but too small is clamped to 0.01; the default of 1.0 is only for a
    // missing key.
    QTest::newRow("scale 0") << "canvas_fine_scale" << QJsonValue(0) << 0.01;
    QTest::newRow("scale 50") << "canvas_fine_scale" << QJsonValue(50) << 10.0;
    QTest::newRow("scale 1e308") << "canvas_fine_scale" << QJsonValue(1e308) << 10.0;
    // Fine rotation is clamped, unlike the canvas rotation above, which wraps: wrapping -500 would
    // give -140.
    QTest::newRow("fine rotation") << "canvas_fine_rotation_degrees" << QJsonValue(-500) << -180.0;
    QTest::newRow("translation") << "canvas_fine_translation_x" << QJsonValue(-1e12) << -1000000.0;
    QTest::newRow("pivot 7") << "canvas_rotation_pivot_anchor" << QJsonValue(7) << 4.0;
    QTest::newRow("pivot -1") << "canvas_rotation_pivot_anchor" << QJsonValue(-1) << 0.0;
    // The key is one the reader does not know, so the anchor is missing from the object and its
    // default of 2 shows.
    QTest::newRow("pivot missing") << "unused" << QJsonValue(0) << 2.0;
    QTest::newRow("opacity 1.5") << "opacity" << QJsonValue(1.5) << 1.0;
    QTest::newRow("gerber index -3") << "gerber_layer_index" << QJsonValue(-3) << 0.0;
    // A fraction is not cut down to 12: a number that is not a whole int reads as the default, as
    // does 1e10 in the next row, which is too large.
    QTest::newRow("width 12.5") << "width" << QJsonValue(12.5) << 0.0;
    QTest::newRow("height 1e10") << "height" << QJsonValue(1e10) << 0.0;
    // The view takes quarter turns only, so 45 falls back to 0, while -90 and 450 are whole
    // quarter turns and wrap to 270 and 90.
    QTest::newRow("view 45") << "source_view" << QJsonValue(QJsonObject{{"rotation", 45}}) << 0.0;
    QTest::newRow("view -90") << "source_view" << QJsonValue(QJsonObject{{"rotation", -90}}) << 270.0;
    QTest::newRow("view 450") << "source_view" << QJsonValue(QJsonObject{{"rotation", 450}}) << 90.0;
    QTest::newRow("view not object") << "source_view" << QJsonValue(90) << 0.0;
}

void TestModelLayerJson::normalisedValues() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(double, expected);
    const ProjectImage layer = readProjectLayer(QJsonObject{{key, value}});
    // Looking at the written object lets one test reach every field by its key, without a getter
    // for each row.
    const QJsonObject written = writeProjectLayer(layer);
    // The row for the missing anchor feeds an unknown key, so the result has to be looked up under
    // the anchor's real key.
    const QString writtenKey = key == QLatin1String("unused") ? QStringLiteral("canvas_rotation_pivot_anchor") : key;
    if (key == QLatin1String("source_view"))
        QCOMPARE(written.value(key).toObject().value("rotation").toDouble(), expected);
    else
        QCOMPARE(written.value(writtenKey).toDouble(), expected);
}

// Blanks around a colour are trimmed; empty text or a value of another type gives the default
// colour.
void TestModelLayerJson::colour() {
    QCOMPARE(readProjectLayer(QJsonObject{{"color", "  #00ff00 "}}).color(), QStringLiteral("#00ff00"));
    QCOMPARE(readProjectLayer(QJsonObject{{"color", ""}}).color(), QStringLiteral("#ffdc00"));
    QCOMPARE(readProjectLayer(QJsonObject{{"color", 5}}).color(), QStringLiteral("#ffdc00"));
}

// The flag decides whether there is a point at all: with it off, stored coordinates are ignored,
// so the 40 neither reaches the record nor is written out again.
void TestModelLayerJson::controlPointFlag() {
    const ProjectImage off = readProjectLayer(QJsonObject{{"has_control_point", false}, {"control_point_x", 40}});
    QVERIFY(!off.hasControlPoint());
    QCOMPARE(off.controlPoint(), QPoint(0, 0));
    const QJsonObject written = writeProjectLayer(off);
    QCOMPARE(written.value("has_control_point"), QJsonValue(false));
    QCOMPARE(written.value("control_point_x"), QJsonValue(0));

    // The alignment point has a flag of its own, and negative coordinates are kept as they are.
    const ProjectImage on = readProjectLayer(
        QJsonObject{{"has_alignment_point", true}, {"alignment_point_x", 40}, {"alignment_point_y", -2}});
    QVERIFY(on.hasAlignmentPoint());
    QCOMPARE(on.alignmentPoint(), QPoint(40, -2));
}

// The accepted column is the return value of readDirectionalCalibration; base is what the image
// holds afterwards. A base of 0 means no directional calibration, which is accepted, while a
// positive base needs four numeric matrix members with a positive determinant.
void TestModelLayerJson::directionalCalibration_data() {
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("base");
    QTest::newRow("empty object") << QJsonObject() << true << 0.0;
    // With a base that is not 0 the matrix must be there too: missing members are not filled in
    // from the identity.
    QTest::newRow("base alone") << QJsonObject{{"base", 0.02}} << false << 0.0;
    // The determinant is 1 x 4 - 2 x 2 = 0, so the matrix has no inverse.
    QTest::newRow("determinant 0") << QJsonObject{{"base", 0.02}, {"xx", 1}, {"xy", 2}, {"yx", 2}, {"yy", 4}} << false
                                   << 0.0;
    // The determinant is -1 x 1 - 0 x 0 = -1; a negative one means that the matrix flips the
    // plane.
    QTest::newRow("mirroring") << QJsonObject{{"base", 0.02}, {"xx", -1}, {"xy", 0}, {"yx", 0}, {"yy", 1}} << false
                               << 0.0;
    QTest::newRow("negative base") << QJsonObject{{"base", -0.02}, {"xx", 1}, {"xy", 0}, {"yx", 0}, {"yy", 1}} << false
                                   << 0.0;
    // The text "1" is not converted to a number, and one bad member refuses the whole calibration.
    QTest::newRow("text member") << QJsonObject{{"base", 0.02}, {"xx", "1"}, {"xy", 0}, {"yx", 0}, {"yy", 1}} << false
                                 << 0.0;
    // The determinant is 1 x 1 - 0.1 x 0 = 1: shear is allowed as long as the determinant stays
    // positive.
    QTest::newRow("valid") << QJsonObject{{"base", 0.02}, {"xx", 1}, {"xy", 0.1}, {"yx", 0}, {"yy", 1}} << true << 0.02;
    // With base 0 the matrix is not used: the scale of 3 is dropped and the identity remains, as
    // the test checks for every row with base 0.
    QTest::newRow("base 0 keeps identity")
        << QJsonObject{{"base", 0}, {"xx", 3}, {"xy", 0}, {"yx", 0}, {"yy", 3}} << true << 0.0;
}

void TestModelLayerJson::directionalCalibration() {
    QFETCH(QJsonObject, object);
    QFETCH(bool, accepted);
    QFETCH(double, base);
    ProjectImage image;
    QCOMPARE(readDirectionalCalibration(&image, object), accepted);
    QCOMPARE(image.directionalCalibrationBase(), base);
    // Covers the refused rows too: after a refusal the image must hold no part of the rejected
    // matrix.
    if (base == 0.0)
        QCOMPARE(image.directionalCalibrationTransform(), QTransform());

    // The layer reader ignores a refusal: the layer simply has no directional calibration.
    const ProjectImage layer = readProjectLayer(QJsonObject{{"directional_calibration", object}});
    QCOMPARE(layer.directionalCalibrationBase(), base);
}

// Without stored bounds the reader puts a 10 x 10 box around each VIA point: 12 - 5 = 7 and 30 - 5
// = 25. Where bounds are stored they are taken as they are, even when, as with the solder points
// here, there are two points and only one box.
void TestModelLayerJson::derivedCalibrationBounds() {
    const ProjectImage layer = readProjectLayer(parse(R"({"via_calibration_points": [{"x": 12, "y": 30}],
        "solder_calibration_points": [{"x": 1, "y": 2}, {"x": 3, "y": 4}],
        "solder_calibration_bounds": [{"x": 0, "y": 0, "width": 4, "height": 4}]})"));
    QCOMPARE(layer.viaCalibrationBounds(), QList<QRect>{QRect(7, 25, 10, 10)});
    QCOMPARE(layer.solderCalibrationBounds(), QList<QRect>{QRect(0, 0, 4, 4)}); // stored bounds kept as they are
    // A derived box is written like a stored one, so after one save and load it is in the file and
    // no longer derived.
    QCOMPARE(writeProjectLayer(layer).value("via_calibration_bounds").toArray().first().toObject(),
             (QJsonObject{{"x", 7}, {"y", 25}, {"width", 10}, {"height", 10}}));

    // A point at the edge of the integer range gives a box inside it.
    const ProjectImage edge = readProjectLayer(parse(R"({"via_calibration_points": [{"x": -2147483648, "y": 0}]})"));
    // Taking 5 from the smallest int would overflow, so the box has to stop at the limit; its left
    // edge then lies on the point itself.
    QCOMPARE(edge.viaCalibrationBounds().size(), 1);
    QCOMPARE(edge.viaCalibrationBounds().first().left(), std::numeric_limits<int>::min());
}

// Traces need two points, pads a size above zero and copper areas an outline of three points;
// whatever falls short is left out, and its neighbours stay. Vias, components and holes have no
// such rule, so an unreadable entry still takes its place in the list.
void TestModelLayerJson::unusableObjectsDropped() {
    const ProjectImage layer = readProjectLayer(parse(R"({
        "traces": [{"id": "t1", "points": [{"x": 1, "y": 1}]}, {"id": "t2", "points": [{"x": 1, "y": 1}, {"x": 2, "y": 2}]}],
        "pads": [{"id": "p1", "x": 0, "y": 0, "width": 0, "height": 5}, {"id": "p2", "width": 5, "height": 5}],
        "copper_areas": [{"id": "a1", "outline": [{"x": 0, "y": 0}, {"x": 5, "y": 5}]},
                         {"id": "a2", "copper_void": true, "void_points": [{"x": 0, "y": 0}, {"x": 5, "y": 0}, {"x": 0, "y": 5}],
                          "outline": [{"x": 0, "y": 0}, {"x": 5, "y": 5}]},
                         {"id": "a3", "outline": [{"x": 0, "y": 0}, {"x": 5, "y": 0}, {"x": 5, "y": 5}]}],
        "vias": [7, {"id": "v2"}],
        "detected_components": ["x"], "mechanical_holes": [null]})"));
    QCOMPARE(layer.traces().size(), 1);
    QCOMPARE(layer.traces().first().id, QStringLiteral("t2"));
    // p1 goes because its width is 0. p2 has no position, which is no reason to drop it.
    QCOMPARE(layer.pads().size(), 1);
    QCOMPARE(layer.pads().first().id, QStringLiteral("p2"));
    // a2 goes even though its void has three points: it is the outline that counts, and that has
    // two.
    QCOMPARE(layer.copperAreas().size(), 1);
    QCOMPARE(layer.copperAreas().first().id, QStringLiteral("a3"));
    QCOMPARE(layer.vias().size(), 2);
    // The entry 7 is not an object, so each field of this via takes its default.
    QCOMPARE(layer.vias().first(), CADVia());
    QCOMPARE(layer.detectedComponents().size(), 1);
    QCOMPARE(layer.mechanicalHoles().size(), 1);
}

// The radius in pixels is the copper diameter divided by twice the scale in millimetres per pixel.
// Without a scale or a diameter the stored radius stays.
void TestModelLayerJson::viaRadiusFromCopperDiameter_data() {
    QTest::addColumn<QJsonObject>("calibration");
    QTest::addColumn<QJsonObject>("via");
    QTest::addColumn<double>("radius");
    const QJsonObject calibrated{{"calibration_pixels", 100.0}, {"calibration_millimeters", 1.0}}; // 0.01 mm/px
    // 0.6 / (2 x 0.01) = 30, which replaces the stored 4.
    QTest::newRow("recomputed") << calibrated << QJsonObject{{"copper_diameter_mm", 0.6}, {"radius_px", 4}} << 30.0;
    QTest::newRow("uncalibrated") << QJsonObject() << QJsonObject{{"copper_diameter_mm", 0.6}, {"radius_px", 4}} << 4.0;
    QTest::newRow("no diameter") << calibrated << QJsonObject{{"radius_px", 4}} << 4.0;
    // 0.6 / (2 x 0.02) = 15: the synchronized scale serves when the layer has no calibration of
    // its own.
    QTest::newRow("synchronized scale") << QJsonObject{{"synchronized_millimeters_per_pixel", 0.02}}
                                        << QJsonObject{{"copper_diameter_mm", 0.6}} << 15.0;
    // 0.5 / (2 x 0.05) = 5, so the base of the directional calibration works as a scale too.
    QTest::newRow("directional base") << QJsonObject{{"directional_calibration",
                                                      QJsonObject{
                                                          {"base", 0.05}, {"xx", 1}, {"xy", 0}, {"yx", 0}, {"yy", 1}}}}
                                      << QJsonObject{{"copper_diameter_mm", 0.5}} << 5.0;
    // 1e300 / 2e-320 is far above the largest double, about 1.8e308, and comes out infinite. The
    // result is not used and the stored 4 stays.
    QTest::newRow("tiny scale, radius overflows")
        << QJsonObject{{"synchronized_millimeters_per_pixel", 1e-320}}
        << QJsonObject{{"copper_diameter_mm", 1e300}, {"radius_px", 4}} << 4.0;
}

void TestModelLayerJson::viaRadiusFromCopperDiameter() {
    QFETCH(QJsonObject, calibration);
    QFETCH(QJsonObject, via);
    QFETCH(double, radius);
    QJsonObject object = calibration;
    object.insert("vias", QJsonArray{via});
    const ProjectImage layer = readProjectLayer(object);
    // qFuzzyCompare allows for rounding in the division, where 0.6 and 0.01 have no exact binary
    // form.
    QVERIFY(qFuzzyCompare(layer.vias().first().radius_px, radius));

    // A photo keeps the radius stored in the file.
    const ProjectImage photo = readProjectPhoto(object);
    // The 3.0 is the radius expected when the row stores none, as in the synchronized and
    // directional rows. The scale in the object does not change a photo's radius.
    QCOMPARE(photo.vias().first().radius_px, via.value("radius_px").toDouble(3.0));
}

// The writer fills in the missing diameter from the radius and the scale: 2 x 10 x 0.02 = 0.4 mm.
// Reading then works the radius out again, 0.4 / (2 x 0.02) = 10, so the via keeps its size.
void TestModelLayerJson::viaWrittenWithoutDiameterComesBackWithOne() {
    ProjectImage layer;
    layer.setCalibrationPixels(50);
    layer.setCalibrationMillimeters(1); // 0.02 mm per pixel
    CADVia via;
    via.radius_px = 10;
    layer.setVias({via});
    const ProjectImage read = readProjectLayer(writeProjectLayer(layer));
    // Has to come before the next check, which dereferences the optional: a failing QVERIFY
    // returns from the test.
    QVERIFY(read.vias().first().copper_diameter_mm.has_value());
    QVERIFY(qFuzzyCompare(*read.vias().first().copper_diameter_mm, 0.4));
    QVERIFY(qFuzzyCompare(read.vias().first().radius_px, 10.0));
}

// Fit points are never dropped: missing members read as 0 and an entry that is not an object
// becomes a default point, so the later points keep their place in the list.
void TestModelLayerJson::underlayFitPointsSurvive() {
    const ProjectImage layer = readProjectLayer(parse(R"({"photo_underlay_layer_id": "crop_2",
        "photo_underlay_offset_x": 3, "photo_underlay_rotation_pivot": 9,
        "photo_underlay_fit_points": [{"photo_x": 1, "photo_y": 2, "cad_x": 3, "cad_y": 4}, {"photo_x": 5},
                                      "bad", {"photo_x": 7, "photo_y": 8, "cad_x": 9, "cad_y": 10}]})"));
    QCOMPARE(layer.photoUnderlayLayerId(), QStringLiteral("crop_2"));
    QCOMPARE(layer.photoUnderlayFitPoints().size(), 4);
    QCOMPARE(layer.photoUnderlayFitPoints().at(1), (PhotoUnderlayFitPoint{5, 0, 0, 0}));
    QCOMPARE(layer.photoUnderlayFitPoints().at(2), PhotoUnderlayFitPoint());
    QCOMPARE(layer.photoUnderlayOffset(), QPointF(3, 0));
    // The canvas anchor would turn a 9 into 4, but the underlay pivot comes back as stored.
    QCOMPARE(layer.photoUnderlayRotationPivot(), 9); // not clamped
}

// The record holds only a kind and a slot. The writer works out the role from them, here COPPER,
// INNER and 2 from MIDDLE_2, and after reading it is stored in the record itself.
void TestModelLayerJson::derivedManufacturingRoleBecomesStored() {
    ProjectImage layer;
    layer.setLayerKind("CAD");
    layer.setSlot("MIDDLE_2");
    // Makes sure that the role found in the object below can only have been derived by the writer.
    QVERIFY(layer.storedGerberLayerType().isEmpty());
    const QJsonObject object = writeProjectLayer(layer);
    QCOMPARE(object.value("gerber_layer_type").toString(), QStringLiteral("COPPER"));
    QCOMPARE(object.value("gerber_layer_side").toString(), QStringLiteral("INNER"));
    QCOMPARE(object.value("gerber_layer_index").toInt(), 2);
    const ProjectImage read = readProjectLayer(object);
    QCOMPARE(read.storedGerberLayerType(), QStringLiteral("COPPER"));
    QCOMPARE(read.storedGerberLayerSide(), QStringLiteral("INNER"));
    QCOMPARE(read.storedGerberLayerIndex(), 2);

    // The type is trimmed and raised to upper case before it is matched; a word that is not
    // recognised, like "drill" below, leaves the stored type empty.
    QCOMPARE(readProjectLayer(QJsonObject{{"gerber_layer_type", " silkscreen "}}).storedGerberLayerType(),
             QStringLiteral("SILKSCREEN"));
    QCOMPARE(readProjectLayer(QJsonObject{{"gerber_layer_type", "drill"}}).storedGerberLayerType(), QString());
}

// Starts from a full layer so that each layer-only field holds something that could leak into the
// photo record.
void TestModelLayerJson::photoRecord() {
    ProjectImage photo = fullLayer();
    const QJsonObject object = writeProjectPhoto(photo);
    for (const char *key : kLayerOnlyKeys)
        QVERIFY2(!object.contains(key), key);
    // Image bytes travel as base64 text, which is what lets arbitrary binary data fit into a JSON
    // string.
    QCOMPARE(object.value("data").toString(), QString::fromLatin1(photo.imageData().toBase64()));
    QVERIFY(object.contains("source_view"));
    QVERIFY(object.contains("vias"));

    // A photo record never takes layer-only keys, even when a file carries them.
    const ProjectImage read = readProjectPhoto(writeProjectLayer(photo));
    // An untouched record supplies the expected values, so the test does not repeat the defaults
    // of ProjectImage.
    const ProjectImage fresh;
    QCOMPARE(read.name(), fresh.name());
    QCOMPARE(read.layerKind(), fresh.layerKind());
    QCOMPARE(read.color(), fresh.color());
    QVERIFY(read.synchronizationGroupId().isEmpty());
    QVERIFY(read.mechanicalHoles().isEmpty());
    QVERIFY(read.redViaMask().isEmpty());
    // From here on, the fields that photos and layers share must still come through, even from a
    // layer's object.
    QCOMPARE(read.imageData(), photo.imageData());
    QCOMPARE(read.traces(), photo.traces());
    QCOMPARE(read.directionalCalibrationBase(), photo.directionalCalibrationBase());

    // The photo's own scale writes the VIA copper diameter.
    ProjectImage calibrated;
    // 1 mm over 50 pixels is 0.02 mm per pixel, so a radius of 10 is written as a diameter of 2 x
    // 10 x 0.02 = 0.4 mm.
    calibrated.setCalibrationPixels(50);
    calibrated.setCalibrationMillimeters(1);
    CADVia via;
    via.radius_px = 10;
    calibrated.setVias({via});
    QVERIFY(qFuzzyCompare(writeProjectPhoto(calibrated).value("vias")[0]["copper_diameter_mm"].toDouble(), 0.4));
}

void TestModelLayerJson::badInputNeverBreaksTheReader() {
    // Every key with a value of the wrong JSON type reads as its default.
    const QJsonObject written = writeProjectLayer(fullLayer());
    // Strings and flags are replaced by arrays, and the rest, numbers, arrays and objects, by
    // text, so each key is present with a type it never has.
    QJsonObject scrambled;
    for (auto it = written.begin(); it != written.end(); ++it) {
        if (it.value().isString() || it.value().isBool())
            scrambled.insert(it.key(), QJsonArray{1, 2});
        else
            scrambled.insert(it.key(), QStringLiteral("not this"));
    }
    // Reading must give the same record as an object without keys: a wrong type counts as a
    // missing value.
    compareRecords(readProjectLayer(scrambled), readProjectLayer(QJsonObject()));

    // Absurd numbers: clamped, or read as defaults where they cannot be integers.
    const ProjectImage absurd = readProjectLayer(parse(R"({"width": 1e300, "opacity": -1e300, "canvas_fine_scale": -5,
        "calibration_start_x": 3e9, "pads": [{"x": -2147483648, "y": 0, "width": -5, "height": 3}],
        "detected_components": [{"x": 2147483647, "y": 2147483647, "width": 2147483647, "height": 10}],
        "synchronization_points": [{"x": 1.5, "y": -1e20}]})"));
    // 1e300 does not fit an int and so reads as 0. Opacity and scale are real numbers and are
    // clamped instead, to 0 and 0.01.
    QCOMPARE(absurd.imageWidth(), 0);
    QCOMPARE(absurd.opacity(), 0.0);
    QCOMPARE(absurd.canvasFineScale(), 0.01);
    // 3e9 is above the largest int, 2147483647, so x falls back to 0; y is missing and is 0 as
    // well.
    QCOMPARE(absurd.calibrationStart(), QPoint(0, 0));
    QVERIFY(absurd.pads().isEmpty());
    // The right edge would lie far beyond the int range, so the rectangle is cut off at the limit
    // and does not wrap round to a negative coordinate.
    QCOMPARE(absurd.detectedComponents().first().rect.right(), std::numeric_limits<int>::max());
    // Each coordinate is judged by itself: 1.5 is not whole and -1e20 is out of range, so both
    // become 0, yet the point stays in the list.
    QCOMPARE(absurd.synchronizationPoints(), QList<QPoint>{QPoint(0, 0)});

    // A large array is read in full.
    QJsonArray points;
    // The y values mirror the x values, so the last point, (199999, -199999), shows that the end
    // of the array arrived in order as well as the right count.
    for (int i = 0; i < 200000; ++i)
        points.append(QJsonObject{{"x", i}, {"y", -i}});
    const ProjectImage large = readProjectLayer(QJsonObject{{"traces", QJsonArray{QJsonObject{{"points", points}}}}});
    QCOMPARE(large.traces().first().points.size(), 200000);
    QCOMPARE(large.traces().first().points.last(), QPoint(199999, -199999));
}

// Runs the tests without creating an application object, so a test added here cannot count on an
// event loop. The moc output is included after it because the class with Q_OBJECT is declared in a
// source file, not in a header.
QTEST_APPLESS_MAIN(TestModelLayerJson)
#include "test_model_layerjson.moc"
