#pragma once

#include <QPoint>
#include <QPointF>

// (0, 0) when either coordinate is infinite or NaN; otherwise the point unchanged.
QPointF finitePointOrZero(const QPointF &point);

// Rounds halves away from zero and clamps to the 32-bit range; NaN becomes INT_MIN.
QPoint roundPointClamped(const QPointF &point);
