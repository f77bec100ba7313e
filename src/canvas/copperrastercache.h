#pragma once

#include "copperpaintscene.h"
#include "viewportraster.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QTransform>
#include <QtGlobal>

class QPainter;

// The copper items of one layer rendered once into a raster of the viewport plus a margin, and drawn from it
// again while neither the items nor the view changed beyond a pan by whole device pixels (or, during zooming and
// panning, a moderate uniform scale). Drafts and previews are never part of the raster. GUI thread only.
class CopperRasterCache {
public:
    static constexpr qint64 kMaximumPixels = ViewportRaster::kMaximumPixels;
    static constexpr int kMargin = ViewportRaster::kMargin;

    // Draws the scene's items and answers true, or answers false (having drawn nothing) when the caller must paint
    // them itself: no items, an item with handles, no item with a clipped stroke, or a raster over the budget. The
    // painter's transform must be the identity; `view` is the transform the items were built with.
    bool paint(QPainter &painter, const CopperPaintScene &scene, const QTransform &view, const QRect &viewport,
               const QString &key, bool interacting, qint64 pixelBudget);
    // No raster and no items; the key stays.
    void reset();

    const QImage &image() const { return m_raster.image(); }
    // Rasters rendered so far.
    qint64 renderCount() const { return m_renders; }

private:
    bool sameContent(const CopperPaintScene &scene, const QString &key) const;

    ViewportRaster m_raster;
    QList<CopperPaintItem> m_items;
    QString m_key;
    qint64 m_renders = 0;
};
