/*
 * Keeps the editing state of the one active layer: tool settings, drafts, running drags and the
 * snapshot history. The layer pointer is checked against the project's list before the layer is
 * read or written, and the history is tied to the layer's id, so it survives a move of the list
 * but not a change of layer. Undo and redo share one routine that captures the present state of
 * all the target step covers, moves a step between the two histories and then restores. Cancelling
 * writes a drag's start snapshot back, so it has to run while the old pointers are still held.
 */
#include "cadlayereditor.h"

#include "boardlevelling.h"

#include "linkedviadrills.h"
#include "perftrace.h"
#include "throughviamodel.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

double clampedMillimeters(double value) {
    // NaN is caught first because std::clamp would hand it back unchanged, as comparisons with it
    // are false. Otherwise 0 becomes 0.001 and 5000 becomes 1000.
    return std::isnan(value) ? 0.001 : std::clamp(value, 0.001, 1000.0);
}

// How a layer is named in a refusal: its name, or its id when it is gone or has no name.
QString layerLabel(const ProjectImage *layer, const QString &id) {
    return layer && !layer->name().isEmpty() ? layer->name() : id;
}

// The layer of a through-VIA state that is missing or locked.
QString blockingStateLayer(const QList<ProjectImage> &layers, const ViaStack::UndoState &state) {
    for (const ViaStack::LayerVias &entry : state.layers) {
        const ProjectImage *layer = ViaStack::findLayerById(layers, entry.layerId);
        if (!layer || layer->isLocked())
            return layerLabel(layer, entry.layerId);
    }
    return QString();
}

// The layer of the first drill entry that cannot be captured: gone, or locked while its drill would change.
QString blockingDrillLayer(const QList<ProjectImage> *layers, const QList<LinkedViaDrillEntry> &entries) {
    for (const LinkedViaDrillEntry &entry : entries) {
        // Capturing the whole list only tells that some entry fails, so the entries are tried one
        // by one to find the layer to name.
        if (ViaEditing::captureLinkedViaDrills(layers, {entry}))
            continue;
        const ProjectImage *found = nullptr;
        if (layers) {
            for (const ProjectImage &layer : *layers) {
                if (layer.id() == entry.layerId && layer.synchronizationGroupId() == entry.synchronizationGroupId) {
                    found = &layer;
                    break;
                }
            }
        }
        return layerLabel(found, entry.layerId);
    }
    return QString();
}

} // namespace

CADLayerEditor::CADLayerEditor() = default;
CADLayerEditor::~CADLayerEditor() = default;

// Configuration.

void CADLayerEditor::setActiveLayer(ProjectImage *layer) {
    // The same pointer is not enough: the list may now hold another layer at that address, so the
    // id must match the history's as well.
    if (layer == m_activeLayer && (!layer || historyBelongsToActiveLayer()))
        return;
    // Must come before the pointer changes, since a running drag is taken back through
    // m_activeLayer.
    cancelPendingOperations();
    m_activeLayer = layer;
    m_cursor = QPoint(-1, -1);
    m_cursorExact = QPointF(-1.0, -1.0);
    m_tool = PCBDrawingToolNone;
    clearHistory();
    // The id is read only from a reachable layer. With an empty id, pushUndoSnapshot looks the
    // owner up again when the next step is recorded.
    m_historyLayerId = activeLayerIsReachable() ? layer->id() : QString();
}

void CADLayerEditor::rebindActiveLayer(ProjectImage *layer) {
    if (layer && !m_historyLayerId.isEmpty() && layer->id() == m_historyLayerId) {
        // Stored before the check because activeLayerIsReachable tests the member. If the check
        // fails, setActiveLayer finds the same pointer but no matching history, and does the full
        // reset.
        m_activeLayer = layer;
        if (activeLayerIsReachable())
            return;
    }
    setActiveLayer(layer);
}

void CADLayerEditor::setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks) {
    if (layers == m_projectLayers && viaLinks == m_projectViaLinks)
        return;
    m_projectLayers = layers;
    m_projectViaLinks = viaLinks;
    clearHistory();
    restartEditRecord();
}

void CADLayerEditor::setPatterns(QList<PatternTools::Pattern> *patterns) {
    if (patterns == m_projectPatterns)
        return;
    // Runs while the old list is held: taking back a drag also writes the snapshot's patterns into
    // *m_projectPatterns.
    cancelPendingOperations();
    m_projectPatterns = patterns;
    clearHistory();
    restartEditRecord();
}

void CADLayerEditor::setComponentInstances(QList<ComponentLibrary::ComponentInstance> *instances) {
    if (instances == m_componentInstances)
        return;
    // The history stays, as captureSnapshot copies nothing from the placed components; only the
    // edit record has to start afresh.
    m_componentInstances = instances;
    restartEditRecord();
}

EditRecorder::Sources CADLayerEditor::editSources() const {
    return {m_projectLayers, m_projectViaLinks, m_componentInstances, m_projectPatterns};
}

EditRecord CADLayerEditor::takeEditRecord(EditCause cause, const QString &layerId) {
    PerfTrace trace("editing.record.take", 0.0);
    return m_editRecorder.take(editSources(), layerId, cause);
}

void CADLayerEditor::restartEditRecord() {
    m_editRecorder.reset(editSources());
    // The passage boxes kept for the project before, and the lists they hold, are let go.
    m_passageBoxes.layers.clear();
}

void CADLayerEditor::setTool(int tool) {
    // Choosing the current tool again leaves a draft or drag running.
    if (tool == m_tool)
        return;
    cancelPendingOperations();
    m_tool = tool;
}

void CADLayerEditor::setTraceWidth(double millimeters) {
    m_traceWidth = clampedMillimeters(millimeters);
}

void CADLayerEditor::setViaCopperDiameter(double millimeters) {
    m_viaCopperDiameter = clampedMillimeters(millimeters);
}

void CADLayerEditor::setViaDrillDiameter(double millimeters) {
    m_viaDrillDiameter = clampedMillimeters(millimeters);
}

void CADLayerEditor::setSmdPadToolSettings(const SmdPadToolSettings &settings) {
    m_smdPadSettings = settings.normalized();
}

SmdPadToolSettings CADLayerEditor::smdPadToolSettings() const {
    SmdPadToolSettings settings = m_smdPadSettings;
    if (m_tool >= PCBDrawingToolRectPad && m_tool <= PCBDrawingToolRoundPad)
        settings.shape = m_tool - PCBDrawingToolRectPad;
    // The shape is the tool's distance from the rectangular pad tool, so the pad tools must stay
    // consecutive and in the order of the shape numbers.
    return settings.normalized();
}

void CADLayerEditor::rotatePendingPad() {
    // Wraps at a full turn: 270 becomes 0, not 360. With another tool nothing turns.
    if (m_tool >= PCBDrawingToolRectPad && m_tool <= PCBDrawingToolRoundPad)
        m_smdPadSettings.rotationDegrees = std::fmod(m_smdPadSettings.rotationDegrees + 90.0, 360.0);
}

namespace {

// In [0, 360), as the pad tool keeps its rotation.
double wholeTurn(double degrees) {
    // fmod keeps the sign of its input, hence the correction below: -90 stays -90 and becomes 270,
    // while 450 gives 90 directly.
    const double turned = std::fmod(degrees, 360.0);
    return turned < 0.0 ? turned + 360.0 : turned;
}

} // namespace

double CADLayerEditor::storedPadRotation(double boardDegrees) const {
    const double levelling =
        m_projectLayers && m_activeLayer ? layerLevellingDegrees(*m_projectLayers, *m_activeLayer) : 0.0;
    // Without levelling the angle is returned as given, not wrapped. With a levelling of 90, a
    // board angle of 30 gives -60 and is stored as 300.
    return levelling == 0.0 ? boardDegrees : wholeTurn(boardDegrees - levelling);
}

double CADLayerEditor::boardPadRotation(double storedDegrees) const {
    const double levelling =
        m_projectLayers && m_activeLayer ? layerLevellingDegrees(*m_projectLayers, *m_activeLayer) : 0.0;
    // The inverse of storedPadRotation: with a levelling of 90, a stored 300 gives 390 and comes
    // back as 30.
    return levelling == 0.0 ? storedDegrees : wholeTurn(storedDegrees + levelling);
}

// State.

bool CADLayerEditor::activeLayerIsReachable() const {
    if (!m_activeLayer)
        return false;
    if (!m_projectLayers)
        return true;
    // A layer pointer that no longer points into the project's list belongs to storage that a change of the
    // list freed or moved: it is never read or written.
    const ProjectImage *begin = m_projectLayers->constData();
    const ProjectImage *end = begin + m_projectLayers->size();
    // std::less orders pointers even when they belong to different arrays, which the built-in <
    // does not guarantee. The pointer is only compared here, so a stale one is harmless.
    return !std::less<const ProjectImage *>()(m_activeLayer, begin) &&
           std::less<const ProjectImage *>()(m_activeLayer, end);
}

bool CADLayerEditor::historyBelongsToActiveLayer() const {
    return activeLayerIsReachable() && m_activeLayer->id() == m_historyLayerId;
}

bool CADLayerEditor::isEditableLayerActive() const {
    return activeLayerIsReachable() && m_activeLayer->layerKind() == QLatin1String("CAD") && !m_activeLayer->isLocked();
}

bool CADLayerEditor::activeLayerHasType(const char *type) const {
    // Only the layer's side is trimmed and upper-cased, so `type` has to be passed in capitals.
    return m_activeLayer && m_activeLayer->gerberLayerType().trimmed().toUpper() == QLatin1String(type);
}

bool CADLayerEditor::canUndo() const {
    // Locking the layer only disables undo; the recorded steps stay and are available again once
    // it is unlocked.
    return isEditableLayerActive() && historyBelongsToActiveLayer() && !m_undo.isEmpty();
}

bool CADLayerEditor::canRedo() const {
    return isEditableLayerActive() && historyBelongsToActiveLayer() && !m_redo.isEmpty();
}

bool CADLayerEditor::hasPendingOperation() const {
    return !m_traceDraft.isEmpty() || !m_areaDraft.isEmpty() || m_rectangleDraftActive || m_objectMove.active ||
           m_traceVertexDrag.active || m_areaVertexDrag.active;
}

QRect CADLayerEditor::rectangleDraftRect() const {
    if (!m_rectangleDraftActive)
        return QRect();
    // The corners may be dragged in either direction. Both are inside the QRect: (5, 9) and (2, 3)
    // give left 2, top 3, width 4 and height 7.
    return QRect(QPoint(std::min(m_rectangleCorner1.x(), m_rectangleCorner2.x()),
                        std::min(m_rectangleCorner1.y(), m_rectangleCorner2.y())),
                 QPoint(std::max(m_rectangleCorner1.x(), m_rectangleCorner2.x()),
                        std::max(m_rectangleCorner1.y(), m_rectangleCorner2.y())));
}

int CADLayerEditor::selectedTraceIndex() const {
    if (!activeLayerIsReachable() || m_draftedTraceId.isEmpty())
        return -1;
    // Searched by id on each call, because an index would go stale when traces are inserted or
    // removed.
    const QList<CADTrace> &traces = m_activeLayer->traces();
    for (int i = 0; i < traces.size(); ++i) {
        if (traces.at(i).id == m_draftedTraceId)
            return i;
    }
    return -1;
}

double CADLayerEditor::selectedTraceWidth() const {
    const int index = selectedTraceIndex();
    return index >= 0 ? m_activeLayer->traces().at(index).width_mm : m_traceWidth;
}

double CADLayerEditor::millimetersToPixels(double millimeters) const {
    if (activeLayerIsReachable()) {
        const double mmPerPixel = m_activeLayer->millimetersPerPixel();
        if (mmPerPixel > 0.0)
            return millimeters / mmPerPixel;
    }
    return millimeters * 10.0;
}

double CADLayerEditor::viaPreviewRadiusPixels() const {
    // Never below 2 pixels: at 10 pixels per millimetre a 0.8 mm VIA gives 4, while 0.2 mm gives 1
    // and is raised to 2.
    return std::max(millimetersToPixels(m_viaCopperDiameter) / 2.0, 2.0);
}

// Undo.

LayerSnapshot CADLayerEditor::captureSnapshot() const {
    // Covers the active layer's lists and the patterns only. Linked drills, link diameters,
    // through-VIA state and other layers' pads keep their defaults here; undoOrRedo fills them in
    // from what its target step touches.
    LayerSnapshot snapshot;
    if (activeLayerIsReachable()) {
        snapshot.traces = m_activeLayer->traces();
        snapshot.pads = m_activeLayer->pads();
        snapshot.vias = m_activeLayer->vias();
        snapshot.mechanicalHoles = m_activeLayer->mechanicalHoles();
        snapshot.copperAreas = m_activeLayer->copperAreas();
    }
    if (m_projectPatterns)
        snapshot.patterns = *m_projectPatterns;
    return snapshot;
}

void CADLayerEditor::restoreSnapshot(const LayerSnapshot &snapshot) {
    if (!activeLayerIsReachable())
        return;
    m_activeLayer->setTraces(snapshot.traces);
    m_activeLayer->setPads(snapshot.pads);
    m_activeLayer->setVias(snapshot.vias);
    m_activeLayer->setMechanicalHoles(snapshot.mechanicalHoles);
    m_activeLayer->setCopperAreas(snapshot.copperAreas);
    if (m_projectPatterns)
        *m_projectPatterns = snapshot.patterns;
    ViaEditing::applyLinkedViaDrills(m_projectLayers, snapshot.linkedViaDrills);
    ViaEditing::copyLinkDrillDiameters(m_projectViaLinks, snapshot.linkDrills);
    // The flag tells a step without through-VIA state from one whose state is merely empty.
    if (snapshot.hasThroughViaState && m_projectLayers && m_projectViaLinks)
        writeThroughViaState(snapshot.throughViaState);
    if (m_projectLayers) {
        for (const LayerPads &entry : snapshot.otherLayerPads) {
            // A layer that is gone is skipped here; undoOrRedo has already refused such a step
            // before it gets this far.
            if (ProjectImage *layer = ViaStack::findLayerById(*m_projectLayers, entry.layerId))
                layer->setPads(entry.pads);
        }
    }
}

void CADLayerEditor::pushUndoSnapshot(const LayerSnapshot &snapshot) {
    m_commentStepObject.clear();
    // Any other step taken while a trace is drawn ends the draft's step: the next segment records one of its own,
    // so that undoing it never takes back more than one change.
    m_draftUndoRecorded = false;
    if (joinsUndoRun()) {
        joinLastUndoStep(snapshot);
        // Joining adds no step, yet the project has moved on from the states redo would return to,
        // so they are dropped as well.
        m_redo.clear();
        return;
    }
    m_lastStepRunKey = m_undoRunKey;
    if (!historyBelongsToActiveLayer()) {
        clearHistory();
        m_historyLayerId = activeLayerIsReachable() ? m_activeLayer->id() : QString();
    }
    m_undo.append(snapshot, m_undo.isEmpty() ? &m_redo : nullptr);
    // The 101st step pushes out the oldest one.
    if (m_undo.size() > kMaximumUndoSteps)
        m_undo.removeFirst();
    // Cleared only after the append above, which is handed the redo history when there is no undo
    // step.
    m_redo.clear();
}

void CADLayerEditor::recordUndoStep() {
    // Has to be called before the edit writes its lists, as the snapshot is taken from the layer
    // as it stands.
    pushUndoSnapshot(captureSnapshot());
}

bool CADLayerEditor::undo() {
    return undoOrRedo(m_undo, m_redo, true);
}

bool CADLayerEditor::redo() {
    return undoOrRedo(m_redo, m_undo, false);
}

// Moves one step from `from` to `to`: with three undo steps and no redo step, an undo leaves two
// and one. The refusals come before either history or the project is written by the step itself,
// so a refused step stays available.
bool CADLayerEditor::undoOrRedo(SnapshotHistory &from, SnapshotHistory &to, bool undoing) {
    m_lastError.clear();
    if (!isEditableLayerActive() || from.isEmpty())
        return false;
    if (!historyBelongsToActiveLayer()) {
        // Steps of another layer are never written into this one.
        clearHistory();
        m_historyLayerId = m_activeLayer->id();
        return false;
    }
    // Takes a running drag back first, so that the state captured below for the opposite step is
    // not a half-finished move.
    cancelPendingOperations();
    // A copy, because removeLast drops the entry before it is restored.
    const LayerSnapshot target = from.last();
    // A step that would write into a layer that is locked or gone is refused as a whole, and says which layer.
    const auto refuse = [this, undoing](const QString &layerName) {
        m_lastError = (undoing ? QStringLiteral("Отмена невозможна: слой «%1» заблокирован или удалён.")
                               : QStringLiteral("Повтор невозможен: слой «%1» заблокирован или удалён."))
                          .arg(layerName);
        return false;
    };
    // Reads the present drills of exactly the entries the target will overwrite, so that the
    // opposite step can put them back.
    const std::optional<QList<LinkedViaDrillEntry>> drills =
        ViaEditing::captureLinkedViaDrills(m_projectLayers, target.linkedViaDrills);
    if (!drills)
        return refuse(blockingDrillLayer(m_projectLayers, target.linkedViaDrills));
    LayerSnapshot current = captureSnapshot();
    if (target.hasThroughViaState) {
        if (!m_projectLayers || !m_projectViaLinks)
            return false;
        const std::optional<ViaStack::UndoState> state =
            ViaStack::captureUndoState(*m_projectLayers, *m_projectViaLinks, target.throughViaState);
        if (!state)
            return refuse(blockingStateLayer(*m_projectLayers, target.throughViaState));
        current.throughViaState = *state;
        current.hasThroughViaState = true;
    }
    for (const LayerPads &entry : target.otherLayerPads) {
        const ProjectImage *layer =
            m_projectLayers ? ViaStack::findLayerById(*m_projectLayers, entry.layerId) : nullptr;
        if (!layer || layer->isLocked())
            return refuse(layerLabel(layer, entry.layerId));
        // The present pads are kept under the same layer id, giving the opposite step the same
        // reach as this one.
        current.otherLayerPads.append(LayerPads{entry.layerId, layer->pads()});
    }
    current.linkedViaDrills = *drills;
    current.linkDrills = ViaEditing::matchingLinks(m_projectViaLinks, target.linkDrills);
    to.append(current, &from);
    from.removeLast();
    // Ends comment and run joining, so the next edit records its own step instead of merging into
    // one from before the undo.
    m_commentStepObject.clear();
    m_lastStepRunKey.clear();
    // Comes last: the project is written only when all captures have succeeded and the opposite
    // step is stored.
    restoreSnapshot(target);
    return true;
}

qsizetype CADLayerEditor::undoStepCount() const {
    return m_undo.size();
}

qsizetype CADLayerEditor::redoStepCount() const {
    return m_redo.size();
}

void CADLayerEditor::clearHistory() {
    // m_historyLayerId is left alone; callers that switch the history to another layer set it
    // themselves.
    m_undo.clear();
    m_redo.clear();
    m_commentStepObject.clear();
    m_lastStepRunKey.clear();
}

void CADLayerEditor::resetDrags() {
    // Fresh slots drop the start snapshots without writing to the layer, so a drag that is to be
    // taken back must be restored beforehand.
    m_objectMove = ObjectMoveSlot();
    m_traceVertexDrag = VertexDragSlot();
    m_areaVertexDrag = VertexDragSlot();
}

void CADLayerEditor::cancelPendingOperations() {
    // A drag's start snapshot is only written back into the layer it was taken from.
    if (historyBelongsToActiveLayer()) {
        // Restoring the start snapshot records no step, so a cancelled drag leaves no trace in the
        // history.
        if (m_objectMove.active)
            restoreSnapshot(m_objectMove.start);
        if (m_traceVertexDrag.active)
            restoreSnapshot(m_traceVertexDrag.start);
        if (m_areaVertexDrag.active)
            restoreSnapshot(m_areaVertexDrag.start);
    }
    // Drafts are only forgotten, with no write to the layer, so this happens even when the history
    // belongs to another layer.
    m_traceDraft.clear();
    m_traceDraftExact.clear();
    m_draftedTraceId.clear();
    m_draftUndoRecorded = false;
    m_rectangleDraftActive = false;
    m_areaDraft.clear();
    resetDrags();
}
