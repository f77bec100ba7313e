#pragma once

#include "cadobjects.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

class ProjectImage;
class QPainter;

// The measurement overlay of the Board Outline editor: overall size, the straight length of each edge of the
// selected contour, the radius of a selected rounded vertex, every NPTH hole with its diameter and number, and
// the coordinates of the selected vertex or hole. Lengths are in the layer's calibrated millimetres; shapes are
// drawn in device pixels, so they keep their size at every zoom.
namespace Gerber {

struct OutlinePreviewSelection {
    int contour = -1; // out of range: none
    int vertex = -1;
    int hole = -1;
    bool holeMode = false; // the readout shows the selected hole instead of the selected vertex
    // The turn that levels the board, in the layer's axes: the overall size and the readout go along the board's
    // axes (0: the image axes).
    double boardTurnDegrees = 0.0;
};

// Paints with the painter's world transform taken as the view (scene pixels to device pixels); the viewport is
// in device pixels. The painter's state is restored on return.
void paintOutlinePreview(QPainter *painter, const QRectF &viewport, const ProjectImage &layer,
                         const QList<CADTrace> &traces, const QList<MechanicalHole> &holes, int currentContour,
                         int currentVertex, int currentHole, bool holeMode, double boardTurnDegrees = 0.0);

// The same with the view given: layer pixels to device pixels.
void paintOutlinePreview(QPainter *painter, const QTransform &view, const QRectF &viewport, const ProjectImage &layer,
                         const QList<CADTrace> &traces, const QList<MechanicalHole> &holes,
                         const OutlinePreviewSelection &selection);

// A dimension from a to b drawn at the offset, with extension lines, arrowheads and its label along it.
void drawDimension(QPainter *painter, const QPointF &a, const QPointF &b, const QPointF &offset, const QString &label,
                   const QColor &colour);
// Two legs from the tip back along the direction.
void drawArrowHead(QPainter *painter, const QPointF &tip, const QPointF &direction);
// The text on a dark box centred at the point, turned by the angle.
void drawPreviewLabel(QPainter *painter, const QPointF &center, const QString &text, const QColor &colour,
                      double angleDegrees);

// How far a vertex's corner treatment cuts into each of its edges, in millimetres: 0 for a sharp corner, the size
// of a chamfer, the tangent length of a rounding.
double cornerCutLength(const QList<OutlineControl> &controls, int vertex, const ProjectImage &layer);

} // namespace Gerber
