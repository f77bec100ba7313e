/*
 * Checks the step by step alignment of one VIA onto a MASTER VIA on another layer. A session
 * starts on a source, takes a target, snaps it onto the source's projected centre and accepts the
 * result as a link, and each step is refused until the one before it is done. The session receives
 * the project anew in each call and changes it in place, so the tests compare all VIAs before and
 * after to show that a refusal leaves them alone and that backing out restores them. Error texts
 * are compared whole, so rewording one breaks a test.
 */
#include "viaalignmentsession.h"
#include "viafixtures.h"
#include "vialinks.h"

#include <QTest>

using namespace ViaFixtures;

namespace {

// These are the layer ids the fixture board uses. The VIAs, links and lookups below must share
// them to refer to the same layers.
const QString kTop = QStringLiteral("cad_top");
const QString kInner = QStringLiteral("cad_inner");
const QString kBottom = QStringLiteral("cad_bottom");

// Contacts on TOP and BOTTOM make a link a through VIA; startRefusals attaches this stack to show
// that such a VIA cannot be aligned on its own.
ThroughViaStack throughStack() {
    ThroughViaStack stack;
    stack.layers = {{kTop, ThroughViaStackLayer::Contact, 0.6, false},
                    {kBottom, ThroughViaStackLayer::Contact, 0.6, false}};
    return stack;
}

// A MASTER VIA on TOP and a VIA drawn a little beside it on BOTTOM.
CADProject topAndBottomVia() {
    // The offset of (3, 4) px is 5 px long, or 0.5 mm at the fixture's 0.1 mm per pixel. Neither
    // VIA is given a link id, so a session on m1 begins a new link.
    CADProject project = threeLayerBoard();
    addVia(project, kTop, via(QStringLiteral("m1"), QPointF(100.0, 200.0)));
    addVia(project, kBottom, via(QStringLiteral("b1"), QPointF(103.0, 204.0)));
    return project;
}

} // namespace

// Each test builds its own project and session, so none depends on what another has left behind.
class TestViaAlignmentSession : public QObject {
    Q_OBJECT

private slots:
    void boardCentre_data();
    void boardCentre();
    void startRefusals_data();
    void startRefusals();
    void startOnAMemberTakesTheLinksMaster();
    void selectTargetRefusals_data();
    void selectTargetRefusals();
    void secondTargetPutsTheFirstBack();
    void snapMovesOntoTheProjection();
    void snapRing_data();
    void snapRing();
    void snapAndAcceptNeedTheirSteps();
    void acceptCreatesTheLink();
    void failedAcceptIsUndoneByRestore();
    void acceptRefusesALockedLayer();
    void cancelAfterSnapPutsTheTargetBack();
    void lookups();
};

void TestViaAlignmentSession::boardCentre_data() {
    QTest::addColumn<QTransform>("synchronization");
    QTest::addColumn<bool>("controlPoint");
    QTest::addColumn<QTransform>("directional");
    QTest::addColumn<QPointF>("expected");
    // Without a control point the centre is the pixel position times 0.1 mm: (110, 220) gives (11,
    // 22).
    QTest::newRow("plain") << QTransform() << false << QTransform() << QPointF(11.0, 22.0);
    // Distances count from the control point (10, 20), so (100, 200) px remain and give (10, 20)
    // mm.
    QTest::newRow("from the control point") << QTransform() << true << QTransform() << QPointF(10.0, 20.0);
    // The scale of the synchronization transform is divided out again.
    QTest::newRow("scaled into the MASTER frame")
        << QTransform::fromScale(2.0, 2.0) << true << QTransform() << QPointF(10.0, 20.0);
    // The directional transform doubles y after the offset is taken, which turns 20 mm into 40 mm
    // and leaves x alone.
    QTest::newRow("directional calibration")
        << QTransform() << true << QTransform(1.0, 0.0, 0.0, 2.0, 0.0, 0.0) << QPointF(10.0, 40.0);
}

void TestViaAlignmentSession::boardCentre() {
    QFETCH(QTransform, synchronization);
    QFETCH(bool, controlPoint);
    QFETCH(QTransform, directional);
    QFETCH(QPointF, expected);
    ProjectImage layer = copperLayer(kTop, QStringLiteral("TOP"));
    layer.setSynchronizationTransform(synchronization);
    if (controlPoint)
        layer.setControlPoint(QPoint(10, 20));
    // The setter reports whether it took the calibration. Checking that keeps a rejected one from
    // passing for a wrong centre later.
    if (!directional.isIdentity())
        QVERIFY(layer.setDirectionalCalibration(0.1, directional));
    const std::optional<QPointF> centre = viaBoardCenterMillimeters(layer, QPointF(110.0, 220.0));
    QVERIFY(centre.has_value());
    QCOMPARE(*centre, expected);

    // With both calibrations zeroed there is no scale to convert with, and the result must be
    // empty rather than a centre at zero.
    layer.setSynchronizedMillimetersPerPixel(0.0);
    layer.setDirectionalCalibration(0.0, QTransform());
    QVERIFY(!viaBoardCenterMillimeters(layer, QPointF(110.0, 220.0)).has_value());
}

void TestViaAlignmentSession::startRefusals_data() {
    // The scenario number selects the change that the test makes to the board before starting; 0
    // leaves the board as it is.
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<QString>("viaId");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing VIA") << 0 << kTop << QStringLiteral("nope")
                                 << QStringLiteral("Select an existing VIA on a CAD layer.");
    QTest::newRow("missing layer") << 0 << QStringLiteral("gone") << QStringLiteral("m1")
                                   << QStringLiteral("Select an existing VIA on a CAD layer.");
    QTest::newRow("crop layer") << 1 << QStringLiteral("crop_1") << QStringLiteral("c1")
                                << QStringLiteral("Exact VIA alignment requires a synchronized CAD layer.");
    QTest::newRow("CAD layer without group")
        << 2 << QStringLiteral("cad_alone") << QStringLiteral("a1")
        << QStringLiteral("Exact VIA alignment requires a synchronized CAD layer.");
    // BOTTOM is not the MASTER layer and b1 has no link that could lead to one, so there is no
    // source to start from.
    QTest::newRow("new link off the MASTER") << 0 << kBottom << QStringLiteral("b1")
                                             << QStringLiteral("For a new VIA link, select the source VIA on the "
                                                               "MASTER layer.");
    // An id on the VIA is not enough. Without a record the link names no MASTER VIA, so this is
    // treated like a new link.
    QTest::newRow("link id without a link record") << 3 << kBottom << QStringLiteral("b1")
                                                   << QStringLiteral("For a new VIA link, select the source VIA on "
                                                                     "the MASTER layer.");
    QTest::newRow("through VIA") << 4 << kTop << QStringLiteral("m1")
                                 << QStringLiteral("Сквозная VIA уже имеет общий центр. Используйте Move для всей VIA "
                                                   "или установку контакта на INNER.");
    QTest::newRow("uncalibrated MASTER") << 5 << kTop << QStringLiteral("m1")
                                         << QStringLiteral("The MASTER layer must have a valid physical calibration.");
}

void TestViaAlignmentSession::startRefusals() {
    QFETCH(int, scenario);
    QFETCH(QString, layerId);
    QFETCH(QString, viaId);
    QFETCH(QString, message);
    CADProject project = topAndBottomVia();
    switch (scenario) {
    case 1: {
        // The layer is built like the copper layers and differs in its kind, which is what the
        // refusal must depend on.
        ProjectImage crop = copperLayer(QStringLiteral("crop_1"), QString());
        crop.setLayerKind(QStringLiteral("CROP"));
        crop.setVias({via(QStringLiteral("c1"), QPointF(1.0, 1.0))});
        project.layers().append(crop);
        break;
    }
    case 2: {
        ProjectImage alone = copperLayer(QStringLiteral("cad_alone"), QString());
        // An empty group id takes the layer out of synchronization although it is still a CAD
        // layer.
        alone.setSynchronizationGroupId(QString());
        alone.setVias({via(QStringLiteral("a1"), QPointF(1.0, 1.0))});
        project.layers().append(alone);
        break;
    }
    case 3: {
        // The VIA list is copied, changed and set back as a whole.
        QList<CADVia> vias = layer(project, kBottom).vias();
        vias[0].inter_layer_link_id = QStringLiteral("link_without_record");
        layer(project, kBottom).setVias(vias);
        break;
    }
    case 4: {
        QList<CADVia> top = layer(project, kTop).vias();
        top[0].inter_layer_link_id = QStringLiteral("t1");
        layer(project, kTop).setVias(top);
        // The VIA and the record must carry the same link id, or the session would not find the
        // through stack.
        ViaLinking::Link through = link(QStringLiteral("t1"), {{kTop, QStringLiteral("m1")}});
        through.through_stack = throughStack();
        project.setViaLinks({through});
        break;
    }
    case 5:
        // A zero scale makes the MASTER's centre impossible to express in millimetres.
        layer(project, kTop).setSynchronizedMillimetersPerPixel(0.0);
        break;
    default:
        break;
    }
    ViaAlignmentSession session;
    // The old text must be replaced by the refusal's own message.
    QString error = QStringLiteral("stale");
    QVERIFY(!session.start(project, layerId, viaId, &error));
    QCOMPARE(error, message);
    // A refused start leaves the session empty, so a caller can simply try again with another VIA.
    QVERIFY(!session.isActive());
    QVERIFY(session.sourceLayerId().isEmpty());
    QVERIFY(session.linkId().isEmpty());
}

void TestViaAlignmentSession::startOnAMemberTakesTheLinksMaster() {
    CADProject project = threeLayerBoard();
    addVia(project, kTop, via(QStringLiteral("m1"), QPointF(100.0, 200.0), QStringLiteral("L")));
    addVia(project, kInner, via(QStringLiteral("i1"), QPointF(100.0, 200.0), QStringLiteral("L")));
    addVia(project, kBottom, via(QStringLiteral("b1"), QPointF(50.0, 50.0)));
    ViaLinking::Link given = link(QStringLiteral("L"), {{kTop, QStringLiteral("m1")}, {kInner, QStringLiteral("i1")}});
    // The position of m1 would give (10, 20) mm. The record says (7, 8), so the check below shows
    // that the record's centre wins.
    given.board_center_mm = QPointF(7.0, 8.0);
    project.setViaLinks({given});

    ViaAlignmentSession session;
    QString error = QStringLiteral("stale");
    // The start is made on i1, a plain member. The link leads from there to its MASTER VIA m1,
    // which becomes the source.
    QVERIFY(session.start(project, kInner, QStringLiteral("i1"), &error));
    // A successful call clears the text left over from an earlier failure.
    QVERIFY(error.isEmpty());
    QCOMPARE(session.state(), ViaAlignmentSession::SourceChosen);
    QCOMPARE(session.sourceLayerId(), kTop);
    QCOMPARE(session.sourceViaId(), QStringLiteral("m1"));
    QCOMPARE(session.linkId(), QStringLiteral("L"));
    QCOMPARE(session.masterCenterMillimeters(), std::optional<QPointF>(QPointF(7.0, 8.0)));
    QCOMPARE(session.synchronizationGroupId(), QStringLiteral("grp"));

    // A fresh MASTER VIA without a link takes its centre from its position.
    ViaAlignmentSession fresh;
    addVia(project, kTop, via(QStringLiteral("m2"), QPointF(30.0, 40.0)));
    // At 0.1 mm per pixel, (30, 40) px becomes (3, 4) mm.
    QVERIFY(fresh.start(project, kTop, QStringLiteral("m2"), &error));
    QVERIFY(fresh.linkId().isEmpty());
    QCOMPARE(fresh.masterCenterMillimeters(), std::optional<QPointF>(QPointF(3.0, 4.0)));
}

void TestViaAlignmentSession::selectTargetRefusals_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<QString>("viaId");
    QTest::addColumn<QString>("message");
    // Scenario 0 leaves out the start, while the others start on m1 first; scenario 1 changes
    // nothing on the board.
    QTest::newRow("not started") << 0 << kBottom << QStringLiteral("b1")
                                 << QStringLiteral("Start exact VIA alignment first.");
    QTest::newRow("same layer") << 1 << kTop << QStringLiteral("m1")
                                << QStringLiteral("Switch to another synchronized CAD layer and select its VIA.");
    QTest::newRow("missing target") << 1 << kBottom << QStringLiteral("nope")
                                    << QStringLiteral("The source or target VIA no longer exists.");
    // Being a CAD layer is not enough: pixel positions can be carried between layers only inside
    // one synchronization group.
    QTest::newRow("other group") << 2 << kBottom << QStringLiteral("b1")
                                 << QStringLiteral("The target VIA must be on another CAD layer in the same "
                                                   "synchronization group.");
    QTest::newRow("locked target") << 3 << kBottom << QStringLiteral("b1")
                                   << QStringLiteral("Unlock the target CAD layer first.");
    // The test sets just the id on b1 and no link record, so the id alone already counts as
    // belonging elsewhere.
    QTest::newRow("target of another link") << 4 << kBottom << QStringLiteral("b1")
                                            << QStringLiteral("Cross-link warning: the selected target VIA belongs "
                                                              "to another VIA link.");
    QTest::newRow("layer already in the link") << 5 << kBottom << QStringLiteral("b1")
                                               << QStringLiteral("Cross-link warning: this layer already contains a "
                                                                 "different VIA for the physical link.");
}

void TestViaAlignmentSession::selectTargetRefusals() {
    QFETCH(int, scenario);
    QFETCH(QString, layerId);
    QFETCH(QString, viaId);
    QFETCH(QString, message);
    CADProject project = topAndBottomVia();
    QString sourceVia = QStringLiteral("m1");
    switch (scenario) {
    case 2:
        layer(project, kBottom).setSynchronizationGroupId(QStringLiteral("other"));
        break;
    case 3:
        layer(project, kBottom).setLocked(true);
        break;
    case 4: {
        QList<CADVia> vias = layer(project, kBottom).vias();
        vias[0].inter_layer_link_id = QStringLiteral("another");
        layer(project, kBottom).setVias(vias);
        break;
    }
    // Source m1 gets link L, which b2 on BOTTOM shares. Taking b1 too would give one physical hole
    // two VIAs on the same layer.
    case 5:
        // The link already holds another BOTTOM VIA.
        layer(project, kTop).setVias({via(QStringLiteral("m1"), QPointF(100.0, 200.0), QStringLiteral("L"))});
        addVia(project, kBottom, via(QStringLiteral("b2"), QPointF(100.0, 200.0), QStringLiteral("L")));
        break;
    default:
        break;
    }
    ViaAlignmentSession session;
    if (scenario != 0)
        QVERIFY(session.start(project, kTop, sourceVia));
    // The snapshot is taken after the start, so that the comparison covers the refused selection
    // alone.
    const QList<QList<CADVia>> before = allVias(project);
    const ViaAlignmentSession::State state = session.state();
    QString error;
    QVERIFY(!session.selectTarget(project, layerId, viaId, &error));
    QCOMPARE(error, message);
    // The refusal must not move the session: it stays idle in scenario 0 and keeps its chosen
    // source in the others.
    QCOMPARE(session.state(), state);
    QCOMPARE(allVias(project), before);
}

void TestViaAlignmentSession::secondTargetPutsTheFirstBack() {
    CADProject project = topAndBottomVia();
    addVia(project, kInner, via(QStringLiteral("i1"), QPointF(98.0, 197.0)));
    const CADVia original = *findVia(project, kBottom, QStringLiteral("b1"));
    ViaAlignmentSession session;
    QVERIFY(session.start(project, kTop, QStringLiteral("m1")));
    QVERIFY(session.selectTarget(project, kBottom, QStringLiteral("b1")));
    QVERIFY(session.snap(project));
    // This makes sure that the snap changed b1; otherwise the restore below would prove nothing.
    QVERIFY(*findVia(project, kBottom, QStringLiteral("b1")) != original);

    QString error;
    // Choosing another target gives up the first one, so its snapped position must be undone
    // before i1 takes its place.
    QVERIFY(session.selectTarget(project, kInner, QStringLiteral("i1"), &error));
    QCOMPARE(*findVia(project, kBottom, QStringLiteral("b1")), original);
    QCOMPARE(session.state(), ViaAlignmentSession::TargetChosen);
    QCOMPARE(session.targetLayerId(), kInner);

    // Clearing drops the target but keeps the source, so another target can be chosen without a
    // new start.
    session.clearTarget(project);
    QCOMPARE(session.state(), ViaAlignmentSession::SourceChosen);
    QVERIFY(session.targetViaId().isEmpty());
}

void TestViaAlignmentSession::snapMovesOntoTheProjection() {
    CADProject project = threeLayerBoard();
    CADVia master = via(QStringLiteral("m1"), QPointF(10.5, -2.5));
    // The stored centre agrees with the position at 0.1 mm per pixel, so it makes no difference
    // here which of the two is used.
    master.board_center_mm = QPointF(1.05, -0.25);
    addVia(project, kTop, master);
    addVia(project, kBottom, via(QStringLiteral("b1"), QPointF(13.5, -6.5)));
    ViaAlignmentSession session;
    QVERIFY(session.start(project, kTop, QStringLiteral("m1")));
    QVERIFY(session.selectTarget(project, kBottom, QStringLiteral("b1")));
    // The target lies (3, -4) px from the source, which is 5 px or 0.5 mm.
    QCOMPARE(session.targetOffsetMillimeters(project), 0.5);

    ViaAlignmentSession::SnapResult result;
    QString error = QStringLiteral("stale");
    QVERIFY(session.snap(project, &result, &error));
    QVERIFY(error.isEmpty());
    // The result keeps the distance from before the move, as the offset itself is zero afterwards.
    QCOMPARE(result.offsetBeforeMillimeters, 0.5);
    const CADVia snapped = *findVia(project, kBottom, QStringLiteral("b1"));
    // The precise centre keeps the half pixels that the rounded centre next to it cannot hold.
    QCOMPARE(snapped.precise_image_center, std::optional<QPointF>(QPointF(10.5, -2.5)));
    QCOMPARE(snapped.center, QPoint(11, -3)); // halves away from zero
    QCOMPARE(snapped.board_center_mm, std::optional<QPointF>(QPointF(1.05, -0.25)));
    QVERIFY(session.isSnapped());
    // QCOMPARE compares doubles relative to their size, so an expected 0.0 leaves no tolerance:
    // the offset must be exactly zero.
    QCOMPARE(session.targetOffsetMillimeters(project), 0.0);
}

void TestViaAlignmentSession::snapRing_data() {
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<double>("targetRadius");
    QTest::addColumn<double>("sourceDrill");
    QTest::addColumn<double>("expectedRadius");
    QTest::addColumn<bool>("enlarged");
    QTest::addColumn<double>("expectedDrill");
    // The drill takes 8 px across. The 0.05 mm margin would be half a pixel, so a full pixel is
    // added instead: 9 px across, radius 4.5.
    QTest::newRow("a pixel wider than the margin") << 0.1 << 3.0 << 0.8 << 4.5 << true << 0.8;
    // The drill takes 80 px across and the margin 5 px, so 85 px across give a radius of 42.5.
    QTest::newRow("0.05 mm margin") << 0.01 << 30.0 << 0.8 << 42.5 << true << 0.8;
    // The ring needs a radius of 4.5 px and already has 5, so it must not shrink.
    QTest::newRow("copper already holds the drill") << 0.1 << 5.0 << 0.8 << 5.0 << false << 0.8;
    // A zero drill means there is nothing to copy, so the target keeps its radius of 3 px and its
    // own drill of 0.25 mm.
    QTest::newRow("no source drill") << 0.1 << 3.0 << 0.0 << 3.0 << false << 0.25;
}

void TestViaAlignmentSession::snapRing() {
    QFETCH(double, millimetersPerPixel);
    QFETCH(double, targetRadius);
    QFETCH(double, sourceDrill);
    QFETCH(double, expectedRadius);
    QFETCH(bool, enlarged);
    QFETCH(double, expectedDrill);
    CADProject project = topAndBottomVia();
    QList<CADVia> top = layer(project, kTop).vias();
    top[0].drill_diameter_mm = sourceDrill;
    layer(project, kTop).setVias(top);
    QList<CADVia> bottom = layer(project, kBottom).vias();
    // These starting values differ from the source's, so the checks can tell a copied value from
    // one left alone.
    bottom[0].radius_px = targetRadius;
    bottom[0].drill_diameter_mm = 0.25;
    bottom[0].copper_diameter_mm = 0.9;
    layer(project, kBottom).setVias(bottom);
    // Only the target layer's scale changes. The margin and the drill have to be turned into
    // pixels with this scale and not with the source's.
    layer(project, kBottom).setSynchronizedMillimetersPerPixel(millimetersPerPixel);

    ViaAlignmentSession session;
    QVERIFY(session.start(project, kTop, QStringLiteral("m1")));
    QVERIFY(session.selectTarget(project, kBottom, QStringLiteral("b1")));
    ViaAlignmentSession::SnapResult result;
    QVERIFY(session.snap(project, &result));
    const CADVia snapped = *findVia(project, kBottom, QStringLiteral("b1"));
    // The centre is the same in each row: the snap lands on the source's pixel position whatever
    // the target's own scale is.
    QCOMPARE(snapped.center, QPoint(100, 200));
    QCOMPARE(snapped.radius_px, expectedRadius);
    QCOMPARE(result.copperRingEnlarged, enlarged);
    QCOMPARE(snapped.drill_diameter_mm, expectedDrill);
    // With a drill the copper follows the source (its drawn 5 px radius at 0.1 mm per pixel), else it stays.
    QCOMPARE(*snapped.copper_diameter_mm, sourceDrill > 0.0 ? 1.0 : 0.9);
}

void TestViaAlignmentSession::snapAndAcceptNeedTheirSteps() {
    CADProject project = topAndBottomVia();
    ViaAlignmentSession session;
    QString error;
    // No start has been made yet, but the message asks for the target, since that is what a snap
    // works on.
    QVERIFY(!session.snap(project, nullptr, &error));
    QCOMPARE(error, QStringLiteral("Select the target VIA on another synchronized CAD layer."));
    QVERIFY(session.start(project, kTop, QStringLiteral("m1")));
    QVERIFY(!session.accept(project, &error));
    QCOMPARE(error, QStringLiteral("Use Snap before accepting the VIA alignment."));
    QVERIFY(session.selectTarget(project, kBottom, QStringLiteral("b1")));
    // A chosen target does not count as aligned; the snap is needed even if the VIA already looks
    // right.
    QVERIFY(!session.accept(project, &error));
    QCOMPARE(error, QStringLiteral("Use Snap before accepting the VIA alignment."));

    // Locked or gone between the steps.
    layer(project, kBottom).setLocked(true);
    QVERIFY(!session.snap(project, nullptr, &error));
    QCOMPARE(error, QStringLiteral("Unlock the target CAD layer first."));
    layer(project, kBottom).setLocked(false);
    // A target transform that cannot be inverted: the projection's own message, nothing moved.
    layer(project, kBottom).setSynchronizationTransform(QTransform::fromScale(0.0, 0.0));
    const QList<QList<CADVia>> before = allVias(project);
    QVERIFY(!session.snap(project, nullptr, &error));
    QCOMPARE(error, QStringLiteral("The target synchronization transform is not invertible."));
    QCOMPARE(allVias(project), before);
    layer(project, kBottom).setSynchronizationTransform(QTransform());
    QVERIFY(session.snap(project));
    // This removes the source after a good snap. Accepting and snapping must both look it up again
    // instead of relying on the earlier step, and each answers with its own message.
    layer(project, kTop).setVias({});
    QVERIFY(!session.accept(project, &error));
    QCOMPARE(error, QStringLiteral("The VIA alignment session is incomplete."));
    QVERIFY(!session.snap(project, nullptr, &error));
    QCOMPARE(error, QStringLiteral("The source or target VIA no longer exists."));
}

void TestViaAlignmentSession::acceptCreatesTheLink() {
    CADProject project = topAndBottomVia();
    ViaAlignmentSession session;
    QVERIFY(session.start(project, kTop, QStringLiteral("m1")));
    QVERIFY(session.selectTarget(project, kBottom, QStringLiteral("b1")));
    QVERIFY(session.snap(project));
    QString error = QStringLiteral("stale");
    QVERIFY(session.accept(project, &error));
    QVERIFY(error.isEmpty());
    // Accepting ends the session and empties its list of moved VIAs, so the accepted move is no
    // longer pending.
    QVERIFY(!session.isActive());
    QVERIFY(session.movedVias().isEmpty());

    const CADVia master = *findVia(project, kTop, QStringLiteral("m1"));
    const CADVia bottom = *findVia(project, kBottom, QStringLiteral("b1"));
    QVERIFY(master.inter_layer_link_id.startsWith(QStringLiteral("via_link_")));
    // The prefix has nine characters and 36 more follow it. Both VIAs and the record must carry
    // this same new id.
    QCOMPARE(master.inter_layer_link_id.size(), 9 + 36);
    QCOMPARE(bottom.inter_layer_link_id, master.inter_layer_link_id);
    QCOMPARE(bottom.board_center_mm, std::optional<QPointF>(QPointF(10.0, 20.0)));
    // The centre is written to the MASTER VIA as well, although it was not moved: (100, 200) px at
    // 0.1 mm per pixel.
    QCOMPARE(master.board_center_mm, bottom.board_center_mm);
    QCOMPARE(project.viaLinks().size(), 1);
    const ViaLinking::Link &accepted = project.viaLinks().first();
    QCOMPARE(accepted.id, master.inter_layer_link_id);
    QCOMPARE(accepted.master_layer_id, kTop);
    QCOMPARE(accepted.master_via_id, QStringLiteral("m1"));
    QCOMPARE(accepted.board_center_mm, std::optional<QPointF>(QPointF(10.0, 20.0)));
    // The link takes its drill from the MASTER VIA.
    QCOMPARE(accepted.finished_drill_diameter_mm, 0.3);
    QCOMPARE(accepted.members.size(), 2);
}

void TestViaAlignmentSession::failedAcceptIsUndoneByRestore() {
    // A group id with a trailing blank: the link index trims it, so the accepted link is not found.
    CADProject project = threeLayerBoard();
    // All layers get the same id, so the choice of the target in the same group still works and
    // the failure comes only at the end.
    for (ProjectImage &l : project.layers())
        l.setSynchronizationGroupId(QStringLiteral("grp "));
    addVia(project, kTop, via(QStringLiteral("m1"), QPointF(100.0, 200.0), QStringLiteral("L")));
    addVia(project, kInner, via(QStringLiteral("i1"), QPointF(100.0, 201.0), QStringLiteral("L")));
    addVia(project, kBottom, via(QStringLiteral("b1"), QPointF(103.0, 204.0)));
    ViaAlignmentSession session;
    QVERIFY(session.start(project, kTop, QStringLiteral("m1")));
    // Taken before the first snap, this is the state that the restore must reach, on each layer
    // and not just on the target's.
    const QList<QList<CADVia>> atStart = allVias(project);
    const QList<ViaLinking::Link> linksAtStart = project.viaLinks();
    QVERIFY(session.selectTarget(project, kBottom, QStringLiteral("b1")));
    QVERIFY(session.snap(project));
    QString error;
    QVERIFY(!session.accept(project, &error));
    QCOMPARE(error, QStringLiteral("The accepted VIA link could not be added to the project."));
    // A failed accept does not end the session. Its moves remain known and can still be undone.
    QCOMPARE(session.state(), ViaAlignmentSession::Snapped);

    // Restoring covers the VIAs and the project's link list, and it closes the session as a cancel
    // would.
    session.restoreMovedVias(project);
    QCOMPARE(allVias(project), atStart);
    QCOMPARE(project.viaLinks(), linksAtStart);
    QVERIFY(!session.isActive());
}

void TestViaAlignmentSession::acceptRefusesALockedLayer() {
    CADProject project = threeLayerBoard();
    addVia(project, kTop, via(QStringLiteral("m1"), QPointF(100.0, 200.0), QStringLiteral("L")));
    CADVia inner = via(QStringLiteral("i1"), QPointF(100.0, 200.0), QStringLiteral("L"));
    inner.drill_diameter_mm = 0.5; // accepting would give it the MASTER's drill
    addVia(project, kInner, inner);
    addVia(project, kBottom, via(QStringLiteral("b1"), QPointF(103.0, 204.0)));
    ViaAlignmentSession session;
    QVERIFY(session.start(project, kTop, QStringLiteral("m1")));
    QVERIFY(session.selectTarget(project, kBottom, QStringLiteral("b1")));
    QVERIFY(session.snap(project));
    // The lock comes after the snap and sits on a third layer, neither source nor target, which
    // accepting would also have to change.
    layer(project, kInner).setLocked(true);
    const QList<QList<CADVia>> before = allVias(project);
    const QList<ViaLinking::Link> links = project.viaLinks();
    QString error;
    QVERIFY(!session.accept(project, &error));
    QCOMPARE(error, QStringLiteral("The linked CAD layer \"CAD cad_inner\" is locked. Unlock it before accepting the "
                                   "VIA alignment."));
    // The refusal must come before anything is written, or the link would be half applied across
    // its layers.
    QCOMPARE(allVias(project), before);
    QCOMPARE(project.viaLinks(), links);
    QCOMPARE(session.state(), ViaAlignmentSession::Snapped);

    // A locked member that the link leaves as it is does not stop the link.
    QList<CADVia> innerVias = layer(project, kInner).vias();
    // With the MASTER's drill of 0.3 mm and the link's centre of (10, 20) mm already in place,
    // accepting has nothing to write on the locked layer.
    innerVias[0].drill_diameter_mm = 0.3;
    innerVias[0].board_center_mm = QPointF(10.0, 20.0);
    layer(project, kInner).setVias(innerVias);
    QVERIFY2(session.accept(project, &error), qPrintable(error));
}

void TestViaAlignmentSession::cancelAfterSnapPutsTheTargetBack() {
    CADProject project = topAndBottomVia();
    const CADVia original = *findVia(project, kBottom, QStringLiteral("b1"));
    ViaAlignmentSession session;
    QVERIFY(session.start(project, kTop, QStringLiteral("m1")));
    QVERIFY(session.selectTarget(project, kBottom, QStringLiteral("b1")));
    QVERIFY(session.snap(project));
    // Cancelling has to put back the whole VIA, with its radius, drill and millimetre centre, and
    // not only its position.
    session.cancel(project);
    QCOMPARE(*findVia(project, kBottom, QStringLiteral("b1")), original);
    QVERIFY(!session.isActive());
    // Without a target there is no distance to measure, and the answer is zero.
    QCOMPARE(session.targetOffsetMillimeters(project), 0.0);
}

void TestViaAlignmentSession::lookups() {
    CADProject project = topAndBottomVia();
    // A second layer with the same id is never searched.
    ProjectImage twin = copperLayer(kTop, QStringLiteral("TOP"));
    twin.setVias({via(QStringLiteral("twin"), QPointF(1.0, 1.0))});
    project.layers().append(twin);
    QCOMPARE(findViaOnLayer(project, kTop, QStringLiteral("m1")).index, 0);
    // The VIA twin exists on the second layer only. The search stops at the first layer with the
    // id, so it must not be found.
    QVERIFY(!findViaOnLayer(project, kTop, QStringLiteral("twin")).layer);
    // The lookup for editing must give the project's own layer and not a copy, so that changes
    // made through it last.
    QCOMPARE(findViaOnLayerForEdit(project, kBottom, QStringLiteral("b1")).layer, project.findLayer(kBottom));

    // Of two links with the same id the first one wins, even though it has no members.
    project.setViaLinks({link(QStringLiteral("L"), {}), link(QStringLiteral("L"), {{kTop, QStringLiteral("m1")}})});
    QVERIFY(findViaLink(project, QStringLiteral("grp"), QStringLiteral("L"))->members.isEmpty());
    // The group id is compared as it stands, so a trailing blank makes it a different group.
    QVERIFY(!findViaLink(project, QStringLiteral("grp "), QStringLiteral("L")).has_value());

    // This local variable hides the fixture function layer() for the rest of the test.
    ProjectImage layer = copperLayer(QStringLiteral("cad_2"), QString());
    layer.setProcessingSourceLayerId(QStringLiteral("crop_2"));
    // The blanks around the reference id are trimmed before it is compared with the processing
    // source.
    layer.setSynchronizationReferenceLayerId(QStringLiteral(" crop_2 "));
    QVERIFY(isMasterLayer(layer));
    // A layer that refers to itself is a MASTER too, even without its processing source being
    // named.
    layer.setSynchronizationReferenceLayerId(QStringLiteral("cad_2"));
    QVERIFY(isMasterLayer(layer));
    layer.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
    QVERIFY(!isMasterLayer(layer));
    // Both ids are blank now. Two missing ids must not count as a match, or any layer without
    // references would become a MASTER.
    layer.setSynchronizationReferenceLayerId(QStringLiteral("  "));
    layer.setProcessingSourceLayerId(QString());
    QVERIFY(!isMasterLayer(layer));
}

// The session is tested without any window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestViaAlignmentSession)
#include "tst_viaalignmentsession.moc"
