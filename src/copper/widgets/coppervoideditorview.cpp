/*
 * Translates mouse, wheel and key events into calls of the installed handlers, and reports the
 * offset of a dragged item. A handler that returns true ends the event; false, or no handler,
 * leaves it to QGraphicsView, which then does its own selecting, dragging and scrolling.
 */
#include "coppervoideditorview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace CopperVoid {

View::View(QWidget *parent) : QGraphicsView(parent) {}

View::~View() = default;

bool View::pointer(QMouseEvent *event, int kind) {
    if (!m_pointerHandler)
        return false;
    return m_pointerHandler(mapToScene(event->position().toPoint()), kind);
}

void View::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        if (m_keyHandler && m_keyHandler(Qt::Key_Escape)) {
            event->accept();
            return;
        }
    } else if (event->button() == Qt::LeftButton && pointer(event, Press)) {
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void View::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && pointer(event, Release)) {
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void View::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && pointer(event, DoubleClick)) {
        event->accept();
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

void View::mouseMoveEvent(QMouseEvent *event) {
    if (pointer(event, Move)) {
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void View::wheelEvent(QWheelEvent *event) {
    const double factor = event->angleDelta().y() > 0 ? 1.2 : 1.0 / 1.2;
    const double scale = transform().m11() * factor;
    // The limit is tested on the resulting scale, so a step that would cross it is dropped whole:
    // 90 times 1.2 is 108 and is refused.
    if (scale > 0.002 && scale < 100.0)
        this->scale(factor, factor);
    event->accept();
}

void View::keyPressEvent(QKeyEvent *event) {
    if (m_keyHandler && m_keyHandler(event->key())) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

Movable::Movable(const QPainterPath &path) : QGraphicsPathItem(path) {}

Movable::~Movable() = default;

void Movable::mouseReleaseEvent(QGraphicsSceneMouseEvent *event) {
    QGraphicsPathItem::mouseReleaseEvent(event);
    // The path holds the place and pos() starts at zero, so pos() is the drag offset itself. A
    // plain click leaves it at zero and reports nothing.
    if (pos() != QPointF(0.0, 0.0) && m_moved)
        m_moved(pos());
}

} // namespace CopperVoid
