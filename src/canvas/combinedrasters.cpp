/*
 * Paints several viewport rasters into one image on a pool thread and draws that image, moved
 * along with the view, in their place. combine() gathers the placed sheets on the calling thread
 * and starts the job; finished() later takes the result into the members, from which shows() and
 * drawStandIn() read. Job holds the description of the picture under way apart from that of the
 * held one, so the old picture stays usable until the new one lands.
 */
#include "combinedrasters.h"

#include "workerguard.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

// The picture being combined: what it will show, and the future that paints it.
struct CombinedRasters::Job {
    QFutureWatcher<Combined> watcher;
    // Cleared by finished(), so a finished signal that arrives after waitForCombining() has taken
    // the result does nothing.
    bool running = false;
    QString layerId;
    QList<qint64> keys;
    QTransform view;
    QRect area;
    QRect viewport;
};

CombinedRasters::CombinedRasters() = default;

// The finished handler captures this, so it must not run once destruction has begun.
CombinedRasters::~CombinedRasters() {
    // A running combination paints copies of its own; its picture is simply not wanted any more.
    if (m_job)
        m_job->watcher.disconnect();
}

// QImage::cacheKey() stays the same for an unchanged shared copy and changes when the pixels are
// altered, so comparing keys replaces comparing pictures. Order counts: the same rasters in
// another order give a different list.
QList<qint64> CombinedRasters::keysOf(const QList<const ViewportRaster *> &rasters) {
    QList<qint64> keys;
    for (const ViewportRaster *raster : rasters) {
        if (raster && !raster->isNull())
            keys.append(raster->image().cacheKey());
    }
    return keys;
}

bool CombinedRasters::shows(const QString &layerId, const QList<const ViewportRaster *> &rasters, const QRect &viewport,
                            double ratio) const {
    // The view is not compared, because drawStandIn carries the picture from the view it was made
    // at. The cheap tests come first and the key list is built last.
    return !m_image.isNull() && m_layerId == layerId && m_viewport == viewport && m_image.devicePixelRatio() == ratio &&
           m_keys == keysOf(rasters);
}

void CombinedRasters::combine(const QString &layerId, const QList<const ViewportRaster *> &rasters,
                              const QTransform &view, const QRect &viewport, double ratio) {
    const QList<qint64> keys = keysOf(rasters);
    if (keys.size() < 2)
        return;
    if (shows(layerId, rasters, viewport, ratio))
        return;
    if (m_job && m_job->running && m_job->layerId == layerId && m_job->keys == keys && m_job->viewport == viewport)
        return;
    QList<ViewportRaster::Placed> sheets;
    for (const ViewportRaster *raster : rasters) {
        if (!raster || raster->isNull())
            continue;
        const std::optional<ViewportRaster::Placed> placed = raster->placedExactly(view, viewport, ratio);
        // One raster that cannot be placed exactly gives up the whole combination; a picture
        // lacking one pass would make that pass vanish while it stands in.
        if (!placed)
            return;
        sheets.append(*placed);
    }
    const QRect area = viewport.adjusted(-ViewportRaster::kMargin, -ViewportRaster::kMargin, ViewportRaster::kMargin,
                                         ViewportRaster::kMargin);
    // Rounded up so that a fractional ratio does not cut off the last pixel: 801 at 1.25 is
    // 1001.25 and becomes 1002.
    const QSize deviceSize(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
    // Widened to 64 bits before multiplying, as the product of two ints could overflow.
    if (deviceSize.isEmpty() || qint64(deviceSize.width()) * deviceSize.height() > ViewportRaster::kMaximumPixels)
        return;

    if (!m_job) {
        m_job = std::make_unique<Job>();
        // Connected once, when the job is created, and before setFuture, so that the end of a
        // quick job is not missed.
        QObject::connect(&m_job->watcher, &QFutureWatcher<Combined>::finished, &m_job->watcher, [this] {
            if (m_job->running)
                finished();
        });
    }
    // A combination still running is not wanted any more: its pictures are older than these. The watcher lets go
    // of its future, whose result is dropped.
    m_job->running = true;
    // These describe the picture under way and reach the members only in finished(); until then
    // the held picture keeps its own view and area.
    m_job->layerId = layerId;
    m_job->keys = keys;
    m_job->view = view;
    m_job->area = area;
    m_job->viewport = viewport;
    // On Qt's own pool, like the rasters themselves: a painter there fills on its own thread.
    m_job->watcher.setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [sheets = std::move(sheets), area, deviceSize, ratio] {
            // The last argument supplies an empty Combined, which finished() discards.
            return WorkerGuard::run(
                [&] {
                    Combined combined;
                    combined.image = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
                    if (combined.image.isNull())
                        return Combined();
                    combined.image.setDevicePixelRatio(ratio);
                    // A new QImage has uninitialised pixels, so it must be cleared before sheets
                    // are blended onto it.
                    combined.image.fill(Qt::transparent);
                    QPainter painter(&combined.image);
                    painter.translate(-QPointF(area.topLeft()));
                    const QRect whole(QPoint(0, 0), deviceSize);
                    // Sheets are painted in list order, later ones over earlier ones, and must
                    // keep that order to look like the separate rasters.
                    for (const ViewportRaster::Placed &sheet : sheets) {
                        if (sheet.occupied.isEmpty())
                            continue;
                        // occupied is in device pixels and topLeft in widget units, hence the
                        // division: at ratio 2, a sheet at (10, 10) occupied from (40, 20) is
                        // drawn at (30, 20).
                        const QPointF at = sheet.topLeft + QPointF(sheet.occupied.topLeft()) / ratio;
                        painter.drawImage(at, sheet.image, sheet.occupied);
                        // The part of the combined picture this sheet reaches, in its device pixels.
                        const QPoint device = ((at - QPointF(area.topLeft())) * ratio).toPoint();
                        combined.occupied |= QRect(device, sheet.occupied.size()) & whole;
                    }
                    return combined;
                },
                QString(), [](const QString &) { return Combined(); });
        }));
}

void CombinedRasters::finished() {
    m_job->running = false;
    QFuture<Combined> future = m_job->watcher.future();
    Combined combined = future.resultCount() > 0 ? future.takeResult() : Combined();
    // A failed combination leaves the previous picture and its description untouched.
    if (combined.image.isNull())
        return;
    m_image = std::move(combined.image);
    m_occupied = combined.occupied;
    m_layerId = m_job->layerId;
    m_keys = m_job->keys;
    m_view = m_job->view;
    m_area = m_job->area;
    m_viewport = m_job->viewport;
    ++m_combined;
}

bool CombinedRasters::drawStandIn(QPainter &painter, const QTransform &view) const {
    if (m_image.isNull() || !view.isAffine() || !m_view.isAffine())
        return false;
    bool invertible = false;
    // Qt applies the left factor first: old widget pixels go back to layer pixels, then on to the
    // new widget pixels. From an identity view to zoom 2 with pan (10, 0), the point (5, 5) moves
    // to (20, 10).
    const QTransform relative = m_view.inverted(&invertible) * view;
    if (!invertible)
        return false;
    ++m_standIns;
    // A fully transparent picture still counts as drawn, since there is nothing to show.
    if (m_occupied.isEmpty())
        return true;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Combined with the painter's own transform instead of replacing it.
    painter.setTransform(relative, true);
    painter.drawImage(QPointF(m_area.topLeft()) + QPointF(m_occupied.topLeft()) / m_image.devicePixelRatio(), m_image,
                      m_occupied);
    painter.restore();
    return true;
}

// A null image alone makes shows() and drawStandIn() refuse; the counters keep running.
void CombinedRasters::reset() {
    m_image = QImage();
    m_occupied = QRect();
    m_keys.clear();
    m_layerId.clear();
}

bool CombinedRasters::isCombining() const {
    return m_job && m_job->running;
}

void CombinedRasters::waitForCombining() {
    if (!isCombining())
        return;
    // Waiting does not deliver the finished signal, which needs the event loop, so the result is
    // taken directly.
    m_job->watcher.waitForFinished();
    finished();
}
