/*
 * Answers questions about the VIAs of a project and their links, and uses the answers to tell
 * which MASTER VIAs still wait for linked partners on other copper layers. The constructor records
 * only layer positions and the number of copper layers per group. Each kind of question then scans
 * the lists for its first few uses and switches to a hash table after that, and both ways must
 * give the same answer. A link is complete when it is a through link or reaches as many copper
 * layers as its group has. The pruning functions at the end keep or restore pending keys on that
 * basis, sharing one index for all their questions.
 */
#include "synchronizedviaindex.h"

#include "cadproject.h"
#include "viaalignmentsession.h"
#include "vialinks.h"

#include <algorithm>
#include <optional>

namespace {

constexpr QChar kUnitSeparator(0x001F);

} // namespace

bool isSynchronizedCopperCadLayer(const ProjectImage &layer) {
    if (layer.layerKind() != QLatin1String("CAD") || !layer.hasSynchronizationGroup())
        return false;
    const QString type = layer.gerberLayerType().trimmed().toUpper();
    return type.isEmpty() || type == QLatin1String("COPPER");
}

QString joinWithUnitSeparator(const QString &a, const QString &b) {
    return a + kUnitSeparator + b;
}

bool splitAtUnitSeparator(const QString &key, QString *first, QString *second) {
    const qsizetype at = key.indexOf(kUnitSeparator);
    // The first test covers both a missing separator (-1) and one in front (0). A later separator
    // stays in the second part, and a refused key leaves both outputs untouched.
    if (at <= 0 || at == key.size() - 1)
        return false;
    *first = key.left(at);
    *second = key.mid(at + 1);
    return true;
}

namespace {

// How many questions go through the lists before a table is made for them.
constexpr int kSearchesBeforeTable = 8;

} // namespace

ViaIdLookup::ViaIdLookup(const QList<CADVia> &vias) : m_vias(vias) {}

bool ViaIdLookup::contains(const QString &viaId) {
    // Two positions are tried, so a run that skips a single VIA still needs no search. After a hit
    // at position 4, positions 5 and 6 are tried next. Hits here do not count towards the table.
    for (qsizetype k = m_next; k < m_next + 2 && k < m_vias.size(); ++k) {
        if (m_vias.at(k).id == viaId) {
            m_next = k + 1;
            return true;
        }
    }
    // Searches 1 to 8 go through the list and the ninth makes the table. Once the table has
    // entries, the counter is no longer touched.
    if (m_positions.isEmpty() && ++m_searches <= kSearchesBeforeTable) {
        for (qsizetype k = 0; k < m_vias.size(); ++k) {
            if (m_vias.at(k).id == viaId) {
                m_next = k + 1;
                return true;
            }
        }
        return false;
    }
    if (m_positions.isEmpty()) {
        // For a repeated id the last position stays in the table while the scan stops at the
        // first. That changes only where the next guess starts, not the answer.
        m_positions.reserve(m_vias.size());
        for (qsizetype k = 0; k < m_vias.size(); ++k)
            m_positions.insert(m_vias.at(k).id, k);
    }
    const auto found = m_positions.constFind(viaId);
    if (found == m_positions.cend())
        return false;
    m_next = *found + 1;
    return true;
}

// The tables made for the questions asked often.
struct SynchronizedViaIndex::Tables {
    // The const questions of the index write to these counters and tables, so one index must not
    // be asked from two threads at once. Counters and tables are kept per layer id or per layer
    // position, so a layer asked about once costs no table.
    QHash<QString, int> findSearches;
    QHash<QString, QHash<QString, ViaRef>> viasByLayer;
    QHash<QString, int> linkSearches;
    QHash<QString, QHash<QString, const CADVia *>> firstViaByLinkOnLayer;
    // Keyed by the position of the layer, since several layers may share an id.
    QHash<qsizetype, ViaIdLookup> lookups;
    int throughSearches = 0;
    // The optional tells a table not made yet from one that was made and is empty, as in a project
    // without through links.
    std::optional<QSet<QString>> throughLinkKeys;
    QHash<qsizetype, int> layerLinkSearches;
    QHash<qsizetype, QSet<QString>> layerLinks;
};

SynchronizedViaIndex::SynchronizedViaIndex(const CADProject &project)
    : m_project(project), m_tables(std::make_unique<Tables>()) {
    const QList<ProjectImage> &layers = project.layers();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const ProjectImage &layer = layers.at(i);
        // A later layer with the same id replaces the earlier one here, while the list of
        // positions below keeps them all in ascending order.
        m_layersById.insert(layer.id(), &layer);
        m_layerIndexesById[layer.id()].append(i);
        // Layers that share an id count one by one, just as linkLayerCount counts them; the two
        // numbers are compared with each other.
        if (isSynchronizedCopperCadLayer(layer))
            ++m_copperLayerCountByGroup[layer.synchronizationGroupId()];
    }
}

// Defined here because the unique_ptr needs the complete Tables type to delete it, and the header
// only declares that type.
SynchronizedViaIndex::~SynchronizedViaIndex() = default;

const ProjectImage *SynchronizedViaIndex::layerById(const QString &layerId) const {
    return m_layersById.value(layerId, nullptr);
}

ViaRef SynchronizedViaIndex::findVia(const QString &layerId, const QString &viaId) const {
    const auto indexes = m_layerIndexesById.constFind(layerId);
    if (indexes == m_layerIndexesById.cend())
        return {};
    const QList<ProjectImage> &layers = m_project.layers();
    Tables &tables = *m_tables;
    auto table = tables.viasByLayer.constFind(layerId);
    // The counter is per layer id and rises for unsuccessful questions too; the ninth one falls
    // through to the table.
    if (table == tables.viasByLayer.cend() && ++tables.findSearches[layerId] <= kSearchesBeforeTable) {
        // The last VIA of the id on the last layer that has one.
        for (qsizetype l = indexes->size() - 1; l >= 0; --l) {
            const QList<CADVia> &vias = layers.at(indexes->at(l)).vias();
            for (qsizetype v = vias.size() - 1; v >= 0; --v) {
                if (vias.at(v).id == viaId)
                    return ViaRef{&vias.at(v), int(v)};
            }
        }
        return {};
    }
    if (table == tables.viasByLayer.cend()) {
        QHash<QString, ViaRef> made;
        // Going forward and overwriting leaves the last VIA of an id, the same one the backward
        // scan finds. With the ids V1, V2, V1 on one layer, both ways give index 2 for V1.
        for (const qsizetype l : *indexes) {
            const QList<CADVia> &vias = layers.at(l).vias();
            made.reserve(made.size() + vias.size());
            for (int v = 0; v < vias.size(); ++v)
                made.insert(vias.at(v).id, ViaRef{&vias.at(v), v});
        }
        table = tables.viasByLayer.insert(layerId, made);
    }
    return table->value(viaId, ViaRef{});
}

bool SynchronizedViaIndex::hasVia(const QString &layerId, const QString &viaId) const {
    const auto indexes = m_layerIndexesById.constFind(layerId);
    if (indexes == m_layerIndexesById.cend())
        return false;
    Tables &tables = *m_tables;
    // Each layer position has its own lookup that remembers where it last found a VIA, so asking
    // for the members in list order stays cheap and does not use up the searches counted by
    // findVia.
    for (const qsizetype l : *indexes) {
        auto lookup = tables.lookups.find(l);
        if (lookup == tables.lookups.end())
            lookup = tables.lookups.emplace(l, m_project.layers().at(l).vias());
        if (lookup->contains(viaId))
            return true;
    }
    return false;
}

const CADVia *SynchronizedViaIndex::firstViaWithLink(const QString &layerId, const QString &linkId) const {
    const auto indexes = m_layerIndexesById.constFind(layerId);
    // An empty link id means an unlinked VIA, so it must not match the first VIA without a link.
    if (indexes == m_layerIndexesById.cend() || linkId.isEmpty())
        return nullptr;
    const QList<ProjectImage> &layers = m_project.layers();
    Tables &tables = *m_tables;
    auto table = tables.firstViaByLinkOnLayer.constFind(layerId);
    if (table == tables.firstViaByLinkOnLayer.cend() && ++tables.linkSearches[layerId] <= kSearchesBeforeTable) {
        for (const qsizetype l : *indexes) {
            for (const CADVia &via : layers.at(l).vias()) {
                if (QStringView(via.inter_layer_link_id).trimmed() == linkId)
                    return &via;
            }
        }
        return nullptr;
    }
    if (table == tables.firstViaByLinkOnLayer.cend()) {
        QHash<QString, const CADVia *> made;
        for (const qsizetype l : *indexes) {
            for (const CADVia &via : layers.at(l).vias()) {
                const QString link = via.inter_layer_link_id.trimmed();
                // Only the first VIA of a link is kept, as in the scan above. This is the opposite
                // of findVia, where the last one wins.
                if (!link.isEmpty() && !made.contains(link))
                    made.insert(link, &via);
            }
        }
        table = tables.firstViaByLinkOnLayer.insert(layerId, made);
    }
    return table->value(linkId, nullptr);
}

bool SynchronizedViaIndex::isThroughKey(const QString &group, const QString &linkId) const {
    Tables &tables = *m_tables;
    // Counted over the whole index, not per group, because one table serves all groups.
    if (!tables.throughLinkKeys && ++tables.throughSearches <= kSearchesBeforeTable) {
        for (const ViaLinking::Link &link : m_project.viaLinks()) {
            if (link.through_stack.has_value() && sameLinkKey(link.synchronization_group_id, link.id, group, linkId))
                return true;
        }
        return false;
    }
    if (!tables.throughLinkKeys) {
        QSet<QString> &keys = tables.throughLinkKeys.emplace();
        for (const ViaLinking::Link &link : m_project.viaLinks()) {
            if (link.through_stack.has_value())
                keys.insert(joinWithUnitSeparator(link.synchronization_group_id, link.id));
        }
    }
    return tables.throughLinkKeys->contains(joinWithUnitSeparator(group, linkId));
}

bool SynchronizedViaIndex::layerHasLink(qsizetype layerIndex, QStringView linkId) const {
    Tables &tables = *m_tables;
    const QList<CADVia> &vias = m_project.layers().at(layerIndex).vias();
    auto table = tables.layerLinks.constFind(layerIndex);
    // The link must not be empty: the scan would match VIAs without a link, while the table leaves
    // them out. linkLayerCount skips empty links before it asks.
    if (table == tables.layerLinks.cend() && ++tables.layerLinkSearches[layerIndex] <= kSearchesBeforeTable) {
        return std::any_of(vias.cbegin(), vias.cend(), [linkId](const CADVia &via) {
            return QStringView(via.inter_layer_link_id).trimmed() == linkId;
        });
    }
    if (table == tables.layerLinks.cend()) {
        QSet<QString> links;
        for (const CADVia &via : vias) {
            const QString link = via.inter_layer_link_id.trimmed();
            if (!link.isEmpty())
                links.insert(link);
        }
        table = tables.layerLinks.insert(layerIndex, links);
    }
    return table->contains(linkId.toString());
}

// The synchronized copper CAD layers whose links, with the layer's group, make the key group + U+001F + link: a
// layer counts when it or a layer of the same id before it has a VIA with that link.
int SynchronizedViaIndex::linkLayerCount(const QString &group, const QString &linkId) const {
    const QString key = joinWithUnitSeparator(group, linkId);
    const QList<ProjectImage> &layers = m_project.layers();
    int count = 0;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const ProjectImage &layer = layers.at(i);
        if (!isSynchronizedCopperCadLayer(layer))
            continue;
        const QString layerGroup = layer.synchronizationGroupId();
        // The layer's group must be the front part of the key and be followed by the separator.
        // For the key of group "G1" and link "L7", a layer of group "G1" leaves "L7", while a
        // layer of group "G" fails because the character after "G" is "1".
        if (key.size() <= layerGroup.size() || !key.startsWith(layerGroup) || key.at(layerGroup.size()) != kUnitSeparator)
            continue;
        // A view into the local key, which outlives every use of it in this loop.
        const QStringView link = QStringView(key).mid(layerGroup.size() + 1);
        if (link.isEmpty())
            continue;
        // Positions ascend, so the loop can stop at the first one past the layer. If an id stands
        // at positions 0 and 2 and only the layer at 0 has the link, both count; if only the layer
        // at 2 has it, just that one counts.
        for (const qsizetype j : m_layerIndexesById.value(layer.id())) {
            if (j > i)
                break;
            if (layerHasLink(j, link)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

bool SynchronizedViaIndex::isLinkComplete(const ProjectImage &layer, const CADVia &via) const {
    const QString group = layer.synchronizationGroupId();
    const int copperLayers = m_copperLayerCountByGroup.value(group, 0);
    // With a single copper layer, or none, there is no other layer to reach, so even a VIA without
    // a link is complete.
    if (copperLayers <= 1)
        return true;
    const QString linkId = via.inter_layer_link_id.trimmed();
    // Asked before the test for an empty link and before the count, since a through link is
    // complete however many layers hold its VIAs.
    if (isThroughKey(group, linkId))
        return true;
    if (linkId.isEmpty())
        return false;
    // With three copper layers in the group, a link found on two of them gives 2 >= 3 and stays
    // incomplete.
    return linkLayerCount(group, linkId) >= copperLayers;
}

bool SynchronizedViaIndex::isViaLinkComplete(const QString &layerId, const QString &viaId) const {
    const ProjectImage *layer = layerById(layerId);
    if (!layer || !isSynchronizedCopperCadLayer(*layer))
        return true;
    const ViaRef via = findVia(layerId, viaId);
    // A VIA that does not exist counts as complete, so nothing waits for it.
    return !via.via || isLinkComplete(*layer, *via.via);
}

bool isViaLinkComplete(const CADProject &project, const QString &layerId, const QString &viaId) {
    return SynchronizedViaIndex(project).isViaLinkComplete(layerId, viaId);
}

namespace {

// The VIA when it is a VIA of a synchronized copper CAD layer that is its group's MASTER layer.
const CADVia *pendingMaster(const SynchronizedViaIndex &index, const QString &layerId, const QString &viaId) {
    const ProjectImage *layer = index.layerById(layerId);
    const ViaRef via = index.findVia(layerId, viaId);
    if (!layer || !via.via || !isSynchronizedCopperCadLayer(*layer) || !isMasterLayer(*layer))
        return nullptr;
    return via.via;
}

} // namespace

QSet<QString> stillPendingMasterVias(const SynchronizedViaIndex &index, const QSet<QString> &pending) {
    QSet<QString> kept;
    for (const QString &key : pending) {
        QString layerId, viaId;
        // A key that cannot be split names no VIA and drops out of the set.
        if (!splitAtUnitSeparator(key, &layerId, &viaId))
            continue;
        const CADVia *via = pendingMaster(index, layerId, viaId);
        // The layer can be dereferenced because pendingMaster returns a VIA only when the same
        // look-up found the layer.
        if (via && !index.isLinkComplete(*index.layerById(layerId), *via))
            kept.insert(key);
    }
    return kept;
}

QSet<QString> prunePendingMasterVias(const CADProject &project, const QSet<QString> &pending) {
    const SynchronizedViaIndex index(project);
    QSet<QString> kept = stillPendingMasterVias(index, pending);
    // A link that lost a member: its MASTER VIA waits again for the layer that lost it.
    for (const ViaLinking::Link &link : project.viaLinks()) {
        for (const ViaLinking::Member &member : link.members) {
            // Only whether the member VIA still exists is asked, not whether it still carries the
            // link.
            if (index.hasVia(member.layer_id, member.via_id))
                continue;
            // Completeness is not asked again: one lost member is enough to make the MASTER VIA
            // pending, provided that VIA still exists on a MASTER layer.
            if (pendingMaster(index, link.master_layer_id, link.master_via_id))
                kept.insert(joinWithUnitSeparator(link.master_layer_id, link.master_via_id));
            // All members of a link share one MASTER VIA, so further missing members would add the
            // same key.
            break;
        }
    }
    return kept;
}
