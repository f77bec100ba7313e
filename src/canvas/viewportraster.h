#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <QtGlobal>

#include <functional>

class QPainter;

// A picture of one pass of the canvas, rendered once into a raster of the viewport plus a margin and drawn from it
// again while the view changed no more than a pan by whole device pixels (or, while the user zooms and pans, a
// moderate uniform scale). Whether what the pass draws is still the same is the holder's business. GUI thread
// only.
class ViewportRaster {
public:
    static constexpr qint64 kMaximumPixels = 16777216;
    static constexpr int kMargin = 128;

    // The device pixel ratio the painter paints at.
    static double devicePixelRatio(const QPainter &painter);

    // Draws the held raster for `view` when it was rendered for the same viewport and pixel ratio, and `view`
    // differs from its view by a translation of whole device pixels (within 1e-7) with the raster covering the
    // viewport; or, while interacting, by a uniform scale from 0.5 to 2 without rotation (within 1e-9) with the
    // raster still covering the viewport or all content. False, having drawn nothing, otherwise. The painter's
    // transform must be the identity.
    bool drawAgain(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio,
                   bool interacting) const;

    // Renders the viewport grown by the margin into a new transparent raster, holds it and draws it. `paint` draws
    // in widget coordinates (the painter is moved and clipped to the area) and returns the widget bounds of what
    // it drew. False, dropping the raster, when the area has more than min(budget, kMaximumPixels) device pixels
    // or cannot be allocated.
    bool render(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio, qint64 pixelBudget,
                const std::function<QRectF(QPainter &raster, const QRect &area)> &paint);

    void reset() { m_image = QImage(); }
    bool isNull() const { return m_image.isNull(); }
    const QImage &image() const { return m_image; }

private:
    QImage m_image;
    QTransform m_transform;
    QRect m_renderRect;
    QRect m_viewport;
    QRectF m_contentBounds;
};
