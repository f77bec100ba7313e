/*
 * Decides at each paint whether a layer's copper items are drawn from a held raster, rendered
 * afresh into one, or left to the caller. Unsuitable scenes clear the cache and get false, large
 * ones go to the thread pool, and the rest are compared with the held key and items before the old
 * raster is drawn again. The raster and the content it was made from live together in m_held, so
 * whatever changes one has to keep the other in step.
 */
#include "copperrastercache.h"

#include <QPainter>

#include <algorithm>

namespace {

// An item without a widget path is counted by its source path, since that is the one painted for
// it.
qsizetype pathElements(const CopperPaintScene &scene) {
    qsizetype elements = 0;
    for (const CopperPaintItem &item : scene.items)
        elements += item.path.isEmpty() ? item.sourcePath.elementCount() : item.path.elementCount();
    return elements;
}

// Paints the items as the raster shows them and answers their widget bounds.
QRectF paintRasterItems(QPainter &raster, const CopperPaintScene &scene) {
    // The scene belongs to the caller and is const, so the draft and the preview are switched off
    // in a copy.
    CopperPaintScene items = scene;
    items.hasDraft = false;
    items.hasPreview = false;
    paintCopperScene(raster, items);
    QRectF bounds;
    // The bounds take in every item, including those the painter's clip made paintCopperScene
    // skip.
    for (const CopperPaintItem &item : scene.items)
        bounds |= copperItemWidgetBounds(item, scene.sourceTransform);
    return bounds;
}

bool sameItems(const QList<CopperPaintItem> &a, const QList<CopperPaintItem> &b) {
    // The sizes are compared first because std::equal reads as many items from b as a holds. The
    // same items in another order count as different.
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), sameCopperPaintItem);
}

} // namespace

void CopperRasterCache::reset() {
    m_held.reset();
    // An empty list cannot match later, because paint turns away scenes without items before it
    // compares.
    m_held.content.items.clear();
}

void CopperRasterCache::setBackgroundRendering(std::function<void()> ready) {
    m_held.setBackgroundRendering(std::move(ready));
}

bool CopperRasterCache::sameContent(const Content &a, const Content &b) {
    return a.key == b.key && sameItems(a.items, b.items);
}

void CopperRasterCache::adoptRendered() {
    if (m_held.adoptRendered())
        ++m_renders;
}

bool CopperRasterCache::paint(QPainter &painter, const CopperPaintScene &scene, const QTransform &view,
                              const QRect &viewport, const QString &key, bool interacting, qint64 pixelBudget) {
    const bool anyHandles = std::any_of(scene.items.cbegin(), scene.items.cend(),
                                        [](const CopperPaintItem &item) { return !item.handles.isEmpty(); });
    const bool anyClipped = std::any_of(scene.items.cbegin(), scene.items.cend(),
                                        [](const CopperPaintItem &item) { return item.clippedStroke; });
    // A large scene is rendered in the background whatever its items: drawn directly, it would hold every frame.
    const bool large = m_held.backgroundRendering() && !scene.items.isEmpty() && !anyHandles &&
                       pathElements(scene) > kForegroundElements;
    // With background rendering on, a scene of 250 elements without clipped strokes is large and
    // stays; one of exactly 200 is not large and is refused.
    if (scene.items.isEmpty() || anyHandles || (!anyClipped && !large)) {
        reset();
        return false;
    }
    const double ratio = ViewportRaster::devicePixelRatio(painter);
    // Adopting comes before the comparisons, so a raster finished since the last paint already
    // counts as the held one.
    adoptRendered();
    const Content wanted{key, scene.items};
    if (large)
        return m_held.paintInBackground(
            painter, wanted, sameContent, [](const Content &content) { return content.key; }, view, viewport, ratio,
            interacting, pixelBudget,
            [&scene] {
                // The worker paints a copy that shares no path with the scene.
                CopperPaintScene items = detachedCopperScene(scene);
                items.hasDraft = false;
                items.hasPreview = false;
                return ViewportRaster::Painter([items = std::move(items)](QPainter &raster, const QRect &) {
                    return paintRasterItems(raster, items);
                });
            });
    m_held.dropRendering();
    // The order matters: the held raster may be drawn only once its content is known to be that of
    // the scene.
    if (sameContent(wanted, m_held.content) && m_held.raster.drawAgain(painter, view, viewport, ratio, interacting))
        return true;

    // Render the items afresh into the viewport grown by the margin.
    const bool rendered =
        m_held.raster.render(painter, view, viewport, ratio, pixelBudget,
                             [&scene](QPainter &raster, const QRect &) { return paintRasterItems(raster, scene); });
    if (!rendered) {
        // Without items the held content cannot match the next scene, so the next paint tries to
        // render again.
        m_held.content.items.clear();
        return false;
    }
    m_held.content = wanted;
    ++m_renders;
    return true;
}
