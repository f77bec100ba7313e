#include "padviarastercache.h"

#include "canvaspaintframe.h"
#include "padviapainter.h"
#include "projectimage.h"

#include <QPainter>

PadViaRasterCache::Content PadViaRasterCache::contentOf(const ProjectImage &layer, const CanvasObjectMarks &marks) {
    Content content;
    content.layerId = layer.id();
    content.pads = layer.pads();
    content.vias = layer.vias();
    content.holes = layer.mechanicalHoles();
    content.color = layer.color();
    content.opacity = layer.opacity();
    content.millimetersPerPixel = layer.millimetersPerPixel();
    content.calibration = layer.directionalCalibrationTransform();
    content.toMillimeters = layer.pixelToMillimeterTransform();
    content.gerberLayerType = layer.gerberLayerType();
    // Only what colours a pad or a VIA counts.
    if (marks.selectedObjectKind == 2 || marks.selectedObjectKind == 3) {
        content.selectedKind = marks.selectedObjectKind;
        content.selectedIndex = marks.selectedObjectIndex;
    }
    content.highlightActive = marks.networkHighlightActive;
    content.highlightedPads = marks.networkHighlight[HighlightPads];
    content.highlightedVias = marks.networkHighlight[HighlightVias];
    const bool blinks =
        marks.networkHighlightActive && !(content.highlightedPads.isEmpty() && content.highlightedVias.isEmpty());
    content.blinkVisible = !blinks || marks.blinkVisible;
    content.markersEnabled = marks.electricalMarkersEnabled;
    if (marks.electricalMarkersEnabled) {
        content.connectedPads = marks.electricalMarkerSets[ConnectedPads];
        content.connectedVias = marks.electricalMarkerSets[ConnectedVias];
        content.unconnectedPads = marks.electricalMarkerSets[UnconnectedPads];
        content.unconnectedVias = marks.electricalMarkerSets[UnconnectedVias];
    }
    return content;
}

bool PadViaRasterCache::sameContent(const Content &a, const Content &b) {
    return a.layerId == b.layerId && a.pads.isSharedWith(b.pads) && a.vias.isSharedWith(b.vias) &&
           a.holes.isSharedWith(b.holes) && a.color == b.color && a.opacity == b.opacity &&
           a.millimetersPerPixel == b.millimetersPerPixel && a.calibration == b.calibration &&
           a.toMillimeters == b.toMillimeters && a.gerberLayerType == b.gerberLayerType &&
           a.selectedKind == b.selectedKind && a.selectedIndex == b.selectedIndex &&
           a.highlightActive == b.highlightActive && a.blinkVisible == b.blinkVisible &&
           a.highlightedPads == b.highlightedPads && a.highlightedVias == b.highlightedVias &&
           a.markersEnabled == b.markersEnabled && a.connectedPads == b.connectedPads &&
           a.connectedVias == b.connectedVias && a.unconnectedPads == b.unconnectedPads &&
           a.unconnectedVias == b.unconnectedVias;
}

namespace {

// Paints what the raster of the area shows and answers the widget bounds of it (all content, or more than the area
// when some was left out, so that a scaled raster is shown only while it covers the viewport).
QRectF paintRasterObjects(QPainter &raster, const QRect &area, const ProjectImage &layer, const CanvasPaintFrame &frame,
                          const CanvasObjectMarks &marks, LayerSpatialIndex *index) {
    // Everything that reaches the rendered area, margin included.
    CanvasPaintFrame whole = frame;
    whole.layer = &layer;
    whole.widgetRect = area;
    whole.paintRect = area;
    const PadViaRenderItems items = buildPadViaRenderItems(layer, whole, marks, index);
    paintPadViaItems(raster, items.pads, items.vias);
    paintMechanicalHoles(raster, layer, whole);
    const bool everything = items.pads.size() == layer.pads().size() && items.vias.size() == layer.vias().size() &&
                            layer.mechanicalHoles().isEmpty();
    if (!everything)
        return QRectF(area).adjusted(-1.0, -1.0, 1.0, 1.0);
    QRectF bounds;
    for (const PadRenderItem &item : items.pads)
        bounds |= item.path.controlPointRect();
    for (const ViaRenderItem &item : items.vias)
        bounds |= item.path.controlPointRect();
    // The outline pens reach a little beyond the paths.
    return bounds.adjusted(-4.0, -4.0, 4.0, 4.0);
}

} // namespace

void PadViaRasterCache::reset() {
    m_raster.reset();
    m_raster.cancelRendering();
    m_requested.clear();
    m_content = Content();
}

void PadViaRasterCache::setBackgroundRendering(std::function<void()> ready) {
    m_background = bool(ready);
    if (!m_background)
        reset();
    m_raster.setReadyCallback(std::move(ready));
}

bool PadViaRasterCache::paint(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame,
                              const CanvasObjectMarks &marks, LayerSpatialIndex *index, bool interacting,
                              qint64 pixelBudget) {
    Content content = contentOf(layer, marks);
    if (content.pads.isEmpty() && content.vias.isEmpty() &&
        (content.holes.isEmpty() || content.gerberLayerType != QLatin1String("BOARD_OUTLINE"))) {
        reset();
        return true;
    }
    const double ratio = ViewportRaster::devicePixelRatio(painter);
    if (const std::optional<quint64> tag = m_raster.adoptRendered()) {
        m_content = m_requested.take(*tag);
        ++m_renders;
    }
    if (m_background && content.pads.size() + content.vias.size() + content.holes.size() > kForegroundObjects)
        return paintInBackground(painter, layer, frame, marks, std::move(content), interacting, pixelBudget, ratio);
    m_raster.cancelRendering();
    m_requested.clear();
    if (sameContent(content, m_content) &&
        m_raster.drawAgain(painter, frame.view, frame.widgetRect, ratio, interacting))
        return true;

    const bool rendered = m_raster.render(painter, frame.view, frame.widgetRect, ratio, pixelBudget,
                                          [&](QPainter &raster, const QRect &area) {
                                              return paintRasterObjects(raster, area, layer, frame, marks, index);
                                          });
    if (!rendered) {
        m_content = Content();
        return false;
    }
    m_content = std::move(content);
    ++m_renders;
    return true;
}

bool PadViaRasterCache::paintInBackground(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame,
                                          const CanvasObjectMarks &marks, Content content, bool interacting,
                                          qint64 pixelBudget, double ratio) {
    const bool same = sameContent(content, m_content);
    if (same && m_raster.drawExactly(painter, frame.view, frame.widgetRect, ratio))
        return true;
    // Until the sharp raster arrives, the one of this layer is carried along with the view.
    if (content.layerId == m_content.layerId)
        m_raster.drawStandIn(painter, frame.view, ratio);
    // While the user zooms or pans the stand-in serves; a render starts once the view rests, or at once for new
    // content.
    if (same && interacting)
        return true;
    bool newKey = false;
    const quint64 tag = m_requested.tagFor(
        content, sameContent, [](const Content &held) { return held.layerId; }, &newKey);
    // Renders of another layer are not wanted any more.
    if (newKey)
        m_raster.cancelRendering();
    // The worker paints from copies: the layer's lists are shared and never written through them; the spatial
    // index belongs to the GUI thread.
    const bool started =
        m_raster.renderInBackground(frame.view, frame.widgetRect, ratio, pixelBudget, tag,
                                    [layer = ProjectImage(layer), frame, marks](QPainter &raster, const QRect &area) {
                                        return paintRasterObjects(raster, area, layer, frame, marks, nullptr);
                                    });
    if (!started) {
        reset();
        return false;
    }
    return true;
}
