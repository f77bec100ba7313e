#pragma once

#include "viewportraster.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QTransform>

#include <memory>

class QPainter;

// The rasters of the active layer's passes (copper, traces, pads and VIAs, components), in the order they are
// painted, combined on the thread pool into one picture of the view they were last drawn exactly at. While the view
// changes, and until the sharp rasters of a new view arrive, that one picture stands in for all of them, carried
// along with the view: one pass over the widget instead of one per raster. At rest each raster draws itself. GUI
// thread only.
class CombinedRasters {
public:
    CombinedRasters();
    ~CombinedRasters();
    CombinedRasters(const CombinedRasters &) = delete;
    CombinedRasters &operator=(const CombinedRasters &) = delete;

    // After a paint in which every raster that holds a picture drew it exactly for the view: combines them unless
    // the held picture, or the one being combined, already shows the same pictures. Fewer than two pictures are not
    // combined.
    void combine(const QString &layerId, const QList<const ViewportRaster *> &rasters, const QTransform &view,
                 const QRect &viewport, double ratio);
    // Whether the held picture shows exactly the pictures the rasters hold now, for that layer and viewport.
    bool shows(const QString &layerId, const QList<const ViewportRaster *> &rasters, const QRect &viewport,
               double ratio) const;
    // Draws the held picture carried from its view to `view`; false, having drawn nothing, when it cannot be.
    bool drawStandIn(QPainter &painter, const QTransform &view) const;
    // The view the held picture was combined at.
    const QTransform &view() const { return m_view; }
    void reset();

    bool isCombining() const;
    // Blocks until the picture being combined has arrived; for tests.
    void waitForCombining();
    // Pictures combined so far.
    qint64 combineCount() const { return m_combined; }
    // Paints it stood in for so far.
    qint64 standInCount() const { return m_standIns; }

private:
    struct Combined {
        QImage image;
        QRect occupied;
    };
    struct Job;
    static QList<qint64> keysOf(const QList<const ViewportRaster *> &rasters);
    void finished();

    QImage m_image;
    QRect m_occupied;
    QTransform m_view;
    QRect m_area;
    QRect m_viewport;
    QString m_layerId;
    QList<qint64> m_keys;
    std::unique_ptr<Job> m_job;
    qint64 m_combined = 0;
    mutable qint64 m_standIns = 0;
};
