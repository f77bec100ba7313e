#pragma once

#include "dimensiontool.h"

#include <QPointF>
#include <QString>

// The edits of stored dimensions that the canvas menus call: the dimension under a point, its comment and its
// removal. They record no undo step; the caller reports the layer as modified.

// The most recently added measurement of the tool's layer whose dimension line passes within the tolerance
// (layer pixels) of the point; -1 for none, without a list or a layer.
int findMeasurementAt(const DimensionTool &tool, const QPointF &point, double tolerance);
// False without a list or with an index outside it.
bool removeMeasurement(DimensionTool &tool, int index);
// The comment trimmed, one more revision; false without a list or with an index outside it.
bool setMeasurementComment(DimensionTool &tool, int index, const QString &text);
