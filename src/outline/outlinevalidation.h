#pragma once

#include "boardcoordinatesystem.h"
#include "cadobjects.h"

#include <QList>
#include <QString>

class ProjectImage;

// Checks of an edited Board Outline in the layer's own calibrated millimetres.
namespace Gerber {

// The coordinate system the outline editor checks with: built from the layer alone (identity synchronization,
// origin (0, 0), the layer's millimetres per pixel and directional calibration, a nominal board size).
BoardCoordinateSystem outlineEditorCoordinateSystem(const ProjectImage &layer);

// Whether every hole lies wholly in the board material the traces make on this layer (a radius equal to the
// distance to the nearest edge passes). The contours are built as checkOutlineTraces builds them, with its
// message when they fail, so one call also answers that check; the material is built once for all holes.
bool checkNpthInsideMaterial(const ProjectImage &layer, const QList<CADTrace> &traces,
                             const QList<MechanicalHole> &holes, QString *error = nullptr);

} // namespace Gerber
