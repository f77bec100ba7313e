#pragma once

#include <QImage>
#include <QMap>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

// A picture of one pass of the canvas, rendered once into a raster of the viewport plus a margin and drawn from it
// again while the view changed no more than a pan by whole device pixels (or, while the user zooms and pans, a
// moderate uniform scale). Whether what the pass draws is still the same is the holder's business. GUI thread
// only.
//
// A holder may have rasters rendered on the thread pool instead (renderInBackground): the held raster is then
// drawn under the changed view as a stand-in until the sharp one arrives.
class ViewportRaster {
public:
    static constexpr qint64 kMaximumPixels = 16777216;
    static constexpr int kMargin = 128;

    // Draws in widget coordinates into a painter moved and clipped to `area`; returns the widget bounds of what it
    // drew.
    using Painter = std::function<QRectF(QPainter &raster, const QRect &area)>;

    ViewportRaster();
    ~ViewportRaster();
    // A copy holds the same picture but none of the background work.
    ViewportRaster(const ViewportRaster &other);
    ViewportRaster &operator=(const ViewportRaster &other);

    // The device pixel ratio the painter paints at.
    static double devicePixelRatio(const QPainter &painter);

    // Draws the held raster for `view` when it was rendered for the same viewport and pixel ratio, and `view`
    // differs from its view by a translation of whole device pixels (within 1e-7) with the raster covering the
    // viewport; or, while interacting, by a uniform scale from 0.5 to 2 without rotation (within 1e-9) with the
    // raster still covering the viewport or all content. False, having drawn nothing, otherwise. The painter's
    // transform must be the identity.
    bool drawAgain(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio,
                   bool interacting) const;
    // Only the first case of drawAgain: the held raster is exactly the picture of `view`.
    bool drawExactly(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio) const;
    // Draws the held raster carried along with whatever change of the view since it was rendered: a stand-in while
    // the sharp raster is rendered. False, having drawn nothing, without a raster of this pixel ratio or when the
    // change cannot be inverted.
    bool drawStandIn(QPainter &painter, const QTransform &view, double ratio) const;

    // Renders the viewport grown by the margin into a new transparent raster, holds it and draws it. False,
    // dropping the raster, when the area has more than min(budget, kMaximumPixels) device pixels or cannot be
    // allocated.
    bool render(QPainter &painter, const QTransform &view, const QRect &viewport, double ratio, qint64 pixelBudget,
                const Painter &paint);

    // Renders like render(), on the thread pool: the painter `makePaint` gives runs there and must hold data of its
    // own, shared with nothing the GUI thread touches. `tag` names what is painted, for the holder. A request for a
    // view and tag already running does nothing (not even make its painter); a newer request waits for the running
    // render (only the newest waits). The raster, once rendered, waits to be adopted; `ready` (setReadyCallback) is
    // then called on the GUI thread. False, starting nothing, when the area is over the budget.
    bool renderInBackground(const QTransform &view, const QRect &viewport, double ratio, qint64 pixelBudget,
                            quint64 tag, const std::function<Painter()> &makePaint);
    // The background raster rendered since the last call, made the held one; its tag. Nothing when none is there,
    // or while arrivals are held back.
    std::optional<quint64> adoptRendered();
    // While held back, a raster that arrives waits to be adopted (and is not asked for again).
    void holdArrivals(bool hold) { m_holdArrivals = hold; }
    // Whether a background render runs or waits.
    bool isRendering() const;
    // Renders still running are not wanted any more.
    void cancelRendering();
    void setReadyCallback(std::function<void()> ready);

    void reset() { m_image = QImage(); }
    bool isNull() const { return m_image.isNull(); }
    const QImage &image() const { return m_image; }

    // The held raster as drawExactly would draw it for `view`: the part that holds anything and the widget position
    // of the raster's top-left corner. Nothing when it is not exactly the picture of the view.
    struct Placed {
        QImage image;
        QRect occupied;
        QPointF topLeft;
    };
    std::optional<Placed> placedExactly(const QTransform &view, const QRect &viewport, double ratio) const;
    // While a picture that holds this raster's picture is drawn in its place, the held raster with that cache key
    // draws nothing (0: it draws). A raster rendered since is drawn as ever.
    void setCovered(qint64 pictureKey) { m_coveredKey = pictureKey; }

private:
    struct Background;

    // Draws the part of the raster that holds anything with the raster's top-left corner at `topLeft`.
    void drawOccupied(QPainter &painter, const QPointF &topLeft) const;
    // The move of the view since the raster was rendered when that is a translation by whole device pixels and
    // the raster still covers the viewport.
    std::optional<QPointF> exactShift(const QTransform &view, const QRect &viewport, double ratio) const;

    QImage m_image;
    QRect m_occupied;
    QTransform m_transform;
    QRect m_renderRect;
    QRect m_viewport;
    QRectF m_contentBounds;
    qint64 m_coveredKey = 0;
    bool m_holdArrivals = false;
    std::unique_ptr<Background> m_background;
    std::function<void()> m_ready;
};

// A raster with what it shows (`content`), for a holder that renders either on the GUI thread (through `raster`)
// or, with background rendering on, on the thread pool (paintInBackground). The background renders are tagged with
// the content they show, and a raster that arrives brings its content along. GUI thread only.
template <typename Content> class HeldRaster {
public:
    ViewportRaster raster;
    Content content;

    // `ready` is called on the GUI thread when a raster has arrived; without it, background rendering is off.
    void setBackgroundRendering(std::function<void()> ready) {
        m_background = bool(ready);
        if (!m_background)
            dropRendering();
        raster.setReadyCallback(std::move(ready));
    }
    bool backgroundRendering() const { return m_background; }
    // No raster, and no render of one wanted; the content stays.
    void reset() {
        raster.reset();
        dropRendering();
    }
    void dropRendering() {
        raster.cancelRendering();
        m_requests.clear();
    }
    // Takes a raster rendered on the thread pool with its content; false when none has arrived.
    bool adoptRendered() {
        const std::optional<quint64> tag = raster.adoptRendered();
        if (!tag)
            return false;
        content = m_requests.value(*tag);
        m_requests.erase(m_requests.begin(), m_requests.upperBound(*tag));
        return true;
    }

    // Draws `wanted` for the view: its raster when it is exactly the picture of the view; else the held raster of
    // the same key carried along with the view (or nothing, without one), while a raster of `wanted` for the view
    // is rendered on the thread pool; during interaction a raster of the same content waits until the view rests.
    // `same` compares two contents, `keyOf` gives the key of one, `makePaint` makes the worker's painter (with data
    // of its own) only when a render starts. False, after a reset, when the raster would be over the budget.
    template <typename Same, typename KeyOf, typename MakePaint>
    bool paintInBackground(QPainter &painter, const Content &wanted, const Same &same, const KeyOf &keyOf,
                           const QTransform &view, const QRect &viewport, double ratio, bool interacting,
                           qint64 pixelBudget, const MakePaint &makePaint) {
        const bool current = same(wanted, content);
        if (current && raster.drawExactly(painter, view, viewport, ratio))
            return true;
        if (keyOf(wanted) == keyOf(content))
            raster.drawStandIn(painter, view, ratio);
        if (current && interacting)
            return true;
        // The last request's tag when it shows the same; renders of another key are not wanted any more.
        const auto last = m_requests.constFind(m_lastTag);
        if (last == m_requests.cend() || !same(*last, wanted)) {
            if (last != m_requests.cend() && keyOf(*last) != keyOf(wanted))
                raster.cancelRendering();
            m_requests.insert(++m_lastTag, wanted);
        }
        if (!raster.renderInBackground(view, viewport, ratio, pixelBudget, m_lastTag, makePaint)) {
            reset();
            return false;
        }
        return true;
    }

private:
    bool m_background = false;
    QMap<quint64, Content> m_requests;
    quint64 m_lastTag = 0;
};
