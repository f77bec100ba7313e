#pragma once

#include "layerspatialindex.h"
#include "projectimage.h"

#include <QList>
#include <QPointF>

// Where the cursor stands relative to the VIAs already placed on a CAD layer, for the guides the VIA tool
// draws: the nearest VIAs with their distances, and the VIA whose row or column the cursor is on. Layer pixels
// throughout; a VIA's centre is its precise centre when it has one. A VIA whose centre or distance is not
// finite never takes part.

struct NearbyVia {
    int viaIndex = -1;
    QPointF center;
    double distance = 0.0;

    bool operator==(const NearbyVia &) const = default;
};

struct ViaAxisGuide {
    int viaIndex = -1;
    QPointF viaCenter;
    QPointF cursor;
    QPointF guidePoint; // the cursor moved onto the VIA's row (horizontal) or column (vertical)
    int axis = 0;       // 0 horizontal, 1 vertical
    double axisError = 0.0;
    double span = 0.0;
    double distance = 0.0;
    bool found = false;

    bool operator==(const ViaAxisGuide &) const = default;
};

// Up to `count` VIAs nearest to the point, nearest first; distances within 1e-6 of each other count as equal
// and then the lower index comes first. Empty unless the layer's kind is "CAD", the count positive and the
// point finite.
QList<NearbyVia> nearestVias(const ProjectImage *layer, const QPointF &point, int count);

// The VIA nearest to the point among those whose row or column lies within the tolerance of it; at equal
// distance (within 1e-6) the smaller axis error wins, then the lower index. Not found unless the layer's kind is
// "CAD", the point finite and the tolerance finite and not negative.
ViaAxisGuide findViaAxisGuide(const ProjectImage *layer, const QPointF &point, double tolerance);

// The same answers, searched through the layer's spatial index so that a repaint looks only at the VIAs
// around the cursor instead of the whole list.
QList<NearbyVia> nearestVias(const ProjectImage *layer, const QPointF &point, int count, LayerSpatialIndex &index);
ViaAxisGuide findViaAxisGuide(const ProjectImage *layer, const QPointF &point, double tolerance,
                              LayerSpatialIndex &index);
