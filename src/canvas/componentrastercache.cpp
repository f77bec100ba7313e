/*
 * Chooses between direct painting and a background raster for the placed components, and describes
 * what such a raster shows. The paint function first turns away scenes that need no raster and
 * drops what is held, then gathers the inputs of the picture into a Content. That value, the
 * comparison function and a factory for the raster's painter go to the held raster, whose answer
 * is passed back to the caller.
 */
#include "componentrastercache.h"

#include "canvasscale.h"
#include "componentpainter.h"
#include "projectimage.h"

#include <QPainter>

bool ComponentRasterCache::sameContent(const Content &a, const Content &b) {
    // The instance lists are compared by shared data, not element by element, so the cost doesn't
    // grow with their length. Two equal lists stored separately count as different, which costs a
    // new raster but never shows an old one.
    return a.layerId == b.layerId && a.instances.isSharedWith(b.instances) && a.editIndex == b.editIndex &&
           a.selectedIndex == b.selectedIndex && a.millimetersPerPixel == b.millimetersPerPixel &&
           a.toMillimeters == b.toMillimeters && a.highlightActive == b.highlightActive &&
           a.blinkVisible == b.blinkVisible && a.highlightedPads == b.highlightedPads &&
           a.markersEnabled == b.markersEnabled && a.connectedPads == b.connectedPads &&
           a.unconnectedPads == b.unconnectedPads && a.font == b.font;
}

void ComponentRasterCache::reset() {
    m_held.reset();
    m_held.content = Content();
}

bool ComponentRasterCache::paint(QPainter &painter, const ComponentScene &scene, const QRect &viewport,
                                 bool interacting, qint64 pixelBudget) {
    if (!m_held.backgroundRendering() || !scene.layer || !scene.instances ||
        scene.layer->layerKind() != QLatin1String("CAD") || canvasMillimetersPerPixel(scene.layer) <= 0.0) {
        reset();
        return false;
    }
    const QString layerId = scene.layer->id();
    qsizetype pads = 0;
    for (const ComponentLibrary::ComponentInstance &instance : *scene.instances) {
        if (instance.layer_id == layerId)
            pads += instance.definition_snapshot.footprint.pads.size();
    }
    // With 300 pads the caller paints directly; from 301 on the raster is used. Pads of instances
    // on other layers don't count.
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
    // While markers are off their sets stay empty here, so a change to the hidden sets leaves the
    // content equal.
    if (content.markersEnabled) {
        content.connectedPads = scene.marks.electricalMarkerSets[ConnectedFootprintPads];
        content.unconnectedPads = scene.marks.electricalMarkerSets[UnconnectedFootprintPads];
    }
    content.font = painter.font();

    const double ratio = ViewportRaster::devicePixelRatio(painter);
    m_held.adoptRendered();
    return m_held.paintInBackground(
        painter, content, sameContent, [](const Content &held) { return held.layerId; }, scene.view, viewport, ratio,
        interacting, pixelBudget,
        [&scene, &content] {
            // The worker builds and paints from copies: the layer's and the instances' lists are shared and never
            // written through them.
            ComponentScene placed = scene;
            // The draft isn't part of the content, so a raster showing it would go stale
            // unnoticed.
            placed.draft = nullptr;
            // The pointers in the copied scene still lead to the caller's objects. They are
            // redirected when the painter runs, because only then do the captured copies have
            // their final address; writing to the captured scene is what needs the lambda to be
            // mutable.
            return ViewportRaster::Painter([placed, layer = ProjectImage(*scene.layer), instances = content.instances,
                                            font = content.font](QPainter &raster, const QRect &area) mutable {
                placed.layer = &layer;
                placed.instances = &instances;
                raster.setFont(font);
                paintComponentItems(raster, buildComponentSceneItems(placed).items);
                // Nothing is told of the bounds: a stand-in is drawn whatever it covers.
                return QRectF(area).adjusted(-1.0, -1.0, 1.0, 1.0);
            });
        });
}
