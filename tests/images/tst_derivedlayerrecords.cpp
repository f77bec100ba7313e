/*
 * Checks how layers derived from a photo are built, numbered and described. A photo becomes a
 * working copy, a cut region becomes a Crop, and a Crop gives its geometry to a CAD layer; for
 * each step the tests fix which properties travel and which stay behind. Cutting works on encoded
 * bytes and is compared pixel by pixel with the source. The dialog that names a CAD layer and the
 * property rows shown for a layer are tested on the same kind of records, down to the exact text
 * of each value.
 */
#include "cadlayerdialog.h"
#include "derivedlayerrecords.h"
#include "imagefixtures.h"
#include "layerinfo.h"
#include "projectimage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QtTest>

using namespace ImageFixtures;

namespace {

ProjectImage layerWithId(const QString &id) {
    ProjectImage layer;
    layer.setId(id);
    return layer;
}

ProjectImage cropLayer(const QString &id, const QString &slot) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(QStringLiteral("Crop — ") + id);
    layer.setLayerKind(QStringLiteral("CROP"));
    layer.setSlot(slot);
    layer.setSourceImageId(QStringLiteral("image_2"));
    layer.setOriginalFilename(QStringLiteral("bottom.jpg"));
    layer.setImageWidth(640);
    layer.setImageHeight(480);
    return layer;
}

QStringList propertiesOf(const QList<LayerInfoRow> &rows) {
    QStringList properties;
    for (const LayerInfoRow &row : rows)
        properties.append(row.property);
    return properties;
}

// Returns the value of the first row with that property. A missing row gives a marker text, so it
// cannot be confused with a row whose value is empty.
QString valueOf(const QList<LayerInfoRow> &rows, const QString &property) {
    for (const LayerInfoRow &row : rows) {
        if (row.property == property)
            return row.value;
    }
    return QStringLiteral("<missing>");
}

} // namespace

class TestDerivedLayerRecords : public QObject {
    Q_OBJECT

private slots:
    void nextIds_data();
    void nextIds();
    void workingCopyAndWorkingLayer();
    void cropSelectionAndClipping_data();
    void cropSelectionAndClipping();
    void cutEqualsSourceRegion_data();
    void cutEqualsSourceRegion();
    void truncatedSourceIsNotCut();
    void cropLayerRecord();
    void cadLayerRecord();
    void technologicalCadLayerTakesCopperSynchronization();
    void backgroundCrop();
    void cadLayerDialog();
    void layerInfo();
    void layerInfoValues_data();
    void layerInfoValues();
    void layerInfoUnderDecimalComma();
};

void TestDerivedLayerRecords::nextIds_data() {
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty") << QStringList() << "layer_"
                           << "layer_1";
    // Numbering starts at the number of layers plus one and moves up while the id is taken. Two
    // layers give 3, layer_3 exists, so the answer is 4.
    QTest::newRow("layer_3 taken") << QStringList{"layer_1", "layer_3"} << "layer_"
                                   << "layer_4";
    // The free layer_1 is not reused: two layers give 3, and layer_3 is free. The 7 of the other
    // prefix has no influence.
    QTest::newRow("gap below count") << QStringList{"layer_2", "cad_layer_7"} << "layer_"
                                     << "layer_3";
    QTest::newRow("cad after cad_layer_2 and layer_1") << QStringList{"cad_layer_2", "layer_1"} << "cad_layer_"
                                                       << "cad_layer_3";
    // The count includes layers of every prefix, so three layers without a cad_layer_ id among
    // them still lead to 4.
    QTest::newRow("counts every derived layer") << QStringList{"layer_1", "layer_2", "x"} << "cad_layer_"
                                                << "cad_layer_4";
}

void TestDerivedLayerRecords::nextIds() {
    QFETCH(QStringList, ids);
    QFETCH(QString, prefix);
    QFETCH(QString, next);
    QList<ProjectImage> layers;
    for (const QString &id : ids)
        layers.append(layerWithId(id));
    QCOMPARE(nextDerivedLayerId(layers, prefix), next);
}

void TestDerivedLayerRecords::workingCopyAndWorkingLayer() {
    ProjectImage photo;
    photo.setId(QStringLiteral("image_2"));
    photo.setSlot(QStringLiteral("BOTTOM"));
    photo.setContent(QStringLiteral("WITHOUT_COMPONENTS"));
    photo.setOriginalFilename(QStringLiteral("bottom.jpg"));
    photo.setImageData(QByteArray("bytes"));
    photo.setImageFormat(QStringLiteral("jpg"));
    photo.setImageWidth(40);
    photo.setImageHeight(30);
    // Calibration, rotation and control point are set only to prove below that a working copy does
    // not take them over.
    photo.setCalibrationPixels(10.0);
    photo.setCanvasRotationDegrees(90);
    photo.setControlPoint(QPoint(3, 3));

    const ProjectImage copy = makeWorkingCopy(QStringLiteral("layer_1"), photo);
    QCOMPARE(copy.name(), QStringLiteral("Working copy — BOTTOM / WITHOUT_COMPONENTS"));
    QCOMPARE(copy.sourceImageId(), QStringLiteral("image_2"));
    QCOMPARE(copy.layerKind(), QStringLiteral("WORKING_COPY"));
    QCOMPARE(copy.imageData(), photo.imageData());
    QCOMPARE(copy.imageFormat(), QStringLiteral("jpg"));
    QCOMPARE(QSize(copy.imageWidth(), copy.imageHeight()), QSize(40, 30));
    QCOMPARE(copy.originalFilename(), QStringLiteral("bottom.jpg"));
    // Nothing else travels.
    QCOMPARE(copy.calibrationPixels(), 0.0);
    QCOMPARE(copy.canvasRotationDegrees(), 0);
    QVERIFY(!copy.hasControlPoint());
    QCOMPARE(workingCopyChoiceText(photo), QStringLiteral("BOTTOM / WITHOUT_COMPONENTS — bottom.jpg"));

    // The name loses only the last suffix of the file name, the format is that suffix in lower
    // case, and the original file name keeps its own case without the folder.
    const ProjectImage loaded =
        makeWorkingLayer(QStringLiteral("layer_2"), QStringLiteral("/scans/scan.top.TIFF"), "x", QSize(7, 5));
    QCOMPARE(loaded.name(), QStringLiteral("scan.top"));
    QCOMPARE(loaded.imageFormat(), QStringLiteral("tiff"));
    QCOMPARE(loaded.originalFilename(), QStringLiteral("scan.top.TIFF"));
    QCOMPARE(loaded.slot(), QStringLiteral("LAYER"));
    QCOMPARE(loaded.content(), QStringLiteral("WORKING_LAYER"));
    QVERIFY(loaded.sourceImageId().isEmpty());
    // A layer loaded from a file starts with a control point at (0, 0) that counts as set. A test
    // for the zero point therefore cannot replace hasControlPoint().
    QVERIFY(loaded.hasControlPoint());
    QCOMPARE(loaded.controlPoint(), QPoint(0, 0));
}

void TestDerivedLayerRecords::cropSelectionAndClipping_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("clipped");
    QTest::newRow("inside") << QRect(10, 20, 100, 50) << QRect(10, 20, 100, 50);
    // From 950 only 50 columns remain up to the width of 1000, and from 700 only 100 rows up to
    // the height of 800.
    QTest::newRow("partly outside") << QRect(950, 700, 100, 200) << QRect(950, 700, 50, 100);
    QTest::newRow("entirely outside") << QRect(1200, 10, 50, 50) << QRect();
    // Column 999 is the last one, so a single column would remain. That is too narrow for a Crop
    // and gives an empty rectangle, as if nothing had been hit.
    QTest::newRow("one pixel wide after clipping") << QRect(999, 10, 40, 40) << QRect();
    // The columns -5 to 14 lose the five negative ones. The far edge stays at 14, so the size
    // shrinks to 15 instead of the rectangle being moved.
    QTest::newRow("negative corner") << QRect(-5, -5, 20, 20) << QRect(0, 0, 15, 15);
}

void TestDerivedLayerRecords::cropSelectionAndClipping() {
    QFETCH(QRect, rect);
    QFETCH(QRect, clipped);
    QCOMPARE(clippedCropRectangle(rect, QSize(1000, 800)), clipped);
    // The second corner names the last pixel inside the selection: 10 + 100 - 1 = 109 and 20 + 50
    // - 1 = 69.
    QCOMPARE(cropSelectionText(QRect(10, 20, 100, 50)),
             QStringLiteral("Crop preview: (10, 20) to (109, 69) — 100 x 50 px"));
}

void TestDerivedLayerRecords::cutEqualsSourceRegion_data() {
    QTest::addColumn<QByteArray>("format");
    // Only lossless formats are used, since the cut has to equal the source pixel by pixel.
    QTest::newRow("png") << QByteArray("png");
    QTest::newRow("bmp") << QByteArray("bmp");
}

void TestDerivedLayerRecords::cutEqualsSourceRegion() {
    QFETCH(QByteArray, format);
    const QImage source = pattern(300, 200);
    const QByteArray bytes = encode(source, format.constData());
    // The region ends at column 350 of a picture 300 wide, so it is clipped to 50 columns, which
    // is the size expected below.
    const CropCut cut = cutCropRegion(bytes, QRect(250, 40, 100, 60));
    QCOMPARE(cut.outcome, CropCut::Cut);
    QCOMPARE(cut.size, QSize(50, 60));
    // The result is a PNG whatever the format of the source, so the BMP row must show this
    // signature too.
    QVERIFY(cut.png.startsWith("\x89PNG"));
    const QImage decoded = QImage::fromData(cut.png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(decoded, source.copy(250, 40, 50, 60));

    // An area outside the picture and bytes that are no picture share one outcome; a caller cannot
    // tell the two apart by it.
    QCOMPARE(cutCropRegion(bytes, QRect(400, 0, 10, 10)).outcome, CropCut::InvalidArea);
    QCOMPARE(cutCropRegion(QByteArray("not an image"), QRect(0, 0, 10, 10)).outcome, CropCut::InvalidArea);
}

void TestDerivedLayerRecords::truncatedSourceIsNotCut() {
    // A sound header over pixel data that stops early.
    const QByteArray png = encode(pattern(300, 200), "png");
    // The bytes end 200 after the start of the first IDAT tag, so the size can still be read from
    // the header and the area is valid. The region covers the whole picture and so needs rows that
    // are not there. The outcome therefore differs from InvalidArea, and no partial PNG is handed
    // over.
    const CropCut cut = cutCropRegion(png.left(png.indexOf("IDAT") + 200), QRect(0, 0, 300, 200));
    QCOMPARE(cut.outcome, CropCut::EncodingFailed);
    QVERIFY(cut.png.isEmpty());
}

void TestDerivedLayerRecords::cropLayerRecord() {
    ProjectImage source;
    source.setId(QStringLiteral("layer_4"));
    source.setName(QStringLiteral("Working copy — TOP / WITH_COMPONENTS"));
    source.setSlot(QStringLiteral("TOP"));
    source.setContent(QStringLiteral("WITH_COMPONENTS"));
    source.setOriginalFilename(QStringLiteral("top.jpg"));
    // Rotation, fine placement, pivot and mirroring must travel to the Crop. Calibration and
    // synchronization group, set further down, must not.
    source.setCanvasRotationDegrees(270);
    source.setCanvasFineRotationDegrees(-1.25);
    source.setCanvasFineScale(1.5);
    source.setCanvasFineTranslationX(4.5);
    source.setCanvasFineTranslationY(-2.0);
    source.setRotationPivotAnchor(3);
    source.setMirroredHorizontally(true);
    source.setCalibrationPixels(10.0);
    source.setSynchronizationGroupId(QStringLiteral("g"));
    // The cut is filled in by hand. Its bytes are no real PNG, which shows that the record is
    // built from the given bytes and size without decoding them.
    CropCut cut;
    cut.outcome = CropCut::Cut;
    cut.png = "png bytes";
    cut.size = QSize(30, 20);

    // A working layer loaded from a file: the Crop traces back to it.
    ProjectImage crop = makeCropLayer(QStringLiteral("layer_5"), source, cut);
    // The source names no photo of its own here, so its own id becomes the origin.
    QCOMPARE(crop.sourceImageId(), QStringLiteral("layer_4"));
    QCOMPARE(crop.name(), QStringLiteral("Crop — Working copy — TOP / WITH_COMPONENTS"));
    QCOMPARE(crop.layerKind(), QStringLiteral("CROP"));
    // The format describes the cut bytes, not the original file, which keeps its name top.jpg.
    QCOMPARE(crop.imageFormat(), QStringLiteral("png"));
    QCOMPARE(crop.imageData(), QByteArray("png bytes"));
    QCOMPARE(QSize(crop.imageWidth(), crop.imageHeight()), QSize(30, 20));
    QCOMPARE(crop.slot(), QStringLiteral("TOP"));
    QCOMPARE(crop.content(), QStringLiteral("WITH_COMPONENTS"));
    QCOMPARE(crop.originalFilename(), QStringLiteral("top.jpg"));
    QCOMPARE(crop.canvasRotationDegrees(), 270);
    QCOMPARE(crop.canvasFineRotationDegrees(), -1.25);
    QCOMPARE(crop.canvasFineScale(), 1.5);
    QCOMPARE(crop.canvasFineTranslationX(), 4.5);
    QCOMPARE(crop.canvasFineTranslationY(), -2.0);
    QCOMPARE(crop.rotationPivotAnchor(), 3);
    QVERIFY(crop.isMirroredHorizontally());
    QVERIFY(!crop.isMirroredVertically());
    // The source was given no control point, yet the Crop has one.
    QVERIFY(crop.hasControlPoint());
    QCOMPARE(crop.calibrationPixels(), 0.0);
    QVERIFY(!crop.hasSynchronizationGroup());

    // A Crop of a Crop names the photo.
    source.setSourceImageId(QStringLiteral("image_1"));
    QCOMPARE(makeCropLayer(QStringLiteral("layer_6"), source, cut).sourceImageId(), QStringLiteral("image_1"));
}

void TestDerivedLayerRecords::cadLayerRecord() {
    ProjectImage crop = cropLayer(QStringLiteral("layer_2"), QStringLiteral("BOTTOM"));
    crop.setImageData("crop bytes");
    crop.setCanvasRotationDegrees(180);
    crop.setCanvasFineScale(0.75);
    crop.setMirroredVertically(true);
    // A distance of 100 pixels stands for 25 mm, which leads to the 0.25 mm per pixel expected of
    // the CAD layer.
    crop.setCalibrationStart(QPoint(1, 2));
    crop.setCalibrationEnd(QPoint(101, 2));
    crop.setCalibrationPixels(100.0);
    crop.setCalibrationMillimeters(25.0);
    crop.setControlPoint(QPoint(7, 8));
    crop.setAlignmentPoint(QPoint(9, 10));
    crop.setSynchronizationGroupId(QStringLiteral("sync_group_1"));
    crop.setSynchronizationReferenceLayerId(QStringLiteral("layer_1"));
    crop.setSynchronizationTransform(QTransform::fromTranslate(3, 4));
    // The Crop stands at position 1, behind another layer. The last argument of makeCadLayer is
    // this position, so a mix-up with the first layer would show in the ids and sizes.
    const QList<ProjectImage> layers{layerWithId(QStringLiteral("layer_1")), crop};
    const QList<ProjectImage> before = layers;

    const LayerStackEntry bottom = layerStackEntryFor(QStringLiteral("COPPER"), QStringLiteral("BOTTOM"), 0);
    const ProjectImage cad =
        makeCadLayer(QStringLiteral("cad_layer_3"), QStringLiteral("  CAD — Bottom Copper  "), bottom, layers, 1);
    QCOMPARE(cad.id(), QStringLiteral("cad_layer_3"));
    // The spaces around the entered name are removed.
    QCOMPARE(cad.name(), QStringLiteral("CAD — Bottom Copper"));
    QCOMPARE(cad.layerKind(), QStringLiteral("CAD"));
    QCOMPARE(cad.content(), QStringLiteral("CAD_DRAWING"));
    QVERIFY(cad.isVisible());
    QVERIFY(!cad.isLocked());
    QCOMPARE(cad.opacity(), 1.0);
    QCOMPARE(cad.storedGerberLayerType(), QStringLiteral("COPPER"));
    QCOMPARE(cad.storedGerberLayerSide(), QStringLiteral("BOTTOM"));
    QCOMPARE(cad.color(), QStringLiteral("#0000ff"));
    QCOMPARE(cad.slot(), QStringLiteral("BOTTOM"));
    // Two links are kept: this one names the Crop the drawing was made from, the next one names
    // the photo behind that Crop.
    QCOMPARE(cad.processingSourceLayerId(), QStringLiteral("layer_2"));
    QCOMPARE(cad.sourceImageId(), QStringLiteral("image_2"));
    QCOMPARE(cad.originalFilename(), QStringLiteral("bottom.jpg"));
    QCOMPARE(QSize(cad.imageWidth(), cad.imageHeight()), QSize(640, 480));
    // The CAD layer takes the picture size but not the bytes; the picture is reached through the
    // link to the Crop.
    QVERIFY(cad.imageData().isEmpty());
    QCOMPARE(cad.canvasRotationDegrees(), 180);
    QCOMPARE(cad.canvasFineScale(), 0.75);
    QVERIFY(cad.isMirroredVertically());
    QCOMPARE(cad.calibrationStart(), QPoint(1, 2));
    QCOMPARE(cad.calibrationEnd(), QPoint(101, 2));
    QCOMPARE(cad.calibrationMillimeters(), 25.0);
    QCOMPARE(cad.synchronizedMillimetersPerPixel(), 0.25);
    QCOMPARE(cad.synchronizationGroupId(), QStringLiteral("sync_group_1"));
    QCOMPARE(cad.synchronizationReferenceLayerId(), QStringLiteral("layer_1"));
    QCOMPARE(cad.synchronizationTransform(), QTransform::fromTranslate(3, 4));
    QCOMPARE(cad.controlPoint(), QPoint(7, 8));
    QCOMPARE(cad.alignmentPoint(), QPoint(9, 10));
    QVERIFY(cad.traces().isEmpty());
    // The Crop is left as it was.
    QCOMPARE(layers.at(1).imageData(), before.at(1).imageData());
    // The new layer gets its scale in its own record, and the Crop must not gain a calibration
    // from it.
    QVERIFY(!layers.at(1).hasDirectionalCalibration());
}

void TestDerivedLayerRecords::technologicalCadLayerTakesCopperSynchronization() {
    ProjectImage crop = cropLayer(QStringLiteral("layer_1"), QStringLiteral("TOP"));
    crop.setSynchronizationGroupId(QStringLiteral("sync_group_1"));
    crop.setSynchronizationReferenceLayerId(QStringLiteral("layer_1"));
    crop.setControlPoint(QPoint(1, 1));
    // A copper CAD layer made from the same Crop, on the same side and with the same size. Its
    // group, reference, transform and control point all differ from those of the Crop, so the
    // result shows where each value was taken from.
    ProjectImage copper;
    copper.setId(QStringLiteral("cad_layer_2"));
    copper.setLayerKind(QStringLiteral("CAD"));
    copper.setGerberLayerType(QStringLiteral("COPPER"));
    copper.setGerberLayerSide(QStringLiteral("TOP"));
    copper.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    copper.setImageWidth(640);
    copper.setImageHeight(480);
    copper.setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
    copper.setSynchronizationReferenceLayerId(QStringLiteral("cad_layer_9"));
    copper.setSynchronizationTransform(QTransform().rotate(2));
    copper.setControlPoint(QPoint(40, 50));
    const QList<ProjectImage> layers{crop, copper};

    const ProjectImage silk =
        makeCadLayer(QStringLiteral("cad_layer_3"), QStringLiteral("CAD — Top Silkscreen"),
                     layerStackEntryFor(QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"), 0), layers, 0);
    // The silkscreen follows the copper layer of its side instead of the Crop, so it stays aligned
    // with copper that was synchronized after the Crop.
    QCOMPARE(silk.synchronizationGroupId(), QStringLiteral("cad_sync_group_1"));
    QCOMPARE(silk.synchronizationReferenceLayerId(), QStringLiteral("cad_layer_9"));
    QCOMPARE(silk.synchronizationTransform(), QTransform().rotate(2));
    QCOMPARE(silk.controlPoint(), QPoint(40, 50));

    // Another copper layer takes its Crop's synchronization.
    const ProjectImage bottom =
        makeCadLayer(QStringLiteral("cad_layer_4"), QStringLiteral("CAD — Bottom Copper"),
                     layerStackEntryFor(QStringLiteral("COPPER"), QStringLiteral("BOTTOM"), 0), layers, 0);
    // The existing copper layer is passed over for a second copper layer, so the values are those
    // of the Crop: its own group and the point (1, 1).
    QCOMPARE(bottom.synchronizationGroupId(), QStringLiteral("sync_group_1"));
    QCOMPARE(bottom.controlPoint(), QPoint(1, 1));
}

void TestDerivedLayerRecords::backgroundCrop() {
    ProjectImage cad;
    cad.setId(QStringLiteral("cad_layer_1"));
    cad.setLayerKind(QStringLiteral("CAD"));
    cad.setProcessingSourceLayerId(QStringLiteral("layer_2"));
    ProjectImage working = layerWithId(QStringLiteral("layer_1"));
    // One layer of each sort: a working layer at 0, a Crop at 1, and a CAD layer at 2 that was
    // made from this Crop.
    const QList<ProjectImage> layers{working, cropLayer(QStringLiteral("layer_2"), QStringLiteral("TOP")), cad};
    // A Crop is its own background, and a CAD layer leads to the Crop it was made from. A plain
    // working layer and a null pointer give -1.
    QCOMPARE(backgroundCropIndex(layers, &layers.at(1)), qsizetype(1));
    QCOMPARE(backgroundCropIndex(layers, &layers.at(2)), qsizetype(1));
    QCOMPARE(backgroundCropIndex(layers, &layers.at(0)), qsizetype(-1));
    QCOMPARE(backgroundCropIndex(layers, nullptr), qsizetype(-1));
    // The CAD layer still names layer_2, but no layer with that id is left. The result must be -1
    // and not the index of some other layer.
    const QList<ProjectImage> cropGone{working, cad};
    QCOMPARE(backgroundCropIndex(cropGone, &cropGone.at(1)), qsizetype(-1));
}

void TestDerivedLayerRecords::cadLayerDialog() {
    CadLayerDialog dialog(QStringLiteral("<b>Crop</b> — bottom"), QStringLiteral("BOTTOM"));
    dialog.show();
    // Plain text keeps a layer name that contains tags readable as typed, instead of having it
    // rendered as markup.
    QCOMPARE(dialog.cropLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.cropLabel()->text(), QStringLiteral("<b>Crop</b> — bottom"));
    QCOMPARE(dialog.entryBox()->count(), 17); // 8 inner copper layers
    // The slot of the Crop selects the entry shown first, and the proposed name is built from that
    // entry.
    QCOMPARE(dialog.entry().name, QStringLiteral("Bottom Copper"));
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("CAD — Bottom Copper"));

    // The proposed name follows the entry; one the user typed stays.
    dialog.entryBox()->setCurrentIndex(
        int(dialog.stack().indexOf(layerStackEntryFor(QStringLiteral("SILKSCREEN"), QStringLiteral("BOTTOM"), 0))));
    // Entries are chosen by their position in stack(), so the box has to list them in the same
    // order.
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("CAD — Bottom Silkscreen"));
    dialog.nameEdit()->setText(QStringLiteral("Legend B"));
    dialog.entryBox()->setCurrentIndex(0);
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("Legend B"));
    // A text starting with CAD still counts as a proposal and is replaced at the next change of
    // entry, even though it was put in by hand. Legend B above does not start that way and is
    // kept.
    dialog.nameEdit()->setText(QStringLiteral("CAD old name"));
    dialog.entryBox()->setCurrentIndex(1);
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("CAD — Bottom Copper"));
    dialog.nameEdit()->setText(QStringLiteral("   "));
    // layerName() drops surrounding spaces, so a field holding only spaces counts as having no
    // name.
    QVERIFY(dialog.layerName().isEmpty());

    // A slot without copper opens on the first entry.
    CadLayerDialog board(QStringLiteral("Crop"), QStringLiteral("LAYER"));
    QCOMPARE(board.entryIndex(), 0);
    QCOMPARE(board.nameEdit()->text(), QStringLiteral("CAD — Top Copper"));
    // A middle slot carries the number of its inner layer, so MIDDLE_2 opens on the second inner
    // copper entry.
    CadLayerDialog inner(QStringLiteral("Crop"), QStringLiteral("MIDDLE_2"));
    QCOMPARE(inner.entry().name, QStringLiteral("Inner Copper 2"));
}

void TestDerivedLayerRecords::layerInfo() {
    ProjectImage crop = cropLayer(QStringLiteral("layer_1"), QStringLiteral("TOP"));
    const QList<LayerInfoRow> cropRows = layerInfoRows(crop);
    QCOMPARE(cropRows.size(), 23);
    QCOMPARE(propertiesOf(cropRows).first(), QStringLiteral("Source image"));
    QCOMPARE(propertiesOf(cropRows).last(), QStringLiteral("Canvas mirror"));

    // The CAD record is a copy of the Crop, so its first 23 rows have the same subjects and the 13
    // CAD rows follow: 23 + 13 = 36.
    ProjectImage cad = crop;
    cad.setLayerKind(QStringLiteral("CAD"));
    cad.setProcessingSourceLayerId(QStringLiteral("layer_1"));
    cad.setGerberLayerType(QStringLiteral("SOLDER_MASK"));
    cad.setGerberLayerSide(QStringLiteral("BOTTOM"));
    // 0.675 is 67.5 percent and must appear as 68%, so the value is rounded and not cut off.
    cad.setOpacity(0.675);
    cad.setLocked(true);
    cad.setTraces({CADTrace(), CADTrace()});
    const QList<LayerInfoRow> cadRows = layerInfoRows(cad);
    QCOMPARE(cadRows.size(), 36);
    QCOMPARE(propertiesOf(cadRows).mid(23),
             QStringList({"Layer kind", "Gerber layer", "Gerber type", "Gerber side", "Visible", "Locked", "Color",
                          "Opacity", "Crop background", "Traces", "Pads", "Vias", "Copper areas"}));
    QCOMPARE(valueOf(cadRows, QStringLiteral("Gerber layer")), QStringLiteral("Bottom Solder Mask"));
    QCOMPARE(valueOf(cadRows, QStringLiteral("Gerber type")), QStringLiteral("SOLDER_MASK"));
    QCOMPARE(valueOf(cadRows, QStringLiteral("Locked")), QStringLiteral("Yes"));
    QCOMPARE(valueOf(cadRows, QStringLiteral("Opacity")), QStringLiteral("68%"));
    QCOMPARE(valueOf(cadRows, QStringLiteral("Crop background")), QStringLiteral("layer_1"));
    QCOMPARE(valueOf(cadRows, QStringLiteral("Traces")), QStringLiteral("2"));

    // A role the stack does not know shows the slot.
    cad.setGerberLayerType(QString());
    cad.setGerberLayerSide(QStringLiteral("BOARD"));
    QCOMPARE(valueOf(layerInfoRows(cad), QStringLiteral("Gerber layer")), QStringLiteral("TOP"));
}

void TestDerivedLayerRecords::layerInfoValues_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    // The setup column names the branch that prepares the record in layerInfoValues. The word
    // photo has no branch there and leaves the plain 4000 x 3000 record.
    QTest::addColumn<QString>("setup");
    QTest::newRow("resolution") << "Resolution"
                                << "4000 x 3000 px"
                                << "photo";
    QTest::newRow("mode") << "Resolution mode"
                          << "Standard"
                          << "photo";
    // Four bytes per pixel, in units of 1024 x 1024 bytes: 4000 x 3000 x 4 = 48000000, which is
    // 45.8 after rounding.
    QTest::newRow("memory") << "Decoded memory"
                            << "~45.8 MB"
                            << "photo";
    QTest::newRow("high resolution") << "Resolution mode"
                                     << "High Resolution"
                                     << "large";
    QTest::newRow("negative rotation") << "Fine rotation"
                                       << "-1.500 degrees"
                                       << "negative";
    // A positive angle carries its sign, while zero in the next row is written without one.
    QTest::newRow("positive rotation") << "Fine rotation"
                                       << "+2.250 degrees"
                                       << "positive";
    QTest::newRow("no rotation") << "Fine rotation"
                                 << "0.000 degrees"
                                 << "photo";
    QTest::newRow("fine scale") << "Fine scale"
                                << "100.0000%"
                                << "photo";
    QTest::newRow("translation") << "Fine translation X"
                                 << "-3.250 px"
                                 << "negative";
    QTest::newRow("pivot") << "Rotation pivot"
                           << "Center"
                           << "photo";
    QTest::newRow("pivot bottom left") << "Rotation pivot"
                                       << "Bottom left"
                                       << "negative";
    QTest::newRow("mirror") << "Canvas mirror"
                            << "Horizontal + Vertical"
                            << "negative";
    QTest::newRow("no mirror") << "Canvas mirror"
                               << "None"
                               << "photo";
    // One horizontal measurement of 25 mm over 100 pixels gives 0.25, and the same scale is shown
    // for both axes.
    QTest::newRow("scale") << "Scale (mm/px)"
                           << "X 0.250000 / Y 0.250000"
                           << "negative";
    QTest::newRow("uncalibrated scale") << "Scale (mm/px)"
                                        << "X 0.000000 / Y 0.000000"
                                        << "photo";
    QTest::newRow("calibration") << "Calibration (mm)"
                                 << "25.000"
                                 << "negative";
    QTest::newRow("control point") << "Control point X (px)"
                                   << "-7"
                                   << "negative";
    // A point that is not set shows a dash, so it can be told apart from a coordinate of 0.
    QTest::newRow("no control point") << "Control point Y (px)"
                                      << "-"
                                      << "photo";
    QTest::newRow("synchronized") << "Synchronization inliers"
                                  << "4"
                                  << "negative";
    QTest::newRow("not synchronized") << "Synchronization points"
                                      << "-"
                                      << "photo";
    // Only the width is invalid in this setup; that is enough to make both the resolution and the
    // memory unknown.
    QTest::newRow("unknown size") << "Resolution"
                                  << "Unknown"
                                  << "unknown";
    QTest::newRow("unknown memory") << "Decoded memory"
                                    << "Unknown"
                                    << "unknown";
    QTest::newRow("probed size") << "Resolution"
                                 << "24 x 10 px"
                                 << "probed";
}

void TestDerivedLayerRecords::layerInfoValues() {
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QString, setup);
    ProjectImage record;
    record.setOriginalFilename(QStringLiteral("photo.jpg"));
    record.setImageWidth(4000);
    record.setImageHeight(3000);
    if (setup == QLatin1String("large")) {
        record.setImageWidth(6000);
        record.setImageHeight(5000);
    } else if (setup == QLatin1String("negative")) {
        record.setCanvasFineRotationDegrees(-1.5);
        record.setCanvasFineTranslationX(-3.25);
        record.setRotationPivotAnchor(3);
        record.setMirroredHorizontally(true);
        record.setMirroredVertically(true);
        record.setCalibrationStart(QPoint(0, 0));
        record.setCalibrationEnd(QPoint(100, 0));
        record.setCalibrationPixels(100.0);
        record.setCalibrationMillimeters(25.0);
        // A coordinate may be negative and is shown as it is. The dash for an unset point must not
        // depend on the sign of the value.
        record.setControlPoint(QPoint(-7, 4));
        record.setSynchronizationGroupId(QStringLiteral("g"));
        record.setSynchronizationPointCount(5);
        record.setSynchronizationInlierCount(4);
    } else if (setup == QLatin1String("positive")) {
        record.setCanvasFineRotationDegrees(2.25);
    } else if (setup == QLatin1String("unknown")) {
        record.setImageWidth(-1);
    } else if (setup == QLatin1String("probed")) {
        record.setImageWidth(-1);
        // With an invalid width the size is read from the picture bytes. The stored height is
        // still 3000, so the expected 24 x 10 shows that both numbers come from the picture.
        record.setImageData(encode(pattern(24, 10), "png"));
    }
    QCOMPARE(valueOf(layerInfoRows(record), property), value);
}

void TestDerivedLayerRecords::layerInfoUnderDecimalComma() {
    // A default-constructed QLocale takes the current default, which is kept here to be restored.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ProjectImage record;
    record.setImageWidth(12000);
    record.setImageHeight(9000);
    record.setCalibrationPixels(1234.5);
    record.setCanvasFineScale(1.25);
    const QList<LayerInfoRow> rows = layerInfoRows(record);
    // Restored before the first check, because a failing QCOMPARE returns at once and would leave
    // the German default to the tests that follow.
    QLocale::setDefault(previous);
    // German notation would write 1.234,500. The rows keep the decimal point and use no thousands
    // separator in any locale.
    QCOMPARE(valueOf(rows, QStringLiteral("Calibration pixels")), QStringLiteral("1234.500"));
    QCOMPARE(valueOf(rows, QStringLiteral("Fine scale")), QStringLiteral("125.0000%"));
    // 12000 x 9000 x 4 = 432000000 bytes, divided by 1048576, gives 411.99 and rounds to 412.0.
    QCOMPARE(valueOf(rows, QStringLiteral("Decoded memory")), QStringLiteral("~412.0 MB"));
    QCOMPARE(valueOf(rows, QStringLiteral("Resolution")), QStringLiteral("12000 x 9000 px"));
}

// The dialog is a widget and needs a full QApplication, so the main function without a GUI would
// not be enough here.
QTEST_MAIN(TestDerivedLayerRecords)
#include "tst_derivedlayerrecords.moc"
