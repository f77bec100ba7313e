/*
 * Tests how layers in a synchronization group share one frame and one calibration. The tests build
 * ProjectImage records by hand through small helpers, call the free functions of
 * groupsynchronization.h on a record or a list, then compare the fields. A layer's transform leads
 * from its own pixels to the frame of the MASTER, the layer whose id the members store as their
 * reference, so the expected numbers go out through one transform and back through the inverse of
 * another. Failing calls and skipped members are checked for what they leave untouched as well as
 * for their result.
 */
#include "groupsynchronization.h"
#include "projectimage.h"

#include <QLineF>
#include <QTest>

namespace {

// The default MASTER id "m" need not belong to a layer in the list; several tests here never
// create such a layer.
ProjectImage member(const QString &id, const QString &group, const QTransform &transform,
                    const QString &master = QStringLiteral("m")) {
    ProjectImage layer;
    layer.setId(id);
    layer.setSynchronizationGroupId(group);
    // A layer without a group gets no reference either, so an empty group makes the master
    // argument irrelevant.
    layer.setSynchronizationReferenceLayerId(group.isEmpty() ? QString() : master);
    layer.setSynchronizationTransform(transform);
    return layer;
}

// The four values are stored independently, so the pixel count may disagree with the length of the
// segment. One test needs that: a segment of 95 px stored with 100 calibration pixels.
void calibrate(ProjectImage &layer, const QPoint &start, const QPoint &end, double pixels, double millimeters) {
    layer.setCalibrationStart(start);
    layer.setCalibrationEnd(end);
    layer.setCalibrationPixels(pixels);
    layer.setCalibrationMillimeters(millimeters);
}

// What propagation writes, to see that a skipped member kept all of it.
struct Calibration {
    QPoint start, end;
    double pixels = 0.0, millimeters = 0.0, synchronized = 0.0;
    // The comparison of the doubles is exact on purpose: a member that was skipped still holds the
    // very same values, so no tolerance is needed.
    bool operator==(const Calibration &) const = default;
};
Calibration calibrationOf(const ProjectImage &layer) {
    return {layer.calibrationStart(), layer.calibrationEnd(), layer.calibrationPixels(), layer.calibrationMillimeters(),
            layer.synchronizedMillimetersPerPixel()};
}

// Compares the six affine elements with an absolute tolerance of 1e-9 and ignores the projective
// column. It is meant for results that went through an inverse, where exact equality would fail on
// rounding.
bool sameTransform(const QTransform &a, const QTransform &b) {
    const double values[][2] = {{a.m11(), b.m11()}, {a.m12(), b.m12()}, {a.m21(), b.m21()},
                                {a.m22(), b.m22()}, {a.dx(), b.dx()},   {a.dy(), b.dy()}};
    for (const auto &pair : values) {
        if (std::abs(pair[0] - pair[1]) > 1e-9)
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs before its namesake and
// fills the table whose rows the namesake then fetches one at a time.
class TestGroupSynchronization : public QObject {
    Q_OBJECT

private slots:
    void copyTakesEffectiveScaleAndKeepsSegment();
    void copyKeepsOwnDirectionalWhenRefused();
    void masterErrors_data();
    void masterErrors();
    void masterReexpressesEveryMember();
    void propagationMovesSegmentEndAndScalesMembers();
    void propagationSkipsBrokenMembers();
    void propagationSourceAndNoOps();
    void directionalCalibrationReachesMembers();
    void swapFixedReference_data();
    void swapFixedReference();
};

void TestGroupSynchronization::copyTakesEffectiveScaleAndKeepsSegment() {
    ProjectImage source = member(QStringLiteral("a"), QStringLiteral("g"), QTransform::fromTranslate(5, 7));
    source.setSynchronizationPoints({QPoint(1, 2), QPoint(3, 4)});
    source.setSynchronizationPointCount(2);
    source.setSynchronizationInlierCount(2);
    calibrate(source, QPoint(0, 0), QPoint(100, 0), 100.0, 25.0); // calibrated by its segment only
    source.setControlPoint(QPoint(9, 9));

    ProjectImage target;
    // The target starts with a segment and numbers of its own, so the last checks can tell values
    // that were kept from values that were copied.
    calibrate(target, QPoint(1, 1), QPoint(2, 2), 3.0, 4.0);
    copyLayerSynchronization(target, source);
    QCOMPARE(target.synchronizationGroupId(), QStringLiteral("g"));
    QCOMPARE(target.synchronizationReferenceLayerId(), QStringLiteral("m"));
    QCOMPARE(target.synchronizationTransform(), QTransform::fromTranslate(5, 7));
    QCOMPARE(target.synchronizationPoints(), source.synchronizationPoints());
    QCOMPARE(target.synchronizationPointCount(), 2);
    QCOMPARE(target.synchronizationInlierCount(), 2);
    // The source never had a synchronized scale set. The copy receives the effective one, derived
    // from the segment numbers: 25 mm / 100 px = 0.25.
    QCOMPARE(target.synchronizedMillimetersPerPixel(), 0.25);
    // Neither the segment nor the control point travels.
    QCOMPARE(target.calibrationStart(), QPoint(1, 1));
    QCOMPARE(target.calibrationPixels(), 3.0);
    QVERIFY(!target.hasControlPoint());
}

void TestGroupSynchronization::copyKeepsOwnDirectionalWhenRefused() {
    ProjectImage source;
    QVERIFY(source.setDirectionalCalibration(0.02, QTransform(1.0, 0.1, 0.0, 1.0, 0.0, 0.0)));
    ProjectImage target;
    copyLayerSynchronization(target, source);
    QCOMPARE(target.directionalCalibrationBase(), 0.02);
    QCOMPARE(target.directionalCalibrationTransform(), QTransform(1.0, 0.1, 0.0, 1.0, 0.0, 0.0));

    // A source without a directional calibration clears the target's (the setter takes a base of 0).
    ProjectImage plain;
    // The target still holds the base 0.02 from the first copy, so this passes only if the copy
    // actively clears it.
    copyLayerSynchronization(target, plain);
    QVERIFY(!target.hasDirectionalCalibration());
}

void TestGroupSynchronization::masterErrors_data() {
    // Rows 0 and 1 index the list built in masterErrors, so the order of that list matters. The
    // value -1 is turned into a null pointer there.
    QTest::addColumn<int>("selectedIndex"); // -1: none selected
    QTest::addColumn<QString>("error");
    QTest::newRow("none") << -1 << "No layer was selected.";
    QTest::newRow("not synchronized") << 0 << "The selected layer is not synchronized.";
    QTest::newRow("singular") << 1 << "The selected layer transform is not invertible.";
}

void TestGroupSynchronization::masterErrors() {
    QFETCH(int, selectedIndex);
    QFETCH(QString, error);
    // The first layer has no group. The second is in a group, but its matrix is all zeros, so the
    // determinant is 0 and no inverse exists.
    QList<ProjectImage> layers{member(QStringLiteral("a"), QString(), QTransform()),
                               member(QStringLiteral("b"), QStringLiteral("g"), QTransform(0, 0, 0, 0, 0, 0))};
    const QList<ProjectImage> before = layers;
    // A text that no row expects: if the call failed without writing its reason, the comparison
    // would show "stale".
    QString message = QStringLiteral("stale");
    QVERIFY(!checkLayerSynchronization(layers, selectedIndex < 0 ? nullptr : &layers.at(selectedIndex), &message));
    QCOMPARE(message, error);
    QCOMPARE(layers.at(1).synchronizationTransform(), before.at(1).synchronizationTransform());

    // A selected record whose group no layer of the list has.
    const ProjectImage outsider = member(QStringLiteral("x"), QStringLiteral("other"), QTransform());
    QVERIFY(!checkLayerSynchronization(layers, &outsider, &message));
    QCOMPARE(message, QStringLiteral("The synchronization group is empty."));
}

void TestGroupSynchronization::masterReexpressesEveryMember() {
    // QTransform products apply the left operand first: a's pixels are rotated and doubled, and
    // only then moved by (10, -4).
    const QTransform ta = QTransform().rotate(30).scale(2, 2) * QTransform::fromTranslate(10, -4);
    const QTransform tb = QTransform::fromScale(0.5, 0.5) * QTransform::fromTranslate(-3, 8);
    QList<ProjectImage> layers{member(QStringLiteral("m"), QStringLiteral("g"), QTransform()),
                               member(QStringLiteral("a"), QStringLiteral("g"), ta),
                               member(QStringLiteral("b"), QStringLiteral("g"), tb),
                               member(QStringLiteral("c"), QStringLiteral("other"), tb, QStringLiteral("c"))};
    // The second handle also keeps the old storage alive. The pointer passed below is taken from
    // that storage, so it stays valid and keeps showing the old transform after the list has
    // detached.
    const QList<ProjectImage> shared = layers; // the list detaches on the first write
    QString error = QStringLiteral("stale");
    QVERIFY(checkLayerSynchronization(layers, &layers.at(1), &error));
    QVERIFY(error.isEmpty());
    // The new MASTER's own transform becomes ta times its inverse, which is the identity except
    // for rounding.
    QVERIFY(sameTransform(layers.at(1).synchronizationTransform(), QTransform()));
    // Indexes 0 to 2 are the members of "g". The former MASTER "m" is among them and must now
    // refer to "a" as well.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(layers.at(i).synchronizationReferenceLayerId(), QStringLiteral("a"));
    // Relative placement kept: b's pixels land where they did in a's frame.
    const QPointF p(17, 23);
    // tb takes (17, 23) to (5.5, 19.5) in the old MASTER frame, and the inverse of ta carries that
    // on into a's frame. The new transform of b has to reach the same point in one step.
    QVERIFY(QLineF(layers.at(2).synchronizationTransform().map(p), ta.inverted().map(tb.map(p))).length() < 1e-9);
    // The layer of the other group is compared exactly, since it must not be recomputed at all.
    QCOMPARE(layers.at(3).synchronizationTransform(), tb);
    QCOMPARE(layers.at(3).synchronizationReferenceLayerId(), QStringLiteral("c"));
    QCOMPARE(shared.at(1).synchronizationTransform(), ta);

    // The MASTER made MASTER again changes nothing but rounding.
    const QList<ProjectImage> again = layers;
    QVERIFY(checkLayerSynchronization(layers, &layers.at(1)));
    for (int i = 0; i < 3; ++i)
        QVERIFY(sameTransform(layers.at(i).synchronizationTransform(), again.at(i).synchronizationTransform()));
}

void TestGroupSynchronization::propagationMovesSegmentEndAndScalesMembers() {
    // The source: 100 calibration pixels, transform scale 2, its segment mapped 190 MASTER units long (95 px).
    ProjectImage source = member(QStringLiteral("s"), QStringLiteral("g"), QTransform::fromScale(2, 2));
    // The scale is 50 mm / 100 px = 0.5 mm per pixel. The segment is only 95 px long, so its end
    // has to move until the length agrees with the stored 100.
    calibrate(source, QPoint(10, 10), QPoint(105, 10), 100.0, 50.0);
    source.setControlPoint(QPoint(0, 0));
    // A member at scale 4 whose origin sits at MASTER (-10, 0): halves round away from zero.
    ProjectImage scaled = member(QStringLiteral("q"), QStringLiteral("g"),
                                 QTransform::fromScale(4, 4) * QTransform::fromTranslate(-10, 0));
    QList<ProjectImage> layers{source, scaled, member(QStringLiteral("o"), QStringLiteral("h"), QTransform())};
    propagateCalibrationInGroup(layers, &layers.at(0));

    const ProjectImage &s = layers.at(0);
    QCOMPARE(s.calibrationStart(), QPoint(10, 10));
    // The start stays fixed and the end moves along the direction of the segment: 10 + 100 = 110.
    QCOMPARE(s.calibrationEnd(), QPoint(110, 10)); // MASTER length 200, back at scale 2: 100 px
    QCOMPARE(s.calibrationPixels(), 100.0);
    QCOMPARE(s.calibrationMillimeters(), 50.0);
    QCOMPARE(s.synchronizedMillimetersPerPixel(), 0.5);

    const ProjectImage &q = layers.at(1);
    // The source's 100 px cover 200 MASTER units, which are 200 / 4 = 50 px at scale 4. The
    // millimetres are a physical length and stay 50, so one pixel here measures 1.0 mm.
    QCOMPARE(q.calibrationPixels(), 50.0);
    QCOMPARE(q.calibrationMillimeters(), 50.0);
    QCOMPARE(q.synchronizedMillimetersPerPixel(), 1.0);
    // The source start (10, 10) lies at MASTER (20, 20); the member's offset is then undone before
    // dividing by its scale.
    QCOMPARE(q.calibrationStart(), QPoint(8, 5)); // (20 + 10) / 4 = 7.5 -> 8, 20 / 4 = 5
    QCOMPARE(q.calibrationEnd(), QPoint(58, 5));  // (220 + 10) / 4 = 57.5 -> 58
    QCOMPARE(q.controlPoint(), QPoint(3, 0));     // (0 + 10) / 4 = 2.5 -> 3
    QVERIFY(q.hasControlPoint());

    // A negative half rounds away from zero too.
    ProjectImage left = member(QStringLiteral("l"), QStringLiteral("g"),
                               QTransform::fromScale(4, 4) * QTransform::fromTranslate(10, 0));
    layers.append(left);
    // The source pointer is taken again after the append, because appending may move the elements
    // of the list.
    propagateCalibrationInGroup(layers, &layers.at(0));
    QCOMPARE(layers.last().controlPoint(), QPoint(-3, 0)); // (0 - 10) / 4 = -2.5
    QCOMPARE(calibrationOf(layers.at(2)), Calibration{});  // another group is untouched
}

void TestGroupSynchronization::propagationSkipsBrokenMembers() {
    ProjectImage source = member(QStringLiteral("s"), QStringLiteral("g"), QTransform());
    calibrate(source, QPoint(0, 0), QPoint(40, 0), 40.0, 10.0);
    // The first row has length 1, but the determinant is 1 * 0 - 0 * 1 = 0. This matrix therefore
    // has a scale and still no inverse, a different case from the all-zero one below.
    ProjectImage singular = member(QStringLiteral("x"), QStringLiteral("g"), QTransform(1, 0, 1, 0, 0, 0));
    ProjectImage flat = member(QStringLiteral("f"), QStringLiteral("g"), QTransform(0, 0, 0, 0, 0, 0)); // scale 0
    // Both broken members get values of their own, unlike anything the source would give them, so
    // an overwrite cannot go unnoticed.
    calibrate(singular, QPoint(1, 1), QPoint(2, 1), 7.0, 3.0);
    calibrate(flat, QPoint(3, 3), QPoint(4, 4), 9.0, 2.0);
    QList<ProjectImage> layers{source, singular, flat,
                               member(QStringLiteral("ok"), QStringLiteral("g"), QTransform::fromScale(2, 2))};
    const Calibration singularBefore = calibrationOf(layers.at(1));
    const Calibration flatBefore = calibrationOf(layers.at(2));
    propagateCalibrationInGroup(layers, &layers.at(0));
    QCOMPARE(calibrationOf(layers.at(1)), singularBefore);
    QCOMPARE(calibrationOf(layers.at(2)), flatBefore);
    // This member comes after the two broken ones, so they must be skipped without ending the
    // loop. It gets 40 / 2 = 20 px, and 10 mm / 20 px = 0.5.
    QCOMPARE(layers.at(3).calibrationPixels(), 20.0);
    QCOMPARE(layers.at(3).synchronizedMillimetersPerPixel(), 0.5);
}

void TestGroupSynchronization::propagationSourceAndNoOps() {
    // Called for an uncalibrated member: the first calibrated member is the source, the given one is rewritten.
    ProjectImage given = member(QStringLiteral("u"), QStringLiteral("g"), QTransform());
    ProjectImage degenerate = member(QStringLiteral("d"), QStringLiteral("g"), QTransform());
    calibrate(degenerate, QPoint(5, 5), QPoint(5, 5), 10.0, 10.0); // start equals end: not a calibration
    ProjectImage calibrated = member(QStringLiteral("c"), QStringLiteral("g"), QTransform::fromScale(0.5, 0.5));
    // At scale 0.5 the 10 px cover 5 MASTER units, so members with an identity transform get 5 px
    // and a segment ending at (5, 0).
    calibrate(calibrated, QPoint(0, 0), QPoint(10, 0), 10.0, 1.0);
    QList<ProjectImage> layers{given, degenerate, calibrated};
    propagateCalibrationInGroup(layers, &layers.at(0));
    QCOMPARE(layers.at(0).calibrationPixels(), 5.0);
    QCOMPARE(layers.at(0).calibrationEnd(), QPoint(5, 0));
    // The degenerate layer is passed over as a source but is still a member, so its end moves from
    // (5, 5) to (5, 0).
    QCOMPARE(layers.at(1).calibrationEnd(), QPoint(5, 0));
    QCOMPARE(layers.at(2).calibrationPixels(), 10.0);

    // Without a calibrated member, or for a layer without a group, nothing changes.
    QList<ProjectImage> uncalibrated{given, degenerate};
    propagateCalibrationInGroup(uncalibrated, &uncalibrated.at(0));
    QCOMPARE(calibrationOf(uncalibrated.at(1)), calibrationOf(degenerate));
    QList<ProjectImage> loose{member(QStringLiteral("n"), QString(), QTransform()), calibrated};
    // The layer without a group is fully calibrated, so only the empty group id can stop it from
    // acting as a source.
    calibrate(loose[0], QPoint(0, 0), QPoint(9, 0), 9.0, 9.0);
    propagateCalibrationInGroup(loose, &loose.at(0));
    QCOMPARE(calibrationOf(loose.at(1)), calibrationOf(calibrated));
    // Nothing is compared afterwards: the call merely has to return for a null layer.
    propagateCalibrationInGroup(loose, nullptr);
}

void TestGroupSynchronization::directionalCalibrationReachesMembers() {
    // The source is directionally calibrated; a member turned by 90 degrees sees the same matrix in its own frame.
    ProjectImage source = member(QStringLiteral("s"), QStringLiteral("g"), QTransform());
    calibrate(source, QPoint(0, 0), QPoint(100, 0), 100.0, 10.0);
    const QTransform skew(1.0, 0.0, 0.2, 1.0, 0.0, 0.0);
    QVERIFY(source.setDirectionalCalibration(0.1, skew));
    ProjectImage turned = member(QStringLiteral("t"), QStringLiteral("g"), QTransform().rotate(90).scale(2, 2));
    QList<ProjectImage> layers{source, turned};
    propagateCalibrationInGroup(layers, &layers.at(0));
    const ProjectImage &t = layers.at(1);
    // One member pixel covers two source pixels, so the base doubles from 0.1 to 0.2.
    QVERIFY(qAbs(t.directionalCalibrationBase() - 0.2) < 1e-12);
    // One step along the member's x is two MASTER units along y: both layers measure the same millimetres.
    const QPointF step(1.0, 0.0);
    const double viaMember =
        QLineF(QPointF(), t.directionalCalibrationTransform().map(step)).length() * t.directionalCalibrationBase();
    // Subtracting the mapped origin leaves a direction free of any translation. The step becomes
    // (0, 2), the skew makes it (0.4, 2), about 2.04 long, and the base 0.1 gives about 0.204 mm.
    const QPointF inMaster = t.synchronizationTransform().map(step) - t.synchronizationTransform().map(QPointF());
    const double viaMaster = QLineF(QPointF(), skew.map(inMaster)).length() * 0.1;
    QVERIFY(qAbs(viaMember - viaMaster) < 1e-12);
}

// The answer is true in two situations: only the second layer is synchronized, or both share a
// group and the second is its MASTER. The other rows each miss one of these conditions.
void TestGroupSynchronization::swapFixedReference_data() {
    QTest::addColumn<QString>("firstGroup");
    QTest::addColumn<bool>("firstMaster");
    QTest::addColumn<QString>("secondGroup");
    QTest::addColumn<bool>("secondMaster");
    QTest::addColumn<bool>("swap");
    QTest::newRow("second synchronized only") << "" << false << "g" << false << true;
    QTest::newRow("first synchronized only") << "g" << false << "" << false << false;
    QTest::newRow("neither") << "" << false << "" << false << false;
    // The second layer is a MASTER, but of another group, so that fact does not count.
    QTest::newRow("different groups") << "g" << false << "h" << true << false;
    QTest::newRow("second is MASTER") << "g" << false << "g" << true << true;
    QTest::newRow("first is MASTER") << "g" << true << "g" << false << false;
    QTest::newRow("neither is MASTER") << "g" << false << "g" << false << false;
}

void TestGroupSynchronization::swapFixedReference() {
    QFETCH(QString, firstGroup);
    QFETCH(bool, firstMaster);
    QFETCH(QString, secondGroup);
    QFETCH(bool, secondMaster);
    QFETCH(bool, swap);
    const ProjectImage first =
        member(QStringLiteral("a"), firstGroup, QTransform(), firstMaster ? QStringLiteral("a") : QStringLiteral("m"));
    const ProjectImage second = member(QStringLiteral("b"), secondGroup, QTransform(),
                                       secondMaster ? QStringLiteral("b") : QStringLiteral("m"));
    QCOMPARE(shouldSwapFixedReference(first, second), swap);
}

QTEST_APPLESS_MAIN(TestGroupSynchronization)
#include "tst_groupsynchronization.moc"
