#pragma once

#include "cadobjects.h"

#include <QPointF>

class LayerSpatialIndex;
class ProjectImage;

// Where the dimension tool snaps on a layer. All in layer pixels.

// The centre of a pad rectangle, shifted by its placement offset when that is finite.
QPointF dimensionPadCentre(const CADPad &pad);
// The precise centre of a VIA when it has one, else its integer centre.
QPointF dimensionViaCentre(const CADVia &via);

// The nearest candidate within the tolerance, else the point itself. Candidates in this order, a later one at an
// equal or smaller distance replacing the best so far: VIA centres, pad centres, for every trace its vertices and
// then the nearest point of each of its segments, and the centres of the layer's detected-component frames. The
// spatial index, when given, only narrows the search: the result equals that of the plain loop.
QPointF snapDimensionPointOnLayer(const ProjectImage &layer, const QPointF &point, double tolerance,
                                  LayerSpatialIndex *index = nullptr);
