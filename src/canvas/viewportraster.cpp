#include "viewportraster.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

bool isWholeNumber(double value) {
    return std::abs(value - std::round(value)) <= 1e-7;
}

bool sameLinearPart(const QTransform &a, const QTransform &b) {
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m21() == b.m21() && a.m22() == b.m22();
}

} // namespace

double ViewportRaster::devicePixelRatio(const QPainter &painter) {
    const QPaintDevice *device = painter.device();
    return device && device->devicePixelRatioF() > 0.0 ? device->devicePixelRatioF() : 1.0;
}

bool ViewportRaster::drawAgain(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio,
                               bool interacting) const {
    if (m_image.isNull() || viewport != m_viewport || m_image.devicePixelRatio() != ratio)
        return false;

    // Exact reuse: the view moved by whole device pixels and the raster still covers the viewport.
    const QPointF delta(view.dx() - m_transform.dx(), view.dy() - m_transform.dy());
    if (sameLinearPart(view, m_transform) && view.isAffine() && m_transform.isAffine() &&
        isWholeNumber(delta.x() * ratio) && isWholeNumber(delta.y() * ratio) &&
        QRectF(m_renderRect).translated(delta).contains(QRectF(viewport))) {
        painter.drawImage(QPointF(m_renderRect.topLeft()) + delta, m_image);
        return true;
    }

    // Scaled reuse while the user zooms or pans: a uniform scale between half and double, no rotation.
    if (!interacting || !view.isAffine())
        return false;
    bool invertible = false;
    const QTransform relative = m_transform.inverted(&invertible) * view;
    if (!invertible || std::abs(relative.m12()) >= 1e-9 || std::abs(relative.m21()) >= 1e-9 ||
        std::abs(relative.m11() - relative.m22()) >= 1e-9 || relative.m11() < 0.5 || relative.m11() > 2.0 ||
        !(relative.mapRect(QRectF(m_renderRect)).contains(QRectF(viewport)) ||
          QRectF(m_renderRect).contains(m_contentBounds)))
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setTransform(relative, true);
    painter.drawImage(QPointF(m_renderRect.topLeft()), m_image);
    painter.restore();
    return true;
}

bool ViewportRaster::render(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio,
                            qint64 pixelBudget, const std::function<QRectF(QPainter &, const QRect &)> &paint) {
    const QRect area = viewport.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    const double deviceWidth = std::ceil(area.width() * ratio);
    const double deviceHeight = std::ceil(area.height() * ratio);
    const double limit = double(std::min(pixelBudget, kMaximumPixels));
    if (!(deviceWidth > 0.0) || !(deviceHeight > 0.0) || deviceWidth * deviceHeight > limit) {
        reset();
        return false;
    }
    QImage image(int(deviceWidth), int(deviceHeight), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        reset();
        return false;
    }
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QRectF bounds;
    {
        QPainter raster(&image);
        raster.translate(-QPointF(area.topLeft()));
        raster.setClipRect(area);
        bounds = paint(raster, area);
    }
    m_image = image;
    m_transform = view;
    m_contentBounds = bounds;
    m_renderRect = area;
    m_viewport = viewport;
    painter.drawImage(QPointF(area.topLeft()), m_image);
    return true;
}
