// Moving a whole object with tool 12. Every drag step starts again from the state at the press and applies the
// whole displacement, so intermediate positions never accumulate rounding; a through VIA's contacts on the other
// layers follow through the through-VIA model and its before-state rides in the start snapshot.

#include "cadlayereditor.h"

#include "objecttranslation.h"
#include "throughviaedits.h"
#include "throughviamodel.h"

#include <cmath>

int CADLayerEditor::indexOfObject(const ObjectRef &object, int at) const {
    if (!activeLayerIsReachable())
        return -1;
    return m_spatialIndex.objectIndex(*m_activeLayer, object, at);
}

int CADLayerEditor::indexOfObject(ObjectKind kind, const ObjectRef &object, int at) const {
    return object.kind == kind ? indexOfObject(object, at) : -1;
}

bool CADLayerEditor::beginObjectMove(const ObjectRef &object, const QPointF &startPoint, int at) {
    m_lastError.clear();
    if (!isEditableLayerActive() || m_tool != PCBDrawingToolMoveObject)
        return false;
    const ObjectKind kind = object.kind;
    const int index = indexOfObject(object, at);
    if (index < 0)
        return false;
    LayerSnapshot start = captureSnapshot();
    if (kind == ObjectKind::Via && isThroughViaMemberAt(index)) {
        if (!m_projectLayers)
            return false;
        const CADVia &via = m_activeLayer->vias().at(index);
        // A move onto its own place yields the before-state of every member layer and the link, so that the one
        // undo step of the move covers all of them; its check form gives it without copying the layers' lists.
        const ViaStack::ThroughViaChange change =
            ViaStack::moveThroughVia(*m_projectLayers, *m_projectViaLinks, m_activeLayer->id(), via.id,
                                     ViaStack::viaCentre(via), ViaStack::MoveParts::Check);
        m_lastError = change.error;
        if (!m_lastError.isEmpty())
            return false;
        start.throughViaState = change.before;
        start.hasThroughViaState = true;
    }
    m_objectMove.throughViaLists = start.throughViaState.layers;
    m_objectMove.start = start;
    m_objectMove.objectKind = kind;
    m_objectMove.objectIndex = index;
    m_objectMove.startPoint = startPoint;
    m_objectMove.active = true;
    m_objectMove.moved = false;
    return true;
}

bool CADLayerEditor::holdsThroughViaDragState() const {
    const LayerSnapshot &start = m_objectMove.start;
    if (!start.hasThroughViaState || !m_projectLayers || !m_projectViaLinks || !activeLayerIsReachable() ||
        m_objectMove.objectIndex < 0 || m_objectMove.objectIndex >= start.vias.size() ||
        !start.linkedViaDrills.isEmpty() || !start.linkDrills.isEmpty() || !start.otherLayerPads.isEmpty())
        return false;
    const auto same = [](const auto &a, const auto &b) {
        return a.constData() == b.constData() && a.size() == b.size();
    };
    if (!same(m_activeLayer->traces(), start.traces) || !same(m_activeLayer->pads(), start.pads) ||
        !same(m_activeLayer->mechanicalHoles(), start.mechanicalHoles) ||
        !same(m_activeLayer->copperAreas(), start.copperAreas) ||
        (m_projectPatterns && !same(*m_projectPatterns, start.patterns)))
        return false;
    // Every layer the press recorded, and the active one among them, holds the list the drag wrote last.
    bool activeHeld = false;
    for (const ViaStack::LayerVias &held : m_objectMove.throughViaLists) {
        const ProjectImage *layer = ViaStack::findLayerById(std::as_const(*m_projectLayers), held.layerId);
        if (!layer || !same(layer->vias(), held.vias))
            return false;
        activeHeld = activeHeld || layer == m_activeLayer;
    }
    if (!activeHeld || m_objectMove.throughViaLists.size() != start.throughViaState.layers.size())
        return false;
    for (qsizetype i = 0; i < start.throughViaState.layers.size(); ++i) {
        if (start.throughViaState.layers.at(i).layerId != m_objectMove.throughViaLists.at(i).layerId)
            return false;
    }
    // The link as the press had it, but for its board centre.
    if (start.throughViaState.links.size() != 1 || !start.throughViaState.links.first().link)
        return false;
    ViaLinking::Link pressed = *start.throughViaState.links.first().link;
    const ViaLinking::Link *current =
        ViaStack::findThroughViaLink(*m_projectViaLinks, *m_activeLayer, start.vias.at(m_objectMove.objectIndex).id);
    if (!current)
        return false;
    pressed.board_center_mm = current->board_center_mm;
    return pressed == *current;
}

bool CADLayerEditor::dragObject(const QPointF &point) {
    if (!isEditableLayerActive() || !m_objectMove.active)
        return false;
    const QPointF d = point - m_objectMove.startPoint;
    const int index = m_objectMove.objectIndex;
    if (m_objectMove.objectKind == ObjectKind::Via && holdsThroughViaDragState()) {
        // Each step moves the contacts from where the last step left them to the press centre plus the whole
        // displacement: every field it sets is set outright, so this writes what moving them from the press state
        // writes, without first writing the press state back on every layer and into the links.
        m_objectMove.moved = std::abs(d.x()) > 1e-6 || std::abs(d.y()) > 1e-6;
        const CADVia &pressed = m_objectMove.start.vias.at(index);
        const ViaStack::ThroughViaChange change = ViaStack::moveThroughVia(
            *m_projectLayers, *m_projectViaLinks, m_activeLayer->id(), pressed.id, ViaStack::viaCentre(pressed) + d);
        m_lastError = change.error;
        if (!change.handled || !m_lastError.isEmpty()) {
            // A refused step shows the press state, as when it starts from there.
            restoreSnapshot(m_objectMove.start);
            m_objectMove.throughViaLists = m_objectMove.start.throughViaState.layers;
            m_objectMove.moved = false;
            return false;
        }
        writeThroughViaChange(change);
        m_objectMove.throughViaLists = change.after.layers;
        return true;
    }
    restoreSnapshot(m_objectMove.start);
    m_objectMove.throughViaLists = m_objectMove.start.throughViaState.layers;
    m_objectMove.moved = std::abs(d.x()) > 1e-6 || std::abs(d.y()) > 1e-6;
    if (!m_objectMove.objectKind)
        return true;
    switch (*m_objectMove.objectKind) {
    case ObjectKind::Trace: {
        QList<CADTrace> traces = m_activeLayer->traces();
        translateTrace(traces[index], d);
        noteChangedAt(m_activeLayer->traces(), traces, index);
        m_activeLayer->setTraces(traces);
        return true;
    }
    case ObjectKind::Pad: {
        QList<CADPad> pads = m_activeLayer->pads();
        translatePad(pads[index], d);
        noteChangedAt(m_activeLayer->pads(), pads, index);
        m_activeLayer->setPads(pads);
        return true;
    }
    case ObjectKind::Via: {
        const CADVia via = m_activeLayer->vias().at(index);
        if (m_objectMove.start.hasThroughViaState && m_projectLayers && m_projectViaLinks) {
            const ViaStack::ThroughViaChange change = ViaStack::moveThroughVia(
                *m_projectLayers, *m_projectViaLinks, m_activeLayer->id(), via.id, ViaStack::viaCentre(via) + d);
            m_lastError = change.error;
            if (!change.handled || !m_lastError.isEmpty()) {
                m_objectMove.moved = false;
                return false;
            }
            writeThroughViaChange(change);
            m_objectMove.throughViaLists = change.after.layers;
            return true;
        }
        QList<CADVia> vias = m_activeLayer->vias();
        setViaCenter(vias[index], ViaStack::viaCentre(via) + d);
        noteChangedAt(m_activeLayer->vias(), vias, index);
        m_activeLayer->setVias(vias);
        return true;
    }
    case ObjectKind::CopperArea: {
        QList<CopperArea> areas = m_activeLayer->copperAreas();
        translateCopperArea(areas[index], d);
        noteChangedAt(m_activeLayer->copperAreas(), areas, index);
        m_activeLayer->setCopperAreas(areas);
        return true;
    }
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return true;
    }
    return true;
}

bool CADLayerEditor::finishObjectMove() {
    if (!m_objectMove.active)
        return false;
    m_objectMove.active = false;
    if (!m_objectMove.moved)
        return false;
    if (m_objectMove.start.hasThroughViaState && m_projectLayers && m_projectViaLinks && activeLayerIsReachable() &&
        m_objectMove.objectIndex < m_activeLayer->vias().size()) {
        const CADVia &via = m_activeLayer->vias().at(m_objectMove.objectIndex);
        const ViaStack::ThroughViaChange change =
            ViaStack::moveThroughVia(*m_projectLayers, *m_projectViaLinks, m_activeLayer->id(), via.id,
                                     ViaStack::viaCentre(via), ViaStack::MoveParts::Check);
        if (!validateThroughViaEdit(change)) {
            // The new place breaks a passage clearance: the move is taken back on every layer.
            restoreSnapshot(m_objectMove.start);
            m_objectMove.moved = false;
            return false;
        }
    }
    pushUndoSnapshot(m_objectMove.start);
    m_objectMove.moved = false;
    return true;
}
