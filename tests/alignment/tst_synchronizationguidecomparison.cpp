/*
 * Checks what is drawn on one layer when its synchronization guide is compared with the guide of
 * the MASTER layer. Each test builds a project, fills a map of guides keyed by layer id, and
 * passes both with the viewed layer to compareGuidesOnLayer. The MASTER's guide has to be carried
 * into the viewed layer's own pixels through the synchronization transforms before the centres can
 * be compared. The result is a list of markers, the MASTER's first when both are shown, and a
 * verdict that exists only when the two guides are comparable.
 */
#include "synchronizationguidecomparison.h"
#include "viafixtures.h"

#include <QTest>

using namespace ViaFixtures;

namespace {

// The layer id is given twice, here and as the key in the map, and the tests keep the two equal.
// Centres are in pixels of the guide's own layer, while width and height are in millimetres.
SynchronizationGuide guide(const QString &layerId, const QPointF &centre, double width, double height,
                           SynchronizationGuides::Shape shape = SynchronizationGuides::Circle) {
    return SynchronizationGuide{shape, layerId, centre, width, height};
}

} // namespace

class TestSynchronizationGuideComparison : public QObject {
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void masterWithOwnGuideShowsOnlyIt();
    void cadOnMasterCropSeesCropGuideAsMaster();
    void singularTargetShowsOnlyItsOwnGuide();
};

void TestSynchronizationGuideComparison::verdict_data() {
    QTest::addColumn<QPointF>("targetCentre");
    QTest::addColumn<double>("targetWidth");
    // The shape travels as an int and is cast back in the test; 0 gives the same shape as the
    // MASTER's circle.
    QTest::addColumn<int>("targetShape");
    QTest::addColumn<bool>("hasVerdict");
    QTest::addColumn<bool>("match");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("targetColour");
    QTest::addColumn<QColor>("masterColour");

    // 0.1 mm per pixel: 0.49 px is 0.049 mm.
    QTest::newRow("0.049 mm matches") << QPointF(100.49, 50) << 5.0 << 0 << true << true
                                      << QStringLiteral("MATCH Δ 0.049 mm") << SynchronizationGuides::matchColor()
                                      << SynchronizationGuides::matchColor();
    // The rows at 0.049 and 0.051 mm enclose the limit for the centre distance. On a match both
    // markers take the match colour; on a mismatch only the target changes and the MASTER keeps
    // its own.
    QTest::newRow("0.051 mm does not") << QPointF(100.51, 50) << 5.0 << 0 << true << false
                                       << QStringLiteral("MISMATCH Δ 0.051 mm")
                                       << SynchronizationGuides::mismatchColor()
                                       << SynchronizationGuides::masterColor();
    // The label shows only the distance between the centres, so a difference in size gives a
    // mismatch that reads 0.000 mm.
    QTest::newRow("0.011 mm wider does not")
        << QPointF(100, 50) << 5.011 << 0 << true << false << QStringLiteral("MISMATCH Δ 0.000 mm")
        << SynchronizationGuides::mismatchColor() << SynchronizationGuides::masterColor();
    // Different shapes are not compared at all: there is no verdict, and the target gets a neutral
    // label and colour although centre and width agree.
    QTest::newRow("circle against rectangle")
        << QPointF(100, 50) << 5.0 << 1 << false << false << QStringLiteral("TARGET")
        << SynchronizationGuides::targetColor() << SynchronizationGuides::masterColor();
}

void TestSynchronizationGuideComparison::verdict() {
    QFETCH(QPointF, targetCentre);
    QFETCH(double, targetWidth);
    QFETCH(int, targetShape);
    QFETCH(bool, hasVerdict);
    QFETCH(bool, match);
    QFETCH(QString, label);
    QFETCH(QColor, targetColour);
    QFETCH(QColor, masterColour);

    CADProject project = threeLayerBoard();
    // The bottom layer sits 30 px to the right of the MASTER in board space.
    layer(project, QStringLiteral("cad_bottom")).setSynchronizationTransform(QTransform::fromTranslate(-30, 0));
    QMap<QString, SynchronizationGuide> guides;
    guides.insert(QStringLiteral("cad_top"), guide(QStringLiteral("cad_top"), QPointF(70, 50), 5.0, 5.0));
    guides.insert(QStringLiteral("cad_bottom"), guide(QStringLiteral("cad_bottom"), targetCentre, targetWidth, 5.0,
                                                      SynchronizationGuides::Shape(targetShape)));

    const SynchronizationGuideComparison result =
        compareGuidesOnLayer(project.layers(), guides, project.findLayer(QStringLiteral("cad_bottom")));
    QCOMPARE(result.hasVerdict, hasVerdict);
    QCOMPARE(result.match, match);
    QCOMPARE(result.markers.size(), 2);
    QCOMPARE(result.markers[0].label, QStringLiteral("MASTER"));
    // The MASTER's guide lies at x = 70. The viewed layer's transform takes 100 to 70, so its
    // inverse brings the guide to x = 100 on this layer.
    QCOMPARE(result.markers[0].center, QPointF(100, 50));
    QCOMPARE(result.markers[0].color, masterColour);
    QCOMPARE(result.markers[1].label, label);
    QCOMPARE(result.markers[1].color, targetColour);
    QCOMPARE(result.markers[1].layerId, QStringLiteral("cad_bottom"));
}

// Seen from the MASTER itself there is nothing to compare with, so the guide on the bottom layer
// is left out even though it has the same centre and size.
void TestSynchronizationGuideComparison::masterWithOwnGuideShowsOnlyIt() {
    CADProject project = threeLayerBoard();
    QMap<QString, SynchronizationGuide> guides;
    guides.insert(QStringLiteral("cad_top"), guide(QStringLiteral("cad_top"), QPointF(70, 50), 5.0, 5.0));
    guides.insert(QStringLiteral("cad_bottom"), guide(QStringLiteral("cad_bottom"), QPointF(70, 50), 5.0, 5.0));
    const SynchronizationGuideComparison result =
        compareGuidesOnLayer(project.layers(), guides, project.findLayer(QStringLiteral("cad_top")));
    QCOMPARE(result.markers.size(), 1);
    QCOMPARE(result.markers[0].label, QStringLiteral("MASTER"));
    QCOMPARE(result.markers[0].color, SynchronizationGuides::masterColor());
    QVERIFY(!result.hasVerdict);
}

void TestSynchronizationGuideComparison::cadOnMasterCropSeesCropGuideAsMaster() {
    CADProject project = threeLayerBoard();
    // The loop runs before the Crop is added, so the Crop needs its own reference set below.
    // Pointing at itself makes it the MASTER.
    for (ProjectImage &l : project.layers())
        l.setSynchronizationReferenceLayerId(QStringLiteral("crop_top"));
    ProjectImage crop = copperLayer(QStringLiteral("crop_top"), QStringLiteral("TOP"));
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setSynchronizationReferenceLayerId(QStringLiteral("crop_top"));
    project.layers().append(crop);
    layer(project, QStringLiteral("cad_top")).setProcessingSourceLayerId(QStringLiteral("crop_top"));

    QMap<QString, SynchronizationGuide> guides;
    guides.insert(QStringLiteral("crop_top"), guide(QStringLiteral("crop_top"), QPointF(12, 34), 2.0, 2.0));
    const SynchronizationGuideComparison result =
        compareGuidesOnLayer(project.layers(), guides, project.findLayer(QStringLiteral("cad_top")));
    QCOMPARE(result.markers.size(), 1);
    QCOMPARE(result.markers[0].label, QStringLiteral("MASTER"));
    QCOMPARE(result.markers[0].center, QPointF(12, 34));
    // The marker names the layer being viewed and not the Crop that owns the guide. The centre is
    // unchanged, as the CAD layer was made from that Crop.
    QCOMPARE(result.markers[0].layerId, QStringLiteral("cad_top"));

    // A photo-free layer kind outside the group shows nothing.
    ProjectImage &inner = layer(project, QStringLiteral("cad_inner"));
    inner.setSynchronizationGroupId(QString());
    QVERIFY(compareGuidesOnLayer(project.layers(), guides, &inner).markers.isEmpty());
}

void TestSynchronizationGuideComparison::singularTargetShowsOnlyItsOwnGuide() {
    CADProject project = threeLayerBoard();
    // An all-zero matrix has no inverse, so the MASTER's guide cannot be placed on this layer. Its
    // own guide needs no mapping and stays visible, without a MASTER marker to compare it with.
    layer(project, QStringLiteral("cad_bottom")).setSynchronizationTransform(QTransform(0, 0, 0, 0, 0, 0));
    QMap<QString, SynchronizationGuide> guides;
    guides.insert(QStringLiteral("cad_top"), guide(QStringLiteral("cad_top"), QPointF(70, 50), 5.0, 5.0));
    guides.insert(QStringLiteral("cad_bottom"), guide(QStringLiteral("cad_bottom"), QPointF(70, 50), 5.0, 5.0));
    const SynchronizationGuideComparison result =
        compareGuidesOnLayer(project.layers(), guides, project.findLayer(QStringLiteral("cad_bottom")));
    QCOMPARE(result.markers.size(), 1);
    QCOMPARE(result.markers[0].label, QStringLiteral("TARGET"));
    QCOMPARE(result.markers[0].color, SynchronizationGuides::targetColor());
}

// Runs with a core application object and no GUI.
QTEST_GUILESS_MAIN(TestSynchronizationGuideComparison)
#include "tst_synchronizationguidecomparison.moc"
