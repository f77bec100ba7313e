#pragma once

#include "cadobjects.h"
#include "outlinegeometry.h"
#include "projectimage.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// Small Board Outline layers for the outline tests: calibrated through the calibration line, outlines made of
// axis-aligned rectangles in layer pixels.
namespace outlinefixtures {

inline OutlineControl vertex(double x, double y, const char *style = "SHARP", double size = 0.0) {
    return OutlineControl{QPointF(x, y), QString::fromLatin1(style), size};
}

inline QList<OutlineControl> rectangle(const QRectF &rect) {
    return {vertex(rect.left(), rect.top()), vertex(rect.right(), rect.top()), vertex(rect.right(), rect.bottom()),
            vertex(rect.left(), rect.bottom())};
}

inline ProjectImage boardOutlineLayer(double mmPerPixel = 0.1, int width = 2000, int height = 1500) {
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_board_outline_1"));
    layer.setName(QStringLiteral("Board Outline"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    layer.setGerberLayerSide(QStringLiteral("BOARD"));
    layer.setImageWidth(width);
    layer.setImageHeight(height);
    layer.setCalibrationPixels(1000.0);
    layer.setCalibrationMillimeters(1000.0 * mmPerPixel);
    return layer;
}

// A finished trace with the contour's treated corners, as the editor would store it.
inline CADTrace outlineTrace(const ProjectImage &layer, const QString &id, const QList<OutlineControl> &contour) {
    CADTrace trace;
    trace.id = id;
    trace.width_mm = 0.1;
    Gerber::applyCornerStyles(layer, contour, &trace);
    return trace;
}

// A layer whose outline is the rectangle, with the cutouts inside it.
inline ProjectImage layerWithOutline(const QRectF &outer, const QList<QRectF> &cutouts = {}, double mmPerPixel = 0.1) {
    ProjectImage layer = boardOutlineLayer(mmPerPixel);
    QList<CADTrace> traces{outlineTrace(layer, QStringLiteral("board_outline_1"), rectangle(outer))};
    for (qsizetype i = 0; i < cutouts.size(); ++i)
        traces.append(outlineTrace(layer, QStringLiteral("cutout_%1").arg(i + 1), rectangle(cutouts.at(i))));
    layer.setTraces(traces);
    return layer;
}

} // namespace outlinefixtures
