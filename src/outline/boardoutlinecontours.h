#pragma once

#include "boardcoordinatesystem.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <optional>

class ProjectImage;

namespace Gerber {

// One closed polygon of the Board Outline, in board millimetres (Y downwards). The last point is exactly the
// first: a contour with n edges has n + 1 points, n >= 3.
struct OutlineContour {
    QString traceId;
    QList<QPointF> points;

    bool operator==(const OutlineContour &) const = default;
};

// The board material: every contour of the outline in the order of the layer's traces, present only when the
// whole outline passed every check. Material is decided by the even-odd rule over all contours.
using BoardOutlineContours = std::optional<QList<OutlineContour>>;

// Turns the closed traces of the Board Outline layer into contours; on failure the result is empty and the
// error names the first problem found.
BoardOutlineContours buildBoardOutlineContours(const ProjectImage &layer, const BoardCoordinateSystem &system,
                                               QString *error = nullptr);

// A circle (VIA copper or drilled hole, millimetres) lies in board material, at least its radius from every edge.
bool checkViaInsideBoard(const QList<OutlineContour> &contours, const QPointF &center, double radius,
                         QString *error = nullptr);

// Every centreline point lies in material and the centreline keeps at least `requiredDistance` from every edge.
bool checkTraceInsideBoard(const QList<OutlineContour> &contours, const QPolygonF &centerline, double requiredDistance,
                           QString *error = nullptr);

} // namespace Gerber
