#include "viewportraster.h"

#include "workerguard.h"

#include <QFutureWatcher>
#include <QPaintDevice>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

bool isWholeNumber(double value) {
    return std::abs(value - std::round(value)) <= 1e-7;
}

bool sameLinearPart(const QTransform &a, const QTransform &b) {
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m21() == b.m21() && a.m22() == b.m22();
}

// The widget area a raster of the viewport covers and its size in device pixels; nothing over the budget.
struct RasterArea {
    QRect area;
    QSize deviceSize;
};

std::optional<RasterArea> rasterArea(const QRect &viewport, double ratio, qint64 pixelBudget) {
    const QRect area = viewport.adjusted(-ViewportRaster::kMargin, -ViewportRaster::kMargin, ViewportRaster::kMargin,
                                         ViewportRaster::kMargin);
    const double deviceWidth = std::ceil(area.width() * ratio);
    const double deviceHeight = std::ceil(area.height() * ratio);
    const double limit = double(std::min(pixelBudget, ViewportRaster::kMaximumPixels));
    if (!(deviceWidth > 0.0) || !(deviceHeight > 0.0) || deviceWidth * deviceHeight > limit)
        return std::nullopt;
    return RasterArea{area, QSize(int(deviceWidth), int(deviceHeight))};
}

struct Rendered {
    QImage image;
    QRectF bounds;
    QRect occupied; // device pixels of the image that are not transparent (their bounding box)
};

// The bounding box of the pixels that are not fully transparent; empty when all are.
QRect occupiedPixels(const QImage &image) {
    const int width = image.width();
    auto rowIsEmpty = [&](int y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        return std::all_of(row, row + width, [](QRgb pixel) { return pixel == 0; });
    };
    int top = 0;
    int bottom = image.height() - 1;
    while (top <= bottom && rowIsEmpty(top))
        ++top;
    while (bottom > top && rowIsEmpty(bottom))
        --bottom;
    if (top > bottom)
        return QRect();
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < left; ++x) {
            if (row[x] != 0) {
                left = x;
                break;
            }
        }
        for (int x = width - 1; x > right; --x) {
            if (row[x] != 0) {
                right = x;
                break;
            }
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A new transparent raster of the area with what `paint` draws; a null image when it cannot be allocated.
Rendered renderRaster(const RasterArea &area, double ratio, const ViewportRaster::Painter &paint) {
    QImage image(area.deviceSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QRectF bounds;
    {
        QPainter raster(&image);
        raster.translate(-QPointF(area.area.topLeft()));
        raster.setClipRect(area.area);
        bounds = paint(raster, area.area);
    }
    const QRect occupied = occupiedPixels(image);
    return {image, bounds, occupied};
}

} // namespace

// The background renders of one raster: the one running, the newest waiting for it, and the last one rendered and
// not yet adopted. A generation counter drops results nobody wants any more.
struct ViewportRaster::Background {
    struct Job {
        QTransform view;
        QRect viewport;
        RasterArea area;
        double ratio = 1.0;
        quint64 tag = 0;
        Painter paint;

        bool sameRequest(const Job &other) const {
            return tag == other.tag && view == other.view && viewport == other.viewport && ratio == other.ratio;
        }
    };

    QFutureWatcher<Rendered> watcher;
    bool running = false;
    Job runningJob;
    quint64 runningGeneration = 0;
    std::optional<Job> waiting;
    std::optional<Job> done;
    Rendered doneRaster;
    quint64 generation = 0;

    // Runs the job on Qt's own pool, not the program's: a painter on a thread of Qt's pool fills on that thread,
    // where on any other thread Qt splits each large fill over its pool and waits for the pieces, a wait per fill
    // that the GUI thread's fills then queue behind. A raster holder runs one render at a time, so the renders take
    // only a few of that pool's threads. The painter and its data go with the task.
    void start(Job job) {
        Painter paint = std::move(job.paint);
        runningJob = std::move(job);
        runningGeneration = generation;
        running = true;
        watcher.setFuture(QtConcurrent::run(
            QThreadPool::globalInstance(), [area = runningJob.area, ratio = runningJob.ratio, paint = std::move(paint)] {
                return WorkerGuard::run([&] { return renderRaster(area, ratio, paint); }, QString(),
                                        [](const QString &) { return Rendered(); });
            }));
    }
};

ViewportRaster::ViewportRaster() = default;

ViewportRaster::~ViewportRaster() {
    // A running render keeps its own data; its raster is simply not wanted any more.
    if (m_background)
        m_background->watcher.disconnect();
}

ViewportRaster::ViewportRaster(const ViewportRaster &other)
    : m_image(other.m_image), m_occupied(other.m_occupied), m_transform(other.m_transform),
      m_renderRect(other.m_renderRect), m_viewport(other.m_viewport), m_contentBounds(other.m_contentBounds) {}

ViewportRaster &ViewportRaster::operator=(const ViewportRaster &other) {
    if (this == &other)
        return *this;
    cancelRendering();
    m_image = other.m_image;
    m_occupied = other.m_occupied;
    m_transform = other.m_transform;
    m_renderRect = other.m_renderRect;
    m_viewport = other.m_viewport;
    m_contentBounds = other.m_contentBounds;
    return *this;
}

void ViewportRaster::drawOccupied(QPainter &painter, const QPointF &topLeft) const {
    // Only what holds anything: at fit a board leaves much of the raster empty.
    if (m_occupied.isEmpty() || (m_coveredKey != 0 && m_image.cacheKey() == m_coveredKey))
        return;
    painter.drawImage(topLeft + QPointF(m_occupied.topLeft()) / m_image.devicePixelRatio(), m_image, m_occupied);
}

double ViewportRaster::devicePixelRatio(const QPainter &painter) {
    const QPaintDevice *device = painter.device();
    return device && device->devicePixelRatioF() > 0.0 ? device->devicePixelRatioF() : 1.0;
}

std::optional<QPointF> ViewportRaster::exactShift(const QTransform &view, const QRect &viewport, double ratio) const {
    if (m_image.isNull() || viewport != m_viewport || m_image.devicePixelRatio() != ratio)
        return std::nullopt;
    // The view moved by whole device pixels and the raster still covers the viewport.
    const QPointF delta(view.dx() - m_transform.dx(), view.dy() - m_transform.dy());
    if (!sameLinearPart(view, m_transform) || !view.isAffine() || !m_transform.isAffine() ||
        !isWholeNumber(delta.x() * ratio) || !isWholeNumber(delta.y() * ratio) ||
        !QRectF(m_renderRect).translated(delta).contains(QRectF(viewport)))
        return std::nullopt;
    return delta;
}

bool ViewportRaster::drawExactly(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio) const {
    const std::optional<QPointF> delta = exactShift(view, viewport, ratio);
    if (!delta)
        return false;
    drawOccupied(painter, QPointF(m_renderRect.topLeft()) + *delta);
    return true;
}

std::optional<ViewportRaster::Placed> ViewportRaster::placedExactly(const QTransform &view, const QRect &viewport,
                                                                    double ratio) const {
    const std::optional<QPointF> delta = exactShift(view, viewport, ratio);
    if (!delta)
        return std::nullopt;
    return Placed{m_image, m_occupied, QPointF(m_renderRect.topLeft()) + *delta};
}

bool ViewportRaster::drawAgain(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio,
                               bool interacting) const {
    if (drawExactly(painter, view, viewport, ratio))
        return true;
    if (m_image.isNull() || viewport != m_viewport || m_image.devicePixelRatio() != ratio)
        return false;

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
    drawOccupied(painter, QPointF(m_renderRect.topLeft()));
    painter.restore();
    return true;
}

bool ViewportRaster::drawStandIn(QPainter &painter, const QTransform &view, double ratio) const {
    if (m_image.isNull() || m_image.devicePixelRatio() != ratio || !view.isAffine() || !m_transform.isAffine())
        return false;
    bool invertible = false;
    const QTransform relative = m_transform.inverted(&invertible) * view;
    if (!invertible)
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setTransform(relative, true);
    drawOccupied(painter, QPointF(m_renderRect.topLeft()));
    painter.restore();
    return true;
}

bool ViewportRaster::render(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio,
                            qint64 pixelBudget, const Painter &paint) {
    const std::optional<RasterArea> area = rasterArea(viewport, ratio, pixelBudget);
    if (!area) {
        reset();
        return false;
    }
    const Rendered rendered = renderRaster(*area, ratio, paint);
    if (rendered.image.isNull()) {
        reset();
        return false;
    }
    m_image = rendered.image;
    m_occupied = rendered.occupied;
    m_transform = view;
    m_contentBounds = rendered.bounds;
    m_renderRect = area->area;
    m_viewport = viewport;
    drawOccupied(painter, QPointF(area->area.topLeft()));
    return true;
}

bool ViewportRaster::renderInBackground(const QTransform &view, const QRect &viewport, double ratio, qint64 pixelBudget,
                                        quint64 tag, const std::function<Painter()> &makePaint) {
    const std::optional<RasterArea> area = rasterArea(viewport, ratio, pixelBudget);
    if (!area)
        return false;
    if (!m_background) {
        m_background = std::make_unique<Background>();
        QObject::connect(&m_background->watcher, &QFutureWatcher<Rendered>::finished, &m_background->watcher, [this] {
            Background &background = *m_background;
            background.running = false;
            const QFuture<Rendered> future = background.watcher.future();
            Rendered rendered = future.resultCount() > 0 ? future.result() : Rendered();
            const bool wanted = background.runningGeneration == background.generation && !rendered.image.isNull();
            if (wanted) {
                background.done = background.runningJob;
                background.doneRaster = std::move(rendered);
            }
            if (background.waiting) {
                Background::Job next = std::move(*background.waiting);
                background.waiting.reset();
                background.start(std::move(next));
            }
            if (wanted && m_ready)
                m_ready();
        });
    }
    Background &background = *m_background;
    Background::Job job{view, viewport, *area, ratio, tag, Painter()};
    if (background.running && background.runningGeneration == background.generation &&
        background.runningJob.sameRequest(job)) {
        background.waiting.reset();
        return true;
    }
    // The same request waiting, or rendered and not adopted yet, needs nothing more.
    if ((background.waiting && background.waiting->sameRequest(job)) ||
        (!background.running && background.done && background.done->sameRequest(job)))
        return true;
    job.paint = makePaint();
    // A render nobody wants any more is not waited for.
    if (background.running && background.runningGeneration == background.generation) {
        background.waiting = std::move(job);
        return true;
    }
    background.start(std::move(job));
    return true;
}

std::optional<quint64> ViewportRaster::adoptRendered() {
    if (m_holdArrivals || !m_background || !m_background->done)
        return std::nullopt;
    Background &background = *m_background;
    const Background::Job job = *background.done;
    background.done.reset();
    m_image = std::move(background.doneRaster.image);
    m_occupied = background.doneRaster.occupied;
    m_contentBounds = background.doneRaster.bounds;
    background.doneRaster = Rendered();
    m_transform = job.view;
    m_renderRect = job.area.area;
    m_viewport = job.viewport;
    return job.tag;
}

bool ViewportRaster::isRendering() const {
    return m_background && (m_background->running || m_background->waiting);
}

void ViewportRaster::cancelRendering() {
    if (!m_background)
        return;
    ++m_background->generation;
    m_background->waiting.reset();
    m_background->done.reset();
    m_background->doneRaster = Rendered();
}

void ViewportRaster::setReadyCallback(std::function<void()> ready) {
    m_ready = std::move(ready);
}
