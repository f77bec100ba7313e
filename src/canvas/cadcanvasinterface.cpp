// What the main window drives the canvas with: the active layer, what is shown, the project's lists, pictures
// and overlays computed elsewhere, highlight and markers, tool parameters, selection, loupe and placement.
// Setters never fail: invalid indexes select nothing, invalid numbers are ignored.

#include "cadcanvas.h"

#include "scopedvalue.h"

#include "copperislandcache.h"
#include "cursorloupe.h"
#include "layerobjectref.h"
#include "projectimage.h"

#include <cmath>

namespace {

// The rectangular and circular previews share this reset. The linear preview has a function of its
// own, so code that drops all pattern previews makes three calls.
template <typename Preview> void resetPreview(Preview &preview) {
    PatternTools::resetViaPatternPreview(preview);
}

} // namespace

// Active layer.

void CADCanvas::setActiveLayer(ProjectImage *layer) {
    // Draft points are pixels of the layer being left and would mean nothing on another one.
    m_draftPoints.clear();
    // A switch while nothing is pending changes nothing; one that ends a draft or a placement is reported as an
    // edit.
    const ScopedValue reporting(m_reportCause, !m_editor.hasPendingOperation() && !m_placement.isActive()
                                                   ? EditCause::LayerSwitch
                                                   : EditCause::Edit);
    PatternTools::resetLinearViaPatternPreview(m_linearPatternPreview);
    resetPreview(m_rectangularPatternPreview);
    resetPreview(m_circularPatternPreview);
    // The report cause above was chosen from isActive() before this cancel, so a placement that
    // ends here still makes the switch count as an edit. Callers are told of the placement change
    // only if there was one to end.
    if (m_placement.isActive()) {
        m_placement.cancel();
        clearPlacementDrag();
        notifyPlacementChanged();
    }
    // Crop corners are pixels of the old layer. Both the armed flags and the points go, so that a
    // start corner set on one picture can't be paired with an end corner on another.
    m_input.cropStartArmed = false;
    m_input.cropEndArmed = false;
    m_input.cropStartSet = false;
    m_input.cropEndSet = false;
    m_input.cropStart = QPoint(0, 0);
    m_input.cropEnd = QPoint(0, 0);
    unsetCursor();
    update();

    // The copper and islands belong to the layer; switching to the same layer again keeps them.
    const bool sameLayer = layer && m_layerRef.isBound() && layer->id() == m_layerRef.id();
    // sameLayer compares with the id still held by m_layerRef, so it has to be worked out before
    // the bind below. A null layer never counts as the same one, so switching to no layer drops
    // the cache too.
    if (!sameLayer)
        m_copperIslandCache.reset();
    // Bound before the activeLayer() calls below, which hand the layer to the dimension tool and
    // the object selection.
    m_layerRef.bind(layer);
    clearOverlayPixmap();
    m_dimensionTool.bindLayer(activeLayer());
    m_objectSelection.bindLayer(activeLayer());
    selectMeasurement(-1);
    if (!m_viaProjections.isEmpty()) {
        m_viaProjections.clear();
        update();
    }
    ProjectImage *bound = m_layerRef.findForWriting();
    // The editor is given a layer only if its kind is "CAD". For a photo layer, or for none, it is
    // rebound to null, while the dimension tool and the object selection above get the active
    // layer whatever its kind.
    ProjectImage *editable = bound && bound->layerKind() == QLatin1String("CAD") ? bound : nullptr;
    // The same layer at another address (its list was detached meanwhile, by a copy that a background job holds)
    // keeps its history too.
    const bool editorKeepsLayer = editable && editable->id() == m_editor.historyLayerId();
    // editorKeepsLayer has to be read before this call, because it compares the new layer with the
    // one the history belonged to until now.
    m_editor.rebindActiveLayer(editable);
    // The editor keeps the history of a layer shown again; its drafts and tool still end here.
    if (editorKeepsLayer) {
        m_editor.cancelPendingOperations();
        m_editor.setTool(PCBDrawingToolNone);
    }
    m_synchronizedOverlay = QImage();
    m_widthLabelPoints.clear();
    m_widthLabelAnchors.clear();
    // These are indexes into lists of the layer just left; -1 stands for none.
    m_input.selectedCalibrationBound = -1;
    m_hoveredDetectedComponent = -1;
    m_inspectedDetectedComponent = -1;
    clearSelection();
    notifySelectionChanged();
    if (m_stateChangedCallback)
        m_stateChangedCallback();
    updateBlinkTimer();
    notifyLayerModified();
}

void CADCanvas::setShowingOriginal(bool showing) {
    if (showing) {
        // The flag is lowered while the tool is cancelled, so code reached from cancelActiveTool()
        // sees the ordinary view even if the original is already on screen.
        const bool previous = m_showingOriginal;
        m_showingOriginal = false;
        cancelActiveTool();
        m_showingOriginal = previous;
    }
    m_showingOriginal = showing;
    // Runs once the flag has its new value, and on each call, even if the flag did not change.
    fitToWindow();
    update();
}

void CADCanvas::setDisplayMode(int mode) {
    m_displayMode = mode;
    update();
}

// The normalized settings are what is stored, so the values in use can differ from those passed
// in.
void CADCanvas::setGridSettings(const CanvasGridSettings &settings) {
    m_gridSettings = normalizeCanvasGridSettings(settings);
    update();
}

// Project lists.

void CADCanvas::setProjectData(QList<ProjectImage> *layers, QList<ViaLinking::Link> *viaLinks) {
    // Only the pointers are kept. The lists stay the caller's and must live until another call
    // replaces them.
    m_projectLayers = layers;
    m_viaLinks = viaLinks;
    // The layer reference takes both lists at once, so the photos set earlier are passed along.
    // setProjectPhotos() does the same the other way round, which lets the two setters be called
    // in either order.
    m_layerRef.setLists(m_projectPhotos, m_projectLayers);
    m_editor.setProjectData(layers, viaLinks);
}

// The editor is not told about photos, since setActiveLayer() gives it nothing but CAD layers.
void CADCanvas::setProjectPhotos(QList<ProjectImage> *photos) {
    m_projectPhotos = photos;
    m_layerRef.setLists(m_projectPhotos, m_projectLayers);
}

void CADCanvas::setComponentInstances(QList<ComponentLibrary::ComponentInstance> *instances) {
    // A new list (a new project): a new controller, so that no draft or selection of the old contents remains.
    m_placement = ComponentLibrary::PlacementController(instances);
    clearPlacementDrag();
    m_editor.setComponentInstances(instances);
    notifyPlacementChanged();
    update();
}

// The remembered selection holds a position in the old list, so it is cleared as soon as the tool
// has the new one. Like the other lists, this one is kept by pointer.
void CADCanvas::setMeasurements(QList<Measurement> *measurements) {
    m_dimensionTool.setMeasurementList(measurements);
    selectMeasurement(-1);
    update();
}

// Previews still pending were made for the old patterns and are dropped before the editor gets the
// new list.
void CADCanvas::setPatterns(QList<PatternTools::Pattern> *patterns) {
    PatternTools::resetLinearViaPatternPreview(m_linearPatternPreview);
    resetPreview(m_rectangularPatternPreview);
    resetPreview(m_circularPatternPreview);
    m_editor.setPatterns(patterns);
    update();
}

// Pictures and overlays.

void CADCanvas::setSynchronizedOverlay(const QImage &image) {
    m_synchronizedOverlay = image;
    update();
}

void CADCanvas::clearSynchronizedOverlay() {
    setSynchronizedOverlay(QImage());
}

void CADCanvas::setOverlayImage(const QImage &image, const QTransform &transform, const QPointF &anchor, double angle) {
    m_overlayImage = image;
    m_overlayImageTransform = transform;
    m_overlayImageAnchor = anchor;
    m_overlayImageAngle = angle;
    update();
}

void CADCanvas::clearOverlayImage() {
    setOverlayImage(QImage(), QTransform(), QPointF(0.0, 0.0), 0.0);
}

void CADCanvas::setOverlayPixmap(const QPixmap &pixmap, const QTransform &transform) {
    m_overlayPixmap = pixmap;
    m_overlayPixmapTransform = transform;
    // An arriving picture ends the loading state, so a caller need not call
    // setOverlayLoading(false) after delivering one.
    m_overlayLoading = false;
    update();
}

void CADCanvas::clearOverlayPixmap() {
    m_overlayPixmap = QPixmap();
    m_overlayPixmapTransform = QTransform();
    m_overlayLoading = false;
    update();
}

void CADCanvas::setOverlayLoading(bool loading) {
    m_overlayLoading = loading;
    update();
}

// Moves the overlay pixmap only. The overlay image keeps the transform given to setOverlayImage(),
// and the loading state stays as it is.
void CADCanvas::setOverlayTransform(const QTransform &transform) {
    m_overlayPixmapTransform = transform;
    update();
}

void CADCanvas::setViaProjections(const QList<ViaProjectionGuide> &guides) {
    m_viaProjections = guides;
    update();
}

void CADCanvas::clearViaProjections() {
    if (m_viaProjections.isEmpty())
        return;
    m_viaProjections.clear();
    update();
}

void CADCanvas::setSynchronizationGuides(const QList<SynchronizationGuideMarker> &guides) {
    m_synchronizationGuides = guides;
    update();
}

void CADCanvas::clearSynchronizationGuides() {
    if (!m_synchronizationGuides.isEmpty())
        m_synchronizationGuides.clear();
    update();
}

// Highlight and markers.

void CADCanvas::setNetworkHighlight(const NetworkHighlightSets &sets) {
    m_networkHighlight = sets;
    updateBlinkTimer();
    update();
}

// The three strings form one value: a change in any of them makes a new pin, while the same three
// again return without a repaint.
void CADCanvas::setHighlightedNetwork(const QString &layerId, const QString &componentPadKey, const QString &netLabel) {
    HighlightedPin pin{layerId, componentPadKey, netLabel};
    if (m_highlightedPin == pin)
        return;
    m_highlightedPin = std::move(pin);
    update();
}

// Replaces the whole marker state at once. The sets, trace ends and findings are stored even when
// enabled is false, so nothing of an earlier call remains.
void CADCanvas::setElectricalMarkers(bool enabled, const ElectricalMarkerSets &sets,
                                     const QList<QPoint> &danglingTraceEnds,
                                     const QList<ElectricalAuditFinding> &findings) {
    m_electricalMarkersEnabled = enabled;
    m_electricalMarkerSets = sets;
    m_danglingTraceEnds = danglingTraceEnds;
    m_auditFindings = findings;
    update();
}

// Tool parameters.

void CADCanvas::setTraceWidth(double millimeters) {
    m_editor.setTraceWidth(millimeters);
    update();
}

void CADCanvas::setViaCopperDiameter(double millimeters) {
    m_editor.setViaCopperDiameter(millimeters);
    update();
}

void CADCanvas::setViaDrillDiameter(double millimeters) {
    m_editor.setViaDrillDiameter(millimeters);
    update();
}

void CADCanvas::setTraceRoutingMode(int mode) {
    m_editor.setTraceRoutingMode(mode);
    update();
}

void CADCanvas::setSmdPadToolSettings(const SmdPadToolSettings &settings) {
    m_editor.setSmdPadToolSettings(settings);
    update();
}

void CADCanvas::setTraceOverlay(bool on) {
    m_traceOverlay = on;
    update();
}

void CADCanvas::applyToolCursor(int tool) {
    // Read before setTool(), because both the draft points and the loupe depend on whether the
    // tool really changes. Applying the same tool again keeps the points already drawn.
    const int before = m_editor.tool();
    if (tool != before)
        m_draftPoints.clear();
    boundEditor().setTool(tool);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (tool == PCBDrawingToolVia) {
        // Entering Via shows the loupe even if it is switched off, and leaving Via returns to
        // m_loupeEnabled. With the loupe off, going from Trace to Via shows it and going from Via
        // to Trace hides it. Applying Via while it is already the tool leaves the loupe alone.
        if (before != PCBDrawingToolVia)
            setLoupeVisible(true);
        shape = Qt::CrossCursor;
    } else {
        if (before == PCBDrawingToolVia)
            setLoupeVisible(m_loupeEnabled);
        // A range test on the enumerators: a drawing tool gets the cross only if its value lies
        // between these two, so their order matters when a tool is added.
        if (tool >= PCBDrawingToolTrace && tool <= PCBDrawingToolCopperVoidPolygon)
            shape = Qt::CrossCursor;
    }
    setCursor(shape);
    if (m_stateChangedCallback)
        m_stateChangedCallback();
    updateBlinkTimer();
    update();
}

// Cancelling.

void CADCanvas::cancelPendingOperations() {
    // Read first, because the calls below return the tool to none and the Trace case is still
    // needed after them.
    const int before = m_editor.tool();
    boundEditor().cancelPendingOperations();
    applyToolCursor(PCBDrawingToolNone);
    if (before == PCBDrawingToolTrace) {
        clearSelection();
        notifySelectionChanged();
    }
    update();
}

// The callback is dropped without being called, so whoever asked for the points gets no answer.
// Points already picked are lost.
void CADCanvas::cancelPointPick() {
    m_input.pointPickArmed = false;
    m_input.pointPickWanted = 0;
    m_input.pickedPoints.clear();
    m_pointPickCallback = PointPickCallback();
    unsetCursor();
    update();
}

// The point (0, 0) is also a valid corner, so the Set flags, not the points, tell whether a corner
// exists.
void CADCanvas::clearCropCorners() {
    m_input.cropStartArmed = false;
    m_input.cropEndArmed = false;
    m_input.cropStartSet = false;
    m_input.cropEndSet = false;
    m_input.cropStart = QPoint(0, 0);
    m_input.cropEnd = QPoint(0, 0);
    unsetCursor();
    update();
}

// Selection.

void CADCanvas::clearSelection() {
    // The reference and its remembered index are reset as a pair. Nothing is announced from here;
    // callers that need it call notifySelectionChanged() themselves.
    m_selectedObject.reset();
    m_selectedObjectAt = -1;
}

// Like selectPicked(), this changes the selection without announcing it. If no reference can be
// made for the index, the previous selection is still replaced by none.
void CADCanvas::selectListObject(ObjectKind kind, int index) {
    const ProjectImage *layer = activeLayer();
    m_selectedObject = layer ? layerObjectRef(*layer, kind, index) : std::nullopt;
    m_selectedObjectAt = m_selectedObject ? index : -1;
}

void CADCanvas::selectPicked(const ObjectPick &pick) {
    m_selectedObject = pick.object;
    m_selectedObjectAt = pick.object ? pick.index : -1;
}

int CADCanvas::objectIndexOnActiveLayer(const ObjectRef &object, int hint) const {
    // A caller without a hint gets the remembered index when it asks about the selected object,
    // which gives the lookup a place to start.
    if (hint < 0 && m_selectedObject && object == *m_selectedObject)
        hint = m_selectedObjectAt;
    const ProjectImage *layer = activeLayer();
    return layer ? m_editor.spatialIndex().objectIndex(*layer, object, hint) : -1;
}

// Clears first, so a failed lookup leaves nothing selected. The object must not be a reference to
// the held selection itself, because the clear would destroy it before it is used.
bool CADCanvas::reselect(const ObjectRef &object, int at) {
    clearSelection();
    const int index = objectIndexOnActiveLayer(object, at);
    if (index < 0)
        return false;
    m_selectedObject = object;
    m_selectedObjectAt = index;
    return true;
}

int CADCanvas::selectedObjectIndex() const {
    if (!m_selectedObject)
        return -1;
    const int index = objectIndexOnActiveLayer(*m_selectedObject, m_selectedObjectAt);
    // The index found becomes the next hint, even though the method is const. If the object was at
    // 7 and now is at 5, the next lookup starts from 5. When it isn't found, the result is -1 but
    // the reference stays, so a later call can find the object if it returns.
    if (index >= 0)
        m_selectedObjectAt = index;
    return index;
}

// Remembers the measurement by layer id and own id, with the index only as a hint, so the
// selection survives shifts in the list. An index out of range, such as -1, just clears it.
void CADCanvas::selectMeasurement(int index) {
    const QList<Measurement> *measurements = m_dimensionTool.measurements;
    m_selectedMeasurement.reset();
    m_selectedMeasurementAt = -1;
    if (!measurements || index < 0 || index >= measurements->size())
        return;
    const Measurement &measurement = measurements->at(index);
    m_selectedMeasurement = ObjectRef{ObjectKind::Measurement, measurement.layer_id, measurement.id};
    m_selectedMeasurementAt = index;
}

int CADCanvas::measurementIndexOf(const ObjectRef &measurement, int hint) const {
    const QList<Measurement> *measurements = m_dimensionTool.measurements;
    if (!measurements)
        return -1;
    const auto names = [&](int i) {
        const Measurement &at = measurements->at(i);
        return at.id == measurement.objectId && at.layer_id == measurement.layerId;
    };
    // The hint is trusted only if the entry there has both ids. If it is 4 and an earlier entry
    // was removed, position 4 no longer matches and the search below finds the measurement at 3.
    if (hint >= 0 && hint < measurements->size() && names(hint))
        return hint;
    // Measurement lists are short: a look along the list finds the id (an empty id only at the hint).
    for (int i = 0; !measurement.objectId.isEmpty() && i < measurements->size(); ++i) {
        if (names(i))
            return i;
    }
    return -1;
}

int CADCanvas::selectedMeasurementIndex() const {
    if (!m_selectedMeasurement)
        return -1;
    const int index = measurementIndexOf(*m_selectedMeasurement, m_selectedMeasurementAt);
    if (index >= 0)
        m_selectedMeasurementAt = index;
    return index;
}

void CADCanvas::setSelectedObject(const std::optional<ObjectRef> &object, int at) {
    const ProjectImage *layer = activeLayer();
    // A placed component and a layer object are never left selected together here, so the
    // component's selection goes before the object is set.
    m_placement.setSelectedIndex(-1);
    clearSelection();
    if (layer && object) {
        if (!isLayerListKind(object->kind)) {
            // Kinds the canvas holds no list of are taken as given.
            m_selectedObject = object;
        } else {
            reselect(*object, at);
        }
    }
    // Sent on each call, also when the object was not found and the selection ended up empty.
    notifySelectionChanged();
    update();
}

void CADCanvas::setHoveredDetectedComponent(int index) {
    const ProjectImage *layer = activeLayer();
    if (!layer || index < 0 || index >= layer->detectedComponents().size())
        index = -1;
    // Sets the inspected frame along with the hovered one, whereas mouse moves in modeMove()
    // change only the hovered one.
    m_hoveredDetectedComponent = index;
    m_inspectedDetectedComponent = index;
    update();
}

bool CADCanvas::selectComponentInstance(const QString &instanceId) {
    const ProjectImage *layer = activeLayer();
    if (!layer || layer->layerKind() != QLatin1String("CAD") || !m_placement.instances())
        return false;
    const QList<ComponentLibrary::ComponentInstance> &instances = *m_placement.instances();
    for (int i = 0; i < instances.size(); ++i) {
        // The instance must also lie on the active layer. When nothing matches, the method returns
        // false and leaves the current selection untouched.
        if (instances.at(i).id == instanceId && instances.at(i).layer_id == layer->id()) {
            m_placement.setSelectedIndex(i);
            clearSelection();
            notifySelectionChanged();
            update();
            return true;
        }
    }
    return false;
}

// Loupe.

void CADCanvas::setLoupeEnabled(bool enabled) {
    // This is the lasting choice that applyToolCursor() returns to when Via is left.
    // m_loupeVisible is the state of the moment and can differ from it.
    m_loupeEnabled = enabled;
    setLoupeVisible(enabled);
}

void CADCanvas::setLoupeVisible(bool visible) {
    if (visible == m_loupeVisible)
        return;
    // Taken before the flag changes, so that the repaint below covers both the area the loupe
    // leaves and the one it takes up.
    const QRegion before = loupeRegion();
    m_loupeVisible = visible;
    // A hidden panel can't go on being dragged; without this, the drag would still be pending when
    // it is shown again.
    if (!visible)
        m_loupePanelDragging = false;
    if (m_loupeCallback)
        m_loupeCallback(visible);
    update(before + loupeRegion());
}

QRectF CADCanvas::loupePanelRect() const {
    CursorLoupePlacement placement;
    placement.visible = m_loupeVisible;
    placement.panelMoved = m_loupePanelMoved;
    placement.panelPosition = m_loupePanelPosition;
    return canvasLoupePanelRect(placement, isCadLayer(), m_cursorInside, rect());
}
