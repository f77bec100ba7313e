#include "canvasbackgroundcache.h"

#include "workerguard.h"

#include <QFutureWatcher>
#include <QPaintDevice>
#include <QRegion>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

constexpr qint64 kMaximumCacheBytes = 67108864;

// The cache's picture of a scene: a transparent picture of the device size with the scene painted into it.
QImage paintedScene(const BackgroundScene &scene, const QSize &deviceSize, qreal ratio, QPainter::RenderHints hints) {
    QImage image(deviceSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(hints);
    paintBackgroundScene(painter, scene);
    return image;
}

} // namespace

CanvasBackgroundCache::CanvasBackgroundCache() = default;

CanvasBackgroundCache::~CanvasBackgroundCache() {
    // A running render paints copies of its own; its picture is simply not wanted any more.
    if (m_watcher)
        m_watcher->disconnect();
}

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

BackgroundScene CanvasBackgroundCache::withBackdrop(const BackgroundScene &scene, const QSize &deviceSize, qreal ratio,
                                                    QPainter::RenderHints hints) {
    // The circuit picture fills the widget the same way whatever the view: scaled once per size, it is only
    // copied when the view changes.
    BackgroundScene painted = scene;
    if (painted.backgroundMode != 1 && painted.backgroundMode != 2 && !painted.backgroundPicture.isNull())
        painted.backgroundPicture = backdrop(scene.backgroundPicture, deviceSize, ratio, hints);
    return painted;
}

void CanvasBackgroundCache::reset() {
    m_pixmap = QPixmap();
    m_exact = false;
    m_standIn = false;
    m_spare = QPixmap();
    m_paintedOnce = false;
    m_last = Painted();
    m_viewChangedBefore = false;
    m_painted = Painted();
    // Renders of the scene before are not wanted any more.
    ++m_generation;
    m_waiting.reset();
    m_arrivedScene.reset();
    m_arrived = QImage();
}

bool CanvasBackgroundCache::matches(const Painted &painted, const BackgroundScene &scene, qreal ratio,
                                    QPainter::RenderHints hints) {
    return matchesBesidesView(painted, scene, ratio, hints) && painted.scene.viewTransform == scene.viewTransform &&
           painted.scene.grid == scene.grid;
}

bool CanvasBackgroundCache::matchesBesidesView(const Painted &painted, const BackgroundScene &scene, qreal ratio,
                                               QPainter::RenderHints hints) {
    const BackgroundScene &s = painted.scene;
    return canCarry(painted, scene, ratio, hints) && s.layerDetail.cacheKey() == scene.layerDetail.cacheKey() &&
           s.layerDetailRect == scene.layerDetailRect;
}

bool CanvasBackgroundCache::canCarry(const Painted &painted, const BackgroundScene &scene, qreal ratio,
                                     QPainter::RenderHints hints) {
    const BackgroundScene &s = painted.scene;
    return painted.ratio == ratio && painted.hints == hints && s.rectangle == scene.rectangle &&
           s.backgroundMode == scene.backgroundMode &&
           s.backgroundPicture.cacheKey() == scene.backgroundPicture.cacheKey() &&
           s.layerPicture.cacheKey() == scene.layerPicture.cacheKey() && s.layerPictureSize == scene.layerPictureSize &&
           s.overlayPixmap.cacheKey() == scene.overlayPixmap.cacheKey() &&
           s.synchronizedOverlay.cacheKey() == scene.synchronizedOverlay.cacheKey() &&
           s.overlayTransform == scene.overlayTransform && s.grid.has_value() == scene.grid.has_value() &&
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
    // A picture rendered on the thread pool for this scene takes the place of the cached one.
    if (m_arrivedScene && (m_pixmap.isNull() || !m_exact || !matches(m_painted, scene, ratio, hints)) &&
        matches(*m_arrivedScene, scene, ratio, hints)) {
        // Taken as it is: converting the opaque picture to a format without alpha would cost a pass over it here,
        // and it blits the same.
        m_pixmap = QPixmap::fromImage(std::move(m_arrived), Qt::NoOpaqueDetection);
        m_exact = true;
        m_painted = std::move(*m_arrivedScene);
    }
    m_arrivedScene.reset();
    m_arrived = QImage();

    // A paint for a new view (a wheel step, a pan) paints the scene directly: a cached picture would cost a
    // second pass and most often be replaced by the next step. It is cached once a paint comes for the same view
    // again (the view rests, the cursor moves). Only a new view over the same scene counts: a scene shown anew
    // (another layer, another picture) is not moving, whatever its view.
    const bool shownAnew = !m_paintedOnce || !canCarry(m_last, scene, ratio, hints);
    const bool moving = !shownAnew && scene.viewTransform != m_last.scene.viewTransform;
    m_paintedOnce = true;
    m_last = Painted{scene, ratio, hints};
    m_viewChangedBefore = moving;
    const bool cached = !m_pixmap.isNull() && m_exact && matches(m_painted, scene, ratio, hints);
    // A scene shown anew with no picture of it to carry is painted here into the picture held for it: the paints
    // that follow at once (the rasters of a layer just shown arrive one by one, each asking for one) are then blits,
    // where each would paint the whole layer again until the pool's copy arrived. At rest after a change of view,
    // the pool paints the picture as before.
    const bool carriable = m_background && !m_pixmap.isNull() && canCarry(m_painted, scene, ratio, hints);
    if (!cached && (moving || (m_background && (carriable || !shownAnew)))) {
        const BackgroundScene painted = withBackdrop(scene, deviceSize, ratio, hints);
        // A picture of the same scene under another view (or without the sharper detail that has arrived since)
        // stands in for the new one, so that neither a view that changes nor the wait for its sharp picture paints
        // the whole layer again.
        const bool carried = carriable && paintCarried(painter, painted, scene, deviceSize, ratio, hints);
        if (!carried) {
            m_pixmap = QPixmap();
            m_exact = false;
            m_standIn = false;
            paintBackgroundScene(painter, painted);
        }
        // At rest, the picture to reuse is painted on the thread pool, not by this paint.
        if (!moving)
            requestRender(Render{Painted{scene, ratio, hints}, painted, deviceSize});
        return;
    }
    if (!cached) {
        // Taken as it is, like a picture from the pool: converting it would cost a pass over it here.
        QPixmap pixmap = QPixmap::fromImage(
            paintedScene(withBackdrop(scene, deviceSize, ratio, hints), deviceSize, ratio, hints),
            m_background ? Qt::NoOpaqueDetection : Qt::AutoColor);
        if (pixmap.isNull()) {
            reset();
            paintBackgroundScene(painter, scene);
            return;
        }
        m_pixmap = pixmap;
        m_exact = true;
        m_painted = Painted{scene, ratio, hints};
        // What waits to be rendered shows an earlier scene: nobody wants it any more.
        if (m_background)
            m_waiting.reset();
    }

    m_standIn = false;
    painter.drawPixmap(QPointF(0.0, 0.0), m_pixmap);
    // The direct path leaves smooth transformation on after the circuit picture; so does this one.
    if (scene.backgroundMode != 1 && scene.backgroundMode != 2 && !scene.backgroundPicture.isNull())
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

bool CanvasBackgroundCache::paintCarried(QPainter &painter, const BackgroundScene &painted,
                                         const BackgroundScene &scene, const QSize &deviceSize, qreal ratio,
                                         QPainter::RenderHints hints) {
    const QTransform held = m_painted.scene.viewTransform;
    if (!held.isAffine() || !scene.viewTransform.isAffine())
        return false;
    bool invertible = false;
    const QTransform relative = held.inverted(&invertible) * scene.viewTransform;
    if (!invertible)
        return false;
    // The held picture shows the widget background too, fixed to the widget: only its layer part is carried, to
    // the whole pixels it still covers.
    const QRectF heldContent = backgroundContentRect(m_painted.scene) & QRectF(m_painted.scene.rectangle);
    const QRectF carried = relative.mapRect(heldContent);
    const QRect inside(QPoint(int(std::ceil(carried.left())), int(std::ceil(carried.top()))),
                       QPoint(int(std::floor(carried.right())) - 1, int(std::floor(carried.bottom())) - 1));
    const QRect content = backgroundContentRect(scene).toAlignedRect() & scene.rectangle;
    const QRegion uncovered = QRegion(content) - QRegion(inside);
    BackgroundScene background = painted;
    background.drawBase = false;
    background.cadLayer = false;
    background.grid.reset();
    // Painted rectangle by rectangle: Qt's raster engine leaves its fast paths (the grid's lines among them) under a
    // clip of several rectangles. Each rectangle draws only the grid lines that cross it, still running a few pixels
    // past its edges so that their ends fall outside it: the whole grid drawn for each rectangle and clipped away
    // but for it took about a third of the time of the ring a wheel step leaves.
    auto paintClipped = [](QPainter &target, const QRegion &region, const BackgroundScene &shown) {
        constexpr double kLineEnds = 4.0;
        BackgroundScene clipped = shown;
        for (const QRect &part : region) {
            if (shown.grid)
                clipped.grid->clip =
                    shown.grid->clip & QRectF(part).adjusted(-kLineEnds, -kLineEnds, kLineEnds, kLineEnds);
            target.save();
            target.setClipRect(part, Qt::IntersectClip);
            paintBackgroundScene(target, clipped);
            target.restore();
        }
    };
    auto paintStandIn = [&](QPainter &target) {
        paintClipped(target, QRegion(scene.rectangle) - QRegion(inside), background);
        if (!inside.isEmpty()) {
            target.save();
            target.setClipRect(inside, Qt::IntersectClip);
            target.setRenderHint(QPainter::SmoothPixmapTransform, true);
            target.setTransform(relative, true);
            target.drawPixmap(QPointF(0.0, 0.0), m_pixmap);
            target.restore();
        }
        // What the carried picture leaves out of the layer is painted as it is.
        paintClipped(target, uncovered, painted);
    };
    qint64 uncoveredPixels = 0;
    for (const QRect &part : uncovered)
        uncoveredPixels += qint64(part.width()) * part.height();
    // While the held picture still covers most of the layer it is carried onto the painter as it is; past that
    // (a long pan, zooming out) the stand-in becomes the held picture, so that each next one paints only what the
    // last step uncovered.
    if (uncoveredPixels * 4 <= qint64(content.width()) * content.height()) {
        paintStandIn(painter);
        m_standIn = true;
        return true;
    }
    QPixmap target =
        m_spare.isNull() || m_spare.size() != deviceSize || !m_spare.isDetached() ? QPixmap(deviceSize) : m_spare;
    m_spare = QPixmap();
    if (target.isNull())
        return false;
    target.setDevicePixelRatio(ratio);
    {
        QPainter picture(&target);
        picture.setRenderHints(hints);
        paintStandIn(picture);
    }
    painter.drawPixmap(QPointF(0.0, 0.0), target);
    if (m_pixmap.isDetached())
        m_spare = std::move(m_pixmap);
    m_pixmap = std::move(target);
    m_exact = false;
    m_painted = Painted{scene, ratio, hints};
    m_standIn = true;
    return true;
}

void CanvasBackgroundCache::setBackgroundRendering(bool enabled, std::function<void()> ready) {
    m_background = enabled;
    m_ready = enabled ? std::move(ready) : nullptr;
    if (!m_background) {
        ++m_generation;
        m_waiting.reset();
    }
}

bool CanvasBackgroundCache::isRendering() const {
    return m_running || m_waiting.has_value();
}

void CanvasBackgroundCache::waitForRendering() {
    while (m_running) {
        m_watcher->waitForFinished();
        renderFinished();
    }
}

void CanvasBackgroundCache::requestRender(Render render) {
    if (m_running && m_runningGeneration == m_generation &&
        matches(m_runningScene, render.wanted.scene, render.wanted.ratio, render.wanted.hints)) {
        m_waiting.reset();
        return;
    }
    if (m_running) {
        // Only the newest waits; a running render nobody wants any more is dropped when it arrives.
        ++m_generation;
        m_waiting = std::move(render);
        return;
    }
    startRender(std::move(render));
}

void CanvasBackgroundCache::startRender(Render render) {
    if (!m_watcher) {
        m_watcher = std::make_unique<QFutureWatcher<QImage>>();
        QObject::connect(m_watcher.get(), &QFutureWatcher<QImage>::finished, m_watcher.get(), [this] {
            if (m_running)
                renderFinished();
        });
    }
    m_running = true;
    m_runningGeneration = m_generation;
    m_runningScene = render.wanted;
    // On Qt's own pool, like the canvas's other rasters: a painter on a thread of that pool fills on that thread.
    m_watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [render = std::move(render)] {
        return WorkerGuard::run(
            [&] { return paintedScene(render.painted, render.deviceSize, render.wanted.ratio, render.wanted.hints); },
            QString(), [](const QString &) { return QImage(); });
    }));
}

void CanvasBackgroundCache::renderFinished() {
    m_running = false;
    // Taken out of the future, so that nothing else shares the picture and the pixmap made of it needs no copy.
    QFuture<QImage> future = m_watcher->future();
    QImage image = future.resultCount() > 0 ? future.takeResult() : QImage();
    const bool wanted = m_runningGeneration == m_generation && !image.isNull() && m_background;
    if (wanted) {
        m_arrivedScene = m_runningScene;
        m_arrived = std::move(image);
    }
    if (m_waiting) {
        Render next = std::move(*m_waiting);
        m_waiting.reset();
        startRender(std::move(next));
    }
    // The held picture stood in for this one: the sharp one is to be shown.
    if (wanted && m_ready && m_standIn)
        m_ready();
}
