/*
 * Checks copper areas from construction to use: which outlines and voids are valid, what they
 * cover, which point or vertex a click meets, how a vertex moves, and how paths and fill polygons
 * are copied and compared. The helpers at the top build small areas and voids, so a test sets just
 * the fields it is about. Where a fast method could go wrong unnoticed, its answer is compared
 * with a slow, plain one: a loop over edge pairs, a stroked path, or Qt's own polygons. A path
 * holding a NaN serves as a probe that tells shared path data from a real copy. The tests share no
 * state and can run in any order.
 */
#include "cadproject.h"
#include "copperarea.h"
#include "copperareapicks.h"
#include "polygonedgecrossing.h"
#include "projectimage.h"
#include "separatedpaths.h"

#include <QLineF>
#include <QPainterPathStroker>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace {

// The points are taken as given, without checks or sorting, so the tables below can also build
// broken outlines.
CopperArea area(const QList<QPoint> &outline, const QString &id = "copper_area_1") {
    CopperArea a;
    a.id = id;
    a.outline = outline;
    return a;
}

// A void keeps its corners in void_points, in fractions of a pixel, and its outline stays empty
// unless a test fills it.
CopperArea copperVoid(const QList<QPointF> &points, const QString &id = "void_1") {
    CopperArea a;
    a.id = id;
    a.copper_void = true;
    a.void_points = points;
    return a;
}

// Two copies of this path compare equal only while they share one path data: apart, the NaN point differs.
QPainterPath sharingProbe() {
    QPainterPath path(QPointF(0, 0));
    path.lineTo(1, 0);
    path.lineTo(1, 1);
    // The point is added first and then overwritten because lineTo() ignores a NaN coordinate. NaN
    // differs even from itself, so comparing the elements of two separate copies can't find them
    // equal.
    path.setElementPositionAt(1, std::numeric_limits<double>::quiet_NaN(), 0);
    return path;
}

// Vertex i lies at the angle 2*pi*i/count, so the first is at (radius, 0). The first point is not
// repeated at the end, which the validity checks would refuse.
QList<QPointF> regularPolygon(int count, double radius) {
    QList<QPointF> points;
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / count;
        points.append(QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
    return points;
}

// Every pair of edges that share no vertex, tested one by one.
bool plainCrossing(const QPolygonF &p) {
    const qsizetype n = p.size();
    for (qsizetype j = 0; j < n; ++j) {
        // Starting at j + 2 skips the next edge, which shares a vertex with edge j. With 4 points
        // the pairs tested are (0, 2) and (1, 3).
        for (qsizetype k = j + 2; k < n; ++k) {
            // The last edge runs back to vertex 0, where the first one starts, so these two are
            // neighbours although their indices are far apart.
            if (j == 0 && k == n - 1)
                continue;
            QPointF ignored;
            const QLineF a(p.at(j), p.at((j + 1) % n));
            const QLineF b(p.at(k), p.at((k + 1) % n));
            // A bounded intersection lies within both edges. QLineF reports none for parallel
            // lines, so edges that overlap along one line don't count as crossing here, and the
            // fast check has to agree with that.
            if (a.intersects(b, &ignored) == QLineF::BoundedIntersection)
                return true;
        }
    }
    return false;
}

// Fill polygons made when read, counting how often.
class CountedPolygons : public CopperFillPolygons::Source {
public:
    explicit CountedPolygons(QList<QPolygonF> polygons) : m_polygons(std::move(polygons)) {}
    QList<QPolygonF> polygons() const override {
        // The counter is mutable because polygons() is const. It lets a test prove that a
        // comparison was answered without reading the source.
        ++made;
        return m_polygons;
    }
    mutable int made = 0;

private:
    QList<QPolygonF> m_polygons;
};

} // namespace

class TestModelCopperArea : public QObject {
    Q_OBJECT

private slots:
    void constructors();
    void isValid_data();
    void isValid();
    void isValidVoid_data();
    void isValidVoid();
    void crossingMatchesPairwiseLoop();
    void largeOutlinesStayFast();
    void boundingRect();
    void pathsAndHits();
    void separatedPaths_data();
    void separatedPaths();
    void subpathPolygonsAsQtGivesThem_data();
    void subpathPolygonsAsQtGivesThem();
    void vertexPicks();
    void moveVertex();
    void circlePath();
    void fillPolygonsCompareByWhatTheyList();
};

void TestModelCopperArea::constructors() {
    // The two corners are given from bottom right to top left. The outline must still start at the
    // smallest x and y and run (10, 2), (10, 20), (4, 20), whichever way the rectangle was drawn.
    const CopperArea rect = makeRectangleCopperArea("a", QPoint(10, 20), QPoint(4, 2));
    QCOMPARE(rect.id, QStringLiteral("a"));
    QCOMPARE(rect.shape, QStringLiteral("RECTANGLE"));
    QCOMPARE(rect.outline, (QList<QPoint>{QPoint(4, 2), QPoint(10, 2), QPoint(10, 20), QPoint(4, 20)}));

    // The last point repeats the first and is dropped, which leaves 3. In a list of one point the
    // first and last are the same element, and that one must stay.
    const CopperArea polygon = makePolygonCopperArea("p", {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(0, 0)});
    QCOMPARE(polygon.shape, QStringLiteral("POLYGON"));
    QCOMPARE(polygon.outline.size(), 3);
    QCOMPARE(makePolygonCopperArea("p", {QPoint(1, 1)}).outline.size(), 1);

    const CopperArea defaults;
    QCOMPARE(defaults.ground_clearance_mm, 0.2);
    QVERIFY(defaults.auto_refill);
    QCOMPARE(defaults.status, QStringLiteral("Manual"));
}

void TestModelCopperArea::isValid_data() {
    QTest::addColumn<CopperArea>("copperArea");
    QTest::addColumn<bool>("valid");
    // Twice the area is 1 here and 2 * 2 = 4 in the next row, so the smallest accepted size lies
    // somewhere between the two.
    QTest::newRow("twice area 1") << area({QPoint(0, 0), QPoint(1, 0), QPoint(0, 1)}) << false;
    QTest::newRow("twice area 4") << area({QPoint(0, 0), QPoint(2, 0), QPoint(0, 2)}) << true;
    // The two diagonals cross at (5, 5). The halves turn opposite ways, so the signed area is also
    // 0 and an area check alone would refuse this outline.
    QTest::newRow("bow-tie") << area({QPoint(0, 0), QPoint(10, 10), QPoint(10, 0), QPoint(0, 10)}) << false;
    QTest::newRow("all on x = 5") << area({QPoint(5, 0), QPoint(5, 10), QPoint(5, 20)}) << false;
    QTest::newRow("blank id") << area({QPoint(0, 0), QPoint(20, 0), QPoint(0, 20)}, " ") << false;
    QTest::newRow("two points") << area({QPoint(0, 0), QPoint(20, 0)}) << false;
    QTest::newRow("repeated point") << area({QPoint(0, 0), QPoint(20, 0), QPoint(20, 0), QPoint(0, 20)}) << false;
    // Unlike makePolygonCopperArea(), the check doesn't drop a repeated closing point; it refuses
    // the outline.
    QTest::newRow("closing point repeated")
        << area({QPoint(0, 0), QPoint(20, 0), QPoint(0, 20), QPoint(0, 0)}) << false;
    QTest::newRow("square") << area({QPoint(0, 0), QPoint(20, 0), QPoint(20, 20), QPoint(0, 20)}) << true;
    QTest::newRow("concave") << area({QPoint(0, 0), QPoint(20, 0), QPoint(10, 5), QPoint(20, 20), QPoint(0, 20)})
                             << true;
    // The edge going up from (10, 10) to (10, -5) cuts the first edge at (10, 0). Twice the signed
    // area is 300, so it takes the crossing check to refuse this one.
    QTest::newRow("crossing far apart") << area({QPoint(0, 0), QPoint(30, 0), QPoint(30, 10), QPoint(10, 10),
                                                 QPoint(10, -5), QPoint(0, -5)})
                                        << false;
    // The outline of one point would fail the normal check. The row passes because a void is
    // judged by its void_points.
    CopperArea withVoid = copperVoid({QPointF(0, 0), QPointF(5, 0), QPointF(0, 5)});
    withVoid.outline = {QPoint(0, 0)};
    QTest::newRow("void answers isValidVoid") << withVoid << true;
    // The sides are 2^32 - 1 long, which overflows int, and twice the area is about 1.8e19, beyond
    // a signed 64-bit integer. The arithmetic must therefore be done in a wider type. The lowest
    // int is written as -2147483647 - 1 because 2147483648 itself doesn't fit an int.
    QTest::newRow("extreme coordinates") << area({QPoint(-2147483647 - 1, -2147483647 - 1),
                                                  QPoint(2147483647, -2147483647 - 1), QPoint(2147483647, 2147483647)})
                                         << true;
}

void TestModelCopperArea::isValid() {
    QFETCH(CopperArea, copperArea);
    QFETCH(bool, valid);
    QCOMPARE(copperArea.isValid(), valid);
}

void TestModelCopperArea::isValidVoid_data() {
    QTest::addColumn<CopperArea>("copperArea");
    QTest::addColumn<bool>("valid");
    const QList<QPointF> triangle{QPointF(0.5, 0.5), QPointF(10.25, 0.5), QPointF(3, 8)};
    QTest::newRow("triangle") << copperVoid(triangle) << true;
    // The largest number of vertices allowed; one more, in the next row, is refused although the
    // shape is just as sound.
    QTest::newRow("4096 vertices") << copperVoid(regularPolygon(4096, 2000)) << true;
    QTest::newRow("4097 vertices") << copperVoid(regularPolygon(4097, 2000)) << false;
    QTest::newRow("two vertices") << copperVoid({QPointF(0, 0), QPointF(5, 5)}) << false;
    QTest::newRow("empty id") << copperVoid(triangle, "") << false;
    // Voids differ from drawn areas here: isValid() refuses an ID of one space for a drawn area,
    // but a void just needs an ID that isn't empty.
    QTest::newRow("blank id is an id") << copperVoid(triangle, " ") << true;
    CopperArea plane = copperVoid(triangle);
    plane.ground_plane = true;
    QTest::newRow("also a GND plane") << plane << false;
    CopperArea notVoid = copperVoid(triangle);
    notVoid.copper_void = false;
    QTest::newRow("not a void") << notVoid << false;
    // The second and third vertices differ, yet by so little that they count as one point, so an
    // exact comparison of neighbours would not be enough.
    QTest::newRow("vertices 1e-13 apart")
        << copperVoid({QPointF(0, 0), QPointF(10, 0), QPointF(10, 1e-13), QPointF(0, 10)}) << false;
    QTest::newRow("last equals first") << copperVoid({QPointF(0, 0), QPointF(10, 0), QPointF(0, 10), QPointF(0, 0)})
                                       << false;
    QTest::newRow("NaN vertex") << copperVoid({QPointF(0, 0), QPointF(10, 0),
                                               QPointF(std::numeric_limits<double>::quiet_NaN(), 5)})
                                << false;
    QTest::newRow("bow-tie") << copperVoid({QPointF(0, 0), QPointF(10, 10), QPointF(10, 0), QPointF(0, 10)}) << false;
    QTest::newRow("collinear") << copperVoid({QPointF(0, 0), QPointF(5, 5), QPointF(10, 10)}) << false;
    // The triangle covers 5e-11, and the one in the next row 5e-9. The smallest accepted area lies
    // between these values.
    QTest::newRow("tiny area") << copperVoid({QPointF(0, 0), QPointF(1e-5, 0), QPointF(0, 1e-5)}) << false;
    QTest::newRow("small but positive area") << copperVoid({QPointF(0, 0), QPointF(1e-4, 0), QPointF(0, 1e-4)}) << true;
    // The products reach about 1e600, far beyond the range of a double, so the area comes out as
    // infinity or NaN. It must not pass for being larger than the minimum.
    QTest::newRow("huge coordinates, area overflows")
        << copperVoid({QPointF(-1e300, -1e300), QPointF(1e300, -1e300), QPointF(0, 1e300)}) << false;
    // Validity depends on the shape alone, so even an infinite placement offset makes no
    // difference.
    CopperArea shifted = copperVoid(triangle);
    shifted.placement_offset_px = QPointF(std::numeric_limits<double>::infinity(), 1);
    QTest::newRow("non-finite offset ignored") << shifted << true;
    // Eleven vertices lie on the bottom edge from x = 0 to x = 1. Straight runs are fine as long
    // as the outline as a whole encloses an area, unlike the collinear row above.
    QList<QPointF> collinearRun;
    for (int i = 0; i <= 10; ++i)
        collinearRun.append(QPointF(0.1 * i, 0.0));
    collinearRun.append(QPointF(1.0, 0.7));
    collinearRun.append(QPointF(0.0, 0.7));
    QTest::newRow("vertices along one edge") << copperVoid(collinearRun) << true;
}

void TestModelCopperArea::isValidVoid() {
    QFETCH(CopperArea, copperArea);
    QFETCH(bool, valid);
    QCOMPARE(copperArea.isValidVoid(), valid);
    // For a void, isValid() must give the same answer as isValidVoid().
    QCOMPARE(copperArea.isValid(), copperArea.copper_void ? valid : copperArea.isValid());
}

void TestModelCopperArea::crossingMatchesPairwiseLoop() {
    // The fixed seed makes each run use the same polygons, so a failure can be repeated.
    QRandomGenerator random(20240611);
    int crossing = 0;
    int simple = 0;
    for (int round = 0; round < 400; ++round) {
        // Gives 4 to 123 vertices. Four is the smallest count with two edges that share no vertex.
        const int n = 4 + int(random.bounded(120));
        // A star-shaped outline is simple; moving a few vertices may make it cross itself.
        QList<QPair<double, QPointF>> byAngle;
        // The radii run from 50 to 549, and the points are rounded to whole numbers, so edges that
        // touch or line up turn up more often than with arbitrary fractions.
        for (int i = 0; i < n; ++i) {
            const double angle = random.bounded(2.0 * std::numbers::pi);
            const double radius = 50 + random.bounded(500);
            byAngle.append(
                {angle, QPointF(std::round(radius * std::cos(angle)), std::round(radius * std::sin(angle)))});
        }
        // Joining the points in order of angle around the origin is what makes the outline
        // star-shaped; in the order drawn they would cross almost at once.
        std::sort(byAngle.begin(), byAngle.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QPolygonF polygon;
        for (const auto &entry : byAngle)
            polygon.append(entry.second);
        // Between 0 and 2 vertices are moved, so some rounds keep the outline as sorted.
        const int moves = int(random.bounded(3));
        for (int m = 0; m < moves; ++m)
            polygon[int(random.bounded(n))] =
                QPointF(double(random.bounded(-600, 600)), double(random.bounded(-600, 600)));
        const bool expected = plainCrossing(polygon);
        QCOMPARE(polygonHasCrossingEdges(polygon), expected);
        (expected ? crossing : simple)++;
    }
    // Both outcomes must occur often enough. Without this, a check that gives the same answer for
    // every polygon could pass if the random outlines were all of one kind.
    QVERIFY(crossing > 20);
    QVERIFY(simple > 20);
}

void TestModelCopperArea::largeOutlinesStayFast() {
    // A round outline of many vertices: the grid keeps the check near linear.
    QList<QPoint> outline;
    // On a circle of radius 1000000 the 200000 vertices are about 31 pixels apart, so rounding to
    // whole pixels doesn't merge neighbours. Testing all pairs would mean some 20 billion of them.
    const QList<QPointF> points = regularPolygon(200000, 1e6);
    for (const QPointF &p : points)
        outline.append(p.toPoint());
    QVERIFY(area(outline).isValid());
    // Vertex 0 was at (1000000, 0). It now lies beyond the opposite side, so its edges run through
    // the whole circle and out again.
    outline[0] = QPoint(-2000000, 0); // its two edges now cut through the far side
    QVERIFY(!area(outline).isValid());
}

void TestModelCopperArea::boundingRect() {
    CopperArea a = area({QPoint(4, 2), QPoint(10, 2), QPoint(10, 20)});
    a.placement_offset_px = QPointF(100, 100); // not used for drawn areas
    // QRect counts pixels with both ends included: x from 4 to 10 is 7 wide, and y from 2 to 20 is
    // 19 high.
    QCOMPARE(a.boundingRect(), QRect(4, 2, 7, 19));
    QVERIFY(CopperArea().boundingRect().isNull());

    // The offset does count for a void. The box is rounded outwards: x from 1.5 to 11.25 becomes 1
    // to 12, so 11 wide, and y from 0.5 to 8.75 becomes 0 to 9, so 9 high.
    CopperArea v = copperVoid({QPointF(0.5, 0.5), QPointF(10.25, 0.5), QPointF(3, 8.75)});
    v.placement_offset_px = QPointF(1, 0);
    QCOMPARE(v.boundingRect(), QRect(1, 0, 11, 9)); // (1.5, 0.5) .. (11.25, 8.75) on whole pixels
}

void TestModelCopperArea::pathsAndHits() {
    const CopperArea square = area({QPoint(0, 0), QPoint(20, 0), QPoint(20, 20), QPoint(0, 20)});
    QVERIFY(!copperAreaPath(square).isEmpty());
    // The point (22, 10) lies 2 pixels right of the square, so a tolerance of 3 reaches it while 0
    // and 1.5 don't.
    QVERIFY(square.hitTest(QPointF(10, 10), 0));
    QVERIFY(!square.hitTest(QPointF(22, 10), 0));
    QVERIFY(square.hitTest(QPointF(22, 10), 3));
    QVERIFY(!square.hitTest(QPointF(22, 10), 1.5));
    QVERIFY(copperAreaPath(area({QPoint(0, 0), QPoint(1, 1)})).isEmpty());

    CopperArea plane = square;
    plane.ground_plane = true;
    QVERIFY(copperAreaPath(plane).isEmpty());
    QVERIFY(plane.hitTest(QPointF(10, 10), 0)); // picked by its outline while unfilled
    // Once filled, the plane is its poured copper. The point (10, 10) was hit through the outline
    // a moment ago and is now outside the 5 by 5 fill.
    plane.fill_valid = true;
    plane.fill_path.addRect(QRectF(0, 0, 5, 5));
    QCOMPARE(copperAreaPath(plane), plane.fill_path);
    QVERIFY(plane.hitTest(QPointF(2, 2), 0));
    QVERIFY(!plane.hitTest(QPointF(10, 10), 0));

    // A precise outline takes the place of the drawn one: (10, 15) is inside the square but below
    // the 20 by 8 rectangle, so it isn't hit.
    CopperArea voided = square;
    voided.has_precise_outline = true;
    voided.precise_outline_path.addRect(QRectF(0, 0, 20, 8));
    QCOMPARE(copperAreaPath(voided), voided.precise_outline_path);
    QVERIFY(!voided.hitTest(QPointF(10, 15), 0));

    // A void has no copper of its own, so it gives an empty path and isn't hit even by a point
    // well inside it.
    const CopperArea v = copperVoid({QPointF(0, 0), QPointF(20, 0), QPointF(0, 20)});
    QVERIFY(copperAreaPath(v).isEmpty());
    QVERIFY(!v.hitTest(QPointF(2, 2), 10));

    // Near and far from sharp corners, curves and open fill pieces, the hit test answers exactly what the
    // stroke of the poured copper says.
    CopperArea spike = area({QPoint(0, 0), QPoint(100, 1), QPoint(0, 2)});
    CopperArea curved = square;
    curved.ground_plane = true;
    curved.fill_valid = true;
    curved.fill_path.addEllipse(QPointF(10, 10), 8, 5);
    // Adds an open piece of a single line. It encloses nothing, so it can be hit just by being
    // near it.
    curved.fill_path.moveTo(30, 0);
    curved.fill_path.lineTo(40, 3);
    for (const CopperArea &subject : {square, spike, curved, plane}) {
        QPainterPath poured = copperAreaPath(subject);
        if (subject.ground_plane && !subject.fill_valid)
            poured.addPath(copperAreaPath(area(subject.outline)));
        for (const double tolerance : {0.5, 3.0, 7.25}) {
            QPainterPathStroker stroker;
            // The stroker's width spans both sides of the line, so twice the tolerance reaches one
            // tolerance to each side. Its default joins are bevelled and its caps flat, so the
            // reach isn't a circle around corners and line ends; the hit test has to follow that
            // as well.
            stroker.setWidth(2.0 * tolerance);
            const QPainterPath stroke = stroker.createStroke(poured);
            // The grid reaches past the shapes on all sides, so it also covers misses. A step of
            // 0.75 is exact in binary, so the coordinates gather no rounding error on the way to
            // 120 and 30.
            for (double x = -15.0; x <= 120.0; x += 0.75) {
                for (double y = -15.0; y <= 30.0; y += 0.75) {
                    const QPointF p(x, y);
                    const bool expected = poured.contains(p) || stroke.contains(p);
                    // Reports just the first point that differs, with its coordinates; with 11041
                    // points per shape and tolerance, a check macro for each would add nothing.
                    if (subject.hitTest(p, tolerance) != expected)
                        QFAIL(qPrintable(
                            QStringLiteral("hit test differs at (%1, %2), tolerance %3").arg(x).arg(y).arg(tolerance)));
                }
            }
        }
    }
}

void TestModelCopperArea::vertexPicks() {
    ProjectImage layer;
    CopperArea first = area({QPoint(0, 0), QPoint(20, 0), QPoint(20, 20)});
    CopperArea second = area({QPoint(100, 100), QPoint(120, 100), QPoint(120, 120)});
    second.placement_offset_px = QPointF(-99.5, -100); // its first vertex lands at (0.5, 0)
    CopperArea hole = copperVoid({QPointF(0, 0), QPointF(5, 0), QPointF(0, 5)});
    // These vertices lie right where the test clicks, so they would be picked if the search read
    // the outlines of voids.
    hole.outline = {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1)};
    layer.setCopperAreas({first, second, hole});

    // Without preference the later area is searched first and the nearer vertex wins.
    VertexPick pick = findAreaVertexAt(layer, QPointF(0.5, 0.0), 3.0);
    // Area 1 has its shifted vertex exactly here, at distance 0, while the nearest vertex of area
    // 0 is 0.5 away.
    QCOMPARE(pick, (VertexPick{1, 0, 0.0}));
    // The preferred area wins even with a farther vertex.
    pick = findAreaVertexAt(layer, QPointF(2.0, 0.0), 3.0, 0);
    // From (2, 0) the vertex of area 1 is 1.5 away and that of area 0 is 2.0 away, so preference,
    // not distance, decides.
    QCOMPARE(pick.objectIndex, 0);
    QCOMPARE(pick.vertexIndex, 0);
    QCOMPARE(pick.distance, 2.0);
    // Equal distance: the area searched first (the higher index) keeps the pick.
    pick = findAreaVertexAt(layer, QPointF(0.25, 0.0), 3.0);
    // The click is 0.25 from both (0, 0) and (0.5, 0). A later candidate must be strictly nearer
    // to replace the pick.
    QCOMPARE(pick.objectIndex, 1);
    // Tolerance below 0.5 counts as 0.5; nothing within reach gives no pick.
    pick = findAreaVertexAt(layer, QPointF(20, 20.4), 0.0);
    // The click lies 0.4 below the vertex (20, 20), inside the raised tolerance of 0.5; the one at
    // 20.6 further down is 0.6 away and misses.
    QCOMPARE(pick.objectIndex, 0);
    QCOMPARE(pick.vertexIndex, 2);
    QVERIFY(qFuzzyCompare(pick.distance, 0.4));
    QCOMPARE(findAreaVertexAt(layer, QPointF(20, 20.6), 0.0).objectIndex, -1);
    pick = findAreaVertexAt(layer, QPointF(50, 50), 3.0);
    // Without a hit both indices are -1 and the distance still holds the tolerance the search
    // began with.
    QCOMPARE(pick, (VertexPick{-1, -1, 3.0}));
    // A preferred area without a vertex in reach falls back to the others; voids are never picked.
    pick = findAreaVertexAt(layer, QPointF(0.5, 0.0), 3.0, 2);
    QCOMPARE(pick.objectIndex, 1);

    // The running pick carries the best result from area to area. There is no area 7, so the call
    // must leave the pick as it was.
    VertexPick running{-1, -1, 5.0};
    findAreaVertexInArea(layer, 7, QPointF(0, 0), 5.0, &running);
    QCOMPARE(running.objectIndex, -1);
}

void TestModelCopperArea::moveVertex() {
    ProjectImage layer;
    // With a size of 100 by 50, the allowed positions are 0 to 99 across and 0 to 49 down.
    layer.setImageWidth(100);
    layer.setImageHeight(50);
    // The outline is (10, 10), (30, 10), (30, 30), (10, 30), so vertex 2, which the moves below
    // use, is the corner (30, 30).
    const CopperArea rect = makeRectangleCopperArea("a", QPoint(10, 10), QPoint(30, 30));
    layer.setCopperAreas({rect});

    QVERIFY(!moveAreaVertex(&layer, 0, 2, QPoint(100, 20))); // at the image width
    QVERIFY(!moveAreaVertex(&layer, 0, 2, QPoint(20, 50)));
    QVERIFY(!moveAreaVertex(&layer, 0, 2, QPoint(-1, 20)));
    // Indices out of range are refused rather than clamped: a second area, a fifth vertex and a
    // negative area.
    QVERIFY(!moveAreaVertex(&layer, 1, 0, QPoint(5, 5)));
    QVERIFY(!moveAreaVertex(&layer, 0, 4, QPoint(5, 5)));
    QVERIFY(!moveAreaVertex(&layer, -1, 0, QPoint(5, 5)));
    // Vertex 2 above the first edge makes the outline cross itself.
    QVERIFY(!moveAreaVertex(&layer, 0, 2, QPoint(30, 5)));
    // In the last attempt the edge from (30, 5) to (10, 30) would have cut the first edge at (26,
    // 10). After all these refusals the area must be exactly as it was set.
    QCOMPARE(layer.copperAreas().first(), rect);

    QVERIFY(moveAreaVertex(&layer, 0, 2, QPoint(30, 30))); // unchanged position: nothing written
    // A move to the same place reports success but keeps the shape a rectangle. The next one
    // really changes a corner, and the shape becomes a polygon.
    QCOMPARE(layer.copperAreas().first().shape, QStringLiteral("RECTANGLE"));
    QVERIFY(moveAreaVertex(&layer, 0, 2, QPoint(40, 45)));
    QCOMPARE(layer.copperAreas().first().outline.at(2), QPoint(40, 45));
    QCOMPARE(layer.copperAreas().first().shape, QStringLiteral("POLYGON"));

    // The offset is taken off before storing.
    CopperArea shifted = rect;
    // The target (40, 40) less the offset is (39.5, 42.5). The outline holds whole pixels, so this
    // is stored as (40, 43).
    shifted.placement_offset_px = QPointF(0.5, -2.5);
    layer.setCopperAreas({shifted});
    QVERIFY(moveAreaVertex(&layer, 0, 2, QPoint(40, 40)));
    QCOMPARE(layer.copperAreas().first().outline.at(2), QPoint(40, 43));

    // Without an image size only the lower bounds apply; a void is never moved.
    ProjectImage unsized;
    CopperArea v = copperVoid({QPointF(0, 0), QPointF(5, 0), QPointF(0, 5)});
    // This outline would be valid for a drawn area, so the refusal below comes from the area being
    // a void.
    v.outline = {QPoint(0, 0), QPoint(5, 0), QPoint(0, 5)};
    unsized.setCopperAreas({rect, v});
    QVERIFY(moveAreaVertex(&unsized, 0, 2, QPoint(5000, 5000)));
    QVERIFY(!moveAreaVertex(&unsized, 1, 0, QPoint(1, 1)));
}

void TestModelCopperArea::circlePath() {
    const QPainterPath path = circlePolygonPath(QPointF(10, 20), 5);
    const QPolygonF polygon = path.toFillPolygon();
    QCOMPARE(path.elementCount(), 65); // 64 vertices and the closing point
    // The first vertex lies at angle 0, to the right of the centre. Element 16 of 64 is a quarter
    // turn on, at (10, 25), which is compared with a small tolerance because the cosine there
    // isn't exactly 0.
    QCOMPARE(QPointF(path.elementAt(0)), QPointF(15, 20));
    QVERIFY(QLineF(QPointF(path.elementAt(16)), QPointF(10, 25)).length() < 1e-9);
    QVERIFY(path.contains(QPointF(10, 20)));
    QVERIFY(!path.contains(QPointF(15.1, 20)));
    QVERIFY(polygon.isClosed());
}

void TestModelCopperArea::separatedPaths_data() {
    QTest::addColumn<QPainterPath>("path");
    QPainterPath open(QPointF(1, 2));
    // A curve is stored as several elements of different types, and the winding rule isn't the
    // default, so a copy that drops either one is noticed.
    open.cubicTo(3, 4, 5, 6, 7, 8);
    open.lineTo(9, 1);
    open.setFillRule(Qt::WindingFill);
    QPainterPath closed;
    closed.addRect(0, 0, 10, 5);
    closed.addEllipse(QPointF(20, 20), 3, 2);
    QTest::newRow("null") << QPainterPath();
    // Such a path counts as empty although it holds one element, so the element count is what
    // tells it from the null path.
    QTest::newRow("start point only") << QPainterPath(QPointF(3, 4));
    QTest::newRow("open subpath with a curve") << open;
    QTest::newRow("closed subpaths") << closed;
    QTest::newRow("sharing probe") << sharingProbe();
}

void TestModelCopperArea::separatedPaths() {
    QFETCH(QPainterPath, path);
    const QPainterPath copy = separatedPath(path);
    QCOMPARE(copy.fillRule(), path.fillRule());
    QCOMPARE(copy.isEmpty(), path.isEmpty());
    QCOMPARE(copy.elementCount(), path.elementCount());
    for (int i = 0; i < copy.elementCount(); ++i) {
        // Compared element by element because the probe row, once copied, can't equal its source
        // with ==. For the same reason two NaN values count as a match.
        const QPainterPath::Element a = copy.elementAt(i), b = path.elementAt(i);
        QCOMPARE(a.type, b.type);
        QVERIFY((a.x == b.x || (std::isnan(a.x) && std::isnan(b.x))) && a.y == b.y);
    }

    // The copper area paths of every layer are separated; a plain copy shares them.
    CopperArea plane = area({QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)});
    plane.fill_path = sharingProbe();
    plane.precise_outline_path = sharingProbe();
    ProjectImage layer;
    layer.setCopperAreas({plane});
    QList<ProjectImage> layers{layer};
    QList<ProjectImage> shared = layers;
    // First proves that the plain copy does share its paths, since the probe compares equal in no
    // other way. Otherwise the differences found after separating would show nothing.
    QVERIFY(shared.at(0).copperAreas().at(0).fill_path == plane.fill_path);
    separateCopperAreaPaths(shared);
    const CopperArea &separate = shared.at(0).copperAreas().at(0);
    QVERIFY(separate.fill_path != plane.fill_path);
    QVERIFY(separate.precise_outline_path != plane.precise_outline_path);
    QCOMPARE(separate.fill_path.elementCount(), plane.fill_path.elementCount());
    QCOMPARE(separate.outline, plane.outline);

    // A project handed to a worker: the same project, without a path shared with the original.
    CADProject project;
    // The empty layer in front makes sure that the snapshot goes on past a layer without areas.
    project.layers() = {ProjectImage(), layer};
    const CADProject snapshot = workerSnapshot(project);
    QCOMPARE(snapshot.layers().size(), qsizetype(2));
    const CopperArea &handed = snapshot.layers().at(1).copperAreas().at(0);
    QVERIFY(handed.fill_path != plane.fill_path);
    QVERIFY(handed.precise_outline_path != plane.precise_outline_path);
    QCOMPARE(handed.fill_path.elementCount(), plane.fill_path.elementCount());
    QCOMPARE(handed.outline, plane.outline);
    // Taking the snapshot must leave the project alone: its own area still shares the path data it
    // began with.
    QVERIFY(project.layers().at(1).copperAreas().at(0).fill_path == plane.fill_path);

    // Separated on the thread that is handed the copy, with the fill rules read where the paths are used.
    QList<ProjectImage> handedLayers = project.layers();
    QList<CopperArea> winding = handedLayers.at(1).copperAreas();
    // Gives the two paths of the area different fill rules, so a mix-up of the pair is noticed.
    winding[0].precise_outline_path.setFillRule(Qt::WindingFill);
    handedLayers[1].setCopperAreas(winding);
    // The rules form one list per layer with one pair per area, the fill path's rule first and the
    // precise outline's second. They are read before the paths are separated and passed in.
    const CopperAreaFillRules rules = copperAreaFillRules(handedLayers);
    QCOMPARE(rules, (CopperAreaFillRules{{}, {{Qt::OddEvenFill, Qt::WindingFill}}}));
    separateCopperAreaPaths(handedLayers, rules);
    const CopperArea &later = handedLayers.at(1).copperAreas().at(0);
    // Only the fill path is checked for separation here, because setFillRule() has already
    // detached the precise outline.
    QVERIFY(later.fill_path != plane.fill_path);
    QCOMPARE(later.fill_path.elementCount(), plane.fill_path.elementCount());
    QCOMPARE(later.precise_outline_path.fillRule(), Qt::WindingFill);
    QCOMPARE(later.outline, plane.outline);

    // Many layers and areas (separated side by side): each area keeps its own elements and the rules read for it,
    // a layer without areas stays as it was.
    QList<ProjectImage> board;
    for (int l = 0; l < 5; ++l) {
        ProjectImage copper;
        QList<CopperArea> areas;
        // The layers get 3, 4, 0, 6 and 7 areas, so the empty one sits between filled ones.
        for (int a = 0; a < (l == 2 ? 0 : 3 + l); ++a) {
            CopperArea each = plane;
            each.id = QStringLiteral("area_%1_%2").arg(l).arg(a);
            each.fill_path = sharingProbe();
            // The number of rectangles, 7 * l + a, differs for every area on the board. Each adds
            // five elements to the probe's three, so layer 1, area 2 has 3 + 9 * 5 = 48, and areas
            // that were swapped show in the element count.
            for (int k = 0; k < l * 7 + a; ++k)
                each.fill_path.addRect(QRectF(k, l, 0.5, 0.5));
            // Neighbouring areas get opposite rules, so a rule applied one place off is noticed.
            each.fill_path.setFillRule((l + a) % 2 ? Qt::WindingFill : Qt::OddEvenFill);
            areas.append(each);
        }
        copper.setCopperAreas(areas);
        board.append(copper);
    }
    // Kept as the state to compare with: it shares its paths with the board until the next line
    // separates those.
    const QList<ProjectImage> original = board;
    separateCopperAreaPaths(board, copperAreaFillRules(board));
    for (int l = 0; l < board.size(); ++l) {
        const QList<CopperArea> &was = original.at(l).copperAreas();
        const QList<CopperArea> &now = board.at(l).copperAreas();
        QCOMPARE(now.size(), was.size());
        for (int a = 0; a < now.size(); ++a) {
            QCOMPARE(now.at(a).id, was.at(a).id);
            QVERIFY(now.at(a).fill_path != was.at(a).fill_path);
            QCOMPARE(now.at(a).fill_path.elementCount(), was.at(a).fill_path.elementCount());
            QCOMPARE(now.at(a).fill_path.fillRule(), was.at(a).fill_path.fillRule());
        }
    }
}

void TestModelCopperArea::subpathPolygonsAsQtGivesThem_data() {
    QTest::addColumn<QPainterPath>("path");
    QPainterPath plane;
    QPolygonF outline;
    // The step of 0.0012566 times 5000 comes to just under a full turn, so the points go round the
    // circle once.
    for (int i = 0; i < 5000; ++i)
        outline.append(QPointF(100.0 * std::cos(i * 0.0012566), 100.0 * std::sin(i * 0.0012566)));
    plane.addPolygon(outline);
    // Forty unit squares two pixels apart, from x = -50 to x = 28. With the outline they make the
    // 41 polygons that the test counts.
    for (int i = 0; i < 40; ++i)
        plane.addRect(QRectF(-50.0 + 2.0 * i, 0.0, 1.0, 1.0));
    plane.moveTo(7.0, 7.0); // a lone start point is no polygon
    QTest::newRow("outline and holes") << plane;
    QTest::newRow("empty") << QPainterPath();
    QTest::newRow("one start point") << QPainterPath(QPointF(1.0, 2.0));
    QPainterPath curved;
    curved.addEllipse(QRectF(0.0, 0.0, 10.0, 4.0));
    curved.addRect(QRectF(20.0, 0.0, 3.0, 3.0));
    QTest::newRow("curves") << curved;
}

// The same polygons as Qt's, and a small hole after a large outline holds about its own points only.
void TestModelCopperArea::subpathPolygonsAsQtGivesThem() {
    QFETCH(QPainterPath, path);
    const QList<QPolygonF> polygons = subpathPolygons(path);
    QCOMPARE(polygons, path.toSubpathPolygons());
    if (QByteArray(QTest::currentDataTag()) == "outline and holes") {
        QCOMPARE(polygons.size(), 41);
        // Starts at 1 to pass over the outline, which does need room for its 5000 points. A square
        // has five, so a capacity in the thousands would mean that it holds on to memory sized for
        // the outline.
        for (qsizetype i = 1; i < polygons.size(); ++i)
            QVERIFY2(polygons.at(i).capacity() < 64, qPrintable(QString::number(polygons.at(i).capacity())));
    }
}

void TestModelCopperArea::fillPolygonsCompareByWhatTheyList() {
    const QList<QPolygonF> square{
        QPolygonF({QPointF(0, 0), QPointF(4, 0), QPointF(4, 4), QPointF(0, 4), QPointF(0, 0)})};
    const QList<QPolygonF> other{QPolygonF({QPointF(0, 0), QPointF(5, 0), QPointF(5, 4), QPointF(0, 0)})};
    // Two sources with the same polygons but separate objects, so that equality between them can
    // be found only by reading what they list.
    const auto source = std::make_shared<CountedPolygons>(square);
    const auto again = std::make_shared<CountedPolygons>(square);

    CopperArea listed = area({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    listed.fill_polygons = square;
    CopperArea made = listed;
    made.fill_polygons = CopperFillPolygons(source);
    QVERIFY(made.fill_polygons.isMade());
    QCOMPARE(made.fill_polygons.list(), square);
    // One fill held either way is the same fill; a copy shares the source and reads nothing to compare.
    QVERIFY(made == listed);
    QVERIFY(made.sameFillState(listed));
    // The comparisons above may have read the source, so the count is reset before the copy is
    // tested.
    source->made = 0;
    const CopperArea copy = made;
    QVERIFY(copy == made);
    QCOMPARE(source->made, 0);
    CopperArea madeAgain = listed;
    madeAgain.fill_polygons = CopperFillPolygons(again);
    // Here the sources are different objects, so the areas can be equal just because their
    // polygons are.
    QVERIFY(madeAgain == made);

    // Different polygons differ, whichever way each is held.
    CopperArea changed = listed;
    changed.fill_polygons = CopperFillPolygons(std::make_shared<CountedPolygons>(other));
    QVERIFY(!(changed == made));
    QVERIFY(!changed.sameFillState(listed));
    // The polygons belong to the fill state and not to the stored fields, so the same pair differs
    // in one and agrees in the other.
    QVERIFY(changed.sameStoredFields(listed));

    // Taking over a fill takes its polygons; clearing drops the source.
    CopperArea taker = area({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    taker.copyFillStateFrom(made);
    // The taker gets the source itself and not a finished list, so its polygons are still made
    // when read.
    QVERIFY(taker.fill_polygons.isMade());
    QVERIFY(taker.sameFillState(made));
    taker.fill_polygons.clear();
    QVERIFY(!taker.fill_polygons.isMade());
    QVERIFY(taker.fill_polygons.list().isEmpty());
}

// Runs the tests without creating an application object; a test added here that needs an event
// loop would need another main macro.
QTEST_APPLESS_MAIN(TestModelCopperArea)
#include "test_model_copperarea.moc"
