// The view side of the Board Outline editor: vertex handles, picking by click, a vertex inserted by
// double-click, the context menu, the copy and paste keys and the dimension overlay.

#include "boardoutlineeditorimpl.h"

#include "outlinepreviewpainter.h"
#include "projectimage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>

#include <cmath>
#include <limits>

namespace Gerber {

namespace {

// Projects p onto the segment and clamps t to 0..1, so beyond an end the distance is to that
// endpoint. With a (0,0) and b (10,0), p (3,4) gives t 0.3 and distance 4, while p (13,4) gives t
// 1.3, clamped to 1, and distance 5. A zero-length segment keeps t at 0 and measures to a, which
// avoids dividing by zero.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF d = b - a;
    const double squared = d.x() * d.x() + d.y() * d.y();
    double t = squared > 0.0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / squared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + d * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

} // namespace

// Drops all handles and picker entries and builds them again from the current contour; without a
// valid selection both stay empty. The callbacks hold a vertex by its index, so handles must be
// rebuilt whenever vertices are inserted, removed or reordered.
void BoardOutlineEditorDialog::Impl::rebuildHandles() {
    qDeleteAll(handleItems);
    handleItems.clear();
    // Clearing and refilling the picker moves its current index. The signals stay blocked until
    // the method returns, so these changes are not taken for a choice by the user.
    const QSignalBlocker blocker(pointPicker);
    pointPicker->clear();
    if (!model.hasValidSelection())
        return;
    showCornerOfCurrentVertex();
    const OutlineEditorModel::Contour &contour = *model.currentContourVertices();
    // Each text is translated once, not once per vertex: a contour may hold 10,000 of them.
    const QString itemText = text(QStringLiteral("Точка / угол № %1"));
    const QString toolTip = text(QStringLiteral("Вершина %1"));
    QStringList items;
    items.reserve(contour.size());
    for (int i = 0; i < contour.size(); ++i)
        items.append(itemText.arg(i + 1));
    pointPicker->addItems(items);
    for (int i = 0; i < contour.size(); ++i) {
        auto *handle = new OutlineEditor::Handle(contour.at(i).point, i + 1, toolTip.arg(i + 1));
        handle->pressedCallback = [this, i] { selectVertex(i); };
        // Runs for each move of a drag, so it only updates the model and the preview; validation
        // waits for the release.
        handle->movedCallback = [this, i](const QPointF &position) {
            model.dragVertex(i, position);
            refreshPreview();
        };
        handle->releasedCallback = [this] { validateNow(); };
        scene->addItem(handle);
        handleItems.append(handle);
    }
}

void BoardOutlineEditorDialog::Impl::selectVertex(int index) {
    model.setCurrentVertex(index);
    // The drag that may follow changes only this vertex and adds no step of its own.
    model.pushUndo();
    updateSelectionPanel();
    showCornerOfCurrentVertex();
}

// Selects the hole or contour near the point and returns true, or returns false when nothing is in
// reach or a vertex handle is there. Holes are tried first, so a hole within tolerance wins even
// over a nearer contour.
bool BoardOutlineEditorDialog::Impl::selectAt(const QPointF &point) {
    // The topmost item may be a child of a handle, so the parents are searched too.
    for (QGraphicsItem *item = scene->itemAt(point, view->transform()); item; item = item->parentItem()) {
        if (dynamic_cast<OutlineEditor::Handle *>(item))
            return false;
    }
    // Dividing by the view scale keeps the reach constant on screen: at scale 4 it is 2 scene
    // units. The floor of 0.001 caps it at 8000 and prevents division by zero.
    const double tolerance = 8.0 / std::max(0.001, viewScale());

    int bestHole = -1;
    double bestHoleDistance = std::numeric_limits<double>::infinity();
    const QList<MechanicalHole> &holes = model.holes();
    for (int i = 0; i < holes.size(); ++i) {
        const MechanicalHole &hole = holes.at(i);
        // The radii are in layer pixels and are taken per axis, since a round hole becomes an
        // ellipse when the two pixel sizes differ.
        const double rx = hole.diameter_mm / (2.0 * model.safeSx());
        const double ry = hole.diameter_mm / (2.0 * model.safeSy());
        const QPointF offset = point - hole.center;
        // t is 1 on the rim, so the second term below approximates the distance to the rim. With
        // both radii 20 and tolerance 8, a click 19 from the centre is 1 from the rim and hits,
        // while one at 10 is 10 from both and misses.
        const double t = std::hypot(offset.x() / rx, offset.y() / ry);
        const double distance = std::min(std::hypot(offset.x(), offset.y()), std::abs(t - 1.0) * std::min(rx, ry));
        if (distance < tolerance && distance < bestHoleDistance) {
            bestHole = i;
            bestHoleDistance = distance;
        }
    }
    if (bestHole >= 0) {
        tabs->setCurrentIndex(NpthTab);
        npthPicker->setCurrentIndex(bestHole);
        return true;
    }

    int bestContour = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    const QList<CADTrace> &traces = model.resultTraces();
    // The index c also selects in loopCombo, which relies on one trace per contour in the same
    // order.
    for (int c = 0; c < traces.size(); ++c) {
        const QList<QPointF> &points = traces.at(c).precise_points;
        for (qsizetype k = 0; k + 1 < points.size(); ++k) {
            const QPointF d = points.at(k + 1) - points.at(k);
            // Written as a negation so that NaN coordinates are skipped along with near-zero
            // segments.
            if (!(d.x() * d.x() + d.y() * d.y() > 1e-12))
                continue;
            const double distance = distanceToSegment(point, points.at(k), points.at(k + 1));
            if (distance < tolerance && distance < bestDistance) {
                bestContour = c;
                bestDistance = distance;
            }
        }
    }
    if (bestContour < 0)
        return false;
    loopCombo->setCurrentIndex(bestContour);
    tabs->setCurrentIndex(model.isOuterContour(bestContour) ? ContourTab : CutoutsTab);
    return true;
}

// Measures against the straight edges between the contour's vertices, not against the resulting
// trace that selectAt uses. The modulo adds the closing edge from the last vertex to the first.
void BoardOutlineEditorDialog::Impl::insertVertexOnEdge(const QPointF &point) {
    if (!model.hasValidSelection())
        return;
    const OutlineEditorModel::Contour &contour = *model.currentContourVertices();
    const qsizetype n = contour.size();
    const double reach = 10.0 / viewScale();
    int bestEdge = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    QPointF bestPoint;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = contour.at(i).point;
        const QPointF b = contour.at((i + 1) % n).point;
        const QPointF d = b - a;
        const double squared = d.x() * d.x() + d.y() * d.y();
        if (!(squared > 0.0))
            continue;
        const double m = std::clamp(((point.x() - a.x()) * d.x() + (point.y() - a.y()) * d.y()) / squared, 0.0, 1.0);
        const QPointF q = a + d * m;
        const double distance = std::hypot(point.x() - q.x(), point.y() - q.y());
        // The limits on m keep a new vertex off the existing ones: on an edge 1000 long, the first
        // and last unit are refused. Clicks past an end are clamped to 0 or 1 and refused as well.
        if (distance < reach && m > 0.001 && m < 0.999 && distance < bestDistance) {
            bestEdge = int(i);
            bestDistance = distance;
            bestPoint = q;
        }
    }
    if (bestEdge >= 0 && model.insertVertex(bestEdge, bestPoint))
        afterContourChange();
}

void BoardOutlineEditorDialog::Impl::showContextMenu(const QPointF &scenePoint, const QPoint &globalPoint) {
    // Selecting first lets the copy entry act on what lies under the cursor. While a tool is
    // active the selection is left alone.
    if (tool == OutlineEditorTool::None)
        selectAt(scenePoint);
    QMenu menu(dialog);
    QAction *copy = menu.addAction(text(QStringLiteral("Копировать выбранное    Ctrl+C")));
    QAction *paste = menu.addAction(text(QStringLiteral("Вставить копию    Ctrl+V")));
    const int contour = model.currentContour();
    // Follows the same tab test as copySelection. On the other tabs only a cutout can be copied,
    // never the outer contour.
    copy->setEnabled(tabs->currentIndex() == NpthTab
                         ? selectedHole() >= 0
                         : contour >= 0 && contour < model.contours().size() && !model.isOuterContour(contour));
    paste->setEnabled(model.clipboardKind() != OutlineClipboardKind::None);
    // These stay null outside the polygon tool; chosen is known to be non-null when compared, so
    // they cannot match by accident.
    QAction *trim = nullptr;
    QAction *close = nullptr;
    if (tool == OutlineEditorTool::PolygonCutout) {
        menu.addSeparator();
        trim = menu.addAction(text(QStringLiteral("Обрезать в пересечении и замкнуть")));
        close = menu.addAction(text(QStringLiteral("Замкнуть контур")));
    }
    QAction *chosen = menu.exec(globalPoint);
    if (!chosen)
        return;
    if (chosen == copy)
        copySelection();
    else if (chosen == paste)
        startPaste();
    else if (chosen == trim)
        trimAndClosePolygon();
    else if (chosen == close)
        closePolygon();
}

bool BoardOutlineEditorDialog::Impl::copySelection() {
    return tabs->currentIndex() == NpthTab ? copyNpth() : copyCutout();
}

bool BoardOutlineEditorDialog::Impl::startPaste() {
    switch (model.clipboardKind()) {
    case OutlineClipboardKind::None:
        return false;
    case OutlineClipboardKind::Npth:
        tabs->setCurrentIndex(NpthTab);
        startTool(OutlineEditorTool::PasteNpth);
        return true;
    case OutlineClipboardKind::Cutout:
        tabs->setCurrentIndex(CutoutsTab);
        startTool(OutlineEditorTool::PasteCutout);
        return true;
    }
    return false;
}

void BoardOutlineEditorDialog::Impl::paintForeground(QPainter *painter) {
    if (!showDimensions->isChecked())
        return;
    // A working copy, so a hole being drawn, resized or moved shows up in the overlay without
    // changing the model.
    QList<MechanicalHole> holes = model.holes();
    int hole = npthPicker->currentIndex();
    const bool holeValid = hole >= 0 && hole < holes.size();
    const bool sizingHole = tool == OutlineEditorTool::DrawNpth || tool == OutlineEditorTool::ResizeNpth;
    if (sizingHole && (dragPending || twoClickMode)) {
        // The drag starts at the centre and its length is the radius, so a drag of 1.5 mm previews
        // a 3 mm hole.
        const double diameter = 2.0 * model.layer().distanceMillimeters(dragStart, dragCurrent);
        if (diameter > 0.0) {
            const MechanicalHole preview{QStringLiteral("preview"), dragStart, diameter};
            if (tool == OutlineEditorTool::ResizeNpth && holeValid) {
                holes[hole] = preview;
            } else {
                // The new hole goes last and its index becomes the selected one passed to the
                // painter.
                holes.append(preview);
                hole = int(holes.size()) - 1;
            }
        }
    }
    if (tool == OutlineEditorTool::MoveNpth && holeValid)
        holes[hole].center = dragCurrent;
    paintOutlinePreview(painter, QRectF(view->viewport()->rect()), model.layer(), model.resultTraces(), holes,
                        model.currentContour(), model.currentVertex(), hole, tabs->currentIndex() == NpthTab,
                        model.boardTurnDegrees());
}

} // namespace Gerber
