// Edits of existing trace and copper-area geometry: corner rounding and chamfering, and the vertex drags.

#include "cadlayereditor.h"

#include "copperareapicks.h"

// The new trace is computed in full before the undo step is recorded, so a refusal by
// editTraceCorners reports its error and leaves both the layer and the history alone.
bool CADLayerEditor::editSelectedTraceCorners(const ObjectRef &trace, const TraceCornerOptions &options, QString *error,
                                              int at) {
    if (error)
        error->clear();
    const int traceIndex = indexOfObject(ObjectKind::Trace, trace, at);
    if (!isEditableLayerActive() || traceIndex < 0) {
        if (error)
            *error = QStringLiteral("Select an editable Trace first.");
        return false;
    }
    const TraceCornerResult result =
        editTraceCorners(m_activeLayer->traces().at(traceIndex), m_activeLayer->millimetersPerPixel(), options);
    if (!result.ok) {
        if (error)
            *error = result.error;
        return false;
    }
    recordUndoStep();
    QList<CADTrace> traces = m_activeLayer->traces();
    traces[traceIndex] = result.trace;
    noteChangedAt(m_activeLayer->traces(), traces, traceIndex);
    m_activeLayer->setTraces(traces);
    return true;
}

// Trace vertex drag (tool 13).

bool CADLayerEditor::beginTraceVertexDrag(const QPoint &point, double tolerance) {
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolTraceVertexEdit)
        return false;
    const VertexPick target = findTraceVertexAt(*m_activeLayer, QPointF(point), tolerance, m_spatialIndex);
    if (target.objectIndex < 0 || target.vertexIndex < 0)
        return false;
    // The snapshot serves twice: each drag step restores it, and finishTraceVertexDrag pushes it
    // as the undo step. Nothing enters the history at the press.
    m_traceVertexDrag.start = captureSnapshot();
    m_traceVertexDrag.target = target;
    m_traceVertexDrag.active = true;
    m_traceVertexDrag.moved = false;
    return true;
}

bool CADLayerEditor::dragTraceVertex(const QPoint &point) {
    if (!isEditableLayerActive() || !m_traceVertexDrag.active)
        return false;
    // Going back to the press state first keeps the stored trace and vertex indexes valid and
    // makes the result depend on the current point alone. Pressed at (10, 10), dragged to (15, 10)
    // and then to (12, 10), the vertex is moved from (10, 10) to (12, 10).
    restoreSnapshot(m_traceVertexDrag.start);
    const VertexPick &target = m_traceVertexDrag.target;
    const QPoint startPoint = m_traceVertexDrag.start.traces.at(target.objectIndex).points.at(target.vertexIndex);
    if (!moveTraceVertex(m_activeLayer, target.objectIndex, target.vertexIndex, point))
        return false;
    // moveTraceVertex has already written the layer, so the old list is taken from the snapshot
    // here, not from the layer as in the edits that store a list afterwards.
    noteChangedAt(m_traceVertexDrag.start.traces, m_activeLayer->traces(), target.objectIndex);
    // Compared with the press position, not with the previous step: dragging a vertex away and
    // back to its start counts as no move, and finishing then records nothing.
    m_traceVertexDrag.moved = point != startPoint;
    return true;
}

bool CADLayerEditor::finishTraceVertexDrag() {
    if (!m_traceVertexDrag.active)
        return false;
    const bool moved = m_traceVertexDrag.moved;
    // The snapshot is copied out because resetting the slot on the next line discards it. The slot
    // is cleared whether or not the vertex moved, so a second finish returns false.
    const LayerSnapshot start = m_traceVertexDrag.start;
    m_traceVertexDrag = VertexDragSlot();
    if (!moved)
        return false;
    pushUndoSnapshot(start);
    return true;
}

// Copper-area vertex drag (tool 11).

bool CADLayerEditor::beginAreaVertexDrag(const QPoint &point, double tolerance,
                                         const std::optional<ObjectRef> &preferredArea, int at) {
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolCopperAreaVertexEdit)
        return false;
    // Without a preferred area, or with one that is not found, the index is -1 and the pick goes
    // ahead without a preference.
    const int preferredAreaIndex = preferredArea ? indexOfObject(ObjectKind::CopperArea, *preferredArea, at) : -1;
    const VertexPick target = findAreaVertexAt(*m_activeLayer, QPointF(point), tolerance, preferredAreaIndex);
    if (target.objectIndex < 0 || target.vertexIndex < 0)
        return false;
    // Every drag step checks the whole outline for crossing edges, which takes quadratic time in the worst case:
    // an outline longer than the editor draws is refused instead of freezing the window on each mouse move.
    const qsizetype vertexCount = m_activeLayer->copperAreas().at(target.objectIndex).outline.size();
    // An outline of exactly the maximum size is still accepted. The test comes before the
    // snapshot, so a refusal leaves no active drag, and it sets m_lastError, unlike a press that
    // hits no vertex.
    if (vertexCount > kMaximumOutlineVertices) {
        m_lastError = QStringLiteral("This copper area has %1 vertices; vertices can be dragged on outlines of at "
                                     "most %2 vertices.")
                          .arg(vertexCount)
                          .arg(kMaximumOutlineVertices);
        return false;
    }
    m_areaVertexDrag.start = captureSnapshot();
    m_areaVertexDrag.target = target;
    m_areaVertexDrag.active = true;
    m_areaVertexDrag.moved = false;
    return true;
}

bool CADLayerEditor::dragAreaVertex(const QPoint &point) {
    if (!isEditableLayerActive() || !m_areaVertexDrag.active)
        return false;
    // The crossing check in a step therefore sees the outline from the press with just this vertex
    // moved, not the result of earlier steps. If moveAreaVertex refuses the point, the outline
    // shown is the one from the press.
    restoreSnapshot(m_areaVertexDrag.start);
    const VertexPick &target = m_areaVertexDrag.target;
    const QPoint startPoint = m_areaVertexDrag.start.copperAreas.at(target.objectIndex).outline.at(target.vertexIndex);
    if (!moveAreaVertex(m_activeLayer, target.objectIndex, target.vertexIndex, point))
        return false;
    noteChangedAt(m_areaVertexDrag.start.copperAreas, m_activeLayer->copperAreas(), target.objectIndex);
    m_areaVertexDrag.moved = point != startPoint;
    return true;
}

bool CADLayerEditor::finishAreaVertexDrag() {
    if (!m_areaVertexDrag.active)
        return false;
    const bool moved = m_areaVertexDrag.moved;
    const LayerSnapshot start = m_areaVertexDrag.start;
    // As with traces, the flag and the snapshot have to be copied before this reset; the undo step
    // is pushed from the copy.
    m_areaVertexDrag = VertexDragSlot();
    if (!moved)
        return false;
    pushUndoSnapshot(start);
    return true;
}
