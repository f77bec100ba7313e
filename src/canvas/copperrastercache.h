#pragma once

#include "copperpaintscene.h"
#include "viewportraster.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QTransform>
#include <QtGlobal>

#include <functional>

class QPainter;

// The copper items of one layer rendered once into a raster of the viewport plus a margin, and drawn from it
// again while neither the items nor the view changed beyond a pan by whole device pixels (or, during zooming and
// panning, a moderate uniform scale). Drafts and previews are never part of the raster. GUI thread only.
//
// With background rendering on, a scene too large to render within a frame is rendered on the thread pool: until
// its raster arrives, the raster held for the same key is drawn carried along with the view (or nothing, without
// one), and a new view is rendered once the user stops zooming and panning.
class CopperRasterCache {
public:
    static constexpr qint64 kMaximumPixels = ViewportRaster::kMaximumPixels;
    static constexpr int kMargin = ViewportRaster::kMargin;
    // The most path elements the GUI thread renders itself when background rendering is on.
    static constexpr qsizetype kForegroundElements = 200;

    // Renders large scenes on the thread pool; `ready` is called on the GUI thread when a raster has arrived (the
    // caller then paints again). Without a callback everything is rendered on the GUI thread.
    void setBackgroundRendering(std::function<void()> ready);
    bool isRendering() const { return m_held.raster.isRendering(); }

    // Draws the scene's items and answers true, or answers false (having drawn nothing) when the caller must paint
    // them itself: no items, an item with handles, no item with a clipped stroke, or a raster over the budget. The
    // painter's transform must be the identity; `view` is the transform the items were built with.
    bool paint(QPainter &painter, const CopperPaintScene &scene, const QTransform &view, const QRect &viewport,
               const QString &key, bool interacting, qint64 pixelBudget);
    // No raster and no items; the key stays.
    void reset();

    const QImage &image() const { return m_held.raster.image(); }
    // Rasters rendered so far.
    qint64 renderCount() const { return m_renders; }
    // The raster held for the view last drawn, and the taking of one rendered on the thread pool since (which the
    // paint does first too), so that the caller sees the raster this paint will draw.
    ViewportRaster &viewportRaster() { return m_held.raster; }
    void adoptRendered();

private:
    struct Content {
        QString key;
        QList<CopperPaintItem> items;
    };
    static bool sameContent(const Content &a, const Content &b);

    HeldRaster<Content> m_held;
    qint64 m_renders = 0;
};
