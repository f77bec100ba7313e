#pragma once

// Small copper layers built in code: calibrated CAD copper layers of one board, VIAs, traces, pads, areas and
// through VIAs.

#include "cadproject.h"
#include "copperarea.h"

#include <QPointF>
#include <QString>

#include <algorithm>

namespace fixtures {

// A CAD copper layer of the board "group_1", `mmPerPixel` millimetres per pixel, no control point.
inline ProjectImage copperLayer(const QString &id, const QString &side = QStringLiteral("INNER"),
                                double mmPerPixel = 0.1, const QString &group = QStringLiteral("group_1")) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(side);
    layer.setSynchronizationGroupId(group);
    layer.setCalibrationPixels(1000.0);
    layer.setCalibrationMillimeters(1000.0 * mmPerPixel);
    layer.setImageWidth(2000);
    layer.setImageHeight(2000);
    return layer;
}

inline CADVia via(const QString &id, const QPointF &center, double radiusPixels, const QString &link = QString()) {
    CADVia v;
    v.id = id;
    v.center = center.toPoint();
    v.precise_image_center = center;
    v.radius_px = radiusPixels;
    v.inter_layer_link_id = link;
    return v;
}

inline CADTrace trace(const QString &id, const QList<QPointF> &points, double widthMm) {
    CADTrace t;
    t.id = id;
    for (const QPointF &p : points) {
        t.points.append(p.toPoint());
        t.precise_points.append(p);
    }
    t.width_mm = widthMm;
    return t;
}

inline CADPad pad(const QString &id, const QRect &rect, double widthMm, double heightMm) {
    CADPad p;
    p.id = id;
    p.rect = rect;
    p.width_mm = widthMm;
    p.height_mm = heightMm;
    p.pin_number = QStringLiteral("1");
    return p;
}

// An axis-aligned explicit-rules plane in layer pixels, from (x, y) to (x + width, y + height).
inline CopperArea plane(const QString &id, const QRect &rect, const QString &net, double clearanceMm = 0.2,
                        bool contactRules = true) {
    CopperArea area = makeRectangleCopperArea(id, rect.topLeft(), rect.topLeft() + QPoint(rect.width(), rect.height()));
    area.ground_plane = true;
    area.explicit_copper_rules = true;
    area.copper_net = net;
    area.ground_clearance_mm = clearanceMm;
    area.has_copper_contact_rules = contactRules;
    return area;
}

inline CopperArea polygonPlane(const QString &id, const QList<QPoint> &outline, const QString &net,
                               double clearanceMm = 0.2) {
    CopperArea area = makePolygonCopperArea(id, outline);
    area.ground_plane = true;
    area.explicit_copper_rules = true;
    area.copper_net = net;
    area.ground_clearance_mm = clearanceMm;
    area.has_copper_contact_rules = true;
    return area;
}

inline CopperArea copperVoid(const QString &id, const QList<QPointF> &points, const QString &shape = "POLYGON") {
    CopperArea area;
    area.id = id;
    area.shape = shape;
    area.copper_void = true;
    area.void_points = points;
    return area;
}

inline ThroughViaStackLayer recipe(const QString &layerId, int mode, double copperMm = 0.8, bool isolate = false) {
    ThroughViaStackLayer entry;
    entry.layer_id = layerId;
    entry.mode = mode;
    entry.copper_diameter_mm = copperMm;
    entry.isolate_from_planes = isolate;
    return entry;
}

// A through VIA: one VIA record "<id>_<layer>" on each layer where it has a CONTACT recipe, all at the same
// pixel centre (the layers share one frame); a layer it only passes holds no record. MASTER on the first.
inline ViaLinking::Link throughVia(QList<ProjectImage> &layers, const QString &id, const QPointF &center,
                                   double drillMm, const QList<ThroughViaStackLayer> &recipes,
                                   const QString &net = QString(), double passageClearanceMm = 0.2) {
    ViaLinking::Link link;
    link.id = id;
    link.synchronization_group_id = layers.first().synchronizationGroupId();
    link.finished_drill_diameter_mm = drillMm;
    ThroughViaStack stack;
    stack.layers = recipes;
    stack.confirmed_net = net;
    stack.passage_clearance_mm = passageClearanceMm;
    link.through_stack = stack;
    for (ProjectImage &layer : layers) {
        const bool contact = std::any_of(recipes.cbegin(), recipes.cend(), [&](const ThroughViaStackLayer &r) {
            return r.layer_id == layer.id() && r.mode == ThroughViaStackLayer::Contact;
        });
        if (!contact)
            continue;
        const QString viaId = id + QLatin1Char('_') + layer.id();
        QList<CADVia> vias = layer.vias();
        vias.append(via(viaId, center, 4.0, id));
        layer.setVias(vias);
        link.members.append({layer.id(), viaId});
        if (link.master_layer_id.isEmpty()) {
            link.master_layer_id = layer.id();
            link.master_via_id = viaId;
        }
    }
    return link;
}

} // namespace fixtures
