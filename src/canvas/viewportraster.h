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

    // Renders like render(), on the thread pool: `paint` runs there and must hold data of its own, shared with
    // nothing the GUI thread touches. `tag` names what is painted, for the holder. A request for a view and tag
    // already running or waiting does nothing; a newer request waits for the running render (only the newest
    // waits). The raster, once rendered, waits to be adopted; `ready` (setReadyCallback) is then called on the GUI
    // thread. False, starting nothing, when the area is over the budget.
    bool renderInBackground(const QTransform &view, const QRect &viewport, double ratio, qint64 pixelBudget,
                            quint64 tag, Painter paint);
    // The background raster rendered since the last call, made the held one; its tag. Nothing when none is there.
    std::optional<quint64> adoptRendered();
    // Whether a background render runs or waits.
    bool isRendering() const;
    // Renders still running are not wanted any more.
    void cancelRendering();
    void setReadyCallback(std::function<void()> ready);

    void reset() { m_image = QImage(); }
    bool isNull() const { return m_image.isNull(); }
    const QImage &image() const { return m_image; }

private:
    struct Background;

    // Draws the part of the raster that holds anything with the raster's top-left corner at `topLeft`.
    void drawOccupied(QPainter &painter, const QPointF &topLeft) const;

    QImage m_image;
    QRect m_occupied;
    QTransform m_transform;
    QRect m_renderRect;
    QRect m_viewport;
    QRectF m_contentBounds;
    std::unique_ptr<Background> m_background;
    std::function<void()> m_ready;
};

// What the background renders of a holder show, by their tag: the holder asks for the tag of the content it wants
// rendered (the last request's when that shows the same) and takes the content back with the raster.
template <typename Content> class RasterRequests {
public:
    // The tag for rendering `content`: the last request's when `same` (last, content) holds, else a new one.
    // `newKey` is set when a new tag was made for content of another key than the last request's.
    template <typename Same, typename KeyOf>
    quint64 tagFor(const Content &content, const Same &same, const KeyOf &keyOf, bool *newKey) {
        *newKey = false;
        const auto last = m_contents.constFind(m_lastTag);
        if (last != m_contents.cend() && same(*last, content))
            return m_lastTag;
        *newKey = last != m_contents.cend() && keyOf(*last) != keyOf(content);
        m_contents.insert(++m_lastTag, content);
        return m_lastTag;
    }
    // The content of the render with the tag; older requests are forgotten.
    Content take(quint64 tag) {
        const Content content = m_contents.value(tag);
        m_contents.erase(m_contents.begin(), m_contents.upperBound(tag));
        return content;
    }
    void clear() { m_contents.clear(); }

private:
    QMap<quint64, Content> m_contents;
    quint64 m_lastTag = 0;
};
