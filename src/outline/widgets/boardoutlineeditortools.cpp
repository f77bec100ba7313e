// The mouse tools of the Board Outline editor: rectangle, circle and polygon cutouts, edge notches, NPTH holes
// drawn, resized and moved, and pasted copies. They change the model only through its checked operations; a
// refused shape keeps the tool active so that the user can try again or press Escape.

#include "boardoutlineeditorimpl.h"

#include "applicationmenutranslator.h"
#include "outlinegeometry.h"
#include "projectimage.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace Gerber {

namespace {

// Straight-line distance in the units of the points themselves. Callers compare it with limits
// already divided by the view scale, so both sides stay in scene units.
double distance(const QPointF &a, const QPointF &b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// A cosmetic pen keeps its width in screen pixels at every zoom, so the preview and guide lines
// neither thicken nor vanish when the view is scaled.
QPen dashedCosmeticPen(const QColor &colour, double width) {
    QPen pen(colour, width, Qt::DashLine);
    pen.setCosmetic(true);
    return pen;
}

// Fixed notation with trailing zeros: 2.5 becomes "2.500" by default and "2.5000" with four
// decimals. The text keeps a steady length while a drag changes the number.
QString millimeters(double value, int decimals = 3) {
    return QString::number(value, 'f', decimals);
}

// The tools that get the pair of crossing guide lines. startTool creates the lines for these tools
// alone, and updateGuides returns early when the pair does not exist.
bool usesGuides(OutlineEditorTool tool) {
    return tool == OutlineEditorTool::DrawNpth || tool == OutlineEditorTool::ResizeNpth ||
           tool == OutlineEditorTool::MoveNpth || tool == OutlineEditorTool::PasteNpth;
}

} // namespace

// How far from the outer edge a notch may start, in layer units. Dividing by the view scale lets
// the reach grow as the view shrinks: scale 0.5 gives 16, scale 1 gives 8, and scale 10 would give
// 0.8 but is held at 2. The inner floor of 0.001 prevents division by zero.
double BoardOutlineEditorDialog::Impl::edgeNotchTolerance() const {
    return std::max(2.0, 8.0 / std::max(0.001, viewScale()));
}

// The notch a rectangle from start to end would cut into the outer contour, tried from either corner.
std::optional<QList<OutlineControl>> BoardOutlineEditorDialog::Impl::notchFor(const QPointF &start, const QPointF &end,
                                                                              bool *startsAtEnd) const {
    const int outer = model.outerContourIndex();
    if (outer < 0)
        return std::nullopt;
    const double tolerance = edgeNotchTolerance();
    const QList<OutlineControl> &contour = model.contours().at(outer);
    // The drag is tried as drawn first, so if both corners would work, the one where the user
    // began wins. startsAtEnd is written only on success; a caller has to initialise it.
    if (auto notch = cutEdgeNotch(contour, start, end, tolerance)) {
        if (startsAtEnd)
            *startsAtEnd = false;
        return notch;
    }
    // Covers a drag that began inside the board and ended on the edge. The reported flag tells
    // finishTool to swap the points, because applyEdgeNotch takes the edge point first.
    if (auto notch = cutEdgeNotch(contour, end, start, tolerance)) {
        if (startsAtEnd)
            *startsAtEnd = true;
        return notch;
    }
    return std::nullopt;
}

// Makes a tool active and creates its scene items. The mouse then drives it through toolPress,
// toolMove and toolRelease, until cancelTool removes what was set up here.
void BoardOutlineEditorDialog::Impl::startTool(OutlineEditorTool newTool) {
    // Must come before the assignment below: it deletes the preview and guides of the previous
    // tool, whose pointers would otherwise be overwritten, and it also resets tool to None.
    cancelTool();
    tool = newTool;
    toolPreviewItem = scene->addPath(QPainterPath(), dashedCosmeticPen(QColor(QStringLiteral("#62e8ff")), 2.0));
    toolPreviewItem->setZValue(20.0);
    // The preview lies under the pointer, so it must not accept mouse buttons, or it would compete
    // for the clicks meant for the tool.
    toolPreviewItem->setAcceptedMouseButtons(Qt::NoButton);
    if (usesGuides(newTool)) {
        for (int i = 0; i < 2; ++i) {
            auto *line = scene->addLine(QLineF(), dashedCosmeticPen(QColor(62, 220, 255, 160), 1.0));
            line->setZValue(19.0);
            line->setAcceptedMouseButtons(Qt::NoButton);
            guideLines.append(line);
        }
    }
    // cancelTool leaves the view in hand-drag mode, where a left drag pans the scene. That has to
    // be off while the same drag draws a shape.
    view->setDragMode(QGraphicsView::NoDrag);
    view->viewport()->setCursor(Qt::CrossCursor);
    // Resizing keeps the centre of the selected hole as its start. Setting twoClickMode at once
    // stops toolPress from replacing that centre and lets toolMove preview the new diameter before
    // any button is pressed.
    if (newTool == OutlineEditorTool::ResizeNpth) {
        const int hole = selectedHole();
        if (hole >= 0)
            dragStart = model.holes().at(hole).center;
        twoClickMode = true;
    }
    switch (newTool) {
    case OutlineEditorTool::PasteCutout:
    case OutlineEditorTool::PasteNpth:
        showStatus(QStringLiteral("Наведите копию на нужное место и нажмите ЛКМ. Esc — отмена вставки."));
        break;
    case OutlineEditorTool::MoveNpth:
        showStatus(QStringLiteral("Наведите на новое место центра NPTH и нажмите ЛКМ. Esc — отмена."));
        break;
    case OutlineEditorTool::EdgeNotch:
        showStatus(QStringLiteral("Начните на прямом жёлтом внешнем крае и протяните диагональ внутрь платы. "
                                  "Верхняя перемычка будет удалена."));
        break;
    case OutlineEditorTool::PolygonCutout:
        showStatus(QStringLiteral("Кликайте вершины выреза; двойной клик или «Замкнуть контур» завершит фигуру. "
                                  "Esc — отмена."));
        break;
    default:
        showStatus(QStringLiteral("Укажите мышью центр/начало, затем протяните размер. Можно также сделать два "
                                  "клика. Esc — отмена."));
        break;
    }
    // Key presses go to the focused widget, so the view takes the focus from the button or box
    // that started the tool.
    view->setFocus();
}

// Returns the editor to plain viewing and drops any draft. It may be called with no tool active,
// since deleting a null item and clearing empty lists do nothing.
void BoardOutlineEditorDialog::Impl::cancelTool() {
    tool = OutlineEditorTool::None;
    polygonDraft.clear();
    dragPending = false;
    twoClickMode = false;
    // Deleting a graphics item also takes it out of its scene. The pointer is then cleared because
    // updateToolPreview tests it to decide whether there is anything to draw on.
    delete toolPreviewItem;
    toolPreviewItem = nullptr;
    qDeleteAll(guideLines);
    guideLines.clear();
    if (view) {
        view->setDragMode(QGraphicsView::ScrollHandDrag);
        view->viewport()->unsetCursor();
    }
}

// Returns true when a tool has consumed the press, and false with no tool, so the caller can treat
// it as an ordinary click. Drag tools only record the start here; the shape is completed in
// toolRelease.
bool BoardOutlineEditorDialog::Impl::toolPress(const QPointF &point) {
    switch (tool) {
    case OutlineEditorTool::None:
        return false;
    case OutlineEditorTool::PolygonCutout: {
        // Radius for hitting the first vertex, and also the least spacing between consecutive
        // clicks. At scale 1 it is 4 layer units; from scale 2 upwards it stays at 2.
        const double close = std::max(2.0, 4.0 / viewScale());
        // Three vertices are needed before a click near the first one closes the figure. With
        // fewer, such a click is an ordinary new vertex if it is far enough from the last one.
        if (polygonDraft.size() > 2 && distance(point, polygonDraft.first()) < close) {
            closePolygon();
        } else if (polygonDraft.isEmpty() || distance(point, polygonDraft.last()) >= close) {
            polygonDraft.append(point);
        }
        // Tested again because closing the polygon can end the tool; the preview is redrawn only
        // while the draft is still being edited.
        if (tool == OutlineEditorTool::PolygonCutout)
            updateToolPreview(point);
        return true;
    }
    case OutlineEditorTool::MoveNpth:
    case OutlineEditorTool::PasteCutout:
    case OutlineEditorTool::PasteNpth:
        finishTool(point);
        return true;
    default:
        // On the second click of a two-click shape the start must survive, so only a fresh gesture
        // sets it. dragPending is raised in both cases, which makes the following release finish
        // the shape.
        if (!twoClickMode)
            dragStart = point;
        dragPending = true;
        updateToolPreview(point);
        return true;
    }
}

bool BoardOutlineEditorDialog::Impl::toolMove(const QPointF &point) {
    switch (tool) {
    case OutlineEditorTool::None:
        return false;
    case OutlineEditorTool::PolygonCutout:
    // These tools have something to show before any press: the next polygon edge, the guides, or a
    // copy that follows the pointer. The remaining ones need a start point first, but still
    // consume the move.
    case OutlineEditorTool::DrawNpth:
    case OutlineEditorTool::MoveNpth:
    case OutlineEditorTool::PasteCutout:
    case OutlineEditorTool::PasteNpth:
        updateToolPreview(point);
        return true;
    default:
        if (dragPending || twoClickMode)
            updateToolPreview(point);
        return true;
    }
}

// Decides between a drag and a click by the distance from the start. Tools that act on the press
// have nothing left to do, yet the release is consumed so that it does not reach the normal
// selection handling.
bool BoardOutlineEditorDialog::Impl::toolRelease(const QPointF &point) {
    if (tool == OutlineEditorTool::None)
        return false;
    if (tool == OutlineEditorTool::PolygonCutout || tool == OutlineEditorTool::MoveNpth ||
        tool == OutlineEditorTool::PasteCutout || tool == OutlineEditorTool::PasteNpth || !dragPending)
        return true;
    dragPending = false;
    // The limit is 2 divided by the scale: at scale 4 a movement under 0.5 layer units counts as a
    // click. A second click that close to the start is also taken as a click and keeps the tool
    // waiting.
    if (distance(point, dragStart) < 2.0 / viewScale()) {
        // A click, not a drag: the shape waits for its second click.
        twoClickMode = true;
        updateToolPreview(point);
    } else {
        finishTool(point);
    }
    return true;
}

bool BoardOutlineEditorDialog::Impl::toolDoubleClick(const QPointF &point) {
    if (tool == OutlineEditorTool::None)
        return false;
    if (tool == OutlineEditorTool::PolygonCutout) {
        // Adds the double-clicked point unless it practically coincides with the last vertex,
        // which a preceding press may already have placed.
        if (polygonDraft.isEmpty() || distance(point, polygonDraft.last()) > 2.0 / viewScale())
            polygonDraft.append(point);
        closePolygon();
    }
    return true;
}

// Turns the completed gesture into a model change. For holes, the tool ends only after the change
// is accepted or the user cancels; a refusal returns early and leaves the tool running for another
// try.
void BoardOutlineEditorDialog::Impl::finishTool(const QPointF &point) {
    const ProjectImage &layer = model.layer();
    switch (tool) {
    case OutlineEditorTool::None:
        return;
    case OutlineEditorTool::EdgeNotch:
        applyEdgeNotch(dragStart, point);
        return;
    case OutlineEditorTool::RectangleCutout: {
        bool startsAtEnd = false;
        // A rectangle that can open the outer edge becomes a notch instead of a closed cutout.
        // updateToolPreview asks the same question with the same points, so the user has already
        // seen which of the two will result.
        if (notchFor(dragStart, point, &startsAtEnd)) {
            if (startsAtEnd)
                applyEdgeNotch(point, dragStart);
            else
                applyEdgeNotch(dragStart, point);
            return;
        }
        const QList<QPointF> corners = cutoutCorners(dragStart, point);
        if (corners.isEmpty())
            return;
        // Corners 0 and 2 are diagonally opposite, which is enough for centre and size. Board
        // points (10, 20) and (14, 26) give centre (12, 23), width 4 and height 6. The absolute
        // values make the size independent of the axis directions.
        const QPointF topLeft = model.boardMillimeters(corners.at(0));
        const QPointF bottomRight = model.boardMillimeters(corners.at(2));
        cutoutX->setValue((topLeft.x() + bottomRight.x()) / 2.0);
        cutoutY->setValue((topLeft.y() + bottomRight.y()) / 2.0);
        cutoutWidth->setValue(std::abs(bottomRight.x() - topLeft.x()));
        cutoutHeight->setValue(std::abs(bottomRight.y() - topLeft.y()));
        QList<OutlineControl> contour;
        for (const QPointF &corner : corners)
            contour.append(OutlineControl{corner, QStringLiteral("SHARP"), 0.0});
        insertCutout(contour);
        return;
    }
    case OutlineEditorTool::CircleCutout: {
        // The first point is the centre and the second lies on the rim, so the width box receives
        // twice the measured distance.
        const double radius = layer.distanceMillimeters(dragStart, point);
        const QPointF centre = model.boardMillimeters(dragStart);
        cutoutX->setValue(centre.x());
        cutoutY->setValue(centre.y());
        cutoutWidth->setValue(2.0 * radius);
        insertCutout(outlineCircleContour(layer, model.layerMillimetersFromBoard(centre), radius));
        return;
    }
    case OutlineEditorTool::PasteCutout: {
        if (model.clipboardContour().isEmpty()) {
            cancelTool();
            return;
        }
        QList<OutlineControl> contour = model.clipboardContour();
        // Every vertex moves by the same offset, so the shape is kept. With the anchor at (5, 5)
        // and a click at (12, 9) the shift is (7, 4), and a vertex at (6, 5) lands on (13, 9). The
        // clipboard itself is not altered, as the loop works on a copy.
        const QPointF shift = point - model.clipboardAnchor();
        for (OutlineControl &control : contour)
            control.point += shift;
        insertCutout(contour);
        return;
    }
    case OutlineEditorTool::DrawNpth:
    case OutlineEditorTool::ResizeNpth: {
        const double measured = 2.0 * layer.distanceMillimeters(dragStart, point);
        // The limit equals the smallest value the confirmation box accepts. Without it a tiny
        // gesture would be raised to that minimum and offered as if it had been measured.
        if (measured < 0.001) {
            showStatus(QStringLiteral("Диаметр NPTH слишком мал."));
            return;
        }
        // The tool and the centre are copied before the modal dialog opens, because its event loop
        // can run other handlers that change the members.
        const OutlineEditorTool running = tool;
        const QPointF centre = dragStart;
        const std::optional<double> diameter = askNpthDiameter(measured);
        if (!diameter) {
            cancelTool();
            showStatus(QStringLiteral("Установка NPTH отменена."));
            return;
        }
        // The edit is made on a copy of the whole list and handed to commitHoles, so a refused
        // diameter leaves the model's holes as they were. The index passed along is the hole to
        // select: the resized one, or the last when one was appended.
        QList<MechanicalHole> candidate = model.holes();
        int changed = selectedHole();
        if (running == OutlineEditorTool::ResizeNpth && changed >= 0) {
            candidate[changed].diameter_mm = *diameter;
        } else {
            candidate.append(OutlineEditorModel::makeHole(centre, *diameter));
            changed = int(candidate.size()) - 1;
        }
        if (!commitHoles(candidate, changed))
            return;
        cancelTool();
        const QPointF mm = model.boardMillimeters(centre);
        npthX->setValue(mm.x());
        npthY->setValue(mm.y());
        npthDiameter->setValue(*diameter);
        refreshPreview();
        return;
    }
    case OutlineEditorTool::MoveNpth: {
        const int hole = selectedHole();
        if (hole < 0) {
            cancelTool();
            return;
        }
        QList<MechanicalHole> candidate = model.holes();
        // Only the centre is replaced; the diameter and the position in the list stay, so the same
        // index remains selected.
        candidate[hole].center = point;
        if (!commitHoles(candidate, hole))
            return;
        cancelTool();
        const QPointF mm = model.boardMillimeters(point);
        npthX->setValue(mm.x());
        npthY->setValue(mm.y());
        refreshPreview();
        return;
    }
    case OutlineEditorTool::PasteNpth: {
        // The copied diameter is only a suggestion, which the user can change for this copy before
        // it is placed.
        const std::optional<double> diameter = askNpthDiameter(model.clipboardDiameter());
        if (!diameter) {
            cancelTool();
            showStatus(QStringLiteral("Вставка NPTH отменена."));
            return;
        }
        QList<MechanicalHole> candidate = model.holes();
        candidate.append(OutlineEditorModel::makeHole(point, *diameter));
        if (!commitHoles(candidate, int(candidate.size()) - 1))
            return;
        cancelTool();
        const QPointF mm = model.boardMillimeters(point);
        npthX->setValue(mm.x());
        npthY->setValue(mm.y());
        npthDiameter->setValue(*diameter);
        refreshPreview();
        return;
    }
    // Polygons are finished by closePolygon or trimAndClosePolygon, which work from the list of
    // vertices instead of a start and an end point.
    case OutlineEditorTool::PolygonCutout:
        return;
    }
}

void BoardOutlineEditorDialog::Impl::updateGuides(const QPointF &point) {
    if (guideLines.size() != 2)
        return;
    const ProjectImage &layer = model.layer();
    const QRectF reach = scene->sceneRect().united(QRectF(0.0, 0.0, layer.imageWidth(), layer.imageHeight()));
    if (model.boardTurnDegrees() == 0.0) {
        guideLines.at(0)->setLine(QLineF(reach.left(), point.y(), reach.right(), point.y()));
        guideLines.at(1)->setLine(QLineF(point.x(), reach.top(), point.x(), reach.bottom()));
        return;
    }
    // Along the board's axes, as the levelled view shows them.
    const double span = std::hypot(reach.width(), reach.height());
    // The view is turned to level the board, so the lines are turned the opposite way in the scene
    // to look horizontal and vertical. Using the diagonal as half-length covers the area at any
    // angle: a 300 by 400 area gives 500, and a turn of 90 degrees maps (500, 0) to (0, -500).
    const QTransform unturn = QTransform().rotate(-model.boardTurnDegrees());
    const QPointF along = unturn.map(QPointF(span, 0.0));
    const QPointF across = unturn.map(QPointF(0.0, span));
    guideLines.at(0)->setLine(QLineF(point - along, point + along));
    guideLines.at(1)->setLine(QLineF(point - across, point + across));
}

QList<QPointF> BoardOutlineEditorDialog::Impl::cutoutCorners(const QPointF &from, const QPointF &to) const {
    // Square to the board as the view shows it: along the board's axes when the board is levelled.
    if (model.boardTurnDegrees() == 0.0) {
        // Normalising makes the result independent of the drag direction: from (30, 40) to (10,
        // 10) gives (10, 10), (30, 10), (30, 40), (10, 40). finishTool relies on this order.
        const QRectF rect = QRectF(from, to).normalized();
        if (!(rect.width() > 0.0) || !(rect.height() > 0.0))
            return {};
        return {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
    }
    // On a levelled board the rectangle is built in board millimetres and its corners are mapped
    // back to pixels. Built from pixels directly, it would appear tilted against the board.
    const QRectF rect = QRectF(model.boardMillimeters(from), model.boardMillimeters(to)).normalized();
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0))
        return {};
    QList<QPointF> corners;
    for (const QPointF &corner : {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()})
        corners.append(model.pixelFromBoardMillimeters(corner));
    return corners;
}

QPainterPath BoardOutlineEditorDialog::Impl::circlePath(const QPointF &centerPixel, double radiusMillimeters) const {
    QPainterPath path;
    // Written as a negation so that a NaN radius is rejected along with zero and negative ones;
    // the empty path then draws nothing.
    if (!(radiusMillimeters > 0.0))
        return path;
    const QPointF centre = model.boardMillimeters(centerPixel);
    QPolygonF ring;
    // 65 points for 64 steps of 5.625 degrees: the last repeats the first and closes the ring. The
    // radius is applied in millimetres, and each point is converted, so the model's mapping
    // handles scale and turn.
    for (int i = 0; i <= 64; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / 64.0;
        ring.append(
            model.pixelFromBoardMillimeters(centre + QPointF(std::cos(angle), std::sin(angle)) * radiusMillimeters));
    }
    path.addPolygon(ring);
    return path;
}

// Redraws the shape the current tool would produce at the pointer and describes it in the status
// line. It changes no model data, so it can run on every mouse move.
void BoardOutlineEditorDialog::Impl::updateToolPreview(const QPointF &point) {
    dragCurrent = point;
    if (!toolPreviewItem)
        return;
    const ProjectImage &layer = model.layer();
    QPainterPath path;
    QString hint;
    // The sides and the bottom of a notch: the four new vertices where the result leaves the outer contour.
    const auto notchOutline = [this](const QList<OutlineControl> &notch) {
        QPainterPath outline;
        const int outer = model.outerContourIndex();
        const QList<OutlineControl> &contour = outer >= 0 ? model.contours().at(outer) : notch;
        // Skips the vertices both outlines share at the beginning. If the contour is A, B, C, D
        // and the notch result is A, P, Q, R, S, B, C, D, counting stops at 1 and P, Q, R, S are
        // drawn. With no outer contour the list is compared with itself and nothing is drawn.
        qsizetype first = 0;
        while (first < contour.size() && first < notch.size() && contour.at(first).point == notch.at(first).point)
            ++first;
        QPolygonF sides;
        for (qsizetype k = first; k < first + 4 && k < notch.size(); ++k)
            sides.append(notch.at(k).point);
        outline.addPolygon(sides);
        return outline;
    };

    switch (tool) {
    case OutlineEditorTool::None:
        return;
    case OutlineEditorTool::DrawNpth:
    case OutlineEditorTool::ResizeNpth:
    case OutlineEditorTool::CircleCutout:
        // Before the first press there is no centre yet, so only the guides follow the pointer.
        // Once the centre is set they stay on it, while the pointer changes the radius.
        if (tool == OutlineEditorTool::DrawNpth && !dragPending && !twoClickMode) {
            updateGuides(point);
            hint = QStringLiteral("Укажите центр NPTH; голубые оси X/Y помогут совместить его с фото.");
            break;
        }
        if (tool != OutlineEditorTool::CircleCutout)
            updateGuides(dragStart);
        {
            const double radius = layer.distanceMillimeters(dragStart, point);
            path = circlePath(dragStart, radius);
            hint = QStringLiteral("Диаметр: %1 мм").arg(millimeters(2.0 * radius));
        }
        break;
    case OutlineEditorTool::RectangleCutout: {
        bool startsAtEnd = false;
        if (const auto notch = notchFor(dragStart, point, &startsAtEnd)) {
            path = notchOutline(*notch);
            const QPointF a = model.boardMillimeters(dragStart);
            const QPointF b = model.boardMillimeters(point);
            hint = QStringLiteral("Открытая выемка: участок внешнего края между её сторонами будет удалён. %1 × %2 мм")
                       .arg(millimeters(std::abs(a.x() - b.x())), millimeters(std::abs(a.y() - b.y())));
        } else {
            const QList<QPointF> corners = cutoutCorners(dragStart, point);
            // The first corner is repeated because adding a polygon to a path does not close it;
            // the fourth side would be missing.
            if (!corners.isEmpty())
                path.addPolygon(QPolygonF(corners + QList<QPointF>{corners.first()}));
            hint = QStringLiteral("Замкнутый внутренний вырез. Для открытой выемки начните на жёлтом крае.");
        }
        break;
    }
    case OutlineEditorTool::EdgeNotch: {
        int outer = -1;
        for (int i = 0; i < model.contours().size() && outer < 0; ++i) {
            if (model.isOuterContour(i))
                outer = i;
        }
        QString error;
        // Unlike the rectangle tool, this one tries only the drawn direction, so the drag has to
        // begin on the edge. When the cut fails, the reason it reports is shown as the hint.
        const auto notch =
            outer >= 0 ? cutEdgeNotch(model.contours().at(outer), dragStart, point, edgeNotchTolerance(), &error)
                       : std::nullopt;
        if (notch) {
            path = notchOutline(*notch);
            hint = QStringLiteral("Открытая выемка: верхняя линия между её краями будет удалена.");
        } else {
            hint = outer >= 0 && !error.isEmpty() ? error : QStringLiteral("Внешний контур не найден.");
        }
        break;
    }
    case OutlineEditorTool::PolygonCutout: {
        // The pointer acts as a provisional next vertex. With A and B placed the line is A, B,
        // pointer; from three vertices on it also returns to A, showing the figure that closing
        // would give.
        QPolygonF draft(polygonDraft.cbegin(), polygonDraft.cend());
        draft.append(point);
        if (polygonDraft.size() > 2)
            draft.append(polygonDraft.first());
        path.addPolygon(draft);
        hint =
            QStringLiteral("Вершин: %1. Двойной клик/«Замкнуть» — закончить, Esc — отмена.").arg(polygonDraft.size());
        break;
    }
    case OutlineEditorTool::MoveNpth: {
        updateGuides(point);
        const int hole = selectedHole();
        if (hole >= 0) {
            path = circlePath(point, model.holes().at(hole).diameter_mm / 2.0);
            hint = QStringLiteral("ЛКМ — установить новый центр NPTH; диаметр не меняется.");
        }
        break;
    }
    case OutlineEditorTool::PasteCutout: {
        QPolygonF copy;
        // The same offset as in finishTool, so the copy is inserted exactly where it is shown.
        const QPointF shift = point - model.clipboardAnchor();
        for (const OutlineControl &control : model.clipboardContour())
            copy.append(control.point + shift);
        if (!copy.isEmpty())
            copy.append(copy.first());
        path.addPolygon(copy);
        hint = QStringLiteral("Копия выреза: ЛКМ — вставить, Esc — отмена.");
        break;
    }
    case OutlineEditorTool::PasteNpth:
        updateGuides(point);
        path = circlePath(point, model.clipboardDiameter() / 2.0);
        hint = QStringLiteral("Копия NPTH Ø %1 мм: ЛКМ — вставить.").arg(millimeters(model.clipboardDiameter(), 4));
        break;
    }
    // Set even when the path is empty, which removes the shape left from the previous pointer
    // position. An empty hint, in contrast, leaves the status text alone.
    toolPreviewItem->setPath(path);
    if (!hint.isEmpty())
        showStatus(hint);
    view->viewport()->update();
}

// Turns the clicked vertices into a cutout with sharp corners. The draft is only read here, so
// when too few points remain the user can go on adding to it.
void BoardOutlineEditorDialog::Impl::closePolygon() {
    if (tool != OutlineEditorTool::PolygonCutout)
        return;
    QList<OutlineControl> contour;
    for (const QPointF &point : polygonDraft) {
        // Drops consecutive points that coincide, since they would make edges of zero length.
        // Together with the check of the last point against the first, (0, 0), (10, 0), (10, 0),
        // (0, 10), (0, 0) is reduced to three vertices.
        if (contour.isEmpty() || distance(point, contour.last().point) > 1e-5)
            contour.append(OutlineControl{point, QStringLiteral("SHARP"), 0.0});
    }
    if (contour.size() > 2 && distance(contour.last().point, contour.first().point) <= 1e-5)
        contour.removeLast();
    if (contour.size() > 2) {
        insertCutout(contour);
        return;
    }
    showStatus(QStringLiteral("Для выреза нужны минимум три разные точки."));
}

// Closes the draft at the point where its last segment crosses an earlier one, instead of joining
// the last vertex to the first. Without a crossing the draft is kept and drawing continues.
void BoardOutlineEditorDialog::Impl::trimAndClosePolygon() {
    if (tool != OutlineEditorTool::PolygonCutout) {
        showStatus(QStringLiteral("Сначала выберите «Рисовать вырез по точкам»."));
        return;
    }
    const std::optional<QList<QPointF>> loop = trimPolylineAtCrossing(polygonDraft);
    if (!loop) {
        showStatus(QStringLiteral("Последний сегмент не пересекает предыдущий: обрезать пока нечего."));
        return;
    }
    QList<OutlineControl> contour;
    for (const QPointF &point : *loop)
        contour.append(OutlineControl{point, QStringLiteral("SHARP"), 0.0});
    insertCutout(contour);
}

// Asks the user to confirm or correct a diameter and blocks until the dialog is closed. An empty
// result means it was cancelled, which the callers take as the end of the tool. The accepted value
// lies between 0.001 and 1000 and has at most four decimals.
std::optional<double> BoardOutlineEditorDialog::Impl::askNpthDiameter(double diameterMillimeters) {
    QDialog ask(dialog);
    ask.setObjectName(QStringLiteral("outlineNpthDiameterDialog"));
    ask.setWindowTitle(QStringLiteral("NPTH — готовый диаметр отверстия"));
    ask.resize(440, 170);
    auto *layout = new QVBoxLayout(&ask);
    auto *note = new QLabel(QStringLiteral("По мыши: %1 мм. Проверьте или исправьте диаметр перед установкой.")
                                .arg(millimeters(diameterMillimeters, 4)),
                            &ask);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *form = new QFormLayout;
    auto *box = new QDoubleSpinBox(&ask);
    box->setObjectName(QStringLiteral("outlineConfirmNpthDiameter"));
    // Range and decimals are set before the value, because the box clamps and rounds whatever it
    // is given. With its default two decimals 0.8125 would be cut to two places.
    box->setRange(0.001, 1000.0);
    box->setDecimals(4);
    box->setSingleStep(0.05);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(diameterMillimeters);
    form->addRow(QStringLiteral("Готовый диаметр:"), box);
    layout->addLayout(form);
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Установить"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(buttonBox);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    // Runs after all the widgets and their Russian texts exist, since it works on the finished
    // tree.
    Localization::translateWidgetTree(&ask, language);
    box->setFocus();
    // With the number selected, typing replaces the measured value at once, and Enter accepts it
    // unchanged.
    box->selectAll();
    if (ask.exec() != QDialog::Accepted)
        return std::nullopt;
    return box->value();
}

} // namespace Gerber
