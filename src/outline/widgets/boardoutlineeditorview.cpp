/*
 * Gives left-button presses, mouse moves, left-button releases and some keys to installed
 * callbacks before Qt's own handling, and supplies the draggable handles shown in such a view. A
 * callback that returns true ends the event there; one that is unset or returns false lets the
 * base class act, and that is what drags a handle. Mouse positions are converted to scene
 * coordinates first, so callbacks need not know the zoom or scroll position. A handle reports its
 * press, moves and release through callbacks of its own.
 */
#include "boardoutlineeditorview.h"

#include <QBrush>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFont>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStaticText>
#include <QWheelEvent>

#include <cmath>

namespace Gerber::OutlineEditor {

OutlineView::OutlineView(QWidget *parent) : QGraphicsView(parent) {}

OutlineView::~OutlineView() = default;

// Rounds to a whole view pixel before mapping, so precision follows the zoom: at scale 0.001 one
// pixel spans 1000 scene units.
QPointF OutlineView::scenePoint(const QMouseEvent *event) const {
    return mapToScene(event->position().toPoint());
}

void OutlineView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        const QPointF point = scenePoint(event);
        // selectCallback is asked only when pressCallback is unset or declines. Once either
        // accepts, the base class is skipped, so no handle under the cursor starts a drag.
        if ((pressCallback && pressCallback(point)) || (selectCallback && selectCallback(point))) {
            event->accept();
            return;
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void OutlineView::mouseMoveEvent(QMouseEvent *event) {
    // No button is checked here, so the callback has to know for itself whether a drag is under
    // way.
    if (moveCallback && moveCallback(scenePoint(event))) {
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void OutlineView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && releaseCallback && releaseCallback(scenePoint(event))) {
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void OutlineView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF point = scenePoint(event);
    // Inserting a point is the fallback when doubleClickCallback is unset or declines. Qt delivers
    // the first click's press before this event, so mousePressEvent has already run for it.
    if (!(doubleClickCallback && doubleClickCallback(point)) && insertPointCallback)
        insertPointCallback(point);
    event->accept();
}

void OutlineView::wheelEvent(QWheelEvent *event) {
    const double factor = event->angleDelta().y() > 0 ? 1.2 : 1.0 / 1.2;
    // The length of the matrix's first row is the current scale even in a rotated view, where m11
    // alone would shrink. From 900, a step up would give 1080, which is over the limit, so the
    // view stays at 900.
    const double scale = factor * std::hypot(transform().m11(), transform().m12());
    if (scale > kMinimumScale && scale < kMaximumScale)
        this->scale(factor, factor);
    // Accepted even when the limit refuses the step, and the base class is never called, so the
    // wheel does not scroll the view.
    event->accept();
}

void OutlineView::keyPressEvent(QKeyEvent *event) {
    bool handled = false;
    // The modifiers must equal Ctrl exactly, so Ctrl+Shift+C is not a copy, while Escape counts
    // with any modifiers.
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_C)
        handled = copyCallback && copyCallback();
    else if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_V)
        handled = pasteCallback && pasteCallback();
    else if (event->key() == Qt::Key_Escape)
        handled = escapeCallback && escapeCallback();
    if (handled) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void OutlineView::contextMenuEvent(QContextMenuEvent *event) {
    if (contextMenuCallback)
        contextMenuCallback(mapToScene(event->pos()), event->globalPos());
    // The base class is not called, so scene items receive no context menu event of their own.
    event->accept();
}

void OutlineView::drawForeground(QPainter *painter, const QRectF &rect) {
    QGraphicsView::drawForeground(painter, rect);
    // Runs after the base class so that the callback's drawing lies on top; the painter is in
    // scene coordinates.
    if (foregroundCallback)
        foregroundCallback(painter);
}

namespace {

// The number beside a handle, white. Its text is laid out once: a contour may show 10,000 of them, and a plain
// text item lays its text out again on every repaint.
class HandleLabel : public QGraphicsItem {
public:
    HandleLabel(const QString &text, QGraphicsItem *parent) : QGraphicsItem(parent), m_text(text) {
        m_text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared with the font that paint() sets, since another font would force a new layout.
        // The size is read afterwards, from the finished layout.
        m_text.prepare(QTransform(), m_font);
        const QSizeF size = m_text.size();
        m_bounds = QRectF(QPointF(0.0, 0.0), size);
        // A press on the number passes through to whatever lies beneath it.
        setAcceptedMouseButtons(Qt::NoButton);
    }

    QRectF boundingRect() const override { return m_bounds; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override {
        painter->setFont(m_font);
        painter->setPen(Qt::white);
        painter->drawStaticText(QPointF(0.0, 0.0), m_text);
    }

private:
    QFont m_font;
    QStaticText m_text;
    QRectF m_bounds;
};

} // namespace

Handle::Handle(const QPointF &position, int number, const QString &toolTip) : QGraphicsEllipseItem(-5, -5, 10, 10) {
    // The position is set before the item reports its moves, so building a handle is not a move.
    setPos(position);
    // Without ItemSendsGeometryChanges Qt would not announce position changes to itemChange, and
    // movedCallback would stay silent.
    setFlags(ItemIsMovable | ItemIgnoresTransformations | ItemSendsGeometryChanges);
    setZValue(10.0);
    setPen(QPen(Qt::black, 1.0));
    setBrush(QColor(QStringLiteral("#ffe24a")));
    setCursor(Qt::SizeAllCursor);
    setToolTip(toolTip);
    // The handle owns the label as its parent. The child also ignores the view's zoom, so its
    // offset is in screen pixels.
    auto *label = new HandleLabel(QString::number(number), this);
    label->setPos(7.0, -17.0);
}

Handle::~Handle() = default;

void Handle::mousePressEvent(QGraphicsSceneMouseEvent *event) {
    if (event->button() == Qt::LeftButton && pressedCallback)
        pressedCallback();
    QGraphicsEllipseItem::mousePressEvent(event);
}

void Handle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event) {
    // The base class finishes its handling of the drag before the callback hears of the release.
    QGraphicsEllipseItem::mouseReleaseEvent(event);
    if (releasedCallback)
        releasedCallback();
}

QVariant Handle::itemChange(GraphicsItemChange change, const QVariant &value) {
    // This notice comes after the move, so value is the position already in force. A setPos call
    // from code triggers it as well as a drag.
    if (change == ItemPositionHasChanged && movedCallback)
        movedCallback(value.toPointF());
    return QGraphicsEllipseItem::itemChange(change, value);
}

} // namespace Gerber::OutlineEditor
