/*
 * Tests how a target CAD layer is aligned to a reference layer through pairs of linked vias. The
 * cases go from swapping pair sides and finding a relation two layers already have, through
 * refusals and the summary text, to writing a fitted transform into the layer list. A group has
 * one MASTER, the layer whose reference id is its own id, and a member's transform maps its
 * coordinates into the MASTER's frame. The cases share only the layer builder and the constant
 * pairs, so none relies on another having run.
 */
#include "projectimage.h"
#include "viadrawingalignment.h"

#include <QTest>

namespace {

// Builds a 400 x 300 layer whose id is also its name. A group without a reference makes the layer
// name itself, so cad("u", "g") is a MASTER and cad("v", "g", "u") its member. Without a group the
// reference id stays empty, whatever was passed.
ProjectImage cad(const QString &id, const QString &group = QString(), const QString &reference = QString(),
                 const QTransform &transform = QTransform()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setImageWidth(400);
    layer.setImageHeight(300);
    layer.setSynchronizationGroupId(group);
    layer.setSynchronizationReferenceLayerId(group.isEmpty() ? QString() : (reference.isEmpty() ? id : reference));
    layer.setSynchronizationTransform(transform);
    return layer;
}

// Field order is link id, reference via, target via, reference point, target point. Target points
// lie (5, 6) away from their reference points. The apply tests pass transforms that do not match
// this shift, so they also show that the given transform is stored and not fitted again from the
// pairs.
const QList<ViaPair> kPairs = {{"L1", "r1", "t1", QPoint(10, 20), QPoint(15, 26)},
                               {"L2", "r2", "t2", QPoint(200, 30), QPoint(205, 36)},
                               {"L3", "r3", "t3", QPoint(120, 250), QPoint(125, 256)}};

} // namespace

// Qt Test runs the private slots as test cases; a slot ending in _data fills the table for the
// slot of the same name, which then runs once per row.
class TestViaDrawingAlignment : public QObject {
    Q_OBJECT

private slots:
    void swapExchangesSidesAndKeepsLinks();
    void relation_data();
    void relation();
    void groupRefusal_data();
    void groupRefusal();
    void summary();
    void applyFoundsAGroup();
    void thirdLayerJoinsTheExistingGroup();
    void applyRefusesMissingLayers();
};

void TestViaDrawingAlignment::swapExchangesSidesAndKeepsLinks() {
    const QList<ViaPair> swapped = swapViaPairSides(kPairs);
    QCOMPARE(swapped.size(), kPairs.size());
    // Via ids and points must change sides together while the link id stays; swapping only one of
    // them would tie a via to the other layer's position.
    const ViaPair expected{"L2", "t2", "r2", QPoint(205, 36), QPoint(200, 30)};
    QCOMPARE(swapped.at(1), expected);
    QCOMPARE(swapViaPairSides(swapped), kPairs);
}

void TestViaDrawingAlignment::relation_data() {
    QTest::addColumn<ProjectImage>("reference");
    QTest::addColumn<ProjectImage>("target");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QPointF>("mappedOrigin");

    const QTransform u = QTransform::fromTranslate(10, 0);
    const QTransform v = QTransform::fromTranslate(0, 20);
    // Target to MASTER then back from MASTER into the reference: (0, 0) -> (0, 20) -> (-10, 20).
    QTest::newRow("same group") << cad("u", "g", "m", u) << cad("v", "g", "m", v) << true << QPointF(-10, 20);
    // An all-zero matrix has no inverse, so the step from MASTER back into the reference is
    // impossible. The relation must be unknown, with a transform that leaves the origin in place.
    QTest::newRow("reference not invertible")
        << cad("u", "g", "m", QTransform(0, 0, 0, 0, 0, 0)) << cad("v", "g", "m", v) << false << QPointF(0, 0);
    // Neither layer has a group here: the shared processing source together with equal image sizes
    // is what makes the relation known, as identity.
    ProjectImage sameSourceU = cad("u");
    ProjectImage sameSourceV = cad("v");
    sameSourceU.setProcessingSourceLayerId("crop");
    sameSourceV.setProcessingSourceLayerId("crop");
    QTest::newRow("same photo") << sameSourceU << sameSourceV << true << QPointF(0, 0);
    ProjectImage otherSize = sameSourceV;
    // One pixel of width (401 against 400) is enough to drop the relation, although the source is
    // still shared.
    otherSize.setImageWidth(401);
    QTest::newRow("same photo, other size") << sameSourceU << otherSize << false << QPointF(0, 0);
    QTest::newRow("unrelated") << cad("u") << cad("v") << false << QPointF(0, 0);
}

void TestViaDrawingAlignment::relation() {
    QFETCH(ProjectImage, reference);
    QFETCH(ProjectImage, target);
    QFETCH(bool, known);
    QFETCH(QPointF, mappedOrigin);
    const ViaAlignmentRelation relation = knownViaAlignmentRelation(reference, target);
    QCOMPARE(relation.known, known);
    // Mapping the origin is enough to tell the rows apart, because the valid group transforms are
    // pure translations. It is checked for unknown relations too.
    QCOMPARE(relation.transform.map(QPointF(0, 0)), mappedOrigin);
}

void TestViaDrawingAlignment::groupRefusal_data() {
    QTest::addColumn<ProjectImage>("reference");
    QTest::addColumn<ProjectImage>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("both free") << cad("u") << cad("v") << QString();
    QTest::newRow("target member") << cad("u", "g") << cad("v", "g", "u") << QString();
    // Both layers are MASTERs of their own groups, so this row also fixes the precedence: the
    // differing groups are reported before the target's MASTER role.
    QTest::newRow("two groups") << cad("u", "g1") << cad("v", "g2")
                                << "The selected CAD layers belong to different groups. Remove one synchronization "
                                   "first.";
    // Moving the MASTER would shift the frame that the other members' transforms refer to, hence
    // the advice to swap.
    QTest::newRow("target is MASTER")
        << cad("u", "g", "v") << cad("v", "g")
        << "The fixed group reference cannot be moved. Swap the reference and target layers.";
}

void TestViaDrawingAlignment::groupRefusal() {
    QFETCH(ProjectImage, reference);
    QFETCH(ProjectImage, target);
    QFETCH(QString, message);
    QCOMPARE(viaAlignmentGroupRefusal(reference, target), message);
}

void TestViaDrawingAlignment::summary() {
    ViaAlignmentEvaluation evaluation;
    // Scale is printed with six decimals as a factor and two as a percentage, so 1.0000126 gives
    // 1.000013 but 100.00%. Angle and offsets take two decimals.
    evaluation.scale = 1.0000126;
    evaluation.rotationDegrees = -1.004;
    evaluation.translationX = 12.345;
    evaluation.translationY = -3.0;
    evaluation.mirrored = true;
    evaluation.mappedObjects = 40;
    evaluation.objectsOutsideCanvas = 1;
    QCOMPARE(viaAlignmentSummary(evaluation),
             QStringLiteral("Масштаб: 1.000013× (100.00%).\nПоворот: -1.00°.\nСмещение: X=12.35 px, Y=-3.00 px.\n"
                            "Отражение: да.\nCAD-объектов за границей канвы: 1 из 40."));
}

void TestViaDrawingAlignment::applyFoundsAGroup() {
    // The first free number: group 1 is taken by point synchronization names only.
    QList<ProjectImage> layers = {cad("x", "cad_sync_group_1"), cad("y", "cad_sync_group_1", "x"), cad("u"), cad("v")};
    // QTransform applies the last added operation first: a point is moved by (5, 0) and then
    // rotated, so (0, 0) ends at (0, 5).
    const QTransform fitted = QTransform().rotate(90).translate(5, 0);
    // Starts non-empty to prove that a successful call clears the message.
    QString error = "stale";
    QVERIFY(applyViaDrawingAlignment(layers, "u", "v", kPairs, fitted, 3, &error));
    QVERIFY(error.isEmpty());
    // u becomes the MASTER with an identity transform, and v takes the fitted one. Both keep their
    // own side of the pairs, in pair order.
    const ProjectImage &u = layers.at(2);
    const ProjectImage &v = layers.at(3);
    QCOMPARE(u.synchronizationGroupId(), QStringLiteral("cad_sync_group_2"));
    QCOMPARE(u.synchronizationReferenceLayerId(), QStringLiteral("u"));
    QVERIFY(u.synchronizationTransform().isIdentity());
    QCOMPARE(u.synchronizationPoints(), QList<QPoint>({QPoint(10, 20), QPoint(200, 30), QPoint(120, 250)}));
    QCOMPARE(u.synchronizationPointCount(), 3);
    QCOMPARE(u.synchronizationInlierCount(), 3);
    QCOMPARE(v.synchronizationGroupId(), QStringLiteral("cad_sync_group_2"));
    QCOMPARE(v.synchronizationReferenceLayerId(), QStringLiteral("u"));
    QCOMPARE(v.synchronizationTransform(), fitted);
    QCOMPARE(v.synchronizationPoints(), QList<QPoint>({QPoint(15, 26), QPoint(205, 36), QPoint(125, 256)}));
    QCOMPARE(v.synchronizationInlierCount(), 3);
}

void TestViaDrawingAlignment::thirdLayerJoinsTheExistingGroup() {
    // u is a member of the group of MASTER m: the target goes into m's frame through u's transform.
    const QTransform uToMaster = QTransform::fromTranslate(100, 50);
    QList<ProjectImage> layers = {cad("m", "cad_sync_group_1"), cad("u", "cad_sync_group_1", "m", uToMaster), cad("w")};
    // The fit maps w into u, and u's transform must follow it: (3, 4) -> (6, 8) -> (106, 58). The
    // reverse order would give (206, 108).
    const QTransform fitted = QTransform::fromScale(2, 2);
    QVERIFY(applyViaDrawingAlignment(layers, "u", "w", kPairs, fitted, 2));
    const ProjectImage &u = layers.at(1);
    const ProjectImage &w = layers.at(2);
    QCOMPARE(u.synchronizationGroupId(), QStringLiteral("cad_sync_group_1"));
    QCOMPARE(u.synchronizationTransform(), uToMaster); // the member keeps its place
    QCOMPARE(w.synchronizationGroupId(), QStringLiteral("cad_sync_group_1"));
    QCOMPARE(w.synchronizationReferenceLayerId(), QStringLiteral("m"));
    QCOMPARE(w.synchronizationTransform().map(QPointF(3, 4)), QPointF(106, 58));
    // The inlier count is the argument passed in, not the number of pairs, which is three here.
    QCOMPARE(w.synchronizationInlierCount(), 2);
    // Joining must reuse group 1; no layer may end up in a newly numbered group.
    for (const ProjectImage &layer : layers)
        QVERIFY(!layer.synchronizationGroupId().startsWith(QStringLiteral("cad_sync_group_2")));
}

void TestViaDrawingAlignment::applyRefusesMissingLayers() {
    QList<ProjectImage> layers = {cad("u"), cad("v")};
    const QList<ProjectImage> before = layers;
    QString error;
    QVERIFY(!applyViaDrawingAlignment(layers, "u", "gone", kPairs, QTransform(), 3, &error));
    QCOMPARE(error, QStringLiteral("One of the selected layers is no longer available."));
    // A layer cannot be aligned to itself. The error pointer is left out here, so a refusal has to
    // work without one.
    QVERIFY(!applyViaDrawingAlignment(layers, "u", "u", kPairs, QTransform(), 3));
    // Both refusals must leave the layers ungrouped, with nothing half written to u before the
    // target was rejected.
    QCOMPARE(layers.at(0).synchronizationGroupId(), before.at(0).synchronizationGroupId());
    QVERIFY(!layers.at(1).hasSynchronizationGroup());
}

QTEST_APPLESS_MAIN(TestViaDrawingAlignment)
#include "tst_viadrawingalignment.moc"
