#pragma once

// Small boards built in code for the clean PCB view: a Board Outline layer drawn as one closed rectangle, calibrated
// copper layers, and the objects placed on them.

#include "cadproject.h"
#include "copperarea.h"

#include <QPointF>
#include <QString>

namespace boardfixtures {

constexpr double kMillimetersPerPixel = 0.1;

inline CADTrace trace(const QString &id, const QList<QPointF> &points, double widthMm = 0.5) {
    CADTrace t;
    t.id = id;
    for (const QPointF &p : points) {
        t.points.append(p.toPoint());
        t.precise_points.append(p);
    }
    t.width_mm = widthMm;
    return t;
}

// A calibrated CAD layer; a synchronized one when the group is given (identity transform).
inline ProjectImage cadLayer(const QString &id, const QString &type, const QString &side,
                             double mmPerPixel = kMillimetersPerPixel, const QString &group = QString()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(type);
    layer.setGerberLayerSide(side);
    layer.setSynchronizationGroupId(group);
    if (mmPerPixel > 0.0) {
        layer.setCalibrationPixels(1000.0);
        layer.setCalibrationMillimeters(1000.0 * mmPerPixel);
    }
    layer.setImageWidth(2000);
    layer.setImageHeight(2000);
    return layer;
}

inline ProjectImage copperLayer(const QString &id, const QString &side, double mmPerPixel = kMillimetersPerPixel,
                                const QString &group = QString()) {
    return cadLayer(id, QStringLiteral("COPPER"), side, mmPerPixel, group);
}

// The outline as one closed trace around the rectangle (layer pixels).
inline ProjectImage outlineLayer(const QRectF &rect, double mmPerPixel = kMillimetersPerPixel,
                                 const QString &group = QString(), const QString &id = QStringLiteral("outline")) {
    ProjectImage layer = cadLayer(id, QStringLiteral("BOARD_OUTLINE"), QStringLiteral("BOARD"), mmPerPixel, group);
    layer.setTraces(
        {trace(QStringLiteral("outline_trace"),
               {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft(), rect.topLeft()}, 0.1)});
    return layer;
}

// A 100 x 50 mm board (1000 x 500 pixels from (100, 100)) with a TOP and a BOTTOM copper layer.
inline CADProject board() {
    CADProject project;
    project.setName(QStringLiteral("board"));
    project.layers() = {outlineLayer(QRectF(100, 100, 1000, 500)), copperLayer(QStringLiteral("top"), "TOP"),
                        copperLayer(QStringLiteral("bottom"), "BOTTOM")};
    return project;
}

inline ProjectImage &layer(CADProject &project, const QString &id) {
    return *project.findLayer(id);
}

// An explicit-rules plane over the rectangle (layer pixels).
inline CopperArea plane(const QString &id, const QRect &rect, const QString &net = QStringLiteral("GND")) {
    CopperArea area = makeRectangleCopperArea(id, rect.topLeft(), rect.bottomRight() + QPoint(1, 1));
    area.ground_plane = true;
    area.explicit_copper_rules = true;
    area.copper_net = net;
    area.ground_clearance_mm = 0.2;
    area.has_copper_contact_rules = true;
    return area;
}

inline CopperArea copperVoid(const QString &id, const QList<QPointF> &points) {
    CopperArea area;
    area.id = id;
    area.shape = QStringLiteral("POLYGON");
    area.copper_void = true;
    area.void_points = points;
    return area;
}

inline ComponentLibrary::FootprintPad footprintPad(const QString &id, const QString &pin, const QPointF &centerMm,
                                                   const QSizeF &sizeMm) {
    ComponentLibrary::FootprintPad pad;
    pad.id = id;
    pad.pin_number = pin;
    pad.center_mm = centerMm;
    pad.size_mm = sizeMm;
    return pad;
}

// A two-pad part (pads 1 and 2 at x = -1 and +1 mm, 0.8 x 0.6 mm) with a 3 x 1.6 mm body.
inline ComponentLibrary::ComponentInstance
component(const QString &id, const QString &layerId, const QPointF &positionMm,
          ComponentLibrary::BoardSide side = ComponentLibrary::BoardSide::TOP) {
    ComponentLibrary::ComponentInstance instance;
    instance.id = id;
    instance.reference_designator = id.toUpper();
    instance.layer_id = layerId;
    instance.board_side = side;
    instance.position_mm = positionMm;
    instance.definition_snapshot.footprint.id = QStringLiteral("fp");
    instance.definition_snapshot.footprint.body_size_mm = QSizeF(3.0, 1.6);
    instance.definition_snapshot.footprint.pads = {
        footprintPad(QStringLiteral("p1"), QStringLiteral("1"), QPointF(-1.0, 0.0), QSizeF(0.8, 0.6)),
        footprintPad(QStringLiteral("p2"), QStringLiteral("2"), QPointF(1.0, 0.0), QSizeF(0.8, 0.6))};
    return instance;
}

// One plane that only warns (an override names an object that is gone) and, after it, one that fails (a trace of
// no net cuts it in two) and warns as well.
inline CADProject boardWithFillIssues() {
    CADProject project = board();
    ProjectImage &top = layer(project, QStringLiteral("top"));
    CopperArea warns = plane(QStringLiteral("area_warns"), QRect(150, 150, 200, 100));
    warns.overrides.insert(QStringLiteral("via:gone"), ContactMode::Connect);
    CopperArea fails = plane(QStringLiteral("area_fails"), QRect(500, 150, 200, 200));
    fails.overrides.insert(QStringLiteral("via:lost"), ContactMode::Connect);
    top.setCopperAreas({warns, fails});
    top.setTraces({trace(QStringLiteral("cut"), {QPointF(480, 250), QPointF(720, 250)}, 1.0)});
    return project;
}

} // namespace boardfixtures
