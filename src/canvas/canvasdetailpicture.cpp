#include "canvasdetailpicture.h"

#include "imagedecoding.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// The detail reaches this far beyond the visible part on each side (as a share of the visible size), so that
// small pans stay covered; its pixel count stays below the limit.
constexpr double kMarginShare = 0.5;
constexpr qint64 kLargestDetailPixels = 4096 * 4096;

} // namespace

CanvasDetailPicture::CanvasDetailPicture() : m_watcher(std::make_unique<QFutureWatcher<QImage>>()) {
    QObject::connect(m_watcher.get(), &QFutureWatcher<QImage>::finished, m_watcher.get(), [this] { finished(); });
}

CanvasDetailPicture::~CanvasDetailPicture() {
    // A running decode holds its own copy of the bytes; its result is simply not wanted any more.
    m_watcher->disconnect();
    m_watcher->waitForFinished();
}

void CanvasDetailPicture::setSource(const QByteArray &bytes, const QSize &size, int reduction) {
    ++m_generation;
    m_bytes = reduction > 1 ? bytes : QByteArray();
    m_size = size;
    m_sourceReduction = std::max(1, reduction);
    m_pixmap = QPixmap();
    m_rect = QRect();
    m_reduction = 0;
    m_hasWaiting = false;
}

int CanvasDetailPicture::wantedReduction(double screenScale) const {
    if (m_bytes.isEmpty() || !std::isfinite(screenScale) || !(screenScale > 0.0))
        return m_sourceReduction;
    // The coarsest whole reduction that still gives at least one picture pixel per screen pixel.
    const double exact = 1.0 / screenScale;
    const int wanted = exact >= m_sourceReduction ? m_sourceReduction : std::max(1, int(std::floor(exact)));
    return std::min(wanted, m_sourceReduction);
}

void CanvasDetailPicture::request(const QRectF &visibleLayerRect, double screenScale) {
    const int wanted = wantedReduction(screenScale);
    if (wanted >= m_sourceReduction || !visibleLayerRect.isValid())
        return;
    const QRect bounds(QPoint(0, 0), m_size);
    const QRect visible = visibleLayerRect.toAlignedRect().intersected(bounds);
    if (visible.isEmpty())
        return;
    if (!m_pixmap.isNull() && m_reduction == wanted && m_rect.contains(visible))
        return;

    double share = kMarginShare;
    QRect wantedRect;
    for (;;) {
        const int dx = int(std::ceil(visible.width() * share));
        const int dy = int(std::ceil(visible.height() * share));
        wantedRect = visible.adjusted(-dx, -dy, dx, dy).intersected(bounds);
        const qint64 pixels = (qint64(wantedRect.width()) / wanted + 1) * (qint64(wantedRect.height()) / wanted + 1);
        if (pixels <= kLargestDetailPixels || share <= 0.0)
            break;
        share = share > 0.05 ? share / 2.0 : 0.0;
    }
    // Whole reduction blocks from the picture's origin, so that a detail pixel is exactly a block of the picture.
    const int left = wantedRect.left() / wanted * wanted;
    const int top = wantedRect.top() / wanted * wanted;
    wantedRect = QRect(QPoint(left, top), wantedRect.bottomRight()).intersected(bounds);
    const Request next{wantedRect, wanted};
    if (m_decoding) {
        if (m_runningGeneration == m_generation && m_running.reduction == wanted && m_running.rect.contains(visible))
            return;
        m_waiting = next;
        m_hasWaiting = true;
        return;
    }
    start(next);
}

void CanvasDetailPicture::start(const Request &request) {
    m_running = request;
    m_runningGeneration = m_generation;
    m_decoding = true;
    ++m_decodeCount;
    const QByteArray bytes = m_bytes;
    m_watcher->setFuture(QtConcurrent::run(workerPool(), [bytes, request]() -> QImage {
        return WorkerGuard::run([&] { return decodeImageRegionReduced(bytes, request.rect, request.reduction); },
                                QString(), [](const QString &) { return QImage(); });
    }));
}

void CanvasDetailPicture::finished() {
    m_decoding = false;
    const bool current = m_runningGeneration == m_generation;
    const QImage image = m_watcher->future().resultCount() > 0 ? m_watcher->result() : QImage();
    if (current && !image.isNull()) {
        m_pixmap = QPixmap::fromImage(image);
        m_rect = m_running.rect;
        m_reduction = m_running.reduction;
    }
    // A waiting request always belongs to the current picture: a new source drops it.
    if (m_hasWaiting) {
        m_hasWaiting = false;
        start(m_waiting);
    }
    if (current && !image.isNull() && m_ready)
        m_ready();
}

bool CanvasDetailPicture::isLoading() const {
    return m_decoding;
}

void CanvasDetailPicture::waitForIdle() {
    while (m_decoding || m_hasWaiting) {
        m_watcher->waitForFinished();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
