#include "copperrastercache.h"

#include <QPainter>

#include <algorithm>

namespace {

qsizetype pathElements(const CopperPaintScene &scene) {
    qsizetype elements = 0;
    for (const CopperPaintItem &item : scene.items)
        elements += item.path.isEmpty() ? item.sourcePath.elementCount() : item.path.elementCount();
    return elements;
}

// Paints the items as the raster shows them and answers their widget bounds.
QRectF paintRasterItems(QPainter &raster, const CopperPaintScene &scene) {
    CopperPaintScene items = scene;
    items.hasDraft = false;
    items.hasPreview = false;
    paintCopperScene(raster, items);
    QRectF bounds;
    for (const CopperPaintItem &item : scene.items)
        bounds |= copperItemWidgetBounds(item, scene.sourceTransform);
    return bounds;
}

bool sameItems(const QList<CopperPaintItem> &a, const QList<CopperPaintItem> &b) {
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), sameCopperPaintItem);
}

} // namespace

void CopperRasterCache::reset() {
    m_raster.reset();
    m_raster.cancelRendering();
    m_requested.clear();
    m_items.clear();
}

void CopperRasterCache::setBackgroundRendering(std::function<void()> ready) {
    m_background = bool(ready);
    if (!m_background)
        reset();
    m_raster.setReadyCallback(std::move(ready));
}

bool CopperRasterCache::sameContent(const CopperPaintScene &scene, const QString &key) const {
    return key == m_key && sameItems(scene.items, m_items);
}

bool CopperRasterCache::paint(QPainter &painter, const CopperPaintScene &scene, const QTransform &view,
                              const QRect &viewport, const QString &key, bool interacting, qint64 pixelBudget) {
    const bool anyHandles = std::any_of(scene.items.cbegin(), scene.items.cend(),
                                        [](const CopperPaintItem &item) { return !item.handles.isEmpty(); });
    const bool anyClipped = std::any_of(scene.items.cbegin(), scene.items.cend(),
                                        [](const CopperPaintItem &item) { return item.clippedStroke; });
    // A large scene is rendered in the background whatever its items: drawn directly, it would hold every frame.
    const bool large =
        m_background && !scene.items.isEmpty() && !anyHandles && pathElements(scene) > kForegroundElements;
    if (scene.items.isEmpty() || anyHandles || (!anyClipped && !large)) {
        reset();
        return false;
    }
    const double ratio = ViewportRaster::devicePixelRatio(painter);
    if (const std::optional<quint64> tag = m_raster.adoptRendered()) {
        const Content content = m_requested.take(*tag);
        m_items = content.items;
        m_key = content.key;
        ++m_renders;
    }
    if (large)
        return paintInBackground(painter, scene, view, viewport, key, interacting, pixelBudget, ratio);
    m_raster.cancelRendering();
    m_requested.clear();
    if (sameContent(scene, key) && m_raster.drawAgain(painter, view, viewport, ratio, interacting))
        return true;

    // Render the items afresh into the viewport grown by the margin.
    const bool rendered =
        m_raster.render(painter, view, viewport, ratio, pixelBudget,
                        [&scene](QPainter &raster, const QRect &) { return paintRasterItems(raster, scene); });
    if (!rendered) {
        m_items.clear();
        return false;
    }
    m_items = scene.items;
    m_key = key;
    ++m_renders;
    return true;
}

bool CopperRasterCache::paintInBackground(QPainter &painter, const CopperPaintScene &scene, const QTransform &view,
                                          const QRect &viewport, const QString &key, bool interacting,
                                          qint64 pixelBudget, double ratio) {
    const bool same = sameContent(scene, key);
    if (same && m_raster.drawExactly(painter, view, viewport, ratio))
        return true;
    // Until the sharp raster arrives, the one of this layer is carried along with the view.
    if (key == m_key)
        m_raster.drawStandIn(painter, view, ratio);
    // While the user zooms or pans the stand-in serves; a render starts once the view rests, or at once for new
    // content.
    if (same && interacting)
        return true;
    bool newKey = false;
    const quint64 tag = m_requested.tagFor(
        Content{key, scene.items},
        [](const Content &a, const Content &b) { return a.key == b.key && sameItems(a.items, b.items); },
        [](const Content &content) { return content.key; }, &newKey);
    // Renders of another layer are not wanted any more.
    if (newKey)
        m_raster.cancelRendering();
    CopperPaintScene items = detachedCopperScene(scene);
    items.hasDraft = false;
    items.hasPreview = false;
    const bool started = m_raster.renderInBackground(
        view, viewport, ratio, pixelBudget, tag,
        [items = std::move(items)](QPainter &raster, const QRect &) { return paintRasterItems(raster, items); });
    if (!started) {
        reset();
        return false;
    }
    return true;
}
