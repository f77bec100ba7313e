/*
 * Checks the geometry that decides whether a trace touches a via, a pad or a copper shape, and at
 * which terminal. Tables with hand-worked numbers cover tolerances, half widths, distances and
 * terminal searches. The heavier tests compare two routes to one answer: a radius test against the
 * measured distance, a separate outline against a united one, an edited shape against a fresh one,
 * and indexed or hull shortcuts against plain path tests. Random input comes from fixed seeds, so
 * a failing case comes back on the next run.
 */
#include "connectionmodel.h"
#include "contactgeometry.h"
#include "electricalfixtures.h"
#include "shapecontact.h"

#include <QCryptographicHash>
#include <QPainterPathStroker>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Electrical;

namespace {

// Stands for a broken measurement in the tables, whose rows state what such a value counts as.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives a layer of 0.1 mm per pixel whose matrix maps raw pixels to the calibrated plane. A
// refused matrix ends the run, since a test using the layer would otherwise measure in the wrong
// plane.
ProjectImage layerWithMatrix(const QTransform &matrix) {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    if (!layer.setDirectionalCalibration(0.1, matrix))
        qFatal("directional calibration refused");
    return layer;
}

QPainterPath square(double left, double top, double size) {
    QPainterPath path;
    path.addRect(QRectF(left, top, size, size));
    return path;
}

// The vertices lie on the circle and the edges are chords, so the polygon is slightly smaller than
// the circle: with 48 edges and radius 12 the middle of an edge is about 11.97 from the centre.
// The first point is not repeated at the end; callers close the subpath.
QPolygonF ringOf(const QPointF &centre, double radius, int edges) {
    QPolygonF polygon;
    for (int i = 0; i < edges; ++i) {
        const double a = 2.0 * M_PI * i / edges;
        polygon.append(centre + QPointF(radius * std::cos(a), radius * std::sin(a)));
    }
    return polygon;
}

// A circle drawn as a polygon of many straight edges.
QPainterPath polygonCircle(const QPointF &centre, double radius, int edges) {
    QPainterPath path;
    path.addPolygon(ringOf(centre, radius, edges));
    path.closeSubpath();
    return path;
}

// A plane island as a fill leaves it: an outline of many short edges (with a notch where `notch` is above 0) and a
// grid of round cut-outs, of which `without` are left out and `extra` are added.
QPainterPath plane(double notch, const QList<int> &without, const QList<QPointF> &extra) {
    // The outline runs round a 1000 by 500 rectangle with 600 vertices 5 apart. A notch moves the
    // vertices from x 450 to 550 down to y = `notch`; their number stays the same, so the two
    // outlines differ in those points alone.
    QPolygonF outline;
    for (int i = 0; i < 200; ++i)
        outline.append(QPointF(i * 5.0, i >= 90 && i <= 110 ? notch : 0.0));
    for (int i = 0; i < 100; ++i)
        outline.append(QPointF(1000.0, i * 5.0));
    for (int i = 0; i < 200; ++i)
        outline.append(QPointF(1000.0 - i * 5.0, 500.0));
    for (int i = 0; i < 100; ++i)
        outline.append(QPointF(0.0, 500.0 - i * 5.0));
    QPainterPath path;
    // With odd-even filling a ring inside the outline is a hole whichever way it is drawn, and
    // where two cut-outs overlap the shared part is copper again: three rings around a point is an
    // odd count.
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(outline);
    path.closeSubpath();
    // 15 columns by 8 rows. Index 17 is column 2, row 1, so its centre is (40 + 2 * 62, 40 + 1 *
    // 58) = (164, 98). The data rows name cut-outs by this index.
    for (int k = 0; k < 120; ++k) {
        if (without.contains(k))
            continue;
        path.addPolygon(ringOf(QPointF(40.0 + (k % 15) * 62.0, 40.0 + (k / 15) * 58.0), 12.0, 48));
        path.closeSubpath();
    }
    for (const QPointF &centre : extra) {
        path.addPolygon(ringOf(centre, 9.0, 40));
        path.closeSubpath();
    }
    return path;
}

// Every answer the detectors ask of a shape, over the plane and around it, the same of both shapes.
void compareAnswers(ShapeContactTarget &edited, ShapeContactTarget &fresh) {
    QCOMPARE(edited.box(), fresh.box());
    QCOMPARE(edited.isIndexed(), fresh.isIndexed());
    // The grid starts 20 px outside the plane and takes 74 by 132 points. The steps do not divide
    // the spacing of the cut-outs, so the points fall at varying places in and around them.
    for (double y = -20.0; y <= 520.0; y += 7.3) {
        for (double x = -20.0; x <= 1020.0; x += 7.9) {
            const QPointF p(x, y);
            // Growth 0 asks about the bare shape, 2.5 about the shape widened by that much; an
            // index edited wrongly near a ring could still get one of them right.
            QCOMPARE(edited.grownContains(p, 0.0), fresh.grownContains(p, 0.0));
            QCOMPARE(edited.grownContains(p, 2.5), fresh.grownContains(p, 2.5));
            QCOMPARE(edited.capsuleTouches(p, p + QPointF(6.0, 2.0), 1.0),
                     fresh.capsuleTouches(p, p + QPointF(6.0, 2.0), 1.0));
            QPainterPath pad;
            pad.addRect(QRectF(p, QSizeF(4.0, 3.0)));
            QCOMPARE(edited.touchesObject(pad, pad.boundingRect(), 0.5),
                     fresh.touchesObject(pad, pad.boundingRect(), 0.5));
        }
    }
}

// The plain answers a capsule test must give: an end in the copper (odd-even over every ring) or an edge within the
// radius of the segment.
bool plainCapsuleTouches(const QPainterPath &shape, const QPointF &a, const QPointF &b, double radius) {
    // Slow on purpose and free of any index: each ring is walked edge by edge, with the modulo
    // joining the last point to the first. If a ring already repeats its first point, that extra
    // edge has no length and adds no crossing.
    const QList<QPolygonF> rings = shape.toSubpathPolygons();
    const auto inside = [&rings](const QPointF &p) {
        int crossings = 0;
        for (const QPolygonF &ring : rings) {
            for (qsizetype i = 0; i < ring.size(); ++i) {
                const QPointF &c = ring.at(i), &d = ring.at((i + 1) % ring.size());
                // An edge counts when its ends lie on different sides of the horizontal line
                // through p and it meets that line to the right of p. The strict comparison on
                // both ends counts a vertex at that height once when the ring passes through it,
                // and it leaves out level edges, so the division never meets a zero height.
                if ((c.y() > p.y()) != (d.y() > p.y()) &&
                    p.x() < c.x() + (p.y() - c.y()) * (d.x() - c.x()) / (d.y() - c.y()))
                    ++crossings;
            }
        }
        // Counting over all rings together makes holes work: for p in a cut-out, the crossing of
        // the hole's edge turns the odd count of the outline even.
        return crossings % 2 == 1;
    };
    // Needed for a segment wholly inside the copper, which may be farther than the radius from any
    // edge.
    if (inside(a) || inside(b))
        return true;
    for (const QPolygonF &ring : rings) {
        for (qsizetype i = 0; i < ring.size(); ++i) {
            const QPointF &c = ring.at(i), &d = ring.at((i + 1) % ring.size());
            // Two segments that do not cross are nearest at one of their four ends, so four
            // distances suffice. Crossing has to be asked first: in a cross of two segments 10
            // long, each end is 5 from the other segment although they meet.
            if (QLineF(a, b).intersects(QLineF(c, d), nullptr) == QLineF::BoundedIntersection ||
                std::min({pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d), pointSegmentDistance(c, a, b),
                          pointSegmentDistance(d, a, b)}) <= radius)
                return true;
        }
    }
    return false;
}

// Pads with rounded corners, a small circle and a shape with a concave curve.
QPainterPath curvedShape(const QString &name) {
    QPainterPath path;
    if (name == QLatin1String("rounded rectangle")) {
        path.addRoundedRect(QRectF(10.0, 20.0, 40.0, 24.0), 6.0, 6.0);
    } else if (name == QLatin1String("small circle")) {
        path.addEllipse(QPointF(30.0, 30.0), 1.2, 1.2);
    } else if (name == QLatin1String("rotated oval")) {
        path.addEllipse(QPointF(0.0, 0.0), 18.0, 7.0);
        // The rotation acts first, about the origin where the oval is centred, and the shift to
        // (30, 30) follows. In the other order the oval would swing away from the area the random
        // segments cover.
        path = QTransform().translate(30.0, 30.0).rotate(33.0).map(path);
    } else {
        path.moveTo(10.0, 10.0);
        path.lineTo(50.0, 10.0);
        // The right side bends inward to (35, 30) halfway along, while the hull still reaches x =
        // 50. A point such as (45, 30) is therefore in the hull but outside the shape.
        path.cubicTo(30.0, 25.0, 30.0, 35.0, 50.0, 50.0);
        path.lineTo(10.0, 50.0);
        path.closeSubpath();
    }
    return path;
}

} // namespace

// There is no member data: each test builds its own layers, shapes and generators, so one can be
// run alone or moved without changing another's result.
class ContactGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void defaultTolerance_data();
    void defaultTolerance();
    void halfWidth_data();
    void halfWidth();
    void pointSegment_data();
    void pointSegment();
    void withinAnswersAsTheDistance();
    void keysAndIds();
    void viaTerminal_data();
    void viaTerminal();
    void viaTerminalInCalibratedPlane();
    void shapeTerminal_data();
    void shapeTerminal();
    void grownShapeUnitesSmallOrCurvedShapes();
    void largePolygonKeepsOutlineApartWithTheSameAnswer();
    void padTerminalFollowsTheCalibratedOutline();
    void editedShapeAnswersAsOneMadeAnew_data();
    void editedShapeAnswersAsOneMadeAnew();
    void capsuleAnswersAsThePlainTests();
    void curvedShapeSkipsOnlySegmentsThatMissIt_data();
    void curvedShapeSkipsOnlySegmentsThatMissIt();
};

// The calibrated rows follow one chain: half a pixel in millimetres, held between 0.01 and 0.05,
// turned back into pixels. At 0.2 mm per pixel the half is 0.1 mm, cut to 0.05, which is 0.25 px.
// Without a usable scale the answer is one pixel.
void ContactGeometryTest::defaultTolerance_data() {
    QTest::addColumn<double>("mmPerPixel");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("uncalibrated") << 0.0 << 1.0;
    QTest::newRow("0.05 mm: half a pixel") << 0.05 << 0.5;
    QTest::newRow("0.01 mm: raised to 0.01 mm") << 0.01 << 1.0;
    QTest::newRow("0.2 mm: cut to 0.05 mm") << 0.2 << 0.25;
    QTest::newRow("0.04 mm") << 0.04 << 0.5;
    QTest::newRow("not a number") << kNaN << 1.0;
}

void ContactGeometryTest::defaultTolerance() {
    QFETCH(double, mmPerPixel);
    QFETCH(double, tolerance);
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L"));
    // The scale is given as a pair of lengths: 0.05 mm per pixel becomes 50 mm over 1000 px. A
    // zero or NaN scale reaches the layer by the same way.
    layer.setCalibrationPixels(1000.0);
    layer.setCalibrationMillimeters(1000.0 * mmPerPixel);
    QVERIFY(std::abs(defaultContactTolerance(layer) - tolerance) < 1e-12);
}

// Width over scale, halved: 0.5 mm at 0.05 mm per pixel is 10 px, so 5. The narrow row would give
// 0.05 px and is raised to 0.5, the floor that zero and NaN widths also get, so a trace keeps some
// reach.
void ContactGeometryTest::halfWidth_data() {
    QTest::addColumn<double>("mmPerPixel");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("halfWidth");
    QTest::newRow("uncalibrated counts 10 px per mm") << 0.0 << 0.5 << 2.5;
    QTest::newRow("calibrated") << 0.05 << 0.5 << 5.0;
    QTest::newRow("narrower than a pixel") << 0.1 << 0.01 << 0.5;
    QTest::newRow("zero width") << 0.1 << 0.0 << 0.5;
    QTest::newRow("width not a number") << 0.1 << kNaN << 0.5;
}

void ContactGeometryTest::halfWidth() {
    QFETCH(double, mmPerPixel);
    QFETCH(double, widthMm);
    QFETCH(double, halfWidth);
    CADTrace trace;
    trace.width_mm = widthMm;
    QCOMPARE(traceHalfWidthPx(fixtures::cadLayer(QStringLiteral("L"), mmPerPixel), trace), halfWidth);
}

// Beyond either end the distance is to that end, here the 3-4-5 triangle: (13, 4) is 3 past x = 10
// and 4 off the line. Coincident points have no direction to project on and are measured as one
// point.
void ContactGeometryTest::pointSegment_data() {
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<double>("distance");
    QTest::newRow("perpendicular") << QPointF(5, 3) << QPointF(0, 0) << QPointF(10, 0) << 3.0;
    QTest::newRow("before the start") << QPointF(-3, 4) << QPointF(0, 0) << QPointF(10, 0) << 5.0;
    QTest::newRow("past the end") << QPointF(13, 4) << QPointF(0, 0) << QPointF(10, 0) << 5.0;
    QTest::newRow("on the segment") << QPointF(4, 0) << QPointF(0, 0) << QPointF(10, 0) << 0.0;
    QTest::newRow("coincident points") << QPointF(3, 4) << QPointF(0, 0) << QPointF(0, 0) << 5.0;
    // Squared length 2.5e-7: measured from a, not from the nearest point of the tiny segment.
    QTest::newRow("almost a point") << QPointF(4, 5) << QPointF(1, 1) << QPointF(1, 1.0005) << 5.0;
}

void ContactGeometryTest::pointSegment() {
    QFETCH(QPointF, p);
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(double, distance);
    // The margin is tight enough for the tiny segment: its far end is about 4.9996 away from p, so
    // measuring to the nearest point would miss the expected 5 by 0.0004.
    QVERIFY(std::abs(pointSegmentDistance(p, a, b) - distance) < 1e-12);
}

// The quick test must give the distance's own answer, also at radii an ulp either side of it.
void ContactGeometryTest::withinAnswersAsTheDistance() {
    QRandomGenerator random(7);
    const double inf = std::numeric_limits<double>::infinity();
    const auto check = [&](const QPointF &p, const QPointF &a, const QPointF &b) {
        const double d = pointSegmentDistance(p, a, b);
        // The radii crowd around the distance because a shortcut using squares or bounds could
        // round differently there. The rest are limits: zero, negative, infinite and NaN, the last
        // of which must give false, as d <= NaN does.
        for (const double r : {d, std::nextafter(d, -inf), std::nextafter(d, inf), d * (1.0 - 1e-10), d * (1.0 + 1e-10),
                               0.0, -1.0, kNaN, inf, d * 0.5, d * 2.0 + 1.0}) {
            if (pointSegmentWithin(p, a, b, r) != (d <= r))
                QFAIL(qPrintable(QStringLiteral("p (%1, %2) a (%3, %4) b (%5, %6) radius %7")
                                     .arg(p.x(), 0, 'g', 17)
                                     .arg(p.y(), 0, 'g', 17)
                                     .arg(a.x(), 0, 'g', 17)
                                     .arg(a.y(), 0, 'g', 17)
                                     .arg(b.x(), 0, 'g', 17)
                                     .arg(b.y(), 0, 'g', 17)
                                     .arg(r, 0, 'g', 17)));
        }
    };
    // Centred on zero, so scale 3e4 gives values from -15000 up to 15000. With 2e-3 each offset
    // stays within 0.001, so the squared length of the tiny segments is at most 2e-6 and falls on
    // both sides of the limit.
    const auto coordinate = [&random](double scale) { return (random.generateDouble() - 0.5) * scale; };
    for (const double scale : {1e-3, 1.0, 3e4, 1e9}) {
        for (int i = 0; i < 3000; ++i) {
            const QPointF a(coordinate(scale), coordinate(scale));
            // Every third segment is almost a point (squared length near the 1e-6 at which it counts as one).
            const QPointF b = i % 3 == 0 ? a + QPointF(coordinate(2e-3), coordinate(2e-3))
                                         : QPointF(coordinate(scale), coordinate(scale));
            check(QPointF(coordinate(scale), coordinate(scale)), a, b);
            // Rounding leaves such a point exactly on the segment or a hair off it, so the
            // distances tried here are zero or close to it.
            check(a + (b - a) * random.generateDouble(), a, b); // on the segment
        }
    }
    // The two answers must also agree without finite numbers to work with: a NaN or infinite
    // coordinate, and in the last call finite ones whose squares overflow a double.
    check(QPointF(kNaN, 0), QPointF(0, 0), QPointF(1, 0));
    check(QPointF(inf, 0), QPointF(0, 0), QPointF(1, 0));
    check(QPointF(1e300, 1e300), QPointF(-1e300, 0), QPointF(1, 0));
}

void ContactGeometryTest::keysAndIds() {
    // The separator is the control character U+001F, which keeps kind, layer and object apart in
    // the key.
    QCOMPARE(objectKey(ObjectKind::Trace, QStringLiteral("L1"), QStringLiteral("t1")),
             QStringLiteral("TRACE\u001fL1\u001ft1"));
    QCOMPARE(segmentTerminal(0), QStringLiteral("SEGMENT:0"));
    QCOMPARE(segmentTerminal(12), QStringLiteral("SEGMENT:12"));
    // SHA-256 of "TRACE_TRACE␟L1␟t1␟END␟L1␟t2␟START", first 20 hexadecimal digits.
    QCOMPARE(
        connectionIdFor({QStringLiteral("TRACE_TRACE"), QStringLiteral("L1"), QStringLiteral("t1"),
                         QStringLiteral("END"), QStringLiteral("L1"), QStringLiteral("t2"), QStringLiteral("START")}),
        QStringLiteral("connection_ba88b50a2e6b9ca3ff58"));
    // Ids a user named in another script are digested as UTF-8, like every other.
    const QStringList named = {QStringLiteral("TRACE_PAD"), QStringLiteral("слой"), QStringLiteral("t1"),
                               QStringLiteral("START"), QStringLiteral("площадка✓")};
    // Computes the expected id from the joined parts, keeping 20 of the 64 hexadecimal digits. The
    // literal in the check before it pins the format itself, which a computed value alone would
    // not.
    QCOMPARE(connectionIdFor(named), QStringLiteral("connection_") +
                                         QString::fromLatin1(QCryptographicHash::hash(named.join(QChar(0x1F)).toUtf8(),
                                                                                      QCryptographicHash::Sha256)
                                                                 .toHex()
                                                                 .left(20)));
    // The nine kinds of the file format and the island-to-footprint-pad contacts.
    QCOMPARE(connectionKinds().size(), 10);
    QVERIFY(connectionKinds().contains(ConnectionKind::CopperAreaComponentPad));
}

// Reach is via radius plus half width plus tolerance, 2 + 0.5 + 0 = 2.5 in most rows. An end
// within reach wins over any segment, and START wins over END even when END is nearer: 1.6 against
// 1.4 in the first row. The index is the segment that holds the terminal, so END of a three-point
// trace has index 1.
void ContactGeometryTest::viaTerminal_data() {
    QTest::addColumn<CADTrace>("trace");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("distance");
    using fixtures::trace;
    // Uncalibrated layer, trace width 0.1 mm: half width 0.5 px.
    QTest::newRow("both ends in reach: START")
        << trace("t", {{0, 0}, {3, 0}}) << QPointF(1.6, 0) << 2.0 << 0.0 << "START" << 0 << 1.6;
    QTest::newRow("END") << trace("t", {{0, 0}, {10, 0}, {10, 10}}) << QPointF(10, 12) << 2.0 << 0.0 << "END" << 1
                         << 2.0;
    QTest::newRow("end wins over a nearer segment")
        << trace("t", {{0, 0}, {20, 0}}) << QPointF(2, 1) << 2.0 << 0.0 << "START" << 0 << std::hypot(2.0, 1.0);
    QTest::newRow("first segment passes through")
        << trace("t", {{0, 0}, {20, 0}}) << QPointF(10, 1) << 2.0 << 0.0 << "SEGMENT:0" << 0 << 1.0;
    // The nearest point of both segments is their shared corner (20, 0), a middle point and no
    // end, so neither START nor END applies.
    QTest::newRow("equally near segments: lowest index") << trace("t", {{0, 0}, {20, 0}, {20, 20}}) << QPointF(21, -1)
                                                         << 2.0 << 0.0 << "SEGMENT:0" << 0 << std::sqrt(2.0);
    QTest::newRow("nearest segment") << trace("t", {{0, 5}, {30, 5}, {30, -5}, {60, -5}}) << QPointF(45, -4) << 2.0
                                     << 0.0 << "SEGMENT:2" << 2 << 1.0;
    QTest::newRow("out of reach") << trace("t", {{0, 0}, {20, 0}}) << QPointF(10, 2.6) << 2.0 << 0.0 << "" << -1 << 0.0;
    // The same centre as the row before: 2.6 is beyond 2.5 but within 2.7.
    QTest::newRow("tolerance widens the reach")
        << trace("t", {{0, 0}, {20, 0}}) << QPointF(10, 2.6) << 2.0 << 0.2 << "SEGMENT:0" << 0 << 2.6;
    QTest::newRow("negative tolerance adds nothing")
        << trace("t", {{0, 0}, {20, 0}}) << QPointF(10, 2.4) << 2.0 << -5.0 << "SEGMENT:0" << 0 << 2.4;
    QTest::newRow("NaN tolerance adds nothing")
        << trace("t", {{0, 0}, {20, 0}}) << QPointF(10, 2.6) << 2.0 << kNaN << "" << -1 << 0.0;
    QTest::newRow("NaN radius counts 0") << trace("t", {{0, 0}, {20, 0}}) << QPointF(10, 0.4) << kNaN << 0.0
                                         << "SEGMENT:0" << 0 << 0.4;
    QTest::newRow("one point touches nothing")
        << trace("t", {{0, 0}}) << QPointF(0, 0) << 2.0 << 0.0 << "" << -1 << 0.0;
}

void ContactGeometryTest::viaTerminal() {
    QFETCH(CADTrace, trace);
    QFETCH(QPointF, centre);
    QFETCH(double, radius);
    QFETCH(double, tolerance);
    QFETCH(QString, terminal);
    QFETCH(int, index);
    QFETCH(double, distance);
    const TerminalContact contact = traceViaTerminal(fixtures::cadLayer(QStringLiteral("L1")), trace,
                                                     fixtures::via(QStringLiteral("v"), centre, radius), tolerance);
    // An empty terminal in a row means no contact is expected; such rows also ask for index -1 and
    // distance 0.
    QCOMPARE(contact.found, !terminal.isEmpty());
    QCOMPARE(contact.terminal, terminal);
    QCOMPARE(contact.segmentIndex, index);
    QVERIFY(std::abs(contact.distance - distance) < 1e-9);
}

void ContactGeometryTest::viaTerminalInCalibratedPlane() {
    // 0.1 mm per pixel, trace width 0.1 mm: half width 0.5 px, VIA radius 1, tolerance 0: reach 1.5.
    const CADTrace vertical = fixtures::trace(QStringLiteral("t"), {{0, 0}, {0, 20}});
    // Halving x brings a centre 2.5 px from the vertical trace to 1.25, within the reach of 1.5.
    // Doubling x takes one at 1.0 out to 2.0, beyond it.
    const ProjectImage shrinkX = layerWithMatrix(QTransform(0.5, 0, 0, 1, 0, 0));
    const ProjectImage stretchX = layerWithMatrix(QTransform(2, 0, 0, 1, 0, 0));
    const CADVia farInRaw = fixtures::via(QStringLiteral("v"), QPointF(2.5, 10), 1.0);
    const CADVia nearInRaw = fixtures::via(QStringLiteral("v"), QPointF(1.0, 10), 1.0);

    // The plain layer has the same scale but no matrix, so the opposite answers here and below
    // come from the matrix alone.
    QVERIFY(!traceViaTerminal(fixtures::cadLayer(QStringLiteral("L1"), 0.1), vertical, farInRaw, 0.0).found);
    const TerminalContact mapped = traceViaTerminal(shrinkX, vertical, farInRaw, 0.0);
    QVERIFY(mapped.found);
    QCOMPARE(mapped.terminal, QStringLiteral("SEGMENT:0"));
    // The distance reported is the one in the calibrated plane, not the raw 2.5.
    QCOMPARE(mapped.distance, 1.25);

    QVERIFY(traceViaTerminal(fixtures::cadLayer(QStringLiteral("L1"), 0.1), vertical, nearInRaw, 0.0).found);
    QVERIFY(!traceViaTerminal(stretchX, vertical, nearInRaw, 0.0).found);
}

// Contact is decided at the shape's edge, but the distance runs from the terminal to the shape's
// centre: a start at (10.4, 5) is 0.4 outside the edge, within the half width, and reports 5.4.
void ContactGeometryTest::shapeTerminal_data() {
    QTest::addColumn<CADTrace>("trace");
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("distance");
    using fixtures::trace;
    // Against the square (0, 0)-(10, 10), centre (5, 5); half width 0.5 px, tolerance 0.
    QTest::newRow("start inside") << trace("t", {{5, 5}, {30, 5}}) << "START" << 0 << 0.0;
    QTest::newRow("end inside") << trace("t", {{30, 5}, {20, 5}, {8, 5}}) << "END" << 1 << 3.0;
    QTest::newRow("start within reach of the edge") << trace("t", {{10.4, 5}, {30, 5}}) << "START" << 0 << 5.4;
    QTest::newRow("start just out of reach") << trace("t", {{10.6, 5}, {30, 5}}) << "" << -1 << 0.0;
    QTest::newRow("crossing with both ends outside") << trace("t", {{-10, 5}, {20, 5}}) << "SEGMENT:0" << 0 << 0.0;
    // The runs at y = 2 and y = 6 both cross the square, 3 and 1 from its centre, so the later one
    // wins; the upright run at x = 20 does not touch.
    QTest::newRow("crossing segment nearest the centre")
        << trace("t", {{-10, 2}, {20, 2}, {20, 6}, {-10, 6}}) << "SEGMENT:2" << 2 << 1.0;
    QTest::newRow("far away") << trace("t", {{100, 100}, {200, 100}}) << "" << -1 << 0.0;
    QTest::newRow("one point") << trace("t", {{5, 5}}) << "" << -1 << 0.0;
}

void ContactGeometryTest::shapeTerminal() {
    QFETCH(CADTrace, trace);
    QFETCH(QString, terminal);
    QFETCH(int, index);
    QFETCH(double, distance);
    const ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    const TerminalContact contact = traceShapeTerminal(layer, trace, square(0, 0, 10), 0.0);
    QCOMPARE(contact.terminal, terminal);
    QCOMPARE(contact.found, !terminal.isEmpty());
    QCOMPARE(contact.segmentIndex, index);
    QVERIFY2(std::abs(contact.distance - distance) < 1e-9, qPrintable(QString::number(contact.distance)));

    // An empty path has no copper to reach, so even a wide tolerance finds nothing.
    QVERIFY(!traceShapeTerminal(layer, trace, QPainterPath(), 5.0).found);
}

void ContactGeometryTest::grownShapeUnitesSmallOrCurvedShapes() {
    // Grown by 1, the square spans -1 to 11. An empty stroke means the growth is already part of
    // the path, so asking the path alone is enough; the points at 10.9 and 11.1 lie on either side
    // of the new edge.
    const ContactShape rect = buildContactShape(square(0, 0, 10), 1.0);
    QVERIFY(rect.stroke.isEmpty());
    QVERIFY(rect.path.contains(QPointF(10.9, 5)));
    QVERIFY(!rect.path.contains(QPointF(11.1, 5)));
    QVERIFY(std::abs(rect.bounds.left() + 1.0) < 1e-6 && std::abs(rect.bounds.right() - 11.0) < 1e-6);

    // 300 straight edges and one curve: still united.
    QPainterPath curved = polygonCircle(QPointF(0, 0), 50, 300);
    curved.moveTo(200, 0);
    curved.cubicTo(210, 10, 220, 10, 230, 0);
    curved.closeSubpath();
    // Makes sure the shape is past the size at which straight-edged outlines are kept apart;
    // otherwise the next check would pass through its small size, not its curve.
    QVERIFY(curved.elementCount() > 256);
    QVERIFY(buildContactShape(curved, 1.0).stroke.isEmpty());

    // With nothing to grow by, the path comes back as it was, with no outline to test beside it.
    const ContactShape unchanged = buildContactShape(square(0, 0, 10), 0.0);
    QCOMPARE(unchanged.path, square(0, 0, 10));
    QVERIFY(unchanged.stroke.isEmpty());
    QVERIFY(buildContactShape(QPainterPath(), 2.0).path.isEmpty());
}

void ContactGeometryTest::largePolygonKeepsOutlineApartWithTheSameAnswer() {
    const QPainterPath circle = polygonCircle(QPointF(100, 100), 40, 400);
    QVERIFY(circle.elementCount() > 256);
    const ContactShape apart = buildContactShape(circle, 2.0);
    QVERIFY(!apart.stroke.isEmpty());
    QCOMPARE(apart.path, circle);
    // The union is the slow reference: a point is in it when it is in the circle or in the stroke,
    // which is what the separate pair must answer.
    const QPainterPath united = circle.united(apart.stroke);
    // The circle has vertices straight left and straight down, so its extremes are exact: 100 - 40
    // - 2 = 58 and 100 + 40 + 2 = 142.
    QVERIFY(std::abs(apart.bounds.left() - 58.0) < 1e-3 && std::abs(apart.bounds.bottom() - 142.0) < 1e-3);
    for (int k = 0; k < 72; ++k) {
        const double a = 2.0 * M_PI * k / 72.0;
        // The grown edge is at about 42. The radii cover the centre, both sides of the original
        // edge at 40, a point inside the growth at 41.5, one just past it at 43 and one far out.
        for (const double r : {0.0, 20.0, 39.0, 41.5, 43.0, 60.0}) {
            const QPointF p(100 + r * std::cos(a), 100 + r * std::sin(a));
            QCOMPARE(apart.contains(p), united.contains(p));
        }
    }
    // The terminal search gives the same answer as with the united shape.
    const ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    // Reach is half width 0.5 plus tolerance 1. This start is 1.2 from the vertex at (140, 100)
    // and touches; the one below is 2.0 away and does not.
    const CADTrace touching = fixtures::trace(QStringLiteral("t"), {{141.2, 100}, {200, 100}});
    QCOMPARE(traceShapeTerminal(layer, touching, circle, 1.0).terminal, QStringLiteral("START"));
    const CADTrace away = fixtures::trace(QStringLiteral("t"), {{142.0, 100}, {200, 100}});
    QVERIFY(!traceShapeTerminal(layer, away, circle, 1.0).found);
}

void ContactGeometryTest::padTerminalFollowsTheCalibratedOutline() {
    // 2 x 2 mm at 0.1 mm per pixel; the matrix halves x, so in raw pixels the pad spans x 80..120.
    const ProjectImage layer = layerWithMatrix(QTransform(0.5, 0, 0, 1, 0, 0));
    CADPad pad = fixtures::pad(QStringLiteral("p"), QRect(90, 90, 20, 20));
    pad.width_mm = 2.0;
    pad.height_mm = 2.0;
    // The start at x = 118 is outside the raw rectangle, which ends near 110, and inside the
    // calibrated outline. It would fail if the rectangle were used for the contact.
    const TerminalContact inside =
        tracePadTerminal(layer, fixtures::trace(QStringLiteral("t"), {{118, 100}, {160, 100}}), pad, 0.0);
    QCOMPARE(inside.terminal, QStringLiteral("START"));
    // 5 raw pixels past the edge are 2.5 in the calibrated plane, still more than the half width
    // of 0.5.
    QVERIFY(!tracePadTerminal(layer, fixtures::trace(QStringLiteral("t"), {{125, 100}, {160, 100}}), pad, 0.0).found);
    const TerminalContact crossing =
        tracePadTerminal(layer, fixtures::trace(QStringLiteral("t"), {{100, 50}, {100, 150}}), pad, 0.0);
    QCOMPARE(crossing.terminal, QStringLiteral("SEGMENT:0"));
}

// `reused` tells whether the edited shape should take over the earlier index. That is a matter of
// cost alone: the answers must match a fresh shape in both cases.
void ContactGeometryTest::editedShapeAnswersAsOneMadeAnew_data() {
    QTest::addColumn<QPainterPath>("before");
    QTest::addColumn<QPainterPath>("after");
    QTest::addColumn<bool>("reused");
    const QPainterPath whole = plane(0.0, {}, {});
    QTest::newRow("a cut-out gone") << whole << plane(0.0, {17}, {}) << true;
    // (71, 69) is midway between four cut-outs, so the new ring touches none of them.
    QTest::newRow("a cut-out added") << whole << plane(0.0, {}, {QPointF(71.0, 69.0)}) << true;
    QTest::newRow("a cut-out moved") << whole << plane(0.0, {52}, {QPointF(455.0, 250.0)}) << true;
    // The centre is about 8 from that of cut-out 0, so the rings cross and their overlap turns
    // back into copper. Removing or adding one ring must not disturb how the other is counted.
    QTest::newRow("a cut-out added over another") << whole << plane(0.0, {}, {QPointF(47.0, 44.0)}) << true;
    // The outline's ring changes at the edge of the plane: the edited ring replaces the whole outline.
    QTest::newRow("a notch in the outline") << whole << plane(30.0, {}, {}) << true;
    // Cut-out 7 is centred at (474, 40) and spans y 28 to 52, where a notch 30 deep would run into
    // it. Its replacement starts at y = 36, clear of the notch.
    QTest::newRow("a notch and a cut-out at it") << whole << plane(30.0, {7}, {QPointF(500.0, 45.0)}) << true;
    // Most rings change: the index is built anew.
    QList<int> most;
    // 100 of the 120 cut-outs go.
    for (int k = 0; k < 100; ++k)
        most.append(k);
    QTest::newRow("most cut-outs gone") << whole << plane(0.0, most, {}) << false;
}

void ContactGeometryTest::editedShapeAnswersAsOneMadeAnew() {
    QFETCH(QPainterPath, before);
    QFETCH(QPainterPath, after);
    QFETCH(bool, reused);
    ShapeContactTarget earlier(before);
    ShapeContactTarget edited(after, &earlier);
    ShapeContactTarget fresh(after);
    QCOMPARE(edited.reusesIndexOf(earlier), reused);
    compareAnswers(edited, fresh);
    // Edited once more, from the edited shape: the answers of the shape before the first edit.
    ShapeContactTarget undone(before, &edited);
    ShapeContactTarget again(before);
    // Asked of the first shape, not of `edited`, so the index must have been handed on through two
    // edits. In the row without reuse the way back changes as many rings and is built anew too.
    QCOMPARE(undone.reusesIndexOf(earlier), reused);
    compareAnswers(undone, again);
}

void ContactGeometryTest::capsuleAnswersAsThePlainTests() {
    // Segments over the plane and its cut-outs, inside, outside, across edges and wholly inside a cut-out.
    const QPainterPath shape = plane(30.0, {17}, {QPointF(455.0, 250.0)});
    // Uses a shape with a notch, one cut-out gone and one added, so the indexed answers are not
    // checked on a regular grid alone.
    ShapeContactTarget target(shape);
    QVERIFY(target.isIndexed());
    QRandomGenerator random(67);
    int touching = 0;
    for (int i = 0; i < 4000; ++i) {
        const QPointF a(random.bounded(1040.0) - 20.0, random.bounded(540.0) - 20.0);
        // A cut-out is 24 across. Segments up to 12 long can lie wholly inside one, where neither
        // end is in copper; every third may be up to 60 long and so span a hole or several edges.
        const double length = random.bounded(i % 3 == 0 ? 60.0 : 12.0);
        const double angle = random.bounded(2.0 * M_PI);
        const QPointF b = a + length * QPointF(std::cos(angle), std::sin(angle));
        const double radius = 0.0005 + random.bounded(4.0);
        const bool expected = plainCapsuleTouches(shape, a, b, radius);
        QCOMPARE(target.capsuleTouches(a, b, radius), expected);
        touching += expected ? 1 : 0;
    }
    // Guards the sample itself: if nearly all or hardly any segments touched, agreement would say
    // little about the other answer.
    QVERIFY2(touching > 500 && touching < 3900, qPrintable(QString::number(touching)));
}

void ContactGeometryTest::curvedShapeSkipsOnlySegmentsThatMissIt_data() {
    QTest::addColumn<QString>("shape");
    for (const char *name : {"rounded rectangle", "small circle", "rotated oval", "concave curve"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void ContactGeometryTest::curvedShapeSkipsOnlySegmentsThatMissIt() {
    // Whatever the hull test skips, the stroke of the segment misses the shape and neither end lies in it; and it
    // does skip segments that pass near the shape.
    QFETCH(QString, shape);
    const QPainterPath path = curvedShape(shape);
    ShapeContactTarget target(path);
    // The hull shortcut is meant for shapes without an index, so the test first makes sure that it
    // has one of those.
    QVERIFY(!target.isIndexed());
    QRandomGenerator random(68);
    int skipped = 0, near = 0;
    for (int i = 0; i < 3000; ++i) {
        const QPointF a(random.bounded(70.0) - 5.0, random.bounded(70.0) - 5.0);
        const double angle = random.bounded(2.0 * M_PI);
        const QPointF b = a + random.bounded(20.0) * QPointF(std::cos(angle), std::sin(angle));
        // Every tenth segment gets the smallest half width, which gives a stroke exactly at the
        // 0.001 minimum set below.
        const double half = i % 10 == 0 ? 0.0005 : random.bounded(3.0) + 0.0005;
        // The hull is asked with a fifth more than the half width: for half 2 it must be clear by
        // 2.4 while the stroke reaches about 2. A false answer promises nothing, as the segment
        // may still miss the shape, so it is passed over.
        if (!target.farFromHull(a, b, 1.2 * half))
            continue;
        ++skipped;
        QPainterPath segment;
        segment.moveTo(a);
        segment.lineTo(b);
        QPainterPathStroker stroker;
        stroker.setWidth(std::max(2.0 * half, 0.001));
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        const QPainterPath stroke = stroker.createStroke(segment);
        // Checks the promise against the full path test. The ends are asked about separately, as a
        // terminal search would, so a skip can never hide an end lying in the copper.
        QVERIFY2(
            !stroke.intersects(path) && !path.contains(a) && !path.contains(b),
            qPrintable(QStringLiteral("%1,%2 %3,%4 half %5").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y()).arg(half)));
        // Counts skipped segments whose box overlaps the shape's box. A plain box test could not
        // have dismissed these, so they show that the hull adds something.
        near += stroke.boundingRect().intersects(path.boundingRect()) ? 1 : 0;
    }
    // Without these two floors, a hull test that skipped nothing would pass with no segment
    // checked at all.
    QVERIFY(skipped > 300);
    QVERIFY(near > 20);
    // A segment wholly inside the shape, or across it, is never skipped.
    const QPointF centre = path.boundingRect().center();
    QVERIFY(!target.farFromHull(centre, centre + QPointF(0.1, 0.1), 0.5));
    // Both ends are about 100 px from the centre and well clear of the hull, so measuring the ends
    // alone would wrongly skip this segment.
    QVERIFY(!target.farFromHull(centre - QPointF(100, 0), centre + QPointF(100, 0), 0.5));
}

// Painter paths and strokers work without a window system, so a core application is enough. The
// moc file is included below because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(ContactGeometryTest)
#include "test_electrical_contactgeometry.moc"
