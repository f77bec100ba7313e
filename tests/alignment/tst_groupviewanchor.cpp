/*
 * Tests how a view is carried over between layers of one group. storeGroupViewAnchor converts a
 * layer's zoom and centre to the MASTER frame and keeps one entry per group id in the map;
 * restoreGroupViewAnchor turns that entry into zoom and centre for any member with a usable
 * transform. The tests change the transforms of a fixture board and check the numbers, the
 * refusals and what stays unchanged after a refusal.
 */
#include "groupviewanchor.h"
#include "viafixtures.h"

#include <QTest>

using namespace ViaFixtures;

class TestGroupViewAnchor : public QObject {
    Q_OBJECT

private slots:
    void sameBoardPointAcrossScales();
    void degenerateMembersDoNotRestore();
    void ungroupedLayerNeitherStoresNorRestores();
};

void TestGroupViewAnchor::sameBoardPointAcrossScales() {
    CADProject project = threeLayerBoard();
    ProjectImage &top = layer(project, QStringLiteral("cad_top"));
    ProjectImage &bottom = layer(project, QStringLiteral("cad_bottom"));
    top.setSynchronizationTransform(QTransform::fromTranslate(5, 7));
    QTransform doubled;
    // Calls on a QTransform take effect in reverse order: a point is doubled first and then moved
    // by (100, -20).
    doubled.translate(100, -20);
    doubled.scale(2, 2);
    bottom.setSynchronizationTransform(doubled);

    GroupViewAnchors anchors;
    storeGroupViewAnchor(anchors, top, 4.0, QPointF(300, 200));
    double zoom = 0.0;
    QPointF centre;
    QVERIFY(restoreGroupViewAnchor(anchors, bottom, &zoom, &centre));
    // Top has scale 1, so zoom 4 is 4 per MASTER unit. A pixel of the bottom layer covers two
    // units and needs zoom 8.
    QCOMPARE(zoom, 8.0);
    // The centre is compared in the MASTER frame: (300, 200) + (5, 7).
    QCOMPARE(doubled.map(centre), QPointF(305, 207));
    QVERIFY(anchors.value(QStringLiteral("grp")).valid);

    // Storing from another member replaces the one view of the group.
    storeGroupViewAnchor(anchors, bottom, 2.0, QPointF(0, 0));
    QCOMPARE(anchors.size(), 1);
    QVERIFY(restoreGroupViewAnchor(anchors, top, &zoom, &centre));
    QCOMPARE(zoom, 1.0);
    // Bottom's origin lies at (100, -20) in the MASTER frame; taking off top's offset (5, 7) gives
    // (95, -27).
    QCOMPARE(centre, QPointF(95, -27));
}

void TestGroupViewAnchor::degenerateMembersDoNotRestore() {
    CADProject project = threeLayerBoard();
    ProjectImage &top = layer(project, QStringLiteral("cad_top"));
    ProjectImage &inner = layer(project, QStringLiteral("cad_inner"));
    ProjectImage &bottom = layer(project, QStringLiteral("cad_bottom"));
    GroupViewAnchors anchors;
    storeGroupViewAnchor(anchors, top, 3.0, QPointF(10, 10));
    inner.setSynchronizationTransform(QTransform(0, 0, 0, 0, 0, 0));
    bottom.setSynchronizationTransform(QTransform(1, 0, 2, 0, 0, 0)); // scale 1, both rows alike: singular
    double zoom = -1.0;
    QPointF centre(-1, -1);
    QVERIFY(!restoreGroupViewAnchor(anchors, inner, &zoom, &centre));
    QVERIFY(!restoreGroupViewAnchor(anchors, bottom, &zoom, &centre));
    // A refused restore leaves both outputs as they were.
    QCOMPARE(zoom, -1.0);
    QCOMPARE(centre, QPointF(-1, -1));
    QVERIFY(!restoreGroupViewAnchor(anchors, top, nullptr, &centre));

    // A member of scale 0 keeps the stored view; the singular one of scale 1 may overwrite it.
    storeGroupViewAnchor(anchors, inner, 9.0, QPointF(50, 50));
    QCOMPARE(anchors.value(QStringLiteral("grp")).zoomPerMasterUnit, 3.0);
    storeGroupViewAnchor(anchors, bottom, 9.0, QPointF(50, 50));
    QCOMPARE(anchors.value(QStringLiteral("grp")).zoomPerMasterUnit, 9.0);
}

void TestGroupViewAnchor::ungroupedLayerNeitherStoresNorRestores() {
    CADProject project = threeLayerBoard();
    ProjectImage &top = layer(project, QStringLiteral("cad_top"));
    GroupViewAnchors anchors;
    storeGroupViewAnchor(anchors, top, 2.0, QPointF(1, 1));
    // The copy keeps the transform and loses only its group.
    ProjectImage loose = top;
    loose.setSynchronizationGroupId(QString());
    storeGroupViewAnchor(anchors, loose, 5.0, QPointF(3, 3));
    QCOMPARE(anchors.size(), 1);
    double zoom = 0.0;
    QPointF centre;
    QVERIFY(!restoreGroupViewAnchor(anchors, loose, &zoom, &centre));
}

QTEST_GUILESS_MAIN(TestGroupViewAnchor)
#include "tst_groupviewanchor.moc"
