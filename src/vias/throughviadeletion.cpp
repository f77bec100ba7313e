/*
 * Removes a through VIA contact, or a whole through VIA, in two ways that differ in how they
 * write. collectThroughViaDeletion leaves the lists it is given alone and describes the edit as a
 * change with before and after states, while detachDeletedLayer writes the layers and links
 * directly. Both depend on whether the layer is the first or last stack entry: there the link goes
 * with its VIAs, elsewhere it survives without its member on that layer. detachDeletedLayer
 * prepares all new link states before its first write, so a refusal leaves nothing half done.
 */
#include "throughviadeletion.h"

#include "layervialists.h"
#include "throughviamodel.h"
#include "vialinks.h"

#include <QSet>

#include <algorithm>

namespace ViaStack {

namespace {

bool isOuterEntry(const ThroughViaStack &stack, const QString &layerId) {
    // The empty test comes first because first() and last() need a list with at least one entry.
    return !stack.layers.isEmpty() &&
           (stack.layers.first().layer_id == layerId || stack.layers.last().layer_id == layerId);
}

bool stackHasLayer(const ThroughViaStack &stack, const QString &layerId) {
    for (const ThroughViaStackLayer &entry : stack.layers) {
        if (entry.layer_id == layerId)
            return true;
    }
    return false;
}

bool carriesLink(const ProjectImage &layer, const QString &linkId) {
    // A VIA outside a link has an empty link id, so an empty search id would match such VIAs.
    if (linkId.isEmpty())
        return false;
    for (const CADVia &via : layer.vias()) {
        if (via.inter_layer_link_id == linkId)
            return true;
    }
    return false;
}

} // namespace

ThroughViaChange collectThroughViaDeletion(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                           const QString &layerId, const QString &viaId) {
    ThroughViaChange change;
    const ProjectImage *layer = findLayerById(layers, layerId);
    const ViaLinking::Link *old = layer ? findThroughViaLink(links, *layer, viaId) : nullptr;
    if (!old)
        return change;
    change.handled = true;
    ViaLinking::Link link = *old;
    const bool outer = isOuterEntry(*link.through_stack, layerId);

    LayerViaLists edits;
    for (const ViaLinking::Member &member : std::as_const(link.members)) {
        // For an inner layer only its own member passes this test, so a locked layer elsewhere in
        // the stack does not block the deletion. For an outer layer every member must be present
        // and unlocked.
        if (!outer && member.layer_id != layerId)
            continue;
        const ProjectImage *memberLayer = findLayerById(layers, member.layer_id);
        if (!memberLayer || memberLayer->isLocked()) {
            change.error = QStringLiteral("Связанный слой отсутствует или заблокирован.");
            return change;
        }
        // Every VIA of the member's id, from the last, so that each place is one on the list the one before left.
        const QList<CADVia> &vias = edits.current(*memberLayer);
        for (qsizetype i = vias.size() - 1; i >= 0; --i) {
            if (vias.at(i).id == member.via_id)
                edits.removeAt(*memberLayer, i);
        }
    }
    edits.recordInto(change);

    if (outer) {
        change.before.links.append(LinkState{link.id, link.synchronization_group_id, *old});
        change.after.links.append(LinkState{link.id, link.synchronization_group_id, std::nullopt});
        return change;
    }
    QString error;
    if (!setThroughViaStackContact(&*link.through_stack, layerId, ThroughViaStackLayer::Passage, 0.0,
                                   link.finished_drill_diameter_mm, &error)) {
        change.error = error;
        return change;
    }
    // The stack keeps its entry, now as a passage, but members name contacts only, so this layer's
    // member must go.
    link.members.removeIf([&layerId](const ViaLinking::Member &member) { return member.layer_id == layerId; });
    change.recordLink(link, *old);
    return change;
}

bool detachDeletedLayer(QList<ProjectImage> &layers, QList<ViaLinking::Link> &links, const QString &layerId,
                        QString *error) {
    if (error)
        error->clear();
    QList<LinkState> prepared;
    QSet<QString> removedLinkIds;
    for (const ViaLinking::Link &link : std::as_const(links)) {
        if (!link.through_stack || !stackHasLayer(*link.through_stack, layerId))
            continue;
        // No other layer loses a VIA here, so no lock is tested.
        if (!isOuterEntry(*link.through_stack, layerId)) {
            ViaLinking::Link detached = link;
            detached.through_stack->layers.removeIf(
                [&layerId](const ThroughViaStackLayer &entry) { return entry.layer_id == layerId; });
            detached.members.removeIf(
                [&layerId](const ViaLinking::Member &member) { return member.layer_id == layerId; });
            prepared.append(LinkState{link.id, link.synchronization_group_id, detached});
            continue;
        }
        // The whole hole goes: no locked layer may lose a VIA of it, member or not.
        for (const ProjectImage &layer : std::as_const(layers)) {
            if (!layer.isLocked() || layer.id() == layerId)
                continue;
            // Both the member list and the VIAs' own link ids are asked, because the removal below
            // goes by link id and would also take a VIA that the members do not name.
            const bool member = std::any_of(link.members.cbegin(), link.members.cend(),
                                            [&layer](const ViaLinking::Member &m) { return m.layer_id == layer.id(); });
            if (member || carriesLink(layer, link.id)) {
                if (error)
                    *error = QStringLiteral("Сначала разблокируйте слои связанных сквозных VIA.");
                return false;
            }
        }
        prepared.append(LinkState{link.id, link.synchronization_group_id, std::nullopt});
        removedLinkIds.insert(link.id);
    }

    // All refusals are behind this point. One pass per layer serves all removed links together,
    // and setVias is called only where a VIA really went.
    if (!removedLinkIds.isEmpty()) {
        for (ProjectImage &layer : layers) {
            QList<CADVia> vias = layer.vias();
            const qsizetype removed = vias.removeIf([&removedLinkIds](const CADVia &via) {
                return !via.inter_layer_link_id.isEmpty() && removedLinkIds.contains(via.inter_layer_link_id);
            });
            if (removed > 0)
                layer.setVias(vias);
        }
    }
    // This state holds links alone, since the VIA lists were already written above: an entry with
    // a link replaces the old one, an entry without a link removes it.
    UndoState after;
    after.links = prepared;
    restoreUndoState(layers, links, after);
    return true;
}

} // namespace ViaStack
