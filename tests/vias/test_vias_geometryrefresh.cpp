/*
 * Checks that refreshing via geometry after a synchronization recomputes pixel radii from copper
 * diameters and board centres from the layer mappings. One project holds a linked pair of vias, an
 * unlinked via without a copper diameter, and a via on a layer without a scale, so a single
 * refresh covers both the recomputed and the kept values.
 */
#include "cadproject.h"
#include "viageometryrefresh.h"

#include <QTest>

namespace {

// Radius 3 and centre (-1, -1) are start values that differ from the recomputed ones, so a via
// that the refresh passes over can be told from an updated one.
CADVia viaAt(const QString &id, const QPoint &centre, std::optional<double> copperDiameter,
             const QString &link = QString()) {
    CADVia via;
    via.id = id;
    via.center = centre;
    via.radius_px = 3.0;
    via.copper_diameter_mm = copperDiameter;
    via.inter_layer_link_id = link;
    via.board_center_mm = QPointF(-1, -1);
    return via;
}

ProjectImage layerWithVias(const QString &id, double millimetersPerPixel, const QTransform &toMaster,
                           const QList<CADVia> &vias) {
    ProjectImage layer;
    layer.setId(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setImageWidth(400);
    layer.setImageHeight(300);
    layer.setSynchronizationGroupId(QStringLiteral("sync_group_1"));
    layer.setSynchronizationReferenceLayerId(QStringLiteral("top"));
    layer.setSynchronizationTransform(toMaster);
    // A scale of 0 leaves the layer uncalibrated, which is how "raw" is made.
    if (millimetersPerPixel > 0.0)
        layer.setDirectionalCalibration(millimetersPerPixel, QTransform());
    layer.setVias(vias);
    return layer;
}

} // namespace

class TestViaGeometryRefresh : public QObject {
    Q_OBJECT

private slots:
    void radiiAndCentres();
};

void TestViaGeometryRefresh::radiiAndCentres() {
    CADProject project;
    // The bottom via at (94, 104), shifted by (6, -4), lands on (100, 100), the centre of its
    // master on TOP.
    project.layers() = {
        layerWithVias("top", 0.05, QTransform(),
                      {viaAt("v1", QPoint(100, 100), 0.8, "link"), viaAt("v2", QPoint(20, 20), std::nullopt)}),
        layerWithVias("bottom", 0.05, QTransform::fromTranslate(6, -4), {viaAt("w1", QPoint(94, 104), 0.8, "link")}),
        layerWithVias("raw", 0.0, QTransform(), {viaAt("r", QPoint(5, 5), 0.8)})};
    ViaLinking::Link link;
    link.id = "link";
    link.master_layer_id = "top";
    link.master_via_id = "v1";
    link.members = {{"top", "v1"}, {"bottom", "w1"}};
    project.setViaLinks({link});

    refreshViaGeometryAfterSync(project);
    const ProjectImage &top = project.layers().at(0);
    // 0.8 mm at 0.05 mm per pixel is 16 pixels across, so the radius is 8.
    QCOMPARE(top.vias().at(0).radius_px, 8.0);
    QCOMPARE(top.vias().at(1).radius_px, 3.0);                      // no copper diameter: kept
    QCOMPARE(project.layers().at(2).vias().first().radius_px, 3.0); // no scale: kept
    // The expected centre is worked out from the master via's pixel position on its own layer,
    // then compared with the link and the member.
    const QPointF master = top.synchronizedOffsetMillimeters(QPointF(100, 100));
    QCOMPARE(project.viaLinks().first().board_center_mm, std::optional<QPointF>(master));
    // Every member of the link takes the MASTER VIA's centre, not one of its own.
    QCOMPARE(project.layers().at(1).vias().first().board_center_mm, std::optional<QPointF>(master));
    // A via without a link gets its centre from its own pixel position through its layer's
    // mapping.
    QCOMPARE(top.vias().at(1).board_center_mm, std::optional<QPointF>(top.mapPixelToMillimeters(QPointF(20, 20))));
}

QTEST_GUILESS_MAIN(TestViaGeometryRefresh)
#include "test_vias_geometryrefresh.moc"
