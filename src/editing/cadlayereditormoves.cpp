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
        // undo step of the move covers all of them.
        const ViaStack::ThroughViaChange change = ViaStack::moveThroughVia(
            *m_projectLayers, *m_projectViaLinks, m_activeLayer->id(), via.id, ViaStack::viaCentre(via));
        m_lastError = change.error;
        if (!m_lastError.isEmpty())
            return false;
        start.throughViaState = change.before;
        start.hasThroughViaState = true;
    }
    m_objectMove.start = start;
    m_objectMove.objectKind = kind;
    m_objectMove.objectIndex = index;
    m_objectMove.startPoint = startPoint;
    m_objectMove.active = true;
    m_objectMove.moved = false;
    return true;
}

bool CADLayerEditor::dragObject(const QPointF &point) {
    if (!isEditableLayerActive() || !m_objectMove.active)
        return false;
    restoreSnapshot(m_objectMove.start);
    const QPointF d = point - m_objectMove.startPoint;
    m_objectMove.moved = std::abs(d.x()) > 1e-6 || std::abs(d.y()) > 1e-6;
    const int index = m_objectMove.objectIndex;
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
