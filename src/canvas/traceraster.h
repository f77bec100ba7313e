#pragma once

#include "cadobjects.h"
#include "viewportraster.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QTransform>

#include <functional>

class QPainter;
struct CanvasPaintFrame;

// The traces of a layer with many of them rendered on the thread pool into a raster of the viewport plus a margin,
// and drawn from it again while neither the traces nor what colours them nor the view changed beyond a pan by whole
// device pixels. Stroking thousands of traces a pixel or two wide takes the GUI thread longer than a frame at a
// window's size; the raster is drawn in a fraction of that. Until a raster of a new view or content arrives, the one
// held for the layer is drawn carried along with the view. GUI thread only.
class TraceRaster {
public:
    // Layers with at most this many traces are stroked by the GUI thread itself.
    static constexpr qsizetype kForegroundTraces = 1500;

    // What the trace pass draws, compared cheaply: the trace list is held, so an edit detaches it and its data no
    // longer matches.
    struct Content {
        QString layerId;
        QList<CADTrace> traces;
        QString color;
        double opacity = 1.0;
        double millimetersPerPixel = 0.0;
        QTransform calibration;
        int selectedTrace = -1;
        int cornerPreviewTrace = -1;
        QList<QPointF> cornerPreviewPoints;
        int vertexTrace = -1;
        int dragTrace = -1;
        int dragVertex = -1;
        QSet<QString> highlighted;
        bool blinkVisible = true;
        bool markersEnabled = false;
        QSet<QString> connected;
    };
    static bool sameContent(const Content &a, const Content &b);

    // Renders on the thread pool; `ready` is called on the GUI thread when a raster has arrived (the caller then
    // paints again). Without a callback the raster is off and the caller strokes the traces.
    void setBackgroundRendering(std::function<void()> ready);
    bool isRendering() const { return m_held.raster.isRendering(); }

    // Draws the traces of `content` for the frame's view from a raster and answers true; false, having drawn
    // nothing, when the caller strokes them itself (few traces, background rendering off, a raster over the budget).
    // `makePaint` gives the worker's painter, with data of its own, for the widget area a raster covers; it is
    // called only when a render starts. The painter's transform must be the identity.
    bool paint(QPainter &painter, const Content &content, const CanvasPaintFrame &frame, bool interacting,
               qint64 pixelBudget, const std::function<ViewportRaster::Painter(const QRect &area)> &makePaint);
    void reset();
    // The raster held for the view last drawn, and the taking of one rendered on the thread pool since (which the
    // paint does first too), so that the caller sees the raster this paint will draw.
    ViewportRaster &viewportRaster() { return m_held.raster; }
    void adoptRendered();

private:
    HeldRaster<Content> m_held;
};
