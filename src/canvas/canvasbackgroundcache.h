#pragma once

#include "backgroundscene.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <functional>
#include <memory>
#include <optional>

template <typename T> class QFutureWatcher;

// The last base picture of the canvas as one device-resolution pixmap, reused while none of its inputs
// changed: cursor moves, blinking and previews repaint the widget without redrawing the large layer picture.
// GUI thread only.
class CanvasBackgroundCache {
public:
    CanvasBackgroundCache();
    ~CanvasBackgroundCache();
    CanvasBackgroundCache(const CanvasBackgroundCache &) = delete;
    CanvasBackgroundCache &operator=(const CanvasBackgroundCache &) = delete;

    // Paints the scene, from the cache when the painter allows it (unscaled, opaque, source-over, at the
    // widget's origin, at most 64 MiB of device pixels); otherwise directly, leaving the cache empty. A paint whose
    // view differs from the last paint's over the same scene paints it directly too, unless a held picture is
    // carried (below).
    void paint(QPainter &painter, const BackgroundScene &scene);
    void reset();

    // On, the cache for a view that paints again is painted on the thread pool. Until it arrives, and while the view
    // changes, the picture held for the same scene under an earlier view stands in, carried along with the view,
    // with only the part of the layer it does not cover painted directly (the whole scene, without such a picture);
    // `ready` is then called on the GUI thread when the sharp picture has arrived. A scene shown anew (not the last
    // paint's with another view) with no such picture is cached by the paint itself. Off (the default), the paint
    // for a view at rest builds the cache itself.
    void setBackgroundRendering(bool enabled, std::function<void()> ready = nullptr);
    bool isRendering() const;
    // Blocks until the running render (and the one waiting for it) have arrived; for tests and benchmarks.
    void waitForRendering();

    const QPixmap &cachedPixmap() const { return m_pixmap; }

private:
    // A scene as painted: what a cached picture shows.
    struct Painted {
        BackgroundScene scene;
        qreal ratio = 0.0;
        QPainter::RenderHints hints;
    };
    struct Render {
        Painted wanted;
        BackgroundScene painted; // with the circuit picture scaled to the device size
        QSize deviceSize;
    };

    static bool matches(const Painted &painted, const BackgroundScene &scene, qreal ratio, QPainter::RenderHints hints);
    // Whether the scenes differ at most in their views (and the grid that follows the view).
    static bool matchesBesidesView(const Painted &painted, const BackgroundScene &scene, qreal ratio,
                                   QPainter::RenderHints hints);
    // Whether a picture of `painted` can stand in for `scene`: they differ at most in their views and in the sharper
    // detail of the layer picture, which only sharpens what the picture shows.
    static bool canCarry(const Painted &painted, const BackgroundScene &scene, qreal ratio, QPainter::RenderHints hints);
    // Paints the held picture carried from its view to the scene's into a picture of the device size, the part of
    // the scene's content it leaves uncovered painted directly; the new picture is held in its place, not exact.
    // False, having painted nothing, when the change of view cannot be carried.
    bool paintCarried(QPainter &painter, const BackgroundScene &painted, const BackgroundScene &scene,
                      const QSize &deviceSize, qreal ratio, QPainter::RenderHints hints);
    // The scene as the cache paints it: the circuit picture scaled once to the device size.
    BackgroundScene withBackdrop(const BackgroundScene &scene, const QSize &deviceSize, qreal ratio,
                                 QPainter::RenderHints hints);
    // The circuit picture scaled to the widget's device size.
    QPixmap backdrop(const QPixmap &picture, const QSize &deviceSize, qreal ratio, QPainter::RenderHints hints);

    void requestRender(Render render);
    void startRender(Render render);
    void renderFinished();

    QPixmap m_pixmap;
    // The held picture shows m_painted exactly; else it only stands in for it (carried from an earlier view).
    bool m_exact = false;
    // The last paint showed a stand-in: the sharp picture, once it arrives, asks for a paint.
    bool m_standIn = false;
    // The picture a stand-in was painted into before, painted into again when nothing else holds it.
    QPixmap m_spare;
    QPixmap m_backdrop;
    qint64 m_backdropPictureKey = 0;
    QPainter::RenderHints m_backdropHints;
    Painted m_painted;
    // The scene of the last paint, and whether its view differed from the one before.
    Painted m_last;
    bool m_paintedOnce = false;
    bool m_viewChangedBefore = false;

    // Rendering on the thread pool: the render running, the newest one waiting for it, the last one arrived.
    bool m_background = false;
    std::unique_ptr<QFutureWatcher<QImage>> m_watcher;
    bool m_running = false;
    Painted m_runningScene;
    quint64 m_generation = 0;
    quint64 m_runningGeneration = 0;
    std::optional<Render> m_waiting;
    std::optional<Painted> m_arrivedScene;
    QImage m_arrived;
    std::function<void()> m_ready;
};
