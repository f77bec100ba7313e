#pragma once

#include "cadobjects.h"
#include "componentrecords.h"
#include "layerspatialindex.h"
#include "projectimage.h"
#include "vertexpick.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTransform>

// Geometric queries over one CAD layer while the user points at things: snapping to the nearest copper object
// or to the grid, pad hits, and the trace vertex or corner under the cursor. They read the layer and never
// change it; coordinates and tolerances are in layer pixels. The queries that look at every object of a layer
// go through a LayerSpatialIndex and give exactly the result of looking at each object in list order.

struct CopperSnapOptions {
    double tolerance = 0.0; // a negative value counts as 0
    bool gridSnapping = false;
    double gridSpacing = 0.0;
    QPointF gridOrigin;
    QString excludedTraceId;  // the trace being drawn never snaps to itself
    QTransform gridTransform; // layer pixels into the frame in which the grid is square
};

enum CopperSnapKind : int {
    CopperSnapNone = 0,
    CopperSnapGrid = 1,
    CopperSnapTrace = 2,
    CopperSnapVia = 3,
    CopperSnapPad = 4,
    CopperSnapComponentPad = 5,
};

// The number of snap kinds, which sizes what is indexed by one: the last kind plus one.
inline constexpr int kCopperSnapKindCount = CopperSnapComponentPad + 1;

struct CopperSnapResult {
    QPointF point; // the input point when nothing was found
    CopperSnapKind kind = CopperSnapNone;
    QString objectId; // for a component pad the stable id of makeComponentPadId
    double distance = 0.0;

    bool operator==(const CopperSnapResult &) const = default;
};

// The copper object a point snaps to: the nearest VIA centre, pad centre or component pad centre within
// reach; only when there is none, the nearest point of a trace centre line; then the grid. Nothing snaps on a
// Board Outline layer. Proximity is measured in the frame of the layer's directional calibration, ranking by
// plain layer-pixel distance; at equal distance the object found first wins.
CopperSnapResult findCopperObjectAt(const ProjectImage &layer,
                                    const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                                    const QPointF &point, const CopperSnapOptions &options, LayerSpatialIndex &index);

// The path united with its stroke of width 2 x tolerance (round caps and joins); the path itself when it is
// empty or the tolerance is not above 0.
QPainterPath strokedHitPath(const QPainterPath &path, double tolerance);

// Inside the pad outline, or (tolerance above 0) within its stroke of width 2 x tolerance.
bool padContainsPoint(const ProjectImage &layer, const CADPad &pad, const QPointF &point, double tolerance);

// The trace vertex nearest the point within max(tolerance, 0.5): traces from the last to the first, vertices
// from the first to the last, a vertex at most as far as the best so far taking its place.
VertexPick findTraceVertexAt(const ProjectImage &layer, const QPointF &point, double tolerance,
                             LayerSpatialIndex &index);

// The internal corner of the trace's sharp polyline (its corner control points when it has any) nearest the
// point within max(tolerance, 0.5), the later one at equal distance; -1 when none.
int findTraceCornerAt(const CADTrace &trace, const QPointF &point, double tolerance);
