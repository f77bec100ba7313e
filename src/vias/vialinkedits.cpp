/*
 * Prepares link edits as before and after states without touching the project, which is taken as
 * const throughout. Each edit alters a copied VIA list and records it through recordLayer, which
 * refuses locked layers; cancelling a link also compares the old link list with a rebuilt one. An
 * edit that finds nothing to do returns a handled change with nothing recorded.
 */
#include "vialinkedits.h"

#include "cadproject.h"
#include "vialinks.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace ViaLinking {

namespace {

using LinkKey = std::pair<QString, QString>; // id, group

QString layerName(const ProjectImage &layer) {
    return layer.name().isEmpty() ? layer.id() : layer.name();
}

// Records a changed VIA list; false (with the change's error set) when the layer is locked.
bool recordLayer(ViaStack::ThroughViaChange &change, const ProjectImage &layer, const QList<CADVia> &vias) {
    // Layers recorded before this refusal stay in the change, so its error has to be checked
    // before the recorded states are used.
    if (layer.isLocked()) {
        change.error = lockedLayerMessage(layerName(layer));
        return false;
    }
    change.recordLayerVias(layer, vias);
    return true;
}

// Every link whose value differs between the two lists, present or absent in each.
void recordLinkDifferences(ViaStack::ThroughViaChange &change, const QList<Link> &before, const QList<Link> &after) {
    // Maps each key to a list index, so both versions of a link can be found without a nested
    // search. If a key occurs twice in one list, the later entry wins.
    QHash<LinkKey, qsizetype> was;
    for (qsizetype i = 0; i < before.size(); ++i)
        was.insert({before.at(i).id, before.at(i).synchronization_group_id}, i);
    QHash<LinkKey, qsizetype> now;
    for (qsizetype i = 0; i < after.size(); ++i)
        now.insert({after.at(i).id, after.at(i).synchronization_group_id}, i);
    QSet<LinkKey> seen;
    auto record = [&](const LinkKey &key) {
        if (seen.contains(key))
            return;
        // A key present in both lists is met by both loops below; marking it here keeps it from
        // being recorded twice.
        seen.insert(key);
        const auto old = was.constFind(key);
        const auto current = now.constFind(key);
        std::optional<Link> oldLink = old != was.cend() ? std::optional<Link>(before.at(*old)) : std::nullopt;
        std::optional<Link> newLink = current != now.cend() ? std::optional<Link>(after.at(*current)) : std::nullopt;
        if (oldLink == newLink)
            return;
        // Both sides get an entry under the same key, and an empty optional stands for a link
        // absent on that side. A removed link thus has a value before and none after.
        change.before.links.append(ViaStack::LinkState{key.first, key.second, oldLink});
        change.after.links.append(ViaStack::LinkState{key.first, key.second, newLink});
    };
    for (const Link &link : after)
        record({link.id, link.synchronization_group_id});
    // Picks up the links that exist only in the old list, which the first loop cannot reach.
    for (const Link &link : before)
        record({link.id, link.synchronization_group_id});
}

} // namespace

QString lockedLayerMessage(const QString &layerName) {
    return QStringLiteral("Слой «%1» заблокирован: связь VIA не изменена.").arg(layerName);
}

ViaStack::ThroughViaChange cancelViaLink(const CADProject &project, const QString &linkId) {
    ViaStack::ThroughViaChange change;
    change.handled = true;
    const QString id = linkId.trimmed();
    // An empty id would match every unlinked VIA in the loop below and strip its board centre.
    if (id.isEmpty())
        return change;
    QList<ProjectImage> layers = project.layers();
    for (ProjectImage &layer : layers) {
        QList<CADVia> vias = layer.vias();
        bool changed = false;
        for (CADVia &via : vias) {
            if (via.inter_layer_link_id != id)
                continue;
            via.inter_layer_link_id.clear();
            via.board_center_mm.reset();
            changed = true;
        }
        if (!changed)
            continue;
        // Recorded while the layer copy still holds its old list, so the old and the new VIAs are
        // both at hand.
        if (!recordLayer(change, layer, vias))
            return change;
        // The rebuild below derives links from these copies, so without this step the cancelled id
        // would still be found on the VIAs.
        layer.setVias(vias);
    }
    recordLinkDifferences(change, project.viaLinks(), rebuildViaLinkIndex(layers, project.viaLinks()));
    return change;
}

// Clears the id only: the VIA's board centre stays, and no link states are recorded, unlike in
// cancelViaLink.
ViaStack::ThroughViaChange removeViaLinkId(const CADProject &project, const QString &layerId, int viaIndex) {
    ViaStack::ThroughViaChange change;
    change.handled = true;
    const ProjectImage *layer = project.findLayer(layerId);
    if (!layer || viaIndex < 0 || viaIndex >= layer->vias().size())
        return change;
    QList<CADVia> vias = layer->vias();
    if (vias.at(viaIndex).inter_layer_link_id.isEmpty())
        return change;
    vias[viaIndex].inter_layer_link_id.clear();
    change.viaId = vias.at(viaIndex).id;
    recordLayer(change, *layer, vias);
    return change;
}

ViaStack::ThroughViaChange saveViaPair(const CADProject &project, const QString &sourceLayerId, int sourceViaIndex,
                                       const QString &targetLayerId, int targetViaIndex, const QString &linkId) {
    ViaStack::ThroughViaChange change;
    change.handled = true;
    const ProjectImage *source = project.findLayer(sourceLayerId);
    const ProjectImage *target = project.findLayer(targetLayerId);
    // Both VIAs must exist and lie on different layers; otherwise the change comes back handled
    // but empty.
    if (!source || !target || source == target || sourceViaIndex < 0 || sourceViaIndex >= source->vias().size() ||
        targetViaIndex < 0 || targetViaIndex >= target->vias().size() || linkId.isEmpty())
        return change;
    // Each layer keeps one VIA per link id.
    auto relabelled = [&linkId](QList<CADVia> vias, int keep) {
        // With ids A, B, A, linkId A and keep 1, the result is empty, A, empty. VIAs carrying
        // other ids are left alone.
        for (int i = 0; i < vias.size(); ++i) {
            if (i == keep)
                vias[i].inter_layer_link_id = linkId;
            else if (vias.at(i).inter_layer_link_id == linkId)
                vias[i].inter_layer_link_id.clear();
        }
        return vias;
    };
    const QList<CADVia> sourceVias = relabelled(source->vias(), sourceViaIndex);
    const QList<CADVia> targetVias = relabelled(target->vias(), targetViaIndex);
    change.viaId = sourceVias.at(sourceViaIndex).id;
    // A list that already has the wanted ids is not recorded, so a locked layer refuses the pair
    // only if it would really change.
    if (!(sourceVias == source->vias()) && !recordLayer(change, *source, sourceVias))
        return change;
    if (!(targetVias == target->vias()))
        recordLayer(change, *target, targetVias);
    return change;
}

// Collects the ids in use first, then probes upwards. Gaps are filled: with via_link_1 and
// via_link_3 taken, the result is via_link_2.
QString nextFreeViaLinkId(const CADProject &project) {
    QSet<QString> used;
    for (const ProjectImage &layer : project.layers()) {
        for (const CADVia &via : layer.vias()) {
            if (!via.inter_layer_link_id.isEmpty())
                used.insert(via.inter_layer_link_id);
        }
    }
    // Needs no upper limit, because the set of used ids is finite and some n is always free.
    for (qint64 n = 1;; ++n) {
        const QString id = QStringLiteral("via_link_%1").arg(n);
        if (!used.contains(id))
            return id;
    }
}

} // namespace ViaLinking
