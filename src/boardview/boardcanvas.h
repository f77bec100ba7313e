#pragma once

#include "boardselection.h"
#include "boardsnapshot.h"
#include "copperrastercache.h"
#include "networks.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace PcbBoardView {

// The budget of the layer rasters of all shown layers together, in device pixels (256 MiB at 4 bytes a pixel):
// a full-HD view of eight layers stays cached.
constexpr qint64 kCleanViewCopperPixelTotal = 67108864;

// Draws a board snapshot as it will be made: substrate, the copper of the shown layers stacked from the bottom of
// the board up, component bodies, issue outlines, the selection, the highlighted net and the board outline. The
// user zooms (wheel, about the board centre), pans (middle button, or a left drag) and picks objects; Ctrl and a
// double click ask to open the picked object in the CAD canvas. It never changes the snapshot.
//
// What a layer shows is kept per layer in a raster (CopperRasterCache) under a budget the shown layers share, so
// that a pan by whole pixels or a repeated frame costs a blit per layer, and zooming draws a scaled raster until
// the view settles; when a raster does not fit the budget the layer is painted directly.
class BoardCanvas : public QWidget {
public:
    explicit BoardCanvas(QWidget *parent = nullptr);
    ~BoardCanvas() override;

    // Forgets the selection, the net highlight and every cached raster; keeps zoom, pan and the shown layers.
    void setSnapshot(std::optional<BoardSnapshot> snapshot);
    const std::optional<BoardSnapshot> &snapshot() const { return m_snapshot; }
    // The layers drawn, picked and outlined.
    void setVisibleLayerIds(const QSet<QString> &ids);
    const QSet<QString> &visibleLayerIds() const { return m_visibleLayerIds; }
    // Per layer id the members of the highlighted net on that layer.
    void setElectricalPath(QHash<QString, Electrical::NetworkObjects> highlight);
    const QHash<QString, Electrical::NetworkObjects> &electricalPath() const { return m_netHighlight; }
    // 1 black, 2 "#555555", anything else "#111b20".
    void setBackgroundMode(int mode);
    int backgroundMode() const { return m_backgroundMode; }

    // Selects the issue's object and frames its outline; the selection callback is not called.
    void focusIssue(const BoardIssue &issue);
    void zoomBy(double factor);
    void resetView();

    double zoom() const { return m_zoom; }
    QPointF panOffset() const { return m_panOffset; }
    // Widget pixels per millimetre, and the widget position of the board point (0, 0).
    double boardScale() const;
    QPointF boardOrigin() const;
    QPointF boardPointAt(const QPointF &widgetPoint) const;
    std::optional<Selection> objectAt(const QPointF &boardPoint) const;
    const std::optional<Selection> &selection() const { return m_selection; }
    const QList<int> &drawOrder() const { return m_drawOrder; }

    void setOpenInCadCallback(std::function<void(const Selection &)> callback);
    void setSelectionChangedCallback(std::function<void(const std::optional<Selection> &)> callback);

    // The view is being zoomed or panned: copper may be drawn from a scaled raster until the timer fires.
    bool isInteracting() const { return m_repaintTimer.isActive(); }
    // The raster of a layer (null before it is first painted, and while it is hidden); the budget the shown layers'
    // rasters share, in device pixels.
    const CopperRasterCache *copperCache(const QString &layerId) const;
    void setCopperPixelTotal(qint64 pixels);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor backgroundColor() const;
    void interact();
    void stopPanning();
    void prepareSnapshot();
    double scaleForZoom(double zoom) const;
    QPointF originFor(double scale, const QPointF &pan) const;

    const CopperPaintScene &layerScene(int index);
    // The issue outlines of the shown layers and the holes, drawn over every layer.
    CopperPaintScene marksScene() const;
    // Through the raster when it serves, else directly.
    void paintScene(QPainter &painter, CopperPaintScene &scene, CopperRasterCache &cache, const QString &key,
                    qint64 rasterBudget);
    void paintSelection(QPainter &painter) const;
    void paintNetHighlight(QPainter &painter) const;

    QTimer m_repaintTimer;
    QHash<QString, CopperRasterCache> m_rasterCaches;
    CopperRasterCache m_marksCache;
    std::optional<BoardSnapshot> m_snapshot;
    QSet<QString> m_visibleLayerIds;
    std::optional<Selection> m_selection;
    std::function<void(const Selection &)> m_openInCad;
    std::function<void(const std::optional<Selection> &)> m_selectionChanged;
    QHash<QString, Electrical::NetworkObjects> m_netHighlight;
    double m_zoom = 1.0;
    int m_backgroundMode = 0;
    QPointF m_panOffset;
    QPointF m_lastMousePosition;
    bool m_panning = false;
    bool m_leftPressed = false;
    QList<int> m_drawOrder;

    // Derived from the snapshot: the board shape, and per layer (when first painted) what is drawn of it.
    QPainterPath m_boardShape;
    QList<QPainterPath> m_issuePaths;
    QList<std::optional<CopperPaintScene>> m_layerScenes;
    qint64 m_copperPixelTotal = kCleanViewCopperPixelTotal;
};

} // namespace PcbBoardView
