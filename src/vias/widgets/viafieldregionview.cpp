/*
 * Reports mouse presses and moves as scene points through callbacks and zooms on the plain wheel;
 * an unset callback is skipped.
 */
#include "viafieldregionview.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace ViaField {

RegionView::RegionView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent) {
    setRenderHint(QPainter::Antialiasing, true);
    // Without tracking, Qt sends move events only while a button is held, and onMove would miss
    // hovering.
    setMouseTracking(true);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
}

void RegionView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    if (onPress)
        onPress(mapToScene(event->position().toPoint()), event->button() == Qt::RightButton);
    event->accept();
}

void RegionView::mouseMoveEvent(QMouseEvent *event) {
    if (onMove)
        onMove(mapToScene(event->position().toPoint()));
    QGraphicsView::mouseMoveEvent(event);
}

void RegionView::wheelEvent(QWheelEvent *event) {
    if (event->modifiers() & Qt::ControlModifier) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const double factor = event->angleDelta().y() > 0 ? kWheelFactor : 1.0 / kWheelFactor;
    // The horizontal scale stands for both axes, since scale() gets equal factors. At 4500 a step
    // in would give 5400, so the view stays at 4500.
    const double next = factor * transform().m11();
    if (next > kMinimumScale && next < kMaximumScale)
        scale(factor, factor);
    event->accept();
}

} // namespace ViaField
