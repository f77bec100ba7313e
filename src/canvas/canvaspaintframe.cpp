/*
 * Answers the geometry questions of one paint, such as where the cursor lies in the layer and what
 * may be culled, and prepares colours with bounded alpha.
 */
#include "canvaspaintframe.h"

#include "canvasviewtransform.h"
#include "projectimage.h"

#include <algorithm>
#include <cmath>

QPointF CanvasPaintFrame::cursorInLayer() const {
    return canvasMapToImage(view, cursorPosition);
}

QRect CanvasPaintFrame::cullRect() const {
    return paintRect.isEmpty() ? widgetRect : paintRect.intersected(widgetRect);
}

std::optional<QRectF> CanvasPaintFrame::visibleLayerRect() const {
    bool invertible = false;
    const QTransform inverse = view.inverted(&invertible);
    // A perspective view is refused as well as a singular one; callers then get no rectangle and
    // must draw everything.
    if (!invertible || !view.isAffine())
        return std::nullopt;
    // Grown in widget pixels before mapping, so the margin is one screen pixel at whatever zoom.
    const QRectF box = inverse.mapRect(QRectF(cullRect()).adjusted(-1.0, -1.0, 1.0, 1.0));
    if (!std::isfinite(box.left()) || !std::isfinite(box.top()) || !std::isfinite(box.right()) ||
        !std::isfinite(box.bottom()))
        return std::nullopt;
    return box;
}

QColor layerPaintColor(const ProjectImage &layer) {
    const QColor color = QColor::fromString(layer.color());
    return color.isValid() ? color : QColor(255, 220, 0);
}

QColor withAlphaF(QColor color, double alpha) {
    // std::clamp would let a NaN through, so a non-finite alpha becomes 0, fully transparent.
    color.setAlphaF(float(std::clamp(std::isfinite(alpha) ? alpha : 0.0, 0.0, 1.0)));
    return color;
}

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(std::clamp(alpha, 0, 255));
    return color;
}
