// The copper clearance of a layer with copper contact rules covers exactly the outlines less all copper: on small
// layers built for each way the areas can meet, and on the inner layers of the real board. Compared with one
// boolean of the whole layer (outlines united, minus all copper united), the region the pieces cover differs by no
// more than the boolean's own rounding along the edges.

#include "copperclearance.h"
#include "copperrefill.h"
#include "polygonboolean.h"
#include "realboard.h"
#include "simplecontours.h"

#include <QLineF>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Gerber;
using CopperGeometry::Region;

Q_DECLARE_METATYPE(QList<Gerber::ClearanceArea>)
Q_DECLARE_METATYPE(CopperGeometry::Region)

namespace {

QPolygonF rect(double x0, double y0, double x1, double y1) {
    return QPolygonF({QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)});
}

Region region(const QList<QPolygonF> &rings) {
    Region result;
    result.rings = rings;
    result.fillRule = Qt::OddEvenFill;
    return result;
}

// An area whose free part inside the outline is worked out from its copper.
ClearanceArea poured(const Region &outline, const Region &copper) {
    return ClearanceArea{outline, copper, std::nullopt};
}

double area(const Region &region) {
    double twice = 0.0;
    for (const QPolygonF &ring : region.rings)
        twice += CopperGeometry::twiceSignedArea(ring);
    return std::abs(twice) / 2.0;
}

double ringLength(const Region &region) {
    double length = 0.0;
    for (const QPolygonF &ring : region.rings) {
        for (qsizetype i = 0; i < ring.size(); ++i)
            length += QLineF(ring.at(i), ring.at((i + 1) % ring.size())).length();
    }
    return length;
}

// The outlines less all copper in one boolean.
Region wholeLayerClearance(const QList<ClearanceArea> &areas) {
    QList<Region> outlines;
    QList<Region> coppers;
    for (const ClearanceArea &area : areas) {
        outlines.append(area.outline);
        if (!area.copper.isEmpty())
            coppers.append(area.copper);
    }
    return CopperGeometry::subtract(CopperGeometry::unite(outlines), CopperGeometry::unite(coppers));
}

// The area between the pieces and the whole-layer boolean, both ways, and what rounding may leave along the edges;
// the pieces are taken as the layer file holds them too, opened into contours without holes.
void compareWithWholeLayer(const QList<ClearanceArea> &areas, double *extra, double *missing, double *rounding) {
    const QList<Region> pieces = copperClearancePieces(areas);
    const Region covered = CopperGeometry::unite(pieces);
    const Region expected = wholeLayerClearance(areas);
    *extra = area(CopperGeometry::subtract(covered, expected));
    *missing = area(CopperGeometry::subtract(expected, covered));
    QList<Region> contours;
    for (const QPolygonF &contour : holeFreeContours(pieces))
        contours.append(region({contour}));
    const Region opened = CopperGeometry::unite(contours);
    *extra = std::max(*extra, area(CopperGeometry::subtract(opened, expected)));
    *missing = std::max(*missing, area(CopperGeometry::subtract(expected, opened)));
    // Half a step of the boolean's grid (a step is at most 2^-29 of the largest coordinate) along every edge of both.
    const double largest = std::max({1.0, std::abs(expected.bounds().right()), std::abs(expected.bounds().bottom()),
                                     std::abs(covered.bounds().right()), std::abs(covered.bounds().bottom())});
    *rounding = (ringLength(expected) + ringLength(covered)) * largest / std::ldexp(1.0, 30);
}

} // namespace

class TestCopperClearance : public QObject {
    Q_OBJECT

private slots:
    void coversOutlinesLessCopper_data();
    void coversOutlinesLessCopper();
    void piecesOpenIntoHoleFreeContours();
    void orientedCopperNestsAsClassified_data();
    void orientedCopperNestsAsClassified();
    void realBoardInnerLayers();
};

void TestCopperClearance::coversOutlinesLessCopper_data() {
    QTest::addColumn<QList<ClearanceArea>>("areas");
    QTest::addColumn<double>("expectedArea");

    const QPolygonF square = rect(0, 0, 100, 100);
    // A plane with two holes, an island of copper in the first; the outline's lower right corner left unpoured.
    const Region plane = region({QPolygonF({QPointF(0, 0), QPointF(100, 0), QPointF(100, 90), QPointF(90, 100),
                                            QPointF(0, 100)}),
                                 rect(10, 10, 40, 40), rect(20, 20, 30, 30), rect(60, 60, 80, 80)});
    const double planeClearance = 50.0 + (900.0 - 100.0) + 400.0;

    QTest::newRow("one plane: holes, an island, an unpoured corner")
        << QList<ClearanceArea>{poured(region({square}), plane)} << planeClearance;
    QTest::newRow("an area without copper is all clearance")
        << QList<ClearanceArea>{poured(region({rect(0, 0, 10, 20)}), Region())} << 200.0;
    QTest::newRow("a plain area pours its outline") << QList<ClearanceArea>{poured(region({square}), region({square}))}
                                                    << 0.0;
    QTest::newRow("a second area's copper fills a hole of the first")
        << QList<ClearanceArea>{poured(region({square}), plane),
                                poured(region({rect(55, 55, 85, 85)}), region({rect(55, 55, 85, 85)}))}
        << planeClearance - 400.0;
    QTest::newRow("a second area's copper covers half an island's hole")
        << QList<ClearanceArea>{poured(region({square}), plane),
                                poured(region({rect(0, 0, 25, 50)}), region({rect(0, 0, 25, 50)}))}
        << planeClearance - (15.0 * 30.0 - 5.0 * 10.0);
    QTest::newRow("overlapping outlines, the overlap poured by neither")
        << QList<ClearanceArea>{poured(region({rect(0, 0, 60, 40)}), region({rect(0, 0, 30, 40)})),
                                poured(region({rect(40, 0, 100, 40)}), region({rect(70, 0, 100, 40)}))}
        << 40.0 * 40.0;
    QTest::newRow("copper reaching past its outline")
        << QList<ClearanceArea>{poured(region({square}), region({rect(-20, -20, 50, 50), rect(-10, -10, 10, 10)}))}
        << 10000.0 - 2500.0 + 100.0;
    // The same with enough holes in the copper that its test against the outline runs beside its pieces, one of them
    // reaching past the outline too: the pieces made for copper within the outline are not the ones taken.
    QList<QPolygonF> reaching{rect(-20, -20, 50, 50), rect(-6, 47, 6, 49)};
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 8; ++column)
            reaching.append(rect(2 + 6 * column, 2 + 5 * row, 4 + 6 * column, 4 + 5 * row));
    }
    QTest::newRow("copper with many holes reaching past its outline")
        << QList<ClearanceArea>{poured(region({square}), region(reaching))} << 10000.0 - 2500.0 + 72 * 4.0 + 12.0;
    // Islands of copper in one clearance: a piece with many holes, cut open in a few rounds.
    QList<QPolygonF> islands;
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 7; ++column)
            islands.append(rect(5 + 13 * column, 7 + 12 * row, 7 + 13 * column, 10 + 12 * row));
    }
    QTest::newRow("islands in one clearance")
        << QList<ClearanceArea>{poured(region({square}), region(islands))} << 10000.0 - 49 * 6.0;
    // Islands in more columns than one boolean takes strips: the strips are taken band by band.
    QList<QPolygonF> columns;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 60; ++column)
            columns.append(rect(5 + 5 * column, 10 + 15 * row, 7 + 5 * column, 13 + 15 * row));
    }
    QTest::newRow("islands in sixty columns")
        << QList<ClearanceArea>{poured(region({rect(0, 0, 310, 40)}), region(columns))} << 310.0 * 40.0 - 120 * 6.0;
    // Another area's copper taken away from a clearance piece: a ring of it leaves an island of clearance inside,
    // and a ring inside that island again nests the clearance deeper than an island in a hole.
    QTest::newRow("another area's ring of copper in a hole, an island of clearance inside it")
        << QList<ClearanceArea>{poured(region({square}), plane),
                                poured(region({rect(60, 60, 80, 80)}),
                                       region({rect(62, 62, 78, 78), rect(66, 66, 74, 74)}))}
        << planeClearance - (16.0 * 16.0 - 8.0 * 8.0);
    QTest::newRow("rings of another area's copper nested in a clearance piece")
        << QList<ClearanceArea>{poured(region({rect(0, 0, 50, 50)}), region({rect(0, 0, 50, 50), rect(5, 5, 45, 45)})),
                                poured(region({rect(5, 5, 45, 45)}),
                                       region({rect(8, 8, 42, 42), rect(12, 12, 38, 38), rect(18, 18, 32, 32),
                                               rect(22, 22, 28, 28)}))}
        << 40.0 * 40.0 - (34.0 * 34.0 - 26.0 * 26.0) - (14.0 * 14.0 - 6.0 * 6.0);
    QTest::newRow("two planes apart")
        << QList<ClearanceArea>{poured(region({square}), plane),
                                poured(region({rect(200, 0, 300, 100)}),
                                       region({rect(200, 0, 300, 100), rect(220, 20, 230, 30)}))}
        << planeClearance + 100.0;
}

void TestCopperClearance::coversOutlinesLessCopper() {
    QFETCH(QList<ClearanceArea>, areas);
    QFETCH(double, expectedArea);
    double extra = 0.0, missing = 0.0, rounding = 0.0;
    compareWithWholeLayer(areas, &extra, &missing, &rounding);
    QVERIFY2(extra <= rounding, qPrintable(QStringLiteral("%1 more than the boolean").arg(extra)));
    QVERIFY2(missing <= rounding, qPrintable(QStringLiteral("%1 less than the boolean").arg(missing)));
    QVERIFY(std::abs(area(wholeLayerClearance(areas)) - expectedArea) <= 1e-6);
    // Opened area by area as the pieces come, the contours are those of all pieces opened at once, in their order.
    QCOMPARE(copperClearanceContours(areas), holeFreeContours(copperClearancePieces(areas)));
}

void TestCopperClearance::piecesOpenIntoHoleFreeContours() {
    // The island in the first hole makes that piece a ring; it is cut open, the other pieces stay as they are.
    const Region plane = region({rect(0, 0, 100, 100), rect(10, 10, 40, 40), rect(20, 20, 30, 30),
                                 rect(60, 60, 80, 80)});
    const QList<Region> pieces = copperClearancePieces({poured(region({rect(0, 0, 100, 100)}), plane)});
    QCOMPARE(pieces.size(), 2);
    QCOMPARE(pieces.at(0).rings.size(), 2);
    QCOMPARE(pieces.at(1).rings.size(), 1);
    const QList<QPolygonF> contours = holeFreeContours(pieces);
    QCOMPARE(contours.size(), 3);
    double total = 0.0;
    for (const QPolygonF &contour : contours)
        total += std::abs(CopperGeometry::twiceSignedArea(contour)) / 2.0;
    QVERIFY(std::abs(total - (800.0 + 400.0)) <= 1e-6);
}

void TestCopperClearance::orientedCopperNestsAsClassified_data() {
    QTest::addColumn<Region>("copper");
    const Region square = region({rect(0, 0, 100, 100)});
    const Region holes = region({rect(10, 10, 40, 40), rect(60, 60, 90, 90), rect(60, 10, 90, 40)});
    const Region plane = CopperGeometry::subtract(square, holes);
    QTest::newRow("islands in holes and a piece beside the plane") << CopperGeometry::unite(
        {plane, region({rect(20, 20, 30, 30)}), region({rect(65, 65, 70, 70)}), region({rect(110, 10, 120, 20)})});
    // The island in the first hole has a hole of its own, with copper in it again.
    QTest::newRow("a hole in an island") << CopperGeometry::unite(
        {plane, CopperGeometry::subtract(region({rect(15, 15, 35, 35)}), region({rect(20, 20, 30, 30)})),
         region({rect(24, 24, 26, 26)})});
    // The second piece lies in the first one's box but outside it, in its notch.
    QTest::newRow("a piece in another's notch")
        << CopperGeometry::unite({CopperGeometry::subtract(square, region({rect(30, 30, 70, 110)})),
                                  region({rect(40, 40, 60, 60)}), CopperGeometry::subtract(square, holes)});
    Region reversed = CopperGeometry::unite({plane, region({rect(20, 20, 30, 30)})});
    for (QPolygonF &ring : reversed.rings)
        std::reverse(ring.begin(), ring.end());
    QTest::newRow("rings that turn the other way") << reversed;
}

void TestCopperClearance::orientedCopperNestsAsClassified() {
    // Copper made by a boolean, whose nesting is read from its rings' turning, gives the pieces that classifying
    // every ring gives.
    QFETCH(Region, copper);
    const Region outline = region({rect(0, 0, 130, 100)});
    ClearanceArea oriented = poured(outline, copper);
    oriented.copperOriented = true;
    const QList<Region> expected = copperClearancePieces({poured(outline, copper)});
    const QList<Region> pieces = copperClearancePieces({oriented});
    QCOMPARE(pieces.size(), expected.size());
    for (qsizetype i = 0; i < pieces.size(); ++i)
        QCOMPARE(pieces.at(i).rings, expected.at(i).rings);
}

void TestCopperClearance::realBoardInnerLayers() {
    if (!realBoardExists())
        QSKIP("The real board video.vlm.xz is not beside the repository.");
    QTemporaryDir dir;
    CADProject project;
    QString error;
    QVERIFY2(readRealBoard(dir, &project, &error), qPrintable(error));
    QVERIFY(refillCopperAreas(project.layers(), project.viaLinks(), &project.componentInstances(), true).isEmpty());
    int layersWithRules = 0;
    for (const ProjectImage &layer : project.layers()) {
        QList<ClearanceArea> areas;
        bool rules = false;
        for (const CopperArea &copperArea : layer.copperAreas()) {
            rules = rules || copperArea.has_copper_contact_rules;
            if (!copperArea.copper_void)
                areas.append(clearanceArea(copperArea, 0.05));
        }
        if (!rules)
            continue;
        ++layersWithRules;
        double extra = 0.0, missing = 0.0, rounding = 0.0;
        compareWithWholeLayer(areas, &extra, &missing, &rounding);
        QVERIFY2(extra <= rounding && missing <= rounding,
                 qPrintable(QStringLiteral("%1: %2 more, %3 less than the boolean (rounding %4)")
                                .arg(layer.id())
                                .arg(extra)
                                .arg(missing)
                                .arg(rounding)));
    }
    QCOMPARE(layersWithRules, 2);
}

QTEST_GUILESS_MAIN(TestCopperClearance)
#include "tst_copperclearance.moc"
