// Deleting objects, inserting pasted objects and duplicating a pad, each as one undo step. A VIA of a through
// VIA goes through the through-VIA model, which removes or converts its contacts on the other layers.

#include "cadlayereditor.h"

#include "objectidentity.h"
#include "objecttranslation.h"
#include "throughviadeletion.h"
#include "throughviamodel.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

#include <utility>

namespace {

template <typename T>
QList<T> withoutIds(const QList<T> &objects, const QSet<QString> &ids, QList<T> *removed, QList<qsizetype> *places) {
    if (ids.isEmpty())
        return objects;
    QList<T> kept;
    kept.reserve(objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const T &object = objects.at(i);
        if (ids.contains(object.id)) {
            removed->append(object);
            places->append(i);
        } else {
            kept.append(object);
        }
    }
    return kept;
}

template <typename T> bool anyIdIn(const QList<T> &objects, const QSet<QString> &ids) {
    if (ids.isEmpty())
        return false;
    return std::any_of(objects.cbegin(), objects.cend(), [&ids](const T &object) { return ids.contains(object.id); });
}

// Takes the id when it is not empty and not taken yet.
template <typename T> bool claimIds(const QList<T> &objects, QSet<QString> &ids) {
    for (const T &object : objects) {
        if (object.id.trimmed().isEmpty() || ids.contains(object.id))
            return false;
        ids.insert(object.id);
    }
    return true;
}

QStringList memberLayerIds(const ViaLinking::Link &link) {
    QStringList ids;
    for (const ViaLinking::Member &member : link.members) {
        if (!ids.contains(member.layer_id))
            ids.append(member.layer_id);
    }
    return ids;
}

} // namespace

void CADLayerEditor::removeDeletedViasFromPatterns(const ViaStack::UndoState &before,
                                                   const ViaStack::UndoState &after) {
    // Every VIA a through-VIA change removes, on whichever layer, leaves the patterns with it; otherwise a pattern
    // would name a VIA that no longer exists and the project could not be saved or opened again. One deletion is
    // one change of a pattern: its revision rises by 1 however many of its VIAs went.
    if (!m_projectPatterns)
        return;
    // Only the VIAs the patterns name can matter: the layers' lists are read for those ids alone, so that a board
    // without VIA patterns reads none of its VIAs here.
    QHash<QString, QSet<QString>> namedOnLayer;
    for (const PatternTools::Pattern &pattern : std::as_const(*m_projectPatterns)) {
        if (pattern.source_type != PatternTools::PatternSourceType::Via)
            continue;
        namedOnLayer[pattern.source_layer_id].insert(pattern.source_object_id);
        for (const PatternTools::GeneratedObject &object : pattern.generated_objects)
            namedOnLayer[object.layer_id].insert(object.object_id);
    }
    if (namedOnLayer.isEmpty())
        return;
    QSet<std::pair<QString, QString>> removed;
    for (const ViaStack::LayerVias &old : before.layers) {
        const auto named = namedOnLayer.constFind(old.layerId);
        if (named == namedOnLayer.cend())
            continue;
        QSet<QString> kept;
        for (const ViaStack::LayerVias &now : after.layers) {
            if (now.layerId == old.layerId) {
                for (const CADVia &via : now.vias) {
                    if (named->contains(via.id))
                        kept.insert(via.id);
                }
            }
        }
        for (const CADVia &via : old.vias) {
            if (named->contains(via.id) && !kept.contains(via.id))
                removed.insert({old.layerId, via.id});
        }
    }
    if (removed.isEmpty())
        return;
    QList<PatternTools::Pattern> &patterns = *m_projectPatterns;
    for (qsizetype i = patterns.size() - 1; i >= 0; --i) {
        const PatternTools::Pattern &pattern = patterns.at(i);
        if (pattern.source_type != PatternTools::PatternSourceType::Via)
            continue;
        if (removed.contains({pattern.source_layer_id, pattern.source_object_id})) {
            patterns.removeAt(i);
            continue;
        }
        const qsizetype count =
            patterns[i].generated_objects.removeIf([&removed](const PatternTools::GeneratedObject &object) {
                return removed.contains({object.layer_id, object.object_id});
            });
        if (count > 0)
            ++patterns[i].revision;
    }
}

bool CADLayerEditor::applyThroughViaDeletion(const ViaStack::ThroughViaChange &change) {
    // The deletion is no VIA click: the last VIA id stays what it was.
    const QString lastViaId = m_lastViaId;
    const bool applied = applyThroughViaChange(change);
    m_lastViaId = lastViaId;
    if (applied)
        removeDeletedViasFromPatterns(change.before, change.after);
    return applied;
}

bool CADLayerEditor::deleteObject(const ObjectRef &object, int at) {
    m_lastError.clear();
    if (!isEditableLayerActive())
        return false;
    int index = indexOfObject(object, at);
    if (index < 0)
        return false;
    const QString layerId = m_activeLayer->id();
    switch (object.kind) {
    case ObjectKind::Trace: {
        cancelPendingOperations();
        // Cancelling can take back a drag of this layer; the trace is looked up again.
        index = indexOfObject(object, index);
        if (index < 0)
            return false;
        recordUndoStep();
        QList<CADTrace> traces = m_activeLayer->traces();
        traces.removeAt(index);
        noteRemovedAt(m_activeLayer->traces(), traces, {index});
        m_activeLayer->setTraces(traces);
        return true;
    }
    case ObjectKind::Pad: {
        recordUndoStep();
        QList<CADPad> pads = m_activeLayer->pads();
        const QString padId = pads.at(index).id;
        removeObjectFromPatterns(PatternTools::PatternSourceType::Pad, layerId, padId);
        pads.removeAt(index);
        noteRemovedAt(m_activeLayer->pads(), pads, {index});
        m_activeLayer->setPads(pads);
        return true;
    }
    case ObjectKind::Via: {
        const QString viaId = m_activeLayer->vias().at(index).id;
        if (isThroughViaMemberAt(index) && m_projectLayers) {
            const ViaStack::ThroughViaChange change =
                ViaStack::collectThroughViaDeletion(*m_projectLayers, *m_projectViaLinks, layerId, viaId);
            m_lastError = change.error;
            if (!m_lastError.isEmpty())
                return false;
            return applyThroughViaDeletion(change);
        }
        recordUndoStep();
        removeObjectFromPatterns(PatternTools::PatternSourceType::Via, layerId, viaId);
        QList<CADVia> vias = m_activeLayer->vias();
        vias.removeAt(index);
        noteRemovedAt(m_activeLayer->vias(), vias, {index});
        m_activeLayer->setVias(vias);
        return true;
    }
    case ObjectKind::CopperArea: {
        recordUndoStep();
        QList<CopperArea> areas = m_activeLayer->copperAreas();
        areas.removeAt(index);
        noteRemovedAt(m_activeLayer->copperAreas(), areas, {index});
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
        return false;
    }
    return false;
}

bool CADLayerEditor::collectThroughViaDeletions(const QList<CADVia> &vias, const QSet<QString> &viaIds,
                                                std::optional<ViaStack::UndoState> *before,
                                                std::optional<ViaStack::UndoState> *after) {
    if (!m_projectViaLinks || viaIds.isEmpty())
        return true;
    const QList<ViaLinking::Link> &links = *m_projectViaLinks;
    const QString activeId = m_activeLayer->id();
    const QString group = m_activeLayer->synchronizationGroupId();
    // The through VIAs of the active layer's group by link id (the first such link of an id), and the link id of
    // each VIA id as the through-VIA model reads it (that of the first VIA with the id).
    QHash<QString, qsizetype> throughLinks;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const ViaLinking::Link &link = links.at(i);
        if (link.through_stack && link.synchronization_group_id == group && !throughLinks.contains(link.id))
            throughLinks.insert(link.id, i);
    }
    if (throughLinks.isEmpty())
        return true;
    QHash<QString, QString> linkOfVia;
    for (const CADVia &via : vias) {
        if (!linkOfVia.contains(via.id))
            linkOfVia.insert(via.id, via.inter_layer_link_id);
    }

    // Each selected through VIA is deleted on copies of its own layers that hold only its own VIAs: a deletion
    // looks at nothing else, and the deletions of different through VIAs do not meet (a VIA belongs to one of
    // them), so together they give what deleting them one after another on the whole project gives, in time that
    // does not grow with the number of VIAs on the layers. Touched layers are kept in the order first touched.
    struct Touched {
        const ProjectImage *layer = nullptr;
        QMultiHash<QString, qsizetype> indexOfId;
        QSet<QString> removed;
    };
    QHash<QString, Touched> touched;
    QStringList touchedOrder;
    const auto layerIndex = [this, &touched](const QString &layerId) -> Touched * {
        auto found = touched.find(layerId);
        if (found == touched.end()) {
            Touched entry;
            entry.layer = ViaStack::findLayerById(std::as_const(*m_projectLayers), layerId);
            if (entry.layer) {
                const QList<CADVia> &layerVias = entry.layer->vias();
                for (qsizetype i = 0; i < layerVias.size(); ++i)
                    entry.indexOfId.insert(layerVias.at(i).id, i);
            }
            found = touched.insert(layerId, entry);
        }
        return found->layer ? &*found : nullptr;
    };
    QList<ViaStack::LinkState> linksBefore;
    QList<ViaStack::LinkState> linksAfter;
    for (const CADVia &via : vias) {
        if (!viaIds.contains(via.id))
            continue;
        const auto link = throughLinks.constFind(linkOfVia.value(via.id));
        if (link == throughLinks.cend())
            continue;
        if (!m_projectLayers)
            return false;
        const ViaLinking::Link &throughVia = links.at(*link);
        QList<ProjectImage> own;
        QSet<QString> ownIds;
        for (const QString &layerId : QStringList{activeId} + memberLayerIds(throughVia)) {
            Touched *entry = ownIds.contains(layerId) ? nullptr : layerIndex(layerId);
            ownIds.insert(layerId);
            if (!entry)
                continue;
            QList<qsizetype> wanted;
            for (const ViaLinking::Member &member : throughVia.members) {
                if (member.layer_id == layerId)
                    wanted += entry->indexOfId.values(member.via_id);
            }
            if (layerId == activeId)
                wanted += entry->indexOfId.values(via.id);
            std::sort(wanted.begin(), wanted.end());
            wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
            QList<CADVia> ownVias;
            for (qsizetype i : std::as_const(wanted))
                ownVias.append(entry->layer->vias().at(i));
            ProjectImage copy = *entry->layer;
            copy.setVias(ownVias);
            own.append(copy);
        }
        const ViaStack::ThroughViaChange change =
            ViaStack::collectThroughViaDeletion(own, {throughVia}, activeId, via.id);
        m_lastError = change.error;
        if (!change.handled || !m_lastError.isEmpty())
            return false;
        for (const ViaStack::LayerVias &old : change.before.layers) {
            if (!touchedOrder.contains(old.layerId))
                touchedOrder.append(old.layerId);
            QSet<QString> kept;
            for (const ViaStack::LayerVias &now : change.after.layers) {
                if (now.layerId == old.layerId) {
                    for (const CADVia &v : now.vias)
                        kept.insert(v.id);
                }
            }
            for (const CADVia &v : old.vias) {
                if (!kept.contains(v.id))
                    touched[old.layerId].removed.insert(v.id);
            }
        }
        linksBefore.append(change.before.links);
        linksAfter.append(change.after.links);
    }
    if (touchedOrder.isEmpty() && linksBefore.isEmpty())
        return true;

    ViaStack::UndoState b;
    ViaStack::UndoState a;
    for (const QString &layerId : std::as_const(touchedOrder)) {
        const Touched &entry = touched[layerId];
        if (!entry.layer || entry.layer->isLocked())
            return false;
        b.layers.append(ViaStack::LayerVias{layerId, entry.layer->vias()});
        QList<CADVia> remaining = entry.layer->vias();
        remaining.removeIf([&entry](const CADVia &v) { return entry.removed.contains(v.id); });
        a.layers.append(ViaStack::LayerVias{layerId, remaining});
    }
    // After: each link as the last deletion that touched it left it.
    QHash<std::pair<QString, QString>, qsizetype> lastAfter;
    for (qsizetype i = 0; i < linksAfter.size(); ++i)
        lastAfter.insert({linksAfter.at(i).linkId, linksAfter.at(i).groupId}, i);
    b.links = linksBefore;
    for (const ViaStack::LinkState &state : std::as_const(linksBefore))
        a.links.append(linksAfter.at(lastAfter.value({state.linkId, state.groupId})));
    *before = b;
    *after = a;
    return true;
}

bool CADLayerEditor::deleteSelection(const QSet<QString> &traceIds, const QSet<QString> &padIds,
                                     const QSet<QString> &viaIds, const QSet<QString> &areaIds) {
    m_lastError.clear();
    if (!isEditableLayerActive() || (traceIds.isEmpty() && padIds.isEmpty() && viaIds.isEmpty() && areaIds.isEmpty()))
        return false;
    const QString layerId = m_activeLayer->id();
    const QList<CADTrace> traces = m_activeLayer->traces();
    const QList<CADPad> pads = m_activeLayer->pads();
    const QList<CADVia> vias = m_activeLayer->vias();

    std::optional<ViaStack::UndoState> before;
    std::optional<ViaStack::UndoState> after;
    if (!collectThroughViaDeletions(vias, viaIds, &before, &after))
        return false;

    const QList<CopperArea> areas = m_activeLayer->copperAreas();
    if (!anyIdIn(traces, traceIds) && !anyIdIn(pads, padIds) && !anyIdIn(vias, viaIds) && !anyIdIn(areas, areaIds))
        return false;

    QList<CADTrace> removedTraces;
    QList<CADPad> removedPads;
    QList<CADVia> removedVias;
    QList<CopperArea> removedAreas;
    QList<qsizetype> tracePlaces, padPlaces, viaPlaces, areaPlaces;
    const QList<CADTrace> keptTraces = withoutIds(traces, traceIds, &removedTraces, &tracePlaces);
    const QList<CADPad> keptPads = withoutIds(pads, padIds, &removedPads, &padPlaces);
    const QList<CADVia> keptVias = withoutIds(vias, viaIds, &removedVias, &viaPlaces);
    const QList<CopperArea> keptAreas = withoutIds(areas, areaIds, &removedAreas, &areaPlaces);

    if (after) {
        // The passages left behind are checked against the copper the layer keeps.
        ProjectImage remaining = *m_activeLayer;
        remaining.setTraces(keptTraces);
        remaining.setPads(keptPads);
        remaining.setVias(keptVias);
        remaining.setCopperAreas(keptAreas);
        ViaStack::ThroughViaChange change;
        change.handled = true;
        change.before = *before;
        change.after = *after;
        if (!validateThroughViaEdit(change, &remaining))
            return false;
    }

    cancelPendingOperations();
    LayerSnapshot step = captureSnapshot();
    if (before) {
        step.throughViaState = *before;
        step.hasThroughViaState = true;
    }
    pushUndoSnapshot(step);
    if (after)
        writeThroughViaState(*after);
    for (const CADPad &pad : std::as_const(removedPads))
        removeObjectFromPatterns(PatternTools::PatternSourceType::Pad, layerId, pad.id);
    for (const CADVia &via : std::as_const(removedVias))
        removeObjectFromPatterns(PatternTools::PatternSourceType::Via, layerId, via.id);
    if (after)
        removeDeletedViasFromPatterns(*before, *after);
    // The lists are written from those read before the VIAs of other layers went: the places taken out are theirs.
    noteRemovedAt(traces, keptTraces, tracePlaces);
    noteRemovedAt(pads, keptPads, padPlaces);
    noteRemovedAt(vias, keptVias, viaPlaces);
    noteRemovedAt(areas, keptAreas, areaPlaces);
    m_activeLayer->setTraces(keptTraces);
    m_activeLayer->setPads(keptPads);
    m_activeLayer->setVias(keptVias);
    m_activeLayer->setCopperAreas(keptAreas);
    m_lastError.clear();
    return true;
}

bool CADLayerEditor::insertPastedObjects(const QList<CADTrace> &traces, const QList<CADPad> &pads,
                                         const QList<CADVia> &vias, const QList<CopperArea> &areas) {
    m_lastError.clear();
    if (!isEditableLayerActive() || (traces.isEmpty() && pads.isEmpty() && vias.isEmpty() && areas.isEmpty()))
        return false;
    QSet<QString> ids;
    for (const CADTrace &trace : m_activeLayer->traces())
        ids.insert(trace.id);
    for (const CADPad &pad : m_activeLayer->pads())
        ids.insert(pad.id);
    for (const CADVia &via : m_activeLayer->vias())
        ids.insert(via.id);
    for (const CopperArea &area : m_activeLayer->copperAreas())
        ids.insert(area.id);
    if (!claimIds(traces, ids) || !claimIds(pads, ids) || !claimIds(vias, ids) || !claimIds(areas, ids))
        return false;
    if (std::any_of(vias.cbegin(), vias.cend(),
                    [](const CADVia &via) { return via.status == QLatin1String(ViaStack::kThroughViaContactStatus); }))
        return false;
    // Copper areas and voids pour or cut copper: on any other layer they would be stored where nothing fills them.
    if (!areas.isEmpty() && !activeLayerHasType("COPPER")) {
        m_lastError = QStringLiteral("Copper areas and copper voids can only be pasted onto a copper layer.");
        return false;
    }
    cancelPendingOperations();
    recordUndoStep();
    // Every pasted id was checked against the layer's: they are ids no other record holds.
    const auto append = [this](const auto &now, const auto &pasted, const auto &store) {
        const auto joined = now + pasted;
        noteAppended(now, joined);
        store(joined);
    };
    append(m_activeLayer->traces(), traces, [this](const QList<CADTrace> &list) { m_activeLayer->setTraces(list); });
    append(m_activeLayer->pads(), pads, [this](const QList<CADPad> &list) { m_activeLayer->setPads(list); });
    append(m_activeLayer->vias(), vias, [this](const QList<CADVia> &list) { m_activeLayer->setVias(list); });
    append(m_activeLayer->copperAreas(), areas,
           [this](const QList<CopperArea> &list) { m_activeLayer->setCopperAreas(list); });
    return true;
}

int CADLayerEditor::duplicatePad(const ObjectRef &pad, int at) {
    const int padIndex = indexOfObject(ObjectKind::Pad, pad, at);
    if (!isEditableLayerActive() || padIndex < 0)
        return -1;
    recordUndoStep();
    QList<CADPad> pads = m_activeLayer->pads();
    CADPad copy = pads.at(padIndex);
    copy.id = makeObjectId(QStringLiteral("pad"));
    copy.rect.translate(12, 12);
    pads.append(copy);
    noteAppended(m_activeLayer->pads(), pads);
    m_activeLayer->setPads(pads);
    return int(pads.size()) - 1;
}
