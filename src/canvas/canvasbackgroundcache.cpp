#include "canvasbackgroundcache.h"

#include <QPaintDevice>

#include <cmath>

namespace {

constexpr qint64 kMaximumCacheBytes = 67108864;

} // namespace

QPixmap CanvasBackgroundCache::backdrop(const QPixmap &picture, const QSize &deviceSize, qreal ratio,
                                        QPainter::RenderHints hints) {
    if (m_backdrop.isNull() || m_backdropPictureKey != picture.cacheKey() || m_backdrop.size() != deviceSize ||
        m_backdrop.devicePixelRatio() != ratio || m_backdropHints != hints) {
        QPixmap scaled(deviceSize);
        if (scaled.isNull())
            return picture;
        scaled.setDevicePixelRatio(ratio);
        scaled.fill(Qt::transparent);
        {
            QPainter painter(&scaled);
            painter.setRenderHints(hints);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawPixmap(QRectF(QPointF(0.0, 0.0), QSizeF(deviceSize) / ratio), picture, QRectF(picture.rect()));
        }
        m_backdrop = scaled;
        m_backdropPictureKey = picture.cacheKey();
        m_backdropHints = hints;
    }
    return m_backdrop;
}

void CanvasBackgroundCache::reset() {
    m_pixmap = QPixmap();
    m_painted = false;
    m_viewChangedBefore = false;
    m_scene = BackgroundScene();
    m_devicePixelRatio = 0.0;
    m_renderHints = QPainter::RenderHints();
}

bool CanvasBackgroundCache::matches(const BackgroundScene &scene, qreal ratio, QPainter::RenderHints hints) const {
    const BackgroundScene &s = m_scene;
    return m_devicePixelRatio == ratio && m_renderHints == hints && s.rectangle == scene.rectangle &&
           s.backgroundMode == scene.backgroundMode &&
           s.backgroundPicture.cacheKey() == scene.backgroundPicture.cacheKey() &&
           s.layerPicture.cacheKey() == scene.layerPicture.cacheKey() && s.layerPictureSize == scene.layerPictureSize &&
           s.layerDetail.cacheKey() == scene.layerDetail.cacheKey() && s.layerDetailRect == scene.layerDetailRect &&
           s.overlayPixmap.cacheKey() == scene.overlayPixmap.cacheKey() &&
           s.synchronizedOverlay.cacheKey() == scene.synchronizedOverlay.cacheKey() &&
           s.viewTransform == scene.viewTransform && s.overlayTransform == scene.overlayTransform &&
           s.drawBase == scene.drawBase && s.overlayLoading == scene.overlayLoading && s.cadLayer == scene.cadLayer &&
           s.showingOriginal == scene.showingOriginal && s.fitMode == scene.fitMode;
}

void CanvasBackgroundCache::paint(QPainter &painter, const BackgroundScene &scene) {
    const QPaintDevice *device = painter.device();
    const qreal ratio = device ? device->devicePixelRatio() : 1.0;
    const QSize deviceSize(int(std::ceil(scene.rectangle.width() * ratio)),
                           int(std::ceil(scene.rectangle.height() * ratio)));
    const bool eligible = scene.rectangle.topLeft() == QPoint(0, 0) && !deviceSize.isEmpty() &&
                          qint64(deviceSize.width()) * deviceSize.height() * 4 <= kMaximumCacheBytes &&
                          painter.worldTransform().isIdentity() && painter.opacity() == 1.0 &&
                          painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!eligible) {
        reset();
        paintBackgroundScene(painter, scene);
        return;
    }

    const QPainter::RenderHints hints = painter.renderHints();
    // A paint for a new view (a wheel step, a pan) paints the scene directly: a cached picture would cost a
    // second pass and most often be replaced by the next step. It is cached once a paint comes for the same view
    // again (the view rests, the cursor moves).
    const bool moving = m_painted && scene.viewTransform != m_lastView;
    m_painted = true;
    m_lastView = scene.viewTransform;
    m_viewChangedBefore = moving;
    if (moving && (m_pixmap.isNull() || !matches(scene, ratio, hints))) {
        m_pixmap = QPixmap();
        BackgroundScene painted = scene;
        if (painted.backgroundMode != 1 && painted.backgroundMode != 2 && !painted.backgroundPicture.isNull())
            painted.backgroundPicture = backdrop(scene.backgroundPicture, deviceSize, ratio, hints);
        paintBackgroundScene(painter, painted);
        return;
    }
    if (m_pixmap.isNull() || !matches(scene, ratio, hints)) {
        QPixmap pixmap(deviceSize);
        if (pixmap.isNull()) {
            reset();
            paintBackgroundScene(painter, scene);
            return;
        }
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        {
            QPainter cachePainter(&pixmap);
            cachePainter.setRenderHints(hints);
            // The circuit picture fills the widget the same way whatever the view: scaled once per size, it is
            // only copied when the view changes.
            BackgroundScene painted = scene;
            if (painted.backgroundMode != 1 && painted.backgroundMode != 2 && !painted.backgroundPicture.isNull())
                painted.backgroundPicture = backdrop(scene.backgroundPicture, deviceSize, ratio, hints);
            paintBackgroundScene(cachePainter, painted);
        }
        m_pixmap = pixmap;
        m_scene = scene;
        m_devicePixelRatio = ratio;
        m_renderHints = hints;
    }

    painter.drawPixmap(QPointF(0.0, 0.0), m_pixmap);
    // The direct path leaves smooth transformation on after the circuit picture; so does this one.
    if (scene.backgroundMode != 1 && scene.backgroundMode != 2 && !scene.backgroundPicture.isNull())
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}
