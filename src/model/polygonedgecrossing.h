#pragma once

#include <QPolygonF>

// True when two edges of the closed polygon that share no vertex (the closing edge counts) have a bounded
// intersection by QLineF::intersects. Candidate pairs come from a uniform grid and include every pair whose
// bounding boxes (grown by a rounding margin) meet, so the answer is that of testing every such pair.
bool polygonHasCrossingEdges(const QPolygonF &polygon);
