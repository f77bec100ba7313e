#pragma once

#include "projectimage.h"
#include "vertexpick.h"

#include <QPoint>
#include <QPointF>

// Vertex picks and vertex moves of the copper areas of one CAD layer, in layer pixels. Copper voids are never
// picked or moved here.

// The outline vertex nearest the point within max(tolerance, 0.5): a vertex of the preferred area (-1 for
// none) wins outright; otherwise the areas are searched from the last to the first.
VertexPick findAreaVertexAt(const ProjectImage &layer, const QPointF &point, double tolerance,
                            int preferredAreaIndex = -1);
// Improves *pick with a vertex of one area that lies within tolerance and nearer than the pick so far.
void findAreaVertexInArea(const ProjectImage &layer, int areaIndex, const QPointF &point, double tolerance,
                          VertexPick *pick);

// Moves one outline vertex to target (inside the layer image); refused, with the layer unchanged, when the
// moved outline is not a valid area. The moved area becomes a "POLYGON".
bool moveAreaVertex(ProjectImage *layer, int areaIndex, int vertexIndex, const QPoint &target);
