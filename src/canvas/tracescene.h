#pragma once

#include "cadobjects.h"
#include "tracegeometrycache.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QTransform>

class LayerSpatialIndex;
class TracePathCache;
class TraceRenderList;
struct CanvasPaintFrame;

// What the trace pass draws of the active layer, taken from the layer and the canvas as plain values and lists
// shared with them: a copy may be read on another thread while the GUI thread goes on editing the originals (an
// edit detaches them).
struct TraceScene {
    QList<CADTrace> traces;
    TraceGeometryCache geometry; // of `traces`, brought up to date before the scene is taken
    QColor layerColor;           // the layer's colour, or (255, 220, 0) when it names none
    double opacity = 1.0;
    double millimetersPerPixel = 0.0;
    QTransform calibration; // the layer's directional calibration
    QSet<QString> highlighted;
    QSet<QString> connected; // only read with the markers on
    bool markersEnabled = false;
    bool blinkVisible = true;
    int selectedTrace = -1;
    int vertexTrace = -1; // the trace whose vertices are edited
    int dragTrace = -1;   // the vertex being dragged
    int dragVertex = -1;
    int cornerPreviewTrace = -1;
    QList<QPointF> cornerPreviewPoints;
    bool culling = true; // only traces that can reach the frame's cull rectangle

    // The bodies are filled calibrated outlines rather than stroked centre lines.
    bool outline() const { return millimetersPerPixel > 0.0 && !calibration.isIdentity(); }
};

// Appends the traces of the scene that can reach the frame's cull rectangle to the list, in list order. With an
// index, those traces are found through it (for frame.layer, whose traces the scene holds); without one, from the
// scene's geometry, which finds the same. Outline bodies come from `outlines` (validated for frame.layer by the
// caller); without it the scene must not be in outline mode.
void buildTraceRenderItems(const TraceScene &scene, const CanvasPaintFrame &frame, TraceRenderList &list,
                           LayerSpatialIndex *index, TracePathCache *outlines);
