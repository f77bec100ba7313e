/*
 * Checks the outline geometry by feeding it vertex lists and comparing the resulting points and
 * error texts exactly or within 1e-9 pixels. A contour starts as a list of controls,
 * applyCornerStyles turns it into a trace with exact and rounded points, and
 * outlineControlsFromTrace reads the vertices back. Further tests cut notches into a contour, trim
 * a hand-drawn stroke to a loop and look for traces that cross themselves. Positions are in layer
 * pixels while corner sizes are in millimetres, so the layer's calibration decides how far a
 * corner cut reaches. The failure cases are table rows that also pin which check answers first.
 */
#include "outlinegeometry.h"
#include "projectimage.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Gerber;

namespace {

// NaN makes ordinary comparisons false, so a test such as "less than zero" lets it through. The
// rows that use it require an explicit rejection.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A layer calibrated to `mmPerPixel` through its calibration line.
ProjectImage calibratedLayer(double mmPerPixel) {
    ProjectImage layer;
    layer.setLayerKind(QStringLiteral("CAD"));
    // The line is 100 pixels long, so 0.1 makes it 10 mm. Passing 0 gives it no length in
    // millimetres, which the error tests use as a layer without a usable scale.
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(100.0 * mmPerPixel);
    return layer;
}

// The position is in pixels and the size in millimetres: at 0.1 mm per pixel a size of 2.0 reaches
// 20 pixels.
OutlineControl control(double x, double y, const char *style = "SHARP", double size = 0.0) {
    return OutlineControl{QPointF(x, y), QString::fromLatin1(style), size};
}

// The contour is left open: the last edge runs implicitly from (0, side) back to (0, 0). Edge 1 is
// the top one, from (0, 0) to (side, 0), and the error texts count vertices and edges from 1 in
// this order.
QList<OutlineControl> square(double side) {
    return {control(0, 0), control(side, 0), control(side, side), control(0, side)};
}

// Drops style and size so that expected contours can be written as bare coordinates; tests that
// care about the styles check them separately.
QList<QPointF> points(const QList<OutlineControl> &controls) {
    QList<QPointF> result;
    for (const OutlineControl &c : controls)
        result.append(c.point);
    return result;
}

} // namespace

// Qt Test runs the private slots as test functions, except that a slot ending in _data only fills
// the table for its namesake, which then runs once per row. The column names there must match the
// QFETCH names, type included.
class TestOutlineGeometry : public QObject {
    Q_OBJECT

private slots:
    void sharpSquare();
    void roundCorner();
    void chamferCorner();
    void zeroSizeCornerIsSharp();
    void cornerStyleErrors_data();
    void cornerStyleErrors();
    void outputPointLimit();
    void controlsFromTrace();
    void cutoutToNotch();
    void cutoutToNotchErrors_data();
    void cutoutToNotchErrors();
    void notchFromTwoPoints_data();
    void notchFromTwoPoints();
    void trimStroke_data();
    void trimStroke();
    void checkTraces();
};

// The trace goes in with leftovers from an earlier shape, to show which fields applyCornerStyles
// resets and that the id survives.
void TestOutlineGeometry::sharpSquare() {
    // The fractions are chosen for the rounded points: halves go away from zero, so 99.5 becomes
    // 100 and -0.5 becomes -1, while 0.4 drops to 0 and 0.6 rises to 1.
    const QList<OutlineControl> controls{control(0.4, 0.6), control(99.5, 0.4), control(100.2, 100.0),
                                         control(-0.5, 99.6)};
    CADTrace trace;
    trace.id = QStringLiteral("outline");
    trace.width_mm = 0.0;
    trace.placement_offset_px = QPointF(3.0, 4.0);
    trace.corner_style = QStringLiteral("ROUNDED");
    trace.corner_control_points = {QPoint(1, 1)};
    trace.unfinished = true;
    // Starting from a non-empty text proves that success clears the message, so a caller may reuse
    // one string across calls.
    QString error = QStringLiteral("stale");
    QVERIFY(applyCornerStyles(calibratedLayer(0.1), controls, &trace, &error));
    QCOMPARE(error, QString());
    // Four vertices give five points because the finished trace repeats its first point to close
    // itself.
    QCOMPARE(trace.precise_points.size(), qsizetype(5));
    QCOMPARE(trace.precise_points.first(), trace.precise_points.last());
    for (qsizetype i = 0; i < 4; ++i)
        QVERIFY(QLineF(trace.precise_points.at(i), controls.at(i).point).length() < 1e-9);
    QCOMPARE(trace.points,
             (QList<QPoint>{QPoint(0, 1), QPoint(100, 0), QPoint(100, 100), QPoint(-1, 100), QPoint(0, 1)}));
    // The controls are stored unrounded beside the points, which is what later lets the vertices
    // be edited again.
    QCOMPARE(trace.outline_controls, controls);
    QCOMPARE(trace.placement_offset_px, QPointF(0.0, 0.0));
    QCOMPARE(trace.corner_style, QStringLiteral("SHARP"));
    QVERIFY(trace.corner_control_points.isEmpty());
    QCOMPARE(trace.corner_target_index, -1);
    QVERIFY(!trace.unfinished);
    // The zero width set above is replaced by a positive one; 0.1 mm is also the length of one
    // pixel at this calibration.
    QCOMPARE(trace.width_mm, 0.1);
    QCOMPARE(trace.id, QStringLiteral("outline"));
}

// At a right angle the arc begins one radius away from the vertex on either edge. The cut at (0,
// 0) therefore runs from (0, 10) on the closing edge to (10, 0) on the first edge, around the
// centre (10, 10).
void TestOutlineGeometry::roundCorner() {
    // 0.1 mm per pixel: a 1 mm radius is 10 pixels.
    QList<OutlineControl> controls = square(200.0);
    controls[0] = control(0, 0, "ROUND", 1.0);
    CADTrace trace;
    // The point count follows from the chord limit. A chord may leave the 10 pixel arc by 0.02
    // pixels, which allows 2 * acos(1 - 0.02 / 10), about 0.1265 radians per step. A quarter turn
    // of 1.5708 needs 12.4 such steps, rounded up to 13 segments, hence 14 points.
    QVERIFY(applyCornerStyles(calibratedLayer(0.1), controls, &trace));
    // Start, 12 interior arc points, end; three sharp corners; the closing point.
    QCOMPARE(trace.precise_points.size(), qsizetype(14 + 3 + 1));
    const QList<QPointF> &p = trace.precise_points;
    QVERIFY(QLineF(p.at(0), QPointF(0, 10)).length() < 1e-9);
    QVERIFY(QLineF(p.at(13), QPointF(10, 0)).length() < 1e-9);
    const double chordLimit = 0.02 + 1e-9; // 0.002 mm in pixels
    for (int i = 0; i <= 13; ++i) {
        QVERIFY(std::abs(QLineF(p.at(i), QPointF(10, 10)).length() - 10.0) < 1e-9);
        if (i > 0) {
            // A chord is farthest from its arc at its midpoint, so measuring there covers the
            // whole segment. With 13 segments the gap is about 0.018 pixels, just under the limit.
            const QPointF mid = (p.at(i - 1) + p.at(i)) / 2.0;
            QVERIFY(10.0 - QLineF(mid, QPointF(10, 10)).length() <= chordLimit);
        }
    }
}

void TestOutlineGeometry::chamferCorner() {
    QList<OutlineControl> controls = square(100.0);
    // The size is the length taken off each edge, not the length of the slanted side. 2 mm is 20
    // pixels, so (100, 100) gives way to (100, 80) and (80, 100).
    controls[2] = control(100, 100, "CHAMFER", 2.0);
    CADTrace trace;
    QVERIFY(applyCornerStyles(calibratedLayer(0.1), controls, &trace));
    QCOMPARE(trace.points, (QList<QPoint>{QPoint(0, 0), QPoint(100, 0), QPoint(100, 80), QPoint(80, 100),
                                          QPoint(0, 100), QPoint(0, 0)}));
}

void TestOutlineGeometry::zeroSizeCornerIsSharp() {
    // A treated vertex of size 0 cuts nothing, so a straight run through it needs no angle.
    for (const char *style : {"ROUND", "CHAMFER"}) {
        // The second vertex lies halfway along a straight run. With a size of 1 the same kind of
        // vertex is refused in cornerStyleErrors_data, so the angle check has to be skipped when
        // the size is zero.
        const QList<OutlineControl> controls{control(0, 0), control(50, 0, style, 0.0), control(100, 0),
                                             control(0, 100)};
        CADTrace trace;
        QString error = QStringLiteral("stale");
        QVERIFY2(applyCornerStyles(calibratedLayer(0.1), controls, &trace, &error), style);
        QCOMPARE(error, QString());
        QCOMPARE(trace.points,
                 (QList<QPoint>{QPoint(0, 0), QPoint(50, 0), QPoint(100, 0), QPoint(0, 100), QPoint(0, 0)}));
        // The style stays on the control even though the output is sharp there, so a size entered
        // later still has a style to act on.
        QCOMPARE(trace.outline_controls, controls);
    }
}

// Each row expects one exact message. Where an input breaks several rules, the row also fixes the
// order of the checks.
void TestOutlineGeometry::cornerStyleErrors_data() {
    QTest::addColumn<double>("mmPerPixel");
    QTest::addColumn<QList<OutlineControl>>("controls");
    QTest::addColumn<QString>("error");

    QTest::newRow("uncalibrated") << 0.0 << square(10) << "Для редактора требуется калибровка слоя.";
    QTest::newRow("two vertices") << 1.0 << QList<OutlineControl>{control(0, 0), control(1, 0)}
                                  << "Контур должен содержать от 3 до 10000 вершин.";
    // One vertex above the limit. The vertices also coincide, so the count has to be checked
    // before neighbours are compared.
    QTest::newRow("too many vertices") << 1.0 << QList<OutlineControl>(10001, control(0, 0))
                                       << "Контур должен содержать от 3 до 10000 вершин.";
    QList<OutlineControl> c = square(10);
    // The name accepted for a control is ROUND; the longer spelling must be refused rather than
    // treated as sharp.
    c[1].style = QStringLiteral("ROUNDED");
    QTest::newRow("unknown style") << 1.0 << c << "Некорректные параметры вершины.";
    c = square(10);
    c[1].size_mm = -1.0;
    QTest::newRow("negative size") << 1.0 << c << "Некорректные параметры вершины.";
    c = square(10);
    c[3].point.setX(kNaN);
    QTest::newRow("NaN point") << 1.0 << c << "Некорректные параметры вершины.";
    // Two equal neighbours form an edge of no length, which has no direction to measure a corner
    // angle from.
    QTest::newRow("repeated vertex") << 1.0
                                     << QList<OutlineControl>{control(0, 0), control(10, 0), control(10, 0),
                                                              control(0, 10)}
                                     << "Соседние вершины совпадают.";
    QTest::newRow("round on a straight run")
        << 1.0 << QList<OutlineControl>{control(0, 0), control(5, 0, "ROUND", 1.0), control(10, 0), control(0, 10)}
        << "Вершина 2: для обработки нужен угол, а не прямая или разворот.";
    // The path turns back on itself with an angle of only about 0.0000002 radians (0.000001 over
    // 5). It is not exactly zero, so the check needs a tolerance instead of an equality test.
    QTest::newRow("chamfer on a fold") << 1.0
                                       << QList<OutlineControl>{control(0, 0), control(10, 0, "CHAMFER", 1.0),
                                                                control(5, 0.000001), control(0, 10)}
                                       << "Вершина 2: для обработки нужен угол, а не прямая или разворот.";
    // Edge 2 is 3 mm long, and the cuts at its ends take 2 and 1.5 mm. Each fits alone but
    // together they need 3.5 mm, so the sum per edge has to be tested.
    QTest::newRow("cuts longer than the edge") << 1.0
                                               << QList<OutlineControl>{control(0, 0), control(3, 0, "CHAMFER", 2.0),
                                                                        control(3, 3, "CHAMFER", 1.5), control(0, 3)}
                                               << "Скругление/срез слишком велик у ребра 2. Уменьшите размер.";
    // The edges are long enough here, 300000 against a cut of 110000, so only the radius is at
    // fault. At a chord error of 0.002 mm the quarter arc would need about 4,100 segments, against
    // about 3,900 for the radius accepted in outputPointLimit.
    QTest::newRow("radius too large for a preview")
        << 1.0
        << QList<OutlineControl>{control(0, 0, "ROUND", 110000.0), control(300000, 0), control(300000, 300000),
                                 control(0, 300000)}
        << "Слишком большой радиус для точного предпросмотра.";
    // The same radius on edges of 100000 breaks both rules. The edge message is expected, so the
    // edge lengths are checked before the radius.
    QTest::newRow("large radius on short edges")
        << 1.0
        << QList<OutlineControl>{control(0, 0, "ROUND", 110000.0), control(100000, 0), control(100000, 100000),
                                 control(0, 100000)}
        << "Скругление/срез слишком велик у ребра 1. Уменьшите размер.";
    // At 0.000001 mm per pixel, 5000 mm become 5e9 pixels, which fits the 2e10 pixel edges. Such
    // coordinates exceed the 32-bit integers of QPoint, so the range must be checked before
    // rounding.
    QTest::newRow("beyond the pixel range")
        << 1e-6 << QList<OutlineControl>{control(0, 0, "ROUND", 5000.0), control(2e10, 0), control(0, 2e10)}
        << "Координаты выходят за поддерживаемый диапазон. Проверьте калибровку.";
}

void TestOutlineGeometry::cornerStyleErrors() {
    QFETCH(double, mmPerPixel);
    QFETCH(QList<OutlineControl>, controls);
    QFETCH(QString, error);
    CADTrace trace;
    trace.id = QStringLiteral("kept");
    trace.points = {QPoint(1, 2)};
    // A refused call must leave the trace exactly as it was, so the caller can keep showing the
    // previous contour after an error.
    const CADTrace before = trace;
    QString actual;
    QVERIFY(!applyCornerStyles(calibratedLayer(mmPerPixel), controls, &trace, &actual));
    QCOMPARE(actual, error);
    QCOMPARE(trace, before);
}

void TestOutlineGeometry::outputPointLimit() {
    // Four rounded corners of about 3,900 arc segments each, then 5,000 sharp vertices on the last edge.
    const double side = 300000.0;
    // Two cuts of 98640 take 197280 of each 300000 edge, so neighbouring arcs do not meet. Between
    // the two cuts on the left edge, y from 98640 to 201360 stays straight and leaves room for the
    // extra vertices.
    const double radius = 98640.0;
    QList<OutlineControl> controls{control(0, 0, "ROUND", radius), control(side, 0, "ROUND", radius),
                                   control(side, side, "ROUND", radius), control(0, side, "ROUND", radius)};
    CADTrace trace;
    QVERIFY(applyCornerStyles(calibratedLayer(1.0), controls, &trace));
    QVERIFY(trace.precise_points.size() > 15000);
    trace.id = QStringLiteral("large");
    QString error;
    // The trace of roughly 15,600 points must also pass the crossing check, so what one function
    // produces at this size the other accepts.
    QVERIFY2(checkOutlineTraces(calibratedLayer(1.0), {trace}, &error), qPrintable(error));
    // The added vertices run from y = 199990 up to y = 100010, clear of both arcs on that edge.
    // The 5,004 controls are within the limit of 10000, so it is the total of about 20,600 output
    // points that gets the contour refused.
    for (int i = 0; i < 5000; ++i)
        controls.append(control(0, 199990.0 - i * 20.0));
    QVERIFY(!applyCornerStyles(calibratedLayer(1.0), controls, &trace, &error));
    QCOMPARE(error, QStringLiteral("Слишком сложный контур; уменьшите число вершин."));
}

void TestOutlineGeometry::controlsFromTrace() {
    const ProjectImage layer = calibratedLayer(0.1);
    QList<OutlineControl> controls = square(200.0);
    controls[1] = control(200, 0, "ROUND", 2.0);
    CADTrace trace;
    QVERIFY(applyCornerStyles(layer, controls, &trace));
    // The stored controls come back, with radius and style intact, as long as the trace's points
    // still match them.
    QCOMPARE(outlineControlsFromTrace(layer, trace), controls);

    // A moved trace keeps its controls in the stored frame; the vertices come back shifted.
    CADTrace moved = trace;
    // Moving a trace changes only this offset. Reading the vertices adds it, so (200, 0) comes
    // back as (207, -3).
    moved.placement_offset_px = QPointF(7.0, -3.0);
    QList<OutlineControl> shifted = controls;
    for (OutlineControl &c : shifted)
        c.point += QPointF(7.0, -3.0);
    QCOMPARE(outlineControlsFromTrace(layer, moved), shifted);

    // Points edited elsewhere no longer match the controls: plain sharp vertices without the closing duplicate.
    CADTrace edited = trace;
    // Index 3 is a point inside the arc. Moving it by half a pixel is enough to make the stored
    // controls stale; returning them would silently undo the edit.
    edited.precise_points[3] += QPointF(0.5, 0.0);
    const QList<OutlineControl> plain = outlineControlsFromTrace(layer, edited);
    QCOMPARE(plain.size(), edited.precise_points.size() - 1);
    QCOMPARE(points(plain), edited.precise_points.mid(0, plain.size()));
    QVERIFY(std::all_of(plain.cbegin(), plain.cend(),
                        [](const OutlineControl &c) { return c.style == QLatin1String("SHARP") && c.size_mm == 0.0; }));

    // An open path keeps its last point.
    CADTrace open;
    // Only the rounded points are filled in here, so the vertices have to be taken from them in
    // the absence of exact points and controls.
    open.points = {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)};
    QCOMPARE(points(outlineControlsFromTrace(layer, open)),
             (QList<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}));
}

void TestOutlineGeometry::cutoutToNotch() {
    const QList<OutlineControl> outer = square(100.0);
    // The cutout's right side is at x = 99.5, half a pixel from the board edge at x = 100 and so
    // within the gap of 2.
    const QList<OutlineControl> cutout{control(80, 40), control(99.5, 40), control(99.5, 60), control(80, 60)};
    QString error = QStringLiteral("stale");
    // The cutout side next to the edge disappears and its two corners move onto the edge: (99.5,
    // 40) becomes (100, 40) and (99.5, 60) becomes (100, 60). The two deep corners stay put, and
    // the four points are inserted between the ends of the edge that was cut.
    const std::optional<QList<OutlineControl>> notched = convertCutoutToEdgeNotch(outer, cutout, 2.0, &error);
    QVERIFY2(notched, qPrintable(error));
    QCOMPARE(error, QString());
    QCOMPARE(points(*notched), (QList<QPointF>{QPointF(0, 0), QPointF(100, 0), QPointF(100, 40), QPointF(80, 40),
                                               QPointF(80, 60), QPointF(100, 60), QPointF(100, 100), QPointF(0, 100)}));

    // Clockwise outer contour, cutout under the top edge: the notch opens upwards and reaches the far side.
    QList<OutlineControl> clockwise = outer;
    // Reversed, the top edge runs from (100, 0) to (0, 0). The notch must follow that direction,
    // so x = 50 comes before x = 30; the opposite order would make the contour cross itself.
    std::reverse(clockwise.begin(), clockwise.end());
    const QList<OutlineControl> top{control(30, 1), control(50, 1), control(50, 20), control(30, 20)};
    const std::optional<QList<OutlineControl>> fromTop = convertCutoutToEdgeNotch(clockwise, top, 2.0, &error);
    QVERIFY2(fromTop, qPrintable(error));
    QCOMPARE(points(*fromTop), (QList<QPointF>{QPointF(0, 100), QPointF(100, 100), QPointF(100, 0), QPointF(50, 0),
                                               QPointF(50, 20), QPointF(30, 20), QPointF(30, 0), QPointF(0, 0)}));

    // Of two edges within reach the nearer one is cut, although the farther one comes first.
    const QList<OutlineControl> corner{control(1, 1.5), control(20, 1.5), control(20, 20), control(1, 20)};
    const std::optional<QList<OutlineControl>> nearer = convertCutoutToEdgeNotch(outer, corner, 2.0, &error);
    QVERIFY2(nearer, qPrintable(error));
    QCOMPARE(points(*nearer), (QList<QPointF>{QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100),
                                              QPointF(0, 20), QPointF(20, 20), QPointF(20, 1.5), QPointF(0, 1.5)}));
}

void TestOutlineGeometry::cutoutToNotchErrors_data() {
    QTest::addColumn<QList<OutlineControl>>("outer");
    QTest::addColumn<QList<OutlineControl>>("cutout");
    QTest::addColumn<double>("gap");
    QTest::addColumn<QString>("error");

    const QList<OutlineControl> outer = square(100.0);
    // This cutout is half a pixel from the right edge and converts with a gap of 2; the rows below
    // spoil one thing at a time.
    const QList<OutlineControl> near{control(80, 40), control(99.5, 40), control(99.5, 60), control(80, 60)};
    const QString choose = QStringLiteral("Выберите прямоугольный внутренний вырез рядом с внешним краем.");
    QTest::newRow("triangle cutout") << outer << near.mid(0, 3) << 2.0 << choose;
    QTest::newRow("negative gap") << outer << near << -1.0 << choose;
    QTest::newRow("NaN gap") << outer << near << kNaN << choose;
    QList<OutlineControl> rounded = near;
    rounded[2] = control(99.5, 60, "ROUND", 1.0);
    QTest::newRow("rounded cutout") << outer << rounded << 2.0
                                    << "Преобразование поддерживает прямоугольный вырез без скруглений.";
    // The depth of 0.00005 is above zero yet counts as none, so a sliver left by inexact
    // coordinates is refused.
    QTest::newRow("flat cutout") << outer
                                 << QList<OutlineControl>{control(80, 40), control(99, 40), control(99, 40.00005),
                                                          control(80, 40.00005)}
                                 << 2.0 << "Вырез должен иметь ненулевую ширину и глубину.";
    QTest::newRow("slanted cutout") << outer
                                    << QList<OutlineControl>{control(80, 40), control(99.5, 42), control(99.5, 60),
                                                             control(80, 60)}
                                    << 2.0 << "Выбранный вырез не является прямоугольником.";
    // The vertices lie on one line, so the contour has no area and no inside for a notch to open
    // towards.
    QTest::newRow("flat outer") << QList<OutlineControl>{control(0, 0), control(50, 0), control(100, 0)} << near << 2.0
                                << "Внешний контур имеет нулевую площадь.";
    // The distance is 0.5, just over the gap of 0.4.
    QTest::newRow("too far from every edge")
        << outer << near << 0.4 << "Вырез не находится рядом с одним прямым внешним краем.";
    // The top edge is only 1 pixel away, but the cutout reaches from -5 to 105 while the edge
    // spans 0 to 100. Being close is not enough; the mouth must fit within the edge.
    QTest::newRow("cutout wider than the edge")
        << outer << QList<OutlineControl>{control(-5, 1), control(105, 1), control(105, 20), control(-5, 20)} << 2.0
        << "Вырез не находится рядом с одним прямым внешним краем.";
}

void TestOutlineGeometry::cutoutToNotchErrors() {
    QFETCH(QList<OutlineControl>, outer);
    QFETCH(QList<OutlineControl>, cutout);
    QFETCH(double, gap);
    QFETCH(QString, error);
    QString actual;
    QVERIFY(!convertCutoutToEdgeNotch(outer, cutout, gap, &actual));
    QCOMPARE(actual, error);
}

void TestOutlineGeometry::notchFromTwoPoints_data() {
    QTest::addColumn<QList<OutlineControl>>("outer");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QList<QPointF>>("result");
    QTest::addColumn<QString>("error");

    const QList<OutlineControl> outer = square(100.0);
    // The start is 0.4 pixels below the edge and snaps to y = 100. The second point gives both the
    // other end of the mouth, x = 40, and the depth, y = 70.
    QTest::newRow("bottom edge, picked slightly off")
        << outer << QPointF(60, 100.4) << QPointF(40, 70) << 1.0
        << QList<QPointF>{QPointF(0, 0),   QPointF(100, 0), QPointF(100, 100), QPointF(60, 100),
                          QPointF(60, 70), QPointF(40, 70), QPointF(40, 100),  QPointF(0, 100)}
        << QString();
    // A tolerance of zero is valid when the start lies exactly on the edge. The left edge runs
    // from y = 100 to y = 0, so 30 precedes 20 although the drag began at 20: the edge sets the
    // order, not the drag.
    QTest::newRow("left edge") << outer << QPointF(0, 20) << QPointF(15, 30) << 0.0
                               << QList<QPointF>{QPointF(0, 0),  QPointF(100, 0), QPointF(100, 100), QPointF(0, 100),
                                                 QPointF(0, 30), QPointF(15, 30), QPointF(15, 20),   QPointF(0, 20)}
                               << QString();
    // The start lies as far from the bottom edge as from the top one: the later edge is cut.
    QTest::newRow("equal distances, later edge")
        << QList<OutlineControl>{control(0, 0), control(100, 0), control(100, 1), control(0, 1)} << QPointF(50, 0.5)
        << QPointF(60, 0.2) << 1.0
        << QList<QPointF>{QPointF(0, 0),    QPointF(100, 0),  QPointF(100, 1), QPointF(60, 1),
                          QPointF(60, 0.2), QPointF(50, 0.2), QPointF(50, 1),  QPointF(0, 1)}
        << QString();
    const QString bad = QStringLiteral("Некорректные точки выемки или внешний контур.");
    QTest::newRow("two vertices") << outer.mid(0, 2) << QPointF(50, 0) << QPointF(60, 10) << 1.0 << QList<QPointF>()
                                  << bad;
    QTest::newRow("negative tolerance") << outer << QPointF(50, 0) << QPointF(60, 10) << -1.0 << QList<QPointF>()
                                        << bad;
    QTest::newRow("NaN end") << outer << QPointF(50, 0) << QPointF(kNaN, 10) << 1.0 << QList<QPointF>() << bad;
    // Three collinear vertices pass the count check but enclose nothing, so the area is tested
    // separately.
    QTest::newRow("flat outer") << QList<OutlineControl>{control(0, 0), control(50, 0), control(100, 0)}
                                << QPointF(25, 0) << QPointF(30, 10) << 1.0 << QList<QPointF>()
                                << "Внешний контур имеет нулевую площадь.";
    const QString startOnEdge = QStringLiteral("Начните выемку на прямом участке жёлтого внешнего контура.");
    // A corner belongs to two edges at once, so it does not tell which of them to cut.
    QTest::newRow("start on a vertex") << outer << QPointF(100, 0) << QPointF(90, 10) << 1.0 << QList<QPointF>()
                                       << startOnEdge;
    QTest::newRow("start too far off") << outer << QPointF(50, 2) << QPointF(60, 10) << 1.0 << QList<QPointF>()
                                       << startOnEdge;
    // The start lies exactly on the first edge, since (50, 5) halves (100, 10). It is refused
    // because that edge is neither horizontal nor vertical.
    QTest::newRow("start on a slanted edge")
        << QList<OutlineControl>{control(0, 0), control(100, 10), control(0, 100)} << QPointF(50, 5) << QPointF(40, 20)
        << 1.0 << QList<QPointF>() << startOnEdge;
    const QString width = QStringLiteral("Ширина выемки должна находиться внутри одного прямого ребра.");
    // The mouth would run from x = 50 to x = 120, past the corner at x = 100.
    QTest::newRow("end beyond the edge") << outer << QPointF(50, 0) << QPointF(120, 10) << 1.0 << QList<QPointF>()
                                         << width;
    QTest::newRow("too narrow") << outer << QPointF(50, 0) << QPointF(50.00005, 10) << 1.0 << QList<QPointF>() << width;
    // From the top edge the inside of the board is towards larger y, so an end at y = -10 would
    // add a tab instead of cutting a notch.
    QTest::newRow("end outside the board") << outer << QPointF(50, 0) << QPointF(60, -10) << 1.0 << QList<QPointF>()
                                           << "Протяните выемку от внешнего края внутрь платы.";
}

void TestOutlineGeometry::notchFromTwoPoints() {
    QFETCH(QList<OutlineControl>, outer);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    QFETCH(double, tolerance);
    QFETCH(QList<QPointF>, result);
    QFETCH(QString, error);
    QString actual = QStringLiteral("stale");
    const std::optional<QList<OutlineControl>> notched = cutEdgeNotch(outer, start, end, tolerance, &actual);
    QCOMPARE(actual, error);
    // An empty message in the table doubles as the mark of a row that succeeds, so result and
    // message must agree.
    QCOMPARE(notched.has_value(), error.isEmpty());
    if (notched) {
        QCOMPARE(points(*notched), result);
        QVERIFY(std::all_of(notched->cbegin(), notched->cend(),
                            [](const OutlineControl &c) { return c.style == QLatin1String("SHARP"); }));
    }
}

void TestOutlineGeometry::trimStroke_data() {
    QTest::addColumn<QList<QPointF>>("stroke");
    QTest::addColumn<QList<QPointF>>("loop");

    // The last segment goes down x = 5 from y = 6 to y = -2 and meets the path at (5, 3) and then
    // at (5, 0). The later crossing closes the loop; the tail beyond it and the start (0, 0)
    // before it are dropped.
    QTest::newRow("closes at the crossing nearer the end")
        << QList<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 3), QPointF(0, 3),
                          QPointF(0, 6), QPointF(5, 6),  QPointF(5, -2)}
        << QList<QPointF>{QPointF(5, 0), QPointF(10, 0), QPointF(10, 3), QPointF(0, 3), QPointF(0, 6), QPointF(5, 6)};
    QTest::newRow("repeated points dropped")
        << QList<QPointF>{QPointF(0, 0),   QPointF(10, 0), QPointF(10, 10),
                          QPointF(10, 10), QPointF(5, 10), QPointF(5, -5)}
        << QList<QPointF>{QPointF(5, 0), QPointF(10, 0), QPointF(10, 10), QPointF(5, 10)};
    // Three points make two segments that share a point, so there is no earlier segment left to
    // cross.
    QTest::newRow("three points") << QList<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(5, -5)} << QList<QPointF>();
    QTest::newRow("no crossing") << QList<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(5, 10)}
                                 << QList<QPointF>();
    // The final two points coincide. The segment before them does cross the first one, but only
    // the actual last segment is examined, so the stroke is refused.
    QTest::newRow("last segment too short")
        << QList<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(5, -5), QPointF(5, -5)}
        << QList<QPointF>();
    // Touching the start counts as a crossing there, and the loop comes back without repeating the
    // first point at its end.
    QTest::newRow("ends on the first point")
        << QList<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 0)}
        << QList<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)};
    // The crossing falls on (10, 0), the end of the first segment. Only (10, 0) and (10, 10) would
    // remain, too few for a loop.
    QTest::newRow("crossing on a vertex leaves too little")
        << QList<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(10, -5)} << QList<QPointF>();
}

void TestOutlineGeometry::trimStroke() {
    QFETCH(QList<QPointF>, stroke);
    QFETCH(QList<QPointF>, loop);
    const std::optional<QList<QPointF>> trimmed = trimPolylineAtCrossing(stroke);
    // An empty list in the table means that no loop is expected.
    QCOMPARE(trimmed.has_value(), !loop.isEmpty());
    if (trimmed)
        QCOMPARE(*trimmed, loop);
}

void TestOutlineGeometry::checkTraces() {
    ProjectImage layer = calibratedLayer(0.1);
    // The transform scales x by 1.2 and y by 0.9, so the traces are also built and checked on a
    // layer whose axes differ in scale.
    QVERIFY(layer.setDirectionalCalibration(0.1, QTransform(1.2, 0.0, 0.0, 0.9, 0.0, 0.0)));
    CADTrace outer;
    outer.id = QStringLiteral("outer");
    QVERIFY(applyCornerStyles(layer, square(500.0), &outer));
    CADTrace cutout;
    cutout.id = QStringLiteral("cut");
    // The cutout lies entirely within the outer square, so a contour inside another is not
    // reported as a fault.
    QVERIFY(applyCornerStyles(layer, {control(100, 100, "ROUND", 2.0), control(200, 100), control(200, 200)}, &cutout));
    QString error = QStringLiteral("stale");
    QVERIFY(checkOutlineTraces(layer, {outer, cutout}, &error));
    QCOMPARE(error, QString());

    CADTrace bowTie;
    bowTie.id = QStringLiteral("bow");
    // The segment from (10, 0) to (0, 4) meets the diagonal y = x near (2.86, 2.86). Only the
    // rounded points are set, so the check must work without exact ones, and the message names the
    // trace by its id.
    bowTie.points = {QPoint(0, 0), QPoint(10, 10), QPoint(10, 0), QPoint(0, 4), QPoint(0, 0)};
    QVERIFY(!checkOutlineTraces(layer, {bowTie}, &error));
    QCOMPARE(error, QStringLiteral("Board Outline trace 'bow' crosses itself."));
    // The outline that passed above now fails, because without a positive scale there are no
    // millimetres to check it in.
    QVERIFY(!checkOutlineTraces(calibratedLayer(0.0), {outer}, &error));
    QCOMPARE(error, QStringLiteral("The calibration scale must be greater than zero."));
}

// No application object is created, as the tests compute geometry without events or windows. The
// .moc include below is needed because a class with Q_OBJECT is defined in a source file.
QTEST_APPLESS_MAIN(TestOutlineGeometry)
#include "tst_outlinegeometry.moc"
