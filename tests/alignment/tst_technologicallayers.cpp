/*
 * Checks how CAD layers such as silkscreen, masks and copper take over the synchronization of the
 * layer they belong with. A lookup finds that layer: the copper layer on the same side and from
 * the same Crop, or else the Crop itself. A pass over all layers then copies group, transform and
 * reference from it and spreads the calibration within each group. The last test compares the pass
 * with a separate rule that predicts whether a layer would get its group back, over many generated
 * projects.
 */
#include "projectimage.h"
#include "technologicallayers.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// A Crop with a group names itself as the reference, which makes it the MASTER of that group. The
// image size matches the one used for CAD layers, so the lookup does not reject a layer for its
// size unless a test changes it.
ProjectImage crop(const QString &id, const QString &group = QString(), const QTransform &transform = QTransform()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setLayerKind(QStringLiteral("CROP"));
    layer.setImageWidth(400);
    layer.setImageHeight(300);
    layer.setSynchronizationGroupId(group);
    layer.setSynchronizationReferenceLayerId(group.isEmpty() ? QString() : id);
    layer.setSynchronizationTransform(transform);
    return layer;
}

// With a group, the reference is an id that no layer in these tests has. A test can therefore tell
// whether the pass replaced it with the Crop's id.
ProjectImage cad(const QString &id, const QString &source, const QString &type, const QString &side,
                 const QString &group = QString(), const QTransform &transform = QTransform()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setProcessingSourceLayerId(source);
    layer.setGerberLayerType(type);
    layer.setGerberLayerSide(side);
    layer.setImageWidth(400);
    layer.setImageHeight(300);
    layer.setSynchronizationGroupId(group);
    layer.setSynchronizationReferenceLayerId(group.isEmpty() ? QString() : QStringLiteral("master_") + group);
    layer.setSynchronizationTransform(transform);
    return layer;
}

// The two lengths describe the same line, so 100 pixels and 20 millimetres mean 0.2 mm per pixel.
// The end point is cut to whole pixels while the stored length keeps its fraction.
void calibrate(ProjectImage &layer, double pixels, double millimeters) {
    layer.setCalibrationStart(QPoint(0, 0));
    layer.setCalibrationEnd(QPoint(int(pixels), 0));
    layer.setCalibrationPixels(pixels);
    layer.setCalibrationMillimeters(millimeters);
}

// Clears group, reference and transform together, as taking a layer out of its group would. The
// processing source stays, and it is what lets the pass find the way back.
void unsynchronize(ProjectImage &layer) {
    layer.setSynchronizationGroupId(QString());
    layer.setSynchronizationReferenceLayerId(QString());
    layer.setSynchronizationTransform(QTransform());
}

// Neither transform changes the scale, so calibration lengths pass through them unchanged.
const QTransform kShift = QTransform::fromTranslate(12, -7);
const QTransform kTurn = QTransform().rotate(3);

} // namespace

class TestTechnologicalLayers : public QObject {
    Q_OBJECT

private slots:
    void reference_data();
    void reference();
    void passFollowsCopperAndCrop();
    void passLeavesWhatItMayNot();
    void passPropagatesFromMaster();
    void restorationMatchesThePass();
};

void TestTechnologicalLayers::reference_data() {
    QTest::addColumn<QList<ProjectImage>>("layers");
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("reference"); // index in layers, -1 for none

    const ProjectImage syncedCrop = crop(QStringLiteral("c"), QStringLiteral("g"));
    const ProjectImage silk =
        cad(QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"));
    // Two copper layers qualify but disagree about the group, so there is no single answer.
    // Falling back to the Crop would hide the conflict, so none is returned even though the Crop
    // is synchronized.
    QTest::newRow("two groups disagree: none, not even the Crop")
        << QList<ProjectImage>{syncedCrop,
                               cad(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP"), QStringLiteral("g1")),
                               cad(QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP"), QStringLiteral("g2")),
                               silk}
        << 3 << -1;
    QTest::newRow("one group, other transform: none")
        << QList<ProjectImage>{syncedCrop,
                               cad(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP"), QStringLiteral("g1")),
                               cad(QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP"), QStringLiteral("g1"), kShift),
                               silk}
        << 3 << -1;
    // When the candidates agree any of them would do, and the last in the list is taken. It may
    // also stand after the layer that asks.
    QTest::newRow("agreeing copper: the later one")
        << QList<ProjectImage>{syncedCrop,
                               cad(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP"), QStringLiteral("g1"), kShift),
                               silk,
                               cad(QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP"), QStringLiteral("g1"), kShift)}
        << 2 << 3;
    ProjectImage otherSize = cad(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                 QStringLiteral("TOP"), QStringLiteral("g1"));
    otherSize.setImageWidth(401);
    // Each copper layer fails exactly one condition, so none is a candidate and the lookup falls
    // back to the Crop at index 0.
    QTest::newRow("no candidate: other size, side, Crop or unsynchronized")
        << QList<ProjectImage>{syncedCrop,
                               otherSize,
                               cad(QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                   QStringLiteral("BOTTOM"), QStringLiteral("g1")),
                               cad(QStringLiteral("d"), QStringLiteral("x"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP"), QStringLiteral("g1")),
                               cad(QStringLiteral("e"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP")),
                               silk}
        << 5 << 0;
    // A copper layer goes straight to its Crop and does not look at other copper layers. The Crop
    // is found even though it has no group of its own.
    QTest::newRow("copper layer: its Crop")
        << QList<ProjectImage>{cad(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP"), QStringLiteral("g1")),
                               crop(QStringLiteral("c"))}
        << 0 << 1;
    // The id matches the processing source, but the layer's kind is CAD, and only a Crop may serve
    // as the fallback.
    QTest::newRow("a layer of that id that is no Crop")
        << QList<ProjectImage>{cad(QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("COPPER"),
                                   QStringLiteral("TOP")),
                               silk}
        << 1 << -1;
    // A layer without a source must not be matched with a Crop whose id is also unset.
    QTest::newRow("no processing source")
        << QList<ProjectImage>{crop(QString()),
                               cad(QStringLiteral("s"), QString(), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"))}
        << 1 << -1;
}

void TestTechnologicalLayers::reference() {
    QFETCH(QList<ProjectImage>, layers);
    QFETCH(int, layer);
    QFETCH(int, reference);
    QCOMPARE(findCopperLayerIndexForTechnologicalLayer(layers, layers.at(layer)), qsizetype(reference));
    const ProjectImage *found = findCopperLayerForTechnologicalLayer(layers, layers.at(layer));
    // The pointer must lead to the element in the caller's list and not to a copy. Reading through
    // at() does not detach the list, so the addresses stay comparable.
    QCOMPARE(found, reference < 0 ? nullptr : &layers.at(reference));
}

void TestTechnologicalLayers::passFollowsCopperAndCrop() {
    ProjectImage cropLayer = crop(QStringLiteral("c"), QStringLiteral("g"), kShift);
    ProjectImage copper = cad(QStringLiteral("cu"), QStringLiteral("c"), QStringLiteral("COPPER"),
                              QStringLiteral("TOP"), QStringLiteral("other"), kTurn);
    ProjectImage silk =
        cad(QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("SILKSCREEN"), QStringLiteral("TOP"));
    ProjectImage bottomMask =
        cad(QStringLiteral("m"), QStringLiteral("c"), QStringLiteral("SOLDER_MASK"), QStringLiteral("BOTTOM"));
    QList<ProjectImage> layers{cropLayer, copper, silk, bottomMask};
    // Copper layers have to be settled before the layers that follow them. If the silkscreen were
    // handled first, it would copy the group "other" and the rotation, which the copper layer is
    // about to lose.
    synchronizeTechnologicalLayers(layers);
    // The copper layer aligned into another group goes back into its Crop's group, and the silkscreen of its side
    // follows it; the bottom mask has no copper layer and follows the Crop.
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(layers.at(i).synchronizationGroupId(), QStringLiteral("g"));
        QCOMPARE(layers.at(i).synchronizationTransform(), kShift);
        // The reference becomes the Crop's id, replacing the one the copper layer had from its
        // other group.
        QCOMPARE(layers.at(i).synchronizationReferenceLayerId(), QStringLiteral("c"));
    }
    // Nothing calibrated: synchronization copies only.
    for (const ProjectImage &layer : layers)
        QCOMPARE(layer.calibrationPixels(), 0.0);
}

void TestTechnologicalLayers::passLeavesWhatItMayNot() {
    ProjectImage cropLayer = crop(QStringLiteral("c"), QStringLiteral("g"));
    ProjectImage plainCrop = crop(QStringLiteral("p"));
    ProjectImage copper = cad(QStringLiteral("cu"), QStringLiteral("c"), QStringLiteral("COPPER"),
                              QStringLiteral("TOP"), QStringLiteral("g"));
    calibrate(copper, 100.0, 20.0);
    // A mask already synchronized keeps its group and transform, though its copper layer lies elsewhere; its group
    // still gets the calibration once the group is calibrated.
    ProjectImage mask = cad(QStringLiteral("m"), QStringLiteral("c"), QStringLiteral("SOLDER_MASK"),
                            QStringLiteral("TOP"), QStringLiteral("g"), kTurn);
    // Neither of these two copper layers has anything to follow: the first has no processing
    // source, and the Crop of the second is in no group. They must keep the group they were given.
    ProjectImage loose = cad(QStringLiteral("l"), QString(), QStringLiteral("COPPER"), QStringLiteral("TOP"),
                             QStringLiteral("h"), kShift);
    ProjectImage onPlain = cad(QStringLiteral("o"), QStringLiteral("p"), QStringLiteral("COPPER"),
                               QStringLiteral("TOP"), QStringLiteral("h"), kShift);
    QList<ProjectImage> layers{cropLayer, plainCrop, copper, mask, loose, onPlain};
    synchronizeTechnologicalLayers(layers);
    QCOMPARE(layers.at(3).synchronizationTransform(), kTurn);
    QCOMPARE(layers.at(3).synchronizationGroupId(), QStringLiteral("g"));
    // The copper layer is the only calibrated member, so its 20 mm reaches both the mask and the
    // Crop. The mask gets it although its transform differs, because calibration goes by group.
    QCOMPARE(layers.at(3).calibrationMillimeters(), 20.0);
    QCOMPARE(layers.at(0).calibrationMillimeters(), 20.0);
    for (int i : {4, 5}) {
        QCOMPARE(layers.at(i).synchronizationGroupId(), QStringLiteral("h"));
        QCOMPARE(layers.at(i).synchronizationTransform(), kShift);
        // Calibration stays within its group, so nothing from "g" reaches "h".
        QCOMPARE(layers.at(i).calibrationPixels(), 0.0);
    }
}

void TestTechnologicalLayers::passPropagatesFromMaster() {
    // Two calibrated members disagree; the MASTER's calibration wins, even after a calibrated member in the list.
    ProjectImage member = cad(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("COPPER"), QStringLiteral("TOP"),
                              QStringLiteral("g"), QTransform::fromScale(2, 2));
    // The member comes first in the list, so a pass that simply took the first calibrated layer
    // would pick these values.
    calibrate(member, 50.0, 5.0);
    ProjectImage master = crop(QStringLiteral("c"), QStringLiteral("g"));
    calibrate(master, 200.0, 10.0);
    QList<ProjectImage> layers{member, master};
    synchronizeTechnologicalLayers(layers);
    QCOMPARE(layers.at(0).calibrationMillimeters(), 10.0);
    // The millimetres are copied as they are, but the length is converted through the member's
    // transform. One member pixel covers two reference pixels, so 200 pixels on the MASTER become
    // 200 / 2 = 100 here.
    QCOMPARE(layers.at(0).calibrationPixels(), 100.0);
    QCOMPARE(layers.at(1).calibrationPixels(), 200.0);
}

// Every layer of many generated projects is taken out of its group in turn; the pass then gives it a group back
// exactly when the restoration rule says it would.
void TestTechnologicalLayers::restorationMatchesThePass() {
    // The fixed seed makes a failure repeatable from run to run, and the message below names the
    // project and layer.
    QRandomGenerator random(20240611);
    // Copper is listed twice so that it is drawn twice as often as each other type, which gives
    // the other layers more copper to follow or to find in conflict.
    const QStringList types{QStringLiteral("COPPER"),       QStringLiteral("COPPER"),
                            QStringLiteral("SILKSCREEN"),   QStringLiteral("SOLDER_MASK"),
                            QStringLiteral("SOLDER_PASTE"), QStringLiteral("BOARD_OUTLINE")};
    const QStringList sides{QStringLiteral("TOP"), QStringLiteral("BOTTOM")};
    const QStringList groups{QString(), QStringLiteral("g1"), QStringLiteral("g2")};
    const QList<QTransform> transforms{QTransform(), kShift, kTurn};
    auto pick = [&random](const auto &list) { return list.at(random.bounded(int(list.size()))); };

    int restored = 0;
    int notRestored = 0;
    for (int project = 0; project < 400; ++project) {
        QList<ProjectImage> layers;
        // bounded(n) returns 0 to n - 1, so a project has one or two Crops and, below, two to
        // eight CAD layers.
        const int crops = 1 + random.bounded(2);
        for (int c = 0; c < crops; ++c)
            layers.append(crop(QStringLiteral("c%1").arg(c), pick(groups), pick(transforms)));
        const int cads = 2 + random.bounded(7);
        for (int k = 0; k < cads; ++k) {
            const int source = random.bounded(crops + 1); // crops + 0: a vanished Crop
            ProjectImage layer = cad(QStringLiteral("l%1").arg(k), QStringLiteral("c%1").arg(source), pick(types),
                                     pick(sides), pick(groups), pick(transforms));
            // About a quarter of the layers get a different width, which rules them out as a match
            // for the others.
            if (random.bounded(4) == 0)
                layer.setImageWidth(401);
            // CAD layers and Crops interleave in any order.
            layers.insert(random.bounded(int(layers.size()) + 1), layer);
        }
        // Layers that had no group to begin with are tried as well. With at least three layers in
        // each of the 400 projects there are at least 1200 cases.
        for (qsizetype i = 0; i < layers.size(); ++i) {
            QList<ProjectImage> removed = layers;
            unsynchronize(removed[i]);
            // The prediction is made before the pass and the pass runs on its own copy, so the
            // rule sees the layers only as they were after the removal.
            const bool expected = synchronizationPassRestores(removed, removed.at(i).id());
            QList<ProjectImage> passed = removed;
            synchronizeTechnologicalLayers(passed);
            // Only whether the layer has a group again is compared, not which group or transform
            // it received.
            QVERIFY2(passed.at(i).hasSynchronizationGroup() == expected,
                     qPrintable(QStringLiteral("project %1, layer %2").arg(project).arg(i)));
            (expected ? restored : notRestored) += 1;
        }
    }
    // The comparison above would also succeed if one outcome never occurred, so both must turn up
    // more than 100 times.
    QVERIFY(restored > 100);
    QVERIFY(notRestored > 100);
    // An id that is not in the list cannot be restored; the rule must answer false and not fail on
    // the empty list.
    QVERIFY(!synchronizationPassRestores({}, QStringLiteral("missing")));
}

// Runs without an application object.
QTEST_APPLESS_MAIN(TestTechnologicalLayers)
#include "tst_technologicallayers.moc"
