#pragma once

#include "backgroundscene.h"

#include <QPainter>
#include <QPixmap>

// The last base picture of the canvas as one device-resolution pixmap, reused while none of its inputs
// changed: cursor moves, blinking and previews repaint the widget without redrawing the large layer picture.
class CanvasBackgroundCache {
public:
    // Paints the scene, from the cache when the painter allows it (unscaled, opaque, source-over, at the
    // widget's origin, at most 64 MiB of device pixels); otherwise directly, leaving the cache empty. While the view
    // changes from one paint to the next twice in a row, the scene is painted directly too.
    void paint(QPainter &painter, const BackgroundScene &scene);
    void reset();

    const QPixmap &cachedPixmap() const { return m_pixmap; }

private:
    bool matches(const BackgroundScene &scene, qreal ratio, QPainter::RenderHints hints) const;

    // The circuit picture scaled to the widget's device size.
    QPixmap backdrop(const QPixmap &picture, const QSize &deviceSize, qreal ratio, QPainter::RenderHints hints);

    QPixmap m_pixmap;
    QPixmap m_backdrop;
    qint64 m_backdropPictureKey = 0;
    QPainter::RenderHints m_backdropHints;
    BackgroundScene m_scene;
    qreal m_devicePixelRatio = 0.0;
    QPainter::RenderHints m_renderHints;
    // The view of the last paint, and whether it differed from the one before.
    QTransform m_lastView;
    bool m_painted = false;
    bool m_viewChangedBefore = false;
};
