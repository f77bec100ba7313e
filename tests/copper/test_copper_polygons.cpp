#include "copperarea.h"
#include "planegeometry.h"
#include "polygonboolean.h"
#include "polygonregion.h"
#include "sharedregions.h"

#include <QLineF>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

using namespace CopperGeometry;

namespace {

QPolygonF square(double x, double y, double size) {
    return QPolygonF({QPointF(x, y), QPointF(x + size, y), QPointF(x + size, y + size), QPointF(x, y + size)});
}

double area(const Region &region) {
    double sum = 0.0;
    for (const QPolygonF &ring : region.rings)
        sum += twiceSignedArea(ring) / 2.0;
    return sum;
}

Region randomPolygon(QRandomGenerator &random, double spread) {
    const QPointF centre(random.generateDouble() * spread, random.generateDouble() * spread);
    QPolygonF polygon;
    const int n = random.bounded(3, 8);
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * M_PI * (i + random.generateDouble() * 0.8) / n;
        const double radius = 0.5 + random.generateDouble() * 2.0;
        polygon.append(centre + radius * QPointF(std::cos(angle), std::sin(angle)));
    }
    return regionFromPolygon(polygon);
}

// Every ring against every other: the probe point placed with all rings in view, every ring asked about it.
QList<int> plainDepths(const QList<QPolygonF> &rings) {
    QList<int> all;
    for (int i = 0; i < rings.size(); ++i) {
        if (rings.at(i).size() >= 3 && std::abs(twiceSignedArea(rings.at(i))) > 0.0)
            all.append(i);
    }
    QList<int> depths;
    for (qsizetype j = 0; j < rings.size(); ++j) {
        QPointF probe;
        if (!all.contains(int(j)) || !probePointInRing(rings, j, all, &probe)) {
            depths.append(-1);
            continue;
        }
        int depth = 0;
        for (int i : all) {
            if (i != j && regionContainsPoint(regionFromPolygon(rings.at(i)), probe))
                ++depth;
        }
        depths.append(depth);
    }
    return depths;
}

} // namespace

class TestCopperPolygons : public QObject {
    Q_OBJECT

private slots:
    void booleansOfSquares();
    void operandsKeepTheirFillRules();
    void curvesAreFlattenedWithinTheTolerance();
    void ringsHoldOnlyTheirOwnPoints();
    void ringNestingAtAPointInsideEachRing();
    void ringNestingEqualsEveryPair();
    void orientedNestingIsTheClassifiedOne_data();
    void orientedNestingIsTheClassifiedOne();
    void orientedNestingOfUnionsIsTheClassifiedOne();
    void fillPolygonsHoldAPieceWithItsHoles();
    void intersectionTestsAgreeWithClipping();
    void indexedPointTestsAgreeWithThePlainOne();
    void sharedCirclesAreTheRegionsMadeAnew();
    void mappedRingsPathIsThePathOfTheMappedRings_data();
    void mappedRingsPathIsThePathOfTheMappedRings();
    void planeMadeFromAnEarlierOneEqualsOneMadeWhole();
    void planeAnswersAsAnIndexOfItsRings();
    void planeWithTheSameCopperKnowsItsPiecesAreTheSame_data();
    void planeWithTheSameCopperKnowsItsPiecesAreTheSame();
    void planeOfTheSameCutsUnderOtherKeysIsTheSame();
    void planeEditedAlongLongGroupsEqualsOneMadeWhole_data();
    void planeEditedAlongLongGroupsEqualsOneMadeWhole();
};

void TestCopperPolygons::booleansOfSquares() {
    const Region a = regionFromPolygon(square(0, 0, 10));
    const Region b = regionFromPolygon(square(5, 5, 10));
    QCOMPARE(area(unite({a, b})), 175.0);
    QCOMPARE(area(subtract(a, b)), 75.0);
    QCOMPARE(area(intersect(a, b)), 25.0);
    QVERIFY(intersect(a, regionFromPolygon(square(20, 20, 1))).isEmpty());
    // A hole: outer ring positive, hole negative.
    const Region ring = subtract(a, regionFromPolygon(square(3, 3, 4)));
    QCOMPARE(ring.rings.size(), 2);
    QCOMPARE(area(ring), 84.0);
    // Grown by 1 with round corners: 100 + 4 * 10 + pi.
    const Region grown = grow(a, 1.0, 1e-4);
    QVERIFY(qAbs(area(grown) - (140.0 + M_PI)) < 1e-3);
    QCOMPARE(grown.bounds(), QRectF(-1, -1, 12, 12));
}

void TestCopperPolygons::operandsKeepTheirFillRules() {
    // Two nested squares read odd-even are a frame; read by winding (same direction) a full square.
    Region frame;
    frame.rings = {square(0, 0, 10), square(3, 3, 4)};
    frame.fillRule = Qt::OddEvenFill;
    Region full = frame;
    full.fillRule = Qt::WindingFill;
    QCOMPARE(area(unite({frame})), 84.0);
    QCOMPARE(area(unite({full})), 100.0);
    // A square inside the frame's hole stays a separate piece inside the hole.
    const Region island = unite({frame, regionFromPolygon(square(4, 4, 2))});
    QCOMPARE(island.rings.size(), 3);
    const RingNesting nesting = classifyRings(island.rings);
    QCOMPARE(nesting.topLevelCount(), 1);
    QList<int> depths = nesting.depth;
    std::sort(depths.begin(), depths.end());
    QCOMPARE(depths, QList<int>({0, 1, 2}));
}

void TestCopperPolygons::curvesAreFlattenedWithinTheTolerance() {
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 1.0, 1.0);
    const Region region = regionFromPath(circle, 1e-3);
    QCOMPARE(region.rings.size(), 1);
    const QPolygonF &ring = region.rings.first();
    QVERIFY(ring.size() > 32);
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const QPointF mid = (ring.at(i) + ring.at((i + 1) % ring.size())) / 2.0;
        // The cubic arcs themselves stray up to 2.7e-4 from the circle.
        QVERIFY(std::hypot(mid.x(), mid.y()) > 1.0 - 1e-3 - 3e-4);
    }
    QCOMPARE(pathFromRegion(region).fillRule(), circle.fillRule());
}

// A plane is one long outline and many small holes: each hole's ring must not keep the outline's storage.
void TestCopperPolygons::ringsHoldOnlyTheirOwnPoints() {
    QPainterPath plane;
    QPolygonF outline;
    for (int i = 0; i < 20000; ++i)
        outline.append(QPointF(1000.0 * std::cos(i * 2.0 * M_PI / 20000), 1000.0 * std::sin(i * 2.0 * M_PI / 20000)));
    plane.addPolygon(outline);
    for (int i = 0; i < 50; ++i)
        plane.addRect(QRectF(-400.0 + 15.0 * i, 0.0, 5.0, 5.0));
    const Region region = regionFromPath(plane, 1e-3);
    QCOMPARE(region.rings.size(), 51);
    QCOMPARE(region.rings.first().size(), 20000);
    for (qsizetype i = 1; i < region.rings.size(); ++i) {
        QCOMPARE(region.rings.at(i).size(), 4);
        QVERIFY2(region.rings.at(i).capacity() < 64, qPrintable(QString::number(region.rings.at(i).capacity())));
    }
}

void TestCopperPolygons::ringNestingAtAPointInsideEachRing() {
    // The hole's first vertex lies on the outer ring: a test at that vertex could call it a second piece.
    const QList<QPolygonF> rings = {square(0, 0, 10),
                                    QPolygonF({QPointF(0, 5), QPointF(5, 2), QPointF(8, 5), QPointF(5, 8)})};
    const RingNesting nesting = classifyRings(rings);
    QCOMPARE(nesting.depth, QList<int>({0, 1}));
    QCOMPARE(nesting.parent, QList<int>({-1, 0}));
    QCOMPARE(nesting.topLevelCount(), 1);
    // A ring without area holds nothing and is held by nothing.
    const RingNesting flat =
        classifyRings({square(0, 0, 10), QPolygonF({QPointF(1, 1), QPointF(2, 2), QPointF(3, 3)})});
    QCOMPARE(flat.depth, QList<int>({0, -1}));
}

void TestCopperPolygons::ringNestingEqualsEveryPair() {
    QRandomGenerator random(11);
    for (int round = 0; round < 20; ++round) {
        // Squares with holes with islands in them, and their overlaps: a clean result of many rings.
        QList<Region> pieces;
        for (int i = 0; i < 40; ++i) {
            const double x = random.generateDouble() * 100, y = random.generateDouble() * 100;
            const double s = 4 + random.generateDouble() * 12;
            Region frame = subtract(regionFromPolygon(square(x, y, s)), regionFromPolygon(square(x + 1, y + 1, s - 2)));
            pieces.append(frame);
            pieces.append(regionFromPolygon(square(x + 2, y + 2, s - 4)));
        }
        const Region result = unite(pieces);
        const RingNesting nesting = classifyRings(result.rings);
        QCOMPARE(nesting.depth, plainDepths(result.rings));
        // Independent of any test point: even depth exactly for the outer rings of a clean result.
        for (qsizetype i = 0; i < result.rings.size(); ++i)
            QCOMPARE(nesting.depth.at(i) % 2 == 0, twiceSignedArea(result.rings.at(i)) > 0.0);
    }
}

void TestCopperPolygons::orientedNestingIsTheClassifiedOne_data() {
    // The rings of a boolean's result, and whether their turning and boxes settle the nesting.
    QTest::addColumn<QList<QPolygonF>>("rings");
    QTest::addColumn<bool>("settled");
    const auto frame = [](double x, double y, double size) {
        return subtract(regionFromPolygon(square(x, y, size)), regionFromPolygon(square(x + 2, y + 2, size - 4)));
    };
    const Region island = regionFromPolygon(square(5, 5, 10));
    const Region holedIsland = subtract(island, regionFromPolygon(square(7, 7, 6)));
    QTest::newRow("ring with a hole") << frame(0, 0, 20).rings << true;
    QTest::newRow("island in the hole") << unite({frame(0, 0, 20), island}).rings << true;
    QTest::newRow("islands in two holes")
        << unite({frame(0, 0, 20), island, frame(30, 0, 20), regionFromPolygon(square(35, 5, 10))}).rings << true;
    QTest::newRow("hole in the island") << unite({frame(0, 0, 20), holedIsland}).rings << false;
    QTest::newRow("island in a hole of the island")
        << unite({frame(0, 0, 20), holedIsland, regionFromPolygon(square(8, 8, 4))}).rings << false;
    // The hole's first vertex lies on the outer ring.
    QTest::newRow("hole touching its ring")
        << subtract(regionFromPolygon(square(0, 0, 10)),
                    regionFromPolygon(QPolygonF({QPointF(0, 5), QPointF(5, 2), QPointF(8, 5), QPointF(5, 8)})))
               .rings
        << true;
    // A ring apart whose box holds another ring's hole: the boxes leave the hole's ring open, a vertex of the hole
    // settles it; not so for a hole in an island, held by its island and by the ring around the island.
    const QPolygonF hook({QPointF(0, 0), QPointF(40, 0), QPointF(40, 40), QPointF(0, 40), QPointF(0, 38),
                          QPointF(38, 38), QPointF(38, 2), QPointF(0, 2)});
    QTest::newRow("box of another ring around the hole")
        << unite({regionFromPolygon(hook), frame(5, 5, 20)}).rings << true;
    QTest::newRow("box of another ring around a hole in an island")
        << unite({regionFromPolygon(hook), frame(5, 5, 20),
                  subtract(regionFromPolygon(square(10, 10, 10)), regionFromPolygon(square(12, 12, 6)))})
               .rings
        << false;
    QList<QPolygonF> flat = frame(0, 0, 20).rings;
    flat.append(QPolygonF({QPointF(5, 1), QPointF(6, 1), QPointF(7, 1)}));
    QTest::newRow("ring without area") << flat << false;
}

void TestCopperPolygons::orientedNestingIsTheClassifiedOne() {
    QFETCH(QList<QPolygonF>, rings);
    QFETCH(bool, settled);
    RingNesting nesting;
    QCOMPARE(orientedRingNesting(rings, &nesting), settled);
    const Region result{rings, Qt::OddEvenFill};
    QList<QList<QPolygonF>> pieces, classifiedPieces;
    for (const Region &piece : booleanResultPieces(result))
        pieces.append(piece.rings);
    for (const Region &piece : regionPieces(result))
        classifiedPieces.append(piece.rings);
    QCOMPARE(pieces, classifiedPieces);
    if (!settled)
        return;
    const RingNesting classified = classifyRings(rings);
    QCOMPARE(nesting.depth, classified.depth);
    QCOMPARE(nesting.parent, classified.parent);
}

void TestCopperPolygons::orientedNestingOfUnionsIsTheClassifiedOne() {
    // Unions of many frames and islands, some nested deeper than an island in a hole: where the turning settles the
    // nesting it is the classified one.
    QRandomGenerator random(23);
    int settled = 0;
    for (int round = 0; round < 20; ++round) {
        QList<Region> pieces;
        const int count = 5 + round * 3;
        for (int i = 0; i < count; ++i) {
            const double x = random.generateDouble() * 100, y = random.generateDouble() * 100;
            const double s = 4 + random.generateDouble() * 12;
            pieces.append(subtract(regionFromPolygon(square(x, y, s)), regionFromPolygon(square(x + 1, y + 1, s - 2))));
            pieces.append(regionFromPolygon(square(x + 2, y + 2, s - 4)));
        }
        const Region result = unite(pieces);
        RingNesting nesting;
        if (!orientedRingNesting(result.rings, &nesting))
            continue;
        ++settled;
        const RingNesting classified = classifyRings(result.rings);
        QCOMPARE(nesting.depth, classified.depth);
        QCOMPARE(nesting.parent, classified.parent);
    }
    QVERIFY(settled > 0);
}

void TestCopperPolygons::fillPolygonsHoldAPieceWithItsHoles() {
    Region frame;
    frame.rings = {square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)};
    const QList<QPolygonF> polygons = fillPolygons(frame);
    QCOMPARE(polygons.size(), 2);
    QCOMPARE(polygons.at(0).size(), 10); // outer closed, then its hole closed
    QCOMPARE(polygons.at(0).first(), polygons.at(0).at(4));
    QCOMPARE(polygons.at(1).size(), 5);
    QPainterPath drawn;
    drawn.addPolygon(polygons.at(0));
    QVERIFY(drawn.contains(QPointF(1, 1)));
    QVERIFY(!drawn.contains(QPointF(3, 3)));
    // Read back, the polygons give the pieces: the frame with its hole, the square inside the hole.
    const QList<Region> pieces = piecesOfFillPolygons(polygons);
    QCOMPARE(pieces.size(), 2);
    QCOMPARE(pieces.at(0).rings, (QList<QPolygonF>{square(0, 0, 10), square(2, 2, 6)}));
    QCOMPARE(pieces.at(1).rings, QList<QPolygonF>{square(4, 4, 2)});
    QCOMPARE(fillPolygons(pieces), polygons);
}

void TestCopperPolygons::intersectionTestsAgreeWithClipping() {
    QRandomGenerator random(3);
    int hits = 0;
    for (int round = 0; round < 3000; ++round) {
        const Region a = randomPolygon(random, 8.0), b = randomPolygon(random, 8.0);
        const bool expected = !intersect(a, b).isEmpty();
        QCOMPARE(regionsIntersect(a, b), expected);
        QCOMPARE(RegionIndex(a).intersects(b), expected);
        hits += expected;
    }
    QVERIFY(hits > 300 && hits < 2700);
    // Touching edges count as a shared point.
    QVERIFY(regionsIntersect(regionFromPolygon(square(0, 0, 1)), regionFromPolygon(square(1, 0, 1))));
    // One inside the other without crossing edges.
    QVERIFY(RegionIndex(regionFromPolygon(square(0, 0, 10))).intersects(regionFromPolygon(square(4, 4, 1))));
    QVERIFY(RegionIndex(regionFromPolygon(square(4, 4, 1))).intersects(regionFromPolygon(square(0, 0, 10))));
    QVERIFY(RegionIndex(regionFromPolygon(square(0, 0, 10))).containsRegion(regionFromPolygon(square(4, 4, 1))));
    QVERIFY(!RegionIndex(regionFromPolygon(square(0, 0, 10))).containsRegion(regionFromPolygon(square(9, 4, 2))));
}

void TestCopperPolygons::indexedPointTestsAgreeWithThePlainOne() {
    QRandomGenerator random(9);
    QList<Region> parts;
    for (int i = 0; i < 200; ++i)
        parts.append(randomPolygon(random, 60.0));
    Region tangle = unite(parts);
    Region winding = tangle;
    for (const Region &part : std::as_const(parts))
        winding.rings += part.rings;
    winding.fillRule = Qt::WindingFill;
    for (const Region *region : {&tangle, &winding}) {
        const RegionIndex index(*region);
        for (int i = 0; i < 5000; ++i) {
            const QPointF p(random.generateDouble() * 64 - 2, random.generateDouble() * 64 - 2);
            QCOMPARE(index.containsPoint(p), regionContainsPoint(*region, p));
        }
    }
}

namespace {

bool sameRegion(const Region &a, const Region &b) {
    if (a.fillRule != b.fillRule || a.rings.size() != b.rings.size())
        return false;
    for (qsizetype i = 0; i < a.rings.size(); ++i) {
        const QPolygonF &p = a.rings.at(i), &q = b.rings.at(i);
        if (p.size() != q.size() || std::memcmp(p.constData(), q.constData(), size_t(p.size()) * sizeof(QPointF)) != 0)
            return false;
    }
    return true;
}

} // namespace

void TestCopperPolygons::mappedRingsPathIsThePathOfTheMappedRings_data() {
    QTest::addColumn<QTransform>("transform");
    QTest::newRow("identity") << QTransform();
    QTest::newRow("translation") << QTransform::fromTranslate(-0.1, 1e-7);
    QTest::newRow("scale") << QTransform(1.0 / 3.0, 0.0, 0.0, -7.0 / 9.0, 0.3, -1234.567);
    QTest::newRow("rotation") << QTransform().translate(17.3, -2.9).rotate(33.3).scale(0.041, 0.043);
    QTest::newRow("shear") << QTransform(0.7, 0.01, -0.02, 0.9, 1.1, 2.2);
    QTest::newRow("projection") << QTransform(1.0, 0.0, 1e-4, 0.0, 1.0, 2e-4, 3.0, 4.0, 1.0);
}

// The path of the rings mapped one by one (one buffer) is bit for bit the path of each ring mapped by the transform.
void TestCopperPolygons::mappedRingsPathIsThePathOfTheMappedRings() {
    QFETCH(QTransform, transform);
    QRandomGenerator random(7);
    QList<QPolygonF> rings;
    for (int r = 0; r < 20; ++r) {
        QPolygonF ring;
        const int n = 3 + r % 9;
        for (int i = 0; i < n; ++i)
            ring.append(QPointF(random.bounded(2000.0) - 1000.0, random.bounded(2000.0) - 1000.0));
        rings.append(ring);
    }
    rings.append(QPolygonF({QPointF(0.0, -0.0), QPointF(-0.0, 5.0), QPointF(5.0, 0.0)}));
    QPainterPath expected;
    expected.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF &ring : std::as_const(rings)) {
        expected.addPolygon(transform.map(ring));
        expected.closeSubpath();
    }
    const QPainterPath path = pathFromMappedRings(rings, Qt::OddEvenFill, transform);
    QCOMPARE(path.fillRule(), Qt::OddEvenFill);
    QCOMPARE(path.elementCount(), expected.elementCount());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element a = path.elementAt(i), b = expected.elementAt(i);
        QCOMPARE(a.type, b.type);
        QVERIFY2(std::memcmp(&a.x, &b.x, sizeof(double)) == 0 && std::memcmp(&a.y, &b.y, sizeof(double)) == 0,
                 qPrintable(QStringLiteral("element %1").arg(i)));
    }
}

void TestCopperPolygons::sharedCirclesAreTheRegionsMadeAnew() {
    const double flatness = 0.0005;
    const QPointF centre(12.345678, -3.25);
    // A cut-out circle: the region made anew, and one storage for the same measures.
    const Region cut = sharedCirclePolygonRegion(centre, 0.45, flatness);
    QVERIFY(sameRegion(cut, regionFromPath(circlePolygonPath(centre, 0.45), flatness)));
    QCOMPARE(sharedCirclePolygonRegion(centre, 0.45, flatness).rings.constData(), cut.rings.constData());
    const Region wider = sharedCirclePolygonRegion(centre, std::nextafter(0.45, 1.0), flatness);
    QVERIFY(wider.rings.constData() != cut.rings.constData());
    QVERIFY(sameRegion(wider, regionFromPath(circlePolygonPath(centre, std::nextafter(0.45, 1.0)), flatness)));
    QVERIFY(sharedCirclePolygonRegion(QPointF(centre.x(), std::nextafter(centre.y(), 0.0)), 0.45, flatness)
                .rings.constData() != cut.rings.constData());

    // A copper circle: shared when the path is that ellipse, else the path's own region.
    QPainterPath ellipse;
    ellipse.addEllipse(centre, 0.3, 0.3);
    const Region copper = sharedRegionOfPath(ellipse, centre, 0.3, flatness);
    QVERIFY(sameRegion(copper, regionFromPath(ellipse, flatness)));
    QCOMPARE(sharedRegionOfPath(ellipse, centre, 0.3, flatness).rings.constData(), copper.rings.constData());
    QVERIFY(sharedRegionOfPath(ellipse, centre, 0.3, flatness * 2).rings.constData() != copper.rings.constData());
    const QPainterPath moved = QTransform::fromTranslate(1e-9, 0.0).map(ellipse);
    const Region ofMoved = sharedRegionOfPath(moved, centre, 0.3, flatness);
    QVERIFY(sameRegion(ofMoved, regionFromPath(moved, flatness)));
    QVERIFY(ofMoved.rings.constData() != copper.rings.constData());
    QPainterPath square;
    square.addRect(QRectF(centre, QSizeF(0.3, 0.3)));
    QVERIFY(sameRegion(sharedRegionOfPath(square, centre, 0.3, flatness), regionFromPath(square, flatness)));
    // Measures that are not numbers are made as they are, never shared.
    const QPointF nowhere(std::nan(""), 0.0);
    QVERIFY(sameRegion(sharedCirclePolygonRegion(nowhere, 0.45, flatness),
                       regionFromPath(circlePolygonPath(nowhere, 0.45), flatness)));
}

// A plane of many cut-outs (overlapping ones in groups, some across its edge) changed step by step (cut-outs gone,
// new, and made again under their keys, near others and far from them): each geometry made from the one before has
// the copper and cut-out pieces of one made whole, and the places where the copper changed are those a comparison of
// the two geometries finds.
void TestCopperPolygons::planeMadeFromAnEarlierOneEqualsOneMadeWhole() {
    using CopperGeometry::PlaneCut;
    using CopperGeometry::PlaneGeometry;
    QRandomGenerator random(5);
    const Region outline = regionFromPolygon(square(0, 0, 60));
    const double scale = booleanScale(200.0);
    QList<PlaneCut> cuts;
    int serial = 0;
    const auto cutAt = [&](const QString &key) {
        Region region = randomPolygon(random, 64.0);
        region.rings[0].translate(-2.0, -2.0);
        return PlaneCut{key, region, region.bounds()};
    };
    for (; serial < 120; ++serial)
        cuts.append(cutAt(QString::number(serial)));
    std::shared_ptr<const PlaneGeometry> plane = PlaneGeometry::make(outline, scale, cuts, nullptr, false);
    const auto sortedBoxes = [](QList<QRectF> boxes) {
        std::sort(boxes.begin(), boxes.end(), [](const QRectF &a, const QRectF &b) {
            return std::tuple(a.left(), a.top(), a.right(), a.bottom()) <
                   std::tuple(b.left(), b.top(), b.right(), b.bottom());
        });
        return boxes;
    };
    for (int step = 0; step < 12; ++step) {
        for (int k = 0; k < 3; ++k)
            cuts.removeAt(random.bounded(int(cuts.size())));
        for (int k = 0; k < 3; ++k)
            cuts.append(cutAt(QString::number(serial++)));
        const int remade = random.bounded(int(cuts.size()));
        cuts[remade] = cutAt(cuts.at(remade).key);
        const std::shared_ptr<const PlaneGeometry> next = PlaneGeometry::make(outline, scale, cuts, plane.get(), false);
        const std::shared_ptr<const PlaneGeometry> whole = PlaneGeometry::make(outline, scale, cuts, nullptr, false);
        QCOMPARE(next->rings(), whole->rings());
        QCOMPARE(next->cutPieces().size(), whole->cutPieces().size());
        for (qsizetype i = 0; i < whole->cutPieces().size(); ++i)
            QCOMPARE(next->cutPieces().at(i).rings, whole->cutPieces().at(i).rings);
        QCOMPARE(next->topLevelCount(), whole->topLevelCount());
        const QList<QRectF> changed = next->changedRingBoxes(*plane);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(sortedBoxes(changed), sortedBoxes(plane->changedRingBoxes(*next)));
        plane = next;
    }
}

// A plane whose cut-outs form a large group inside it (a chain of circles round an island of copper, thousands of
// edges) beside small groups and groups across its edge: its point and overlap questions answer as an index of its
// rings does, inside the large group, on its edges and far from it.
void TestCopperPolygons::planeAnswersAsAnIndexOfItsRings() {
    using CopperGeometry::PlaneCut;
    using CopperGeometry::PlaneGeometry;
    QRandomGenerator random(11);
    const Region outline = regionFromPolygon(square(0, 0, 60));
    QList<PlaneCut> cuts;
    for (int i = 0; i < 48; ++i) {
        const double angle = 2.0 * M_PI * i / 48;
        const QPointF centre = QPointF(30, 30) + 14.0 * QPointF(std::cos(angle), std::sin(angle));
        QPolygonF circle;
        for (int k = 0; k < 40; ++k)
            circle.append(centre + 1.3 * QPointF(std::cos(2.0 * M_PI * k / 40), std::sin(2.0 * M_PI * k / 40)));
        const Region region = regionFromPolygon(circle);
        cuts.append({QStringLiteral("ring%1").arg(i), region, region.bounds()});
    }
    for (int i = 0; i < 60; ++i) {
        Region region = randomPolygon(random, 64.0);
        region.rings[0].translate(-2.0, -2.0);
        cuts.append({QStringLiteral("cut%1").arg(i), region, region.bounds()});
    }
    const std::shared_ptr<const PlaneGeometry> plane =
        PlaneGeometry::make(outline, booleanScale(200.0), cuts, nullptr, false);
    Region copper;
    copper.rings = plane->rings();
    const RegionIndex index(copper);
    QVERIFY(plane->outerRingCount() > plane->topLevelCount()); // the island inside the chain
    int inside = 0, touching = 0;
    for (int i = 0; i < 4000; ++i) {
        const QPointF p(random.generateDouble() * 64 - 2, random.generateDouble() * 64 - 2);
        QCOMPARE(plane->containsPoint(p), index.containsPoint(p));
        inside += index.containsPoint(p);
    }
    for (int i = 0; i < 1500; ++i) {
        Region other = randomPolygon(random, 64.0);
        other.rings[0].translate(-2.0, -2.0);
        if (i % 2 == 0) {
            // Small ones on the chain: within its cut-outs, across their edges, in the copper between them.
            const double angle = random.generateDouble() * 2.0 * M_PI;
            const QPointF centre =
                QPointF(30, 30) + (12.0 + random.generateDouble() * 4.0) * QPointF(std::cos(angle), std::sin(angle));
            QPolygonF small;
            for (int k = 0; k < 5; ++k) {
                const double turn = 2.0 * M_PI * (k + random.generateDouble() * 0.8) / 5;
                small.append(centre + (0.1 + random.generateDouble() * 0.5) * QPointF(std::cos(turn), std::sin(turn)));
            }
            other = regionFromPolygon(small);
        }
        QCOMPARE(plane->intersects(other), index.intersects(other));
        touching += index.intersects(other);
    }
    QVERIFY(inside > 400 && inside < 3600);
    QVERIFY(touching > 150 && touching < 1350);
}

void TestCopperPolygons::planeWithTheSameCopperKnowsItsPiecesAreTheSame_data() {
    QTest::addColumn<QPolygonF>("added");
    QTest::addColumn<bool>("same");
    // Cut-outs: a square inside the plane at (20, 20), one across its left edge at (-2, 30), one alone at (40, 40).
    QTest::newRow("within a cut-out inside") << square(22, 22, 2) << true;
    QTest::newRow("within a cut-out at the edge") << square(-1, 31, 2) << true;
    QTest::newRow("joining a cut-out at the edge outside the plane") << square(-4, 31, 3) << true;
    QTest::newRow("joining a cut-out inside") << square(24, 24, 4) << false;
    QTest::newRow("joining a cut-out at the edge") << square(1, 31, 4) << false;
    QTest::newRow("alone inside") << square(10, 45, 2) << false;
}

// A cut-out added within another (a VIA on a pad's cut-out) remakes the group it joins, and the outer copper when that
// group reaches the edge, yet the copper and its pieces stay ring for ring what they were: the geometry says so, and a
// cut-out that changes the copper says otherwise. Taking the cut-out away again is the same change the other way.
void TestCopperPolygons::planeWithTheSameCopperKnowsItsPiecesAreTheSame() {
    using CopperGeometry::PlaneCut;
    using CopperGeometry::PlaneGeometry;
    QFETCH(QPolygonF, added);
    QFETCH(bool, same);
    const Region outline = regionFromPolygon(square(0, 0, 60));
    const double scale = booleanScale(200.0);
    const auto cut = [](const QString &key, const QPolygonF &polygon) {
        const Region region = regionFromPolygon(polygon);
        return PlaneCut{key, region, region.bounds()};
    };
    QList<PlaneCut> cuts{cut("a", square(20, 20, 6)), cut("b", square(-2, 30, 6)), cut("c", square(40, 40, 3))};
    const std::shared_ptr<const PlaneGeometry> before = PlaneGeometry::make(outline, scale, cuts, nullptr, false);
    cuts.append(cut("d", added));
    const std::shared_ptr<const PlaneGeometry> after = PlaneGeometry::make(outline, scale, cuts, before.get(), false);
    const std::shared_ptr<const PlaneGeometry> whole = PlaneGeometry::make(outline, scale, cuts, nullptr, false);
    QVERIFY(!after->sameCopperAs(*before));
    QCOMPARE(after->samePiecesAs(*before), same);
    QCOMPARE(before->samePiecesAs(*after), same);
    QCOMPARE(after->rings() == before->rings(), same);
    QCOMPARE(whole->rings(), after->rings());
    const QList<Region> piecesAfter = after->cutPieces(), piecesBefore = before->cutPieces();
    if (same) {
        QCOMPARE(piecesAfter.size(), piecesBefore.size());
        for (qsizetype i = 0; i < piecesAfter.size(); ++i)
            QCOMPARE(piecesAfter.at(i).rings, piecesBefore.at(i).rings);
    }
    // Taken away again, from the geometry that held it.
    cuts.removeLast();
    const std::shared_ptr<const PlaneGeometry> again = PlaneGeometry::make(outline, scale, cuts, after.get(), false);
    QCOMPARE(again->samePiecesAs(*after), same);
    QCOMPARE(again->rings(), before->rings());
}

// The keys only name the cut-outs (a refill names a contact's cut-out by the serial of its entry, which depends on what
// the program made before): the same cut-outs under other names, listed in another order, give the same copper and
// the same parts of what the cut-outs take out, ring for ring and in the same order, whether made whole or from an
// earlier geometry. The plane has frames of circles across its edges, each holding islands of copper inside the
// outline, so that what the cut-outs at its edges take out of it comes in parts with holes.
void TestCopperPolygons::planeOfTheSameCutsUnderOtherKeysIsTheSame() {
    using CopperGeometry::PlaneCut;
    using CopperGeometry::PlaneGeometry;
    QRandomGenerator random(23);
    const Region outline = regionFromPolygon(square(0, 0, 60));
    const double scale = booleanScale(200.0);
    QList<Region> regions;
    const auto circleAt = [&](const QPointF &centre) {
        QPolygonF circle;
        for (int k = 0; k < 24; ++k)
            circle.append(centre + 1.2 * QPointF(std::cos(2.0 * M_PI * k / 24), std::sin(2.0 * M_PI * k / 24)));
        regions.append(regionFromPolygon(circle));
    };
    // A frame from `from` over the given cells of 8 by 8, its circles 2 apart: each cell an island.
    const auto frameAt = [&](const QPointF &from, int columns, int rows, bool upright) {
        const QPointF across = upright ? QPointF(0, 2) : QPointF(2, 0), along = upright ? QPointF(2, 0) : QPointF(0, 2);
        for (int line = 0; line <= rows; ++line) {
            for (int k = 0; k <= 4 * columns; ++k)
                circleAt(from + k * across + 4 * line * along);
        }
        for (int line = 0; line <= columns; ++line) {
            for (int k = 1; k < 4 * rows; ++k)
                circleAt(from + 4 * line * across + k * along);
        }
    };
    frameAt(QPointF(-0.5, 4), 3, 2, false);
    frameAt(QPointF(30, -0.5), 2, 3, true);
    frameAt(QPointF(60.5, 30), -3, 2, false);
    frameAt(QPointF(4, 60.5), 2, -2, true);
    frameAt(QPointF(20, 30), 2, 2, false); // inside the plane
    for (int i = 0; i < 80; ++i) {
        Region region = randomPolygon(random, 64.0);
        region.rings[0].translate(-2.0, -2.0);
        regions.append(region);
    }
    const auto named = [&regions](const QList<int> &names, const QList<int> &order) {
        QList<PlaneCut> cuts;
        for (const int i : order)
            cuts.append({QString::number(names.at(i)), regions.at(i), regions.at(i).bounds()});
        return cuts;
    };
    QList<int> identity(regions.size());
    std::iota(identity.begin(), identity.end(), 0);
    const QList<PlaneCut> cuts = named(identity, identity);
    const std::shared_ptr<const PlaneGeometry> plane = PlaneGeometry::make(outline, scale, cuts, nullptr, false);
    const QList<Region> taken = plane->cutPieces();
    QVERIFY(std::any_of(taken.cbegin(), taken.cend(), [](const Region &part) { return part.rings.size() > 2; }));
    // The earlier geometry lacks the cut-outs of one frame at an edge and a few others.
    QList<PlaneCut> fewer = cuts;
    fewer.remove(0, 40);
    fewer.remove(fewer.size() - 5, 5);
    for (int round = 0; round < 4; ++round) {
        QList<int> names = identity, order = identity;
        for (qsizetype i = names.size() - 1; i > 0; --i) {
            names.swapItemsAt(i, random.bounded(int(i) + 1));
            order.swapItemsAt(i, random.bounded(int(i) + 1));
        }
        // Numbers of other lengths sort otherwise as text.
        for (int &name : names)
            name = round % 2 == 0 ? name * 37 + 5 : name + 995;
        const QList<PlaneCut> renamed = named(names, order);
        const std::shared_ptr<const PlaneGeometry> whole = PlaneGeometry::make(outline, scale, renamed, nullptr, false);
        QList<PlaneCut> renamedFewer;
        for (const PlaneCut &cut : renamed) {
            if (std::any_of(fewer.cbegin(), fewer.cend(), [&](const PlaneCut &f) {
                    return f.region.rings.constData() == cut.region.rings.constData();
                }))
                renamedFewer.append(cut);
        }
        const std::shared_ptr<const PlaneGeometry> before =
            PlaneGeometry::make(outline, scale, renamedFewer, nullptr, false);
        const std::shared_ptr<const PlaneGeometry> after =
            PlaneGeometry::make(outline, scale, renamed, before.get(), false);
        for (const std::shared_ptr<const PlaneGeometry> &other : {whole, after}) {
            QCOMPARE(other->rings(), plane->rings());
            const QList<Region> otherTaken = other->cutPieces();
            QCOMPARE(otherTaken.size(), taken.size());
            for (qsizetype i = 0; i < taken.size(); ++i)
                QCOMPARE(otherTaken.at(i).rings, taken.at(i).rings);
        }
    }
}

void TestCopperPolygons::planeEditedAlongLongGroupsEqualsOneMadeWhole_data() {
    QTest::addColumn<QList<QPointF>>("added"); // centres of circles of radius 1 added
    QTest::addColumn<QStringList>("removed");  // keys of the cut-outs taken away
    QTest::addColumn<QStringList>("moved");    // keys of the cut-outs made again a little aside
    // Chains of circles 1.9 apart: "edge" across the top edge, "inner" inside below it, "side" of touching circles
    // across the left edge, "low" across the bottom edge, "column" upright inside.
    QTest::newRow("added onto the chain across the edge")
        << QList<QPointF>{{20.9, 1.4}} << QStringList() << QStringList();
    QTest::newRow("added onto the chain inside") << QList<QPointF>{{30.9, 4.6}} << QStringList() << QStringList();
    QTest::newRow("added onto the column inside") << QList<QPointF>{{45.9, 30.5}} << QStringList() << QStringList();
    QTest::newRow("added touching a circle of the side")
        << QList<QPointF>{{2.2, 17.0}} << QStringList() << QStringList();
    QTest::newRow("added joining the chains") << QList<QPointF>{{12.0, 2.4}} << QStringList() << QStringList();
    QTest::newRow("added onto two chains at once")
        << QList<QPointF>{{40.0, 1.4}, {10.0, 58.6}} << QStringList() << QStringList();
    QTest::newRow("taken from the middle of the chain across the edge")
        << QList<QPointF>() << QStringList{"edge9"} << QStringList();
    QTest::newRow("taken from the end of the chain inside")
        << QList<QPointF>() << QStringList{"inner19"} << QStringList();
    QTest::newRow("moved within the chain across the edge")
        << QList<QPointF>() << QStringList() << QStringList{"edge12"};
    QTest::newRow("moved within the side") << QList<QPointF>() << QStringList() << QStringList{"side7"};
    QTest::newRow("taken from the column inside") << QList<QPointF>() << QStringList{"column11"} << QStringList();
}

// A plane whose cut-outs form long groups (chains of VIAs' circles, across its edges and inside it, one of circles that
// only touch) changed by a circle added, taken away or moved on one of them: each geometry made from the one before
// has the copper and cut-out pieces of one made whole, and so has the geometry made back from it.
void TestCopperPolygons::planeEditedAlongLongGroupsEqualsOneMadeWhole() {
    using CopperGeometry::PlaneCut;
    using CopperGeometry::PlaneGeometry;
    QFETCH(QList<QPointF>, added);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, moved);
    QPolygonF wavy;
    for (int k = 0; k <= 60; ++k)
        wavy.append(QPointF(k, 0.15 * std::sin(k)));
    wavy.append({QPointF(60, 60), QPointF(0, 60)});
    const Region outline = regionFromPolygon(wavy);
    const double scale = booleanScale(200.0);
    const auto circle = [](const QString &key, const QPointF &centre) {
        QPolygonF ring;
        for (int k = 0; k < 24; ++k)
            ring.append(centre + QPointF(std::cos(2.0 * M_PI * k / 24), std::sin(2.0 * M_PI * k / 24)));
        const Region region = regionFromPolygon(ring);
        return PlaneCut{key, region, region.bounds()};
    };
    QList<PlaneCut> cuts;
    for (int k = 0; k < 24; ++k) {
        cuts.append(circle(QStringLiteral("edge%1").arg(k), QPointF(4 + 1.9 * k, 0.3)));
        cuts.append(circle(QStringLiteral("inner%1").arg(k), QPointF(4 + 1.9 * k, 3.6)));
        cuts.append(circle(QStringLiteral("side%1").arg(k), QPointF(0.2, 8 + 2.0 * k)));
        cuts.append(circle(QStringLiteral("low%1").arg(k), QPointF(6 + 1.7 * k, 59.8)));
        cuts.append(circle(QStringLiteral("column%1").arg(k), QPointF(45, 8 + 1.9 * k)));
    }
    const std::shared_ptr<const PlaneGeometry> before = PlaneGeometry::make(outline, scale, cuts, nullptr, false);
    QList<PlaneCut> edited = cuts;
    for (qsizetype i = 0; i < added.size(); ++i)
        edited.append(circle(QStringLiteral("new%1").arg(i), added.at(i)));
    edited.erase(std::remove_if(edited.begin(), edited.end(),
                                [&removed](const PlaneCut &cut) { return removed.contains(cut.key); }),
                 edited.end());
    for (PlaneCut &cut : edited) {
        if (moved.contains(cut.key))
            cut = circle(cut.key, cut.box.center() + QPointF(0.3, 0.2));
    }
    const auto compare = [](const PlaneGeometry &made, const PlaneGeometry &whole) {
        QCOMPARE(made.rings(), whole.rings());
        QCOMPARE(made.topLevelCount(), whole.topLevelCount());
        QCOMPARE(made.outerRingCount(), whole.outerRingCount());
        const QList<Region> madePieces = made.cutPieces(), wholePieces = whole.cutPieces();
        QCOMPARE(madePieces.size(), wholePieces.size());
        for (qsizetype i = 0; i < wholePieces.size(); ++i)
            QCOMPARE(madePieces.at(i).rings, wholePieces.at(i).rings);
    };
    const std::shared_ptr<const PlaneGeometry> after = PlaneGeometry::make(outline, scale, edited, before.get(), false);
    const std::shared_ptr<const PlaneGeometry> whole = PlaneGeometry::make(outline, scale, edited, nullptr, false);
    QVERIFY(after->rings() != before->rings());
    compare(*after, *whole);
    if (QTest::currentTestFailed())
        return;
    const std::shared_ptr<const PlaneGeometry> back = PlaneGeometry::make(outline, scale, cuts, after.get(), false);
    compare(*back, *before);
}

QTEST_APPLESS_MAIN(TestCopperPolygons)
#include "test_copper_polygons.moc"
