// Multi-layer VIA transactions of the layer editor: through-VIA changes, the stack edit, a checked VIA field and
// VIA arrays. The work is done on copies; only the last step writes the project, as one undo step.

#include "cadlayereditor.h"

#include "linkedviaedit.h"
#include "passageclearance.h"
#include "throughviaedits.h"
#include "throughviamodel.h"

#include <QSet>

namespace {

// There is no default branch, so a compiler can warn about a new pattern type missing here; a
// value outside the listed types falls through to false.
bool isArrayType(PatternTools::PatternType type) {
    switch (type) {
    case PatternTools::PatternType::Linear:
    case PatternTools::PatternType::Rectangular:
    case PatternTools::PatternType::Circular:
    case PatternTools::PatternType::Arc:
        return true;
    }
    return false;
}

} // namespace

// Returns false in every case so that callers can refuse in one return statement. The text goes to
// m_lastError even when the caller passed no error string.
bool CADLayerEditor::refuseTransaction(QString *error, const QString &text) {
    m_lastError = text;
    if (error)
        *error = text;
    return false;
}

// Checks only layers that a link of the new state lists in Passage mode; a change without any
// passes at once. The result is left in m_lastError: empty on success, otherwise one conflict per
// line. When workingLayer is given, it stands in for the project's layer with the same id, so that
// a layer state not yet stored can be checked.
bool CADLayerEditor::validateThroughViaEdit(const ViaStack::ThroughViaChange &change,
                                            const ProjectImage *workingLayer) {
    m_lastError = change.error;
    if (!m_lastError.isEmpty() || !m_projectLayers)
        return false;
    QStringList passageLayerIds;
    for (const ViaStack::LinkState &state : change.after.links) {
        // An entry without a link, or whose link has no stack, names no layers to pass through and
        // adds nothing to the check.
        if (!state.link || !state.link->through_stack)
            continue;
        for (const ThroughViaStackLayer &entry : state.link->through_stack->layers) {
            if (entry.mode == ThroughViaStackLayer::Passage && !passageLayerIds.contains(entry.layer_id))
                passageLayerIds.append(entry.layer_id);
        }
    }
    if (passageLayerIds.isEmpty())
        return true;
    QList<ProjectImage> passageLayers;
    for (const ProjectImage &layer : std::as_const(*m_projectLayers)) {
        if (!passageLayerIds.contains(layer.id()))
            continue;
        passageLayers.append(workingLayer && workingLayer->id() == layer.id() ? *workingLayer : layer);
    }
    const QStringList conflicts =
        ViaStack::checkPassageClearanceNear(*m_projectLayers, change, passageLayers, m_componentInstances,
                                            &m_passageBoxes);
    m_lastError = conflicts.join(QLatin1Char('\n'));
    return conflicts.isEmpty();
}

// The order matters: the clearance is validated before anything is recorded, the snapshot is taken
// while the layers still hold the old VIAs, and the write comes last. A refused change therefore
// leaves neither an undo step nor a partial write.
bool CADLayerEditor::applyThroughViaChange(const ViaStack::ThroughViaChange &change) {
    m_lastError = change.error;
    if (!change.handled || !m_lastError.isEmpty() || !isEditableLayerActive() || !m_projectLayers || !m_projectViaLinks)
        return false;
    // A change that only picks an existing VIA selects it and records nothing.
    if (!change.after.layers.isEmpty() || !change.after.links.isEmpty()) {
        if (!validateThroughViaEdit(change))
            return false;
        LayerSnapshot before = captureSnapshot();
        // captureSnapshot covers the active layer; the before-state of the change adds the other
        // layers and the links, so that one undo takes back the whole VIA.
        before.throughViaState = change.before;
        before.hasThroughViaState = true;
        pushUndoSnapshot(before);
        writeThroughViaChange(change);
    }
    m_lastViaId = change.viaId;
    return true;
}

void CADLayerEditor::writeThroughViaChange(const ViaStack::ThroughViaChange &change) {
    // Equal data pointers and sizes mean that two QLists share one buffer, which tells that a list
    // is untouched without comparing its elements. Equal contents in different buffers count as
    // different; the cost is just a missing note, as the write below happens either way.
    const auto same = [](const auto &a, const auto &b) {
        return a.constData() == b.constData() && a.size() == b.size();
    };
    // The VIA lists the change says it wrote at known places, when the layers still hold the lists it was made from
    // and the state writes the lists it made (the last list of a layer is the one that stays).
    for (const ViaStack::ViaListWrite &write : change.writes) {
        const ProjectImage *layer = ViaStack::findLayerById(*m_projectLayers, write.layerId);
        // Searched from the end because a layer may be listed more than once and its last list is
        // the one that remains.
        const auto written =
            std::find_if(change.after.layers.crbegin(), change.after.layers.crend(),
                         [&write](const ViaStack::LayerVias &entry) { return entry.layerId == write.layerId; });
        if (layer && written != change.after.layers.crend() && same(layer->vias(), write.before) &&
            same(written->vias, write.after)) {
            m_editRecorder.noteWrite(write.layerId, write.before, write.after, write.splices);
            // The undo history gets the note for the active layer only, while the edit recorder
            // gets it for every layer. Both have to be told before the write, as the test above
            // compares with the lists the layers still hold.
            if (layer == m_activeLayer)
                m_undo.noteWrite(write.before, write.after, write.splices);
        }
    }
    writeThroughViaState(change.after, change.linksAppended);
}

// Puts the VIA lists and links of a state into the project, and reports the link changes to the
// edit recorder. Recording an undo step is left to the caller, which must do it first.
void CADLayerEditor::writeThroughViaState(const ViaStack::UndoState &state, bool linksAppended) {
    if (state.links.isEmpty()) {
        ViaStack::restoreUndoState(*m_projectLayers, *m_projectViaLinks, state);
        return;
    }
    // The links of the state are taken out where they stood and appended; new links with ids just made take nothing
    // out.
    const QList<ViaLinking::Link> linksBefore = *m_projectViaLinks;
    QList<ListDerivation::Splice> splices;
    ViaStack::restoreUndoState(*m_projectLayers, *m_projectViaLinks, state, &splices);
    // The ids are marked as fresh only if the caller says that the links were appended and the
    // write confirms it with a single splice that removed nothing. A link replaced under its old
    // id shows up as removed and does not qualify.
    if (linksAppended && splices.size() == 1 && splices.first().removed == 0)
        splices.last().ids = ListDerivation::Ids::Fresh;
    m_editRecorder.noteLinkWrite(linksBefore, *m_projectViaLinks, splices);
}

bool CADLayerEditor::isThroughViaMember(const ObjectRef &via, int at) const {
    return isThroughViaMemberAt(indexOfObject(ObjectKind::Via, via, at));
}

// Accepts the -1 of a failed lookup and answers false, so callers can pass the result of
// indexOfObject on directly. A true result also guarantees that the active layer and the link list
// are there, which editVia relies on.
bool CADLayerEditor::isThroughViaMemberAt(int viaIndex) const {
    if (!activeLayerIsReachable() || !m_projectViaLinks || viaIndex < 0 || viaIndex >= m_activeLayer->vias().size())
        return false;
    return ViaStack::findThroughViaLink(*m_projectViaLinks, *m_activeLayer, m_activeLayer->vias().at(viaIndex).id);
}

// Besides through VIAs, a VIA counts as linked if it names an existing link itself, if a link has
// it as master, or if a link lists it as a member. The last two compare the layer as well as the
// VIA id.
bool CADLayerEditor::isLinkedVia(const ObjectRef &reference, int at) const {
    const int viaIndex = indexOfObject(ObjectKind::Via, reference, at);
    if (!m_projectViaLinks || viaIndex < 0)
        return false;
    if (isThroughViaMemberAt(viaIndex))
        return true;
    const CADVia &via = m_activeLayer->vias().at(viaIndex);
    const QString layerId = m_activeLayer->id();
    for (const ViaLinking::Link &link : std::as_const(*m_projectViaLinks)) {
        if (!via.inter_layer_link_id.isEmpty() && link.id == via.inter_layer_link_id)
            return true;
        // A VIA without an id can be recognised only by the link it names; comparing further would
        // match it with link records whose VIA id is empty too.
        if (via.id.isEmpty())
            continue;
        if (link.master_layer_id == layerId && link.master_via_id == via.id)
            return true;
        for (const ViaLinking::Member &member : link.members) {
            if (member.layer_id == layerId && member.via_id == via.id)
                return true;
        }
    }
    return false;
}

// The stack is applied to the VIA as a whole, so the layers it lists change together or not at
// all. editVia also comes through here, with a stack in which one copper diameter was replaced.
bool CADLayerEditor::editThroughViaStack(const ObjectRef &via, const ThroughViaStack &stack, double drillMillimeters,
                                         QString *error, int at) {
    if (error)
        error->clear();
    const int viaIndex = indexOfObject(ObjectKind::Via, via, at);
    if (!isEditableLayerActive() || hasPendingOperation() || !m_projectLayers || !m_projectViaLinks ||
        !isThroughViaMemberAt(viaIndex))
        return refuseTransaction(error, QStringLiteral("Завершите текущую операцию и выберите сквозную VIA."));
    const ViaStack::ThroughViaChange change =
        ViaStack::applyStackEdit(*m_projectLayers, *m_projectViaLinks, m_activeLayer->id(),
                                 m_activeLayer->vias().at(viaIndex).id, stack, drillMillimeters);
    if (applyThroughViaChange(change))
        return true;
    // applyThroughViaChange reports only through m_lastError, so its text is copied to the
    // caller's string here.
    if (error)
        *error = m_lastError;
    return false;
}

// Applies a plan that was computed and checked earlier. The fingerprint first shows that layers,
// links and components are still the ones it was checked against; then the live state is captured,
// the planned VIAs are added to it, and everything is written as one undo step.
bool CADLayerEditor::applyViaFieldPlan(const ViaField::Plan &plan, QString *error) {
    if (error)
        error->clear();
    // A plan whose new state contains no actual link would create no through VIA and is refused
    // along with the other invalid plans.
    const bool hasLink = std::any_of(plan.change.after.links.cbegin(), plan.change.after.links.cend(),
                                     [](const ViaStack::LinkState &state) { return state.link.has_value(); });
    if (!isEditableLayerActive() || hasPendingOperation() || !m_projectLayers || !m_projectViaLinks ||
        !plan.error.isEmpty() || plan.candidates.isEmpty() || !hasLink || plan.activeLayerId != m_activeLayer->id())
        return refuseTransaction(error, QStringLiteral("No valid field preview / Нет проверенного поля."));
    if (ViaField::layerStackFingerprint(*m_projectLayers, *m_projectViaLinks, m_componentInstances) != plan.fingerprint)
        return refuseTransaction(
            error,
            QStringLiteral("Project changed. Reopen and validate the field / Проект изменился. Повторите проверку "
                           "поля."));

    // The live state of every layer and link the plan touches; every layer of the field must still be there and
    // unlocked.
    ViaStack::UndoState request = plan.change.before;
    for (const ViaStack::LayerVias &entry : plan.change.after.layers) {
        const bool requested =
            std::any_of(request.layers.cbegin(), request.layers.cend(),
                        [&entry](const ViaStack::LayerVias &r) { return r.layerId == entry.layerId; });
        // The layer goes in with an empty list because the request just names what to capture;
        // captureUndoState supplies the live VIAs. Without this, a layer the plan writes but does
        // not list in its before-state would have nothing to go back to.
        if (!requested)
            request.layers.append(ViaStack::LayerVias{entry.layerId, {}});
    }
    const std::optional<ViaStack::UndoState> current =
        ViaStack::captureUndoState(*m_projectLayers, *m_projectViaLinks, request);
    if (!current)
        return refuseTransaction(error, QStringLiteral("A field layer was removed or locked."));

    // The field goes onto the layers as they are now: each layer keeps its current VIAs and gains the VIAs the plan
    // adds to it. Layers are matched by id, whatever order the plan lists them in.
    ViaStack::UndoState rebased;
    rebased.links = plan.change.after.links;
    for (const ViaStack::LayerVias &entry : plan.change.after.layers) {
        // Ids the plan already knew as present. A VIA in its new list that is not among them is
        // one it adds: with a and b before and a, b and c after, only c is appended to the live
        // list.
        QSet<QString> planned;
        for (const ViaStack::LayerVias &checked : plan.change.before.layers) {
            if (checked.layerId == entry.layerId) {
                for (const CADVia &via : checked.vias)
                    planned.insert(via.id);
            }
        }
        QList<CADVia> vias;
        for (const ViaStack::LayerVias &live : current->layers) {
            if (live.layerId == entry.layerId) {
                vias = live.vias;
                break;
            }
        }
        for (const CADVia &via : entry.vias) {
            if (!planned.contains(via.id))
                vias.append(via);
        }
        rebased.layers.append(ViaStack::LayerVias{entry.layerId, vias});
    }

    LayerSnapshot before = captureSnapshot();
    // The undo step takes the state just captured from the project, not the before-state stored in
    // the plan, so that undo returns exactly to what this write replaces.
    before.throughViaState = *current;
    before.hasThroughViaState = true;
    pushUndoSnapshot(before);
    writeThroughViaState(rebased);
    m_lastError.clear();
    m_lastViaId = plan.change.viaId;
    return true;
}

// Adds the copies of one VIA and the pattern that describes them. A plain source VIA gives one VIA
// per element on the active layer; a through VIA gives contacts on its stack layers and a new link
// per element. Each check comes before the undo step, so a refusal leaves the project as it was.
bool CADLayerEditor::applyViaPatternTransaction(const QList<CADVia> &vias, const PatternTools::Pattern &pattern,
                                                QString *error) {
    if (error)
        error->clear();
    if (!isEditableLayerActive() || !m_projectPatterns)
        return refuseTransaction(error, QStringLiteral("No editable CAD project is active."));
    const QString layerId = m_activeLayer->id();
    // The sizes must match because the VIAs and the pattern's generated objects are compared pair
    // by pair below.
    if (!isArrayType(pattern.type) || pattern.source_type != PatternTools::PatternSourceType::Via ||
        pattern.source_layer_id != layerId || vias.isEmpty() || vias.size() != pattern.generated_objects.size())
        return refuseTransaction(error, QStringLiteral("The VIA pattern transaction is invalid."));
    const QList<CADVia> &layerVias = m_activeLayer->vias();
    const auto source = std::find_if(layerVias.cbegin(), layerVias.cend(),
                                     [&pattern](const CADVia &via) { return via.id == pattern.source_object_id; });
    if (source == layerVias.cend())
        return refuseTransaction(error, QStringLiteral("The source VIA no longer exists."));
    if (std::any_of(m_projectPatterns->cbegin(), m_projectPatterns->cend(),
                    [&pattern](const PatternTools::Pattern &p) { return p.id == pattern.id; }))
        return refuseTransaction(error, QStringLiteral("The pattern ID already exists."));
    // Starts with the ids on the layer and grows with each accepted one, so a new VIA is refused
    // for repeating either an existing id or that of an earlier element.
    QSet<QString> ids;
    for (const CADVia &via : layerVias)
        ids.insert(via.id);
    for (qsizetype i = 0; i < vias.size(); ++i) {
        const QString &id = vias.at(i).id;
        if (id.trimmed().isEmpty() || ids.contains(id) ||
            pattern.generated_objects.at(i) != PatternTools::GeneratedObject{layerId, id})
            return refuseTransaction(error, QStringLiteral("Generated VIA IDs or project references are invalid."));
        ids.insert(id);
    }

    const ViaLinking::Link *sourceLink =
        m_projectViaLinks ? ViaStack::findThroughViaLink(*m_projectViaLinks, *m_activeLayer, source->id) : nullptr;
    if (!sourceLink) {
        // The step must come before both writes, to the layer and to the pattern list.
        recordUndoStep();
        // The generated ids were checked against the layer's VIAs and each other above.
        const QList<CADVia> joined = layerVias + vias;
        // layerVias refers to the layer's own list, so the appended part is noted before setVias
        // replaces it.
        noteAppended(layerVias, joined);
        m_activeLayer->setVias(joined);
        m_projectPatterns->append(pattern);
        m_lastError.clear();
        return true;
    }

    // A through VIA repeats as through VIAs: every element on every stack layer, or nothing.
    if (!m_projectLayers)
        return refuseTransaction(error, QStringLiteral("Для массива сквозных VIA нужен контекст слоёв проекта."));
    // The pattern is adapted on a copy. Its targets become the layers of the source's stack, and
    // its generated objects are rebuilt from the members of the new links: three elements whose
    // links have four members each give twelve entries instead of three.
    PatternTools::Pattern through = pattern;
    through.target_layer_ids.clear();
    for (const ThroughViaStackLayer &entry : sourceLink->through_stack->layers)
        through.target_layer_ids.append(entry.layer_id);
    through.generated_objects.clear();
    const QString groupId = sourceLink->synchronization_group_id;

    // The generator collects the new contacts and links in its own lists, which are read back at
    // the end. An element that fails halfway through the array therefore needs no clean-up in the
    // project.
    ViaStack::ThroughViaArrayGenerator generator(*m_projectLayers, *m_projectViaLinks);
    QStringList touchedLayers;
    QSet<QString> touchedLayerSet;
    QStringList newLinks;
    for (const CADVia &via : vias) {
        // The exact centre is preferred; the whole-pixel centre is used only where a VIA has no
        // exact one.
        const QPointF centre = via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
        const ViaStack::ThroughViaArrayGenerator::Element element =
            generator.generateElement(layerId, pattern.source_object_id, centre, via.id);
        if (!element.error.isEmpty())
            return refuseTransaction(error, element.error);
        if (!element.handled || element.contacts.isEmpty() || element.link.id.isEmpty())
            return refuseTransaction(error, QStringLiteral("Не удалось сформировать межслойные контакты массива VIA."));
        for (const auto &[contactLayer, contact] : element.contacts) {
            // The set answers quickly whether a layer is known, while the list keeps the layers in
            // the order in which they were first touched.
            if (!touchedLayerSet.contains(contactLayer)) {
                touchedLayerSet.insert(contactLayer);
                touchedLayers.append(contactLayer);
            }
        }
        newLinks.append(element.link.id);
        for (const ViaLinking::Member &member : element.link.members)
            through.generated_objects.append(PatternTools::GeneratedObject{member.layer_id, member.via_id});
        // Committed only after its checks, so that the next element is generated with this one
        // already in place.
        generator.commit(element);
    }
    QString patternError;
    if (!through.validatePattern(&patternError))
        return refuseTransaction(error, QStringLiteral("Invalid through-VIA array: ") + patternError);

    ViaStack::UndoState request;
    for (const QString &id : std::as_const(touchedLayers))
        request.layers.append(ViaStack::LayerVias{id, {}});
    // Both captures below use this one request, so the before-state and the after-state name the
    // same layers and links. The new links are asked for by id and group, as the project does not
    // have them yet.
    for (const QString &id : std::as_const(newLinks))
        request.links.append(ViaStack::LinkState{id, groupId, std::nullopt});
    const std::optional<ViaStack::UndoState> beforeState =
        ViaStack::captureUndoState(*m_projectLayers, *m_projectViaLinks, request);
    // Read from the generator's lists, not from the project, which still has its old state at this
    // point.
    const std::optional<ViaStack::UndoState> afterState =
        ViaStack::captureUndoState(generator.layers(), generator.links(), request);
    if (!beforeState || !afterState)
        return refuseTransaction(error, QStringLiteral("Не удалось подготовить атомарное изменение массива VIA."));

    LayerSnapshot before = captureSnapshot();
    before.throughViaState = *beforeState;
    before.hasThroughViaState = true;
    pushUndoSnapshot(before);
    writeThroughViaState(*afterState);
    // The pattern is added after the snapshot and only once the VIAs and links are written, so it
    // does not refer to contacts that are not there yet.
    m_projectPatterns->append(through);
    m_lastError.clear();
    return true;
}
