/*
 * Checks copper refills on a small made-up board whose numbers can be followed by hand. Each test
 * builds a Board, changes its layers or links, refills it and reads the stored fill state of an
 * area: validity, error, warnings and path. Several tests refill twice, because what matters is
 * what the second refill keeps, replaces or refuses after an edit. The last two run against rules
 * planes as well, or against them alone, and compare the outcome with the state before the edit or
 * with a refill from nothing.
 */
#include "coppercrowding.h"
#include "copperfixtures.h"
#include "copperrefill.h"
#include "groundplanefill.h"

#include <QtTest>

#include <functional>

using namespace fixtures;

namespace {

// A legacy GND plane on the inner layer of a three-layer board at 0.1 mm per pixel, (0, 0) - (200, 100) px.
struct Board {
    // The order is relied on throughout: index 0 is the top, 1 the inner layer with the plane, 2
    // the bottom.
    QList<ProjectImage> layers{copperLayer("top", "TOP"), copperLayer("inner"), copperLayer("bottom", "BOTTOM")};
    QList<ViaLinking::Link> links;

    // The area sets no contact rules, which makes it a legacy plane. At 0.1 mm per pixel it
    // measures 20 by 10 mm.
    explicit Board(int planeLayer = 1) {
        CopperArea area = makeRectangleCopperArea("G", QPoint(0, 0), QPoint(200, 100));
        area.ground_plane = true;
        area.ground_clearance_mm = 0.2;
        layers[planeLayer].setCopperAreas({area});
    }
    // The outer layers are in contact in every case, and only the mode of the inner layer varies:
    // Contact joins the plane, Passage cuts an antipad into it. The link must be appended, since
    // refill passes the links on separately.
    void addThroughVia(const QString &id, const QPointF &center, int innerMode, double drill = 0.3) {
        links.append(throughVia(layers, id, center, drill,
                                {recipe("top", ThroughViaStackLayer::Contact), recipe("inner", innerMode, 0.8),
                                 recipe("bottom", ThroughViaStackLayer::Contact)}));
    }
    QString refill(bool force = true) { return refillCopperAreas(layers, links, nullptr, force); }
    // Returns a copy, so a test can keep an earlier state of the area while the board is refilled
    // again.
    CopperArea area(int layer = 1, int index = 0) const { return layers.at(layer).copperAreas().at(index); }
    // Edits the first area in a copy of the list and hands the list back to the layer, which must
    // therefore have at least one area.
    void editArea(const std::function<void(CopperArea &)> &edit, int layer = 1) {
        QList<CopperArea> areas = layers.at(layer).copperAreas();
        edit(areas[0]);
        layers[layer].setCopperAreas(areas);
    }
};

// Counts the outline and each hole as one, so a rectangle with two holes gives 3.
int subpathCount(const QPainterPath &path) {
    return int(path.toSubpathPolygons().size());
}

} // namespace

class TestCopperRefill : public QObject {
    Q_OBJECT

private slots:
    void withoutPlanesOnlyVoidsAreApplied();
    void unchangedInputRecomputesNothing();
    void automaticRefillOffMarksTheFillStale();
    void legacyPlaneChecks_data();
    void legacyPlaneChecks();
    void antipadsAsHolesOrSubtracted();
    void antipadPastTheEdgeIsClipped();
    void declaredAreaContactsAreChecked();
    void crowdedEditKeepsEveryFill_data();
    void crowdedEditKeepsEveryFill();
    void passageCrossingsFollowTheEdit_data();
    void passageCrossingsFollowTheEdit();
};

// The manual area is no ground plane, so there is nothing to pour. Its copper is its outline with
// the void cut out, not a fill.
void TestCopperRefill::withoutPlanesOnlyVoidsAreApplied() {
    Board board;
    CopperArea manual = makeRectangleCopperArea("M", QPoint(0, 0), QPoint(100, 100));
    board.layers[1].setCopperAreas(
        {manual, copperVoid("V", {QPointF(40, 40), QPointF(60, 40), QPointF(60, 60), QPointF(40, 60)})});
    // Filling alone leaves the manual area as it was. Only the full refill below gives it the
    // outline with the void in it.
    QCOMPARE(fillCopperAreas(board.layers, board.links, nullptr, true), QString());
    QVERIFY(!board.area().has_precise_outline);
    QCOMPARE(board.refill(), QString());
    const CopperArea area = board.area();
    QVERIFY(area.has_precise_outline);
    // No fill was made, so the path tested below comes from the outline.
    QVERIFY(!area.fill_valid);
    QVERIFY(copperAreaPath(area).contains(QPointF(20, 20)));
    // (50, 50) is the middle of the void from 40 to 60, and (20, 20) above lies outside it.
    QVERIFY(!copperAreaPath(area).contains(QPointF(50, 50)));
}

void TestCopperRefill::unchangedInputRecomputesNothing() {
    Board board;
    board.addThroughVia("pass", QPointF(100, 50), ThroughViaStackLayer::Passage);
    QCOMPARE(board.refill(false), QString());
    QVERIFY(board.area().fill_valid);
    // Mark the stored fill: a refill that recomputed it would replace the mark.
    QPainterPath mark;
    // A shape no refill of this board would give, so its survival shows that nothing was computed.
    mark.addRect(1, 2, 3, 4);
    board.editArea([&mark](CopperArea &a) { a.fill_path = mark; });
    QCOMPARE(board.refill(false), QString());
    QCOMPARE(board.area().fill_path, mark);
    // Even the forced refill keeps the mark: force overrides an area's switched-off automatic
    // refill, not the check for changed input.
    QCOMPARE(board.refill(true), QString());
    QCOMPARE(board.area().fill_path, mark);
    // A changed input refills it.
    board.addThroughVia("pass2", QPointF(40, 50), ThroughViaStackLayer::Passage);
    board.refill(false);
    QVERIFY(board.area().fill_path != mark);
}

void TestCopperRefill::automaticRefillOffMarksTheFillStale() {
    Board board;
    // The switch is tested together with contact rules, so this plane is no longer a legacy one.
    board.editArea([](CopperArea &a) {
        a.has_copper_contact_rules = true;
        a.auto_refill = false;
    });
    // Never filled: a rebuild marks it stale at once, a forced refill fills it.
    QCOMPARE(board.refill(false), QString());
    QCOMPARE(board.area().fill_error, copperRefillRequiredText());
    QVERIFY(board.area().refill_required);
    // The path that counts as copper is empty while the fill is stale.
    QVERIFY(copperAreaPath(board.area()).isEmpty());
    QCOMPARE(board.refill(true), QString());
    QVERIFY(board.area().fill_valid && !board.area().refill_required);
    // Kept to show below that going stale does not discard the old fill.
    const QPainterPath filled = board.area().fill_path;

    board.addThroughVia("pass", QPointF(100, 50), ThroughViaStackLayer::Passage);
    QCOMPARE(board.refill(false), QString());
    const CopperArea stale = board.area();
    QCOMPARE(stale.fill_error, copperRefillRequiredText());
    QVERIFY(!stale.fill_valid && stale.refill_required);
    QCOMPARE(stale.fill_path, filled); // kept, but not poured
    QVERIFY(copperAreaPath(stale).isEmpty());
    QCOMPARE(board.refill(true), QString());
    QVERIFY(board.area().fill_valid);
    // The new passage at (100, 50) is cut out only now, by the forced refill.
    QVERIFY(!copperAreaPath(board.area()).contains(QPointF(100, 50)));
}

void TestCopperRefill::legacyPlaneChecks_data() {
    QTest::addColumn<int>("planeLayer");
    QTest::addColumn<std::function<void(Board &)>>("setup");
    QTest::addColumn<QString>("error");
    // The cast to the column's exact type is needed, since QFETCH reads a value by the type it was
    // added with.
    const auto none = std::function<void(Board &)>([](Board &) {});
    QTest::newRow("fills") << 1 << none << "";
    QTest::newRow("top layer") << 0 << none
                               << "GND [top / G]: A calibrated, synchronized INNER copper layer is required.";
    // The VIA lies at (500, 500), far outside the plane, and the plane is on the top layer too.
    // The VIA's message must win, which fixes the order of the two checks.
    QTest::newRow("a legacy VIA anywhere comes first") << 0 << std::function<void(Board &)>([](Board &b) {
        b.layers[2].setVias({via("old", QPointF(500, 500), 3.0)});
    }) << "GND [top / G]: Legacy/unlinked VIA has no layer contact recipe: old";
    // 0.05 and 10 mm are allowed themselves. The two rows after them step just past each end.
    QTest::newRow("clearance 0.05") << 1 << std::function<void(Board &)>([](Board &b) {
        b.editArea([](CopperArea &a) { a.ground_clearance_mm = 0.05; });
    }) << "";
    QTest::newRow("clearance 10") << 1 << std::function<void(Board &)>([](Board &b) {
        b.editArea([](CopperArea &a) { a.ground_clearance_mm = 10.0; });
    }) << "";
    QTest::newRow("clearance 0.049") << 1 << std::function<void(Board &)>([](Board &b) {
        b.editArea([](CopperArea &a) { a.ground_clearance_mm = 0.049; });
    }) << "GND [inner / G]: Passage clearance must be between 0.05 and 10 mm.";
    QTest::newRow("clearance 10.01") << 1 << std::function<void(Board &)>([](Board &b) {
        b.editArea([](CopperArea &a) { a.ground_clearance_mm = 10.01; });
    }) << "GND [inner / G]: Passage clearance must be between 0.05 and 10 mm.";
    QTest::newRow("a track over the plane") << 1 << std::function<void(Board &)>([](Board &b) {
        b.layers[1].setTraces({trace("t1", {QPointF(10, 10), QPointF(30, 10)}, 0.2)});
    }) << "GND [inner / G]: A track overlaps this plane; named-net routing is not supported here yet: t1";
    // The pad is well away from the 200 by 100 px plane: its presence on the layer is enough for
    // the refusal.
    QTest::newRow("a standalone pad") << 1 << std::function<void(Board &)>([](Board &b) {
        b.layers[1].setPads({pad("p1", QRect(500, 500, 10, 10), 1.0, 1.0)});
    }) << "GND [inner / G]: Move standalone pads off this INNER ground-plane layer before enabling it.";
    // The two rectangles share the corner from (150, 50) to (200, 100).
    QTest::newRow("an overlapping area") << 1 << std::function<void(Board &)>([](Board &b) {
        QList<CopperArea> areas = b.layers[1].copperAreas();
        areas.append(makeRectangleCopperArea("other", QPoint(150, 50), QPoint(250, 150)));
        b.layers[1].setCopperAreas(areas);
    }) << "GND [inner / G]: Overlapping copper areas must be resolved first: other";
    QTest::newRow("a through VIA without this layer") << 1 << std::function<void(Board &)>([](Board &b) {
        b.links.append(throughVia(
            b.layers, "short", QPointF(50, 50), 0.3,
            {recipe("top", ThroughViaStackLayer::Contact), recipe("bottom", ThroughViaStackLayer::Contact)}));
    }) << "GND [inner / G]: A through VIA is missing this layer: short";
    // The centres are 2 px or 0.2 mm apart, less than the drill of 0.3 mm, so the antipad must
    // reach the contact VIA.
    QTest::newRow("a contact VIA in an antipad") << 1 << std::function<void(Board &)>([](Board &b) {
        b.addThroughVia("near", QPointF(22, 20), ThroughViaStackLayer::Passage);
    }) << "GND [inner / G]: Contact VIA overlaps a passage antipad: contact_inner";
    // The contact VIA is removed first, or the antipad over it would be reported instead. A drill
    // of 40 mm is twice the width of the plane, and its corners are only about 11.2 mm from the
    // centre.
    QTest::newRow("antipads erase the plane") << 1 << std::function<void(Board &)>([](Board &b) {
        b.links.clear();
        for (ProjectImage &layer : b.layers)
            layer.setVias({});
        b.addThroughVia("huge", QPointF(100, 50), ThroughViaStackLayer::Passage, 40.0);
    }) << "GND [inner / G]: The antipads split or erase the GND area. Adjust the boundary or clearances.";
}

// The contact VIA goes in before the row's setup, so a setup may remove it again. A problem must
// show in both places, on the area and in the text returned by the refill.
void TestCopperRefill::legacyPlaneChecks() {
    QFETCH(int, planeLayer);
    QFETCH(std::function<void(Board &)>, setup);
    QFETCH(QString, error);
    Board board(planeLayer);
    board.addThroughVia("contact", QPointF(20, 20), ThroughViaStackLayer::Contact);
    setup(board);
    const QString problems = board.refill();
    const CopperArea area = board.area(planeLayer);
    QCOMPARE(area.fill_error, error);
    QCOMPARE(area.fill_valid, error.isEmpty());
    QCOMPARE(problems, error);
}

void TestCopperRefill::antipadsAsHolesOrSubtracted() {
    Board apart;
    apart.addThroughVia("a", QPointF(50, 50), ThroughViaStackLayer::Passage);
    apart.addThroughVia("b", QPointF(150, 50), ThroughViaStackLayer::Passage);
    QCOMPARE(apart.refill(), QString());
    // A rectangle with its antipads as odd-even holes.
    QCOMPARE(subpathCount(apart.area().fill_path), 3);
    // With the odd-even rule a point inside both the outline and an antipad counts as outside,
    // which makes the antipads holes.
    QCOMPARE(apart.area().fill_path.fillRule(), Qt::OddEvenFill);
    QVERIFY(!apart.area().fill_path.contains(QPointF(50, 50)));
    // The antipads are also stored one by one, separately from the path.
    QCOMPARE(apart.area().fill_polygons.list().size(), 2);

    // Overlapping antipads: the plane is the outline minus their union, still one piece.
    Board close;
    // The centres are 5 px or 0.5 mm apart. Drawn as odd-even holes, the shared part of the two
    // antipads would turn back into copper.
    close.addThroughVia("a", QPointF(100, 50), ThroughViaStackLayer::Passage);
    close.addThroughVia("b", QPointF(105, 50), ThroughViaStackLayer::Passage);
    QCOMPARE(close.refill(), QString());
    // The outline and a single merged hole.
    QCOMPARE(subpathCount(close.area().fill_path), 2);
    // Halfway between the two centres, where the antipads overlap.
    QVERIFY(!close.area().fill_path.contains(QPointF(102.5, 50)));
    QVERIFY(close.area().fill_path.contains(QPointF(20, 50)));
}

void TestCopperRefill::antipadPastTheEdgeIsClipped() {
    Board board;
    // The centre sits on the right edge at x = 200, so half of the antipad would hang outside the
    // plane.
    board.addThroughVia("edge", QPointF(200, 50), ThroughViaStackLayer::Passage);
    QCOMPARE(board.refill(), QString());
    const CopperArea area = board.area();
    QCOMPARE(area.fill_polygons.list().size(), 1);
    const QRectF cut = area.fill_polygons.list().first().boundingRect();
    // The slack of 1e-9 px only absorbs rounding in the clipping.
    QVERIFY(cut.right() <= 200.0 + 1e-9);
    // The cut still reaches more than 3 px, or 0.3 mm, into the plane: clipping takes only what
    // lies beyond the edge.
    QVERIFY(cut.left() < 197.0);
    QVERIFY(!area.fill_path.contains(QPointF(198, 50)));
}

void TestCopperRefill::declaredAreaContactsAreChecked() {
    Board board;
    QList<CopperArea> areas;
    // A ends at (100, 100), where B begins, so the two share a single point. C starts at x = 300,
    // 200 px away from A.
    CopperArea a = plane("A", QRect(0, 0, 100, 100), "GND");
    a.overrides.insert("area:B", ContactMode::Connect);
    a.overrides.insert("area:C", ContactMode::Connect);
    // A warning left from an earlier fill. The exact comparison below fails if it is kept or added
    // to.
    a.fill_warnings = {"Нет контакта между областями / No area contact: old"};
    areas << a << plane("B", QRect(100, 100, 50, 50), "GND") << plane("C", QRect(300, 0, 50, 50), "GND");
    board.layers[1].setCopperAreas(areas);
    board.refill();
    const CopperArea filled = board.area();
    QVERIFY(filled.fill_valid);
    QCOMPARE(filled.fill_warnings, QStringList({"Касание в точке, нет медной перемычки / Point-only area contact: B",
                                                "Нет контакта между областями / No area contact: C"}));
}

// Starts the tests without an application object. The slots defined further down still run, since
// they are declared in the class.
QTEST_APPLESS_MAIN(TestCopperRefill)
#include "test_copper_refill.moc"

void TestCopperRefill::crowdedEditKeepsEveryFill_data() {
    QTest::addColumn<bool>("rules");
    QTest::addColumn<bool>("following");
    QTest::addColumn<bool>("areasBefore");
    // Both kinds of plane go through the same three ways of refilling, six rows in all.
    for (const bool rules : {false, true}) {
        const QByteArray plane = rules ? "rules plane" : "legacy plane";
        QTest::newRow(plane + ", refill") << rules << false << false;
        QTest::newRow(plane + ", refill after an edit") << rules << true << false;
        // The check before knew the areas: the edit's check follows from it, a pad and one more area.
        QTest::newRow(plane + ", refill after a small edit") << rules << true << true;
    }
}

// An edit that changes a plane's fill and piles copper up elsewhere is refused whole: the fills made beside the
// crowding check of an edit's refill are dropped, and every area stays exactly as it was.
void TestCopperRefill::crowdedEditKeepsEveryFill() {
    QFETCH(bool, rules);
    QFETCH(bool, following);
    QFETCH(bool, areasBefore);
    Board board;
    if (rules)
        board.layers[1].setCopperAreas({plane("G", QRect(0, 0, 200, 100), "GND")});
    board.addThroughVia("pass", QPointF(100, 50), ThroughViaStackLayer::Passage);
    QList<CopperArea> piled;
    // The <= makes one area more than the limit: with a limit of 256, A0 to A256. All have the
    // same outline, so a pad inside one lies in all of them.
    for (int i = 0; i <= CopperCrowding::kMaximumCoveringAreas; ++i)
        piled.append(makeRectangleCopperArea(QStringLiteral("A%1").arg(i), QPoint(140, 30), QPoint(170, 60)));
    // Puts exactly the permitted number of areas on the top layer, so the first refill passes and
    // the edit later adds just one.
    if (areasBefore)
        board.layers[0].setCopperAreas(piled.mid(0, CopperCrowding::kMaximumCoveringAreas));
    QCOMPARE(board.refill(false), QString());
    QVERIFY(board.area().fill_valid);
    // Taken after the first refill, so the comparison below is with a valid fill and its cache.
    const QList<QList<CopperArea>> before{board.layers.at(0).copperAreas(), board.layers.at(1).copperAreas(),
                                          board.layers.at(2).copperAreas()};

    // A second through VIA cuts the plane; more manual areas than an object may lie in cover one pad on top.
    board.addThroughVia("pass2", QPointF(40, 50), ThroughViaStackLayer::Passage);
    // The pad covers 150 to 160 by 40 to 50, inside the piled areas from 140 to 170 by 30 to 60.
    board.layers[0].setPads({pad("P", QRect(150, 40, 10, 10), 1.0, 1.0)});
    // The one area that takes the pile from the limit to one above it.
    if (areasBefore)
        board.layers[0].setCopperAreas(board.layers.at(0).copperAreas() + QList<CopperArea>{piled.last()});
    else
        board.layers[0].setCopperAreas(piled);
    // Neither call is forced, and both must refuse the edit with the same text.
    const QString refused = following ? refillFollowingCopperAreas(board.layers, board.links, nullptr, false)
                                      : refillCopperAreas(board.layers, board.links, nullptr, false);
    QVERIFY2(
        refused.startsWith(QStringLiteral("Pad 'P' on layer '%1' lies in the outline of more than 256 copper areas")
                               .arg(board.layers.at(0).id())),
        qPrintable(refused));
    // The top layer is left out because the test itself changed its areas. It is looked at
    // separately below.
    for (int l : {1, 2}) {
        const QList<CopperArea> &areas = board.layers.at(l).copperAreas();
        QCOMPARE(areas.size(), before.at(l).size());
        for (qsizetype i = 0; i < areas.size(); ++i) {
            QVERIFY(areas.at(i).sameFillState(before.at(l).at(i)));
            // The cache must be the very same one, not just an equal fill: a replaced cache would
            // mean that part of the refused refill was stored.
            QCOMPARE(areas.at(i).fill_cache, before.at(l).at(i).fill_cache);
        }
    }
    // A precise outline is what an accepted refill gives a manual area, as the test without planes
    // shows.
    for (const CopperArea &area : board.layers.at(0).copperAreas())
        QVERIFY(!area.has_precise_outline);
}

void TestCopperRefill::passageCrossingsFollowTheEdit_data() {
    // The trace may be present before the edit, after it, both or neither. The rows where its
    // presence does not change move another trace, so there is still an edit to follow.
    QTest::addColumn<bool>("crossingBefore");
    QTest::addColumn<bool>("crossingAfter");
    QTest::addColumn<bool>("farMoved");
    QTest::newRow("a trace drawn across a passage's clearance") << false << true << false;
    QTest::newRow("the crossing trace deleted") << true << false << false;
    QTest::newRow("an edit elsewhere, the crossing stays") << true << true << true;
    QTest::newRow("an edit elsewhere, nothing crosses") << false << false << true;
}

// The copper crossing a passage's clearance on a rules plane is told after an edit exactly as a refill from nothing
// tells it, whether the edit is near the passage or elsewhere on the plane.
void TestCopperRefill::passageCrossingsFollowTheEdit() {
    QFETCH(bool, crossingBefore);
    QFETCH(bool, crossingAfter);
    QFETCH(bool, farMoved);
    Board board;
    board.layers[1].setCopperAreas({plane("G", QRect(0, 0, 200, 100), "GND")});
    // Three passages 60 px apart, so an edit at the middle one leaves two whose crossings have not
    // changed.
    for (const auto &[id, x] : {std::pair{"pass", 100.0}, std::pair{"pass2", 40.0}, std::pair{"pass3", 160.0}})
        board.addThroughVia(id, QPointF(x, 50), ThroughViaStackLayer::Passage);
    // Passes 2 px, or 0.2 mm, beside the centre of the middle passage and runs 10 px past it on
    // both sides.
    const CADTrace crossing = trace("crossing", {QPointF(90, 52), QPointF(110, 52)}, 0.2);
    // Lies at y = 10, 40 px from the row of passages, so moving it changes the plane's fill but no
    // crossing.
    const auto far = [](double x) { return trace("far", {QPointF(x, 10), QPointF(x + 20, 10)}, 0.2); };
    board.layers[1].setTraces(crossingBefore ? QList<CADTrace>{far(20), crossing} : QList<CADTrace>{far(20)});
    QCOMPARE(board.refill(false), QString());
    QVERIFY(board.area().fill_valid);

    // Moving shifts the far trace by 10 px, from 20 - 40 to 30 - 50.
    QList<CADTrace> traces{far(farMoved ? 30 : 20)};
    if (crossingAfter)
        traces.append(crossing);
    board.layers[1].setTraces(traces);
    QCOMPARE(board.refill(false), QString());
    // The copy carries the edited traces and also the fill just made, which has to go before it
    // can serve as a refill from nothing.
    Board fresh = board;
    QList<CopperArea> cleared = fresh.layers.at(1).copperAreas();
    // Takes over the fill state of a default area, so no earlier result is left to follow from.
    for (CopperArea &area : cleared)
        area.copyFillStateFrom(CopperArea());
    fresh.layers[1].setCopperAreas(cleared);
    QCOMPARE(fresh.refill(true), QString());

    // The warnings are compared in full, including their order, and the path too: following an
    // edit must not show in the result.
    const QStringList warnings = board.area().fill_warnings;
    QCOMPARE(warnings, fresh.area().fill_warnings);
    QCOMPARE(board.area().fill_path, fresh.area().fill_path);
    const bool told = std::any_of(warnings.cbegin(), warnings.cend(), [](const QString &w) {
        return w.contains(QStringLiteral("Copper crosses passage"));
    });
    // Equal warnings could both lack the crossing, so its presence is also checked against the
    // row.
    QCOMPARE(told, crossingAfter);
}
