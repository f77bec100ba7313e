// The canvas's edit commands: each successful edit of the layer editor leaves the canvas in one state (the
// selection it gives) and is reported through one sequence of callbacks; a refusal changes nothing and
// reports only what the user must know. Also the line calibration of a layer.

#include "cadcanvas.h"

#include "canvasscale.h"
#include "coppervoidshapes.h"
#include "linecalibration.h"
#include "perftrace.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "scopedvalue.h"
#include "userprompts.h"

namespace {

const QString kThroughViaTitle = QStringLiteral("Сквозная VIA");
const QString kCopperBreakTitle = QStringLiteral("Разрыв медной заливки");
const QString kTraceCornersTitle = QStringLiteral("Углы Trace");

// The points of a trace as stored (the precise ones when they are in step), without its placement offset.
QList<QPointF> storedPoints(const CADTrace &trace) {
    // With different counts the two lists cannot be matched point by point, so the integer points
    // are used instead.
    if (trace.precise_points.size() == trace.points.size())
        return trace.precise_points;
    QList<QPointF> points;
    points.reserve(trace.points.size());
    for (const QPoint &point : trace.points)
        points.append(QPointF(point));
    return points;
}

} // namespace

// The selection is dropped first, because it names its object partly by index and an edit may have
// shifted the indexes. The callbacks that follow then see no selection instead of a stale one.
void CADCanvas::editNotifications() {
    clearSelection();
    notifySelectionChanged();
    notifyLayerModified();
    notifyChanged();
    update();
}

// When the editor has nothing to undo it returns false, and the selection and the callbacks are
// left alone.
bool CADCanvas::undo() {
    if (!boundEditor().undo())
        return false;
    editNotifications();
    return true;
}

bool CADCanvas::redo() {
    if (!boundEditor().redo())
        return false;
    editNotifications();
    return true;
}

// Traces and holes go to the editor in a single call, so one success or refusal covers both lists.
bool CADCanvas::commitBoardOutline(const QList<CADTrace> &traces, const QList<MechanicalHole> &holes) {
    if (!boundEditor().commitBoardOutline(traces, holes))
        return false;
    editNotifications();
    return true;
}

// The editor receives the error pointer unchanged. On refusal the caller shows the text, since
// this method reports nothing itself.
bool CADCanvas::commitCopperVoid(const QList<CopperArea> &voids, QString *error) {
    if (!boundEditor().commitCopperVoid(voids, error))
        return false;
    editNotifications();
    return true;
}

bool CADCanvas::commitSilkscreen(const QList<CADTrace> &traces) {
    if (!boundEditor().commitSilkscreen(traces))
        return false;
    editNotifications();
    return true;
}

// The object is passed with its index as well as its reference. Success clears the selection
// through editNotifications; a refusal keeps it and returns false.
bool CADCanvas::commitDelete() {
    PerfTrace trace("cad.delete.commit", 0.0);
    if (!m_selectedObject)
        return false;
    const ObjectRef selected = *m_selectedObject;
    const ObjectKind kind = selected.kind;
    CADLayerEditor &editor = boundEditor();
    if (editor.deleteObject(selected, selectedObjectIndex())) {
        // The cause must be set before editNotifications, because the callbacks run inside that
        // call.
        const ScopedValue deleting(m_reportCause, EditCause::Delete);
        editNotifications();
        return true;
    }
    // A through VIA is refused with a reason the user must see; the selection stays.
    if (kind == ObjectKind::Via && !editor.lastError().isEmpty())
        prompts().information(this, kThroughViaTitle, editor.lastError());
    return false;
}

// Reopens the selected trace for drawing. It needs an editable layer and a selected trace;
// otherwise it returns false before the running tool is disturbed.
bool CADCanvas::continueSelectedTrace() {
    const int index = selectedTraceIndex();
    if (!boundEditor().isEditableLayerActive() || index < 0)
        return false;
    // The reference is copied before cancelActiveTool, so the trace can still be named if
    // cancelling changes the selection.
    const ObjectRef trace = *m_selectedObject;
    cancelActiveTool();
    if (!boundEditor().continueTrace(trace, index))
        return false;
    // The index is looked up again from the reference, with the old index passed along, because
    // the one read at the top predates the cancel and the continuation.
    selectListObject(ObjectKind::Trace, objectIndexOnActiveLayer(trace, index));
    applyToolCursor(PCBDrawingToolTrace);
    notifySelectionChanged();
    // Keyboard focus lets Return and Escape reach handleKey while the trace is being drawn.
    setFocus();
    return true;
}

// Return and double click both end here. True means that something was completed. A tool without
// enough points, or an editor that refuses a trace or copper area, falls through to the plain
// repaint at the end and returns false.
bool CADCanvas::finishDrawing() {
    CADLayerEditor &editor = boundEditor();
    const int tool = editor.tool();
    if (tool == PCBDrawingToolTrace) {
        // The editor forgets which trace it drew once it is finished.
        const int index = editor.selectedTraceIndex();
        if (editor.finishTraceDraft()) {
            selectListObject(ObjectKind::Trace, index);
            notifyLayerModified();
            notifySelectionChanged();
            notifyChanged();
            update();
            return true;
        }
    } else if (tool == PCBDrawingToolPolygonCopperArea) {
        if (editor.commitCopperArea()) {
            PerfTrace trace("cad.area.place.commit", 0.0);
            reportPlacedObject(EditCause::AreaPlacement, ObjectKind::CopperArea);
            notifyChanged();
            update();
            return true;
        }
    } else if (((tool == PCBDrawingToolCopperBreakPolyline || tool == PCBDrawingToolCopperBreakSpline) &&
                m_draftPoints.size() >= 2) ||
               (tool == PCBDrawingToolCopperVoidPolygon && m_draftPoints.size() >= 3)) {
        // This branch is reached with at least two points for a break line or three for a void
        // polygon. With fewer, the draft stays as it is and the user can go on adding points.
        const ProjectImage *layer = activeLayer();
        if (!layer) {
            notifyChanged();
            update();
            return false;
        }
        const CopperArea created = tool == PCBDrawingToolCopperVoidPolygon
                                       ? CopperVoid::makeVoidArea(m_draftPoints)
                                       : CopperVoid::makeSeparationStroke(*layer, m_draftPoints, m_breakWidthMm,
                                                                          tool == PCBDrawingToolCopperBreakSpline);
        // A shape that cannot be built is refused before the editor is involved, and the draft
        // points stay so the user can move on from them.
        if (!created.isValidVoid()) {
            warn(kCopperBreakTitle, QStringLiteral("Не удалось построить разрыв. Измените точки или ширину."));
            return false;
        }
        // commitCopperVoid takes the whole list of voids, so the existing ones are gathered before
        // the new one is added. A layer with five areas, two of them voids, passes three entries.
        QList<CopperArea> voids;
        for (const CopperArea &area : layer->copperAreas()) {
            if (area.copper_void)
                voids.append(area);
        }
        voids.append(created);
        QString error;
        if (!editor.commitCopperVoid(voids, &error)) {
            // The draft stays for another try.
            warn(kCopperBreakTitle, error);
            return false;
        }
        editNotifications();
        applyToolCursor(PCBDrawingToolNone);
        return true;
    }
    notifyChanged();
    update();
    return false;
}

// Works in stages: choose the style, ask for a size if needed, compute a preview on a copy, show
// it, and commit after the user agrees. A negative cornerIndex means all corners. Cancelling a
// dialog returns false with the trace unchanged.
bool CADCanvas::editTraceCorners(int traceIndex, int cornerIndex) {
    CADLayerEditor &editor = boundEditor();
    const ProjectImage *layer = activeLayer();
    if (!layer || !editor.isEditableLayerActive() || traceIndex < 0 || traceIndex >= layer->traces().size())
        return false;
    // A board outline goes to the callback instead of the corner dialogs. True then means the
    // request was handled, not that corners changed.
    if (layer->gerberLayerType() == QLatin1String("BOARD_OUTLINE") && m_activateActionCallback) {
        m_activateActionCallback();
        return true;
    }
    // A copy, not a reference into the list: the dialogs below can run while the layer changes,
    // and the questions and preview must keep describing the same trace.
    const CADTrace trace = layer->traces().at(traceIndex);
    // The questions below are answered while the layer can change: the edit finds its trace again.
    const ObjectRef object{ObjectKind::Trace, layer->id(), trace.id};
    const int style = parseCornerStyle(trace.corner_style);
    const double automatic = autoCornerRadius(trace, 1.2);
    int current = 0;
    // The automatic style is not stored as such; it is recognised by its radius. With an automatic
    // radius of 0.6 mm, a stored 0.6003 preselects the automatic entry, while 0.601 preselects the
    // manual one.
    if (style == TraceCornerRounded && automatic > 0.0 && std::abs(trace.corner_radius_mm - automatic) < 0.0005)
        current = 2;
    else if (style == TraceCornerChamfer)
        current = 1;
    else if (style == TraceCornerRounded)
        current = 3;
    // The order is a contract with the numbers in current and choice: 0 sharp, 1 chamfer, 2
    // automatic radius, 3 manual radius. Reordering the items means changing the tests before and
    // after the dialog.
    const QStringList items = {QStringLiteral("Острый угол"), QStringLiteral("Фаска"),
                               QStringLiteral("Скругление — авто (R = 1,2 × ширина)"),
                               QStringLiteral("Скругление — ручной радиус")};
    const std::optional<QString> chosen =
        prompts().askItem(this, kTraceCornersTitle,
                          cornerIndex < 0 ? QStringLiteral("Тип всех углов:") : QStringLiteral("Тип выбранного угла:"),
                          items, current, false);
    if (!chosen)
        return false;
    // The dialog may show the items translated.
    int choice = -1;
    for (int i = 0; i < items.size() && choice < 0; ++i) {
        if (*chosen == items.at(i) || *chosen == Localization::interfaceText(items.at(i)))
            choice = i;
    }
    // Text that matches no item is treated like a cancelled dialog.
    if (choice < 0)
        return false;

    TraceCornerOptions request;
    request.cornerIndex = cornerIndex;
    request.radiusFactor = 1.2;
    // Choices 2 and 3 are both rounded; automaticRadius, set below for choice 2, is what tells
    // them apart.
    request.style = choice == 0 ? TraceCornerSharp : (choice == 1 ? TraceCornerChamfer : TraceCornerRounded);
    if (choice == 2) {
        request.automaticRadius = true;
        request.sizeMillimeters = automatic;
    } else if (choice == 1 || choice == 3) {
        // The dialog starts from the stored size if there is one, else from 1.2 times the width
        // but at least 0.1. A width of 0.25 mm suggests 0.3 mm, and 0.05 mm suggests 0.1 mm rather
        // than 0.06.
        const double initial =
            trace.corner_radius_mm > 0.0 ? trace.corner_radius_mm : std::max(0.1, 1.2 * trace.width_mm);
        const std::optional<double> size =
            prompts().askDouble(this, QStringLiteral("Размер угла"),
                                choice == 1 ? QStringLiteral("Размер фаски (мм):") : QStringLiteral("Радиус (мм):"),
                                initial, 0.001, 1000.0, 3, 1.0);
        if (!size)
            return false;
        request.sizeMillimeters = *size;
    }

    // The leading colons select the free function; without them the name would mean this member.
    // It gets the copied trace, so an impossible request is refused here before the layer is
    // edited.
    const TraceCornerResult preview = ::editTraceCorners(trace, layer->millimetersPerPixel(), request);
    if (!preview.ok) {
        warn(kTraceCornersTitle, preview.error);
        return false;
    }
    // The preview must be in the members before the question opens, since painting reads it while
    // the user decides.
    m_cornerPreviewTraceIndex = traceIndex;
    m_cornerPreviewPoints = storedPoints(preview.trace);
    update();
    QString text = QStringLiteral("Голубая линия показывает будущую геометрию. Применить изменение?");
    if (choice == 2) {
        // The text shows the radius the preview really got, which need not equal the automatic
        // value asked for; that value is the fallback when the preview has none.
        const double radius = preview.trace.corner_radius_mm > 0.0 ? preview.trace.corner_radius_mm : automatic;
        text = QStringLiteral("Голубая линия показывает будущую геометрию.\nАвторадиус: R = 1,2 × %1 мм = %2 мм.\n"
                              "Применить изменение?")
                   .arg(trace.width_mm, 0, 'f', 3)
                   .arg(radius, 0, 'f', 3);
    }
    const QMessageBox::StandardButton answer =
        prompts().question(this, QStringLiteral("Предпросмотр углов Trace"), text,
                           QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
    // The preview ends whatever the answer, and before the commit, so no later repaint draws it
    // over the edited trace.
    m_cornerPreviewTraceIndex = -1;
    m_cornerPreviewPoints.clear();
    if (answer != QMessageBox::Yes) {
        update();
        return false;
    }
    QString error;
    // The commit repeats the request on the stored trace, named by layer and trace id with the
    // index as an extra. The preview's points are not written back.
    if (!boundEditor().editSelectedTraceCorners(object, request, &error, traceIndex)) {
        warn(kTraceCornersTitle, error);
        update();
        return false;
    }
    // Unlike editNotifications, this sequence does not clear the selection, so the user can go on
    // with another corner of the same trace.
    notifyLayerModified();
    notifyChanged();
    notifySelectionChanged();
    update();
    return true;
}

// Line calibration.

bool CADCanvas::applyCalibrationLine(ProjectImage *layer, const QPoint &start, const QPoint &end, double millimeters,
                                     bool directional) {
    return layer && applyLineCalibration(*layer, start, end, millimeters, directional);
}

// Asks for the real length of the drawn line and applies it. The tool ends after success, a
// cancelled dialog, a declined confirmation, a missing layer or a line without length; a refused
// calibration alone keeps it armed.
void CADCanvas::finishCalibrationLine() {
    InputToolState &input = m_input;
    if (!input.calibrationLineArmed)
        return;
    // The drag ends before the dialog opens, so cursor moves are no longer treated as stretching
    // the line.
    input.calibrationLineDragging = false;
    bool keepArmed = false;
    if (activeLayer()) {
        const std::optional<double> value = prompts().askDouble(
            this, QStringLiteral("Canvas calibration"),
            QStringLiteral("Enter the real length represented by the line (mm):"), 1.0, 0.001, 1000000.0, 3, 1.0);
        // A click without a drag leaves start and end equal. Such a line has no length to
        // calibrate from, so the entered value is dropped.
        const bool hasLength = input.calibrationLineStart != input.calibrationLineEnd;
        if (value && hasLength && *value > 0.0) {
            const bool directional = input.calibrationHorizontal || input.calibrationVertical;
            const QPoint start = input.calibrationLineStart;
            const QPoint end = input.calibrationLineEnd;
            const double millimeters = *value;
            // The line is captured by value and the layer comes as an argument, so the
            // confirmation callback can run the same calibration on a layer it supplies without
            // reading the tool's state.
            const CalibrationApply apply = [start, end, millimeters, directional](ProjectImage &target) {
                return applyLineCalibration(target, start, end, millimeters, directional);
            };
            // Declined, nothing changes and the line ends as after a cancelled length.
            const bool confirmed = !m_calibrationConfirmCallback || m_calibrationConfirmCallback(activeLayer(), apply);
            if (confirmed && applyCalibrationLine(activeLayer(), start, end, millimeters, directional)) {
                // The calibration callback runs before the general layer notification, so the new
                // scale is announced first.
                if (m_calibrationChangedCallback)
                    m_calibrationChangedCallback(activeLayer());
                notifyLayerModified();
            } else if (confirmed) {
                // Refused: the user may draw the line again (or press Escape); the constraint stays.
                keepArmed = true;
            }
        }
    }
    if (!keepArmed) {
        input.calibrationLineArmed = false;
        input.calibrationHorizontal = false;
        input.calibrationVertical = false;
        m_dimensionTool.reset();
        unsetCursor();
    }
    update();
}
