#pragma once

#include <QGraphicsPathItem>
#include <QGraphicsView>
#include <QPointF>

#include <functional>

// The graphics view and the void items of the copper void editor.
namespace CopperVoid {

// Hands left presses, releases and double-clicks and every mouse move to the pointer handler (scene point,
// kind 0 press, 1 move, 2 release, 3 double-click), a right press to the key handler as Escape, and keys to
// the key handler; what a handler does not handle goes on to QGraphicsView. The wheel zooms about the mouse.
class View : public QGraphicsView {
public:
    using PointerHandler = std::function<bool(const QPointF &scenePoint, int kind)>;
    using KeyHandler = std::function<bool(int key)>;

    enum PointerKind { Press = 0, Move = 1, Release = 2, DoubleClick = 3 };

    explicit View(QWidget *parent = nullptr);
    ~View() override;

    void setPointerHandler(PointerHandler handler) { m_pointerHandler = std::move(handler); }
    void setKeyHandler(KeyHandler handler) { m_keyHandler = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool pointer(QMouseEvent *event, int kind);

    PointerHandler m_pointerHandler;
    KeyHandler m_keyHandler;
};

// The scene item of one void: after it was dragged and released away from where it was built, the moved
// callback gets its offset.
class Movable : public QGraphicsPathItem {
public:
    using MovedCallback = std::function<void(const QPointF &offset)>;

    explicit Movable(const QPainterPath &path);
    ~Movable() override;

    void setMovedCallback(MovedCallback callback) { m_moved = std::move(callback); }

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    MovedCallback m_moved;
};

} // namespace CopperVoid
