/*
 * Builds the layers, strokes, paths and component instances the silkscreen tests use as input. A
 * layer has to exist before its strokes, because strokeMm() maps millimetres to pixels through
 * that layer's calibration. The paths and component positions stay in millimetres.
 */
#pragma once

#include "cadobjects.h"
#include "componentrecords.h"
#include "projectimage.h"

#include <QPainterPath>
#include <QPointF>
#include <QString>

// Small silkscreen layers for the silkscreen tests: calibrated through the calibration line (0.1 mm per pixel by
// default, no control point, so millimetres are pixels times the scale), with strokes given in millimetres.
namespace silkfixtures {

inline ProjectImage silkLayer(double mmPerPixel = 0.1, const QString &side = QStringLiteral("TOP")) {
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_silk_test"));
    layer.setName(QStringLiteral("CAD — Top Silkscreen"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("SILKSCREEN"));
    layer.setGerberLayerSide(side);
    layer.setImageWidth(1000);
    layer.setImageHeight(800);
    layer.setCalibrationPixels(1000.0);
    // With the default scale 1000 pixels stand for 100 mm, so the 1000 by 800 image covers 100 by
    // 80 mm.
    layer.setCalibrationMillimeters(1000.0 * mmPerPixel);
    return layer;
}

inline ProjectImage copperLayer(double mmPerPixel = 0.1) {
    // Starting from the silkscreen layer keeps size, side and calibration equal, so with the same
    // scale a pixel means the same place on both.
    ProjectImage layer = silkLayer(mmPerPixel);
    layer.setId(QStringLiteral("cad_copper_top"));
    layer.setName(QStringLiteral("CAD Top"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    return layer;
}

// A stroke through points given in millimetres of the layer.
inline CADTrace strokeMm(const ProjectImage &layer, const QString &id, const QList<QPointF> &pointsMm,
                         double width = 0.15, const QString &comment = QString()) {
    CADTrace trace;
    trace.id = id;
    trace.width_mm = width;
    trace.comment = comment;
    for (const QPointF &mm : pointsMm) {
        const QPointF pixel = layer.mapMillimetersToPixel(mm);
        trace.precise_points.append(pixel);
        // Keeps both forms in step, one entry each per point: 9.77 mm gives 97.7 in precise_points
        // and 98 here, so exact checks need the former.
        trace.points.append(pixel.toPoint());
    }
    return trace;
}

inline QPainterPath circleMm(const QPointF &centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

inline QPainterPath rectMm(const QRectF &rect) {
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// The default layer id is the one copperLayer() sets, so the component belongs to that layer
// unless a test names another.
inline ComponentLibrary::ComponentInstance component(const QString &id, const QString &designator, QPointF positionMm,
                                                     QSizeF body,
                                                     const QString &layerId = QStringLiteral("cad_copper_top")) {
    ComponentLibrary::ComponentInstance instance;
    instance.id = id;
    instance.reference_designator = designator;
    instance.layer_id = layerId;
    instance.board_side = ComponentLibrary::BoardSide::TOP;
    instance.position_mm = positionMm;
    instance.definition_snapshot.footprint.body_size_mm = body;
    return instance;
}

} // namespace silkfixtures
