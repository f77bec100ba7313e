// The short-lived picking and measuring modes of the canvas: the multi-point pick, the crop corners, the control
// point, the tool-free selection with its rubber band, the calibration rectangles and detected-component frames,
// the manual and AI component frames, the calibration line, the dimension tool, the guide position pick, and the
// right-click menu of photo layers. Points are integer layer pixels under the cursor.

#include "cadcanvas.h"

#include "perftrace.h"
#include "projectimage.h"
#include "userprompts.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString kCropTitle = QStringLiteral("Crop");
const QString kDimensionTitle = QStringLiteral("Размер");
const QString kManualComponentTitle = QStringLiteral("Manual component");

// The menu opens at the event's global position rounded half away from zero.
QPoint menuPosition(const QMouseEvent &event) {
    const QPointF global = event.globalPosition();
    // For example, 10.5 becomes 11 and -10.5 becomes -11. Global coordinates are negative on a
    // screen to the left of or above the primary one.
    return QPoint(int(std::round(global.x())), int(std::round(global.y())));
}

} // namespace

// Presses.

void CADCanvas::modePress(QMouseEvent *event) {
    // The modes are tested in a fixed order and the first one armed takes the press: point pick,
    // crop start, crop end, control point, alignment point. Tool-free selection comes next, but
    // only if no frame or calibration line is armed; those two come last.
    ProjectImage *layer = activeLayer();
    const QPointF position = event->position();
    const QPoint p = mapToScene(position.toPoint());
    // A right press ends here in each case, so it never adds a point to an armed mode.
    if (event->button() == Qt::RightButton) {
        if (layer && !isCadLayer() && !m_showingOriginal)
            showPhotoLayerMenu(event);
        return;
    }
    if (event->button() != Qt::LeftButton || !layer)
        return;
    InputToolState &input = m_input;
    const bool inside = isInsideImage(QPointF(p));

    if (input.pointPickArmed) {
        if (!inside)
            return;
        input.pickedPoints.append(p);
        update();
        // With two points wanted, the first press stores one and returns; the second reaches the
        // count, disarms the mode and delivers both. The cursor is reset before the callback, so
        // that a cursor set for a new pick is not removed again.
        if (input.pickedPoints.size() >= input.pointPickWanted) {
            input.pointPickArmed = false;
            input.pointPickWanted = 0;
            const QList<QPoint> points = std::exchange(input.pickedPoints, {});
            unsetCursor();
            // Moved out first: the callback may start a new pick.
            const PointPickCallback callback = std::exchange(m_pointPickCallback, {});
            if (callback)
                callback(points);
        }
        return;
    }
    if (input.cropStartArmed) {
        if (inside) {
            // A new start corner voids an earlier end corner. The end is put on the same pixel
            // until the user sets it.
            input.cropStart = p;
            input.cropEnd = p;
            input.cropStartSet = true;
            input.cropEndSet = false;
            input.cropStartArmed = false;
            unsetCursor();
        }
        update();
        return;
    }
    if (input.cropEndArmed) {
        if (!inside)
            return;
        // Without a start corner the end pick is given up, since the user has to arm the other
        // mode first. A badly placed end corner below leaves the mode armed for another try.
        if (!input.cropStartSet) {
            input.cropEndArmed = false;
            unsetCursor();
            prompts().information(this, kCropTitle, QStringLiteral("Set START CORNER (0,0) first."));
            return;
        }
        // Both coordinates must be strictly greater. With the start at (100, 50), a press at (100,
        // 80) is refused because x is equal.
        if (p.x() <= input.cropStart.x() || p.y() <= input.cropStart.y()) {
            prompts().information(this, kCropTitle,
                                  QStringLiteral("END CORNER must be below and to the right of START CORNER."));
            return;
        }
        input.cropEnd = p;
        input.cropEndSet = true;
        input.cropEndArmed = false;
        unsetCursor();
        const QRect pixmapRect(QPoint(0, 0), m_layerPictureSize);
        // A QRect built from two points includes both of them: a start of (10, 20) and an end of
        // (109, 69) give 100 by 50 pixels. The intersection keeps the result within the picture.
        const QRect crop = QRect(input.cropStart, input.cropEnd).normalized().intersected(pixmapRect);
        if (m_cropRectangleCallback)
            m_cropRectangleCallback(crop);
        update();
        return;
    }
    if (input.controlPointPickArmed) {
        // A press outside the picture is ignored and the pick stays armed.
        if (isInsidePixmap(p)) {
            layer->setControlPoint(p);
            input.controlPointPickArmed = false;
            notifyLayerModified();
            update();
        }
        return;
    }
    if (input.alignmentPointPickArmed) {
        if (isInsidePixmap(p)) {
            layer->setAlignmentPoint(p);
            input.alignmentPointPickArmed = false;
            notifyLayerModified();
            update();
        }
        return;
    }
    const bool frameArmed = input.manualFrameArmed || input.aiFrameArmed;
    if (!frameArmed && !input.calibrationLineArmed) {
        // A placed component is tried first, and a layer object only if none was hit.
        if (selectPlacedComponentAt(position) || selectObjectAt(position)) {
            update();
            return;
        }
        // A press on neither clears both kinds of selection, and announces it only if something
        // was selected.
        if (selectedObjectKind() != std::nullopt || m_placement.selectedIndex() >= 0) {
            m_placement.setSelectedIndex(-1);
            clearSelection();
            notifySelectionChanged();
            update();
        }
        // On an editable CAD layer an empty spot starts the rubber band and the press ends here.
        // Calibration bounds and detected frames are therefore tried only when no band was
        // started.
        if (isCadLayer() && boundEditor().isEditableLayerActive() && inside) {
            m_objectSelection.beginRubberBand(QPointF(p));
            setCursor(Qt::CrossCursor);
            update();
            return;
        }
        if (selectCalibrationBoundAt(p)) {
            updateUndoActions();
            update();
            return;
        }
        if (inside)
            updateUndoActions();
        const QList<DetectedComponent> &components = activeLayer()->detectedComponents();
        // Searched from the end, so where frames overlap the one latest in the list is chosen:
        // with frames 2 and 5 under the point, it is 5.
        for (int i = int(components.size()) - 1; i >= 0; --i) {
            if (components.at(i).rect.contains(p)) {
                m_hoveredDetectedComponent = i;
                m_inspectedDetectedComponent = i;
                update();
                break;
            }
        }
    }
    if (frameArmed) {
        if (inside) {
            // Both corners start on the pressed pixel. modeMove() then moves the end, and the
            // release hands the frame to finishComponentFrame().
            input.frameStart = p;
            input.frameEnd = p;
            input.frameDragging = true;
            update();
        }
        return;
    }
    if (input.calibrationLineArmed && inside) {
        input.calibrationLineStart = p;
        input.calibrationLineEnd = p;
        input.calibrationLineDragging = true;
        update();
    }
}

void CADCanvas::dimensionPress(QMouseEvent *event) {
    const QPoint p = mapToScene(event->position().toPoint());
    if (!isInsideImage(QPointF(p)))
        return;
    const QPointF point = snapDimensionPoint(QPointF(p));
    DimensionTool &tool = boundDimensionTool();
    // The first press only fixes the start. Later presses move the end and ask for the comment.
    if (!tool.hasStart) {
        tool.start = point;
        tool.end = point;
        tool.hasStart = true;
        update();
        return;
    }
    // Set before the prompt, whose text shows the length up to this point with three decimals, so
    // 12.5 reads as 12.500.
    tool.end = point;
    update();
    const std::optional<QString> comment =
        prompts().askText(this, kDimensionTitle,
                          QStringLiteral("%1 мм\nКомментарий:").arg(tool.lengthMillimeters(), 0, 'f', 3), QString());
    // Only a missing answer stops here; an empty comment is an answer and goes on to accept().
    if (!comment) {
        // The dimension keeps both points; the next press moves its end and asks again.
        update();
        return;
    }
    QString error;
    // Bound anew, because the project's lists may have changed while the dialog was open.
    DimensionTool &bound = boundDimensionTool();
    if (bound.accept(point, *comment, &error)) {
        // Relies on accept() having put the new measurement at the end of the list. Without a
        // list, -1 selects nothing.
        selectMeasurement(bound.measurements ? int(bound.measurements->size()) - 1 : -1);
        unsetCursor();
        notifyLayerModified();
    } else {
        prompts().warning(this, kDimensionTitle, error);
    }
    update();
}

void CADCanvas::guidePickPress(QMouseEvent *event) {
    const QPoint p = mapToScene(event->position().toPoint());
    if (!isInsideImage(QPointF(p)))
        return;
    // One press inside the picture ends the pick. The mode is disarmed, the callback moved out and
    // the cursor reset before the call, so the callback can arm another pick without having it
    // undone here.
    m_input.guidePickArmed = false;
    const GuidePickCallback callback = std::exchange(m_guidePickCallback, {});
    unsetCursor();
    if (callback)
        callback(QPointF(p));
    update();
}

// Moves.

void CADCanvas::modeMove(QMouseEvent *event) {
    InputToolState &input = m_input;
    const QPoint p = mapToScene(event->position().toPoint());
    const bool leftHeld = event->buttons().testFlag(Qt::LeftButton);
    const int width = m_layerPixmap.isNull() ? 0 : m_layerPictureSize.width();
    const int height = m_layerPixmap.isNull() ? 0 : m_layerPictureSize.height();
    // Keeps a drag that leaves the picture on its edge: at a width of 800, x = 900 becomes 799.
    // With no pixmap the upper limits would be -1, below the lower ones, which std::clamp does not
    // allow; std::max raises them to 0.
    const QPoint clamped(std::clamp(p.x(), 0, std::max(width - 1, 0)), std::clamp(p.y(), 0, std::max(height - 1, 0)));
    if (input.frameDragging && (input.manualFrameArmed || input.aiFrameArmed) && leftHeld) {
        input.frameEnd = clamped;
        update();
    } else {
        int hovered = -1;
        if (const ProjectImage *layer = activeLayer()) {
            const QList<DetectedComponent> &components = layer->detectedComponents();
            // Stops at the first frame under the cursor.
            for (int i = 0; i < components.size() && hovered < 0; ++i) {
                if (components.at(i).rect.contains(p))
                    hovered = i;
            }
        }
        // Repaints only when the hovered frame changes. The inspected frame is left as it was.
        if (hovered != m_hoveredDetectedComponent) {
            m_hoveredDetectedComponent = hovered;
            update();
        }
    }
    if (input.calibrationLineArmed && input.calibrationLineDragging && leftHeld) {
        // A constrained line takes one coordinate from its start. From (40, 60) with the cursor at
        // (200, 75), the horizontal line ends at (200, 60).
        if (input.calibrationHorizontal)
            input.calibrationLineEnd = QPoint(clamped.x(), input.calibrationLineStart.y());
        else if (input.calibrationVertical)
            input.calibrationLineEnd = QPoint(input.calibrationLineStart.x(), clamped.y());
        else
            input.calibrationLineEnd = clamped;
        update();
    }
}

// Releases.

void CADCanvas::modeRelease(QMouseEvent *) {
    // The dragging flags make sure that a release counts only after a press that began a frame or
    // a line.
    if (m_input.frameDragging && (m_input.manualFrameArmed || m_input.aiFrameArmed)) {
        finishComponentFrame();
        return;
    }
    if (m_input.calibrationLineArmed && m_input.calibrationLineDragging)
        finishCalibrationLine();
}

void CADCanvas::finishComponentFrame() {
    InputToolState &input = m_input;
    // Ended before any dialog opens, so that later mouse moves no longer stretch the frame.
    input.frameDragging = false;
    const QRect pixmapRect(QPoint(0, 0), m_layerPixmap.isNull() ? QSize() : m_layerPictureSize);
    const QRect frame = QRect(input.frameStart, input.frameEnd).normalized().intersected(pixmapRect);
    // Widths include both end pixels: a drag from (10, 10) to (12, 12) is 3 by 3 and is accepted,
    // while one to (11, 12) is only 2 wide and is dropped.
    const bool bigEnough = frame.width() >= 3 && frame.height() >= 3;
    if (ProjectImage *layer = activeLayer(); layer && bigEnough) {
        if (input.aiFrameArmed) {
            if (m_aiFrameCallback)
                m_aiFrameCallback(layer, frame);
        } else {
            const QString title = kManualComponentTitle;
            // Each question is asked only if the one before was answered. Cancelling any of them
            // leaves the layer unchanged, while an empty text counts as an answer.
            const std::optional<QString> reference =
                prompts().askText(this, title, QStringLiteral("Reference designator:"), QString());
            const std::optional<QString> type =
                reference ? prompts().askText(this, title, QStringLiteral("Component type:"), QString()) : std::nullopt;
            const std::optional<QString> value =
                type ? prompts().askText(this, title, QStringLiteral("Value or marking:"), QString()) : std::nullopt;
            // The dialogs may have changed the project's lists: the layer is looked up again.
            if (value && (layer = activeLayer())) {
                DetectedComponent component;
                component.reference_designator = *reference;
                component.component_type = *type;
                component.value_or_marking = *value;
                component.confidence = 1.0;
                component.rect = frame;
                component.status = QStringLiteral("Accepted");
                // The list is copied, extended and set back as a whole, which keeps the frames
                // already there.
                QList<DetectedComponent> components = layer->detectedComponents();
                components.append(component);
                layer->setDetectedComponents(components);
                notifyComponentFramesChanged();
            }
        }
    }
    // Reached on each path, including a cancelled dialog and a frame that is too small, so arming
    // a mode serves for a single drag.
    input.manualFrameArmed = false;
    input.aiFrameArmed = false;
    unsetCursor();
    update();
}

// The photo-layer menu.

void CADCanvas::showPhotoLayerMenu(QMouseEvent *event) {
    const InputToolState &input = m_input;
    // While one of these modes is armed, the library menu takes the place of this one, whose
    // entries could start a second mode on top.
    if (input.controlPointPickArmed || input.alignmentPointPickArmed || input.pointPickArmed ||
        input.calibrationLineArmed) {
        showLibraryMenu(event);
        return;
    }
    if (!isInsidePixmap(mapToScene(event->position().toPoint())))
        return;
    // exec() returns only when the menu is closed, so the menu can live on the stack.
    QMenu menu(this);
    fillPhotoLayerMenu(menu);
    menu.exec(menuPosition(*event));
}

// Only fills the menu; showing it is up to the caller. The actions take effect when triggered,
// after the press that opened the menu.
void CADCanvas::fillPhotoLayerMenu(QMenu &menu) {
    menu.setObjectName(QStringLiteral("photoLayerContextMenu"));
    QAction *controlPoint = menu.addAction(QStringLiteral("Control point"));
    connect(controlPoint, &QAction::triggered, this, [this] {
        m_inspectedDetectedComponent = -1;
        m_input.controlPointPickArmed = true;
        // modePress() tests the control point first, so a calibration line left armed would become
        // active again right after the point was set.
        m_input.calibrationLineArmed = false;
        update();
    });
    connect(menu.addAction(QStringLiteral("Horizontal calibration")), &QAction::triggered, this,
            [this] { startHorizontalCalibrationLine(); });
    connect(menu.addAction(QStringLiteral("Vertical calibration")), &QAction::triggered, this,
            [this] { startVerticalCalibrationLine(); });
    connect(menu.addAction(QStringLiteral("Manual component frame")), &QAction::triggered, this,
            [this] { startManualComponentFrame(); });
    connect(menu.addAction(QStringLiteral("AI component frame")), &QAction::triggered, this,
            [this] { startAiComponentFrame(); });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Component Library...")), &QAction::triggered, this, [this] {
        // Looked up when the action is triggered, so the callback in force at that moment is used;
        // with none set, the entry does nothing.
        if (m_openComponentLibraryCallback)
            m_openComponentLibraryCallback();
    });
    connect(menu.addAction(QStringLiteral("Footprint Library...")), &QAction::triggered, this, [this] {
        if (m_openFootprintLibraryCallback)
            m_openFootprintLibraryCallback();
    });
}
