#pragma once

#include "cadobjects.h"
#include "canvasobjectmarks.h"
#include "objectkind.h"
#include "viewportraster.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTransform>
#include <QtGlobal>

#include <functional>
#include <optional>

class LayerSpatialIndex;
class ProjectImage;
class QPainter;
struct CanvasPaintFrame;

// The pads, VIAs and NPTH holes of the active layer rendered once into a raster of the viewport plus a margin,
// and drawn from it again while neither they, their marks nor the view changed beyond a pan by whole device
// pixels (or, during zooming and panning, a moderate uniform scale). At fit a large board strokes thousands of
// outlines, far too slow for every repaint. GUI thread only.
//
// With background rendering on, a layer with many pads, VIAs and holes is rendered on the thread pool: until its
// raster arrives, the raster held for the layer is drawn carried along with the view (or nothing, without one), and
// a new view is rendered once the user stops zooming and panning.
class PadViaRasterCache {
public:
    // The most pads, VIAs and holes the GUI thread renders itself when background rendering is on.
    static constexpr qsizetype kForegroundObjects = 300;

    // Renders layers with many objects on the thread pool; `ready` is called on the GUI thread when a raster has
    // arrived (the caller then paints again). Without a callback everything is rendered on the GUI thread.
    void setBackgroundRendering(std::function<void()> ready);
    bool isRendering() const { return m_held.raster.isRendering(); }

    // Draws the layer's pads, VIAs and holes (as paintPadViaItems and paintMechanicalHoles would) and answers
    // true, or answers false, having drawn nothing, when the raster would exceed the budget: the caller paints
    // them itself. The painter's transform must be the identity.
    bool paint(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame,
               const CanvasObjectMarks &marks, LayerSpatialIndex *index, bool interacting, qint64 pixelBudget);
    void reset();

    // Rasters rendered so far.
    qint64 renderCount() const { return m_renders; }
    // The raster held for the view last drawn, and the taking of one rendered on the thread pool since (which the
    // paint does first too), so that the caller sees the raster this paint will draw.
    ViewportRaster &viewportRaster() { return m_held.raster; }
    void adoptRendered();

private:
    // What the pass draws, compared cheaply: the object lists are held, so a change of the layer's lists
    // detaches them and their data no longer match.
    struct Content {
        QString layerId;
        QList<CADPad> pads;
        QList<CADVia> vias;
        QList<MechanicalHole> holes;
        QString color;
        double opacity = 1.0;
        double millimetersPerPixel = 0.0;
        QTransform calibration;
        QTransform toMillimeters;
        QString gerberLayerType;
        std::optional<ObjectKind> selectedKind;
        int selectedIndex = -1;
        bool highlightActive = false;
        bool blinkVisible = true;
        QSet<QString> highlightedPads;
        QSet<QString> highlightedVias;
        bool markersEnabled = false;
        QSet<QString> connectedPads;
        QSet<QString> connectedVias;
        QSet<QString> unconnectedPads;
        QSet<QString> unconnectedVias;
    };
    static Content contentOf(const ProjectImage &layer, const CanvasObjectMarks &marks);
    static bool sameContent(const Content &a, const Content &b);

    HeldRaster<Content> m_held;
    qint64 m_renders = 0;
};
