#include "pointsynchronization.h"
#include "projectimage.h"

#include <QTest>

namespace {

ProjectImage layerOf(const QString &id, const QString &kind, const QString &group = QString(),
                     const QString &reference = QString(), const QTransform &transform = QTransform()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setLayerKind(kind);
    layer.setImageWidth(400);
    layer.setImageHeight(300);
    layer.setSynchronizationGroupId(group);
    layer.setSynchronizationReferenceLayerId(group.isEmpty() ? QString() : (reference.isEmpty() ? id : reference));
    layer.setSynchronizationTransform(transform);
    return layer;
}

ProjectImage crop(const QString &id, const QString &group = QString(), const QString &reference = QString(),
                  const QTransform &transform = QTransform()) {
    return layerOf(id, QStringLiteral("CROP"), group, reference, transform);
}

const QList<QPoint> kReferencePoints = {QPoint(40, 30), QPoint(300, 40), QPoint(280, 250), QPoint(60, 220)};

// The aligned layer's points: the reference points taken back through `alignedToReference`.
QList<QPoint> alignedPointsFor(const QTransform &alignedToReference) {
    QList<QPoint> points;
    const QTransform back = alignedToReference.inverted();
    for (const QPoint &point : kReferencePoints)
        points.append(back.map(QPointF(point)).toPoint());
    return points;
}

bool near(const QPointF &a, const QPointF &b, double tolerance = 1.5) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

} // namespace

class TestPointSynchronization : public QObject {
    Q_OBJECT

private slots:
    void groupIds();
    void displayName();
    void plan_data();
    void plan();
    void acceptCreatesGroup();
    void mirroredLayerFitsTheMirroredSolution();
    void acceptRecomposesAfterMasterChange();
    void removal_data();
    void removal();
    void removalRefusedWhenThePassRestores();
};

void TestPointSynchronization::groupIds() {
    QList<ProjectImage> layers = {crop(QStringLiteral("a"))};
    QCOMPARE(nextSynchronizationGroupId(layers), QStringLiteral("sync_group_1"));
    layers = {crop(QStringLiteral("a"), QStringLiteral("sync_group_1")),
              crop(QStringLiteral("b"), QStringLiteral("sync_group_2")), crop(QStringLiteral("c"))};
    QCOMPARE(nextSynchronizationGroupId(layers), QStringLiteral("sync_group_3"));
    layers.removeFirst(); // a number freed by a removed group is used again
    QCOMPARE(nextSynchronizationGroupId(layers), QStringLiteral("sync_group_1"));
}

void TestPointSynchronization::displayName() {
    ProjectImage layer = crop(QStringLiteral("a"));
    QCOMPARE(workingLayerDisplayName(layer), QStringLiteral("Working layer"));
    layer.setOriginalFilename(QStringLiteral("/photos/top.side.jpg"));
    QCOMPARE(workingLayerDisplayName(layer), QStringLiteral("top.side"));
    layer.setName(QStringLiteral("  Top <b>copper</b> "));
    QCOMPARE(workingLayerDisplayName(layer), QStringLiteral("Top <b>copper</b>"));
}

void TestPointSynchronization::plan_data() {
    QTest::addColumn<QList<ProjectImage>>("layers");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("aligned");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expectedReference");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("message");

    const QString g1 = QStringLiteral("sync_group_1");
    const QString g2 = QStringLiteral("sync_group_2");
    QTest::newRow("two new crops") << QList<ProjectImage>{crop("a"), crop("b")} << "a"
                                   << "b" << true << "a"
                                   << "sync_group_1"
                                   << "a" << QString();
    QTest::newRow("groups 1 and 2 in use")
        << QList<ProjectImage>{crop("x", g1), crop("y", g2), crop("a"), crop("b")} << "a"
        << "b" << true << "a"
        << "sync_group_3"
        << "a" << QString();
    QTest::newRow("only the layer to align is synchronized: swapped")
        << QList<ProjectImage>{crop("a"), crop("b", g1, "m"), crop("m", g1)} << "a"
        << "b" << true << "b" << g1 << "m" << QString();
    QTest::newRow("the layer to align is the group's fixed reference: swapped")
        << QList<ProjectImage>{crop("a", g1, "b"), crop("b", g1)} << "a"
        << "b" << true << "b" << g1 << "b" << QString();
    QTest::newRow("two groups") << QList<ProjectImage>{crop("a", g1), crop("b", g2)} << "a"
                                << "b" << false << QString() << QString() << QString()
                                << "Merging two existing synchronization groups is not available in this stage.";
    QTest::newRow("a vanished layer stops silently")
        << QList<ProjectImage>{crop("a")} << "a"
        << "gone" << false << QString() << QString() << QString() << QString();
}

void TestPointSynchronization::plan() {
    QFETCH(QList<ProjectImage>, layers);
    QFETCH(QString, reference);
    QFETCH(QString, aligned);
    const PointSynchronizationPlan plan = planPointSynchronization(layers, reference, aligned);
    QTEST(plan.ok, "ok");
    QTEST(plan.message, "message");
    if (!plan.ok)
        return;
    QTEST(plan.referenceLayerId, "expectedReference");
    QTEST(plan.groupId, "group");
    QTEST(plan.fixedReferenceId, "fixed");
    QCOMPARE(plan.swapped, plan.referenceLayerId != reference);
}

void TestPointSynchronization::acceptCreatesGroup() {
    QList<ProjectImage> layers = {crop("a"), crop("b")};
    const QTransform truth = QTransform().translate(25, -10).rotate(4);
    const QList<QPoint> aligned = alignedPointsFor(truth);
    const PointSynchronizationFit fit = fitPointSynchronization(layers[0], layers[1], kReferencePoints, aligned);
    QVERIFY(fit.accepted);
    QCOMPARE(fit.inlierCount, 4);

    PendingSynchronization pending;
    pending.referenceLayerId = "a";
    pending.alignedLayerId = "b";
    pending.groupId = "sync_group_1";
    pending.fixedReferenceId = "a";
    pending.pointCount = 4;
    pending.referencePoints = kReferencePoints;
    pending.alignedPoints = aligned;
    pending.fittedTransform = fit.fitted;
    pending.inlierCount = fit.inlierCount;
    QString calibration;
    QString error;
    QVERIFY(applyPointSynchronization(layers, pending, &calibration, &error));
    QCOMPARE(layers[0].synchronizationGroupId(), QStringLiteral("sync_group_1"));
    QCOMPARE(layers[0].synchronizationReferenceLayerId(), QStringLiteral("a"));
    QVERIFY(layers[0].synchronizationTransform().isIdentity());
    QCOMPARE(layers[0].synchronizationPoints(), kReferencePoints);
    QCOMPARE(layers[1].synchronizationGroupId(), QStringLiteral("sync_group_1"));
    QCOMPARE(layers[1].synchronizationReferenceLayerId(), QStringLiteral("a"));
    QCOMPARE(layers[1].synchronizationPointCount(), 4);
    QCOMPARE(calibration, QStringLiteral("a"));
    for (int i = 0; i < aligned.size(); ++i)
        QVERIFY(near(layers[1].synchronizationTransform().map(QPointF(aligned[i])), kReferencePoints[i]));

    pending.alignedLayerId = "gone";
    QVERIFY(!applyPointSynchronization(layers, pending, &calibration, &error));
    QCOMPARE(error, QStringLiteral("One of the selected layers is no longer available."));
}

void TestPointSynchronization::mirroredLayerFitsTheMirroredSolution() {
    ProjectImage reference = crop("a");
    ProjectImage aligned = crop("b");
    aligned.setMirroredHorizontally(true);
    // The aligned photo is the reference seen from the other side: x runs the other way.
    const QTransform truth(-1, 0, 0, 1, 400, 0);
    const PointSynchronizationFit fit =
        fitPointSynchronization(reference, aligned, kReferencePoints, alignedPointsFor(truth));
    QVERIFY(fit.accepted);
    QVERIFY(fit.fitted.determinant() < 0);
    QVERIFY(near(fit.fitted.map(QPointF(360, 30)), QPointF(40, 30)));
}

void TestPointSynchronization::acceptRecomposesAfterMasterChange() {
    // Group of m (MASTER) and r; the user aligns n onto r; during the preview r becomes the MASTER.
    const QString g = QStringLiteral("sync_group_1");
    const QTransform rToM = QTransform().translate(40, 15).rotate(-6);
    QList<ProjectImage> layers = {crop("m", g), crop("r", g, "m", rToM), crop("n")};
    const QTransform truth = QTransform().translate(-12, 30).rotate(2);
    const QList<QPoint> aligned = alignedPointsFor(truth);
    const PointSynchronizationFit fit = fitPointSynchronization(layers[1], layers[2], kReferencePoints, aligned);
    QVERIFY(fit.accepted);
    PendingSynchronization pending;
    pending.referenceLayerId = "r";
    pending.alignedLayerId = "n";
    pending.groupId = g;
    pending.fixedReferenceId = "m";
    pending.pointCount = 4;
    pending.referencePoints = kReferencePoints;
    pending.alignedPoints = aligned;
    pending.fittedTransform = fit.fitted;
    pending.transform = fit.transform;
    pending.inlierCount = fit.inlierCount;

    // The MASTER moves to r: every member is re-expressed in r's frame.
    for (ProjectImage &layer : layers) {
        if (layer.synchronizationGroupId() != g)
            continue;
        layer.setSynchronizationTransform(layer.synchronizationTransform() * rToM.inverted());
        layer.setSynchronizationReferenceLayerId("r");
    }
    QString error;
    QVERIFY(applyPointSynchronization(layers, pending, nullptr, &error));
    const ProjectImage &n = layers[2];
    QCOMPARE(n.synchronizationReferenceLayerId(), QStringLiteral("r"));
    // The picked points meet in the MASTER frame: n's points through n's transform land where r's points do.
    for (int i = 0; i < aligned.size(); ++i) {
        const QPointF viaN = n.synchronizationTransform().map(QPointF(aligned[i]));
        const QPointF viaR = layers[1].synchronizationTransform().map(QPointF(kReferencePoints[i]));
        QVERIFY2(near(viaN, viaR), qPrintable(QStringLiteral("point %1").arg(i)));
    }
}

void TestPointSynchronization::removal_data() {
    QTest::addColumn<QList<ProjectImage>>("layers");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("stillSynchronized");
    const QString g = QStringLiteral("sync_group_1");
    const QTransform shift = QTransform::fromTranslate(5, 5);
    QTest::newRow("group of two dissolves")
        << QList<ProjectImage>{crop("m", g), crop("b", g, "m", shift)} << "b" << true << QStringList{};
    QTest::newRow("group of three keeps two")
        << QList<ProjectImage>{crop("m", g), crop("b", g, "m", shift), crop("c", g, "m", shift)} << "b" << true
        << QStringList{"m", "c"};
    QTest::newRow("MASTER with members refused")
        << QList<ProjectImage>{crop("m", g), crop("b", g, "m", shift)} << "m" << false << QStringList{"m", "b"};
    QTest::newRow("MASTER alone may go") << QList<ProjectImage>{crop("m", g), crop("x")} << "m" << true
                                         << QStringList{};
    QTest::newRow("unsynchronized refused") << QList<ProjectImage>{crop("x")} << "x" << false << QStringList{};
}

void TestPointSynchronization::removal() {
    QFETCH(QList<ProjectImage>, layers);
    QFETCH(QString, removed);
    const QList<ProjectImage> before = layers;
    const GroupRemoval result = removeLayerFromSynchronizationGroup(layers, removed);
    QTEST(result.ok, "ok");
    QFETCH(QStringList, stillSynchronized);
    QStringList synchronized;
    for (const ProjectImage &layer : std::as_const(layers)) {
        if (layer.hasSynchronizationGroup())
            synchronized.append(layer.id());
    }
    synchronized.sort();
    stillSynchronized.sort();
    QCOMPARE(synchronized, stillSynchronized);
    if (!result.ok) {
        QVERIFY(!result.message.isEmpty());
        QCOMPARE(layers.size(), before.size());
        for (int i = 0; i < layers.size(); ++i)
            QCOMPARE(layers[i].synchronizationTransform(), before[i].synchronizationTransform());
    } else {
        for (int i = 0; i < layers.size(); ++i) {
            if (stillSynchronized.contains(layers[i].id()))
                QCOMPARE(layers[i].synchronizationTransform(), before[i].synchronizationTransform());
        }
    }
}

void TestPointSynchronization::removalRefusedWhenThePassRestores() {
    // A CAD layer drawn on a synchronized Crop follows the Crop: taken out alone, the pass would put it back.
    const QString g = QStringLiteral("sync_group_1");
    ProjectImage base = crop("crop", g, "m");
    base.setName("Top photo");
    ProjectImage drawing = layerOf("cad", QStringLiteral("CAD"), g, "m");
    drawing.setProcessingSourceLayerId("crop");
    QList<ProjectImage> layers = {crop("m", g), base, drawing};
    const GroupRemoval result = removeLayerFromSynchronizationGroup(layers, "cad");
    QVERIFY(!result.ok);
    QCOMPARE(result.followedLayerName, QStringLiteral("Top photo"));
    QVERIFY(result.message.contains("Top photo"));
    QVERIFY(layers[2].hasSynchronizationGroup());
}

QTEST_GUILESS_MAIN(TestPointSynchronization)
#include "tst_pointsynchronization.moc"
