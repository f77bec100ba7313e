// Drawing and picking voids in the copper void editor: the tools, the mouse and keys, the preview of the
// shape being drawn, and how a finished shape enters the list.

#include "coppervoideditorimpl.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace CopperVoid {

// tool, drawing, dragging and the points are all reset before updatePreview reads them, so the old
// draft vanishes from the scene on every switch of tools. The cursor follows setDragMode because
// ScrollHandDrag puts its own hand cursor on the viewport.
void EditorDialog::Impl::setTool(int newTool, bool drawingTool) {
    tool = newTool;
    drawing = drawingTool;
    dragging = false;
    draftPoints.clear();
    updatePreview();
    view->setDragMode(drawing ? QGraphicsView::NoDrag : QGraphicsView::ScrollHandDrag);
    view->viewport()->setCursor(drawing ? Qt::CrossCursor : Qt::ArrowCursor);
    closeButton->setText(tool == SeparationStroke ? text("Завершить разрыв", "Finish separation")
                                                  : text("Замкнуть многоугольник", "Close polygon"));
    messageLabel->setText(toolInfoText());
    view->setFocus();
}

// There are two ways of drawing. Polygon and SeparationStroke gather one point per press and end
// with a double-click or Enter; the other tools span their shape from press to release. The result
// tells View whether to keep the event from QGraphicsView.
bool EditorDialog::Impl::handlePointer(const QPointF &scenePoint, int kind) {
    pointer = scenePoint;
    if (!drawing)
        return false;
    if (tool == Polygon || tool == SeparationStroke) {
        if (kind == View::Press) {
            // A second press on the same spot adds no point, so the draft holds no zero-length
            // segment.
            if (draftPoints.isEmpty() || QLineF(draftPoints.last(), scenePoint).length() > 0.001)
                draftPoints.append(scenePoint);
            updatePreview();
        } else if (kind == View::DoubleClick) {
            // A double-click adds no point itself, because Qt sends an ordinary press first:
            // pressing at A and B and double-clicking at C finishes with A, B and C.
            finishShape();
        } else {
            updatePreview();
        }
    } else if (kind == View::Press) {
        dragStart = scenePoint;
        dragging = true;
    } else if (kind == View::Move) {
        updatePreview();
    } else if (kind == View::Release && dragging) {
        const CopperArea shape = makeDragShape(scenePoint);
        dragging = false;
        addShape(shape);
    }
    // Every drawing event is the tool's: a drawing click never selects or moves a void.
    return true;
}

// A right press in the view arrives here as Escape too. False hands the key on to QGraphicsView.
bool EditorDialog::Impl::handleKey(int key) {
    if (key == Qt::Key_Escape && drawing) {
        selectAction->trigger();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && drawing && (tool == Polygon || tool == SeparationStroke)) {
        finishShape();
        return true;
    }
    if (key == Qt::Key_Backspace && drawing && !draftPoints.isEmpty()) {
        draftPoints.removeLast();
        updatePreview();
        return true;
    }
    return false;
}

// Serves both the preview and the final shape, so what is shown during the drag is what gets
// added.
CopperArea EditorDialog::Impl::makeDragShape(const QPointF &end) const {
    const QPointF start = layer.mapPixelToMillimeters(dragStart);
    const QPointF stop = layer.mapPixelToMillimeters(end);
    if (tool == Circle) {
        // The press marks the centre and the pointer lies on the rim: from (10, 10) to (13, 14) mm
        // the distance is 5, so the diameter is 10.
        double diameter = 2.0 * QLineF(start, stop).length();
        // A click without a drag takes the size from the box. The negated test sends a NaN there
        // as well.
        if (!(diameter > 0.001))
            diameter = diameterBox->value();
        return makeShapeVoid(layer, Circle, start, diameter, 0.0);
    }
    // normalized allows a drag in any direction: from (10, 10) to (4, 12) gives the corner (4,
    // 10), width 6 and height 2. Each side falls back to its box separately.
    const QRectF box = QRectF(start, stop).normalized();
    const double width = box.width() > 0.001 ? box.width() : widthBox->value();
    const double height = box.height() > 0.001 ? box.height() : heightBox->value();
    return makeShapeVoid(layer, tool, box.topLeft(), width, height);
}

// With too few points only the message changes; the draft stays and can be continued.
void EditorDialog::Impl::finishShape() {
    if (drawing && tool == SeparationStroke && draftPoints.size() >= 2) {
        addShape(makeSeparationStroke(layer, draftPoints, widthBox->value(), false));
    } else if (drawing && tool == Polygon && draftPoints.size() >= 3) {
        addShape(makeVoidArea(draftPoints));
    } else {
        messageLabel->setText(text("Укажите минимум две точки разрыва или три вершины многоугольника.",
                                   "Choose at least two separation points or three polygon vertices."));
    }
}

// Every drawn shape enters the list here. A rejected one leaves the list, the undo stack and the
// draft points as they were.
void EditorDialog::Impl::addShape(const CopperArea &area) {
    if (!area.isValidVoid()) {
        messageLabel->setText(text("Недопустимая фигура: проверьте точки и пересечения.",
                                   "Invalid shape: check vertices and intersections."));
        return;
    }
    // Must come before the append, while voids is still the list to return to.
    pushUndoSnapshot();
    voids.append(area);
    draftPoints.clear();
    dragging = false;
    selectAction->trigger();
    voidListChanged();
    refresh(int(voids.size()) - 1);
}

void EditorDialog::Impl::updatePreview() {
    // draftItem is null until the scene has been built.
    if (!draftItem)
        return;
    QPainterPath path;
    if (drawing && (tool == Polygon || tool == SeparationStroke) && !draftPoints.isEmpty()) {
        path.moveTo(draftPoints.first());
        for (qsizetype i = 1; i < draftPoints.size(); ++i)
            path.lineTo(draftPoints.at(i));
        path.lineTo(pointer);
        if (tool == SeparationStroke) {
            // The pointer counts as the next point, so the stroke is shown at its real width.
            // While that trial is invalid, the plain line stays.
            const CopperArea trial =
                makeSeparationStroke(layer, draftPoints + QList<QPointF>{pointer}, widthBox->value(), false);
            if (trial.isValidVoid())
                path = CopperArea::outlinePath(trial);
        }
        sizeLabel->setText(text("Сегмент: ", "Segment: ") +
                           QString::number(layer.distanceMillimeters(draftPoints.last(), pointer), 'f', 3) +
                           millimeterUnit());
    } else if (drawing && (tool == Circle || tool == Rectangle) && dragging) {
        const CopperArea shape = makeDragShape(pointer);
        path = CopperArea::outlinePath(shape);
        showVoidSize(shape);
        const QRectF bounds = path.boundingRect();
        // Crosshair through the press point, reaching 15 scene units past the shape: bounds from
        // 100 to 140 give a line from 85 to 155.
        path.moveTo(bounds.left() - 15.0, dragStart.y());
        path.lineTo(bounds.right() + 15.0, dragStart.y());
        path.moveTo(dragStart.x(), bounds.top() - 15.0);
        path.lineTo(dragStart.x(), bounds.bottom() + 15.0);
    }
    // With nothing being drawn the path is empty, which erases the last preview.
    draftItem->setPath(path);
}

void EditorDialog::Impl::selectVoid(int row) {
    // setSelected below can signal back into this method; syncing ends that round trip.
    if (syncing || row < 0 || row >= voids.size())
        return;
    selectAction->trigger();
    showVoidSize(voids.at(row));
    syncing = true;
    for (QGraphicsItem *item : std::as_const(voidItems))
        item->setSelected(item->data(0).toInt() == row);
    syncing = false;
    // The size text and crosshair follow once the mouse event that may have chosen the void has ended.
    const QString id = voids.at(row).id;
    // The void is looked up again by id because rows may have shifted by then, and the marks
    // appear only if it is still the current row. With dialog as context the call is dropped once
    // the dialog is gone.
    QTimer::singleShot(0, dialog, [this, id] {
        const int index = indexOfVoid(id);
        if (index >= 0 && index == voidList->currentRow())
            showSelectionMarks(index);
    });
}

} // namespace CopperVoid
