/*
 * Exercises measurements from three sides: the rules a finished one must meet, its JSON form, and
 * the DimensionTool that builds one from two picked points. The helpers supply a valid
 * measurement, a JSON object with one key changed, and an image with a chosen scale. The tool
 * tests set the tool's public fields by hand in place of user clicks, call begin, and then call
 * accept, which appends to the list the tool points at. The same validation messages come back in
 * all three: bare from validateMeasurement and accept, with a prefix from the JSON reader.
 */
#include "dimensiontool.h"
#include "measurementjson.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

#include <limits>

namespace {

// The starting point for the failing rows, which spoil one field each. The value is set by hand
// and need not match the points: they lie 10 apart, yet 1.0 is valid because validation has no
// image scale to check it against.
Measurement validMeasurement() {
    Measurement m;
    m.id = "measurement_1";
    m.layer_id = "top";
    m.start = QPointF(1, 2);
    m.end = QPointF(11, 2);
    m.value_mm = 1.0;
    return m;
}

// Works on its own copy of the object, so one base can serve all rows. An Undefined value means
// that the key is to be missing, which differs from a key holding null.
QJsonObject withValue(QJsonObject object, const QString &key, const QJsonValue &value) {
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// The scale is given as a pair: 100 pixels span 100 * mmPerPixel millimetres, so 0.1 means 100
// pixels for 10 mm. With 0 neither number is set, and the tool must treat the image as
// uncalibrated.
ProjectImage calibratedLayer(double mmPerPixel) {
    ProjectImage layer;
    layer.setId("top");
    if (mmPerPixel > 0.0) {
        layer.setCalibrationPixels(100);
        layer.setCalibrationMillimeters(100 * mmPerPixel);
    }
    return layer;
}

} // namespace

class TestModelMeasurements : public QObject {
    Q_OBJECT

private slots:
    void modeTexts();
    void validateMeasurement_data();
    void validateMeasurement();
    void readMeasurement_data();
    void readMeasurement();
    void roundTrip();
    void beginRefusals();
    void acceptMeasures_data();
    void acceptMeasures();
    void acceptRefusals();
};

void TestModelMeasurements::modeTexts() {
    MeasurementMode mode = MeasurementMode::Aligned;
    QVERIFY(parseMeasurementMode(" vertical ", &mode));
    QCOMPARE(mode, MeasurementMode::Vertical);
    // A refused text must leave the output alone, so the mode is still Vertical from the
    // successful call before it.
    QVERIFY(!parseMeasurementMode("DIAGONAL", &mode));
    QCOMPARE(mode, MeasurementMode::Vertical);
    QCOMPARE(measurementModeText(MeasurementMode::Horizontal), QStringLiteral("HORIZONTAL"));
    // A value outside the enumeration is written as ALIGNED, so the writer yields a mode text that
    // the reader accepts.
    QCOMPARE(measurementModeText(static_cast<MeasurementMode>(9)), QStringLiteral("ALIGNED"));
}

void TestModelMeasurements::validateMeasurement_data() {
    QTest::addColumn<Measurement>("measurement");
    QTest::addColumn<QString>("error");
    Measurement m = validMeasurement();
    QTest::newRow("valid") << m << QString();
    m.id = " ";
    QTest::newRow("id") << m << "Measurement ID cannot be empty.";
    m = validMeasurement();
    m.layer_id.clear();
    QTest::newRow("layer") << m << "Measurement layer ID cannot be empty.";
    m = validMeasurement();
    m.end.setY(std::numeric_limits<double>::infinity());
    QTest::newRow("points") << m << "Measurement points must be finite.";
    m = validMeasurement();
    m.value_mm = 0;
    QTest::newRow("value 0") << m << "Measurement value must be greater than zero.";
    // NaN compares false with any number, so a test written as value <= 0 would let it through;
    // this row demands the same refusal as for 0.
    m.value_mm = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("value NaN") << m << "Measurement value must be greater than zero.";
    m = validMeasurement();
    m.revision = 0;
    QTest::newRow("revision") << m << "Measurement revision must be positive.";
    m = validMeasurement();
    // Validation lets an unknown mode pass. For JSON the mode is checked earlier, while its text
    // is parsed, as the "no mode" row shows.
    m.mode = static_cast<MeasurementMode>(5);
    QTest::newRow("mode not checked") << m << QString();
}

void TestModelMeasurements::validateMeasurement() {
    QFETCH(Measurement, measurement);
    QFETCH(QString, error);
    QString message = "stale";
    QCOMPARE(measurement.validateMeasurement(&message), error.isEmpty());
    QCOMPARE(message, error);
}

void TestModelMeasurements::readMeasurement_data() {
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("error");
    const QJsonValue absent(QJsonValue::Undefined);
    const QJsonObject v = writeMeasurement(validMeasurement());
    QTest::newRow("valid") << v << QString();
    QTest::newRow("no revision") << withValue(v, "revision", absent) << QString();
    QTest::newRow("no start") << withValue(v, "start", absent) << "Measurement points are missing.";
    QTest::newRow("end array") << withValue(v, "end", QJsonArray{1, 2}) << "Measurement points are missing.";
    QTest::newRow("no mode") << withValue(v, "mode", absent) << "Measurement mode is invalid.";
    QTest::newRow("mode number") << withValue(v, "mode", 1) << "Measurement mode is invalid.";
    QTest::newRow("value 0") << withValue(v, "value_mm", 0)
                             << "Invalid measurement: Measurement value must be greater than zero.";
    // Text is not converted to a number: "1" ends up refused by the same rule as 0, and not by a
    // message about its type.
    QTest::newRow("value text") << withValue(v, "value_mm", "1")
                                << "Invalid measurement: Measurement value must be greater than zero.";
    QTest::newRow("no id") << withValue(v, "id", absent) << "Invalid measurement: Measurement ID cannot be empty.";
    QTest::newRow("layer number") << withValue(v, "layer_id", 3)
                                  << "Invalid measurement: Measurement layer ID cannot be empty.";
    // -1 is a whole number, so it is read as it stands and then fails validation. In the next two
    // rows 2.5 is not whole and 1e12 does not fit an int, so both fall back to 1 and the
    // measurement is accepted.
    QTest::newRow("revision -1") << withValue(v, "revision", -1)
                                 << "Invalid measurement: Measurement revision must be positive.";
    QTest::newRow("revision 2.5 reads as 1") << withValue(v, "revision", 2.5) << QString();
    QTest::newRow("revision huge reads as 1") << withValue(v, "revision", 1e12) << QString();
}

void TestModelMeasurements::readMeasurement() {
    QFETCH(QJsonObject, object);
    QFETCH(QString, error);
    Measurement measurement;
    // This marker shows whether a failed read touched the output: the reader must fill the
    // caller's measurement only once everything has been accepted.
    measurement.comment = "untouched";
    QString message = "stale";
    // The leading :: is needed because this test method has the same name as the function and
    // would hide it.
    QCOMPARE(::readMeasurement(object, &measurement, &message), error.isEmpty());
    QCOMPARE(message, error);
    // The expected revision follows the reader's fallback: toInt(1) gives 1 for 2.5 and for 1e12,
    // and a missing key counts as 1 too.
    if (error.isEmpty())
        QCOMPARE(measurement.revision, object.contains("revision") ? qint32(object.value("revision").toInt(1)) : 1);
    else
        QCOMPARE(measurement.comment, QStringLiteral("untouched"));
}

void TestModelMeasurements::roundTrip() {
    Measurement m = validMeasurement();
    m.id = " measurement_x"; // not trimmed
    m.mode = MeasurementMode::Horizontal;
    m.start = QPointF(-1.25, 2.5);
    m.end = QPointF(1e6, -3.75);
    // This value does not follow from the two points, so the comparison at the end also shows that
    // neither writing nor reading works it out anew.
    m.value_mm = 12.345;
    m.comment = "Шаг выводов";
    m.revision = 4;
    const QJsonObject object = writeMeasurement(m);
    QCOMPARE(object.value("mode").toString(), QStringLiteral("HORIZONTAL"));
    Measurement read;
    // Going through JSON text, and not just the object, also covers the printing and parsing of
    // fractions and of the Cyrillic comment.
    QVERIFY(::readMeasurement(QJsonDocument::fromJson(QJsonDocument(object).toJson()).object(), &read));
    QCOMPARE(read, m);

    m.mode = static_cast<MeasurementMode>(7);
    QCOMPARE(writeMeasurement(m).value("mode").toString(), QStringLiteral("ALIGNED"));
}

void TestModelMeasurements::beginRefusals() {
    QList<Measurement> list;
    const ProjectImage uncalibrated = calibratedLayer(0.0);
    DimensionTool tool;
    QString error;
    QVERIFY(!tool.begin(MeasurementMode::Aligned, &error));
    QCOMPARE(error, QStringLiteral("No working image is active."));

    tool.measurements = &list;
    tool.layer = &uncalibrated;
    // The tool is made to look busy, with a start point already picked. A refused begin must still
    // drop that unfinished dimension, while the stored mode stays as it was.
    tool.active = true;
    tool.hasStart = true;
    tool.start = QPointF(3, 4);
    tool.mode = MeasurementMode::Vertical;
    QVERIFY(!tool.begin(MeasurementMode::Horizontal, &error));
    QCOMPARE(error, QStringLiteral("Calibrate this image before placing a dimension."));
    QVERIFY(!tool.active);
    QVERIFY(!tool.hasStart);
    QCOMPARE(tool.start, QPointF(0, 0));
    QCOMPARE(tool.mode, MeasurementMode::Vertical); // the mode is stored only on success

    const ProjectImage layer = calibratedLayer(0.1);
    tool.layer = &layer;
    QVERIFY(tool.begin(MeasurementMode::Horizontal, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(tool.active);
    QCOMPARE(tool.mode, MeasurementMode::Horizontal);
}

void TestModelMeasurements::acceptMeasures_data() {
    QTest::addColumn<MeasurementMode>("mode");
    QTest::addColumn<double>("value");
    // With 0.1 mm per pixel, the step from (0, 0) to (10, 5) gives 10 * 0.1 = 1.0 across, 5 * 0.1
    // = 0.5 down, and sqrt(125) * 0.1 = sqrt(1.25), about 1.118, along the line.
    QTest::newRow("horizontal") << MeasurementMode::Horizontal << 1.0;
    QTest::newRow("vertical") << MeasurementMode::Vertical << 0.5;
    QTest::newRow("aligned") << MeasurementMode::Aligned << std::sqrt(1.25);
}

void TestModelMeasurements::acceptMeasures() {
    QFETCH(MeasurementMode, mode);
    QFETCH(double, value);
    QList<Measurement> list;
    const ProjectImage layer = calibratedLayer(0.1);
    DimensionTool tool;
    tool.measurements = &list;
    tool.layer = &layer;
    QVERIFY(tool.begin(mode));
    tool.start = QPointF(0, 0);
    // The tool's own end differs from the point handed to accept, so the checks below prove that
    // the argument is what gets measured and stored.
    tool.end = QPointF(0, 0);
    tool.hasStart = true;
    QString error = "stale";
    QVERIFY(tool.accept(QPointF(10, 5), "  Зазор  ", &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(list.size(), 1);
    const Measurement &m = list.first();
    QVERIFY(QRegularExpression("^measurement_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                .match(m.id)
                .hasMatch());
    QCOMPARE(m.layer_id, QStringLiteral("top"));
    QCOMPARE(m.start, QPointF(0, 0));
    QCOMPARE(m.end, QPointF(10, 5)); // the picked point, whatever the mode
    QCOMPARE(m.mode, mode);
    QVERIFY(qFuzzyCompare(m.value_mm, value));
    QCOMPARE(m.comment, QStringLiteral("Зазор"));
    QCOMPARE(m.revision, 1);
    // Accepting ends the placement but keeps the mode; another dimension needs a new begin.
    QVERIFY(!tool.active);
    QVERIFY(!tool.hasStart);
    QCOMPARE(tool.mode, mode);
}

void TestModelMeasurements::acceptRefusals() {
    QList<Measurement> list;
    const ProjectImage layer = calibratedLayer(0.1);
    DimensionTool tool;
    tool.measurements = &list;
    tool.layer = &layer;
    QString error;
    QVERIFY(tool.begin(MeasurementMode::Aligned));
    // begin alone is not enough: accept also needs a start point. The refusal leaves the tool
    // active, so the user can go on and pick one.
    QVERIFY(!tool.accept(QPointF(10, 5), QString(), &error));
    QCOMPARE(error, QStringLiteral("No dimension is ready to accept."));
    QVERIFY(tool.active);

    // A zero-length dimension fails validation and keeps the tool as it was.
    tool.hasStart = true;
    tool.start = QPointF(4, 4);
    // This end differs from the point passed to accept below. Finding (6, 6) afterwards shows that
    // a refused accept does not overwrite it.
    tool.end = QPointF(6, 6);
    QVERIFY(!tool.accept(QPointF(4, 4), QString(), &error));
    QCOMPARE(error, QStringLiteral("Measurement value must be greater than zero."));
    QVERIFY(tool.active);
    QVERIFY(tool.hasStart);
    QCOMPARE(tool.end, QPointF(6, 6));
    QVERIFY(list.isEmpty());

    // The tool is still active with its start at (4, 4), and (8, 4) would measure 0.4 mm, so the
    // null list is the one reason left for this refusal.
    tool.measurements = nullptr;
    QVERIFY(!tool.accept(QPointF(8, 4), QString(), &error));
    QCOMPARE(error, QStringLiteral("No dimension is ready to accept."));
}

QTEST_APPLESS_MAIN(TestModelMeasurements)
#include "test_model_measurements.moc"
