// The drawing tools of the layer editor: traces, SMD pads, VIAs and copper areas.

#include "cadlayereditor.h"
#include "unfinishedtraces.h"

#include "objectidentity.h"
#include "pointhelpers.h"
#include "throughviaplacement.h"

#include <QLineF>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Distance in pixels within which addTracePoint treats two unfinished trace ends as equally near
// the click, so that rounding in the length calculation does not pick a winner.
constexpr double kContinuationTie = 1e-6;

// A pixel size from millimetres: rounded half away from zero, at least 2 pixels, at most the 32-bit range.
qint64 pixelSize(double pixels) {
    // Halves move away from zero, so 2.5 becomes 3. A NaN takes the negative branch and stays NaN,
    // which the next test catches.
    const double rounded = pixels >= 0.0 ? std::floor(pixels + 0.5) : -std::floor(-pixels + 0.5);
    // Written as a negated comparison so that NaN, for which each comparison is false, also ends
    // at 2. Small sizes land here too: 1.4 rounds to 1 and gives 2.
    if (!(rounded >= 2.0))
        return 2;
    return rounded > double(INT_MAX) ? qint64(INT_MAX) : qint64(rounded);
}

// Takes 64-bit input so that callers can add and subtract 32-bit values first without overflow,
// and then narrow the result here.
int clampedCoordinate(qint64 value) {
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// The rectangle from (left, top) of the given size; edges past the 32-bit range stop at it.
QRect clampedRect(qint64 left, qint64 top, qint64 width, qint64 height) {
    // The corners of a QRect are inclusive, hence the minus one: left 10 with width 4 gives a
    // right edge of 13.
    return QRect(QPoint(clampedCoordinate(left), clampedCoordinate(top)),
                 QPoint(clampedCoordinate(left + width - 1), clampedCoordinate(top + height - 1)));
}

// Sets the flags that rectangle and polygon areas share. Both commit methods call it after the
// validity check and before the area enters the layer.
void markDrawnCopperArea(CopperArea &area) {
    area.ground_plane = true;
    area.explicit_copper_rules = true;
    area.has_copper_contact_rules = true;
}

} // namespace

// Traces.

bool CADLayerEditor::addTracePoint(const QPointF &point, double tolerance) {
    // Handles one click of the trace tool. The first click stores nothing in the layer: it picks
    // up an unfinished trace or opens a draft with one point. Each later click routes a segment
    // from the last draft point and writes it to the layer at once.
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolTrace)
        return false;
    setCursorPoint(point);

    if (m_traceDraft.isEmpty()) {
        // A click on the last point of an unfinished trace continues it, unless two such ends are equally near.
        const QList<CADTrace> &traces = m_activeLayer->traces();
        int held = -1;
        bool ambiguous = false;
        // Doubles as the search limit and the best distance so far. A negative tolerance becomes
        // zero, which leaves just an exact hit.
        double best = std::max(tolerance, 0.0);
        for (int i = 0; i < traces.size(); ++i) {
            const CADTrace &trace = traces.at(i);
            if (!trace.unfinished || trace.id.isEmpty() || trace.points.size() < 2)
                continue;
            // Measures to the last point alone, because new points are appended at that end.
            const double e = QLineF(point, tracePoint(trace, int(trace.points.size()) - 1)).length();
            if (!(e <= best))
                continue;
            // Ends at distances 3.0 and 3.0 mark the click ambiguous, and a third end at 1.0 then
            // wins and clears the mark. The test on held keeps a first hit lying exactly at the
            // tolerance from counting as a tie with the limit itself.
            if (held >= 0 && std::abs(e - best) < kContinuationTie) {
                ambiguous = true;
            } else {
                held = i;
                best = e;
                ambiguous = false;
            }
        }
        // The index goes along as a hint beside the id. An ambiguous click falls through and
        // starts a new trace.
        if (held >= 0 && !ambiguous)
            return continueTrace(ObjectRef{ObjectKind::Trace, m_activeLayer->id(), traces.at(held).id}, held);
        const QPointF start = snapToViaCenter(point, tolerance);
        setCursorPoint(start);
        // The draft is kept twice, in step: rounded points here and exact points below. Routing
        // starts from the exact list, so rounding does not build up from segment to segment.
        m_traceDraft = {roundPointClamped(start)};
        m_traceDraftExact = {start};
        return true;
    }

    const QPointF target = snapToViaCenter(point, tolerance);
    setCursorPoint(target);
    // A repeated click on the same spot counts as handled but adds no segment and no undo step.
    if (target == m_traceDraftExact.last())
        return true;
    const QList<QPointF> route = routeTraceSegment(m_traceDraftExact.last(), target, m_routingMode);
    if (route.size() < 2)
        return true;
    const int index = selectedTraceIndex();
    // A draft that already has a stored trace cannot go on once that trace is no longer found, so
    // the draft is dropped instead of starting a second trace.
    if (!m_draftedTraceId.isEmpty() && index < 0) {
        cancelPendingOperations();
        return false;
    }
    // Recorded before the first change to the layer. While the flag stays set, further segments of
    // the draft join the same undo step.
    if (!m_draftUndoRecorded) {
        recordUndoStep();
        m_draftUndoRecorded = true;
    }

    // Only a Board Outline contour stays unfinished while it is drawn, so that it can be continued.
    const bool outline = !isNonOutlineCadLayer(*m_activeLayer);
    // Works on a copy, so the layer still holds the old list when the note calls below compare old
    // with new. They must therefore run before setTraces.
    QList<CADTrace> traces = m_activeLayer->traces();
    if (m_draftedTraceId.isEmpty()) {
        CADTrace trace;
        trace.id = makeObjectId(QStringLiteral("trace"));
        trace.width_mm = m_traceWidth;
        for (const QPointF &p : route) {
            trace.points.append(roundPointClamped(p));
            trace.precise_points.append(p);
        }
        trace.unfinished = outline;
        traces.append(trace);
        // Remembering the id makes the next click extend this trace.
        m_draftedTraceId = trace.id;
    } else {
        CADTrace &trace = traces[index];
        // Extending a trace resets its corner styling to sharp, since the settings were made for
        // the shape before the new points.
        trace.corner_control_points.clear();
        trace.corner_style = QStringLiteral("SHARP");
        trace.corner_radius_mm = 0.0;
        trace.corner_target_index = -1;
        // The exact and rounded lists must match index by index. If their lengths differ, the
        // exact list is rebuilt from the rounded one before anything is appended.
        if (trace.precise_points.size() != trace.points.size()) {
            trace.precise_points.clear();
            for (const QPoint &p : std::as_const(trace.points))
                trace.precise_points.append(QPointF(p));
        }
        // Stored points exclude the placement offset, so it is subtracted from the routed ones: x
        // 120 with an offset of 5 is stored as 115.
        const QPointF offset = finiteOffsetOrZero(trace.placement_offset_px);
        // Starts at 1 because the first route point is the end the trace already has.
        for (qsizetype k = 1; k < route.size(); ++k) {
            trace.precise_points.append(route.at(k) - offset);
            trace.points.append(roundPointClamped(route.at(k) - offset));
        }
        trace.unfinished = outline;
    }
    // Extending keeps the number of traces and appending raises it by one, so the size comparison
    // tells the two cases apart whatever index holds.
    if (index >= 0 && index < m_activeLayer->traces().size() && traces.size() == m_activeLayer->traces().size())
        noteChangedAt(m_activeLayer->traces(), traces, index);
    else
        noteAppended(m_activeLayer->traces(), traces);
    m_activeLayer->setTraces(traces);
    for (qsizetype k = 1; k < route.size(); ++k) {
        m_traceDraft.append(roundPointClamped(route.at(k)));
        m_traceDraftExact.append(route.at(k));
    }
    return true;
}

// Ends the draft. The segments are already in the layer, so what remains is to close a board
// outline and clear the unfinished mark.
bool CADLayerEditor::finishTraceDraft() {
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolTrace)
        return false;
    const int index = selectedTraceIndex();
    if (index < 0) {
        cancelPendingOperations();
        return false;
    }
    QList<CADTrace> traces = m_activeLayer->traces();
    CADTrace &trace = traces[index];
    if (activeLayerHasType("BOARD_OUTLINE")) {
        // Two points enclose no area. Returning without cancelling keeps the draft open for more
        // clicks.
        if (trace.points.size() < 3)
            return false;
        // Corners A, B, C become A, B, C, A. A contour that already ends on its first point gets
        // no extra one.
        if (trace.points.first() != trace.points.last())
            trace.points.append(trace.points.first());
        const QString closed = QStringLiteral("automatically closed");
        trace.comment = trace.comment.isEmpty() ? QStringLiteral("Board Outline; ") + closed
                                                : trace.comment + QStringLiteral("; ") + closed;
    }
    // A draft that added a segment already has its undo step. A trace picked up again and finished
    // without a new point has none, so clearing its mark records one here.
    if (trace.unfinished && !m_draftUndoRecorded)
        recordUndoStep();
    trace.unfinished = false;
    noteChangedAt(m_activeLayer->traces(), traces, index);
    m_activeLayer->setTraces(traces);
    cancelPendingOperations();
    return true;
}

// Makes the end of a stored trace the start of the draft. The layer stays unchanged and no undo
// step is taken until addTracePoint adds a segment.
bool CADLayerEditor::continueTrace(const ObjectRef &reference, int at) {
    // Resolves the reference to an index and checks that the trace has an id and at least two
    // points, or gives -1. It runs before and after the cancel, because an index found earlier may
    // no longer hold.
    auto continuable = [this, &reference](int hint) {
        const int index = indexOfObject(ObjectKind::Trace, reference, hint);
        if (!isEditableLayerActive() || index < 0)
            return -1;
        const CADTrace &trace = m_activeLayer->traces().at(index);
        return !trace.id.isEmpty() && trace.points.size() >= 2 ? index : -1;
    };
    int traceIndex = continuable(at);
    if (traceIndex < 0)
        return false;
    cancelPendingOperations();
    // Cancelling can take back a drag of this layer; the trace is looked up again afterwards.
    traceIndex = continuable(traceIndex);
    if (traceIndex < 0)
        return false;
    // Set after the cancel, as this method does not require the trace tool to be active
    // beforehand.
    m_tool = PCBDrawingToolTrace;
    const CADTrace &trace = m_activeLayer->traces().at(traceIndex);
    m_draftedTraceId = trace.id;
    const QPointF last = tracePoint(trace, int(trace.points.size()) - 1);
    m_traceDraft = {roundPointClamped(last)};
    m_traceDraftExact = {last};
    setCursorPoint(last);
    return true;
}

// Uses the same routing call and mode as addTracePoint, from the last exact draft point to the
// cursor. Without a draft the result is empty.
QList<QPointF> CADLayerEditor::tracePreviewSegment() const {
    if (m_traceDraftExact.isEmpty())
        return {};
    return routeTraceSegment(m_traceDraftExact.last(), m_cursorExact, m_routingMode);
}

// Gives the centre of the nearest VIA within the tolerance, or the point unchanged. Board
// outlines, layers of a kind other than CAD and a tolerance of zero or less get no snapping.
QPointF CADLayerEditor::snapToViaCenter(const QPointF &point, double tolerance) const {
    if (!activeLayerIsReachable() || m_activeLayer->layerKind() != QLatin1String("CAD") ||
        activeLayerHasType("BOARD_OUTLINE") || tolerance <= 0.0)
        return point;
    const QList<CADVia> &vias = m_activeLayer->vias();
    QPointF snapped = point;
    double best = 0.0;
    bool found = false;
    for (int i : m_spatialIndex.viaCandidates(*m_activeLayer, searchBox(point, tolerance))) {
        const CADVia &via = vias.at(i);
        const QPointF centre = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        const double d = QLineF(point, centre).length();
        // The index supplies candidates and the true distance decides: with tolerance 5, a centre
        // 4 right and 4 down is about 5.66 away and is refused. Of equally near centres, the later
        // candidate wins.
        if (d <= tolerance && (!found || d <= best)) {
            snapped = centre;
            best = d;
            found = true;
        }
    }
    return snapped;
}

void CADLayerEditor::updateCursor(const QPoint &mousePoint, double tolerance) {
    const QPoint cursor =
        m_tool == PCBDrawingToolTrace ? roundPointClamped(snapToViaCenter(QPointF(mousePoint), tolerance)) : mousePoint;
    // On mouse moves the exact cursor is taken from the rounded one, whereas setCursorPoint keeps
    // the fraction.
    m_cursor = cursor;
    m_cursorExact = QPointF(cursor);
    if (m_rectangleDraftActive)
        m_rectangleCorner2 = mousePoint;
}

void CADLayerEditor::setCursorPoint(const QPointF &point) {
    m_cursorExact = point;
    m_cursor = roundPointClamped(point);
}

// SMD pads.

bool CADLayerEditor::placeSmdPad(const QPoint &point) {
    // The range test relies on the pad tools standing next to each other in the enum, from the
    // rectangular to the round one.
    if (!isEditableLayerActive() || m_tool < PCBDrawingToolRectPad || m_tool > PCBDrawingToolRoundPad)
        return false;
    const SmdPadToolSettings settings = smdPadToolSettings().normalized();
    const qint64 width = pixelSize(millimetersToPixels(settings.widthMillimeters));
    const qint64 height = pixelSize(millimetersToPixels(settings.heightMillimeters));
    recordUndoStep();
    CADPad pad;
    pad.id = makeObjectId(QStringLiteral("pad"));
    // Centred as QRect::moveCenter centres it.
    pad.rect = clampedRect(qint64(point.x()) - (width - 1) / 2, qint64(point.y()) - (height - 1) / 2, width, height);
    pad.shape = padShapeName(settings.shape);
    pad.width_mm = settings.widthMillimeters;
    pad.height_mm = settings.heightMillimeters;
    pad.corner_radius_mm = settings.cornerRadiusMillimeters;
    pad.rotation_degrees = storedPadRotation(settings.rotationDegrees);
    pad.pin_number = settings.pinNumber;
    pad.confidence = 1.0;
    pad.status = QStringLiteral("Manual");
    QList<CADPad> pads = m_activeLayer->pads();
    pads.append(pad);
    noteAppended(m_activeLayer->pads(), pads);
    m_activeLayer->setPads(pads);
    return true;
}

// Rewrites an existing pad from the settings while keeping its id. The index passed in is a hint
// for the lookup.
bool CADLayerEditor::applyPadSettings(const ObjectRef &reference, const SmdPadToolSettings &settings, int at) {
    const int padIndex = indexOfObject(ObjectKind::Pad, reference, at);
    if (!isEditableLayerActive() || padIndex < 0)
        return false;
    const SmdPadToolSettings normalized = settings.normalized();
    const qint64 width = pixelSize(millimetersToPixels(normalized.widthMillimeters));
    const qint64 height = pixelSize(millimetersToPixels(normalized.heightMillimeters));
    recordUndoStep();
    QList<CADPad> pads = m_activeLayer->pads();
    CADPad &pad = pads[padIndex];
    // Read before the rectangle is replaced below, as the new one is laid out from this point.
    const QPoint centre = pad.rect.center();
    pad.shape = padShapeName(normalized.shape);
    pad.width_mm = normalized.widthMillimeters;
    pad.height_mm = normalized.heightMillimeters;
    pad.corner_radius_mm = normalized.cornerRadiusMillimeters;
    pad.rotation_degrees = storedPadRotation(normalized.rotationDegrees);
    pad.pin_number = normalized.pinNumber;
    pad.rect = clampedRect(qint64(centre.x()) - width / 2, qint64(centre.y()) - height / 2, width, height);
    noteChangedAt(m_activeLayer->pads(), pads, padIndex);
    m_activeLayer->setPads(pads);
    return true;
}

// VIAs.

bool CADLayerEditor::placeVia(const QPointF &point, double tolerance) {
    // Cleared before any check, so that after a refused call the caller does not read the result
    // of an earlier one.
    m_lastError.clear();
    m_lastViaId.clear();
    m_lastViaPickedExisting = false;
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolVia)
        return false;

    // With through placement on and the project data set, the change is worked out first and
    // applied afterwards. If it is not handled, the code below places a VIA on the active layer
    // alone.
    if (m_throughViaPlacement && m_projectLayers && m_projectViaLinks) {
        const ViaStack::ThroughViaChange change =
            ViaStack::placeThroughVia(*m_projectLayers, *m_projectViaLinks, m_activeLayer->id(), point,
                                      m_viaCopperDiameter, m_viaDrillDiameter, std::max(tolerance, 0.0));
        if (change.handled) {
            m_lastError = change.error;
            if (!m_lastError.isEmpty())
                return false;
            // No layers in the result means nothing has to change. A VIA id that comes with it
            // then names an existing VIA that the click picked.
            const bool changesLayers = !change.after.layers.isEmpty();
            if (changesLayers && !applyThroughViaChange(change))
                return false;
            m_lastViaId = change.viaId;
            m_lastViaPickedExisting = !changesLayers && !m_lastViaId.isEmpty();
            return !m_lastViaId.isEmpty();
        }
    }

    // The drill must be strictly smaller than the copper: 0.3 in 0.3 is refused. The negated form
    // refuses NaN as well, and nothing has been recorded yet.
    if (!(m_viaDrillDiameter < m_viaCopperDiameter))
        return false;
    recordUndoStep();
    CADVia via;
    via.id = makeObjectId(QStringLiteral("via"));
    via.center = roundPointClamped(point);
    // The unrounded centre is kept beside the rounded one, and snapToViaCenter prefers it, so
    // traces can end on the exact point.
    via.precise_image_center = point;
    via.radius_px = std::max(millimetersToPixels(m_viaCopperDiameter) / 2.0, 2.0);
    via.drill_diameter_mm = m_viaDrillDiameter;
    via.copper_diameter_mm = m_viaCopperDiameter;
    via.confidence = 1.0;
    via.status = QStringLiteral("Manual");
    QList<CADVia> vias = m_activeLayer->vias();
    vias.append(via);
    m_lastViaId = via.id;
    noteAppended(m_activeLayer->vias(), vias);
    m_activeLayer->setVias(vias);
    return true;
}

// Copper areas.

bool CADLayerEditor::beginRectangleArea(const QPoint &point) {
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolRectangularCopperArea || !activeLayerHasType("COPPER"))
        return false;
    // Both corners start on the click. updateCursor then moves the second one while the draft is
    // active.
    m_rectangleCorner1 = point;
    m_rectangleCorner2 = point;
    setCursorPoint(QPointF(point));
    m_rectangleDraftActive = true;
    return true;
}

bool CADLayerEditor::commitRectangleArea(const QPoint &point) {
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolRectangularCopperArea || !m_rectangleDraftActive)
        return false;
    m_rectangleCorner2 = point;
    // The draft ends before the validity check, so a rectangle that fails it is discarded and a
    // new one has to be begun.
    m_rectangleDraftActive = false;
    CopperArea area =
        makeRectangleCopperArea(makeObjectId(QStringLiteral("copper_area")), m_rectangleCorner1, m_rectangleCorner2);
    if (!area.isValid())
        return false;
    markDrawnCopperArea(area);
    recordUndoStep();
    QList<CopperArea> areas = m_activeLayer->copperAreas();
    areas.append(area);
    noteAppended(m_activeLayer->copperAreas(), areas);
    m_activeLayer->setCopperAreas(areas);
    return true;
}

bool CADLayerEditor::addAreaPolygonPoint(const QPoint &point) {
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolPolygonCopperArea || !activeLayerHasType("COPPER"))
        return false;
    // Refuses a point equal to the one before it, which would add an edge of no length. Returning
    // to an earlier vertex is allowed.
    if (!m_areaDraft.isEmpty() && point == m_areaDraft.last())
        return false;
    // Tested before appending, so the outline can reach the limit exactly and the next point is
    // refused with a message.
    if (m_areaDraft.size() >= kMaximumOutlineVertices) {
        m_lastError = QStringLiteral("A copper area outline holds at most %1 vertices. Finish the outline or start a "
                                     "new area.")
                          .arg(kMaximumOutlineVertices);
        return false;
    }
    m_areaDraft.append(point);
    setCursorPoint(QPointF(point));
    return true;
}

bool CADLayerEditor::commitCopperArea() {
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolPolygonCopperArea)
        return false;
    CopperArea area = makePolygonCopperArea(makeObjectId(QStringLiteral("copper_area")), m_areaDraft);
    // Unlike a rejected rectangle, a rejected outline keeps its draft points, so drawing can go
    // on. The undo step comes after this check, so a failed commit leaves none behind.
    if (!area.isValid())
        return false;
    markDrawnCopperArea(area);
    recordUndoStep();
    QList<CopperArea> areas = m_activeLayer->copperAreas();
    areas.append(area);
    noteAppended(m_activeLayer->copperAreas(), areas);
    m_activeLayer->setCopperAreas(areas);
    m_areaDraft.clear();
    return true;
}
