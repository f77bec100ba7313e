#pragma once

#include "projectimage.h"

#include <QList>
#include <QPointF>
#include <QString>

// The non-plated holes of a board as one copper layer sees them. A plane keeps its clearance around each: the
// drill goes through whatever copper lies there, and a hole through a plane would be plated by nothing.
struct NpthHole {
    QString layerId; // the layer that holds the hole (the Board Outline, as a rule)
    QString id;
    QPointF centerPixels;      // in the copper layer's pixels
    QPointF centerMillimeters; // in the copper layer's millimetre frame
    double radiusMillimeters = 0.0;
};

// The mechanical holes of every layer of the layer's board (the same synchronization group, the layer itself
// included), in layer order and then hole order, carried into the layer through the synchronization frame as
// the manufacturing output carries them to the board. A hole whose centre or diameter is not usable, or that
// lies on a layer whose frame cannot be reached, is left out: the export refuses such a hole itself.
QList<NpthHole> npthHolesOnLayer(const ProjectImage &layer, const QList<ProjectImage> &layers);
