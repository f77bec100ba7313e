// Deleting one object and taking the whole results of the outline, void and silkscreen editors. These are
// the plain forms: a through VIA is not taken apart here, and a copper void commit stores the voids without
// separating or refilling the areas.

#include "cadlayereditor.h"

#include <QSet>

#include <cmath>

namespace {

// Each coordinate goes through tracePoint, and one NaN or infinity fails the trace. A trace
// without points passes, so the callers test the point count themselves, and do it first.
bool finitePoints(const CADTrace &trace) {
    for (int k = 0; k < trace.points.size(); ++k) {
        const QPointF point = tracePoint(trace, k);
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
            return false;
    }
    return true;
}

// The through-VIA link the VIA of the layer belongs to; null when none.
const ViaLinking::Link *throughViaLink(const QList<ViaLinking::Link> *links, const QString &layerId,
                                       const QString &viaId) {
    if (!links)
        return nullptr;
    for (const ViaLinking::Link &link : *links) {
        // Links that are not through stacks are passed over, so a VIA found only in such a link
        // gives null and is deleted like a plain one.
        if (!link.through_stack)
            continue;
        for (const ViaLinking::Member &member : link.members) {
            if (member.layer_id == layerId && member.via_id == viaId)
                return &link;
        }
    }
    return nullptr;
}

// True when each member's layer is present and unlocked. A null layer list gives false, while a
// link without members gives true.
bool memberLayersEditable(const QList<ProjectImage> *layers, const ViaLinking::Link &link) {
    if (!layers)
        return false;
    for (const ViaLinking::Member &member : link.members) {
        bool found = false;
        for (const ProjectImage &layer : *layers) {
            if (layer.id() == member.layer_id) {
                // The first layer with the id decides: a locked one leaves found false, the same
                // result as a layer that is absent.
                found = !layer.isLocked();
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace

// The kind picks the list (1 traces, 2 pads, 3 VIAs, 4 copper areas) and index is a position in
// it. The undo step is recorded after the last check that can refuse and before the list is
// replaced, so a refused call adds no step of its own.
bool CADLayerEditor::deleteObject(int kind, int index) {
    m_lastError.clear();
    if (!isEditableLayerActive() || index < 0)
        return false;
    switch (kind) {
    case 1: {
        if (index >= m_activeLayer->traces().size())
            return false;
        cancelPendingOperations();
        // Cancelling may change the trace list, so the layer and the index are tested again;
        // otherwise removeAt could get a position that no longer exists.
        if (!isEditableLayerActive() || index >= m_activeLayer->traces().size())
            return false;
        recordUndoStep();
        QList<CADTrace> traces = m_activeLayer->traces();
        traces.removeAt(index);
        m_activeLayer->setTraces(traces);
        return true;
    }
    case 2: {
        if (index >= m_activeLayer->pads().size())
            return false;
        recordUndoStep();
        QList<CADPad> pads = m_activeLayer->pads();
        pads.removeAt(index);
        m_activeLayer->setPads(pads);
        return true;
    }
    case 3: {
        if (index >= m_activeLayer->vias().size())
            return false;
        if (const ViaLinking::Link *link =
                throughViaLink(m_projectViaLinks, m_activeLayer->id(), m_activeLayer->vias().at(index).id)) {
            // Both outcomes refuse the deletion; the state of the member layers only selects the
            // message.
            m_lastError = memberLayersEditable(m_projectLayers, *link)
                              ? QStringLiteral("Сквозная VIA удаляется вместе со всеми её слоями; в этой версии "
                                               "такое удаление ещё недоступно.")
                              : QStringLiteral("Связанный слой отсутствует или заблокирован.");
            return false;
        }
        recordUndoStep();
        QList<CADVia> vias = m_activeLayer->vias();
        vias.removeAt(index);
        m_activeLayer->setVias(vias);
        return true;
    }
    case 4: {
        if (index >= m_activeLayer->copperAreas().size())
            return false;
        recordUndoStep();
        QList<CopperArea> areas = m_activeLayer->copperAreas();
        areas.removeAt(index);
        m_activeLayer->setCopperAreas(areas);
        return true;
    }
    default:
        return false;
    }
}

// Replaces all traces and holes of the outline layer, after every item has been checked. An empty
// trace list is refused, but an empty hole list is accepted and removes the holes.
bool CADLayerEditor::commitBoardOutline(const QList<CADTrace> &traces, const QList<MechanicalHole> &holes) {
    if (!isEditableLayerActive() || m_activeLayer->gerberLayerType() != QLatin1String("BOARD_OUTLINE") ||
        traces.isEmpty())
        return false;
    QSet<QString> ids;
    for (const CADTrace &trace : traces) {
        // A closed contour repeats its first point at the end, so the smallest one, a triangle,
        // has 3 + 1 = 4 points.
        if (trace.id.isEmpty() || ids.contains(trace.id) || trace.unfinished || trace.points.size() < 4 ||
            !std::isfinite(trace.width_mm) || !(trace.width_mm > 0.0) || !finitePoints(trace))
            return false;
        const QPointF first = tracePoint(trace, 0);
        const QPointF last = tracePoint(trace, int(trace.points.size()) - 1);
        // The ends need not be bitwise equal: a gap of 1e-8 counts as closed, one of 1e-6 is
        // refused.
        if (std::hypot(first.x() - last.x(), first.y() - last.y()) > 1e-7)
            return false;
        ids.insert(trace.id);
    }
    for (const MechanicalHole &hole : holes) {
        // The id set already holds the trace ids, so a hole may share an id with neither a trace
        // nor another hole.
        if (hole.id.isEmpty() || ids.contains(hole.id) || !std::isfinite(hole.center.x()) ||
            !std::isfinite(hole.center.y()) || !std::isfinite(hole.diameter_mm) || hole.diameter_mm < 0.001)
            return false;
        ids.insert(hole.id);
    }
    // Cancelling waits until all checks have passed, so a refused commit leaves a pending
    // operation alone.
    cancelPendingOperations();
    recordUndoStep();
    m_activeLayer->setTraces(traces);
    m_activeLayer->setMechanicalHoles(holes);
    return true;
}

// Unlike the outline, an empty list is accepted here and clears the layer's traces.
bool CADLayerEditor::commitSilkscreen(const QList<CADTrace> &traces) {
    if (!isEditableLayerActive() || m_activeLayer->gerberLayerType() != QLatin1String("SILKSCREEN"))
        return false;
    QSet<QString> ids;
    for (const CADTrace &trace : traces) {
        // Two points are enough and the ends need not meet, since silkscreen lines may be open.
        if (trace.id.isEmpty() || ids.contains(trace.id) || trace.unfinished || trace.points.size() < 2 ||
            !std::isfinite(trace.width_mm) || !(trace.width_mm > 0.0) || !finitePoints(trace))
            return false;
        ids.insert(trace.id);
    }
    cancelPendingOperations();
    recordUndoStep();
    m_activeLayer->setTraces(traces);
    return true;
}

// The given voids replace the layer's whole set of voids. A pending operation makes the call fail
// instead of being cancelled, and error may be null.
bool CADLayerEditor::commitCopperVoid(const QList<CopperArea> &voids, QString *error) {
    if (error)
        error->clear();
    auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!isEditableLayerActive() || hasPendingOperation() ||
        m_activeLayer->gerberLayerType() != QLatin1String("COPPER"))
        return refuse(QStringLiteral("Select an editable copper layer and finish drawing."));
    QList<CopperArea> areas;
    QSet<QString> ids;
    for (const CopperArea &area : m_activeLayer->copperAreas()) {
        // Old voids enter neither the list nor the id set, so an edited void can come back under
        // its own id. With area A and void V stored, passing V and W gives A, V, W; passing
        // nothing leaves A.
        if (area.copper_void)
            continue;
        areas.append(area);
        ids.insert(area.id);
    }
    for (const CopperArea &area : voids) {
        if (!area.isValidVoid() || ids.contains(area.id))
            return refuse(QStringLiteral("Invalid or duplicate copper void."));
        // Adding each id as it is accepted also catches two new voids with the same id.
        ids.insert(area.id);
        areas.append(area);
    }
    recordUndoStep();
    m_activeLayer->setCopperAreas(areas);
    return true;
}
