#pragma once

#include "cadobjects.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class ProjectImage;

// Geometry behind the Board Outline editor: vertex lists with corner treatments, notches and freehand loops.
// Pure functions on copies; error texts are shown to the user as they are.
namespace Gerber {

// The editable vertices of a stored outline trace: its stored controls (shifted by the placement offset)
// while they still reproduce the trace, else one sharp vertex per point without the closing duplicate.
QList<OutlineControl> outlineControlsFromTrace(const ProjectImage &layer, const CADTrace &trace);

// Flattens rounded and chamfered corners into the trace's points (layer pixels, closed). On failure the trace
// is left unchanged.
bool applyCornerStyles(const ProjectImage &layer, const QList<OutlineControl> &controls, CADTrace *trace,
                       QString *error = nullptr);

// Opens an axis-aligned rectangular cutout that lies within `maximumGap` of a straight outer edge into a notch
// of that edge. Works in the units of the points.
std::optional<QList<OutlineControl>> convertCutoutToEdgeNotch(const QList<OutlineControl> &outer,
                                                              const QList<OutlineControl> &cutout, double maximumGap,
                                                              QString *error = nullptr);

// Cuts a rectangular notch into the straight outer edge nearest to `start` (within `pickTolerance`), reaching
// `innerCorner`. Works in the units of the points.
std::optional<QList<OutlineControl>> cutEdgeNotch(const QList<OutlineControl> &outer, const QPointF &start,
                                                  const QPointF &innerCorner, double pickTolerance,
                                                  QString *error = nullptr);

// Closes a freehand stroke whose last segment crosses an earlier one into a loop (not repeated at the end).
std::optional<QList<QPointF>> trimPolylineAtCrossing(const QList<QPointF> &stroke);

// Whether the traces would make a valid Board Outline on this layer, in the layer's own millimetres.
bool checkOutlineTraces(const ProjectImage &layer, const QList<CADTrace> &traces, QString *error = nullptr);

} // namespace Gerber
