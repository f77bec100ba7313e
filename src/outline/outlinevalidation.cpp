/*
 * Judges edited traces without changing the layer: they replace the traces of a copied image,
 * contours are built from that copy, and the holes are then measured against the material those
 * contours enclose. Both steps derive their coordinate system from the same original layer, so
 * contours and hole centres meet in the same millimetres. Contours come first, and a failure there
 * ends the check with the builder's own message.
 */
#include "outlinevalidation.h"

#include "boardoutlinecontours.h"
#include "boardoutlinematerial.h"
#include "projectimage.h"

#include <optional>

namespace Gerber {

namespace {

BoardOutlineContours buildContours(const ProjectImage &layer, const QList<CADTrace> &traces, QString *error) {
    ProjectImage copy = layer;
    copy.setTraces(traces);
    return buildBoardOutlineContours(copy, outlineEditorCoordinateSystem(layer), error);
}

bool holesInMaterial(const ProjectImage &layer, const QList<OutlineContour> &contours,
                     const QList<MechanicalHole> &holes, QString *error) {
    if (holes.isEmpty())
        return true;
    const BoardCoordinateSystem system = outlineEditorCoordinateSystem(layer);
    const BoardOutlineMaterial material(contours);
    QString problem;
    bool passed = true;
    // Stops at the first hole that fails, so the message concerns that hole alone.
    for (const MechanicalHole &hole : holes) {
        const std::optional<QPointF> center = system.toBoard(hole.center);
        // Half the diameter is the clearance needed around the centre: a 3.2 mm hole needs 1.6 mm.
        // An unmappable centre fails too.
        if (!center || !material.checkViaInside(*center, hole.diameter_mm / 2.0, &problem)) {
            passed = false;
            break;
        }
    }
    if (passed)
        return true;
    if (error)
        *error = problem.isEmpty() ? QStringLiteral("Отверстие NPTH выходит за материал платы.") : problem;
    return false;
}

} // namespace

BoardCoordinateSystem outlineEditorCoordinateSystem(const ProjectImage &layer) {
    BoardCoordinateSystem system;
    system.imageOrigin = QPointF(0.0, 0.0);
    system.calibrationScale = layer.millimetersPerPixel();
    // The board size only has to pass validation: contours use the Y-down mapping.
    system.boardSize = QSizeF(1.0, 1.0);
    system.directionalCalibration = layer.directionalCalibrationTransform();
    return system;
}

bool checkNpthInsideMaterial(const ProjectImage &layer, const QList<CADTrace> &traces,
                             const QList<MechanicalHole> &holes, QString *error) {
    if (error)
        error->clear();
    const BoardOutlineContours contours = buildContours(layer, traces, error);
    if (!contours)
        return false;
    return holesInMaterial(layer, *contours, holes, error);
}

} // namespace Gerber
