// Property edits of one object of the active layer (trace width, VIA diameters, pad rotation, annotation, status,
// comment, copper-area rules) and the pattern upkeep after a deletion. Each edit is one undo step.

#include "cadlayereditor.h"

#include "copperrefill.h"
#include "layerextent.h"
#include "linkedviadrills.h"
#include "linkedviaedit.h"
#include "throughviamodel.h"

#include <algorithm>
#include <cmath>

namespace {

// Applies the edit to a copy of the object kind's list; the list is stored only when the edit reports a change.
template <typename Edit, typename T> bool editInList(const QList<T> &current, int index, Edit &edit, QList<T> *edited) {
    *edited = current;
    // Indexing the non-const copy detaches it from the layer's shared list, so the layer keeps its
    // old data until the caller stores the copy. The index must be valid here, as operator[] does
    // not report a bad one; editObjectText has already turned negative ones away.
    return edit((*edited)[index]);
}

} // namespace

// The edit is instantiated for the trace, pad, VIA and copper-area types alike, so it may use only
// fields that all four have, such as id, status and comment.
template <typename Edit> bool CADLayerEditor::editObjectText(const ObjectRef &object, int at, Edit edit) {
    // The edit returns whether it changes the object and records the undo step itself before changing it.
    if (!isEditableLayerActive())
        return false;
    const int index = indexOfObject(object, at);
    if (index < 0)
        return false;
    switch (object.kind) {
    case ObjectKind::Trace: {
        QList<CADTrace> list;
        if (!editInList(m_activeLayer->traces(), index, edit, &list))
            return false;
        // The change is noted between the edit and the store, while the layer still holds the old
        // list to compare with; after setTraces both arguments would be the new one. The other
        // kinds below keep the same order.
        noteChangedAt(m_activeLayer->traces(), list, index);
        m_activeLayer->setTraces(list);
        return true;
    }
    case ObjectKind::Pad: {
        QList<CADPad> list;
        if (!editInList(m_activeLayer->pads(), index, edit, &list))
            return false;
        noteChangedAt(m_activeLayer->pads(), list, index);
        m_activeLayer->setPads(list);
        return true;
    }
    case ObjectKind::Via: {
        QList<CADVia> list;
        if (!editInList(m_activeLayer->vias(), index, edit, &list))
            return false;
        noteChangedAt(m_activeLayer->vias(), list, index);
        m_activeLayer->setVias(list);
        return true;
    }
    case ObjectKind::CopperArea: {
        QList<CopperArea> list;
        if (!editInList(m_activeLayer->copperAreas(), index, edit, &list))
            return false;
        noteChangedAt(m_activeLayer->copperAreas(), list, index);
        m_activeLayer->setCopperAreas(list);
        return true;
    }
    // These kinds are refused, which the caller sees as the same false as an edit that changed
    // nothing. Naming them instead of using a default lets a compiler warn when a new kind is left
    // out of the switch.
    case ObjectKind::MechanicalHole:
    case ObjectKind::DetectedComponent:
    case ObjectKind::Measurement:
    case ObjectKind::ComponentInstance:
    case ObjectKind::ComponentPad:
    case ObjectKind::ViaLink:
    case ObjectKind::Pattern:
        return false;
    }
    return false;
}

// Unlike the text edits, this does not compare with the old width: a call that passes the checks
// records an undo step even when the clamped result equals what the trace had.
bool CADLayerEditor::editTraceWidth(const ObjectRef &trace, double millimeters, int at) {
    int traceIndex = indexOfObject(ObjectKind::Trace, trace, at);
    if (!isEditableLayerActive() || traceIndex < 0)
        return false;
    cancelPendingOperations();
    // Cancelling can take back a drag of this layer; the trace is looked up again afterwards.
    traceIndex = indexOfObject(ObjectKind::Trace, trace, traceIndex);
    if (traceIndex < 0)
        return false;
    // Recorded only after the cancel and the second lookup, so the step holds the layer as it is
    // without the pending operation, and a trace that is gone leaves no step behind.
    recordUndoStep();
    QList<CADTrace> traces = m_activeLayer->traces();
    // No wider than the picture the layer is drawn on: a project file refuses a wider trace.
    const double extent = layerExtentMillimeters(*m_activeLayer);
    // With an extent of 80 mm a request for 200 mm gives 80; with an extent of 0 the limit is
    // 1000. The test against 0.001 also keeps the upper bound above the lower one, because
    // std::clamp is undefined when they are reversed.
    const double widest = extent > 0.001 ? std::min(1000.0, extent) : 1000.0;
    // NaN is handled apart because it fails both comparisons in std::clamp and would come out
    // unchanged. Infinities need no such case: they end at the nearest bound.
    traces[traceIndex].width_mm = std::isnan(millimeters) ? 0.001 : std::clamp(millimeters, 0.001, widest);
    noteChangedAt(m_activeLayer->traces(), traces, traceIndex);
    m_activeLayer->setTraces(traces);
    return true;
}

// Infinite and NaN angles are refused before anything is recorded, since fmod would turn an
// infinite angle into NaN and the wrap below could not repair it.
bool CADLayerEditor::setPadRotation(const ObjectRef &pad, double degrees, int at) {
    const int padIndex = indexOfObject(ObjectKind::Pad, pad, at);
    if (!isEditableLayerActive() || padIndex < 0 || !std::isfinite(degrees))
        return false;
    recordUndoStep();
    QList<CADPad> pads = m_activeLayer->pads();
    // The result of fmod has the sign of the angle, so a negative one needs a full turn added: 450
    // gives 90 at once, while -90 stays -90 here and becomes 270 in the next step.
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    // A tiny negative angle would wrap to exactly 360; the range is [0, 360).
    pads[padIndex].rotation_degrees = wrapped >= 360.0 ? 0.0 : wrapped;
    noteChangedAt(m_activeLayer->pads(), pads, padIndex);
    m_activeLayer->setPads(pads);
    return true;
}

bool CADLayerEditor::setObjectAnnotation(const ObjectRef &reference, const QString &function, const QString &comment,
                                         int at) {
    // Only the function label is trimmed; the comment is stored as passed. Trimming before the
    // comparison means that a label differing just in outer spaces counts as unchanged and makes
    // no undo step.
    const QString label = function.trimmed();
    return editObjectText(reference, at, [this, &label, &comment](auto &object) {
        if (object.annotation_function == label && object.comment == comment)
            return false;
        recordUndoStep();
        object.annotation_function = label;
        object.comment = comment;
        return true;
    });
}

bool CADLayerEditor::setObjectStatus(const ObjectRef &reference, const QString &status, int at) {
    return editObjectText(reference, at, [this, &status](auto &object) {
        // Setting the status the object already has returns false, so the caller cannot tell it
        // from a missing object or a layer that is not editable.
        if (object.status == status)
            return false;
        recordUndoStep();
        object.status = status;
        return true;
    });
}

bool CADLayerEditor::setObjectComment(const ObjectRef &reference, const QString &comment, int at) {
    const ObjectKind kind = reference.kind;
    return editObjectText(reference, at, [this, kind, &comment](auto &object) {
        if (object.comment == comment)
            return false;
        // Typing a comment changes it with every key: the keys of one object form one undo step.
        const QString key = QString::number(static_cast<int>(kind)) + QLatin1Char(':') + object.id;
        // The first key typed for an object records the state before the typing; the following
        // ones only write the text, so one undo brings back the old comment. Commenting object A,
        // then B, then A again makes three steps. An empty history has no step to join, so a new
        // one is recorded even for the same object.
        if (key != m_commentStepObject || m_undo.isEmpty()) {
            recordUndoStep();
            m_commentStepObject = key;
        }
        object.comment = comment;
        return true;
    });
}

// A through VIA is turned into a stack edit and handed to editThroughViaStack; any other VIA is
// changed here together with the drills of its linked VIAs and link records. A drill that is not
// above zero, NaN included, means that the present drill stays.
bool CADLayerEditor::editVia(const ObjectRef &reference, double copperMillimeters, double drillMillimeters,
                             QString *error, int at) {
    if (error)
        error->clear();
    const int viaIndex = indexOfObject(ObjectKind::Via, reference, at);
    if (isThroughViaMemberAt(viaIndex)) {
        // The result is used without a null test because isThroughViaMemberAt has just found a
        // link with the same lookup.
        const ViaLinking::Link *link =
            ViaStack::findThroughViaLink(*m_projectViaLinks, *m_activeLayer, m_activeLayer->vias().at(viaIndex).id);
        // The stack is edited as a copy, so the project's link stays as it is until the
        // transaction has accepted the change. Only the active layer's entry gets the new copper
        // diameter; the drill applies to the whole VIA.
        ThroughViaStack stack = *link->through_stack;
        for (ThroughViaStackLayer &entry : stack.layers) {
            if (entry.layer_id == m_activeLayer->id())
                entry.copper_diameter_mm = copperMillimeters;
        }
        const double drill = drillMillimeters > 0.0 ? drillMillimeters : link->finished_drill_diameter_mm;
        // The checks for an editable layer and a pending operation are made inside
        // editThroughViaStack, which is why this branch can return ahead of the ones below.
        return editThroughViaStack(reference, stack, drill, error, viaIndex);
    }
    if (!isEditableLayerActive() || hasPendingOperation() || viaIndex < 0)
        return refuseTransaction(error, QStringLiteral("Завершите текущую операцию перед изменением VIA."));
    const CADVia via = m_activeLayer->vias().at(viaIndex);
    const double drill = drillMillimeters > 0.0 ? drillMillimeters : via.drill_diameter_mm;
    QString text;
    // From here on only the returned values are used: radius, finished hole and the affected
    // member drills. The active layer's VIA, the members and the links are written further down,
    // once the undo snapshot is stored.
    const ViaEditing::LinkedViaEdit edit =
        ViaEditing::applyLinkedViaEdit(*m_activeLayer, viaIndex, copperMillimeters, drill, m_projectLayers, &text);
    if (!edit.ok)
        return refuseTransaction(error, text);

    // The records of the VIA's link in this group; a link the project does not list yet is remembered with the
    // VIA's drill, so that the step has a value to give back.
    QList<ViaLinking::Link> links;
    if (!via.inter_layer_link_id.isEmpty()) {
        ViaLinking::Link key;
        key.id = via.inter_layer_link_id;
        key.synchronization_group_id = m_activeLayer->synchronizationGroupId();
        links = ViaEditing::matchingLinks(m_projectViaLinks, {key});
        if (links.isEmpty() && m_projectViaLinks) {
            key.finished_drill_diameter_mm = via.drill_diameter_mm;
            links.append(key);
        }
    }
    // A NaN finished drill counts as different.
    const bool linksChange = std::any_of(links.cbegin(), links.cend(), [&edit](const ViaLinking::Link &link) {
        return !(link.finished_drill_diameter_mm == edit.finishedHole);
    });
    m_lastError.clear();
    // Nothing would differ, so the call succeeds without an undo step. The copper size is compared
    // as the pixel radius.
    if (!linksChange && edit.memberDrills.isEmpty() && via.radius_px == edit.radiusPixels &&
        via.drill_diameter_mm == edit.finishedHole)
        return true;

    LayerSnapshot before = captureSnapshot();
    // The snapshot takes the member drills and link records before the loops below put the new
    // hole into them, so an undo can give the old values back on the other layers and in the links
    // as well.
    before.linkedViaDrills = edit.memberDrills;
    before.linkDrills = links;
    pushUndoSnapshot(before);
    QList<CADVia> vias = m_activeLayer->vias();
    vias[viaIndex].radius_px = edit.radiusPixels;
    vias[viaIndex].copper_diameter_mm = copperMillimeters;
    vias[viaIndex].drill_diameter_mm = edit.finishedHole;
    noteChangedAt(m_activeLayer->vias(), vias, viaIndex);
    m_activeLayer->setVias(vias);
    // A separate copy gets the new hole; writing it into the entries of the snapshot would lose
    // the values that undo needs.
    QList<LinkedViaDrillEntry> drills = edit.memberDrills;
    for (LinkedViaDrillEntry &entry : drills)
        entry.drillMillimeters = edit.finishedHole;
    ViaEditing::applyLinkedViaDrills(m_projectLayers, drills);
    for (ViaLinking::Link &link : links)
        link.finished_drill_diameter_mm = edit.finishedHole;
    ViaEditing::copyLinkDrillDiameters(m_projectViaLinks, links);
    return true;
}

// The rules and the refill are worked out on a copy of the project's layers, and only the active
// layer's copper areas are taken back from it. Until the undo step is recorded near the end, a
// return leaves the project unchanged.
bool CADLayerEditor::applyCopperAreaRules(const ObjectRef &reference, double clearanceMillimeters,
                                          const QString &netName, bool autoRefill,
                                          const QMap<QString, ContactMode> &overrides, QString *message, int at) {
    if (message)
        message->clear();
    const int areaIndex = indexOfObject(ObjectKind::CopperArea, reference, at);
    if (!isEditableLayerActive() || hasPendingOperation() || !m_projectLayers || !m_projectViaLinks || areaIndex < 0) {
        if (message)
            *message = QStringLiteral("Завершите рисование и выберите медную область.");
        return false;
    }
    QList<ProjectImage> layers = *m_projectLayers;
    qsizetype layerIndex = -1;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).id() == m_activeLayer->id())
            layerIndex = i;
    }
    if (layerIndex < 0)
        return false;

    ProjectImage &layer = layers[layerIndex];
    QList<CopperArea> areas = layer.copperAreas();
    // The index was found on the active layer, while this list comes from the project's layer with
    // the same id, so it is checked against the list it is used on.
    if (areaIndex >= areas.size())
        return false;
    CopperArea &area = areas[areaIndex];
    area.ground_plane = true;
    area.explicit_copper_rules = true;
    area.has_copper_contact_rules = true;
    area.copper_net = netName.trimmed();
    area.ground_clearance_mm = clearanceMillimeters;
    area.auto_refill = autoRefill;
    area.overrides = overrides;
    area.refill_required = false;
    // The existing fill was made under the previous rules, so it is marked as not valid before the
    // refill runs.
    area.fill_valid = false;
    const QString areaId = area.id;

    // An area-to-area contact holds for both areas: the other area takes the same mode for this one.
    const QString ownKey = makeContactOverrideKey(QStringLiteral("area"), areaId);
    for (CopperArea &other : areas) {
        if (other.id == areaId || other.copper_void)
            continue;
        // An area without an entry counts as Auto, and Auto removes the counterpart. If A sets a
        // mode for B, B stores that mode for A; when A goes back to Auto, B's entry goes too, so
        // the two sides do not disagree.
        const ContactMode mode =
            overrides.value(makeContactOverrideKey(QStringLiteral("area"), other.id), ContactMode::Auto);
        if (mode == ContactMode::Auto) {
            other.overrides.remove(ownKey);
            continue;
        }
        // This must come before the flags are set below, since it tests them. A ground plane that
        // had no explicit rules gets GND written out as its net; an area with explicit rules keeps
        // the net it has.
        if (other.ground_plane && !other.explicit_copper_rules)
            other.copper_net = QStringLiteral("GND");
        other.ground_plane = true;
        other.explicit_copper_rules = true;
        other.has_copper_contact_rules = true;
        other.overrides.insert(ownKey, mode);
    }
    layer.setCopperAreas(areas);
    const QString refillMessage = refillCopperAreas(layers, *m_projectViaLinks, m_componentInstances, true);

    // The step is recorded after the refill, right before the only write. Whatever the refill
    // changed on other layers of the copy is dropped, so a step for the active layer is enough.
    recordUndoStep();
    m_activeLayer->setCopperAreas(layers.at(layerIndex).copperAreas());
    if (message) {
        QStringList lines;
        if (!refillMessage.isEmpty())
            lines.append(refillMessage);
        for (const CopperArea &refilled : layers.at(layerIndex).copperAreas()) {
            if (refilled.id == areaId) {
                // Only the warnings of the edited area are reported, after the message of the
                // refill as a whole, even though neighbouring areas may have taken a new mode.
                lines.append(refilled.fill_warnings);
                break;
            }
        }
        *message = lines.join(QLatin1Char('\n'));
    }
    return true;
}

// A pattern whose source is the deleted object is removed whole; a pattern that merely generated
// it loses that one reference and stays in the list, even with none left. No undo step is recorded
// here, so that is up to the caller.
void CADLayerEditor::removeObjectFromPatterns(PatternTools::PatternSourceType sourceType, const QString &layerId,
                                              const QString &objectId) {
    if (!m_projectPatterns || layerId.isEmpty() || objectId.isEmpty())
        return;
    QList<PatternTools::Pattern> &patterns = *m_projectPatterns;
    // Going backwards keeps the remaining indexes valid when removeAt closes the gap.
    for (qsizetype i = patterns.size() - 1; i >= 0; --i) {
        if (patterns.at(i).source_type != sourceType)
            continue;
        if (patterns.at(i).source_layer_id == layerId && patterns.at(i).source_object_id == objectId) {
            patterns.removeAt(i);
            continue;
        }
        const qsizetype removed =
            patterns[i].generated_objects.removeIf([&](const PatternTools::GeneratedObject &object) {
                return object.layer_id == layerId && object.object_id == objectId;
            });
        // The revision rises once per pattern that lost a reference; untouched patterns keep
        // theirs.
        if (removed > 0)
            ++patterns[i].revision;
    }
}
