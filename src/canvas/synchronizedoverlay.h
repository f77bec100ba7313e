#pragma once

#include "jobrunner.h"
#include "projectimage.h"
#include "synchronizedlayerrenderer.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class CADProject;

// The overlay of other synchronization group members over the active layer. The request is built on the GUI thread
// from copies of the records (nothing points into the project), composed on a worker, and a result is applied only
// while it is the newest request.

// Whether `layer` is painted over `active`: another visible layer of the same kind and group, chosen in `overlaid`.
bool isOverlaidOn(const ProjectImage &layer, const ProjectImage &active, const QSet<QString> &overlaid);
bool hasOverlayableLayer(const QList<ProjectImage> &layers, const ProjectImage &active, const QSet<QString> &overlaid);

// Everything one composition needs, copied: the active layer, the layers drawn over it in list order with their
// transforms into the active layer's pixels, and for CAD layers their highlight.
struct OverlayCompositionRequest {
    bool cad = false;
    ProjectImage active;
    QList<ProjectImage> drawn;
    QList<QTransform> transforms;
    QList<SynchronizedCadHighlight> highlights;
};

// The request for the active layer, or nothing (valid false) when the overlay is to be cleared: no layer active,
// a kind other than Crop and CAD, an unsynchronized or singular active layer, or nothing chosen to lay over it.
struct OverlayCompositionPlan {
    bool valid = false;
    OverlayCompositionRequest request;
};
OverlayCompositionPlan planSynchronizedOverlay(const CADProject &project, const QString &activeLayerId,
                                               const QSet<QString> &overlaid, const QString &highlightedNetworkId);

// Decoded photos of overlaid Crops, kept within a byte budget (least recently used first out). An entry is found
// again only for the very same image bytes (shared data), so a changed photo is decoded anew. Thread-safe.
class OverlayPictureCache {
public:
    explicit OverlayPictureCache(qint64 budgetBytes = qint64(256) * 1024 * 1024);
    QImage picture(const QString &layerId, const QByteArray &bytes);
    qint64 usedBytes() const;
    int decodeCount() const;
    void clear();

private:
    struct Entry {
        QString layerId;
        QByteArray bytes;
        QImage picture;
    };
    mutable QMutex m_mutex;
    QList<Entry> m_entries; // most recently used last
    qint64 m_budget = 0;
    qint64 m_used = 0;
    int m_decodes = 0;
};

// Composes the overlay; null when nothing could be drawn, the frame size is unknown or `stopped` said so (it is
// asked between layers). Runs on any thread.
QImage composeSynchronizedOverlayImage(const OverlayCompositionRequest &request, OverlayPictureCache *cache,
                                       const std::function<bool()> &stopped = {});

// Runs compositions on the worker pool; the newest request wins. `invalidate` stops the running composition and drops
// its result (a preview set meanwhile stays on the canvas), and so does the composer's destruction.
class SynchronizedOverlayComposer {
public:
    using ApplyCallback = std::function<void(const QImage &)>;
    SynchronizedOverlayComposer();
    ~SynchronizedOverlayComposer();
    SynchronizedOverlayComposer(const SynchronizedOverlayComposer &) = delete;
    SynchronizedOverlayComposer &operator=(const SynchronizedOverlayComposer &) = delete;

    void compose(const OverlayCompositionRequest &request, ApplyCallback apply);
    void invalidate();
    OverlayPictureCache &cache() { return *m_cache; }
    // Waits for the running compositions (tests).
    void waitForIdle();
    // The same wait, also once the composer is gone.
    std::function<bool(int msecs)> finishedWaiter() const;

private:
    // Shared with the running composition, which may end after the composer.
    std::shared_ptr<OverlayPictureCache> m_cache;
    // The callback of the newest request: the only one whose result is applied.
    std::shared_ptr<ApplyCallback> m_apply;
    JobRunner<OverlayCompositionRequest, QImage> m_runner;
};
