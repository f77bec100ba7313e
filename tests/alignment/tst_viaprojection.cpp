/*
 * Checks how a VIA or a synchronization guide is carried between layers of one group, and how the
 * guides of waiting MASTER VIAs are collected and the nearest one picked. Each test builds its own
 * layers or board from the fixtures, so tests share no changing state. Centres go through the
 * source layer's transform into a common frame, then through the inverse of the target's
 * transform. The search for the nearest guide is checked on hand-placed VIAs and then against a
 * plain loop on a crowded random board.
 */
#include "pendingmasterviaprojection.h"
#include "synchronizationguide.h"
#include "synchronizedviaindex.h"
#include "viafixtures.h"
#include "viaprojectionguide.h"

#include <QLineF>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

using namespace ViaFixtures;

namespace {

const QString kTop = QStringLiteral("cad_top");
const QString kInner = QStringLiteral("cad_inner");
const QString kBottom = QStringLiteral("cad_bottom");

// A waiting MASTER VIA is named by its layer id and VIA id joined in this order; the guides come
// back sorted by this text, which the tests below rely on.
QString key(const QString &layerId, const QString &viaId) {
    return joinWithUnitSeparator(layerId, viaId);
}

// A circle stores its diameter as both width and height, so a diameter of 0 makes both sizes 0 and
// the guide invalid.
SynchronizationGuide circle(const QString &layerId, const QPointF &centre, double diameter) {
    return SynchronizationGuide{SynchronizationGuides::Circle, layerId, centre, diameter, diameter};
}

// The nearest guide as the plain loop over every projection finds it.
std::optional<PendingMasterViaProjection> plainNearest(const CADProject &project, const ProjectImage &target,
                                                       const QPointF &point, const QSet<QString> &pending) {
    // Stays empty until the first candidate is met, so a result without value means that no guide
    // was eligible.
    std::optional<PendingMasterViaProjection> nearest;
    // Taken by value because the distance is written into the copy, which then becomes the result.
    for (PendingMasterViaProjection projection : viaProjectionGuides(project, target, pending)) {
        // A guide whose link already has a VIA on the target, or whose MASTER VIA lies on the
        // target itself, has nothing left to place there.
        if (projection.linkedOnLayer || projection.masterLayerId == target.id())
            continue;
        // The guide's centre is already in the target's pixels, as is the point, so no transform
        // is applied here.
        projection.distance = QLineF(projection.guide.center, point).length();
        if (target.millimetersPerPixel() > 0.0)
            projection.distance *= target.millimetersPerPixel();
        // The strict comparison keeps the earlier guide on equal distances. It also keeps the
        // first candidate when the distances are NaN, since no comparison with NaN is true.
        if (!nearest || projection.distance < nearest->distance)
            nearest = projection;
    }
    return nearest;
}

} // namespace

class TestViaProjection : public QObject {
    Q_OBJECT

private slots:
    void projectionRefusals_data();
    void projectionRefusals();
    void projectionThroughTheGroupsTransforms();
    void synchronizationGuides();
    void guidesOfPendingMasters();
    void nearestGuide();
    void nearestGuideMatchesThePlainLoop();
};

// Each row pairs a scenario number, which the test's switch turns into one spoiled input, with the
// exact message that input must produce.
void TestViaProjection::projectionRefusals_data() {
    QTest::addColumn<int>("scenario");
    QTest::addColumn<QString>("message");
    QTest::newRow("no result record") << 0 << QStringLiteral("Projected VIA result is not available.");
    QTest::newRow("index outside the list") << 1 << QStringLiteral("The source VIA no longer exists.");
    QTest::newRow("not a CAD layer") << 2 << QStringLiteral("VIA projection is available only between CAD layers.");
    QTest::newRow("other group") << 3 << QStringLiteral("The CAD layers are not in the same synchronization group.");
    QTest::newRow("no group") << 4 << QStringLiteral("The CAD layers are not in the same synchronization group.");
    QTest::newRow("target scales by 0") << 5
                                        << QStringLiteral("The target synchronization transform is not invertible.");
    QTest::newRow("centre overflows") << 6 << QStringLiteral("The projected VIA centre is invalid.");
}

void TestViaProjection::projectionRefusals() {
    QFETCH(int, scenario);
    QFETCH(QString, message);
    ProjectImage source = copperLayer(kTop, QStringLiteral("TOP"));
    source.setVias({via(QStringLiteral("m1"), QPointF(10.0, 20.0))});
    ProjectImage target = copperLayer(kBottom, QStringLiteral("BOTTOM"));
    // The source holds one VIA, so index 0 is valid and scenario 1 uses the first index past the
    // end.
    int index = 0;
    switch (scenario) {
    case 1:
        index = 1;
        break;
    case 2:
        target.setLayerKind(QStringLiteral("CROP"));
        break;
    case 3:
        target.setSynchronizationGroupId(QStringLiteral("other"));
        break;
    case 4:
        // Both group ids are empty and therefore equal, yet the layers must be refused: equality
        // alone does not make a group.
        source.setSynchronizationGroupId(QString());
        target.setSynchronizationGroupId(QString());
        break;
    case 5:
        // A scale of 0 maps every point to the origin, so there is no inverse that could lead back
        // to the target's pixels.
        target.setSynchronizationTransform(QTransform::fromScale(0.0, 0.0));
        break;
    case 6:
        // The centre's x becomes 10 × 1e308, beyond the largest double (about 1.8e308), so it
        // turns infinite although each input is finite.
        source.setSynchronizationTransform(QTransform::fromScale(1e308, 1e308));
        break;
    default:
        break;
    }
    ViaProjectionGuide out;
    // A marker to show that a refused projection leaves the caller's record as it was, with no
    // half-filled result.
    out.sourceViaId = QStringLiteral("untouched");
    QString error;
    QVERIFY(!projectViaToLayer(source, index, target, scenario == 0 ? nullptr : &out, &error));
    QCOMPARE(error, message);
    QCOMPARE(out.sourceViaId, QStringLiteral("untouched"));
}

void TestViaProjection::projectionThroughTheGroupsTransforms() {
    ProjectImage source = copperLayer(kTop, QStringLiteral("TOP"));
    CADVia master = via(QStringLiteral("m1"), QPointF(10.25, 20.5));
    // The copper diameter follows from this radius: 2 × 4 px at 0.1 mm per pixel gives the 0.8 mm
    // expected below.
    master.radius_px = 4.0;
    master.drill_diameter_mm = 0.35;
    master.copper_diameter_mm = 9.0; // not consulted: the drawn radius is
    source.setVias({master});
    source.setName(QStringLiteral("Top copper"));
    ProjectImage target = copperLayer(kBottom, QStringLiteral("BOTTOM"));

    ViaProjectionGuide guide;
    // Leftovers in the record and in the error text must not survive a success: the whole guide is
    // compared with a freshly made one, and the error must come back empty.
    guide.passage = true;
    QString error = QStringLiteral("stale");
    QVERIFY(projectViaToLayer(source, 0, target, &guide, &error));
    QVERIFY(error.isEmpty());
    ViaProjectionGuide expected;
    expected.center = QPointF(10.25, 20.5);
    expected.copperDiameterMillimeters = 0.8;
    expected.drillDiameterMillimeters = 0.35;
    expected.sourceLayerName = QStringLiteral("Top copper");
    expected.sourceViaId = QStringLiteral("m1");
    QCOMPARE(guide, expected);

    // Through the MASTER frame: the target is drawn at twice the scale, shifted.
    target.setSynchronizationTransform(QTransform::fromTranslate(-5.0, 4.0) * QTransform::fromScale(0.5, 0.5));
    // The target's transform shifts first and then halves, so its inverse doubles first and then
    // shifts back: x = 10.25 × 2 + 5 = 25.5 and y = 20.5 × 2 − 4 = 37. Swapping the two factors
    // would give another point. The error argument may be left out.
    QVERIFY(projectViaToLayer(source, 0, target, &guide));
    QCOMPARE(guide.center, QPointF(25.5, 37.0));

    // Without a scale the radius cannot be turned into millimetres. The projection still succeeds
    // and reports a copper diameter of 0 instead of refusing.
    source.setSynchronizedMillimetersPerPixel(0.0);
    QVERIFY(projectViaToLayer(source, 0, target, &guide));
    QCOMPARE(guide.copperDiameterMillimeters, 0.0);
}

void TestViaProjection::synchronizationGuides() {
    ProjectImage top = copperLayer(kTop, QStringLiteral("TOP"));
    ProjectImage bottom = copperLayer(kBottom, QStringLiteral("BOTTOM"));
    // Bottom pixels lie 10 to the left of the common frame, so x = 30 on the top layer becomes 30
    // − 10 = 20 on the bottom one, while the size stays 2.
    bottom.setSynchronizationTransform(QTransform::fromTranslate(10.0, 0.0));

    QVERIFY(isValidSynchronizationGuide(circle(kTop, QPointF(1.0, 2.0), 2.0)));
    QVERIFY(!isValidSynchronizationGuide(circle(QString(), QPointF(1.0, 2.0), 2.0)));
    // A centre with a NaN coordinate makes the guide invalid even though its layer and size are
    // good.
    QVERIFY(!isValidSynchronizationGuide(circle(kTop, QPointF(std::numeric_limits<double>::quiet_NaN(), 2.0), 2.0)));
    QVERIFY(!isValidSynchronizationGuide(circle(kTop, QPointF(1.0, 2.0), 0.0)));

    SynchronizationGuide projected;
    QString error;
    QVERIFY(projectGuideToLayer(circle(kTop, QPointF(30.0, 40.0), 2.0), top, bottom, &projected, &error));
    QCOMPARE(projected, circle(kBottom, QPointF(20.0, 40.0), 2.0));
    QVERIFY(!projectGuideToLayer(circle(kTop, QPointF(30.0, 40.0), 0.0), top, bottom, &projected, &error));
    QCOMPARE(error, QStringLiteral("The source synchronization guide is invalid."));
    bottom.setSynchronizationGroupId(QStringLiteral("other"));
    QVERIFY(!projectGuideToLayer(circle(kTop, QPointF(30.0, 40.0), 2.0), top, bottom, &projected, &error));
    QCOMPARE(error, QStringLiteral("The layers are not in the same synchronization group."));
    // The group is restored first, so that the next refusal comes from the transform and not from
    // the group check.
    bottom.setSynchronizationGroupId(QStringLiteral("grp"));
    // Flattening a single axis is enough: the determinant is 0 × 1 = 0, so the transform has no
    // inverse.
    bottom.setSynchronizationTransform(QTransform::fromScale(0.0, 1.0));
    QVERIFY(!projectGuideToLayer(circle(kTop, QPointF(30.0, 40.0), 2.0), top, bottom, &projected, &error));
    QCOMPARE(error, QStringLiteral("The target synchronization transform is not invertible."));
    QVERIFY(!projectGuideToLayer(circle(kTop, QPointF(30.0, 40.0), 2.0), top, bottom, nullptr, &error));

    // 0.4 px apart at 0.1 mm per pixel, 2.000 and 2.005 mm.
    const SynchronizationGuideAgreement agreement = measureGuideAgreement(
        circle(kBottom, QPointF(20.0, 40.0), 2.0), circle(kBottom, QPointF(20.0, 40.4), 2.005), bottom, 0.05, 0.01);
    // The limits are 0.05 mm for the distance and 0.01 mm for the size. Here 0.4 px × 0.1 = 0.04
    // mm and 2.005 − 2.000 = 0.005 mm, so both hold. The figures are compared with a small margin
    // because 40.4 and 2.005 have no exact binary form.
    QVERIFY(agreement.valid);
    QVERIFY(agreement.match);
    QVERIFY(std::abs(agreement.distanceMillimeters - 0.04) < 1e-12);
    QVERIFY(std::abs(agreement.sizeDifferenceMillimeters - 0.005) < 1e-12);
    // Same centre and size but another shape: the two guides cannot be compared, which is reported
    // as not valid rather than as a mismatch.
    SynchronizationGuide rectangle = circle(kBottom, QPointF(20.0, 40.0), 2.0);
    rectangle.shape = SynchronizationGuides::Rectangle;
    QVERIFY(!measureGuideAgreement(circle(kBottom, QPointF(20.0, 40.0), 2.0), rectangle, bottom, 0.05, 0.01).valid);
    // One pixel apart is 0.1 mm, twice the allowed 0.05 mm, so equal sizes do not save the match.
    QVERIFY(!measureGuideAgreement(circle(kBottom, QPointF(20.0, 40.0), 2.0), circle(kBottom, QPointF(21.0, 40.0), 2.0),
                                   bottom, 0.05, 0.01)
                 .match);
}

void TestViaProjection::guidesOfPendingMasters() {
    // The three MASTER VIAs differ in how far their links reach: m1 has no link, m2 is linked to
    // b2 on the bottom layer only, and m3 has a VIA on all three layers.
    CADProject project = threeLayerBoard();
    addVia(project, kTop, via(QStringLiteral("m1"), QPointF(10.0, 10.0)));
    addVia(project, kTop, via(QStringLiteral("m2"), QPointF(20.0, 20.0), QStringLiteral("L2")));
    addVia(project, kTop, via(QStringLiteral("m3"), QPointF(30.0, 30.0), QStringLiteral("L3")));
    addVia(project, kBottom, via(QStringLiteral("b2"), QPointF(21.0, 21.0), QStringLiteral("L2")));
    for (const QString &layerId : {kInner, kBottom})
        addVia(project, layerId, via(QStringLiteral("x3_") + layerId, QPointF(30.0, 30.0), QStringLiteral("L3")));
    ProjectImage other = copperLayer(QStringLiteral("cad_other"), QStringLiteral("TOP"));
    other.setSynchronizationGroupId(QStringLiteral("other"));
    other.setSynchronizationReferenceLayerId(QStringLiteral("cad_other"));
    other.setVias({via(QStringLiteral("o1"), QPointF(5.0, 5.0))});
    project.layers().append(other);
    // Besides the real MASTER VIAs, the set holds a key whose VIA does not exist and one with an
    // empty layer id; both must be passed over silently. A QSet has no order of its own, so the
    // order checked below has to come from sorting.
    const QSet<QString> pending{
        key(kTop, QStringLiteral("m2")),   key(kTop, QStringLiteral("m1")),
        key(kTop, QStringLiteral("m3")),   key(QStringLiteral("cad_other"), QStringLiteral("o1")),
        key(kTop, QStringLiteral("gone")), QStringLiteral("\u001Fm1")};

    const QList<PendingMasterViaProjection> onBottom = viaProjectionGuides(project, layer(project, kBottom), pending);
    QCOMPARE(onBottom.size(), 2); // m3 is complete, o1 is of another group
    QCOMPARE(onBottom.at(0).masterViaId, QStringLiteral("m1"));
    QCOMPARE(onBottom.at(0).key, key(kTop, QStringLiteral("m1")));
    QVERIFY(!onBottom.at(0).linkedOnLayer);
    QVERIFY(!onBottom.at(0).guide.hasTargetVia);
    QCOMPARE(onBottom.at(1).masterViaId, QStringLiteral("m2"));
    // A linked MASTER VIA keeps its guide while its link is incomplete, here on the inner layer.
    // The guide is marked as linked on this layer, so the nearest search leaves it out.
    QVERIFY(onBottom.at(1).linkedOnLayer);
    QVERIFY(onBottom.at(1).guide.hasTargetVia);
    QVERIFY(onBottom.at(1).guide.accepted);
    // The guide keeps both positions apart: the centre projected from m2 and the real centre of
    // b2, one pixel away in x and y.
    QCOMPARE(onBottom.at(1).guide.targetViaCenter, QPointF(21.0, 21.0));
    QCOMPARE(onBottom.at(1).guide.center, QPointF(20.0, 20.0));

    // Not a synchronized copper layer: nothing; a transform that cannot be inverted: that guide is left out.
    ProjectImage &inner = layer(project, kInner);
    inner.setGerberLayerType(QStringLiteral("SILKSCREEN"));
    QVERIFY(viaProjectionGuides(project, layer(project, kInner), pending).isEmpty());
    // Copper again, so that the second empty result can only come from the transform.
    inner.setGerberLayerType(QStringLiteral("COPPER"));
    inner.setSynchronizationTransform(QTransform::fromScale(0.0, 0.0));
    QVERIFY(viaProjectionGuides(project, layer(project, kInner), pending).isEmpty());
}

void TestViaProjection::nearestGuide() {
    // On one line, a and b wait without a link, while c is already linked to a VIA on the bottom
    // layer.
    CADProject project = threeLayerBoard();
    addVia(project, kTop, via(QStringLiteral("a"), QPointF(10.0, 10.0)));
    addVia(project, kTop, via(QStringLiteral("b"), QPointF(30.0, 10.0)));
    addVia(project, kTop, via(QStringLiteral("c"), QPointF(50.0, 10.0), QStringLiteral("C")));
    addVia(project, kBottom, via(QStringLiteral("c_b"), QPointF(50.0, 10.0), QStringLiteral("C")));
    const QSet<QString> pending{key(kTop, QStringLiteral("b")), key(kTop, QStringLiteral("a")),
                                key(kTop, QStringLiteral("c"))};
    const ProjectImage &bottom = layer(project, kBottom);

    // Equally near to a and b: the earlier guide (in key order) wins.
    std::optional<PendingMasterViaProjection> nearest =
        nearestViaProjectionGuide(project, bottom, QPointF(20.0, 10.0), pending);
    QVERIFY(nearest.has_value());
    QCOMPARE(nearest->masterViaId, QStringLiteral("a"));
    QCOMPARE(nearest->distance, 1.0); // 10 px at 0.1 mm per pixel
    // c is already linked on BOTTOM: never a candidate, however near.
    nearest = nearestViaProjectionGuide(project, bottom, QPointF(50.0, 10.0), pending);
    // The point lies exactly on c, at distance 0, but c is out; b at 20 px beats a at 40 px.
    QCOMPARE(nearest->masterViaId, QStringLiteral("b"));
    QVERIFY(!nearestViaProjectionGuide(project, bottom, QPointF(50.0, 10.0), {key(kTop, QStringLiteral("c"))}));
    // On the MASTER layer itself: nothing.
    QVERIFY(!nearestViaProjectionGuide(project, layer(project, kTop), QPointF(10.0, 10.0), pending));
    // Uncalibrated: pixels.
    layer(project, kBottom).setSynchronizedMillimetersPerPixel(0.0);
    // From a at (10, 10) the offsets are 3 and 4, so the distance is 5. With a scale of 0 it stays
    // in pixels instead of being multiplied to 0.
    nearest = nearestViaProjectionGuide(project, layer(project, kBottom), QPointF(13.0, 14.0), pending);
    QCOMPARE(nearest->distance, 5.0);
}

void TestViaProjection::nearestGuideMatchesThePlainLoop() {
    // The fixed seed repeats the same board and points on each run, so a failure can be
    // reproduced.
    QRandomGenerator random(20240517);
    CADProject project = threeLayerBoard();
    QList<CADVia> masters;
    QSet<QString> pending;
    for (int i = 0; i < 1500; ++i) {
        // Integer and half-pixel centres on a small board: many equal distances.
        const QPointF centre(random.bounded(200) * 0.5, random.bounded(120) * 0.5);
        const QString id = QStringLiteral("m%1").arg(i);
        masters.append(via(id, centre, i % 7 == 0 ? QStringLiteral("L%1").arg(i) : QString()));
        pending.insert(key(kTop, id));
        // Every 14th VIA has its partner on the bottom layer and must be skipped. The other
        // multiples of 7, such as m7, have a link id but no partner there, so they remain
        // candidates.
        if (i % 7 == 0 && i % 2 == 0)
            addVia(project, kBottom, via(QStringLiteral("b%1").arg(i), centre, QStringLiteral("L%1").arg(i)));
    }
    layer(project, kTop).setVias(masters);
    // The bottom layer is drawn at three times the scale, so a centre at x = 99.5 lands near
    // 298.5. One third is not exact in binary, which puts rounding into the distances that the two
    // searches must rank alike.
    layer(project, kBottom).setSynchronizationTransform(QTransform::fromScale(1.0 / 3.0, 1.0 / 3.0));
    const ProjectImage &bottom = layer(project, kBottom);
    for (int q = 0; q < 300; ++q) {
        // Every third point sits on the half-pixel grid within the drawn area, where ties are
        // likely. The others range from −50 to 350 in x and −40 to 210 in y, so some fall outside
        // the board.
        const QPointF point =
            q % 3 == 0 ? QPointF(random.bounded(600) * 0.5, random.bounded(360) * 0.5)
                       : QPointF(random.generateDouble() * 400.0 - 50.0, random.generateDouble() * 250.0 - 40.0);
        const auto indexed = nearestViaProjectionGuide(project, bottom, point, pending);
        const auto plain = plainNearest(project, bottom, point, pending);
        QCOMPARE(indexed.has_value(), plain.has_value());
        // The key settles which of several equally near guides was chosen; QCOMPARE lets doubles
        // differ by a tiny relative amount, so the distance alone could not tell.
        QCOMPARE(indexed->key, plain->key);
        QCOMPARE(indexed->distance, plain->distance);
    }
    // With a NaN coordinate no guide is nearer than another, and the plain loop stays with its
    // first candidate. That is m1, since m0 has a partner on the bottom layer; the indexed search
    // must answer the same.
    const QPointF nowhere(std::numeric_limits<double>::quiet_NaN(), 1.0);
    QCOMPARE(nearestViaProjectionGuide(project, bottom, nowhere, pending)->key,
             plainNearest(project, bottom, nowhere, pending)->key);
}

QTEST_GUILESS_MAIN(TestViaProjection)
#include "tst_viaprojection.moc"
