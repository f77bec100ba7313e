#include "componentrastercache.h"

#include "canvasscale.h"
#include "componentpainter.h"
#include "projectimage.h"

#include <QPainter>

bool ComponentRasterCache::sameContent(const Content &a, const Content &b) {
    return a.layerId == b.layerId && a.instances.isSharedWith(b.instances) && a.editIndex == b.editIndex &&
           a.selectedIndex == b.selectedIndex && a.millimetersPerPixel == b.millimetersPerPixel &&
           a.toMillimeters == b.toMillimeters && a.highlightActive == b.highlightActive &&
           a.blinkVisible == b.blinkVisible && a.highlightedPads == b.highlightedPads &&
           a.markersEnabled == b.markersEnabled && a.connectedPads == b.connectedPads &&
           a.unconnectedPads == b.unconnectedPads && a.font == b.font;
}

void ComponentRasterCache::reset() {
    m_raster.reset();
    m_raster.cancelRendering();
    m_requested.clear();
    m_content = Content();
}

void ComponentRasterCache::setBackgroundRendering(std::function<void()> ready) {
    m_background = bool(ready);
    if (!m_background)
        reset();
    m_raster.setReadyCallback(std::move(ready));
}

bool ComponentRasterCache::paint(QPainter &painter, const ComponentScene &scene, const QRect &viewport,
                                 bool interacting, qint64 pixelBudget) {
    if (!m_background || !scene.layer || !scene.instances || scene.layer->layerKind() != QLatin1String("CAD") ||
        canvasMillimetersPerPixel(scene.layer) <= 0.0) {
        reset();
        return false;
    }
    const QString layerId = scene.layer->id();
    qsizetype pads = 0;
    for (const ComponentLibrary::ComponentInstance &instance : *scene.instances) {
        if (instance.layer_id == layerId)
            pads += instance.definition_snapshot.footprint.pads.size();
    }
    if (pads <= kForegroundPads) {
        reset();
        return false;
    }

    Content content;
    content.layerId = layerId;
    content.instances = *scene.instances;
    content.editIndex = scene.editIndex;
    content.selectedIndex = scene.selectedIndex;
    content.millimetersPerPixel = scene.layer->millimetersPerPixel();
    content.toMillimeters = scene.layer->pixelToMillimeterTransform();
    content.highlightActive = scene.marks.networkHighlightActive;
    content.highlightedPads = scene.marks.networkHighlight[HighlightFootprintPads];
    // The blink phase shows only on highlighted pads.
    content.blinkVisible = content.highlightedPads.isEmpty() || scene.marks.blinkVisible;
    content.markersEnabled = scene.marks.electricalMarkersEnabled;
    if (content.markersEnabled) {
        content.connectedPads = scene.marks.electricalMarkerSets[ConnectedFootprintPads];
        content.unconnectedPads = scene.marks.electricalMarkerSets[UnconnectedFootprintPads];
    }
    content.font = painter.font();

    const double ratio = ViewportRaster::devicePixelRatio(painter);
    if (const std::optional<quint64> tag = m_raster.adoptRendered())
        m_content = m_requested.take(*tag);
    const bool same = sameContent(content, m_content);
    if (same && m_raster.drawExactly(painter, scene.view, viewport, ratio))
        return true;
    // Until the sharp raster arrives, the one of this layer is carried along with the view.
    if (layerId == m_content.layerId)
        m_raster.drawStandIn(painter, scene.view, ratio);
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
    // The worker builds and paints from copies: the layer's and the instances' lists are shared and never written
    // through them.
    ComponentScene placed = scene;
    placed.draft = nullptr;
    const bool started =
        m_raster.renderInBackground(scene.view, viewport, ratio, pixelBudget, tag,
                                    [placed, layer = ProjectImage(*scene.layer), instances = content.instances,
                                     font = content.font](QPainter &raster, const QRect &area) mutable {
                                        placed.layer = &layer;
                                        placed.instances = &instances;
                                        raster.setFont(font);
                                        paintComponentItems(raster, buildComponentSceneItems(placed).items);
                                        // Nothing is told of the bounds: a stand-in is drawn whatever it covers.
                                        return QRectF(area).adjusted(-1.0, -1.0, 1.0, 1.0);
                                    });
    if (!started) {
        reset();
        return false;
    }
    return true;
}
