/*
 * Tests the rules for turning Board Outline traces into closed contours, and for deciding whether
 * a VIA or a TRACE stays on board material. Helpers build traces, layers and a one-to-one
 * coordinate system; the builder under test is then compared with plainBuild, which applies the
 * same rules by brute force and must give the same contours and the same error text. TRACE checks
 * are held against plainTraceCheck in the same way, while VIA checks compare a free function with
 * BoardOutlineMaterial. Small tables fix the exact messages and tolerances. The last test repeats
 * the comparison on a generated outline of 20000 vertices and on three broken variants of it.
 */
#include "boardoutlinecontours.h"
#include "boardoutlinematerial.h"
#include "outlinesegmentgeometry.h"
#include "projectimage.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Gerber;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills both point lists: precise_points keep the fractions, points holds the same vertices
// rounded to whole pixels. Tests that edit precise_points afterwards leave the rounded list as it
// was.
CADTrace makeTrace(const QString &id, const QList<QPointF> &points) {
    CADTrace trace;
    trace.id = id;
    trace.precise_points = points;
    for (const QPointF &p : points)
        trace.points.append(p.toPoint());
    return trace;
}

// The first corner is repeated at the end, so a box has five points and four edges and closes
// exactly.
QList<QPointF> box(double x0, double y0, double x1, double y1) {
    return {QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1), QPointF(x0, y0)};
}

// Needs at least one point, because the first one is copied to the end.
QList<QPointF> closedPolygon(const QList<QPointF> &open) {
    QList<QPointF> closed = open;
    closed.append(open.first());
    return closed;
}

ProjectImage outlineLayer(const QList<CADTrace> &traces) {
    ProjectImage layer;
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    layer.setGerberLayerSide(QStringLiteral("BOARD"));
    layer.setTraces(traces);
    return layer;
}

// One pixel is one millimetre, Y downwards: contours come out in the coordinates they were drawn in.
BoardCoordinateSystem unitSystem() {
    BoardCoordinateSystem system;
    system.calibrationScale = 1.0;
    // The size must be positive, since the builder rejects a board without width or height before
    // it yields contours. 1000 by 1000 also covers the generated large outline, which stays within
    // 423 of its centre at (500, 500).
    system.boardSize = QSizeF(1000.0, 1000.0);
    return system;
}

// The outline rules written as the plain loops over every pair, as a reference for the indexed build.
BoardOutlineContours plainBuild(const QList<CADTrace> &traces, QString *error) {
    const BoardCoordinateSystem system = unitSystem();
    // Cleared first, so that success leaves an empty text whatever the caller passed in.
    error->clear();
    QList<OutlineContour> contours;
    // Every rule leaves through here: the first one broken sets the text and ends the build with
    // an empty result. The order of the checks below therefore decides which message wins, and it
    // must match the indexed builder.
    const auto fail = [&](const QString &text) {
        *error = text;
        return BoardOutlineContours();
    };
    for (const CADTrace &trace : traces) {
        const QString prefix = QStringLiteral("Board Outline trace '") + trace.id;
        if (trace.unfinished)
            return fail(prefix + QStringLiteral("' is unfinished."));
        const QPolygonF polygon = tracePolygon(trace);
        // Three corners plus the repeated first one make four points. An open triangle stops here,
        // while an open rectangle has four points and gets as far as the closure check. Later code
        // can rely on a non-empty list for first() and last().
        if (polygon.size() < 4)
            return fail(prefix + QStringLiteral("' needs a closed path with at least three edges."));
        QList<QPointF> p;
        for (const QPointF &pixel : polygon) {
            // A point that has no board position, such as one with a NaN coordinate, ends the
            // build before any distance is computed from it.
            const std::optional<QPointF> mapped = system.toBoard(pixel);
            if (!mapped)
                return fail(QStringLiteral("Cannot transform Board Outline trace '") + trace.id + QStringLiteral("'."));
            p.append(*mapped);
        }
        if (QLineF(p.first(), p.last()).length() > 1e-7)
            return fail(prefix + QStringLiteral("' is not closed."));
        // Snaps the end onto the start, so a gap within the tolerance disappears: a last point of
        // (0, 5e-8) becomes (0, 0) and the stored contour closes exactly.
        p.last() = p.first();
        // The number of edges, which is also the number of distinct vertices: a box has five
        // points and n is 4.
        const qsizetype n = p.size() - 1;
        double s = 0.0;
        for (qsizetype i = 0; i < n; ++i) {
            // Written as a negated comparison, so a NaN length would fail as well.
            if (!(QLineF(p.at(i), p.at(i + 1)).length() > 1e-7))
                return fail(prefix + QStringLiteral("' has a zero-length edge."));
            // The path turns back when the vertex after an edge lies on that edge. The modulo
            // skips the repeated closing point: for the last edge, i = n - 1, the next vertex is
            // p[1]. In (0,0), (10,0), (5,0) the third point lies on the first edge, so the trace
            // is refused.
            if (pointOnSegment(p.at(i), p.at(i + 1), p.at((i + 2) % n)))
                return fail(prefix + QStringLiteral("' doubles back along an edge."));
            // Shoelace sum, twice the signed area. The direction of drawing only changes the sign,
            // which the check below drops.
            s += p.at(i).x() * p.at(i + 1).y() - p.at(i).y() * p.at(i + 1).x();
        }
        if (std::abs(s) <= 1e-7)
            return fail(prefix + QStringLiteral("' has zero area."));
        for (qsizetype j = 0; j < n; ++j) {
            // Neighbouring edges share a vertex and would always count as meeting, so the search
            // starts two edges further on.
            for (qsizetype k = j + 2; k < n; ++k) {
                // The first and the last edge are neighbours too, through the closing point. For a
                // square this leaves just the pairs (0, 2) and (1, 3).
                if (j == 0 && k == n - 1)
                    continue;
                if (segmentsIntersect(p.at(j), p.at(j + 1), p.at(k), p.at(k + 1)))
                    return fail(prefix + QStringLiteral("' crosses itself."));
            }
        }
        // Earlier contours form the outer loop, so the message names the earliest listed contour
        // that is met, not the one met first along the new trace. Swapping the two loops would
        // change the name whenever a trace meets several contours.
        for (const OutlineContour &earlier : contours) {
            for (qsizetype i = 0; i < n; ++i) {
                for (qsizetype k = 0; k + 1 < earlier.points.size(); ++k) {
                    if (segmentsIntersect(p.at(i), p.at(i + 1), earlier.points.at(k), earlier.points.at(k + 1)))
                        return fail(QStringLiteral("Board Outline traces '") + trace.id + QStringLiteral("' and '") +
                                    earlier.traceId + QStringLiteral("' cross or touch."));
                }
            }
        }
        // Added only after every check on this trace has passed, so later traces are compared with
        // accepted contours only.
        contours.append(OutlineContour{trace.id, p});
    }
    if (contours.isEmpty())
        return fail(QStringLiteral("Board Outline has no closed traces."));
    // Counts the contours that lie inside no other one. Contours that cross or touch were refused
    // above, so a single vertex tells whether the whole contour is inside another. An island in a
    // cutout counts as nested, two separate squares give 2, and the order of the traces does not
    // matter.
    int topLevel = 0;
    for (const OutlineContour &contour : contours) {
        bool nested = false;
        for (const OutlineContour &other : contours) {
            // Comparing addresses leaves the contour itself out of the test.
            if (&other != &contour && pointInPolygon(other.points, contour.points.first()))
                nested = true;
        }
        if (!nested)
            ++topLevel;
    }
    if (topLevel != 1)
        return fail(
            QStringLiteral("Board Outline needs exactly one outer closed trace; other traces must be nested cutouts."));
    return contours;
}

// Reference for the TRACE check, trying every centerline segment against every outline edge.
// `required` is the smallest distance allowed between centerline and edge. Bad input is reported
// first, then vertices off the material, then distance.
bool plainTraceCheck(const QList<OutlineContour> &contours, const QPolygonF &line, double required, QString *error) {
    error->clear();
    if (line.size() < 2 || !std::isfinite(required) || required < 0.0) {
        *error = QStringLiteral("Invalid TRACE centerline or width.");
        return false;
    }
    // Both rules are applied to one vertex before the next, so the first bad vertex along the line
    // decides the message.
    for (const QPointF &p : line) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            *error = QStringLiteral("Invalid TRACE coordinate.");
            return false;
        }
        // Parity gives the material: inside the outer contour alone is true, inside a cutout as
        // well is false, and inside an island in that cutout is true again.
        bool inside = false;
        for (const OutlineContour &c : contours)
            inside ^= pointInPolygon(c.points, p);
        if (!inside) {
            *error = QStringLiteral("TRACE centerline leaves board material or enters a cutout.");
            return false;
        }
    }
    // Infinity lets the first edge measured set both distance and name. Some contour exists by
    // now, because without one no vertex would have counted as inside.
    double nearest = std::numeric_limits<double>::infinity();
    QString id;
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        for (const OutlineContour &c : contours) {
            for (qsizetype k = 0; k + 1 < c.points.size(); ++k) {
                const double d = segmentSegmentDistance(line.at(i), line.at(i + 1), c.points.at(k), c.points.at(k + 1));
                // The strict comparison keeps the earlier contour on a tie. A line at x = 20 is 20
                // from the outer edge at 0 and 20 from the cutout edge at 40, and the outer
                // contour is named.
                if (d < nearest) {
                    nearest = d;
                    id = c.traceId;
                }
            }
        }
    }
    // The tolerance lets a line pass when it lies exactly at the required distance, despite
    // rounding.
    if (required <= nearest + 1e-7)
        return true;
    *error =
        QStringLiteral("TRACE copper crosses or approaches Board Outline '%1' (edge distance %2 mm, required %3 mm).")
            .arg(id, QString::number(nearest, 'f', 4), QString::number(required, 'f', 4));
    return false;
}

// The phase is in radians and turns the first corner away from the positive x axis. The result has
// corners + 1 points, because it is closed.
QList<QPointF> regularPolygon(const QPointF &center, double radius, int corners, double phase) {
    QList<QPointF> points;
    for (int i = 0; i < corners; ++i) {
        const double a = phase + 2.0 * M_PI * i / corners;
        points.append(center + QPointF(std::cos(a), std::sin(a)) * radius);
    }
    return closedPolygon(points);
}

// A wavy outer contour with cutouts, one of them holding an island.
QList<CADTrace> largeOutline(int vertices) {
    QList<QPointF> outer;
    for (int i = 0; i < vertices; ++i) {
        const double a = 2.0 * M_PI * i / vertices;
        // The radius stays between 377 and 423. The slow wave bends the outline and the fast one
        // roughens it, so edges run in many directions.
        const double r = 400.0 + 20.0 * std::sin(37.0 * a) + 3.0 * std::sin(1501.0 * a);
        outer.append(QPointF(500.0 + r * std::cos(a), 500.0 + r * std::sin(a)));
    }
    QList<CADTrace> traces{makeTrace(QStringLiteral("outer"), closedPolygon(outer))};
    int n = 0;
    for (int gx = -5; gx <= 5; ++gx) {
        for (int gy = -5; gy <= 5; ++gy) {
            const QPointF c(500.0 + gx * 50.0, 500.0 + gy * 50.0);
            // Cutouts reach at most 315 from the centre, clear of the outer contour at 377. Grid
            // corners such as (5, 5), about 354 away, are dropped, and the middle is kept free for
            // the window and its island. Cutouts of radius 15 on a grid of 50 do not meet each
            // other.
            if (QLineF(c, QPointF(500.0, 500.0)).length() > 300.0 || (gx == 0 && gy == 0))
                continue;
            ++n;
            // The phase grows with the number, so the cutouts are turned differently and do not
            // repeat the same edge directions.
            traces.append(makeTrace(QStringLiteral("cut_%1").arg(n), regularPolygon(c, 15.0, 40, 0.1 * n)));
        }
    }
    // The window's edge at 530 stays 5 short of the nearest cutouts, which begin at 535. The
    // island of radius 12 lies inside it and is material again.
    traces.append(makeTrace(QStringLiteral("window"), box(470.0, 470.0, 530.0, 530.0)));
    traces.append(makeTrace(QStringLiteral("island"), regularPolygon(QPointF(500.0, 500.0), 12.0, 64, 0.0)));
    return traces;
}

} // namespace

// QtTest runs the private slots as tests and takes the rows for a slot from the one with the same
// name plus _data.
class TestBoardOutlineContours : public QObject {
    Q_OBJECT

private slots:
    void build_data();
    void build();
    void buildMapsThroughCoordinateSystem();
    void closureWithinTolerance();
    void firstFailureInTraceOrder();
    void viaInsideBoard_data();
    void viaInsideBoard();
    void traceInsideBoard_data();
    void traceInsideBoard();
    void segmentPredicates();
    void largeOutlineMatchesPlainLoops();
};

// An empty error marks a valid outline. The contour count is read only when a result exists, so
// failing rows carry 0.
void TestBoardOutlineContours::build_data() {
    QTest::addColumn<QList<CADTrace>>("traces");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("contours");

    const CADTrace outer = makeTrace("outer", box(0, 0, 100, 100));
    QTest::newRow("square") << QList<CADTrace>{outer} << QString() << 1;
    QTest::newRow("no traces") << QList<CADTrace>{} << "Board Outline has no closed traces." << 0;

    CADTrace unfinished = outer;
    unfinished.unfinished = true;
    QTest::newRow("unfinished") << QList<CADTrace>{unfinished} << "Board Outline trace 'outer' is unfinished." << 0;
    QTest::newRow("triangle without closure")
        << QList<CADTrace>{makeTrace("t", {QPointF(0, 0), QPointF(10, 0), QPointF(0, 10)})}
        << "Board Outline trace 't' needs a closed path with at least three edges." << 0;
    QTest::newRow("rectangle without closure")
        << QList<CADTrace>{makeTrace("r", {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)})}
        << "Board Outline trace 'r' is not closed." << 0;
    QTest::newRow("NaN point") << QList<CADTrace>{makeTrace(
                                      "n", {QPointF(0, 0), QPointF(kNaN, 0), QPointF(10, 10), QPointF(0, 0)})}
                               << "Cannot transform Board Outline trace 'n'." << 0;
    QTest::newRow("zero-length first edge")
        << QList<CADTrace>{makeTrace("z",
                                     {QPointF(0, 0), QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 0)})}
        << "Board Outline trace 'z' has a zero-length edge." << 0;
    // A repeated vertex later on is met first as the end of the previous edge turning back.
    QTest::newRow("repeated vertex") << QList<CADTrace>{makeTrace("z", {QPointF(0, 0), QPointF(10, 0), QPointF(10, 0),
                                                                        QPointF(10, 10), QPointF(0, 0)})}
                                     << "Board Outline trace 'z' doubles back along an edge." << 0;
    // Going straight on is allowed: (10,0) lies beyond the edge from (0,0) to (5,0), not on it.
    QTest::newRow("collinear vertex") << QList<CADTrace>{makeTrace("c",
                                                                   {QPointF(0, 0), QPointF(5, 0), QPointF(10, 0),
                                                                    QPointF(10, 10), QPointF(0, 10), QPointF(0, 0)})}
                                      << QString() << 1;
    QTest::newRow("doubles back") << QList<CADTrace>{makeTrace("d", {QPointF(0, 0), QPointF(10, 0), QPointF(5, 0),
                                                                     QPointF(5, 10), QPointF(0, 0)})}
                                  << "Board Outline trace 'd' doubles back along an edge." << 0;
    // The two halves run in opposite directions and cancel: the shoelace terms are 0, -100, 100
    // and 0. The area check comes before the crossing check, so that is the message.
    QTest::newRow("symmetric bow-tie has zero area")
        << QList<CADTrace>{makeTrace("b",
                                     {QPointF(0, 0), QPointF(10, 10), QPointF(10, 0), QPointF(0, 10), QPointF(0, 0)})}
        << "Board Outline trace 'b' has zero area." << 0;
    // With the last corner at (0,4) the sum is -60, so the area check passes and the crossing is
    // what gets reported.
    QTest::newRow("bow-tie crosses itself")
        << QList<CADTrace>{makeTrace("b",
                                     {QPointF(0, 0), QPointF(10, 10), QPointF(10, 0), QPointF(0, 4), QPointF(0, 0)})}
        << "Board Outline trace 'b' crosses itself." << 0;
    // The fourth vertex is 5e-9 away from the first edge, within the tolerance of 1e-7, and so
    // counts as touching it.
    QTest::newRow("vertex touching a far edge")
        << QList<CADTrace>{makeTrace("v", {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(5, 0.000000005),
                                           QPointF(0, 10), QPointF(0, 0)})}
        << "Board Outline trace 'v' crosses itself." << 0;

    const CADTrace cutout = makeTrace("cut", box(40, 40, 60, 60));
    QTest::newRow("outer with cutout") << QList<CADTrace>{outer, cutout} << QString() << 2;
    // The contours keep the order of the traces; the outer one is not moved to the front.
    QTest::newRow("cutout listed first") << QList<CADTrace>{cutout, outer} << QString() << 2;
    QTest::newRow("island inside cutout")
        << QList<CADTrace>{outer, cutout, makeTrace("island", box(45, 45, 55, 55))} << QString() << 3;
    // Only the vertex (50,0) lies on the outer edge. Touching is refused just like crossing.
    QTest::newRow("cutout touching the outer edge")
        << QList<CADTrace>{outer, makeTrace("touch", {QPointF(20, 20), QPointF(50, 0), QPointF(80, 20), QPointF(50, 50),
                                                      QPointF(20, 20)})}
        << "Board Outline traces 'touch' and 'outer' cross or touch." << 0;
    QTest::newRow("two disjoint squares")
        << QList<CADTrace>{outer, makeTrace("other", box(200, 0, 300, 100))}
        << "Board Outline needs exactly one outer closed trace; other traces must be nested cutouts." << 0;
}

void TestBoardOutlineContours::build() {
    QFETCH(QList<CADTrace>, traces);
    QFETCH(QString, error);
    QFETCH(int, contours);
    // Preset text shows that a successful build clears the error rather than leaving it alone.
    QString actual = QStringLiteral("stale");
    const BoardOutlineContours result = buildBoardOutlineContours(outlineLayer(traces), unitSystem(), &actual);
    QCOMPARE(actual, error);
    QCOMPARE(result.has_value(), error.isEmpty());
    if (result) {
        QCOMPARE(result->size(), qsizetype(contours));
        for (qsizetype i = 0; i < result->size(); ++i) {
            QCOMPARE(result->at(i).traceId, traces.at(i).id);
            // The points can be compared unchanged because the coordinate system is one to one and
            // the valid rows close exactly, with nothing to snap.
            QCOMPARE(result->at(i).points, QList<QPointF>(tracePolygon(traces.at(i)).toList()));
        }
    }
    QString reference;
    // Compares the optional results as a whole, so both must be empty for a failing row.
    QCOMPARE(plainBuild(traces, &reference), result);
    QCOMPARE(reference, error);
}

void TestBoardOutlineContours::buildMapsThroughCoordinateSystem() {
    BoardCoordinateSystem system = unitSystem();
    // Half a millimetre per pixel from origin (10, 20): the corner (110, 220) becomes (100 * 0.5,
    // 200 * 0.5) = (50, 100).
    system.calibrationScale = 0.5;
    system.imageOrigin = QPointF(10.0, 20.0);
    const ProjectImage layer = outlineLayer({makeTrace("outer", box(10, 20, 110, 220))});
    const BoardOutlineContours contours = buildBoardOutlineContours(layer, system);
    QVERIFY(contours);
    QCOMPARE(contours->first().points, box(0, 0, 50, 100));

    system.boardSize = QSizeF(0.0, 1.0);
    QString error;
    QVERIFY(!buildBoardOutlineContours(layer, system, &error));
    QCOMPARE(error, QStringLiteral("The board width and height must be greater than zero."));
}

void TestBoardOutlineContours::closureWithinTolerance() {
    QList<QPointF> points = box(0, 0, 10, 10);
    // Half the tolerance of 1e-7, so the outline counts as closed and its last point is snapped to
    // the first. The gap of 2e-7 further down is twice the tolerance and fails.
    points.last() = QPointF(0.0, 5e-8);
    QString error;
    const BoardOutlineContours contours =
        buildBoardOutlineContours(outlineLayer({makeTrace("a", points)}), unitSystem(), &error);
    QVERIFY2(contours, qPrintable(error));
    QCOMPARE(contours->first().points.last(), QPointF(0.0, 0.0));

    points.last() = QPointF(0.0, 2e-7);
    QVERIFY(!buildBoardOutlineContours(outlineLayer({makeTrace("a", points)}), unitSystem(), &error));
    QCOMPARE(error, QStringLiteral("Board Outline trace 'a' is not closed."));
}

// All checks on one trace come before the next trace is looked at, so swapping two bad traces
// swaps the message.
void TestBoardOutlineContours::firstFailureInTraceOrder() {
    const CADTrace outer = makeTrace("outer", box(0, 0, 100, 100));
    const CADTrace crossing = makeTrace("crossing", box(90, 40, 120, 60));
    CADTrace unfinished = makeTrace("unfinished", box(10, 10, 20, 20));
    unfinished.unfinished = true;
    QString error;
    QVERIFY(!buildBoardOutlineContours(outlineLayer({outer, crossing, unfinished}), unitSystem(), &error));
    QCOMPARE(error, QStringLiteral("Board Outline traces 'crossing' and 'outer' cross or touch."));
    QVERIFY(!buildBoardOutlineContours(outlineLayer({outer, unfinished, crossing}), unitSystem(), &error));
    QCOMPARE(error, QStringLiteral("Board Outline trace 'unfinished' is unfinished."));

    // The earliest contour that is met is named, although a later one is met first along the edges.
    const CADTrace inner = makeTrace("inner", box(30, 30, 70, 70));
    // Its first edge runs from (50,50) to (50,110) and leaves the inner contour at y = 70 before
    // it reaches the outer one at y = 100.
    const CADTrace both =
        makeTrace("both", {QPointF(50, 50), QPointF(50, 110), QPointF(60, 110), QPointF(60, 50), QPointF(50, 50)});
    QVERIFY(!buildBoardOutlineContours(outlineLayer({outer, inner, both}), unitSystem(), &error));
    QCOMPARE(error, QStringLiteral("Board Outline traces 'both' and 'outer' cross or touch."));
}

void TestBoardOutlineContours::viaInsideBoard_data() {
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<double>("radius");
    QTest::addColumn<QString>("error");

    QTest::newRow("radius equals edge distance") << QPointF(2, 2) << 2.0 << QString();
    // The excess of 1e-6 is above the tolerance of 1e-7 but vanishes in the four printed decimals,
    // so both numbers read 2.0000.
    QTest::newRow("radius just above edge distance")
        << QPointF(2, 2) << 2.000001
        << "VIA copper/hole is outside board material or crosses Board Outline 'outer' (edge distance 2.0000 mm, "
           "radius 2.0000 mm).";
    // Even a radius of 0 fails here: the centre itself has to be on material, whatever the
    // distance to the edge.
    QTest::newRow("inside cutout with radius 0")
        << QPointF(42, 50) << 0.0
        << "VIA copper/hole is outside board material or crosses Board Outline 'cut' (edge distance 2.0000 mm, "
           "radius 0.0000 mm).";
    QTest::newRow("inside island") << QPointF(50, 50.5) << 0.5 << QString();
    QTest::newRow("outside the board")
        << QPointF(-3, 50) << 0.25
        << "VIA copper/hole is outside board material or crosses Board Outline 'outer' (edge distance 3.0000 mm, "
           "radius 0.2500 mm).";
    // The centre is on material, but the cutout's edge at x = 40 is 5 away, less than the radius.
    QTest::newRow("reaches the cutout")
        << QPointF(35, 50) << 5.5
        << "VIA copper/hole is outside board material or crosses Board Outline 'cut' (edge distance 5.0000 mm, "
           "radius 5.5000 mm).";
    // The outer left edge and the cutout's left edge are equally near: the first contour keeps the name.
    QTest::newRow("equally near edges of two contours")
        << QPointF(20, 50) << 25.0
        << "VIA copper/hole is outside board material or crosses Board Outline 'outer' (edge distance 20.0000 mm, "
           "radius 25.0000 mm).";
    QTest::newRow("negative radius") << QPointF(10, 10) << -1.0 << "Invalid VIA center or radius.";
    QTest::newRow("NaN centre") << QPointF(kNaN, 10) << 1.0 << "Invalid VIA center or radius.";
}

void TestBoardOutlineContours::viaInsideBoard() {
    QFETCH(QPointF, center);
    QFETCH(double, radius);
    QFETCH(QString, error);
    const QList<OutlineContour> contours{
        {"outer", box(0, 0, 100, 100)}, {"cut", box(40, 40, 60, 60)}, {"island", box(45, 45, 55, 55)}};
    QString actual = QStringLiteral("stale");
    // The free function and the BoardOutlineMaterial object must agree on both verdict and text.
    QCOMPARE(checkViaInsideBoard(contours, center, radius, &actual), error.isEmpty());
    QCOMPARE(actual, error);
    actual = QStringLiteral("stale");
    QCOMPARE(BoardOutlineMaterial(contours).checkViaInside(center, radius, &actual), error.isEmpty());
    QCOMPARE(actual, error);
}

void TestBoardOutlineContours::traceInsideBoard_data() {
    QTest::addColumn<QPolygonF>("line");
    QTest::addColumn<double>("required");
    QTest::addColumn<QString>("error");

    QTest::newRow("clear of every edge") << QPolygonF({QPointF(10, 10), QPointF(30, 10), QPointF(30, 30)}) << 5.0
                                         << QString();
    QTest::newRow("exactly at the distance") << QPolygonF({QPointF(10, 10), QPointF(30, 10)}) << 10.0 << QString();
    // Both end points are on material, so the vertex test passes; the distance of 0 to the
    // cutout's edges is what reveals the crossing.
    QTest::newRow("across the cutout")
        << QPolygonF({QPointF(20, 50), QPointF(80, 50)}) << 0.1
        << "TRACE copper crosses or approaches Board Outline 'cut' (edge distance 0.0000 mm, required 0.1000 mm).";
    QTest::newRow("too close to the outer edge")
        << QPolygonF({QPointF(10, 3), QPointF(30, 3)}) << 3.5
        << "TRACE copper crosses or approaches Board Outline 'outer' (edge distance 3.0000 mm, required 3.5000 mm).";
    QTest::newRow("equally near edges of two contours")
        << QPolygonF({QPointF(20, 45), QPointF(20, 55)}) << 25.0
        << "TRACE copper crosses or approaches Board Outline 'outer' (edge distance 20.0000 mm, required 25.0000 mm).";
    // The required distance of 0 shows that the vertex test refuses the line by itself.
    QTest::newRow("point in the cutout") << QPolygonF({QPointF(10, 10), QPointF(50, 41)}) << 0.0
                                         << "TRACE centerline leaves board material or enters a cutout.";
    QTest::newRow("point outside") << QPolygonF({QPointF(10, 10), QPointF(-1, 10)}) << 0.0
                                   << "TRACE centerline leaves board material or enters a cutout.";
    QTest::newRow("NaN point") << QPolygonF({QPointF(10, 10), QPointF(kNaN, 10)}) << 0.0 << "Invalid TRACE coordinate.";
    QTest::newRow("single point") << QPolygonF({QPointF(10, 10)}) << 0.0 << "Invalid TRACE centerline or width.";
    QTest::newRow("negative distance") << QPolygonF({QPointF(10, 10), QPointF(20, 10)}) << -0.1
                                       << "Invalid TRACE centerline or width.";
}

// Three implementations answer each row: the free function, the BoardOutlineMaterial object and
// the plain loops.
void TestBoardOutlineContours::traceInsideBoard() {
    QFETCH(QPolygonF, line);
    QFETCH(double, required);
    QFETCH(QString, error);
    const QList<OutlineContour> contours{{"outer", box(0, 0, 100, 100)}, {"cut", box(40, 40, 60, 60)}};
    QString actual = QStringLiteral("stale");
    QCOMPARE(checkTraceInsideBoard(contours, line, required, &actual), error.isEmpty());
    QCOMPARE(actual, error);
    actual = QStringLiteral("stale");
    QCOMPARE(BoardOutlineMaterial(contours).checkTraceInside(line, required, &actual), error.isEmpty());
    QCOMPARE(actual, error);
    QString reference;
    QCOMPARE(plainTraceCheck(contours, line, required, &reference), error.isEmpty());
    QCOMPARE(reference, error);
}

void TestBoardOutlineContours::segmentPredicates() {
    // The point is 9e-8 past the end and 1e-8 to the side, about 9.06e-8 from the segment and so
    // within 1e-7. The next one is 2e-7 past the end and is off.
    QVERIFY(pointOnSegment(QPointF(0, 0), QPointF(10, 0), QPointF(10.00000009, 0.00000001)));
    QVERIFY(!pointOnSegment(QPointF(0, 0), QPointF(10, 0), QPointF(10.0000002, 0)));
    QVERIFY(segmentsIntersect(QPointF(0, 0), QPointF(10, 10), QPointF(0, 10), QPointF(10, 0)));
    // Sharing an end point counts as intersecting, which is why neighbouring edges are left out of
    // the crossing search.
    QVERIFY(segmentsIntersect(QPointF(0, 0), QPointF(10, 0), QPointF(10, 0), QPointF(20, 5)));
    QVERIFY(!segmentsIntersect(QPointF(0, 0), QPointF(10, 0), QPointF(0, 1), QPointF(10, 1)));
    QCOMPARE(pointSegmentDistance(QPointF(5, 3), QPointF(0, 0), QPointF(10, 0)), 3.0);
    // Past the end of the segment the nearest point is the end itself: 3 across and 4 up give 5.
    QCOMPARE(pointSegmentDistance(QPointF(13, 4), QPointF(0, 0), QPointF(10, 0)), 5.0);
    // A segment of zero length is measured as a point.
    QCOMPARE(pointSegmentDistance(QPointF(3, 4), QPointF(0, 0), QPointF(0, 0)), 5.0);
    QVERIFY(!pointInPolygon({QPointF(0, 0)}, QPointF(0, 0)));
    QVERIFY(pointInPolygon(box(0, 0, 10, 10), QPointF(5, 5)));
    QVERIFY(!pointInPolygon(box(0, 0, 10, 10), QPointF(15, 5)));
}

void TestBoardOutlineContours::largeOutlineMatchesPlainLoops() {
    // The plain loops take seconds on the full size: the broken variants use a smaller outer contour.
    const QList<CADTrace> valid = largeOutline(20000);
    const QList<CADTrace> smaller = largeOutline(4000);
    QList<CADTrace> selfCrossing = smaller;
    // Exchanging two neighbouring vertices makes the path step back and forth, which breaks the
    // first trace before any cutout is compared.
    selfCrossing[0].precise_points.swapItemsAt(2400, 2401);
    QList<CADTrace> cutoutCrossing = smaller;
    // At this spot the outer contour is at y = 923 and the added polygon reaches almost to 925, so
    // they cross. At index 5 it has both accepted and still unread cutouts around it.
    cutoutCrossing.insert(5, makeTrace("rim", regularPolygon(QPointF(500.0, 905.0), 20.0, 30, 0.0)));
    QList<CADTrace> cutoutsOverlap = smaller;
    // Overlaps the cutout centred at (550, 500) but stays clear of the window. As the last trace
    // it is found only after all the others have been accepted.
    cutoutsOverlap.append(makeTrace("late", regularPolygon(QPointF(560.0, 500.0), 18.0, 30, 0.0)));

    BoardOutlineContours contours;
    for (const QList<CADTrace> &traces : {valid, selfCrossing, cutoutCrossing, cutoutsOverlap}) {
        QString indexed;
        QString plain;
        const BoardOutlineContours result = buildBoardOutlineContours(outlineLayer(traces), unitSystem(), &indexed);
        QCOMPARE(result, plainBuild(traces, &plain));
        QCOMPARE(indexed, plain);
        // Only the first outline is valid.
        QCOMPARE(indexed.isEmpty(), !contours.has_value());
        // Keeps the valid outline for the checks below. Once it is set, the comparison above
        // expects an error from each of the remaining variants, so the valid outline has to come
        // first in the list.
        if (!contours)
            contours = result;
    }
    QVERIFY(contours);
    QCOMPARE(contours->first().points.size(), qsizetype(20001));

    const BoardOutlineMaterial material(*contours);
    // The fixed seed gives the same samples on each run, so a mismatch can be reproduced.
    QRandomGenerator random(20240613);
    int passed = 0;
    for (int i = 0; i < 400; ++i) {
        // Centres are spread over the whole square, so they can fall outside the board, on
        // material or in cutouts.
        const QPointF center(random.bounded(1000.0), random.bounded(1000.0));
        const double radius = random.bounded(30.0);
        QString plain;
        QString indexed;
        const bool expected = checkViaInsideBoard(*contours, center, radius, &plain);
        QCOMPARE(material.checkViaInside(center, radius, &indexed), expected);
        QCOMPARE(indexed, plain);
        passed += expected;
    }
    // Without enough accepted samples, the comparison would say little about the case in which a
    // VIA fits.
    QVERIFY(passed > 20);

    passed = 0;
    for (int i = 0; i < 200; ++i) {
        QPolygonF line;
        // Lines start in the middle half of the square, among the cutouts, and take steps of up to
        // 40 in each direction: three points, two segments.
        QPointF p(250.0 + random.bounded(500.0), 250.0 + random.bounded(500.0));
        for (int k = 0; k < 3; ++k) {
            line.append(p);
            p += QPointF(random.bounded(80.0) - 40.0, random.bounded(80.0) - 40.0);
        }
        const double required = random.bounded(6.0);
        QString plain;
        QString indexed;
        const bool expected = plainTraceCheck(*contours, line, required, &plain);
        QCOMPARE(material.checkTraceInside(line, required, &indexed), expected);
        QCOMPARE(indexed, plain);
        passed += expected;
    }
    QVERIFY(passed > 10);
}

// Supplies a main() without creating an application object. The moc output is included after it
// because the class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestBoardOutlineContours)
#include "tst_boardoutlinecontours.moc"
