#include "copperrastercache.h"

#include <QPainter>

#include <algorithm>

void CopperRasterCache::reset() {
    m_raster.reset();
    m_items.clear();
}

bool CopperRasterCache::sameContent(const CopperPaintScene &scene, const QString &key) const {
    if (key != m_key || scene.items.size() != m_items.size())
        return false;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!sameCopperPaintItem(scene.items.at(i), m_items.at(i)))
            return false;
    }
    return true;
}

bool CopperRasterCache::paint(QPainter &painter, const CopperPaintScene &scene, const QTransform &view,
                              const QRect &viewport, const QString &key, bool interacting, qint64 pixelBudget) {
    const bool anyHandles = std::any_of(scene.items.cbegin(), scene.items.cend(),
                                        [](const CopperPaintItem &item) { return !item.handles.isEmpty(); });
    const bool anyClipped = std::any_of(scene.items.cbegin(), scene.items.cend(),
                                        [](const CopperPaintItem &item) { return item.clippedStroke; });
    if (scene.items.isEmpty() || anyHandles || !anyClipped) {
        reset();
        return false;
    }
    const double ratio = ViewportRaster::devicePixelRatio(painter);
    if (sameContent(scene, key) && m_raster.drawAgain(painter, view, viewport, ratio, interacting))
        return true;

    // Render the items afresh into the viewport grown by the margin.
    const bool rendered =
        m_raster.render(painter, view, viewport, ratio, pixelBudget, [&scene](QPainter &raster, const QRect &) {
            CopperPaintScene items = scene;
            items.hasDraft = false;
            items.hasPreview = false;
            paintCopperScene(raster, items);
            QRectF bounds;
            for (const CopperPaintItem &item : scene.items)
                bounds |= copperItemWidgetBounds(item, scene.sourceTransform);
            return bounds;
        });
    if (!rendered) {
        m_items.clear();
        return false;
    }
    m_items = scene.items;
    m_key = key;
    ++m_renders;
    return true;
}
