#include "copperrastercache.h"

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

void CopperRasterCache::reset() {
    m_image = QImage();
    m_items.clear();
}

bool CopperRasterCache::sameContent(const CopperPaintScene &scene, const QString &key, const QRect &viewport,
                                    double ratio) const {
    if (m_image.isNull() || key != m_key || viewport != m_viewport || m_image.devicePixelRatio() != ratio ||
        scene.items.size() != m_items.size())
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
    const QPaintDevice *device = painter.device();
    const double ratio = device && device->devicePixelRatioF() > 0.0 ? device->devicePixelRatioF() : 1.0;
    const QPointF delta(view.dx() - m_transform.dx(), view.dy() - m_transform.dy());
    const bool matches = sameContent(scene, key, viewport, ratio);

    // Exact reuse: the view moved by whole device pixels and the raster still covers the viewport.
    if (matches && sameLinearPart(view, m_transform) && view.isAffine() && m_transform.isAffine() &&
        isWholeNumber(delta.x() * ratio) && isWholeNumber(delta.y() * ratio) &&
        QRectF(m_renderRect).translated(delta).contains(QRectF(viewport))) {
        painter.drawImage(QPointF(m_renderRect.topLeft()) + delta, m_image);
        return true;
    }

    // Scaled reuse while the user zooms or pans: a uniform scale between half and double, no rotation.
    if (interacting && matches && view.isAffine()) {
        bool invertible = false;
        const QTransform relative = m_transform.inverted(&invertible) * view;
        if (invertible && std::abs(relative.m12()) < 1e-9 && std::abs(relative.m21()) < 1e-9 &&
            std::abs(relative.m11() - relative.m22()) < 1e-9 && relative.m11() >= 0.5 && relative.m11() <= 2.0 &&
            (relative.mapRect(QRectF(m_renderRect)).contains(QRectF(viewport)) ||
             QRectF(m_renderRect).contains(m_contentBounds))) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.setTransform(relative, true);
            painter.drawImage(QPointF(m_renderRect.topLeft()), m_image);
            painter.restore();
            return true;
        }
    }

    // Render the items afresh into the viewport grown by the margin.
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
    {
        QPainter raster(&image);
        raster.translate(-QPointF(area.topLeft()));
        raster.setClipRect(area);
        CopperPaintScene items = scene;
        items.hasDraft = false;
        items.hasPreview = false;
        paintCopperScene(raster, items);
    }
    QRectF bounds;
    for (const CopperPaintItem &item : scene.items)
        bounds |= copperItemWidgetBounds(item, scene.sourceTransform);
    m_image = image;
    m_items = scene.items;
    m_transform = view;
    m_contentBounds = bounds;
    m_renderRect = area;
    m_viewport = viewport;
    m_key = key;
    ++m_renders;
    painter.drawImage(QPointF(area.topLeft()), m_image);
    return true;
}
