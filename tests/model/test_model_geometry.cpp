/*
 * Checks the geometry side of the board model with Qt Test: how outlines are formed from integer
 * or precise points, how component pads land on the board, how image pixels turn into millimetres,
 * and how ids, angles and points behave at their limits. Each test builds its own records or
 * image, calls a group of helpers and compares the results with written-out values, so the tests
 * share no state and need no order between them. Larger cases are split into a table of rows and a
 * body that fetches one row at a time.
 */
#include "cadobjects.h"
#include "componentrecords.h"
#include "copperarea.h"
#include "objectidentity.h"
#include "pointhelpers.h"
#include "projectimage.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares each axis with an absolute tolerance, which also works where the expected value is zero
// and a rotation leaves a remainder such as 6e-17. A NaN on either side makes the comparison
// false, so a NaN result fails the test.
bool fuzzyPoint(const QPointF &a, const QPointF &b) {
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake. Some slots share their name with the free function they test, so those calls need a
// leading :: or they would find the slot instead.
class TestModelGeometry : public QObject {
    Q_OBJECT

private slots:
    void traceEffectiveVertices();
    void traceBoundingRect();
    void copperAreaOutline();
    void recordDefaults();

    void stableIds_data();
    void stableIds();
    void userActionIds();
    void placementMapping_data();
    void placementMapping();
    void padPolygon();
    void smallHelpers();

    void calibration();
    void directionalCalibration_data();
    void directionalCalibration();
    void synchronizedOffset();

    void roundPointClamped_data();
    void roundPointClamped();
    void finitePointOrZero();
};

// Precise points are used when there are as many of them as integer points. The placement offset
// is then added to whichever list was chosen.
void TestModelGeometry::traceEffectiveVertices() {
    CADTrace trace;
    trace.points = {QPoint(0, 0), QPoint(10, 0)};
    trace.precise_points = {QPointF(0.25, 0.5), QPointF(9.75, 0.5)};
    QCOMPARE(tracePolygon(trace), QPolygonF({QPointF(0.25, 0.5), QPointF(9.75, 0.5)}));
    QCOMPARE(tracePoint(trace, 1), QPointF(9.75, 0.5));

    // Out of step: the integer points as a whole, never vertex by vertex.
    trace.precise_points = {QPointF(0.25, 0.5)};
    QCOMPARE(tracePolygon(trace), QPolygonF({QPointF(0, 0), QPointF(10, 0)}));

    // One precise point is still set against two integer points, so the offset moves the integer
    // ones: (0, 0) becomes (2, 3) and (10, 0) becomes (12, 3).
    trace.placement_offset_px = QPointF(2, 3);
    QCOMPARE(tracePolygon(trace), QPolygonF({QPointF(2, 3), QPointF(12, 3)}));
    // One non-finite coordinate drops the whole offset. The finite 3 is not applied either, so the
    // vertex stays at (0, 0) and not (0, 3).
    trace.placement_offset_px = QPointF(kNaN, 3);
    QCOMPARE(tracePoint(trace, 0), QPointF(0, 0));

    QVERIFY(tracePolygon(CADTrace()).isEmpty());
}

// The rectangle is the extent of the points plus 0.01 on each axis, so a single point or a
// straight line still has an area. A trace without points gives a null rectangle.
void TestModelGeometry::traceBoundingRect() {
    QVERIFY(::traceBoundingRect(CADTrace()).isNull());
    CADTrace single;
    single.points = {QPoint(5, 5)};
    QCOMPARE(::traceBoundingRect(single), QRectF(5, 5, 0.01, 0.01));
    CADTrace horizontal;
    // The points run from right to left, so the left edge has to come from the smallest x and not
    // from the first point.
    horizontal.points = {QPoint(10, 2), QPoint(0, 2)};
    const QRectF bounds = ::traceBoundingRect(horizontal);
    QCOMPARE(bounds.left(), 0.0);
    QCOMPARE(bounds.top(), 2.0);
    // The 0.01 is added to the extent and is not a lower limit for it: a length of 10 gives 10.01,
    // not 10.
    QVERIFY(std::abs(bounds.width() - 10.01) < 1e-12);
    QVERIFY(std::abs(bounds.height() - 0.01) < 1e-12);
}

// An ordinary area is its integer outline moved by the offset, while a void with points of its own
// takes those in place of the outline.
void TestModelGeometry::copperAreaOutline() {
    CopperArea area;
    area.outline = {QPoint(0, 0), QPoint(4, 0), QPoint(4, 4)};
    area.placement_offset_px = QPointF(1, 1);
    QCOMPARE(CopperArea::outlinePolygon(area), QPolygonF({QPointF(1, 1), QPointF(5, 1), QPointF(5, 5)}));

    area.copper_void = true;
    area.void_points = {QPointF(0.5, 0.5), QPointF(2, 0.5), QPointF(2, 2)};
    // The infinite x makes the offset unusable, so the void points come back exactly as they were
    // set.
    area.placement_offset_px = QPointF(kInf, 0);
    QCOMPARE(CopperArea::outlinePolygon(area), QPolygonF(area.void_points));
}

// Pins the values a record has before anyone sets a field. Code that builds records and leaves
// fields out depends on them, so a changed default changes those records too.
void TestModelGeometry::recordDefaults() {
    const CADVia via;
    QCOMPARE(via.radius_px, 3.0);
    QCOMPARE(via.confidence, 1.0);
    QCOMPARE(via.status, QStringLiteral("AI"));
    // These three stay unset until a value is given, so a reader has to test them before use.
    QVERIFY(!via.precise_image_center && !via.board_center_mm && !via.copper_diameter_mm);

    const CADTrace trace;
    QCOMPARE(trace.width_mm, 0.5);
    QCOMPARE(trace.corner_style, QStringLiteral("SHARP"));
    QCOMPARE(trace.corner_target_index, -1);
    QCOMPARE(trace.status, QStringLiteral("Manual"));

    const CopperArea area;
    QVERIFY(area.auto_refill);
    QCOMPARE(area.ground_clearance_mm, 0.2);
    QVERIFY(!area.fill_valid);

    const ComponentLibrary::ComponentInstance instance;
    QCOMPARE(instance.status, QStringLiteral("Manual"));
    QCOMPARE(instance.board_side, ComponentLibrary::BoardSide::UNSPECIFIED);
    QCOMPARE(instance.placement_content, ComponentLibrary::PlacementContent::ASSIGNED_COMPONENT);
    const ComponentLibrary::FootprintPad pad;
    QVERIFY(pad.drill_plated);
    QCOMPARE(pad.roundrect_radius_ratio, 0.25);
    // This is what a default-constructed QSizeF holds, and its isValid() returns false, so a pad
    // nobody has sized can be told from one of zero size.
    QCOMPARE(pad.size_mm, QSizeF(-1, -1));

    // A copy of an instance carries its own snapshot and pin-net map.
    ComponentLibrary::ComponentInstance first;
    first.confirmed_pad_nets.insert(QStringLiteral("1"), QStringLiteral("GND"));
    first.definition_snapshot.footprint.pads.append(pad);
    ComponentLibrary::ComponentInstance second = first;
    second.confirmed_pad_nets.insert(QStringLiteral("2"), QStringLiteral("VCC"));
    second.definition_snapshot.footprint.pads.clear();
    // If the copy shared its containers, the insert would make this 2 and the clear would make the
    // pad count below 0.
    QCOMPARE(first.confirmed_pad_nets.size(), 1);
    QCOMPARE(first.definition_snapshot.footprint.pads.size(), 1);
}

// The first row fixes the id as a literal: the prefix, an underscore and 20 hexadecimal digits. A
// change to how the id is derived shows up here even if it still gives the same id on every call.
void TestModelGeometry::stableIds_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("component pad U1/1") << "component_pad"
                                        << "U1"
                                        << "1"
                                        << "component_pad_d316c812026f3e8ffc4a";
    // A key of blanks alone counts as missing and gives an empty id, although blanks around other
    // text are kept as part of the key.
    QTest::newRow("blank key") << "component_pad"
                               << "   "
                               << "1"
                               << "";
    QTest::newRow("empty second key") << "component_pad"
                                      << "U1"
                                      << ""
                                      << "";
}

void TestModelGeometry::stableIds() {
    QFETCH(QString, prefix);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    QCOMPARE(makeStableObjectId(prefix, a, b), expected);
    // The pad helper has to be the general one with this prefix filled in, including the empty
    // result for a missing key.
    if (prefix == QLatin1String("component_pad"))
        QCOMPARE(makeComponentPadId(a, b), expected);
}

void TestModelGeometry::userActionIds() {
    // Keys are hashed untrimmed: a leading blank is another id.
    QVERIFY(makeComponentPadId(QStringLiteral(" U1"), QStringLiteral("1")) !=
            makeComponentPadId(QStringLiteral("U1"), QStringLiteral("1")));
    // The 14 characters of "component_pad_" and 20 hexadecimal digits make 34.
    QCOMPARE(makeComponentPadId(QStringLiteral("U1"), QStringLiteral("1")).size(), 34);

    // Unlike the stable ids, this one has the form of a lower-case UUID without braces after the
    // prefix, and it differs between two calls with the same argument.
    const QString id = makeObjectId(QStringLiteral("trace"));
    QVERIFY(QRegularExpression(QStringLiteral("^trace_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                .match(id)
                .hasMatch());
    QVERIFY(id != makeObjectId(QStringLiteral("trace")));
}

// The rows agree with this order: the bottom side negates y, the rotation takes +x towards +y,
// mirroring negates y again, and the position is added last. Swapping steps shows up in the rows
// that rotate by 90 degrees.
void TestModelGeometry::placementMapping_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("expected");
    // The side travels through the table as an int and is cast back to the enum in the test body.
    const int top = int(ComponentLibrary::BoardSide::TOP);
    const int bottom = int(ComponentLibrary::BoardSide::BOTTOM);
    QTest::newRow("top rot 90") << top << false << 90.0 << QPointF(10, 20) << QPointF(1, 0) << QPointF(10, 21);
    // (1, 0) turns to (0, 1), mirroring makes it (0, -1), and adding (10, 20) gives (10, 19).
    // Negating y before the turn would leave (10, 21).
    QTest::newRow("top rot 90 mirrored") << top << true << 90.0 << QPointF(10, 20) << QPointF(1, 0) << QPointF(10, 19);
    QTest::newRow("bottom") << bottom << false << 0.0 << QPointF(0, 0) << QPointF(1, 2) << QPointF(1, -2);
    // Both negations of y apply and cancel out, so the point comes back unchanged.
    QTest::newRow("bottom mirrored") << bottom << true << 0.0 << QPointF(0, 0) << QPointF(1, 2) << QPointF(1, 2);
    QTest::newRow("top 90 at 10,5") << top << false << 90.0 << QPointF(10, 5) << QPointF(1, 0) << QPointF(10, 6);
    QTest::newRow("top 90 at 10,5 mirrored")
        << top << true << 90.0 << QPointF(10, 5) << QPointF(1, 0) << QPointF(10, 4);
    // Here y is negated before the turn: (0, 1) becomes (0, -1), turns to (1, 0) and lands at (11,
    // 5). Turning first would give (9, 5).
    QTest::newRow("bottom 90 at 10,5") << bottom << false << 90.0 << QPointF(10, 5) << QPointF(0, 1) << QPointF(11, 5);
}

void TestModelGeometry::placementMapping() {
    QFETCH(int, side);
    QFETCH(bool, mirrored);
    QFETCH(double, rotation);
    QFETCH(QPointF, position);
    QFETCH(QPointF, point);
    QFETCH(QPointF, expected);
    ComponentLibrary::ComponentInstance component;
    component.board_side = ComponentLibrary::BoardSide(side);
    component.mirrored = mirrored;
    component.rotation_degrees = rotation;
    component.position_mm = position;
    const QPointF mapped = mapComponentPointToBoard(component, point);
    QVERIFY2(fuzzyPoint(mapped, expected), qPrintable(QStringLiteral("got (%1, %2)").arg(mapped.x()).arg(mapped.y())));
    // A pad centred on the same point has to land on the same place. Its size stays unset, so the
    // mapping of the centre must not depend on it.
    ComponentLibrary::FootprintPad pad;
    pad.center_mm = point;
    QVERIFY(fuzzyPoint(mapFootprintPadCenterToBoard(component, pad), expected));
}

// The corner order is part of the check: from the smallest x and y along x first, then along y.
// With size 2 by 1 at (5, 5) the corners lie 1 and 0.5 from the centre.
void TestModelGeometry::padPolygon() {
    ComponentLibrary::ComponentInstance component;
    component.board_side = ComponentLibrary::BoardSide::TOP;
    component.position_mm = QPointF(5, 5);
    ComponentLibrary::FootprintPad pad;
    pad.size_mm = QSizeF(2, 1);
    const QPolygonF polygon = footprintPadBoardPolygon(component, pad);
    const QList<QPointF> expected = {QPointF(4, 4.5), QPointF(6, 4.5), QPointF(6, 5.5), QPointF(4, 5.5)};
    QCOMPARE(polygon.size(), 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY(fuzzyPoint(polygon.at(i), expected.at(i)));

    // The pad's own rotation turns it about its centre before placement.
    pad.rotation_degrees = 90;
    pad.center_mm = QPointF(1, 0);
    const QPolygonF turned = footprintPadBoardPolygon(component, pad);
    // Corner (-1, -0.5) turns by 90 degrees to (0.5, -1), the pad centre moves it to (1.5, -1) and
    // the component position to (6.5, 4).
    QVERIFY(fuzzyPoint(turned.at(0), QPointF(6.5, 4)));
}

// Angles come back in the range from 0 up to but not including 360, and a non-finite angle becomes
// 0.
void TestModelGeometry::smallHelpers() {
    QCOMPARE(normalizeDegrees360(-90), 270.0);
    QCOMPARE(normalizeDegrees360(720), 0.0);
    QCOMPARE(normalizeDegrees360(kNaN), 0.0);
    QCOMPARE(normalizeDegrees360(-kInf), 0.0);
    // A negative angle too small to survive adding 360 must not come back as 360.
    QCOMPARE(normalizeDegrees360(-1e-20), 0.0);
    // Doubles just below 360 lie about 5.7e-14 apart, so -1e-14 + 360 also rounds to 360 and has
    // to be brought back into the range.
    QVERIFY(normalizeDegrees360(-1e-14) < 360.0);
    QVERIFY(!isFinitePositiveSize(QSizeF(0, 1)));
    QVERIFY(!isFinitePositiveSize(QSizeF(1, -1)));
    QVERIFY(!isFinitePositiveSize(QSizeF(kInf, 1)));
    QVERIFY(isFinitePositiveSize(QSizeF(0.1, 0.1)));
    QStringList target = {QStringLiteral("x")};
    // The prefixed items are appended, and what the target already holds keeps its place and gets
    // no prefix.
    prefixEach(target, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("p:"));
    QCOMPARE(target, QStringList({QStringLiteral("x"), QStringLiteral("p:a"), QStringLiteral("p:b")}));
}

// Follows one image through its states, so the order of the steps matters: each block relies on
// the values set by the blocks before it.
void TestModelGeometry::calibration() {
    ProjectImage image;
    QVERIFY(!image.isCalibrated());
    QCOMPARE(image.millimetersPerPixel(), 0.0);
    // Without a scale the two directions are not inverses: pixels map to zero millimetres, while
    // millimetres pass through unchanged as pixels.
    QCOMPARE(image.mapPixelToMillimeters(QPointF(250, 40)), QPointF(0, 0));
    QCOMPARE(image.mapMillimetersToPixel(QPointF(3, 4)), QPointF(3, 4));
    QCOMPARE(image.distanceMillimeters(QPointF(0, 0), QPointF(100, 0)), 0.0);

    image.setCalibrationPixels(200);
    image.setCalibrationMillimeters(20);
    image.setCalibrationStart(QPoint(10, 10));
    image.setCalibrationEnd(QPoint(210, 10));
    QVERIFY(image.isCalibrated());
    QCOMPARE(image.millimetersPerPixel(), 0.1);
    image.setControlPoint(QPoint(100, 50));
    // Positions are measured from the control point: 110 - 100 is 10 pixels, and at 0.1 mm each
    // that is 1 mm.
    QVERIFY(fuzzyPoint(image.mapPixelToMillimeters(QPointF(110, 50)), QPointF(1, 0)));
    QVERIFY(fuzzyPoint(image.mapPixelToMillimeters(QPointF(100, 60)), QPointF(0, 1)));
    QVERIFY(fuzzyPoint(image.mapMillimetersToPixel(QPointF(1, 0)), QPointF(110, 50)));
    QVERIFY(std::abs(image.distanceMillimeters(QPointF(0, 0), QPointF(30, 40)) - 5.0) < 1e-12);

    // With both ends on one point the image no longer counts as calibrated, yet the scale stays
    // 0.1, because it comes from the stored 200 pixels and 20 mm and not from the end points.
    image.setCalibrationEnd(QPoint(10, 10));
    QVERIFY(!image.isCalibrated());
    QCOMPARE(image.millimetersPerPixel(), 0.1);

    // Shows which scale wins: a synchronized one replaces the image's own, a directional one goes
    // before both, and clearing the directional one with a base of 0 brings the synchronized 0.2
    // back.
    image.setSynchronizedMillimetersPerPixel(0.2);
    QCOMPARE(image.millimetersPerPixel(), 0.2);
    QVERIFY(image.setDirectionalCalibration(0.05, QTransform()));
    QCOMPARE(image.millimetersPerPixel(), 0.05);
    QVERIFY(image.setDirectionalCalibration(0.0, QTransform()));
    QCOMPARE(image.millimetersPerPixel(), 0.2);
}

// An accepted matrix may stretch the axes, but it must not mirror, move, project or nearly flatten
// them, and its base must be finite and not negative.
void TestModelGeometry::directionalCalibration_data() {
    QTest::addColumn<double>("base");
    QTest::addColumn<QTransform>("matrix");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("stretch") << 0.1 << QTransform(1.02, 0, 0, 0.98, 0, 0) << true;
    QTest::newRow("mirror") << 0.1 << QTransform(-1, 0, 0, 1, 0, 0) << false;
    QTest::newRow("translation") << 0.1 << QTransform(1, 0, 0, 1, 0.5, 0) << false;
    QTest::newRow("nearly singular") << 0.1 << QTransform(1e-13, 0, 0, 1, 0, 0) << false;
    QTest::newRow("projective") << 0.1 << QTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1) << false;
    QTest::newRow("negative base") << -0.1 << QTransform() << false;
    QTest::newRow("nan base") << kNaN << QTransform() << false;
    QTest::newRow("nan entry") << 0.1 << QTransform(kNaN, 0, 0, 1, 0, 0) << false;
    // A base of zero is a request to clear, so it is accepted, and the matrix given with it is not
    // kept.
    QTest::newRow("zero base clears") << 0.0 << QTransform(1.5, 0, 0, 1.2, 0, 0) << true;
}

void TestModelGeometry::directionalCalibration() {
    QFETCH(double, base);
    QFETCH(QTransform, matrix);
    QFETCH(bool, accepted);
    ProjectImage image;
    // A calibration is set first so that a refused call can be seen to leave both the base and the
    // matrix as they were.
    QVERIFY(image.setDirectionalCalibration(0.3, QTransform(1.1, 0, 0, 0.9, 0, 0)));
    const ProjectImage before = image;
    QCOMPARE(image.setDirectionalCalibration(base, matrix), accepted);
    if (!accepted) {
        QCOMPARE(image.directionalCalibrationBase(), before.directionalCalibrationBase());
        QCOMPARE(image.directionalCalibrationTransform(), before.directionalCalibrationTransform());
        return;
    }
    QCOMPARE(image.directionalCalibrationBase(), base);
    if (base == 0.0) {
        QVERIFY(image.directionalCalibrationTransform().isIdentity());
        QVERIFY(!image.hasDirectionalCalibration());
    } else {
        image.setControlPoint(QPoint(7, 7));
        // One pixel to the right is 0.1 mm by the base, and the stretch of 1.02 along x makes it
        // 0.102 mm.
        QVERIFY(fuzzyPoint(image.mapPixelToMillimeters(QPointF(8, 7)), QPointF(0.102, 0)));
    }
}

void TestModelGeometry::synchronizedOffset() {
    ProjectImage image;
    image.setSynchronizationTransform(QTransform(2, 0, 0, 2, 30, 40));
    image.setSynchronizedMillimetersPerPixel(0.1);
    image.setControlPoint(QPoint(50, 50));
    // The 10 pixels at 0.1 mm give 1 mm. The factor 2 in the transform must not count again, which
    // would give 2 mm, and its translation has no effect on an offset.
    QVERIFY(fuzzyPoint(image.synchronizedOffsetMillimeters(QPointF(60, 50)), QPointF(1, 0)));
    QVERIFY(image.synchronizedDirectionalCalibration().isIdentity());

    // A MASTER frame turned by 90 degrees: the offset is measured along the MASTER axes.
    image.setSynchronizationTransform(QTransform(0, 1, -1, 0, 0, 0));
    // This matrix sends (x, y) to (-y, x), so the same 1 mm along x becomes 1 mm along y.
    QVERIFY(fuzzyPoint(image.synchronizedOffsetMillimeters(QPointF(60, 50)), QPointF(0, 1)));
}

void TestModelGeometry::roundPointClamped_data() {
    QTest::addColumn<QPointF>("input");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("below half") << QPointF(0.49, -0.49) << QPoint(0, 0);
    QTest::newRow("half away from zero") << QPointF(0.5, -0.5) << QPoint(1, -1);
    QTest::newRow("2.5") << QPointF(2.5, -2.5) << QPoint(3, -3);
    QTest::newRow("negative zero") << QPointF(-0.0, 2.4999) << QPoint(0, 2);
    // Values beyond the int range stop at its ends. The lowest int is written as a subtraction
    // because 2147483648 does not fit an int literal.
    QTest::newRow("clamped") << QPointF(3e9, -3e9) << QPoint(2147483647, -2147483647 - 1);
    // NaN becomes the lowest int on its own axis, and the other axis is still rounded as usual.
    QTest::newRow("nan") << QPointF(kNaN, 1.0) << QPoint(-2147483647 - 1, 1);
    // Adding 0.5 to this value gives exactly 1.0 in double arithmetic, hence 1 here, where
    // std::round would give 0. Another way of rounding would change this row.
    QTest::newRow("largest double below half") << QPointF(0.49999999999999994, 0) << QPoint(1, 0);
}

void TestModelGeometry::roundPointClamped() {
    QFETCH(QPointF, input);
    QFETCH(QPoint, expected);
    QCOMPARE(::roundPointClamped(input), expected);
}

// One non-finite coordinate clears both, while a finite point has to come through unchanged, down
// to a subnormal value and the sign of zero.
void TestModelGeometry::finitePointOrZero() {
    QCOMPARE(::finitePointOrZero(QPointF(1.5, kInf)), QPointF(0, 0));
    QCOMPARE(::finitePointOrZero(QPointF(kNaN, 2.0)), QPointF(0, 0));
    const QPointF tiny(-0.0, 1e-310);
    const QPointF kept = ::finitePointOrZero(tiny);
    // -0.0 == 0.0 is true, so the sign bit has to be looked at directly.
    QVERIFY(std::signbit(kept.x()));
    QCOMPARE(kept.y(), 1e-310);
}

// Supplies a main with a QCoreApplication and no GUI. The moc output is included below it because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestModelGeometry)
#include "test_model_geometry.moc"
