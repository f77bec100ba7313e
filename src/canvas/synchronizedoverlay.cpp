/*
 * Picks the group members that lie over the active layer and paints them into one transparent
 * picture of that layer's size. planSynchronizedOverlay copies what is needed out of the project
 * into a request, SynchronizedOverlayComposer starts a job with it, the job runs
 * composeSynchronizedOverlayImage, and the result goes to the stored callback. Compositions share
 * decoded photos through OverlayPictureCache, whose mutex guards its list and counters. Only the
 * request of a valid plan is filled in; that of an invalid one keeps its defaults.
 */
#include "synchronizedoverlay.h"

#include "cadproject.h"
#include "imagedecoding.h"
#include "separatedpaths.h"

#include <QMutexLocker>
#include <QPainter>

namespace {

const QString kCrop = QStringLiteral("CROP");
const QString kCad = QStringLiteral("CAD");

// Counts the decoded pixels, not the compressed file: a 4000 x 3000 photo at 4 bytes per pixel
// takes 48,000,000 bytes, so the default budget of 268,435,456 holds five of them.
qint64 pictureBytes(const QImage &image) {
    return image.isNull() ? 0 : qint64(image.sizeInBytes());
}

} // namespace

// Equal group ids alone do not show that a group exists; planSynchronizedOverlay checks that for
// the active layer before it asks.
bool isOverlaidOn(const ProjectImage &layer, const ProjectImage &active, const QSet<QString> &overlaid) {
    return layer.id() != active.id() && layer.isVisible() && layer.layerKind() == active.layerKind() &&
           overlaid.contains(layer.id()) && layer.synchronizationGroupId() == active.synchronizationGroupId();
}

bool hasOverlayableLayer(const QList<ProjectImage> &layers, const ProjectImage &active, const QSet<QString> &overlaid) {
    return std::any_of(layers.begin(), layers.end(),
                       [&](const ProjectImage &layer) { return isOverlaidOn(layer, active, overlaid); });
}

OverlayCompositionPlan planSynchronizedOverlay(const CADProject &project, const QString &activeLayerId,
                                               const QSet<QString> &overlaid, const QString &highlightedNetworkId) {
    OverlayCompositionPlan plan;
    const ProjectImage *active = project.findLayer(activeLayerId);
    if (!active || (active->layerKind() != kCrop && active->layerKind() != kCad) || !active->hasSynchronizationGroup())
        return plan;
    const QList<ProjectImage> &layers = project.layers();
    if (!hasOverlayableLayer(layers, *active, overlaid))
        return plan;
    bool invertible = false;
    const QTransform toActive = active->synchronizationTransform().inverted(&invertible);
    if (!invertible)
        return plan;
    OverlayCompositionRequest &request = plan.request;
    request.cad = active->layerKind() == kCad;
    request.active = *active;
    for (const ProjectImage &layer : layers) {
        if (!isOverlaidOn(layer, *active, overlaid))
            continue;
        request.drawn.append(layer);
        // QTransform products apply the left factor first: layer pixels go to the group's common
        // space, then into the active layer's pixels. If the layer is shifted by (30, 0) and the
        // active one by (10, 0), the layer lands at (20, 0).
        request.transforms.append(layer.synchronizationTransform() * toActive);
        // Crops get an empty highlight, so that the three lists keep the same length and one index
        // serves them all.
        request.highlights.append(request.cad ? synchronizedCadHighlight(project, highlightedNetworkId, layer)
                                              : SynchronizedCadHighlight());
    }
    // The composer draws on worker threads, several at a time, while the GUI thread paints the project: drawing a
    // path builds its drawing form inside data that copies share, so the drawn areas get paths of their own.
    separateCopperAreaPaths(request.drawn);
    plan.valid = true;
    return plan;
}

OverlayPictureCache::OverlayPictureCache(qint64 budgetBytes) : m_budget(budgetBytes) {}

QImage OverlayPictureCache::picture(const QString &layerId, const QByteArray &bytes) {
    {
        QMutexLocker lock(&m_mutex);
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const Entry &entry = m_entries.at(i);
            // Comparing addresses avoids comparing whole photos. The entry holds its own reference
            // to the bytes, so their buffer stays alive and its address cannot pass to another
            // photo.
            if (entry.layerId == layerId && entry.bytes.size() == bytes.size() &&
                entry.bytes.constData() == bytes.constData()) {
                // The move shifts the list under `entry`, so the picture is read from its new
                // place at the end.
                m_entries.move(i, m_entries.size() - 1);
                return m_entries.last().picture;
            }
        }
    }
    // Decoding runs without the lock, so that a slow photo does not hold up other threads. Two
    // threads may therefore decode the same photo at once; the later one replaces the entry of the
    // earlier.
    const QImage decoded = decodeImage(bytes);
    QMutexLocker lock(&m_mutex);
    ++m_decodes;
    // A failed or oversized picture is returned but not kept, and an older entry of the layer
    // stays. The next call decodes again.
    if (decoded.isNull() || pictureBytes(decoded) > m_budget)
        return decoded;
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).layerId == layerId) {
            m_used -= pictureBytes(m_entries.at(i).picture);
            m_entries.removeAt(i);
        }
    }
    m_entries.append(Entry{layerId, bytes, decoded});
    m_used += pictureBytes(decoded);
    // The new picture alone fits the budget and stands last, so the loop ends before reaching it.
    while (m_used > m_budget && !m_entries.isEmpty()) {
        m_used -= pictureBytes(m_entries.first().picture);
        m_entries.removeFirst();
    }
    return decoded;
}

qint64 OverlayPictureCache::usedBytes() const {
    QMutexLocker lock(&m_mutex);
    return m_used;
}

int OverlayPictureCache::decodeCount() const {
    QMutexLocker lock(&m_mutex);
    return m_decodes;
}

// The decode count goes on, and a decode running meanwhile still stores its picture afterwards.
void OverlayPictureCache::clear() {
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_used = 0;
}

QImage composeSynchronizedOverlayImage(const OverlayCompositionRequest &request, OverlayPictureCache *cache,
                                       const std::function<bool()> &stopped) {
    const ProjectImage &active = request.active;
    QSize frame(active.imageWidth(), active.imageHeight());
    // A Crop without a stored size takes the size its bytes announce, without decoding them.
    if ((frame.width() < 0 || frame.height() < 0) && !request.cad)
        frame = probeImage(active.imageData()).size;
    if (frame.width() <= 0 || frame.height() <= 0)
        return {};
    QImage target(frame, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return {};
    target.fill(Qt::transparent);
    QPainter painter(&target);
    bool drawnAny = false;
    for (qsizetype i = 0; i < request.drawn.size(); ++i) {
        if (stopped && stopped())
            return {};
        const ProjectImage &layer = request.drawn.at(i);
        QImage layerImage;
        if (request.cad) {
            layerImage =
                renderSynchronizedCadLayer(request.highlights.value(i), &active, &layer, request.transforms.at(i));
        } else {
            const QImage photo = cache ? cache->picture(layer.id(), layer.imageData()) : decodeImage(layer.imageData());
            layerImage = renderSynchronizedImageLayerDecoded(frame, photo, layer, request.transforms.at(i));
        }
        if (layerImage.isNull())
            continue;
        painter.drawImage(QPointF(0, 0), layerImage);
        drawnAny = true;
    }
    // Ended before the return, because copying a QImage that is still being painted on makes a
    // deep copy.
    painter.end();
    return drawnAny ? target : QImage();
}

// The runner is declared after both shared pointers and so is built last, when its lambdas can
// copy them. Those copies keep the cache and the callback slot alive for a job that outlives the
// composer.
SynchronizedOverlayComposer::SynchronizedOverlayComposer()
    : m_cache(std::make_shared<OverlayPictureCache>()), m_apply(std::make_shared<ApplyCallback>()),
      m_runner(
          [cache = m_cache](const OverlayCompositionRequest &request, const JobStopToken &stop) {
              return composeSynchronizedOverlayImage(request, cache.get(), [&stop] { return stop.stopRequested(); });
          },
          [apply = m_apply](JobResult<QImage> result) {
              // A composition that failed clears the overlay, as one that drew nothing.
              if (*apply)
                  (*apply)(result.value.value_or(QImage()));
          }) {}

SynchronizedOverlayComposer::~SynchronizedOverlayComposer() = default;

// The callback is replaced before the start, so that the result of this request finds its own
// callback.
void SynchronizedOverlayComposer::compose(const OverlayCompositionRequest &request, ApplyCallback apply) {
    *m_apply = std::move(apply);
    m_runner.start(request);
}

void SynchronizedOverlayComposer::invalidate() {
    m_runner.stop();
}

void SynchronizedOverlayComposer::waitForIdle() {
    m_runner.waitForFinished();
}

std::function<bool(int msecs)> SynchronizedOverlayComposer::finishedWaiter() const {
    return m_runner.finishedWaiter();
}
