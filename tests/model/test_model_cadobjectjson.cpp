/*
 * Tests how single CAD objects are read from and written to JSON: VIAs, traces, pads, detected
 * components, holes and copper areas. Most objects get three kinds of check: an empty object reads
 * as the default, a filled object survives writing and reading, and odd input falls back in a
 * fixed way. Tests with many cases take their rows from a function of the same name ending in
 * _data. The tests share no state and can run in any order. Several expectations depend on the
 * writer leaving out keys that hold nothing useful, so absence of a key is checked as carefully as
 * its value.
 */
#include "cadobjectjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Text that is not valid JSON gives an empty object here rather than an error, so a typing mistake
// in a test would show up as default values.
QJsonObject parse(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonArray pointObjects(int count) {
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QJsonObject{{"x", i}, {"y", i * 2}});
    return array;
}

// Makes controls that the reader accepts, so a test can spoil a single element and know what
// caused the rejection. Element i has x = 1.5 * i, so element 1 lies at (1.5, 2).
QJsonArray controlArray(int count) {
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QJsonObject{{"x", i * 1.5}, {"y", 2.0}, {"style", "ROUND"}, {"size_mm", 0.5}});
    return array;
}

} // namespace

class TestModelCadObjectJson : public QObject {
    Q_OBJECT

private slots:
    void viaDefaults();
    // Qt Test runs a slot ending in _data first and then calls the slot without that ending once
    // for each row.
    void viaCopperDiameterRead_data();
    void viaCopperDiameterRead();
    void viaCopperDiameterWritten_data();
    void viaCopperDiameterWritten();
    void viaOptionalPoints();
    void viaRoundTrip();
    void placementOffset_data();
    void placementOffset();
    void precisePoints_data();
    void precisePoints();
    void precisePointsNotWrittenWhenOutOfStep();
    void outlineControls_data();
    void outlineControls();
    void traceDefaultsAndRoundTrip();
    void padShapeAndDefaults();
    void padUsability_data();
    void padUsability();
    void detectedComponentStatus();
    void holeRoundTrip();
    void copperAreaDefaults();
    void copperContactRules();
    void copperAreaWriterFlags();
    void copperAreaRoundTrip();
    void wrongTypesReadAsDefaults();
};

void TestModelCadObjectJson::viaDefaults() {
    const CADVia via = readCadVia(QJsonObject());
    QCOMPARE(via, CADVia());
    // The literal values pin the defaults themselves. The comparison above would still pass if the
    // reader and the struct both changed in the same way.
    QCOMPARE(via.center, QPoint(0, 0));
    QCOMPARE(via.radius_px, 3.0);
    QCOMPARE(via.confidence, 1.0);
    QCOMPARE(via.status, QStringLiteral("AI"));
    QVERIFY(!via.copper_diameter_mm.has_value());
    QVERIFY(!via.board_center_mm.has_value());
    QVERIFY(!via.precise_image_center.has_value());
}

// Only a number above zero counts as a diameter. Text is not converted, even when it spells a
// valid number.
void TestModelCadObjectJson::viaCopperDiameterRead_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("taken");
    QTest::newRow("zero") << QJsonValue(0.0) << false;
    QTest::newRow("negative") << QJsonValue(-1.0) << false;
    QTest::newRow("text") << QJsonValue("0.5") << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("positive") << QJsonValue(0.5) << true;
}

void TestModelCadObjectJson::viaCopperDiameterRead() {
    QFETCH(QJsonValue, value);
    QFETCH(bool, taken);
    const CADVia via = readCadVia(QJsonObject{{"copper_diameter_mm", value}});
    QCOMPARE(via.copper_diameter_mm.has_value(), taken);
    if (taken)
        QCOMPARE(*via.copper_diameter_mm, value.toDouble());
}

// Without a usable diameter of its own, a VIA is written with one derived from its radius: 2 * 10
// px * 0.02 mm per pixel = 0.4 mm. A scale of zero or NaN makes that impossible, and the key is
// then left out.
void TestModelCadObjectJson::viaCopperDiameterWritten_data() {
    QTest::addColumn<std::optional<double>>("copper");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("mmPerPixel");
    QTest::addColumn<double>("written"); // NaN: key absent
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("own diameter wins") << std::optional<double>(0.5) << 10.0 << 0.02 << 0.5;
    QTest::newRow("from radius") << std::optional<double>() << 10.0 << 0.02 << 0.4;
    QTest::newRow("uncalibrated") << std::optional<double>() << 10.0 << 0.0 << none;
    // A negative diameter is treated as if none were set, so the result is again 0.4 and not -2.
    QTest::newRow("bad own diameter falls back") << std::optional<double>(-2.0) << 10.0 << 0.02 << 0.4;
    QTest::newRow("non-finite scale") << std::optional<double>() << 10.0 << none << none;
}

void TestModelCadObjectJson::viaCopperDiameterWritten() {
    QFETCH(std::optional<double>, copper);
    QFETCH(double, radius);
    QFETCH(double, mmPerPixel);
    QFETCH(double, written);
    CADVia via;
    via.copper_diameter_mm = copper;
    via.radius_px = radius;
    const QJsonObject object = writeCadVia(via, mmPerPixel);
    // NaN marks a row without a key and needs isnan(), because NaN compares unequal even to
    // itself.
    if (std::isnan(written)) {
        QVERIFY(!object.contains("copper_diameter_mm"));
    } else {
        QVERIFY(object.value("copper_diameter_mm").isDouble());
        // The derived diameter is the result of a multiplication, so it is compared with a
        // tolerance instead of exactly.
        QVERIFY(qFuzzyCompare(object.value("copper_diameter_mm").toDouble(), written));
    }
}

void TestModelCadObjectJson::viaOptionalPoints() {
    // A point needs both coordinates, and it has to be an object: the first value lacks y and the
    // second is an array, so neither is taken.
    const CADVia partial = readCadVia(parse(R"({"board_center_mm": {"x": 1.5}, "precise_image_center": [1, 2]})"));
    QVERIFY(!partial.board_center_mm.has_value());
    QVERIFY(!partial.precise_image_center.has_value());

    const CADVia full =
        readCadVia(parse(R"({"board_center_mm": {"x": 1.5, "y": -2}, "precise_image_center": {"x": 3.25, "y": 4}})"));
    QCOMPARE(*full.board_center_mm, QPointF(1.5, -2.0));
    QCOMPARE(*full.precise_image_center, QPointF(3.25, 4.0));

    // JSON has no infinity or NaN, so one such coordinate is enough to keep the whole point out of
    // the file.
    CADVia nonFinite;
    nonFinite.board_center_mm = QPointF(std::numeric_limits<double>::infinity(), 0.0);
    nonFinite.precise_image_center = QPointF(0.0, std::numeric_limits<double>::quiet_NaN());
    const QJsonObject written = writeCadVia(nonFinite, 0.0);
    QVERIFY(!written.contains("board_center_mm"));
    QVERIFY(!written.contains("precise_image_center"));
}

void TestModelCadObjectJson::viaRoundTrip() {
    CADVia via;
    via.id = "via_1";
    via.inter_layer_link_id = "via_link_7";
    via.center = QPoint(-12, 40);
    via.precise_image_center = QPointF(-11.75, 40.25);
    via.board_center_mm = QPointF(3.5, 8.125);
    via.radius_px = 7.5;
    via.drill_diameter_mm = 0.3;
    via.confidence = 0.75;
    via.status = "Manual";
    via.comment = "Сквозное отверстие";
    via.annotation_function = "GND";
    // Has to be set for the round trip to hold. Otherwise the writer would derive a diameter from
    // the radius and scale, and the VIA read back would have one that the original lacked.
    via.copper_diameter_mm = 0.6;
    const QJsonObject object = writeCadVia(via, 0.04);
    QCOMPARE(readCadVia(object), via);
    // Through text, as the file carries it.
    const QJsonObject reparsed = QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
    QCOMPARE(readCadVia(reparsed), via);
}

// An offset is written when at least one axis differs noticeably from zero, in either direction.
// Values as small as 1e-10 count as zero, and a non-finite axis drops the offset.
void TestModelCadObjectJson::placementOffset_data() {
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("written");
    QTest::newRow("sub-pixel") << QPointF(0.25, 0.0) << true;
    QTest::newRow("zero") << QPointF(0.0, 0.0) << false;
    QTest::newRow("below threshold") << QPointF(1e-10, -1e-10) << false;
    QTest::newRow("negative y only") << QPointF(0.0, -0.5) << true;
    QTest::newRow("non-finite") << QPointF(std::numeric_limits<double>::infinity(), 1.0) << false;
}

void TestModelCadObjectJson::placementOffset() {
    QFETCH(QPointF, offset);
    QFETCH(bool, written);
    QJsonObject object;
    writePlacementOffset(&object, offset);
    QCOMPARE(object.contains("placement_offset_px"), written);
    if (written)
        QCOMPARE(readPlacementOffset(object), offset);
    else
        QCOMPARE(readPlacementOffset(object), QPointF(0.0, 0.0));
}

// The trace in this test has four points, and precise points are kept only as a complete set: four
// good ones stay, while a wrong count or one bad element discards them all.
void TestModelCadObjectJson::precisePoints_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("kept");
    QTest::newRow("three of four") << QByteArray(R"([{"x":0,"y":0},{"x":1,"y":0},{"x":2,"y":0}])") << 0;
    QTest::newRow("one lacks y") << QByteArray(R"([{"x":0,"y":0},{"x":1,"y":0},{"x":2},{"x":3,"y":0.5}])") << 0;
    QTest::newRow("one is text") << QByteArray(R"([{"x":0,"y":0},{"x":1,"y":0},{"x":"2","y":0},{"x":3,"y":0.5}])") << 0;
    QTest::newRow("one is not an object") << QByteArray(R"([{"x":0,"y":0},{"x":1,"y":0},7,{"x":3,"y":0.5}])") << 0;
    QTest::newRow("all good") << QByteArray(R"([{"x":0.25,"y":0},{"x":1,"y":0},{"x":2,"y":0},{"x":3,"y":0.5}])") << 4;
    QTest::newRow("not an array") << QByteArray(R"({"x":0})") << 0;
}

void TestModelCadObjectJson::precisePoints() {
    QFETCH(QByteArray, json);
    QFETCH(int, kept);
    QJsonObject object;
    object.insert("points", pointObjects(4));
    // Wrapping the text as the value of "v" lets a row hold an array or an object, and the value
    // is then taken out again unchanged.
    object.insert("precise_points", QJsonDocument::fromJson("{\"v\":" + json + "}").object().value("v"));
    const CADTrace trace = readCadTrace(object);
    // The whole-pixel points stay whatever happens to the precise ones, so a rejected set costs
    // precision but not the trace.
    QCOMPARE(trace.points.size(), 4);
    QCOMPARE(trace.precise_points.size(), kept);
    // The whole-pixel point at this place is (0, 0), so 0.25 proves that the precise value was
    // read.
    if (kept)
        QCOMPARE(trace.precise_points.first(), QPointF(0.25, 0.0));
}

// The writer applies the same rule as the reader: one precise point for two points is not written,
// nor is a pair containing NaN. The same JSON object serves all three calls, which works because
// the first two have to leave it without the key.
void TestModelCadObjectJson::precisePointsNotWrittenWhenOutOfStep() {
    CADTrace trace;
    trace.points = {QPoint(0, 0), QPoint(10, 0)};
    trace.precise_points = {QPointF(0.5, 0.5)};
    QJsonObject object;
    writePrecisePoints(&object, trace);
    QVERIFY(!object.contains("precise_points"));

    trace.precise_points = {QPointF(0.5, 0.5), QPointF(std::numeric_limits<double>::quiet_NaN(), 0.0)};
    writePrecisePoints(&object, trace);
    QVERIFY(!object.contains("precise_points"));

    trace.precise_points = {QPointF(0.5, 0.5), QPointF(9.5, 0.25)};
    writePrecisePoints(&object, trace);
    QCOMPARE(object.value("precise_points").toArray().size(), 2);
}

// A list is kept whole or dropped whole. The accepted count runs from 3 to 10000 inclusive, so the
// rows stand on both sides of each limit.
void TestModelCadObjectJson::outlineControls_data() {
    QTest::addColumn<QJsonArray>("controls");
    QTest::addColumn<int>("kept");
    QTest::newRow("two") << controlArray(2) << 0;
    QTest::newRow("three") << controlArray(3) << 3;
    QTest::newRow("ten thousand") << controlArray(10000) << 10000;
    QTest::newRow("ten thousand and one") << controlArray(10001) << 0;
    // Style names have to match in case, unlike pad and area shapes, which are turned into upper
    // case on reading. One wrong name among five controls discards the list.
    QJsonArray lowerCase = controlArray(5);
    lowerCase[2] = QJsonObject{{"x", 1.0}, {"y", 1.0}, {"style", "round"}, {"size_mm", 0.5}};
    QTest::newRow("lower-case style") << lowerCase << 0;
    QJsonArray negative = controlArray(5);
    negative[2] = QJsonObject{{"x", 1.0}, {"y", 1.0}, {"style", "CHAMFER"}, {"size_mm", -1.0}};
    QTest::newRow("negative size") << negative << 0;
    // Zero is a valid size, as a sharp corner has, so the limit lies just below it.
    QJsonArray zero = controlArray(5);
    zero[2] = QJsonObject{{"x", 1.0}, {"y", 1.0}, {"style", "SHARP"}, {"size_mm", 0.0}};
    QTest::newRow("zero size passes") << zero << 5;
    // A missing size is not read as zero: the list is dropped, although a written zero in the row
    // above passes.
    QJsonArray missingSize = controlArray(5);
    missingSize[4] = QJsonObject{{"x", 1.0}, {"y", 1.0}, {"style", "SHARP"}};
    QTest::newRow("missing size") << missingSize << 0;
    QJsonArray notObject = controlArray(4);
    notObject[1] = QJsonValue("ROUND");
    QTest::newRow("element not an object") << notObject << 0;
}

void TestModelCadObjectJson::outlineControls() {
    QFETCH(QJsonArray, controls);
    QFETCH(int, kept);
    CADTrace trace;
    // Starts with one control so that a rejected list is seen to clear the old content. Without
    // it, an expected count of 0 would also hold if the reader did nothing.
    trace.outline_controls = {OutlineControl{QPointF(9, 9), "SHARP", 0.0}}; // replaced, never merged
    readTraceOutlineControls(QJsonObject{{"outline_controls", controls}}, &trace);
    QCOMPARE(trace.outline_controls.size(), kept);
    if (kept) {
        // Element 1 is unaltered in the rows that are kept, so y is the 2.0 from controlArray().
        QCOMPARE(trace.outline_controls.at(1).point, QPointF(controls.at(1)["x"].toDouble(), 2.0));
        QJsonObject written;
        writeTraceOutlineControls(&written, trace);
        // Comparing the whole array also proves that order and key names survive, not just the
        // count.
        QCOMPARE(written.value("outline_controls").toArray(), controls);
    }
}

void TestModelCadObjectJson::traceDefaultsAndRoundTrip() {
    const CADTrace defaults = readCadTrace(QJsonObject());
    QCOMPARE(defaults, CADTrace());

    CADTrace trace;
    trace.id = "trace_1";
    trace.points = {QPoint(1, 2), QPoint(30, 2), QPoint(30, 40)};
    // Has as many entries as points above; with another count the writer would leave the key out
    // and the round trip would fail.
    trace.precise_points = {QPointF(1.25, 2.5), QPointF(30, 2.5), QPointF(30.5, 40)};
    // Three controls are the fewest that the reader accepts, so taking one away would make this
    // comparison fail.
    trace.outline_controls = {OutlineControl{QPointF(0, 0), "ROUND", 1.0},
                              OutlineControl{QPointF(5, 0), "CHAMFER", 0.5},
                              OutlineControl{QPointF(5, 5), "SHARP", 0.0}};
    trace.placement_offset_px = QPointF(0.5, -0.25);
    trace.corner_control_points = {QPoint(1, 2), QPoint(30, 40)};
    trace.corner_style = "ROUNDED";
    trace.corner_radius_mm = 0.8;
    trace.corner_target_index = 1;
    trace.width_mm = 0.25;
    trace.confidence = 0.5;
    trace.status = "AI";
    trace.comment = "c";
    trace.annotation_function = "f";
    trace.unfinished = true;
    QCOMPARE(readCadTrace(writeCadTrace(trace)), trace);

    // A default trace leaves out its optional parts, but corner_control_points is written even
    // when the list is empty.
    const QJsonObject plain = writeCadTrace(CADTrace());
    QVERIFY(!plain.contains("placement_offset_px"));
    QVERIFY(!plain.contains("precise_points"));
    QVERIFY(!plain.contains("outline_controls"));
    QVERIFY(plain.contains("corner_control_points"));
}

void TestModelCadObjectJson::padShapeAndDefaults() {
    QCOMPARE(readCadPad(QJsonObject()), CADPad());
    QCOMPARE(readCadPad(QJsonObject{{"shape", "oval"}}).shape, QStringLiteral("OVAL"));
    // The shape is turned into upper case but not trimmed, so the leading space stays.
    QCOMPARE(readCadPad(QJsonObject{{"shape", " round"}}).shape, QStringLiteral(" ROUND"));

    CADPad pad;
    pad.id = "pad_1";
    pad.rect = QRect(5, -6, 12, 7);
    pad.placement_offset_px = QPointF(0.5, 0.5);
    pad.shape = "ROUNDED_RECT";
    pad.width_mm = 1.2;
    pad.height_mm = 0.7;
    pad.corner_radius_mm = 0.1;
    pad.rotation_degrees = 45;
    pad.pin_number = "3";
    pad.confidence = 0.9;
    pad.status = "Manual";
    pad.comment = "c";
    pad.annotation_function = "f";
    const QJsonObject object = writeCadPad(pad);
    // The file holds the size of the rectangle, not its far edge: width is 12 although the last
    // column is 5 + 12 - 1 = 16.
    QCOMPARE(object.value("width").toInt(), 12);
    QCOMPARE(object.value("height").toInt(), 7);
    bool usable = false;
    QCOMPARE(readCadPad(object, &usable), pad);
    QVERIFY(usable);
}

// A pad is usable when its width and height are whole numbers above zero and its far edge still
// fits in 32 bits. Text and fractions do not count as sizes.
void TestModelCadObjectJson::padUsability_data() {
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("usable");
    QTest::newRow("regular") << QJsonObject{{"x", 1}, {"y", 1}, {"width", 1}, {"height", 1}} << true;
    QTest::newRow("zero width") << QJsonObject{{"x", 1}, {"y", 1}, {"width", 0}, {"height", 4}} << false;
    QTest::newRow("negative height") << QJsonObject{{"x", 1}, {"y", 1}, {"width", 3}, {"height", -4}} << false;
    QTest::newRow("fractional width") << QJsonObject{{"width", 2.5}, {"height", 4}} << false;
    QTest::newRow("width as text") << QJsonObject{{"width", "4"}, {"height", 4}} << false;
    // The far edge is x + width - 1. Here 2147483000 + 2000 - 1 = 2147484999 exceeds the largest
    // 32-bit value, 2147483647, while a width of 648 in the next row reaches it exactly.
    QTest::newRow("far edge beyond 32 bits")
        << QJsonObject{{"x", 2147483000}, {"y", 0}, {"width", 2000}, {"height", 4}} << false;
    QTest::newRow("far edge at 32-bit limit")
        << QJsonObject{{"x", 2147483000}, {"y", 0}, {"width", 648}, {"height", 4}} << true;
}

void TestModelCadObjectJson::padUsability() {
    QFETCH(QJsonObject, object);
    QFETCH(bool, usable);
    // Starts with the opposite of the expected answer, so the test fails if the reader leaves the
    // flag untouched.
    bool result = !usable;
    const CADPad pad = readCadPad(object, &result);
    QCOMPARE(result, usable);
    if (usable)
        QCOMPARE(writeCadPad(pad).value("width"), object.value("width"));
}

void TestModelCadObjectJson::detectedComponentStatus() {
    const DetectedComponent read = readDetectedComponent(QJsonObject{{"x", 3}, {"width", 20}, {"height", 10}});
    // A missing status reads as "Recognized", while a newly made component starts as "Candidate".
    // An empty object therefore does not read as the default here, unlike with the other types.
    QCOMPARE(read.status, QStringLiteral("Recognized"));
    QCOMPARE(read.confidence, 0.0);
    QCOMPARE(read.rect, QRect(3, 0, 20, 10));
    QCOMPARE(DetectedComponent().status, QStringLiteral("Candidate"));

    DetectedComponent component;
    component.reference_designator = "R1";
    component.component_type = "resistor";
    component.value_or_marking = "10k";
    component.confidence = 0.8;
    component.rect = QRect(-4, 5, 30, 12);
    component.status = "Accepted";
    QCOMPARE(readDetectedComponent(writeDetectedComponent(component)), component);
}

void TestModelCadObjectJson::holeRoundTrip() {
    MechanicalHole hole{"hole_1", QPointF(10.5, -3.25), 3.2};
    const QJsonObject object = writeMechanicalHole(hole);
    // Pins the number of keys, so a field added to the writer has to be reflected here.
    QCOMPARE(object.size(), 4);
    QCOMPARE(readMechanicalHole(object), hole);
    QCOMPARE(readMechanicalHole(QJsonObject()), MechanicalHole());
}

void TestModelCadObjectJson::copperAreaDefaults() {
    // Clearance and automatic refill have defaults other than zero and false, so they are checked
    // by value below.
    const CopperArea area = readCopperArea(QJsonObject());
    QCOMPARE(area, CopperArea());
    QCOMPARE(area.shape, QStringLiteral("RECTANGLE"));
    QCOMPARE(area.ground_clearance_mm, 0.2);
    QVERIFY(area.auto_refill);
    QVERIFY(!area.has_copper_contact_rules);

    QCOMPARE(readCopperArea(QJsonObject{{"shape", "polygon"}}).shape, QStringLiteral("POLYGON"));
    // Not clamped on reading: the validator judges the range.
    QCOMPARE(readCopperArea(QJsonObject{{"ground_clearance_mm", 50.0}}).ground_clearance_mm, 50.0);
}

void TestModelCadObjectJson::copperContactRules() {
    // The presence of the key turns the rules on, even when its value is null; the contents then
    // take their defaults. Writing gives a proper object back instead of the null.
    const CopperArea nullRules = readCopperArea(parse(R"({"copper_contact_rules": null})"));
    QVERIFY(nullRules.has_copper_contact_rules);
    QVERIFY(nullRules.auto_refill);
    QVERIFY(nullRules.overrides.isEmpty());
    QCOMPARE(writeCopperArea(nullRules).value("copper_contact_rules").toObject(),
             (QJsonObject{{"auto_refill", true}, {"overrides", QJsonArray()}}));

    // Four elements give three overrides. The second "via:v1" replaces the first, a missing mode
    // means Auto, and the bare number 5 is stored under an empty key.
    const CopperArea repeated = readCopperArea(parse(
        R"({"copper_contact_rules": {"auto_refill": false, "overrides": [{"key": "via:v1", "mode": 1},
            {"key": "via:v1", "mode": 2}, {"key": "area:a2"}, 5]}})"));
    QVERIFY(!repeated.auto_refill);
    QCOMPARE(repeated.overrides.size(), 3);
    QCOMPARE(repeated.overrides.value("via:v1"), ContactMode::Isolate);
    QCOMPARE(repeated.overrides.value("area:a2"), ContactMode::Auto);
    QVERIFY(repeated.overrides.contains(QString())); // the non-object element: empty key, Auto

    // Sorted by key, one element per key.
    CopperArea area;
    area.has_copper_contact_rules = true;
    // Inserted out of order on purpose: the written order has to be area:z, pad:a, via:b. A fixed
    // order keeps the output the same for the same overrides.
    area.overrides.insert("via:b", ContactMode::Connect);
    area.overrides.insert("area:z", ContactMode::Isolate);
    area.overrides.insert("pad:a", ContactMode::Auto);
    const QJsonArray overrides = writeCopperArea(area).value("copper_contact_rules")["overrides"].toArray();
    QCOMPARE(overrides.size(), 3);
    QCOMPARE(overrides.at(0)["key"].toString(), QStringLiteral("area:z"));
    QCOMPARE(overrides.at(0)["mode"].toInt(), 2);
    QCOMPARE(overrides.at(2)["key"].toString(), QStringLiteral("via:b"));
}

void TestModelCadObjectJson::copperAreaWriterFlags() {
    CopperArea area;
    area.outline = {QPoint(0, 0), QPoint(4, 0), QPoint(4, 4)};
    QJsonObject object = writeCopperArea(area);
    // An area without special roles writes none of these keys. QVERIFY2 prints the key, as the
    // line number alone would not tell which one failed.
    for (const char *key : {"copper_contact_rules", "copper_void", "void_points", "ground_plane", "ground_clearance_mm",
                            "explicit_copper_rules", "copper_net", "placement_offset_px"})
        QVERIFY2(!object.contains(key), key);

    // Explicit rules without a GND plane are not written.
    area.explicit_copper_rules = true;
    area.copper_net = "GND";
    object = writeCopperArea(area);
    QVERIFY(!object.contains("explicit_copper_rules"));
    QVERIFY(!object.contains("copper_net"));
    // The reader does not apply the writer's condition: it keeps the flag without a ground plane.
    // Such a flag is lost when the area is written again.
    const CopperArea reread = readCopperArea(parse(R"({"explicit_copper_rules": true, "copper_net": "GND"})"));
    QVERIFY(reread.explicit_copper_rules);
    QVERIFY(!reread.ground_plane);

    // The same explicit rules as before now reach the file, because the ground plane is the only
    // condition that was lacking.
    area.ground_plane = true;
    area.ground_clearance_mm = 0.35;
    object = writeCopperArea(area);
    QCOMPARE(object.value("ground_plane"), QJsonValue(true));
    QCOMPARE(object.value("ground_clearance_mm").toDouble(), 0.35);
    QCOMPARE(object.value("explicit_copper_rules"), QJsonValue(true));
    QCOMPARE(object.value("copper_net").toString(), QStringLiteral("GND"));

    CopperArea copperVoid;
    copperVoid.copper_void = true;
    // Void points have fractions, unlike the whole-pixel outline, and are written for an area
    // marked as a void.
    copperVoid.void_points = {QPointF(0.5, 0.5), QPointF(9.5, 0.5), QPointF(5, 8.25)};
    object = writeCopperArea(copperVoid);
    QCOMPARE(object.value("copper_void"), QJsonValue(true));
    QCOMPARE(object.value("void_points").toArray().size(), 3);
}

// Sets values other than the defaults together with the flags that let them be written. For
// instance, without ground_plane the net and the explicit rules would be missing after reading.
void TestModelCadObjectJson::copperAreaRoundTrip() {
    CopperArea area;
    area.id = "copper_area_1";
    area.shape = "POLYGON";
    area.outline = {QPoint(0, 0), QPoint(40, 0), QPoint(40, 30), QPoint(0, 30)};
    area.placement_offset_px = QPointF(0.5, 0.25);
    area.confidence = 0.5;
    area.status = "AI";
    area.comment = "Земля";
    area.annotation_function = "GND";
    area.ground_plane = true;
    area.explicit_copper_rules = true;
    area.copper_net = "GND";
    area.has_copper_contact_rules = true;
    area.auto_refill = false;
    area.overrides = {{"via:v1", ContactMode::Connect}, {"area:a2", ContactMode::Isolate}};
    area.ground_clearance_mm = 0.3;
    area.copper_void = true;
    area.void_points = {QPointF(1.5, 1.5), QPointF(5, 1), QPointF(3, 4)};
    QCOMPARE(readCopperArea(writeCopperArea(area)), area);

    // The fill result never travels.
    CopperArea filled = area;
    // These fields are set on a copy, and the result is compared with the untouched original. It
    // matches only if none of the three is carried through the file.
    filled.fill_valid = true;
    filled.fill_error = "x";
    filled.refill_required = true;
    QCOMPARE(readCopperArea(writeCopperArea(filled)), area);
}

void TestModelCadObjectJson::wrongTypesReadAsDefaults() {
    // Each field falls back by itself, without an error. The y value is a number but far too large
    // for an int, so it reads as 0, and true is not accepted as a confidence.
    const QJsonObject object = parse(R"({"id": 5, "x": "12", "y": 1e40, "radius_px": "7", "status": null,
        "confidence": true, "comment": [], "drill_diameter_mm": {}, "inter_layer_link_id": 3})");
    QCOMPARE(readCadVia(object), CADVia());

    // Flags need a real boolean, so 1 does not mean true, and 2.5 is no index, which leaves the
    // default -1.
    const CADTrace trace = readCadTrace(parse(R"({"points": {"x": 1}, "width_mm": "wide", "unfinished": 1,
        "corner_target_index": 2.5, "corner_control_points": [1, null, {"x": 2.5, "y": 3}]})"));
    QVERIFY(trace.points.isEmpty());
    QCOMPARE(trace.width_mm, 0.5);
    QVERIFY(!trace.unfinished);
    QCOMPARE(trace.corner_target_index, -1);
    // Bad elements become (0, 0) instead of being dropped, so the number of points stays the same.
    // Within an element each coordinate stands alone: x = 2.5 is not whole and reads as 0, while y
    // keeps its 3.
    QCOMPARE(trace.corner_control_points, (QList<QPoint>{QPoint(0, 0), QPoint(0, 0), QPoint(0, 3)}));

    const CopperArea area = readCopperArea(parse(R"({"outline": [[1, 2], {"x": 3, "y": 4}], "void_points": "no",
        "copper_void": "yes", "ground_plane": 1, "placement_offset_px": {"x": "1", "y": 2}})"));
    QCOMPARE(area.outline, (QList<QPoint>{QPoint(0, 0), QPoint(3, 4)}));
    QVERIFY(area.void_points.isEmpty());
    QVERIFY(!area.copper_void);
    QVERIFY(!area.ground_plane);
    // An offset is taken as a pair, unlike the points above: x given as text discards the valid y
    // = 2 as well.
    QCOMPARE(area.placement_offset_px, QPointF(0.0, 0.0));
}

// Runs the tests without creating an application object, as plain JSON and struct code needs none.
// The include after it brings in the generated meta-object code, which is required because the
// class with Q_OBJECT is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestModelCadObjectJson)
#include "test_model_cadobjectjson.moc"
