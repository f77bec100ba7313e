// Joining later writes of the same edit to its undo step.

#include "cadlayereditor.h"

#include <QSet>

#include <algorithm>

#include <utility>

namespace {

// Adds to the step what a later write touched that the step does not hold yet: VIA lists of other layers (not the
// active one, which the step's own lists cover) and links. Keys the step holds keep their older value.
void joinThroughViaState(LayerSnapshot &step, const ViaStack::UndoState &later, const QString &activeId) {
    QSet<QString> layers;
    for (const ViaStack::LayerVias &entry : std::as_const(step.throughViaState.layers))
        layers.insert(entry.layerId);
    QSet<std::pair<QString, QString>> links;
    for (const ViaStack::LinkState &entry : std::as_const(step.throughViaState.links))
        links.insert({entry.linkId, entry.groupId});
    for (const ViaStack::LayerVias &entry : later.layers) {
        if (entry.layerId == activeId || layers.contains(entry.layerId))
            continue;
        layers.insert(entry.layerId);
        step.throughViaState.layers.append(entry);
    }
    for (const ViaStack::LinkState &entry : later.links) {
        if (links.contains({entry.linkId, entry.groupId}))
            continue;
        links.insert({entry.linkId, entry.groupId});
        step.throughViaState.links.append(entry);
    }
    step.hasThroughViaState = true;
}

// The same for every part of a later step of one run: the step keeps the state from before the run.
void joinSnapshot(LayerSnapshot &step, const LayerSnapshot &later, const QString &activeId) {
    if (later.hasThroughViaState)
        joinThroughViaState(step, later.throughViaState, activeId);
    for (const LinkedViaDrillEntry &entry : later.linkedViaDrills) {
        const bool held = std::any_of(
            step.linkedViaDrills.cbegin(), step.linkedViaDrills.cend(), [&entry](const LinkedViaDrillEntry &own) {
                return own.layerId == entry.layerId && own.viaId == entry.viaId && own.linkId == entry.linkId &&
                       own.synchronizationGroupId == entry.synchronizationGroupId;
            });
        if (!held)
            step.linkedViaDrills.append(entry);
    }
    for (const ViaLinking::Link &link : later.linkDrills) {
        const bool held =
            std::any_of(step.linkDrills.cbegin(), step.linkDrills.cend(), [&link](const ViaLinking::Link &own) {
                return own.id == link.id && own.synchronization_group_id == link.synchronization_group_id;
            });
        if (!held)
            step.linkDrills.append(link);
    }
    for (const LayerPads &entry : later.otherLayerPads) {
        const bool held = std::any_of(step.otherLayerPads.cbegin(), step.otherLayerPads.cend(),
                                      [&entry](const LayerPads &own) { return own.layerId == entry.layerId; });
        if (!held)
            step.otherLayerPads.append(entry);
    }
}

} // namespace

bool CADLayerEditor::joinsUndoRun() const {
    return !m_undoRunKey.isEmpty() && m_undoRunKey == m_lastStepRunKey && !m_undo.isEmpty() &&
           historyBelongsToActiveLayer();
}

void CADLayerEditor::joinLastUndoStep(const LayerSnapshot &snapshot) {
    // Only what the step holds besides the active layer's lists changes: those stay as stored.
    LayerSnapshot step = m_undo.lastWithoutLists();
    joinSnapshot(step, snapshot, m_activeLayer ? m_activeLayer->id() : QString());
    m_undo.replaceLastWithoutLists(step);
}

bool CADLayerEditor::extendLastUndoStep(const ViaStack::UndoState &before) {
    if (before.layers.isEmpty() && before.links.isEmpty())
        return true;
    if (m_undo.isEmpty() || !activeLayerIsReachable() || !historyBelongsToActiveLayer())
        return false;
    LayerSnapshot step = m_undo.lastWithoutLists();
    joinThroughViaState(step, before, m_activeLayer->id());
    m_undo.replaceLastWithoutLists(step);
    return true;
}
