/*
 * Keeps a rendered picture of a layer's pads, VIAs and holes, so that repainting an unchanged
 * layer need not build and stroke them all again. A paint takes a snapshot of what the picture
 * depends on, compares it with the one held beside the raster, then draws that raster again or
 * renders a new one. Above a set number of objects the rendering goes through a background path,
 * if one is enabled. Snapshot and raster must change together, because a matching snapshot is what
 * permits reuse.
 */
#include "padviarastercache.h"

#include "canvaspaintframe.h"
#include "padviapainter.h"
#include "projectimage.h"

#include <QPainter>

// Leaves out the view and widget size, which the raster receives separately, so panning or zooming
// does not make the content differ.
PadViaRasterCache::Content PadViaRasterCache::contentOf(const ProjectImage &layer, const CanvasObjectMarks &marks) {
    Content content;
    content.layerId = layer.id();
    // These lists are implicitly shared, so taking them copies no elements. While the snapshot
    // holds them, a write to the layer's own list detaches it, which sameContent() then sees.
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
    if (marks.selectedObjectKind == ObjectKind::Pad || marks.selectedObjectKind == ObjectKind::Via) {
        content.selectedKind = marks.selectedObjectKind;
        content.selectedIndex = marks.selectedObjectIndex;
    }
    content.highlightActive = marks.networkHighlightActive;
    content.highlightedPads = marks.networkHighlight[HighlightPads];
    content.highlightedVias = marks.networkHighlight[HighlightVias];
    // A highlight without pads or VIAs does not blink here: blinkVisible then stays true in both
    // phases, so the two snapshots match. With one highlighted pad the flag follows the phase, and
    // each flip makes the content differ.
    const bool blinks =
        marks.networkHighlightActive && !(content.highlightedPads.isEmpty() && content.highlightedVias.isEmpty());
    content.blinkVisible = !blinks || marks.blinkVisible;
    content.markersEnabled = marks.electricalMarkersEnabled;
    // With markers off the four sets stay empty, so changes to them cause no new rendering.
    if (marks.electricalMarkersEnabled) {
        content.connectedPads = marks.electricalMarkerSets[ConnectedPads];
        content.connectedVias = marks.electricalMarkerSets[ConnectedVias];
        content.unconnectedPads = marks.electricalMarkerSets[UnconnectedPads];
        content.unconnectedVias = marks.electricalMarkerSets[UnconnectedVias];
    }
    return content;
}

// The lists are compared by storage, not element by element, which keeps the test cheap on large
// layers. Equal lists in separate storage count as different, which costs a rendering but never
// shows stale objects.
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
    // A worker passes a copied layer, and the copied frame would otherwise keep the caller's layer
    // pointer.
    whole.layer = &layer;
    whole.widgetRect = area;
    whole.paintRect = area;
    const PadViaRenderItems items = buildPadViaRenderItems(layer, whole, marks, index);
    paintPadViaItems(raster, items.pads, items.vias);
    paintMechanicalHoles(raster, layer, whole);
    // Equal counts mean the builder culled nothing. Any hole rules this out, since painting holes
    // reports no bounds. With 100 pads and 98 items, an area of 800 by 600 at the origin is
    // answered as 802 by 602 from (-1, -1).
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

// Clearing the snapshot as well lets go of the layer's shared lists.
void PadViaRasterCache::reset() {
    m_held.reset();
    m_held.content = Content();
}

void PadViaRasterCache::setBackgroundRendering(std::function<void()> ready) {
    m_held.setBackgroundRendering(std::move(ready));
}

void PadViaRasterCache::adoptRendered() {
    if (m_held.adoptRendered())
        ++m_renders;
}

// Returns true when there is nothing to paint, and false if the rendering fails.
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
    // Comes before the choice of path, so a finished background raster is taken over and counted
    // either way.
    adoptRendered();
    if (m_held.backgroundRendering() &&
        content.pads.size() + content.vias.size() + content.holes.size() > kForegroundObjects)
        return m_held.paintInBackground(
            painter, content, sameContent, [](const Content &held) { return held.layerId; }, frame.view,
            frame.widgetRect, ratio, interacting, pixelBudget,
            [&layer, &frame, &marks] {
                // The worker paints from copies: the layer's lists are shared and never written through them; the
                // spatial index belongs to the GUI thread.
                return ViewportRaster::Painter(
                    [layer = ProjectImage(layer), frame, marks](QPainter &raster, const QRect &area) {
                        return paintRasterObjects(raster, area, layer, frame, marks, nullptr);
                    });
            });
    m_held.dropRendering();
    // The raster may still decline to draw for this view, in which case control falls through to a
    // new rendering.
    if (sameContent(content, m_held.content) &&
        m_held.raster.drawAgain(painter, frame.view, frame.widgetRect, ratio, interacting))
        return true;

    const bool rendered = m_held.raster.render(painter, frame.view, frame.widgetRect, ratio, pixelBudget,
                                               [&](QPainter &raster, const QRect &area) {
                                                   return paintRasterObjects(raster, area, layer, frame, marks, index);
                                               });
    if (!rendered) {
        // Without this, a later paint could match the old snapshot against a raster that the
        // failed rendering no longer vouches for.
        m_held.content = Content();
        return false;
    }
    // Stored only after success, so the snapshot describes the raster just rendered.
    m_held.content = std::move(content);
    ++m_renders;
    return true;
}
