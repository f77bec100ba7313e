/*
 * Checks how a pixel-to-millimetre calibration made on one layer is passed on to the layers that
 * share the same Crop, and which existing calibration a new layer over a Crop can take over. All
 * tests use one board whose layers each stand for a reason to be included or left out: a common
 * Crop, a group, another size, another Crop or no Crop at all. One layer is calibrated, the
 * function is called on the list, and the layers are then looked up by id. Sharing changes the
 * list in place and returns the ids it changed, so the tests check both.
 */
#include "cropcalibration.h"
#include "projectimage.h"

#include <QTest>

namespace {

// A layer in a group is its own synchronization reference; without a group the reference stays
// empty too. All layers start at 4000 x 3000 pixels.
ProjectImage layer(const QString &id, const QString &kind, const QString &source = QString(),
                   const QString &group = QString()) {
    ProjectImage record;
    record.setId(id);
    record.setLayerKind(kind);
    record.setProcessingSourceLayerId(source);
    record.setImageWidth(4000);
    record.setImageHeight(3000);
    record.setSynchronizationGroupId(group);
    record.setSynchronizationReferenceLayerId(group.isEmpty() ? QString() : id);
    return record;
}

// A horizontal calibration as the canvas stores it: the line, and a directional base with a matrix that stretches
// x only.
void calibrateHorizontally(ProjectImage &record, int pixels, double millimeters) {
    record.setCalibrationStart(QPoint(100, 200));
    record.setCalibrationEnd(QPoint(100 + pixels, 200));
    record.setCalibrationPixels(pixels);
    record.setCalibrationMillimeters(millimeters);
    // The base scale is 0.05 mm per pixel and the matrix corrects x to the measured line. For 3588
    // px and 152.4 mm the factor is 152.4 / 179.4 = 0.8495, and 0.05 * 0.8495 gives the measured
    // 0.0425 mm per pixel.
    QVERIFY(record.setDirectionalCalibration(0.05, QTransform(millimeters / (pixels * 0.05), 0, 0, 1, 0, 0)));
}

// The Crop, two CAD layers over it, one over it in a group, one over it of another size, one over another Crop, and
// that other Crop.
QList<ProjectImage> board() {
    QList<ProjectImage> layers = {
        layer(QStringLiteral("crop"), QStringLiteral("CROP")),
        layer(QStringLiteral("top"), QStringLiteral("CAD"), QStringLiteral("crop")),
        layer(QStringLiteral("outline"), QStringLiteral("CAD"), QStringLiteral("crop")),
        layer(QStringLiteral("grouped"), QStringLiteral("CAD"), QStringLiteral("crop"), QStringLiteral("group_1")),
        layer(QStringLiteral("resized"), QStringLiteral("CAD"), QStringLiteral("crop")),
        layer(QStringLiteral("bottom"), QStringLiteral("CAD"), QStringLiteral("crop_2")),
        layer(QStringLiteral("crop_2"), QStringLiteral("CROP")),
        layer(QStringLiteral("working"), QStringLiteral("WORKING_COPY"))};
    // Index 4 is "resized", so a layer inserted before it in the list must move this index along.
    // It keeps its Crop but has half the width, so its pixels do not match those of the Crop.
    layers[4].setImageWidth(2000);
    return layers;
}

// Gives -1 for an unknown id, so the result may be used as an index only for ids that are on the
// board.
qsizetype indexOf(const QList<ProjectImage> &layers, const QString &id) {
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).id() == id)
            return i;
    }
    return -1;
}

} // namespace

class TestCropCalibration : public QObject {
    Q_OBJECT

private slots:
    void share_data();
    void share();
    void sharedLayersMapEveryPixelAlike();
    void calibrationForNewLayer_data();
    void calibrationForNewLayer();
};

// The ids are expected in the order of the board's list. "grouped" and "resized" are missing from
// every row although they lie over the first Crop.
void TestCropCalibration::share_data() {
    QTest::addColumn<QString>("calibrated");
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("a CAD layer takes its Crop and sibling along")
        << "top" << QStringList{QStringLiteral("crop"), QStringLiteral("outline")};
    QTest::newRow("the Crop takes its CAD layers along")
        << "crop" << QStringList{QStringLiteral("top"), QStringLiteral("outline")};
    // Being in a group works both ways: such a layer takes nothing from its Crop and passes
    // nothing on.
    QTest::newRow("a layer in a group is left to the group") << "grouped" << QStringList{};
    QTest::newRow("a Crop of its own") << "crop_2" << QStringList{QStringLiteral("bottom")};
    QTest::newRow("a working copy belongs to no Crop") << "working" << QStringList{};
}

void TestCropCalibration::share() {
    QFETCH(QString, calibrated);
    QFETCH(QStringList, changed);
    QList<ProjectImage> layers = board();
    const qsizetype index = indexOf(layers, calibrated);
    calibrateHorizontally(layers[index], 3588, 152.4);
    // Copied after the calibration and before the sharing, so layers that are not listed can be
    // shown to keep their values.
    const QList<ProjectImage> before = layers;

    QCOMPARE(shareCropCalibration(layers, index), changed);
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const ProjectImage &after = layers.at(i);
        if (changed.contains(after.id())) {
            // The scale, the directional matrix and the measured line must all arrive, because a
            // layer with only some of them would map pixels differently.
            QCOMPARE(after.millimetersPerPixel(), layers.at(index).millimetersPerPixel());
            QCOMPARE(after.directionalCalibrationTransform(), layers.at(index).directionalCalibrationTransform());
            QCOMPARE(after.calibrationEnd(), layers.at(index).calibrationEnd());
        } else if (i != index) {
            QCOMPARE(after.millimetersPerPixel(), before.at(i).millimetersPerPixel());
            QCOMPARE(after.calibrationPixels(), before.at(i).calibrationPixels());
        }
    }
    // An index on either side of the list is accepted and changes nothing.
    QCOMPARE(shareCropCalibration(layers, -1), QStringList());
    QCOMPARE(shareCropCalibration(layers, layers.size()), QStringList());
}

// The user's case: a layer made before the calibration carries a stale synchronized scale; once the calibration is
// shared, every pixel maps to the same millimetres on each of them.
void TestCropCalibration::sharedLayersMapEveryPixelAlike() {
    QList<ProjectImage> layers = board();
    // This scale must not win over the shared calibration, or the layer would go on mapping with
    // 0.07 instead of about 0.0424.
    layers[indexOf(layers, QStringLiteral("outline"))].setSynchronizedMillimetersPerPixel(0.07);
    const qsizetype crop = indexOf(layers, QStringLiteral("crop"));
    // Only the measured line is set here, without a directional matrix, so the scale has to come
    // from 152.4 / 3593.
    layers[crop].setCalibrationStart(QPoint(0, 0));
    layers[crop].setCalibrationEnd(QPoint(3593, 0));
    layers[crop].setCalibrationPixels(3593);
    layers[crop].setCalibrationMillimeters(152.4);
    shareCropCalibration(layers, crop);
    const QPointF pixel(2417.5, 1290.25);
    for (const QString &id : {QStringLiteral("top"), QStringLiteral("outline")}) {
        const ProjectImage &shared = layers.at(indexOf(layers, id));
        QCOMPARE(shared.millimetersPerPixel(), 152.4 / 3593);
        QCOMPARE(shared.mapPixelToMillimeters(pixel), layers.at(crop).mapPixelToMillimeters(pixel));
    }
}

void TestCropCalibration::calibrationForNewLayer_data() {
    QTest::addColumn<QString>("calibrated"); // empty: nothing calibrated
    QTest::addColumn<QString>("crop");
    QTest::addColumn<QString>("expected"); // empty: none
    QTest::newRow("a calibrated Crop") << "crop"
                                       << "crop"
                                       << "crop";
    // The Crop itself has no calibration, so one made on a CAD layer over it is used instead.
    QTest::newRow("only a CAD layer over the Crop") << "top"
                                                    << "crop"
                                                    << "top";
    QTest::newRow("only a layer in a group") << "grouped"
                                             << "crop"
                                             << "";
    // The same limits hold as for sharing: a calibration measured on another pixel size does not
    // fit the Crop.
    QTest::newRow("only a layer of another size") << "resized"
                                                  << "crop"
                                                  << "";
    QTest::newRow("nothing calibrated") << ""
                                        << "crop"
                                        << "";
    // The layer is calibrated but is not a Crop, so nothing is offered for it.
    QTest::newRow("not a Crop") << "top"
                                << "top"
                                << "";
}

void TestCropCalibration::calibrationForNewLayer() {
    QFETCH(QString, calibrated);
    QFETCH(QString, crop);
    QFETCH(QString, expected);
    QList<ProjectImage> layers = board();
    // An empty id would give index -1, so the row without a calibration must skip this step.
    if (!calibrated.isEmpty())
        calibrateHorizontally(layers[indexOf(layers, calibrated)], 3588, 152.4);
    const ProjectImage *shared = sharedCropCalibration(layers, indexOf(layers, crop));
    // A null result means that no calibration can be taken over, which the rows write as an empty
    // id.
    QCOMPARE(shared ? shared->id() : QString(), expected);
}

QTEST_APPLESS_MAIN(TestCropCalibration)
#include "tst_cropcalibration.moc"
