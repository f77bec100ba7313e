/*
 * Tests the settings of the SMD pad tool and the outline computed for a pad. The settings are
 * followed through normalization, the shape names and an ini file in a temporary folder. The
 * outline tests combine a layer of chosen scale with a pad that has both a stored pixel rectangle
 * and a size in millimetres. On a calibrated layer the body is the millimetre size divided by the
 * scale, set around the centre of the stored rectangle; without a scale or a millimetre size, the
 * stored rectangle itself is the body.
 */
#include "applicationsettings.h"
#include "smdpadtool.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A scale of 0 leaves the layer uncalibrated. Otherwise the scale is given as a measured distance:
// for 0.1 mm per pixel, 100 pixels stand for 10 mm.
ProjectImage layerWithScale(double mmPerPixel) {
    ProjectImage layer;
    layer.setLayerKind(QStringLiteral("CAD"));
    if (mmPerPixel > 0.0) {
        layer.setCalibrationPixels(100.0);
        layer.setCalibrationMillimeters(100.0 * mmPerPixel);
    }
    return layer;
}

// The default sizes of 0 mean that the pad has no millimetre size, which makes the outline fall
// back to rect.
CADPad padAt(const QRect &rect, const QString &shape, double widthMm = 0.0, double heightMm = 0.0) {
    CADPad pad;
    pad.id = QStringLiteral("pad_1");
    pad.rect = rect;
    pad.shape = shape;
    pad.width_mm = widthMm;
    pad.height_mm = heightMm;
    return pad;
}

// Allows 1e-6 of rounding per value. A failing check returns from this helper alone: the failure
// is recorded, but the calling test goes on to its next line.
void fuzzyCompareRect(const QRectF &actual, const QRectF &expected) {
    QVERIFY2(std::abs(actual.left() - expected.left()) < 1e-6 && std::abs(actual.top() - expected.top()) < 1e-6 &&
                 std::abs(actual.width() - expected.width()) < 1e-6 &&
                 std::abs(actual.height() - expected.height()) < 1e-6,
             qPrintable(QStringLiteral("got %1,%2 %3x%4")
                            .arg(actual.left())
                            .arg(actual.top())
                            .arg(actual.width())
                            .arg(actual.height())));
}

} // namespace

class SmdPadToolTest : public QObject {
    Q_OBJECT

private slots:
    void normalization_data();
    void normalization();
    void shapeText_data();
    void shapeText();
    void loadFromEmptyStoreGivesDefaults();
    void saveWritesNormalizedValuesAndLoadReadsThem();
    void loadRepairsBadNumbers();
    void outlineUsesMillimetreSizeOnCalibratedLayer();
    void outlineFallsBackToStoredRectangle();
    void roundedCornerRadiusIsClampedToHalfTheShortSide();
    void roundPadWithUnequalSidesIsAnEllipse();
    void rotationSwapsExtents();
    void outlineUndoesDirectionalCalibration();
};

// The rows reuse in and out: in starts from the defaults, out is usually copied from it, and then
// just the fields that normalization should change are set.
void SmdPadToolTest::normalization_data() {
    QTest::addColumn<SmdPadToolSettings>("input");
    QTest::addColumn<SmdPadToolSettings>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    SmdPadToolSettings defaults;
    QTest::newRow("defaults unchanged") << defaults << defaults;

    SmdPadToolSettings in = defaults;
    SmdPadToolSettings out = defaults;
    in.shape = SmdPadShapeRound;
    in.widthMillimeters = 2.0;
    in.heightMillimeters = 5.0;
    out = in;
    // A round pad has one diameter, so the height of 5 gives way to the width of 2.
    out.heightMillimeters = 2.0;
    QTest::newRow("round takes the width") << in << out;

    in = defaults;
    in.widthMillimeters = 1.0;
    in.heightMillimeters = 2.0;
    in.cornerRadiusMillimeters = 3.0;
    out = in;
    // The short side is 1 mm, so the radius of 3 mm is cut to 0.5.
    out.cornerRadiusMillimeters = 0.5;
    QTest::newRow("corner radius to half the short side") << in << out;

    in = defaults;
    in.rotationDegrees = -30.0;
    out = in;
    // Angles are brought into one turn: -30 + 360 = 330, and in the next row 725 - 2 * 360 = 5.
    out.rotationDegrees = 330.0;
    QTest::newRow("negative rotation") << in << out;

    in = defaults;
    in.rotationDegrees = 725.0;
    out = in;
    out.rotationDegrees = 5.0;
    QTest::newRow("rotation past a turn") << in << out;

    in = defaults;
    in.widthMillimeters = 0.0;
    in.heightMillimeters = 5000.0;
    out = in;
    // Sizes are held between 0.001 and 1000 mm. The radius has to be limited after that, as 0.0005
    // is half of the clamped width and not of the 0 that was entered.
    out.widthMillimeters = 0.001;
    out.heightMillimeters = 1000.0;
    out.cornerRadiusMillimeters = 0.0005;
    QTest::newRow("sizes clamped") << in << out;

    in = defaults;
    in.widthMillimeters = nan;
    in.heightMillimeters = inf;
    in.cornerRadiusMillimeters = nan;
    in.rotationDegrees = inf;
    // Values that are not finite go back to the default instead of to a limit: an infinite height
    // does not become 1000. The radius is the exception and becomes 0.
    out = defaults;
    out.cornerRadiusMillimeters = 0.0;
    QTest::newRow("not finite values") << in << out;

    in = defaults;
    in.cornerRadiusMillimeters = -1.0;
    in.pinNumber = QStringLiteral("  A1 \t");
    // Normalization passes an unknown shape number through; it is padShapeName() that turns such a
    // number into RECT when it is written.
    in.shape = 17;
    out = in;
    out.cornerRadiusMillimeters = 0.0;
    out.pinNumber = QStringLiteral("A1");
    QTest::newRow("negative radius, pin trimmed, odd shape kept") << in << out;
}

void SmdPadToolTest::normalization() {
    QFETCH(SmdPadToolSettings, input);
    QFETCH(SmdPadToolSettings, expected);
    const SmdPadToolSettings actual = input.normalized();
    QCOMPARE(actual.shape, expected.shape);
    QCOMPARE(actual.widthMillimeters, expected.widthMillimeters);
    QCOMPARE(actual.heightMillimeters, expected.heightMillimeters);
    QCOMPARE(actual.cornerRadiusMillimeters, expected.cornerRadiusMillimeters);
    QCOMPARE(actual.rotationDegrees, expected.rotationDegrees);
    QCOMPARE(actual.pinNumber, expected.pinNumber);
}

// Several spellings lead to one shape, and writtenBack is the single name used for it when saving.
// Case and surrounding spaces do not matter, and SQUARE or an empty text gives the rectangle.
void SmdPadToolTest::shapeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("writtenBack");
    QTest::newRow("RECT") << "RECT" << 0 << "RECT";
    QTest::newRow("ROUNDED_RECT") << "ROUNDED_RECT" << 1 << "ROUNDED_RECT";
    QTest::newRow("rounded_rectangle") << "  rounded_rectangle " << 1 << "ROUNDED_RECT";
    QTest::newRow("oval") << "oval" << 2 << "OVAL";
    QTest::newRow("ROUND") << "ROUND" << 3 << "ROUND";
    QTest::newRow("circle") << " circle " << 3 << "ROUND";
    QTest::newRow("SQUARE") << "SQUARE" << 0 << "RECT";
    QTest::newRow("empty") << "" << 0 << "RECT";
}

void SmdPadToolTest::shapeText() {
    QFETCH(QString, text);
    QFETCH(int, shape);
    QFETCH(QString, writtenBack);
    QCOMPARE(parsePadShape(text), shape);
    QCOMPARE(padShapeName(parsePadShape(text)), writtenBack);
    // A number that stands for no shape still gets a valid name, so a stored setting can be read
    // again.
    QCOMPARE(padShapeName(-4), QStringLiteral("RECT"));
}

void SmdPadToolTest::loadFromEmptyStoreGivesDefaults() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file has not been created, so all keys are missing and the defaults must come through
    // unchanged.
    const SmdPadToolSettings loaded = loadSmdPadToolSettings(dir.filePath(QStringLiteral("settings.ini")));
    QCOMPARE(loaded, SmdPadToolSettings());
}

// Saves settings that need normalizing and looks at the raw keys, which shows that the values are
// corrected on writing and not first on loading.
void SmdPadToolTest::saveWritesNormalizedValuesAndLoadReadsThem() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    SmdPadToolSettings settings;
    settings.shape = SmdPadShapeRound;
    settings.widthMillimeters = 2.5;
    settings.heightMillimeters = 4.0;
    settings.cornerRadiusMillimeters = 0.3;
    settings.rotationDegrees = -90.0;
    settings.pinNumber = QStringLiteral(" G ");
    saveSmdPadToolSettings(path, settings);
    QVERIFY(QFile::exists(path));

    const auto store = openApplicationSettings(path);
    QCOMPARE(store->value(QStringLiteral("drawing/smdPad/shape")).toString(), QStringLiteral("ROUND"));
    // The shape is round, so the height of 4.0 was replaced by the width of 2.5 before it was
    // stored.
    QCOMPARE(store->value(QStringLiteral("drawing/smdPad/heightMillimeters")).toDouble(), 2.5);
    QCOMPARE(store->value(QStringLiteral("drawing/smdPad/rotationDegrees")).toDouble(), 270.0);
    QCOMPARE(store->value(QStringLiteral("drawing/smdPad/pinNumber")).toString(), QStringLiteral("G"));

    // Compared with the normalized settings, since the ones passed to the save still hold -90
    // degrees and the untrimmed pin.
    QCOMPARE(loadSmdPadToolSettings(path), settings.normalized());
}

void SmdPadToolTest::loadRepairsBadNumbers() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        const auto store = openApplicationSettings(path);
        store->setValue(QStringLiteral("drawing/smdPad/shape"), QStringLiteral("SQUARE"));
        store->setValue(QStringLiteral("drawing/smdPad/widthMillimeters"), QStringLiteral("wide"));
        store->setValue(QStringLiteral("drawing/smdPad/rotationDegrees"), QStringLiteral("-45"));
        // Writes the keys to disk, and the scope then gives up the store, so the load below reads
        // a finished file.
        store->sync();
    }
    const SmdPadToolSettings loaded = loadSmdPadToolSettings(path);
    QCOMPARE(loaded.shape, int(SmdPadShapeRect));
    // The text is not a number and converts to 0, which is then clamped to the smallest width. It
    // does not fall back to the default width.
    QCOMPARE(loaded.widthMillimeters, 0.001);
    // This key was not written, so the default height stays.
    QCOMPARE(loaded.heightMillimeters, 1.2);
    // Half of the repaired width of 0.001, which is now the short side.
    QCOMPARE(loaded.cornerRadiusMillimeters, 0.0005);
    QCOMPARE(loaded.rotationDegrees, 315.0);

    saveSmdPadToolSettings(path, loaded);
    // Saving replaces the odd name in the file by the name of the shape it was read as.
    QCOMPARE(openApplicationSettings(path)->value(QStringLiteral("drawing/smdPad/shape")).toString(),
             QStringLiteral("RECT"));
}

void SmdPadToolTest::outlineUsesMillimetreSizeOnCalibratedLayer() {
    const ProjectImage layer = layerWithScale(0.1);
    // At 0.1 mm per pixel, 2 x 1 mm makes 20 x 10 pixels. The stored 4 x 4 rectangle gives the
    // centre alone, reckoned as left plus half the width; the integer QRect::center() would give
    // (11, 21).
    CADPad pad = padAt(QRect(10, 20, 4, 4), QStringLiteral("RECT"), 2.0, 1.0);
    pad.placement_offset_px = QPointF(3.0, -1.0);
    // Centre of the stored rectangle (12, 22) moved by the offset; body 20 x 10 pixels.
    fuzzyCompareRect(padBoundingRect(layer, pad), QRectF(5.0, 16.0, 20.0, 10.0));

    // One bad coordinate drops the whole offset. The centre is (12, 22) again and the top 22 - 5 =
    // 17; using the valid 1.0 would give 18.
    pad.placement_offset_px = QPointF(std::numeric_limits<double>::quiet_NaN(), 1.0);
    fuzzyCompareRect(padBoundingRect(layer, pad), QRectF(2.0, 17.0, 20.0, 10.0));
}

void SmdPadToolTest::outlineFallsBackToStoredRectangle() {
    const CADPad pad = padAt(QRect(0, 0, 8, 6), QStringLiteral("RECT"), 2.0, 1.0);
    // Without a scale the 2 x 1 mm cannot be turned into pixels and is ignored.
    fuzzyCompareRect(padBoundingRect(layerWithScale(0.0), pad), QRectF(0.0, 0.0, 8.0, 6.0));
    // A calibrated layer still uses the stored rectangle when the millimetre size is missing.
    const CADPad unsized = padAt(QRect(0, 0, 8, 6), QStringLiteral("RECT"));
    fuzzyCompareRect(padBoundingRect(layerWithScale(0.1), unsized), QRectF(0.0, 0.0, 8.0, 6.0));
}

void SmdPadToolTest::roundedCornerRadiusIsClampedToHalfTheShortSide() {
    // 2 x 1 mm at 0.1 mm per pixel: 20 x 10 pixels; 2 mm of corner radius is 20 px, clamped to 5 px.
    CADPad pad = padAt(QRect(0, 0, 20, 10), QStringLiteral("ROUNDED_RECT"), 2.0, 1.0);
    pad.corner_radius_mm = 2.0;
    const QPainterPath clamped = smdPadOutlinePath(layerWithScale(0.1), pad);
    // Relative to the centre (10, 5): a 5 px corner cuts (9, 4) but keeps (8.5, 3.5) and (5, 4.9).
    QVERIFY(!clamped.contains(QPointF(19.0, 9.0)));
    // The corner's arc has its centre at (5, 0) from the pad centre and a radius of 5. This point
    // is 4.95 away from it and inside; the one before is 5.66 away and outside.
    QVERIFY(clamped.contains(QPointF(18.5, 8.5)));
    QVERIFY(clamped.contains(QPointF(15.0, 9.9)));

    pad.corner_radius_mm = 0.1; // 1 px
    // With a radius of 1 px the arc centre is (9, 4) from the pad centre, which is the tested
    // point itself, so the same point that was cut off before is now inside.
    QVERIFY(smdPadOutlinePath(layerWithScale(0.1), pad).contains(QPointF(19.0, 9.0)));

    // Uncalibrated: 0.15 of the short side (1.5 px).
    const QPainterPath ratio = smdPadOutlinePath(layerWithScale(0.0), pad);
    // The radius of 0.1 mm still set on the pad plays no part without a scale. The arc centre is
    // now (8.5, 3.5): this point lies 0.7 px from it, the next one 2.0 px and so beyond the 1.5.
    QVERIFY(ratio.contains(QPointF(19.0, 9.0)));
    QVERIFY(!ratio.contains(QPointF(19.9, 9.9)));
}

void SmdPadToolTest::roundPadWithUnequalSidesIsAnEllipse() {
    const CADPad pad = padAt(QRect(0, 0, 20, 10), QStringLiteral("ROUND"));
    const QPainterPath path = smdPadOutlinePath(layerWithScale(0.0), pad);
    fuzzyCompareRect(path.boundingRect(), QRectF(0.0, 0.0, 20.0, 10.0));
    // From the centre this point is (9.5, 0), and 0.95 squared is below 1. The next is (8, 4),
    // which gives 0.64 + 0.64 = 1.28 and lies outside the ellipse, though within the rectangle.
    QVERIFY(path.contains(QPointF(19.5, 5.0)));
    QVERIFY(!path.contains(QPointF(18.0, 9.0)));
}

void SmdPadToolTest::rotationSwapsExtents() {
    CADPad pad = padAt(QRect(0, 0, 20, 10), QStringLiteral("OVAL"), 2.0, 1.0);
    // The turn is about the centre (10, 5), so 20 x 10 becomes 10 x 20 with its left at 5 and its
    // top at -5.
    pad.rotation_degrees = 90.0;
    fuzzyCompareRect(padBoundingRect(layerWithScale(0.1), pad), QRectF(5.0, -5.0, 10.0, 20.0));
}

void SmdPadToolTest::outlineUndoesDirectionalCalibration() {
    ProjectImage layer = layerWithScale(0.0);
    // Stretches x by 1.25 and shrinks y by 0.8, so raw pixels have different scales in the two
    // directions.
    const QTransform matrix(1.25, 0.0, 0.0, 0.8, 0.0, 0.0);
    QVERIFY(layer.setDirectionalCalibration(0.1, matrix));
    const CADPad pad = padAt(QRect(0, 0, 20, 10), QStringLiteral("RECT"), 2.0, 1.0);
    // Raw pixels: the body divided by the matrix; in the calibrated plane it has its millimetre size again.
    const QPainterPath raw = smdPadOutlinePath(layer, pad);
    // 20 / 1.25 = 16 and 10 / 0.8 = 12.5, around the unchanged centre (10, 5): left 10 - 8 = 2,
    // top 5 - 6.25 = -1.25.
    fuzzyCompareRect(raw.boundingRect(), QRectF(2.0, -1.25, 16.0, 12.5));
    // Mapping the outline forward has to give back 20 x 10, which is 2 x 1 mm at 0.1 mm per pixel
    // of the calibrated plane.
    const QRectF plane = matrix.map(raw).boundingRect();
    QVERIFY(std::abs(plane.width() - 20.0) < 1e-9);
    QVERIFY(std::abs(plane.height() - 10.0) < 1e-9);
}

QTEST_GUILESS_MAIN(SmdPadToolTest)
#include "test_model_smdpad.moc"
