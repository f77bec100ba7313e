// Joining later writes of the same edit to its undo step.

#include "cadlayereditor.h"

#include <QSet>

#include <utility>

bool CADLayerEditor::extendLastUndoStep(const ViaStack::UndoState &before) {
    if (before.layers.isEmpty() && before.links.isEmpty())
        return true;
    if (m_undo.isEmpty() || !activeLayerIsReachable() || !historyBelongsToActiveLayer())
        return false;
    LayerSnapshot step = m_undo.last();
    const QString activeId = m_activeLayer->id();
    QSet<QString> layers;
    for (const ViaStack::LayerVias &entry : std::as_const(step.throughViaState.layers))
        layers.insert(entry.layerId);
    QSet<std::pair<QString, QString>> links;
    for (const ViaStack::LinkState &entry : std::as_const(step.throughViaState.links))
        links.insert({entry.linkId, entry.groupId});
    for (const ViaStack::LayerVias &entry : before.layers) {
        if (entry.layerId == activeId || layers.contains(entry.layerId))
            continue;
        layers.insert(entry.layerId);
        step.throughViaState.layers.append(entry);
    }
    for (const ViaStack::LinkState &entry : before.links) {
        if (links.contains({entry.linkId, entry.groupId}))
            continue;
        links.insert({entry.linkId, entry.groupId});
        step.throughViaState.links.append(entry);
    }
    step.hasThroughViaState = true;
    m_undo.removeLast();
    m_undo.append(step);
    return true;
}
