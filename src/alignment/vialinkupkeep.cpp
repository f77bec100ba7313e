#include "vialinkupkeep.h"

#include "automaticbottomvia.h"
#include "cadproject.h"
#include "listchange.h"
#include "sharedstorage.h"
#include "synchronizedviaindex.h"
#include "viaalignmentsession.h"
#include "vialinks.h"

namespace {

// More VIAs than this that came or went in one list: the list is counted again whole.
constexpr int kMostFollowedChanges = 256;

// The fields the counts read.
bool sameCounted(const CADVia &a, const CADVia &b) {
    return sameText(a.id, b.id) && sameText(a.inter_layer_link_id, b.inter_layer_link_id) &&
           sameText(a.status, b.status) && sameText(a.comment, b.comment);
}

} // namespace

void ViaLinkUpkeep::clear() {
    *this = ViaLinkUpkeep();
}

// The key of the link the index would form of the VIA, empty when it forms none.
QString ViaLinkUpkeep::linkKey(const LayerCounts &layer, const CADVia &via) const {
    if (layer.kind != QLatin1String("CAD") || layer.group.isEmpty())
        return {};
    const QString linkId = via.inter_layer_link_id.trimmed();
    if (linkId.isEmpty() || QStringView(via.id).trimmed().isEmpty())
        return {};
    return joinWithUnitSeparator(layer.group, linkId);
}

bool ViaLinkUpkeep::present(const QString &layerId, const QString &viaId) const {
    const int index = m_layerById.value(layerId, -1);
    return index >= 0 && m_layers[size_t(index)].ids.value(viaId, 0) > 0;
}

void ViaLinkUpkeep::presenceChanged(const QString &layerId, const QString &viaId, bool isPresent) {
    const Key key{layerId, viaId};
    for (const int link : m_linksByMaster.value(key)) {
        if (m_masterAbsent[size_t(link)] == !isPresent)
            continue;
        m_masterAbsent[size_t(link)] = !isPresent;
        m_orphans += isPresent ? -1 : 1;
    }
    for (const int link : m_linksByMember.value(key)) {
        int &absent = m_absentMembers[size_t(link)];
        absent += isPresent ? -1 : 1;
        if (absent > 0)
            m_incomplete.insert(link);
        else
            m_incomplete.remove(link);
    }
}

void ViaLinkUpkeep::countVia(LayerCounts &layer, const CADVia &via, int delta, bool followLinks) {
    int &count = layer.ids[via.id];
    const bool before = count > 0;
    count += delta;
    const bool after = count > 0;
    if (count <= 0)
        layer.ids.remove(via.id);
    if (followLinks && before != after)
        presenceChanged(layer.id, via.id, after);
    if (via.status == QLatin1String(kAutomaticBottomViaStatus) &&
        via.comment.startsWith(QLatin1String(kAutomaticBottomViaCommentPrefix)))
        layer.automatic += delta;
    const QString key = linkKey(layer, via);
    if (key.isEmpty())
        return;
    int &vias = m_viasByKey[key];
    vias += delta;
    if (vias <= 0)
        m_viasByKey.remove(key);
    if (!m_throughKeys.contains(key))
        m_loose += delta;
}

bool ViaLinkUpkeep::sameLayers(const CADProject &project) const {
    const QList<ProjectImage> &layers = project.layers();
    if (size_t(layers.size()) != m_layers.size())
        return false;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const LayerCounts &counts = m_layers[size_t(i)];
        const ProjectImage &layer = layers.at(i);
        if (layer.id() != counts.id || layer.layerKind() != counts.kind ||
            layer.synchronizationGroupId().trimmed() != counts.group)
            return false;
    }
    return true;
}

void ViaLinkUpkeep::start(const CADProject &project) {
    clear();
    const QList<ProjectImage> &layers = project.layers();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        // A repeated layer id joins the VIAs of several layers under one id: left to the plain functions.
        if (m_layerById.contains(layers.at(i).id())) {
            clear();
            return;
        }
        m_layerById.insert(layers.at(i).id(), int(i));
    }
    m_links = project.viaLinks();
    for (const ViaLinking::Link &link : std::as_const(m_links)) {
        if (link.through_stack.has_value())
            m_throughKeys.insert(joinWithUnitSeparator(link.synchronization_group_id, link.id));
        else
            ++m_legacyLinks;
    }
    m_layers.resize(size_t(layers.size()));
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const ProjectImage &layer = layers.at(i);
        LayerCounts &counts = m_layers[size_t(i)];
        counts.id = layer.id();
        counts.kind = layer.layerKind();
        counts.group = layer.synchronizationGroupId().trimmed();
        counts.vias = layer.vias();
        counts.ids.reserve(counts.vias.size());
        for (const CADVia &via : std::as_const(counts.vias))
            countVia(counts, via, 1, false);
    }
    m_slots.reserve(m_links.size());
    for (qsizetype i = 0; i < m_links.size(); ++i)
        m_slots.append(addLink(m_links.at(i)));
    m_valid = true;
}

// Whether the MASTER VIA and the members of the link are there; the link gets a slot of its own.
int ViaLinkUpkeep::addLink(const ViaLinking::Link &link) {
    const int slot = int(m_slotLinks.size());
    m_slotLinks.push_back(link);
    m_masterAbsent.push_back(false);
    m_absentMembers.push_back(0);
    m_linksByMaster[Key{link.master_layer_id, link.master_via_id}].append(slot);
    if (!present(link.master_layer_id, link.master_via_id)) {
        m_masterAbsent[size_t(slot)] = true;
        ++m_orphans;
    }
    for (const ViaLinking::Member &member : link.members) {
        m_linksByMember[Key{member.layer_id, member.via_id}].append(slot);
        if (!present(member.layer_id, member.via_id))
            ++m_absentMembers[size_t(slot)];
    }
    if (m_absentMembers[size_t(slot)] > 0)
        m_incomplete.insert(slot);
    return slot;
}

// What addLink counted of the link in the slot, taken back; the slot is not used again.
void ViaLinkUpkeep::removeLink(int slot) {
    const ViaLinking::Link link = std::exchange(m_slotLinks[size_t(slot)], ViaLinking::Link());
    const auto drop = [slot](QHash<Key, QList<int>> &links, const Key &key) {
        const auto it = links.find(key);
        if (it == links.end())
            return;
        it->removeOne(slot);
        if (it->isEmpty())
            links.erase(it);
    };
    drop(m_linksByMaster, Key{link.master_layer_id, link.master_via_id});
    for (const ViaLinking::Member &member : link.members)
        drop(m_linksByMember, Key{member.layer_id, member.via_id});
    if (m_masterAbsent[size_t(slot)])
        --m_orphans;
    m_masterAbsent[size_t(slot)] = false;
    m_absentMembers[size_t(slot)] = 0;
    m_incomplete.remove(slot);
}

// A through link's key stops its VIAs from forming a legacy link while the link is in the list.
void ViaLinkUpkeep::countLinkKind(const ViaLinking::Link &link, int delta) {
    if (!link.through_stack.has_value()) {
        m_legacyLinks += delta;
        return;
    }
    const QString key = joinWithUnitSeparator(link.synchronization_group_id, link.id);
    if (delta > 0 && !m_throughKeys.contains(key)) {
        m_loose -= m_viasByKey.value(key, 0);
        m_throughKeys.insert(key);
    } else if (delta < 0 && m_throughKeys.remove(key)) {
        m_loose += m_viasByKey.value(key, 0);
    }
}

// The places of what went from the list seen before and of what came into the new one, and the slot each place of
// the new list keeps.
struct ViaLinkUpkeep::LinkSteps {
    QList<qsizetype> went; // in the list seen before
    QList<qsizetype> came; // in the new list
    QList<int> placed;     // per link of the new list, its slot or -1
};

// The two lists walked beside each other, as the VIA lists are: this follows a link taken out of the list and put
// back changed at its end (the inner contact of a through VIA deleted), which shifts every link after it. False when
// more links changed than are followed one by one, or when the ids would not stay apart.
bool ViaLinkUpkeep::walkLinks(const QList<ViaLinking::Link> &now, LinkSteps &steps) const {
    const QList<ViaLinking::Link> &before = m_links;
    steps.placed.fill(-1, now.size());
    const qsizetype limit = 2 * qsizetype(kMostFollowedChanges);
    if (const LastListWalk<ViaLinking::Link> *kept = keptWalk(before, now, limit)) {
        // The edit's record walked the same two lists: every link it did not find gone or come was passed, in order.
        steps.went = kept->went;
        steps.came = kept->came;
        qsizetype i = 0;
        qsizetype j = 0;
        qsizetype w = 0;
        qsizetype c = 0;
        while (i < before.size() && j < now.size()) {
            if (w < steps.went.size() && steps.went.at(w) == i) {
                ++i;
                ++w;
            } else if (c < steps.came.size() && steps.came.at(c) == j) {
                ++j;
                ++c;
            } else {
                steps.placed[j++] = m_slots.at(i++);
            }
        }
    } else if (!walkLists(
                   before, now, limit, steps.went, steps.came,
                   [](const ViaLinking::Link &a, const ViaLinking::Link &b) { return a == b; },
                   [&](qsizetype i, qsizetype j) { steps.placed[j] = m_slots.at(i); })) {
        return false;
    }
    QList<ViaLinking::Link> removed;
    for (const qsizetype at : std::as_const(steps.went))
        removed.append(before.at(at));
    QList<ViaLinking::Link> added;
    for (const qsizetype at : std::as_const(steps.came))
        added.append(now.at(at));
    return keepsIdsApart(removed, added, now);
}

// The links that changed, came or went since the list seen before (a through VIA placed, moved or deleted) are
// followed: those that went or changed are taken back, then those that came or changed are taken in. A list whose
// ids the comparison cannot follow, or one that changed in too many links, is not followed (false).
bool ViaLinkUpkeep::followLinks(const QList<ViaLinking::Link> &now) {
    const ListChange<ViaLinking::Link> change = compareLists(m_links, now, kMostFollowedChanges);
    LinkSteps steps;
    if (change.ok) {
        const qsizetype n0 = m_links.size();
        const qsizetype n1 = now.size();
        const qsizetype span0 = n0 - change.head - change.tail;
        const qsizetype span1 = n1 - change.head - change.tail;
        // The slots of the new list: those of the head and the tail as they were, new ones for what came or changed.
        steps.placed.reserve(n1);
        steps.placed.append(m_slots.mid(0, change.head));
        steps.placed.resize(change.head + span1, -1);
        steps.placed.append(m_slots.mid(change.head + span0));
        for (const qsizetype at : change.changedAt) {
            steps.went.append(at < change.head ? at : at - n1 + n0);
            steps.came.append(at);
        }
        for (qsizetype i = change.head; i < change.head + span0; ++i)
            steps.went.append(i);
        for (qsizetype i = change.head; i < change.head + span1; ++i)
            steps.came.append(i);
    } else if (!walkLinks(now, steps)) {
        return false;
    }
    for (const qsizetype at : std::as_const(steps.went)) {
        countLinkKind(m_links.at(at), -1);
        removeLink(m_slots.at(at));
    }
    for (const qsizetype at : std::as_const(steps.came)) {
        countLinkKind(now.at(at), 1);
        steps.placed[at] = addLink(now.at(at));
    }
    m_links = now;
    m_slots = std::move(steps.placed);
    return true;
}

// A changed list is walked beside the one seen before: a VIA both hold is passed; one that only the old list holds
// at this place (the next old VIA is the new one) went, one that only the new list holds came, and otherwise the
// one went and the other came. Every VIA of both lists is taken once, so the counts are exact whatever the edit.
void ViaLinkUpkeep::follow(const CADProject &project) {
    if (!m_valid || !sameLayers(project) ||
        (!project.viaLinks().isSharedWith(m_links) && !followLinks(project.viaLinks()))) {
        start(project);
        return;
    }
    const QList<ProjectImage> &layers = project.layers();
    for (qsizetype l = 0; l < layers.size(); ++l) {
        LayerCounts &counts = m_layers[size_t(l)];
        const QList<CADVia> &now = layers.at(l).vias();
        if (now.isSharedWith(counts.vias))
            continue;
        const QList<CADVia> before = std::exchange(counts.vias, now);
        // The edit's record has usually compared the same two lists already: what went and came is then counted
        // without a walk (a VIA changed in place is taken back and counted again, which leaves the counts as the
        // walk leaves them).
        const ListChange<CADVia> change = compareLists(before, now, kMostFollowedChanges);
        if (change.ok) {
            for (const CADVia &via : change.removed)
                countVia(counts, via, -1, true);
            for (const CADVia &via : change.added)
                countVia(counts, via, 1, true);
            continue;
        }
        int changes = 0;
        qsizetype i = 0;
        qsizetype j = 0;
        while (i < before.size() && j < now.size() && changes <= kMostFollowedChanges) {
            if (sameCounted(before.at(i), now.at(j))) {
                ++i;
                ++j;
            } else if (i + 1 < before.size() && sameCounted(before.at(i + 1), now.at(j))) {
                countVia(counts, before.at(i++), -1, true);
                ++changes;
            } else if (j + 1 < now.size() && sameCounted(before.at(i), now.at(j + 1))) {
                countVia(counts, now.at(j++), 1, true);
                ++changes;
            } else {
                countVia(counts, before.at(i++), -1, true);
                countVia(counts, now.at(j++), 1, true);
                changes += 2;
            }
        }
        if (changes + (before.size() - i) + (now.size() - j) > kMostFollowedChanges) {
            start(project);
            return;
        }
        for (; i < before.size(); ++i)
            countVia(counts, before.at(i), -1, true);
        for (; j < now.size(); ++j)
            countVia(counts, now.at(j), 1, true);
    }
}

ViaLinkUpkeep::Outcome ViaLinkUpkeep::run(CADProject &project, QSet<QString> &waiting) {
    Outcome outcome;
    follow(project);
    if (!m_valid) {
        outcome.removedVias = removeOrphanAutomaticBottomVias(project);
        waiting = prunePendingMasterVias(project, waiting);
        const QList<ViaLinking::Link> links = rebuildViaLinkIndex(project.layers(), project.viaLinks());
        outcome.relinked = links != std::as_const(project).viaLinks();
        if (outcome.relinked)
            project.setViaLinks(links);
        return outcome;
    }

    // Automatic Bottom VIAs go only with a link whose MASTER VIA is gone, and only from unlocked layers.
    bool automatic = false;
    for (qsizetype i = 0; m_orphans > 0 && !automatic && i < project.layers().size(); ++i)
        automatic = m_layers[size_t(i)].automatic > 0 && !project.layers().at(i).isLocked();
    if (automatic) {
        outcome.removedVias = removeOrphanAutomaticBottomVias(project);
        if (outcome.removedVias > 0)
            follow(project);
    }

    // The waiting MASTER VIAs that stay, and the MASTER VIA of every link that lost a member.
    // (No VIA waiting, the usual case, needs no index of every VIA of the board.)
    QSet<QString> kept =
        waiting.isEmpty() ? QSet<QString>() : stillPendingMasterVias(SynchronizedViaIndex(project), waiting);
    for (const int slot : std::as_const(m_incomplete)) {
        const ViaLinking::Link &link = m_slotLinks[size_t(slot)];
        const int layer = m_layerById.value(link.master_layer_id, -1);
        if (layer < 0 || !present(link.master_layer_id, link.master_via_id))
            continue;
        const ProjectImage &master = project.layers().at(layer);
        if (isSynchronizedCopperCadLayer(master) && isMasterLayer(master))
            kept.insert(joinWithUnitSeparator(link.master_layer_id, link.master_via_id));
    }
    waiting = kept;

    // Without a VIA that forms a legacy link, the index is the through VIAs alone.
    if (m_loose == 0) {
        outcome.relinked = m_legacyLinks > 0;
        if (outcome.relinked) {
            QList<ViaLinking::Link> through;
            for (const ViaLinking::Link &link : std::as_const(m_links)) {
                if (link.through_stack.has_value())
                    through.append(link);
            }
            project.setViaLinks(through);
        }
        return outcome;
    }
    const QList<ViaLinking::Link> links = rebuildViaLinkIndex(project.layers(), project.viaLinks());
    outcome.relinked = links != std::as_const(project).viaLinks();
    if (outcome.relinked)
        project.setViaLinks(links);
    return outcome;
}
