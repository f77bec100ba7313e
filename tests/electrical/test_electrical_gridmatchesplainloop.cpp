/*
 * Checks that the detectors which search through a uniform grid give the same records and counts
 * as plain loops over the same data. The grid is first tested alone against a brute-force search,
 * including boxes that are not finite. Then generated boards are copied, one copy goes through the
 * indexed detectors and the other through the plain ones, and the two are compared after each
 * detector. Records pile up in both copies from one detector to the next, so both must run the
 * same detectors in the same order.
 */
#include "copperrefill.h"
#include "generatedboard.h"
#include "plaindetectors.h"
#include "uniformgrid.h"

#include <QtTest>

#include <limits>

using namespace Electrical;

namespace {

// The counts are large enough for the detector tests to demand minimum numbers of contacts; a
// smaller board could fall below those limits.
fixtures::BoardRecipe testBoard(bool oddities, int longTraces) {
    fixtures::BoardRecipe recipe;
    recipe.traceSegments = 3000;
    recipe.vias = 800;
    recipe.pads = 400;
    recipe.sizePx = 1200.0;
    recipe.oddities = oddities;
    recipe.longTraces = longTraces;
    return recipe;
}

// The same board with copper areas that fall apart into islands and placed footprints.
fixtures::BoardRecipe copperBoard(bool oddities, int longTraces) {
    fixtures::BoardRecipe recipe = testBoard(oddities, longTraces);
    recipe.copperAreasPerLayer = 4;
    recipe.footprintsPerLayer = 12;
    return recipe;
}

// The sizes are compared first because the loop indexes both lists by the same position. Comparing
// ids next points to the first record that differs, and the last comparison covers the remaining
// fields.
void compareConnections(const CADProject &indexed, const CADProject &plainLoops) {
    QCOMPARE(indexed.electricalConnections().size(), plainLoops.electricalConnections().size());
    for (qsizetype i = 0; i < indexed.electricalConnections().size(); ++i)
        QCOMPARE(indexed.electricalConnections().at(i).id, plainLoops.electricalConnections().at(i).id);
    QCOMPARE(indexed.electricalConnections(), plainLoops.electricalConnections());
}

// Edges count as part of the box, so boxes that only touch meet, and so does a box of no size: the
// point (10, 10) meets a box starting there. QRectF::intersects would deny both. A comparison with
// NaN is false, so this cannot serve as the reference for boxes that are not finite.
bool meets(const QRectF &a, const QRectF &b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

} // namespace

class GridMatchesPlainLoopTest : public QObject {
    Q_OBJECT

private slots:
    void gridFindsExactlyTheMeetingBoxes();
    void gridKeepsBoxesThatAreNotFinite();
    void detectorsMatchPlainLoops_data();
    void detectorsMatchPlainLoops();
    void islandAndFootprintDetectorsMatchPlainLoops_data();
    void islandAndFootprintDetectorsMatchPlainLoops();
};

void GridMatchesPlainLoopTest::gridFindsExactlyTheMeetingBoxes() {
    fixtures::BoardRandom random(7);
    QList<QRectF> boxes;
    for (int i = 0; i < 2000; ++i) {
        // About one box in twenty is 100 to 900 wide, far longer than the rest, so that it spans
        // many cells and could be found more than once.
        const double w = random.chance(0.05) ? random.uniform(100, 900) : random.uniform(0, 20);
        boxes.append(QRectF(random.uniform(-50, 1000), random.uniform(0, 1000), w, random.uniform(0, 20)));
    }
    boxes.append(QRectF(10, 10, 0, 0)); // a point
    const UniformGrid grid(boxes);
    for (int q = 0; q < 300; ++q) {
        QRectF query(random.uniform(-100, 1100), random.uniform(-100, 1100), random.uniform(0, 60),
                     random.uniform(0, 60));
        if (q == 0)
            query = QRectF(10, 10, 5, 5); // touches the point at its corner
        // The boxes start at x = -50 and y = 0, so the expected list is empty here; a query off
        // the grid must not be answered with the boxes at its border.
        if (q == 1)
            query = QRectF(-5000, -5000, 1.0, 1.0); // far outside
        QList<int> expected;
        for (int i = 0; i < boxes.size(); ++i) {
            if (meets(boxes.at(i), query))
                expected.append(i);
        }
        // The expected list is ascending and holds no index twice, so the grid must return its
        // finds sorted, without repeats and without near misses.
        QCOMPARE(grid.candidates(query), expected);
    }
}

void GridMatchesPlainLoopTest::gridKeepsBoxesThatAreNotFinite() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<QRectF> boxes = {QRectF(0, 0, 1, 1), QRectF(nan, 0, 1, 1), QRectF(100, 100, 1, 1),
                                 QRectF(0, 0, inf, 1)};
    const UniformGrid grid(boxes);
    // Box 2 is the only one that meets the query. Boxes 1 and 3 are not finite and come back for
    // any query, leaving the decision to the caller's exact test.
    QCOMPARE(grid.candidates(QRectF(100, 100, 2, 2)), (QList<int>{1, 2, 3}));
    // A query that is not finite gets every box, for the same reason.
    QCOMPARE(grid.candidates(QRectF(nan, 0, 1, 1)), (QList<int>{0, 1, 2, 3}));
    // With no boxes, or with none that is finite, there is no extent to lay cells over; the grid
    // must still answer.
    QCOMPARE(UniformGrid({}).candidates(QRectF(0, 0, 1, 1)), QList<int>{});
    QCOMPARE(UniformGrid({QRectF(nan, nan, 1, 1)}).candidates(QRectF(0, 0, 1, 1)), QList<int>{0});

    // Finite boxes spread wider than a double can measure: the cell counts must not come from that infinite
    // span.
    const QList<QRectF> far = {QRectF(QPointF(-1e308, 0), QPointF(-9e307, 1)),
                               QRectF(QPointF(1e308, 0), QPointF(1e308, 1)), QRectF(0, 0, 1, 1)};
    // From -1e308 to 1e308 is 2e308, beyond the largest double of about 1.8e308, so the span
    // overflows to infinity although each edge is finite.
    const UniformGrid farGrid(far);
    QCOMPARE(farGrid.candidates(QRectF(0, 0, 2, 2)), (QList<int>{2}));
    // A query of no size on the corner of a far box must find that box alone, at both ends of the
    // span.
    QCOMPARE(farGrid.candidates(QRectF(QPointF(1e308, 0), QPointF(1e308, 0))), (QList<int>{1}));
    QCOMPARE(farGrid.candidates(QRectF(QPointF(-1e308, 0), QPointF(-1e308, 0))), (QList<int>{0}));
}

void GridMatchesPlainLoopTest::detectorsMatchPlainLoops_data() {
    QTest::addColumn<bool>("oddities");
    QTest::addColumn<double>("tolerance");
    // Traces of many points are searched through the index of their segments.
    QTest::addColumn<int>("longTraces");
    // A tolerance of -1 asks for the detectors' default.
    QTest::newRow("default tolerance") << false << -1.0 << 0;
    QTest::newRow("tolerance 3 px") << false << 3.0 << 0;
    QTest::newRow("odd records") << true << -1.0 << 0;
    QTest::newRow("long traces") << false << -1.0 << 3;
    // Combines odd records, long traces and the wider tolerance, so that their effects on each
    // other are compared too.
    QTest::newRow("long traces, odd records") << true << 3.0 << 3;
}

void GridMatchesPlainLoopTest::detectorsMatchPlainLoops() {
    QFETCH(bool, oddities);
    QFETCH(double, tolerance);
    QFETCH(int, longTraces);
    const CADProject board = fixtures::generateBoard(testBoard(oddities, longTraces));
    // Both copies start from the same generated board, so a difference can only come from the
    // detectors.
    CADProject withGrid = board;
    CADProject withLoops = board;

    const TraceViaStats gridVia = detectTraceVia(withGrid, tolerance);
    const TraceViaStats loopVia = plain::traceVia(withLoops, tolerance);
    QCOMPARE(withGrid.electricalConnections(), withLoops.electricalConnections());
    QCOMPARE(gridVia.connections, loopVia.connections);
    QCOMPARE(gridVia.commonVias, loopVia.commonVias);
    QCOMPARE(gridVia.synchronizedCadLayers, loopVia.synchronizedCadLayers);
    QCOMPARE(gridVia.ambiguousTerminals, loopVia.ambiguousTerminals);
    QCOMPARE(gridVia.networks, loopVia.networks);
    // Two empty results would also agree; the minimum counts here and below make sure that the
    // board gave the detectors something to find.
    QVERIFY(gridVia.connections > 100);
    QVERIFY(gridVia.ambiguousTerminals > 0);

    const TracePadStats gridPad = detectTracePad(withGrid, tolerance);
    const TracePadStats loopPad = plain::tracePad(withLoops, tolerance);
    QCOMPARE(withGrid.electricalConnections(), withLoops.electricalConnections());
    QCOMPARE(gridPad.connections, loopPad.connections);
    QCOMPARE(gridPad.ambiguousTerminals, loopPad.ambiguousTerminals);
    QCOMPARE(gridPad.networks, loopPad.networks);
    QVERIFY(gridPad.connections > 50);

    const TraceTraceStats gridTrace = detectTraceTrace(withGrid, tolerance);
    const TraceTraceStats loopTrace = plain::traceTrace(withLoops, tolerance);
    QCOMPARE(withGrid.electricalConnections(), withLoops.electricalConnections());
    QCOMPARE(gridTrace.traces, loopTrace.traces);
    QCOMPARE(gridTrace.connections, loopTrace.connections);
    QCOMPARE(gridTrace.segmentContacts, loopTrace.segmentContacts);
    QCOMPARE(gridTrace.networks, loopTrace.networks);
    QVERIFY(gridTrace.connections > 200);
    QVERIFY(gridTrace.segmentContacts > 0);

    // Every record is complete and its id unique; a second pass of each detector changes nothing.
    QSet<QString> ids;
    for (const ElectricalConnection &c : withGrid.electricalConnections()) {
        QVERIFY(!c.first.objectId.isEmpty() && !c.second.objectId.isEmpty() && !c.network_id.isEmpty());
        QVERIFY(!ids.contains(c.id));
        ids.insert(c.id);
    }
    // The list is kept before the second pass, so that a change shows even if a detector does not
    // report it.
    const QList<ElectricalConnection> settled = withGrid.electricalConnections();
    QVERIFY(!detectTraceVia(withGrid, tolerance).changed);
    QVERIFY(!detectTracePad(withGrid, tolerance).changed);
    QVERIFY(!detectTraceTrace(withGrid, tolerance).changed);
    QCOMPARE(withGrid.electricalConnections(), settled);
}

void GridMatchesPlainLoopTest::islandAndFootprintDetectorsMatchPlainLoops_data() {
    // The same rows serve both tests; only the board differs.
    detectorsMatchPlainLoops_data();
}

void GridMatchesPlainLoopTest::islandAndFootprintDetectorsMatchPlainLoops() {
    QFETCH(bool, oddities);
    QFETCH(double, tolerance);
    QFETCH(int, longTraces);
    CADProject board = fixtures::generateBoard(copperBoard(oddities, longTraces));
    // The fills must be made before the board is copied, so that both sides search the same
    // islands.
    refillCopperAreas(board.layers(), board.viaLinks(), &board.componentInstances(), false);
    CADProject indexed = board;
    CADProject loops = board;

    const TraceAreaStats area = detectTraceCopperArea(indexed, tolerance);
    const TraceAreaStats loopArea = plain::traceArea(loops, tolerance);
    // Comparing after each detector shows which one went apart first, before its records feed into
    // the next.
    compareConnections(indexed, loops);
    QCOMPARE(area.traces, loopArea.traces);
    QCOMPARE(area.areas, loopArea.areas);
    QCOMPARE(area.connections, loopArea.connections);
    QCOMPARE(area.ambiguousTerminals, loopArea.ambiguousTerminals);
    QCOMPARE(area.networks, loopArea.networks);
    QVERIFY(area.connections > 50);

    const AreaContactStats contacts = detectAreaContacts(indexed, tolerance);
    const AreaContactStats loopContacts = plain::areaContacts(loops, tolerance);
    compareConnections(indexed, loops);
    QCOMPARE(contacts.areas, loopContacts.areas);
    QCOMPARE(contacts.padContacts, loopContacts.padContacts);
    QCOMPARE(contacts.viaContacts, loopContacts.viaContacts);
    QCOMPARE(contacts.areaAreaContacts, loopContacts.areaAreaContacts);
    QCOMPARE(contacts.componentPadContacts, loopContacts.componentPadContacts);
    QCOMPARE(contacts.networks, loopContacts.networks);
    // Each of the four kinds of area contact must occur, or its part of the comparison would prove
    // nothing.
    QVERIFY(contacts.padContacts > 0 && contacts.viaContacts > 10 && contacts.areaAreaContacts > 0 &&
            contacts.componentPadContacts > 0);

    const TraceComponentPadStats traceFootprint = detectTraceComponentPad(indexed, tolerance);
    const TraceComponentPadStats loopTraceFootprint = plain::traceComponentPad(loops, tolerance);
    compareConnections(indexed, loops);
    QCOMPARE(traceFootprint.componentPads, loopTraceFootprint.componentPads);
    QCOMPARE(traceFootprint.connections, loopTraceFootprint.connections);
    QCOMPARE(traceFootprint.ambiguousTerminals, loopTraceFootprint.ambiguousTerminals);
    QVERIFY(traceFootprint.connections > 10);

    // This detector takes no tolerance, so the tolerance rows do not alter its call.
    const ViaComponentPadStats viaFootprint = detectViaComponentPad(indexed);
    const ViaComponentPadStats loopViaFootprint = plain::viaComponentPad(loops);
    compareConnections(indexed, loops);
    QCOMPARE(viaFootprint.connections, loopViaFootprint.connections);
    QVERIFY(viaFootprint.connections > 0);

    // A second pass changes nothing.
    QVERIFY(!detectTraceCopperArea(indexed, tolerance).changed);
    QVERIFY(!detectAreaContacts(indexed, tolerance).changed);
    QVERIFY(!detectTraceComponentPad(indexed, tolerance).changed);
    QVERIFY(!detectViaComponentPad(indexed).changed);
    // Only the indexed copy had a second pass; the plain one still holds the result of the first
    // and serves as the reference.
    QCOMPARE(indexed.electricalConnections(), loops.electricalConnections());
}

QTEST_GUILESS_MAIN(GridMatchesPlainLoopTest)
#include "test_electrical_gridmatchesplainloop.moc"
