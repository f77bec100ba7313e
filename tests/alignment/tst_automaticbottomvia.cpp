/*
 * Checks how a Bottom Copper VIA is made automatically for a MASTER VIA, how its size is derived,
 * when the request is turned down, and how such VIAs are removed once their MASTER VIA is gone.
 * Each test builds a small board in memory from the shared fixtures, changes just the property
 * under test and then calls the function on the whole project. The outcome is read from both the
 * returned result and the project, because the function changes the layers and the link index in
 * place. Tests that expect a refusal or a failure take a snapshot of the VIAs after the setup and
 * compare it afterwards, so a half-finished change would show.
 */
#include "automaticbottomvia.h"
#include "synchronizedviaindex.h"
#include "viafixtures.h"
#include "vialinks.h"

#include <QTest>

using namespace ViaFixtures;

namespace {

const QString kTop = QStringLiteral("cad_top");
const QString kInner = QStringLiteral("cad_inner");
const QString kBottom = QStringLiteral("cad_bottom");

// The VIA goes on the top layer, and the project is returned by value, so every test or data row
// starts from its own board.
CADProject boardWithMaster(const CADVia &master) {
    CADProject project = threeLayerBoard();
    addVia(project, kTop, master);
    return project;
}

// Has no link id yet. Two calls give the same id and centre, so one copy can sit on the board
// while another is passed as the argument.
CADVia masterVia() {
    return via(QStringLiteral("m1"), QPointF(100.0, 200.0));
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus "_data", so the names of
// such a pair must change together.
class TestAutomaticBottomVia : public QObject {
    Q_OBJECT

private slots:
    void createsAndLinksTheBottomVia();
    void radiusOfTheNewVia_data();
    void radiusOfTheNewVia();
    void refusals_data();
    void refusals();
    void failedLinkLeavesEverythingAsBefore_data();
    void failedLinkLeavesEverythingAsBefore();
    void orphanRemoval();
};

void TestAutomaticBottomVia::createsAndLinksTheBottomVia() {
    CADProject project = boardWithMaster(masterVia());
    const AutomaticBottomViaResult result = placeAutomaticBottomVia(project, kTop, masterVia());
    QVERIFY(result.created);
    QVERIFY(!result.alreadyLinked);
    QCOMPARE(result.bottomLayerId, kBottom);
    QCOMPARE(result.message, QStringLiteral("Bottom Copper VIA created and linked automatically."));
    QVERIFY(result.bottomViaId.startsWith(QStringLiteral("via_auto_bottom_")));
    // The prefix has 16 characters, and 36 is the length of a UUID written without braces.
    QCOMPARE(result.bottomViaId.size(), 16 + 36);

    QCOMPARE(layer(project, kBottom).vias().size(), 1);
    // The INNER layer gets no VIA of its own: only the Bottom layer is filled.
    QVERIFY(layer(project, kInner).vias().isEmpty());
    const CADVia bottom = layer(project, kBottom).vias().first();
    QCOMPARE(bottom.id, result.bottomViaId);
    QCOMPARE(bottom.status, QStringLiteral("Automatic Bottom VIA"));
    QCOMPARE(bottom.comment, QStringLiteral("AUTO_BOTTOM_FROM:cad_top:m1"));
    QCOMPARE(bottom.center, QPoint(100, 200));
    QCOMPARE(bottom.confidence, 1.0);
    // The MASTER VIA is read back from the project, since the one passed in was a temporary. The
    // link id has to be written to the stored VIA, and both ends must carry the same one.
    const CADVia master = layer(project, kTop).vias().first();
    QVERIFY(!master.inter_layer_link_id.isEmpty());
    QCOMPARE(bottom.inter_layer_link_id, master.inter_layer_link_id);
    QCOMPARE(project.viaLinks().size(), 1);
    QCOMPARE(project.viaLinks().first().master_via_id, QStringLiteral("m1"));
    // The INNER layer still waits for its VIA.
    QVERIFY(!isViaLinkComplete(project, kTop, QStringLiteral("m1")));
}

void TestAutomaticBottomVia::radiusOfTheNewVia_data() {
    QTest::addColumn<double>("masterScale");
    QTest::addColumn<double>("bottomScale");
    QTest::addColumn<double>("drill");
    QTest::addColumn<QPointF>("masterCentre");
    QTest::addColumn<double>("expectedRadius");
    QTest::addColumn<QPoint>("expectedCentre");
    // 10 px at 0.02 mm per pixel is a copper radius of 0.2 mm, and 0.2 / 0.025 gives 8 px on the
    // Bottom layer.
    QTest::newRow("copper from the MASTER radius")
        << 0.02 << 0.025 << 0.3 << QPointF(100.0, 200.0) << 8.0 << QPoint(100, 200);
    // A 0.5 mm drill has a radius of 0.25 mm, which is 10 px at 0.025 mm per pixel. The 8 px from
    // the copper would lie inside the hole, so the expected ring is 11 px.
    QTest::newRow("ring grown to hold the drill")
        << 0.02 << 0.025 << 0.5 << QPointF(100.0, 200.0) << 11.0 << QPoint(100, 200);
    // The whole-pixel centre rounds halves outwards: 10.5 becomes 11 and -3.5 becomes -4, not -3.
    QTest::newRow("halves away from zero") << 0.02 << 0.025 << 0.3 << QPointF(10.5, -3.5) << 8.0 << QPoint(11, -4);
    // With a scale of 0 there is nothing to divide by, so the 10 px are taken over unchanged.
    QTest::newRow("uncalibrated Bottom keeps the MASTER radius")
        << 0.02 << 0.0 << 0.3 << QPointF(100.0, 200.0) << 10.0 << QPoint(100, 200);
}

void TestAutomaticBottomVia::radiusOfTheNewVia() {
    QFETCH(double, masterScale);
    QFETCH(double, bottomScale);
    QFETCH(double, drill);
    QFETCH(QPointF, masterCentre);
    QFETCH(double, expectedRadius);
    QFETCH(QPoint, expectedCentre);
    CADVia master = via(QStringLiteral("m1"), masterCentre);
    master.radius_px = 10.0;
    master.drill_diameter_mm = drill;
    CADProject project = boardWithMaster(master);
    // Both scales are set before the call, because the new radius comes from the ratio between the
    // two layers.
    layer(project, kTop).setSynchronizedMillimetersPerPixel(masterScale);
    layer(project, kBottom).setSynchronizedMillimetersPerPixel(bottomScale);
    const AutomaticBottomViaResult result = placeAutomaticBottomVia(project, kTop, master);
    QVERIFY2(result.created, qPrintable(result.message));
    const CADVia bottom = layer(project, kBottom).vias().first();
    QCOMPARE(bottom.radius_px, expectedRadius);
    // The copper diameter is 2 * 10 px * 0.02 mm = 0.4 mm in every row. It stays 0.4 even where
    // the drawn ring grows to hold a 0.5 mm drill.
    QCOMPARE(bottom.copper_diameter_mm, std::optional<double>(0.4));
    QCOMPARE(bottom.drill_diameter_mm, drill);
    QCOMPARE(bottom.center, expectedCentre);
    // The unrounded centre is kept beside the whole-pixel one, so (10.5, -3.5) is not lost when
    // center becomes (11, -4).
    QCOMPARE(bottom.precise_image_center, std::optional<QPointF>(masterCentre));
}

// The Bottom layer id is filled in only for the rows where exactly one Bottom Copper layer was
// found before the refusal. With none or two of them, or without a valid MASTER VIA, it stays
// empty.
void TestAutomaticBottomVia::refusals_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("masterLayerId");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("bottomLayerId");
    QTest::addColumn<bool>("alreadyLinked");
    const QString notMaster = QStringLiteral("Automatic Bottom VIA requires a synchronized MASTER VIA.");
    QTest::newRow("no such layer") << 0 << QStringLiteral("gone") << notMaster << QString() << false;
    QTest::newRow("no such VIA") << 1 << kTop << notMaster << QString() << false;
    QTest::newRow("not the MASTER layer") << 2 << kInner << notMaster << QString() << false;
    QTest::newRow("no Bottom Copper") << 3 << kTop
                                      << QStringLiteral("No synchronized Bottom Copper layer is available.")
                                      << QString() << false;
    QTest::newRow("two Bottom Copper layers")
        << 4 << kTop << QStringLiteral("Automatic Bottom VIA requires exactly one Bottom Copper layer.") << QString()
        << false;
    QTest::newRow("slot \"bottom \" is Bottom Copper too")
        << 5 << kTop << QStringLiteral("Automatic Bottom VIA requires exactly one Bottom Copper layer.") << QString()
        << false;
    QTest::newRow("locked Bottom Copper")
        << 6 << kTop << QStringLiteral("Bottom Copper is locked; the projected guide remains available.") << kBottom
        << false;
    QTest::newRow("already linked") << 7 << kTop << QStringLiteral("Bottom Copper VIA is already linked.") << kBottom
                                    << true;
    QTest::newRow("projection fails") << 8 << kTop
                                      << QStringLiteral("The target synchronization transform is not invertible.")
                                      << kBottom << false;
}

void TestAutomaticBottomVia::refusals() {
    QFETCH(int, scenario);
    QFETCH(QString, masterLayerId);
    QFETCH(QString, message);
    QFETCH(QString, bottomLayerId);
    QFETCH(bool, alreadyLinked);
    CADVia master = masterVia();
    CADProject project = boardWithMaster(master);
    switch (scenario) {
    case 1:
        // The layer remains but the VIA is gone from it, so a VIA passed as an argument is not
        // enough: it must also be on the board.
        layer(project, kTop).setVias({});
        break;
    case 2:
        // The same VIA is put on the INNER layer as well, so the refusal is due to the layer not
        // being the MASTER and not to a missing VIA.
        addVia(project, kInner, master);
        break;
    case 3:
        // Turns the board's only Bottom Copper layer into an INNER one, which leaves no candidate.
        layer(project, kBottom).setGerberLayerSide(QStringLiteral("INNER"));
        break;
    case 4: {
        ProjectImage second = copperLayer(QStringLiteral("cad_bottom_2"), QStringLiteral("BOTTOM"));
        project.layers().append(second);
        break;
    }
    case 5: {
        // The side says INNER and only the slot says bottom, with a trailing blank. It still
        // counts as a second Bottom Copper layer, so the slot is compared without the blank.
        ProjectImage slotted = copperLayer(QStringLiteral("cad_b2"), QStringLiteral("INNER"));
        slotted.setSlot(QStringLiteral("bottom "));
        project.layers().append(slotted);
        break;
    }
    case 6:
        layer(project, kBottom).setLocked(true);
        break;
    case 7:
        master.inter_layer_link_id = QStringLiteral("L");
        // Replaces the unlinked VIA that the board was built with, so the stored MASTER VIA and
        // the argument both carry link L.
        layer(project, kTop).setVias({master});
        // An unrelated VIA comes first on the Bottom layer. The result must name b_linked, which
        // shows that the match goes by link id and not by position.
        addVia(project, kBottom, via(QStringLiteral("b_other"), QPointF(1.0, 1.0)));
        addVia(project, kBottom, via(QStringLiteral("b_linked"), QPointF(100.0, 200.0), QStringLiteral("L")));
        break;
    case 8:
        // A scale of 0 in x makes the determinant 0, so no point can be mapped back into the
        // Bottom layer.
        layer(project, kBottom).setSynchronizationTransform(QTransform::fromScale(0.0, 1.0));
        break;
    default:
        break;
    }
    // Taken after the scenario has changed the board, so the comparison below sees only what the
    // call itself does.
    const QList<QList<CADVia>> before = allVias(project);
    const AutomaticBottomViaResult result = placeAutomaticBottomVia(project, masterLayerId, master);
    QVERIFY(!result.created);
    QCOMPARE(result.message, message);
    QCOMPARE(result.bottomLayerId, bottomLayerId);
    QCOMPARE(result.alreadyLinked, alreadyLinked);
    QCOMPARE(result.bottomViaId, alreadyLinked ? QStringLiteral("b_linked") : QString());
    QCOMPARE(allVias(project), before);
    QVERIFY(project.viaLinks().isEmpty());
}

void TestAutomaticBottomVia::failedLinkLeavesEverythingAsBefore_data() {
    QTest::addColumn<bool>("blankInGroupId");
    QTest::addColumn<QString>("message");
    QTest::newRow("link not added") << true
                                    << QStringLiteral("The accepted VIA link could not be added to the project.");
    QTest::newRow("locked INNER member") << false
                                         << QStringLiteral("The linked CAD layer \"CAD cad_inner\" is locked. Unlock "
                                                           "it before accepting the VIA alignment.");
}

// Both rows get as far as the Bottom layer and fail while linking, so the new VIA and any change
// to existing ones have to be undone.
void TestAutomaticBottomVia::failedLinkLeavesEverythingAsBefore() {
    QFETCH(bool, blankInGroupId);
    QFETCH(QString, message);
    // The MASTER VIA already shares a link with an INNER VIA that the new link would change.
    CADVia master = via(QStringLiteral("m1"), QPointF(100.0, 200.0), QStringLiteral("L"));
    CADProject project = boardWithMaster(master);
    // Lies one pixel away from the MASTER VIA, so a centre that was aligned and not restored would
    // show in the comparison.
    CADVia inner = via(QStringLiteral("i1"), QPointF(100.0, 201.0), QStringLiteral("L"));
    inner.drill_diameter_mm = 0.4;
    addVia(project, kInner, inner);
    // Every layer gets the same id, so the layers still agree with each other and the failure
    // comes from adding the link, not from finding the Bottom layer.
    if (blankInGroupId) {
        for (ProjectImage &l : project.layers())
            l.setSynchronizationGroupId(QStringLiteral("grp "));
    } else {
        layer(project, kInner).setLocked(true);
    }
    // The index is built after the group ids are set, so the snapshot of the links belongs to the
    // board that is passed in.
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), {}));
    const QList<QList<CADVia>> before = allVias(project);
    const QList<ViaLinking::Link> links = project.viaLinks();

    const AutomaticBottomViaResult result = placeAutomaticBottomVia(project, kTop, master);
    QVERIFY(!result.created);
    QCOMPARE(result.message, message);
    QCOMPARE(result.bottomLayerId, kBottom);
    QCOMPARE(allVias(project), before);
    QCOMPARE(project.viaLinks(), links);
}

// The MASTER VIA m1 of link L is never put on the top layer, which makes L an orphan. Of the VIAs
// that carry L only auto_1 on the Bottom layer may go: its twin is on a locked layer, i1 is not
// automatic, and auto_3 has a different comment.
void TestAutomaticBottomVia::orphanRemoval() {
    CADProject project = threeLayerBoard();
    ProjectImage locked = copperLayer(QStringLiteral("cad_locked"), QStringLiteral("INNER"));
    project.layers().append(locked);
    CADVia automatic = via(QStringLiteral("auto_1"), QPointF(100.0, 200.0), QStringLiteral("L"));
    automatic.status = QStringLiteral("Automatic Bottom VIA");
    automatic.comment = QStringLiteral("AUTO_BOTTOM_FROM:cad_top:m1");
    addVia(project, kBottom, automatic);
    addVia(project, QStringLiteral("cad_locked"), automatic);
    layer(project, QStringLiteral("cad_locked")).setLocked(true);
    addVia(project, kInner, via(QStringLiteral("i1"), QPointF(100.0, 200.0), QStringLiteral("L")));
    // A link whose MASTER VIA still exists keeps its Automatic Bottom VIA.
    addVia(project, kTop, via(QStringLiteral("m2"), QPointF(50.0, 50.0), QStringLiteral("K")));
    CADVia kept = automatic;
    kept.id = QStringLiteral("auto_2");
    kept.inter_layer_link_id = QStringLiteral("K");
    kept.comment = QStringLiteral("AUTO_BOTTOM_FROM:cad_top:m2");
    addVia(project, kBottom, kept);
    // A look-alike of the orphan link that was not made by Automatic Bottom VIA.
    CADVia lookAlike = automatic;
    lookAlike.id = QStringLiteral("auto_3");
    // The copy keeps the status of an automatic VIA and differs only in the case of the comment
    // prefix, so the prefix must be matched case-sensitively.
    lookAlike.comment = QStringLiteral("auto_bottom_from:cad_top:m1");
    addVia(project, kBottom, lookAlike);
    ViaLinking::Link orphan =
        link(QStringLiteral("L"),
             {{kTop, QStringLiteral("m1")}, {kInner, QStringLiteral("i1")}, {kBottom, QStringLiteral("auto_1")}});
    project.setViaLinks(
        {orphan, link(QStringLiteral("K"), {{kTop, QStringLiteral("m2")}, {kBottom, QStringLiteral("auto_2")}})});

    // The return value counts removed VIAs, not orphan links.
    QCOMPARE(removeOrphanAutomaticBottomVias(project), 1);
    QStringList bottomIds;
    for (const CADVia &v : layer(project, kBottom).vias())
        bottomIds.append(v.id);
    QCOMPARE(bottomIds, QStringList({QStringLiteral("auto_2"), QStringLiteral("auto_3")}));
    QCOMPARE(layer(project, kInner).vias().size(), 1);
    QCOMPARE(layer(project, QStringLiteral("cad_locked")).vias().size(), 1);
    // The links are indexed again: none names the removed VIA, and K is as it was.
    for (const ViaLinking::Link &l : project.viaLinks())
        QVERIFY(!l.members.contains(ViaLinking::Member{kBottom, QStringLiteral("auto_1")}));
    // Three VIAs still carry L after the removal, so two links are expected. K was given second
    // and now comes first.
    QCOMPARE(project.viaLinks().size(), 2);
    QCOMPARE(project.viaLinks().first().id, QStringLiteral("K"));
    QCOMPARE(project.viaLinks().first().master_via_id, QStringLiteral("m2"));

    // A second run finds nothing more to do, although the locked layer still holds its orphan.
    QCOMPARE(removeOrphanAutomaticBottomVias(project), 0);
}

// Creates a QCoreApplication but no QGuiApplication, so these tests must not use classes that need
// one, such as QPixmap.
QTEST_GUILESS_MAIN(TestAutomaticBottomVia)
#include "tst_automaticbottomvia.moc"
