#include "viastackundo.h"

#include "listcopy.h"

#include <QHash>

#include <algorithm>

#include <utility>

namespace ViaStack {

namespace {

// Id and group identify a link.
using LinkKey = std::pair<QString, QString>;

LinkKey linkKey(const QString &id, const QString &groupId) {
    return {id, groupId};
}

} // namespace

void ThroughViaChange::recordLayerVias(const ProjectImage &layer, const QList<CADVia> &vias) {
    before.layers.append(LayerVias{layer.id(), layer.vias()});
    after.layers.append(LayerVias{layer.id(), vias});
}

void ThroughViaChange::recordAppendedVias(const ProjectImage &layer, const QList<CADVia> &appended) {
    QList<CADVia> vias = copiedList(layer.vias(), {}, appended.size());
    vias.append(appended);
    recordLayerVias(layer, vias);
    writes.append(ViaListWrite{
        layer.id(), layer.vias(), vias, {{layer.vias().size(), 0, appended.size(), ListDerivation::Ids::Fresh}}});
}

void ThroughViaChange::recordLink(const ViaLinking::Link &link, const std::optional<ViaLinking::Link> &oldLink) {
    before.links.append(LinkState{link.id, link.synchronization_group_id, oldLink});
    after.links.append(LinkState{link.id, link.synchronization_group_id, link});
}

std::optional<UndoState> captureUndoState(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                          const UndoState &keys) {
    UndoState state;
    for (const LayerVias &entry : keys.layers) {
        const ProjectImage *found = nullptr;
        for (const ProjectImage &layer : layers) {
            if (layer.id() == entry.layerId) {
                found = &layer;
                break;
            }
        }
        if (!found || found->isLocked())
            return std::nullopt;
        state.layers.append(LayerVias{entry.layerId, found->vias()});
    }
    // Key -> the last link of the list with that key, found in one pass however many keys are asked for.
    QHash<LinkKey, qsizetype> lastLink;
    if (!keys.links.isEmpty()) {
        for (qsizetype i = 0; i < links.size(); ++i)
            lastLink.insert(linkKey(links.at(i).id, links.at(i).synchronization_group_id), i);
    }
    for (const LinkState &entry : keys.links) {
        LinkState captured{entry.linkId, entry.groupId, std::nullopt};
        const auto found = lastLink.constFind(linkKey(entry.linkId, entry.groupId));
        if (found != lastLink.constEnd())
            captured.link = links.at(*found);
        state.links.append(captured);
    }
    return state;
}

void restoreUndoState(QList<ProjectImage> &layers, QList<ViaLinking::Link> &links, const UndoState &state,
                      QList<ListDerivation::Splice> *linkSplices) {
    for (const LayerVias &entry : state.layers) {
        for (ProjectImage &layer : layers) {
            if (layer.id() == entry.layerId) {
                layer.setVias(entry.vias);
                break;
            }
        }
    }
    // Removing every link of each key and appending the entry's link, entry by entry, leaves exactly the links of
    // the last entry of each key, in the order of those last entries: done in one pass over the list.
    if (state.links.isEmpty())
        return;
    QHash<LinkKey, qsizetype> lastEntry;
    for (qsizetype i = 0; i < state.links.size(); ++i)
        lastEntry.insert(linkKey(state.links.at(i).linkId, state.links.at(i).groupId), i);
    // Few keys (an edit writes one link or a few) are compared with each link's texts: a key made of them would
    // copy both texts of every link of the list.
    const bool fewKeys = lastEntry.size() <= 4;
    const auto taken = [&](const ViaLinking::Link &link) {
        if (!fewKeys)
            return lastEntry.contains(linkKey(link.id, link.synchronization_group_id));
        return std::any_of(state.links.cbegin(), state.links.cend(), [&link](const LinkState &entry) {
            return entry.linkId == link.id && entry.groupId == link.synchronization_group_id;
        });
    };
    const auto appends = [&state, &lastEntry](qsizetype i) {
        const LinkState &entry = state.links.at(i);
        return entry.link && lastEntry.value(linkKey(entry.linkId, entry.groupId)) == i;
    };
    qsizetype appended = 0;
    for (qsizetype i = 0; i < state.links.size(); ++i)
        appended += appends(i) ? 1 : 0;
    QList<qsizetype> removedAt;
    for (qsizetype i = 0; i < links.size(); ++i) {
        // The texts compared are scattered over the heap: asked for a few links ahead.
        if (i + CopyAhead::kRecordsAhead < links.size())
            CopyAhead::ask(links.at(i + CopyAhead::kRecordsAhead).id);
        if (taken(links.at(i)))
            removedAt.append(i);
    }
    if (!removedAt.isEmpty()) {
        // Said on the list the one before left: each link taken out shifts the places after it by one.
        if (linkSplices) {
            for (qsizetype k = 0; k < removedAt.size(); ++k)
                linkSplices->append({removedAt.at(k) - k, 1, 0, ListDerivation::Ids::Kept});
        }
        // A shared list is copied once, side by side, with room for the links appended after it.
        if (links.isDetached())
            links.removeIf(taken);
        else
            links = copiedList(std::as_const(links), removedAt, appended);
    }
    // Links only appended: the shared list is copied once, side by side, with room for them.
    if (appended > 0)
        detachList(links, appended);
    const qsizetype appendedAt = links.size();
    for (qsizetype i = 0; i < state.links.size(); ++i) {
        if (appends(i))
            links.append(*state.links.at(i).link);
    }
    if (linkSplices && links.size() > appendedAt)
        linkSplices->append({appendedAt, 0, links.size() - appendedAt, ListDerivation::Ids::Unknown});
}

} // namespace ViaStack
