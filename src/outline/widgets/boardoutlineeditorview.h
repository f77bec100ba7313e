#pragma once

#include <QGraphicsEllipseItem>
#include <QGraphicsView>
#include <QPoint>
#include <QPointF>

#include <functional>

class QPainter;

// The graphics view and the vertex handles of the Board Outline editor. The view hands its input to the editor
// through callbacks first (scene points) and does its own panning, handle dragging and zooming only with what
// they leave.
namespace Gerber::OutlineEditor {

class OutlineView : public QGraphicsView {
public:
    std::function<void(const QPointF &)> insertPointCallback;
    std::function<bool(const QPointF &)> pressCallback;
    std::function<bool(const QPointF &)> moveCallback;
    std::function<bool(const QPointF &)> releaseCallback;
    std::function<bool(const QPointF &)> doubleClickCallback;
    std::function<bool()> escapeCallback;
    std::function<bool(const QPointF &)> selectCallback;
    std::function<bool()> copyCallback;
    std::function<bool()> pasteCallback;
    std::function<void(const QPointF &, const QPoint &)> contextMenuCallback;
    std::function<void(QPainter *)> foregroundCallback;

    // The zoom stays strictly between these view scales.
    static constexpr double kMinimumScale = 0.001;
    static constexpr double kMaximumScale = 1000.0;

    explicit OutlineView(QWidget *parent = nullptr);
    ~OutlineView() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    QPointF scenePoint(const QMouseEvent *event) const;
};

// A draggable vertex: 10 screen pixels at every zoom, with its number beside it.
class Handle : public QGraphicsEllipseItem {
public:
    std::function<void()> pressedCallback;
    std::function<void()> releasedCallback;
    std::function<void(const QPointF &)> movedCallback;

    Handle(const QPointF &position, int number, const QString &toolTip);
    ~Handle() override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
};

} // namespace Gerber::OutlineEditor
