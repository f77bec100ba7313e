/*
 * Exercises the cutting of voids out of a layer's copper and the splitting of manual areas by
 * strokes. The tests build small layers in pixel coordinates, let refillCopperVoids,
 * separateCopperArea or the whole board refill change them in place, and read the areas back;
 * where a refill's or separation's returned string is checked, an empty one means success. A cut
 * shows in three fields of an area: has_precise_outline, precise_outline_path and void_signature.
 * Where no simple expectation exists, those fields are wiped, worked out again from nothing and
 * compared bit for bit with the result under test.
 */
#include "copperfixtures.h"
#include "copperrefill.h"
#include "coppersignatures.h"
#include "coppervoids.h"
#include "generatedcopper.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstring>

using namespace fixtures;

namespace {

// Corners run around the rectangle, so the list is a simple ring without a repeated closing point.
// Coordinates stay doubles because strokes need half-pixel edges.
QList<QPointF> box(double x0, double y0, double x1, double y1) {
    return {QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)};
}

// A separation stroke: a thin band from (x, y0) to (x, y1).
CopperArea stroke(const QString &id, double x, double y0, double y1) {
    // Three pixels wide: x = 40 gives a band from 38.5 to 41.5. The shape "STROKE" matters as much
    // as the geometry, since separation leaves a box that crosses an area just as fully alone.
    return copperVoid(id, box(x - 1.5, y0, x + 1.5, y1), "STROKE");
}

CopperArea manual(const QString &id, int x0, int y0, int x1, int y1) {
    return makeRectangleCopperArea(id, QPoint(x0, y0), QPoint(x1, y1));
}

// The written clean-up: remove the first degenerate vertex and scan again from the start.
QList<QPoint> restartingCleanup(QList<QPoint> outline) {
    bool removed = true;
    // Three points are the floor: a triangle is returned as it is, even when its points lie on one
    // line or coincide.
    while (removed && outline.size() > 3) {
        removed = false;
        const qsizetype n = outline.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPoint &prev = outline.at((i + n - 1) % n), &cur = outline.at(i), &next = outline.at((i + 1) % n);
            // Zero when the steps into and out of cur are parallel: for (0,0), (1,0), (2,0) it is
            // 1 * 0 - 0 * 1 = 0, and the middle point goes. A repeated point gives a zero step and
            // so a zero product too. The first factors are widened before multiplying, so the
            // products are formed in 64 bits.
            const qint64 cross =
                qint64(next.x() - cur.x()) * (cur.y() - prev.y()) - qint64(next.y() - cur.y()) * (cur.x() - prev.x());
            if (prev == next || cross == 0) {
                outline.removeAt(i);
                removed = true;
                // prev, cur and next refer into the list and n is its old size, so none of them
                // may be used after the removal. The next scan starts at index 0 with fresh
                // neighbours, and this order decides which vertices survive.
                break;
            }
        }
    }
    return outline;
}

// The same path element for element, bit for bit.
bool sameBits(const QPainterPath &a, const QPainterPath &b) {
    // The fill rule is not part of the elements, yet it decides what is inside where subpaths
    // overlap, so it is compared separately.
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element &x = a.elementAt(i), &y = b.elementAt(i);
        // memcmp allows no tolerance and even tells 0.0 from -0.0, whereas QPainterPath's own
        // equality forgives small differences. Comparing x and y one at a time also keeps padding
        // bytes of the struct out of the result.
        if (x.type != y.type || std::memcmp(&x.x, &y.x, sizeof x.x) != 0 || std::memcmp(&x.y, &y.y, sizeof x.y) != 0)
            return false;
    }
    return true;
}

// The layer's void results made again from nothing, without anything worked out ahead.
ProjectImage refilledAlone(ProjectImage layer) {
    // The layer comes in by value, so the caller's copy keeps its results and can be compared with
    // the returned one. Fills and outlines stay; just the void results are wiped.
    QList<CopperArea> areas = layer.copperAreas();
    for (CopperArea &area : areas) {
        area.has_precise_outline = false;
        area.precise_outline_path = QPainterPath();
        area.void_signature.clear();
    }
    // The loop edited a separate list, so the layer sees the wiped fields only after this call.
    layer.setCopperAreas(areas);
    // A failed refill yields a layer without areas, which makes the size check in
    // compareVoidResults fail for a layer that has some.
    if (!refillCopperVoids(layer).isEmpty())
        return ProjectImage();
    return layer;
}

// A failing QCOMPARE or QVERIFY2 records the failure and returns from this helper only; the
// calling test carries on with its next statement.
void compareVoidResults(const ProjectImage &actual, const ProjectImage &expected) {
    // Equal sizes must be settled first, because the loop indexes both lists with the same i.
    QCOMPARE(actual.copperAreas().size(), expected.copperAreas().size());
    for (qsizetype i = 0; i < actual.copperAreas().size(); ++i) {
        const CopperArea &a = actual.copperAreas().at(i), &e = expected.copperAreas().at(i);
        QCOMPARE(a.has_precise_outline, e.has_precise_outline);
        QCOMPARE(a.void_signature, e.void_signature);
        QVERIFY2(sameBits(a.precise_outline_path, e.precise_outline_path), qPrintable(a.id));
    }
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The class has no fields, so nothing carries
// over from one test to the next.
class TestCopperVoids : public QObject {
    Q_OBJECT

private slots:
    void layerWithoutVoidsIsLeftAlone();
    void voidsCutEveryAreaTheyCross();
    void removingTheLastVoidClearsTheResults();
    void failedPlaneGetsNoVoidResult();
    void invalidVoidLeavesTheLayerUnchanged();
    void strokeSeparatesManualAreas();
    void separationRefusalsAndNonSplits_data();
    void separationRefusalsAndNonSplits();
    void collinearCleanupInOnePass();
    void changedFillOrScaleIsCutAgain();
    void aheadResultsStandOnlyForTheirInputs_data();
    void aheadResultsStandOnlyForTheirInputs();
    void refillWithVoidsEqualsVoidsRefilledAlone();
};

void TestCopperVoids::layerWithoutVoidsIsLeftAlone() {
    ProjectImage layer = copperLayer("inner");
    CopperArea area = manual("M", 0, 0, 100, 100);
    // A marker that no refill would produce: if it survives, the area was not touched. The area
    // has no precise outline, unlike the one in removingTheLastVoidClearsTheResults, where the old
    // result must go.
    area.void_signature = "kept";
    layer.setCopperAreas({area});
    QCOMPARE(refillCopperVoids(layer), QString());
    QCOMPARE(layer.copperAreas().first().void_signature, QByteArray("kept"));
}

void TestCopperVoids::voidsCutEveryAreaTheyCross() {
    ProjectImage layer = copperLayer("inner");
    layer.setCopperAreas(
        {manual("A", 0, 0, 100, 100), manual("B", 120, 0, 220, 100), copperVoid("V", box(80, 40, 140, 60))});
    QCOMPARE(refillCopperVoids(layer), QString());
    const QList<CopperArea> areas = layer.copperAreas();
    // The void covers x 80 to 140 and y 40 to 60, so it bites 20 pixels off A's right side and 20
    // off B's left. At y = 50 the probes x = 90 and x = 130 lie in the bites; at y = 20 the same x
    // values are still copper.
    for (int i : {0, 1}) {
        QVERIFY(areas.at(i).has_precise_outline);
        QVERIFY(!copperAreaPath(areas.at(i)).contains(QPointF(i == 0 ? 90 : 130, 50)));
        QVERIFY(copperAreaPath(areas.at(i)).contains(QPointF(i == 0 ? 90 : 130, 20)));
    }
    QVERIFY(!areas.at(2).has_precise_outline);
    // The signature belongs to the layer as a whole: the void carries it as well, although it gets
    // no precise outline itself.
    for (const CopperArea &a : areas)
        QCOMPARE(a.void_signature, copperVoidSignature(layer));
    // Current: a second pass changes nothing.
    const QList<CopperArea> before = layer.copperAreas();
    QCOMPARE(refillCopperVoids(layer), QString());
    QCOMPARE(layer.copperAreas(), before);
}

void TestCopperVoids::removingTheLastVoidClearsTheResults() {
    ProjectImage layer = copperLayer("inner");
    layer.setCopperAreas({manual("A", 0, 0, 100, 100), copperVoid("V", box(40, 40, 60, 60))});
    refillCopperVoids(layer);
    // Only the void is dropped. The area goes back with its cut outline and signature, and the
    // next line makes sure that this stale result is really there to be cleared.
    layer.setCopperAreas({layer.copperAreas().first()});
    QVERIFY(layer.copperAreas().first().has_precise_outline);
    QCOMPARE(refillCopperVoids(layer), QString());
    const CopperArea area = layer.copperAreas().first();
    QVERIFY(!area.has_precise_outline);
    QVERIFY(area.precise_outline_path.isEmpty());
    QVERIFY(area.void_signature.isEmpty());
}

void TestCopperVoids::failedPlaneGetsNoVoidResult() {
    ProjectImage layer = copperLayer("inner");
    CopperArea failed = plane("P", QRect(0, 0, 100, 100), "GND");
    failed.fill_error = "Copper clearances erase the area: P";
    layer.setCopperAreas({failed, copperVoid("V", box(40, 40, 60, 60))});
    // A plane whose own fill failed does not make the void refill fail. It is passed over, and its
    // path stays empty instead of falling back to the rectangular outline.
    QCOMPARE(refillCopperVoids(layer), QString());
    QVERIFY(!layer.copperAreas().first().has_precise_outline);
    QVERIFY(copperAreaPath(layer.copperAreas().first()).isEmpty());
}

void TestCopperVoids::invalidVoidLeavesTheLayerUnchanged() {
    ProjectImage layer = copperLayer("inner");
    // Two points enclose nothing, so the void is refused. Area A is valid and still must stay
    // uncut: a refusal is all or nothing for the layer.
    layer.setCopperAreas({manual("A", 0, 0, 100, 100), copperVoid("V", {QPointF(0, 0), QPointF(10, 10)})});
    const QList<CopperArea> before = layer.copperAreas();
    QCOMPARE(refillCopperVoids(layer), QString("Copper void: invalid geometry/layer: inner / V"));
    QCOMPARE(layer.copperAreas(), before);
    QCOMPARE(separateCopperArea(layer), QString("Invalid copper separation geometry: V"));
    QCOMPARE(layer.copperAreas(), before);
}

void TestCopperVoids::strokeSeparatesManualAreas() {
    ProjectImage layer = copperLayer("inner");
    CopperArea area = manual("A", 0, 0, 100, 50);
    area.comment = "kept on both";
    // The stroke runs from y = -10 to 60 and so passes both edges of the area, which spans 0 to
    // 50. That full crossing is what makes two pieces.
    layer.setCopperAreas({area, stroke("S", 40, -10, 60)});
    QCOMPARE(separateCopperArea(layer), QString());
    const QList<CopperArea> areas = layer.copperAreas();
    QCOMPARE(areas.size(), 3);
    // One island keeps the id and the place of the area; the other is inserted right behind it,
    // ahead of the stroke. Its suffix is checked by length alone because the text is not fixed.
    QCOMPARE(areas.at(0).id, QString("A"));
    QVERIFY(areas.at(1).id.startsWith("A_island_"));
    QCOMPARE(areas.at(1).id.size(), QString("A_island_").size() + 36);
    QCOMPARE(areas.at(2).id, QString("S"));
    for (int i : {0, 1}) {
        QCOMPARE(areas.at(i).shape, QString("POLYGON"));
        QCOMPARE(areas.at(i).comment, QString("kept on both"));
        QVERIFY(areas.at(i).isValid());
        // Islands lose the vertices that the cut left on their straight edges.
        QCOMPARE(areas.at(i).outline.size(), 4);
    }
    // Either island may be the one that kept the id, so both are tried. The stroke begins at x =
    // 38.5, and in whole pixels the left island therefore ends at 39 at most.
    const QRect left = areas.at(0).boundingRect(), right = areas.at(1).boundingRect();
    QVERIFY(left.right() <= 39 || right.right() <= 39);
}

void TestCopperVoids::separationRefusalsAndNonSplits_data() {
    QTest::addColumn<QList<CopperArea>>("areas");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unchanged");
    // The stroke stops at y = 30 of 50, so the copper stays in one piece below it and no split
    // takes place.
    QTest::newRow("a notch") << QList<CopperArea>{manual("A", 0, 0, 100, 50), stroke("S", 40, -10, 30)} << "" << true;
    CopperArea rules = manual("A", 0, 0, 100, 50);
    rules.has_copper_contact_rules = true;
    QTest::newRow("an area with contact rules")
        << QList<CopperArea>{rules, stroke("S", 40, -10, 60)}
        << "Copper separation needs a manual area without plane contact rules: A" << true;
    CopperArea gnd = plane("P", QRect(0, 0, 100, 50), "GND");
    // The plane gets a valid fill that the stroke crosses fully, so a missing fill cannot be the
    // reason that it stays whole. Unlike an area with contact rules, it is passed over without an
    // error.
    gnd.fill_valid = true;
    gnd.fill_path.addRect(0, 0, 100, 50);
    QTest::newRow("a plane is never split") << QList<CopperArea>{gnd, stroke("S", 40, -10, 60)} << "" << true;
    // The stroke at x = 200 misses the area, which ends at 100. It is there so that the layer does
    // have a stroke, leaving the inner ring made by the hole as the thing that must not count as
    // an island.
    QTest::newRow("a hole is no island") << QList<CopperArea>{manual("A", 0, 0, 100, 50),
                                                              copperVoid("H", box(40, 20, 60, 30)),
                                                              stroke("S", 200, 0, 50)}
                                         << "" << true;
    // This box reaches across the full height and would leave two pieces, but its shape is not a
    // stroke.
    QTest::newRow("no stroke") << QList<CopperArea>{manual("A", 0, 0, 100, 50), copperVoid("V", box(40, -10, 60, 60))}
                               << "" << true;
}

void TestCopperVoids::separationRefusalsAndNonSplits() {
    QFETCH(QList<CopperArea>, areas);
    QFETCH(QString, error);
    QFETCH(bool, unchanged);
    ProjectImage layer = copperLayer("inner");
    layer.setCopperAreas(areas);
    QCOMPARE(separateCopperArea(layer), error);
    if (unchanged)
        QCOMPARE(layer.copperAreas(), areas);
}

void TestCopperVoids::collinearCleanupInOnePass() {
    // Outlines full of repeated points, straight runs and spikes, on a small lattice.
    QRandomGenerator random(5);
    for (int round = 0; round < 2000; ++round) {
        QList<QPoint> outline;
        // Upper bounds are exclusive: 3 to 13 points with coordinates from 0 to 3. With only 16
        // places to choose from, degenerate vertices are frequent.
        const int n = random.bounded(3, 14);
        for (int i = 0; i < n; ++i)
            outline.append(QPoint(random.bounded(4), random.bounded(4)));
        const QList<QPoint> expected = restartingCleanup(outline);
        // The lists must match in order and starting vertex too, not merely describe the same
        // polygon.
        QCOMPARE(removeCollinearVertices(outline), expected);
    }
}

// A second pass over the very same areas is served the signature of the first; a changed fill or scale is not.
void TestCopperVoids::changedFillOrScaleIsCutAgain() {
    ProjectImage layer = copperLayer("inner");
    CopperArea gnd = plane("P", QRect(0, 0, 100, 100), "GND");
    gnd.fill_valid = true;
    gnd.fill_path.addRect(0, 0, 100, 100);
    layer.setCopperAreas({gnd, copperVoid("V", box(40, 40, 60, 60))});
    QCOMPARE(refillCopperVoids(layer), QString());
    const QByteArray first = layer.copperAreas().first().void_signature;
    QVERIFY(copperAreaPath(layer.copperAreas().first()).contains(QPointF(90, 90)));
    QCOMPARE(refillCopperVoids(layer), QString());
    QCOMPARE(layer.copperAreas().first().void_signature, first);

    QList<CopperArea> areas = layer.copperAreas();
    // addRect appends to a path, so the old 100 by 100 rectangle has to be replaced by an empty
    // path first.
    areas[0].fill_path = QPainterPath();
    areas[0].fill_path.addRect(0, 0, 80, 80);
    layer.setCopperAreas(areas);
    QCOMPARE(refillCopperVoids(layer), QString());
    const CopperArea moved = layer.copperAreas().first();
    QCOMPARE(moved.void_signature, copperVoidSignature(layer));
    // With the void unchanged, a new signature shows that the fill is part of it. The probes
    // agree: (90,90) is now outside the 80 by 80 fill, (70,70) is copper, and (50,50) is in the
    // void.
    QVERIFY(moved.void_signature != first);
    QVERIFY(!copperAreaPath(moved).contains(QPointF(90, 90)));
    QVERIFY(copperAreaPath(moved).contains(QPointF(70, 70)));
    QVERIFY(!copperAreaPath(moved).contains(QPointF(50, 50)));

    const QByteArray beforeScale = moved.void_signature;
    // No pixel geometry changes here, just the scale, and that alone must make the stored
    // signature outdated.
    layer.setCalibrationMillimeters(50.0);
    QCOMPARE(refillCopperVoids(layer), QString());
    QCOMPARE(layer.copperAreas().first().void_signature, copperVoidSignature(layer));
    QVERIFY(layer.copperAreas().first().void_signature != beforeScale);
}

void TestCopperVoids::aheadResultsStandOnlyForTheirInputs_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << "";
    QTest::newRow("void moved") << "void";
    QTest::newRow("outline moved") << "outline";
    QTest::newRow("fill changed") << "fill";
    QTest::newRow("calibration changed") << "calibration";
}

// What was worked out ahead of the refill is taken only where the voids, the flatness and the area's copper are still
// those it was made of: every result equals the refill's own, bit for bit.
void TestCopperVoids::aheadResultsStandOnlyForTheirInputs() {
    QFETCH(QString, change);
    ProjectImage layer = copperLayer("inner");
    CopperArea gnd = plane("P", QRect(0, 0, 100, 100), "GND");
    // At this point the plane has no fill yet. The void spans x 40 to 140 and so cuts both the
    // plane, up to 100, and the manual area, from 120.
    layer.setCopperAreas({manual("A", 120, 0, 220, 100), gnd, copperVoid("V", box(40, 40, 140, 60))});
    CopperVoidsAhead ahead({layer});
    ahead.workOutlines();
    // A curved fill, flattened by the layer's calibration.
    gnd.fill_valid = true;
    gnd.fill_path.addEllipse(QRectF(0, 0, 100, 100));
    // The 0 is the place of the layer in the list given to ahead, not of the plane, which is area
    // 1. The plane is worked separately because its fill exists only now.
    ahead.workPlane(0, gnd);

    QList<CopperArea> areas = layer.copperAreas();
    // The layer receives the very fill that was worked ahead, so in the "nothing" row every input
    // still matches. The other rows then change one input after the work was done.
    areas[1] = gnd;
    if (change == "void")
        areas[2] = copperVoid("V", box(40, 30, 140, 50));
    else if (change == "outline")
        areas[0] = manual("A", 110, 0, 220, 90);
    else if (change == "fill") {
        areas[1].fill_path = QPainterPath();
        areas[1].fill_path.addEllipse(QRectF(0, 0, 90, 100));
    }
    layer.setCopperAreas(areas);
    if (change == "calibration")
        layer.setCalibrationMillimeters(50.0);

    // Taken before the refill, from a copy, so the expected result owes nothing to ahead.
    const ProjectImage expected = refilledAlone(layer);
    QCOMPARE(refillCopperVoids(layer, &ahead), QString());
    compareVoidResults(layer, expected);
    // (95,45) lies in the void both before and after its move. In the full ellipse it would be
    // copper, as 45² + 5² = 2050 is below 50² = 2500; the narrower ellipse of the "fill" row ends
    // at x = 90 and leaves it out anyway.
    QVERIFY(!copperAreaPath(layer.copperAreas().at(1)).contains(QPointF(95, 45)));
}

// The refill works each layer's voids out beside its plane fills (rules planes and the legacy plane alike); what it
// keeps is what the voids' refill alone makes of the fills it made.
void TestCopperVoids::refillWithVoidsEqualsVoidsRefilledAlone() {
    CopperBoard board = generateCopperBoard({});
    QRandomGenerator random(7);
    for (ProjectImage &layer : board.layers) {
        QList<CopperArea> areas = layer.copperAreas();
        // A manual area where no plane lies (a plane keeps its clearance from it, a legacy plane refuses it).
        if (areas.isEmpty())
            areas.append(manual("M_" + layer.id(), 100, 100, 400, 300));
        // Twelve voids of 60 by 35 pixels per layer, at repeatable random places; they may overlap
        // each other. The layer id in each name keeps the ids distinct between layers.
        for (int v = 0; v < 12; ++v) {
            const double x = random.bounded(1900.0), y = random.bounded(1900.0);
            areas.append(copperVoid(QStringLiteral("V%1_").arg(v) + layer.id(), box(x, y, x + 60.0, y + 35.0)));
        }
        layer.setCopperAreas(areas);
    }
    // (A plane of the generated board is split into islands: its failure stays as it is, without void results.)
    refillCopperAreas(board.layers, board.links, nullptr, true);
    int planes = 0;
    for (const ProjectImage &layer : std::as_const(board.layers)) {
        for (const CopperArea &area : layer.copperAreas())
            planes += area.ground_plane && area.fill_valid && area.has_precise_outline ? 1 : 0;
        // refilledAlone keeps the plane fills that the board refill has just made and redoes the
        // voids only, so a difference points at the void results.
        compareVoidResults(layer, refilledAlone(layer));
    }
    // Comparing layers without cut planes would prove little, so at least three filled planes must
    // really carry a void result.
    QVERIFY(planes >= 3);
}

// Runs the tests without creating an application object. The moc file has to be included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_APPLESS_MAIN(TestCopperVoids)
#include "test_copper_voids.moc"
