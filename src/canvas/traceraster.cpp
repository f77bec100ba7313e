/*
 * Chooses between drawing a layer's traces from a raster rendered in the background and leaving
 * them to the caller. When the raster applies, a finished render is adopted first and the paint is
 * then handed to the held raster, along with the content that decides whether it still fits.
 */
#include "traceraster.h"

#include "canvaspaintframe.h"

#include <QPainter>

bool TraceRaster::sameContent(const Content &a, const Content &b) {
    // The trace lists match only when they share storage, which avoids comparing thousands of
    // traces; an equal list with storage of its own counts as changed.
    return a.layerId == b.layerId && a.traces.isSharedWith(b.traces) && a.color == b.color && a.opacity == b.opacity &&
           a.millimetersPerPixel == b.millimetersPerPixel && a.calibration == b.calibration &&
           a.selectedTrace == b.selectedTrace && a.cornerPreviewTrace == b.cornerPreviewTrace &&
           a.cornerPreviewPoints == b.cornerPreviewPoints && a.vertexTrace == b.vertexTrace &&
           a.dragTrace == b.dragTrace && a.dragVertex == b.dragVertex && a.highlighted == b.highlighted &&
           a.blinkVisible == b.blinkVisible && a.markersEnabled == b.markersEnabled && a.connected == b.connected;
}

void TraceRaster::setBackgroundRendering(std::function<void()> ready) {
    m_held.setBackgroundRendering(std::move(ready));
}

void TraceRaster::adoptRendered() {
    m_held.adoptRendered();
}

void TraceRaster::reset() {
    m_held.reset();
    // Empty content also lets go of the trace list the old one shared.
    m_held.content = Content();
}

bool TraceRaster::paint(QPainter &painter, const Content &content, const CanvasPaintFrame &frame, bool interacting,
                        qint64 pixelBudget,
                        const std::function<ViewportRaster::Painter(const QRect &area)> &makePaint) {
    // A layer of 1500 traces is left to the caller, one of 1501 is not.
    if (!m_held.backgroundRendering() || content.traces.size() <= kForegroundTraces) {
        reset();
        return false;
    }
    adoptRendered();
    // The area a raster of the viewport covers: the viewport grown by the raster's margin.
    const QRect area = frame.widgetRect.adjusted(-ViewportRaster::kMargin, -ViewportRaster::kMargin,
                                                 ViewportRaster::kMargin, ViewportRaster::kMargin);
    return m_held.paintInBackground(
        painter, content, sameContent, [](const Content &held) { return held.layerId; }, frame.view,
        frame.widgetRect, ViewportRaster::devicePixelRatio(painter), interacting, pixelBudget,
        [&makePaint, &area] { return makePaint(area); });
}
