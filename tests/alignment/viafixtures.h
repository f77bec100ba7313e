#pragma once

#include "../vias/vialinkfixture.h"
#include "cadproject.h"

#include <QList>
#include <QPointF>
#include <QString>

// Small in-memory boards for the VIA alignment tests: one synchronization group "grp" whose MASTER is
// cad_top, identity synchronization transforms and 0.1 mm per pixel unless a test changes them.
namespace ViaFixtures {

inline ProjectImage copperLayer(const QString &id, const QString &side) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(QStringLiteral("CAD ") + id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(side);
    layer.setSynchronizationGroupId(QStringLiteral("grp"));
    layer.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
    layer.setSynchronizedMillimetersPerPixel(0.1);
    layer.setImageWidth(1000);
    layer.setImageHeight(800);
    return layer;
}

inline CADVia via(const QString &id, const QPointF &centre, const QString &link = QString()) {
    CADVia v;
    v.id = id;
    v.inter_layer_link_id = link;
    v.center = centre.toPoint();
    v.precise_image_center = centre;
    v.radius_px = 5.0;
    v.drill_diameter_mm = 0.3;
    v.status = QStringLiteral("Manual");
    return v;
}

// TOP (MASTER), INNER and BOTTOM copper layers of one group, without VIAs.
inline CADProject threeLayerBoard() {
    CADProject project;
    project.layers().append(copperLayer(QStringLiteral("cad_top"), QStringLiteral("TOP")));
    project.layers().append(copperLayer(QStringLiteral("cad_inner"), QStringLiteral("INNER")));
    project.layers().append(copperLayer(QStringLiteral("cad_bottom"), QStringLiteral("BOTTOM")));
    return project;
}

inline ProjectImage &layer(CADProject &project, const QString &id) {
    return *project.findLayer(id);
}

// Adding a VIA to a layer and finding one by id, as the VIA linking tests do.
using ViaLinkFixture::addVia;
using ViaLinkFixture::findVia;

// Every VIA list, in layer order, to compare a project before and after an operation.
inline QList<QList<CADVia>> allVias(const CADProject &project) {
    QList<QList<CADVia>> lists;
    for (const ProjectImage &l : project.layers())
        lists.append(l.vias());
    return lists;
}

inline ViaLinking::Link link(const QString &id, const QList<ViaLinking::Member> &members) {
    ViaLinking::Link l;
    l.id = id;
    l.synchronization_group_id = QStringLiteral("grp");
    l.master_layer_id = members.isEmpty() ? QString() : members.first().layer_id;
    l.master_via_id = members.isEmpty() ? QString() : members.first().via_id;
    l.members = members;
    return l;
}

} // namespace ViaFixtures
