#pragma once

#include "synchronizationguidemarker.h"

#include <QList>
#include <QTransform>

class ProjectImage;
class QPainter;

// The temporary synchronization guides on the active layer: a circle or rectangle of the guide's size in the
// layer's millimetres with a centre cross and its size (and caption). Nothing on a layer without a usable
// calibration, and nothing of a marker without a layer id, a finite centre or a positive size.
void drawSynchronizationGuides(QPainter &painter, const QTransform &view, const ProjectImage &layer,
                               const QList<SynchronizationGuideMarker> &markers);
