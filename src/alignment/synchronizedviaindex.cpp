#include "synchronizedviaindex.h"

#include "cadproject.h"
#include "viaalignmentsession.h"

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
    if (at <= 0 || at == key.size() - 1)
        return false;
    *first = key.left(at);
    *second = key.mid(at + 1);
    return true;
}

SynchronizedViaIndex::SynchronizedViaIndex(const CADProject &project) {
    for (const ViaLinking::Link &link : project.viaLinks()) {
        if (link.through_stack.has_value())
            m_throughLinkKeys.insert(joinWithUnitSeparator(link.synchronization_group_id, link.id));
    }
    for (const ProjectImage &layer : project.layers()) {
        const QString layerId = layer.id();
        m_layersById.insert(layerId, &layer);
        QHash<QString, ViaRef> &vias = m_viasByLayer[layerId];
        QHash<QString, const CADVia *> &firstByLink = m_firstViaByLinkOnLayer[layerId];
        const QList<CADVia> &layerVias = layer.vias();
        vias.reserve(layerVias.size());
        for (int i = 0; i < layerVias.size(); ++i) {
            const CADVia &via = layerVias.at(i);
            vias.insert(via.id, ViaRef{&via, i});
            const QString linkId = via.inter_layer_link_id.trimmed();
            if (!linkId.isEmpty() && !firstByLink.contains(linkId))
                firstByLink.insert(linkId, &via);
        }
        if (!isSynchronizedCopperCadLayer(layer))
            continue;
        const QString group = layer.synchronizationGroupId();
        ++m_copperLayerCountByGroup[group];
        for (auto it = firstByLink.cbegin(); it != firstByLink.cend(); ++it)
            ++m_linkLayerCountByGroupLink[joinWithUnitSeparator(group, it.key())];
    }
}

const ProjectImage *SynchronizedViaIndex::layerById(const QString &layerId) const {
    return m_layersById.value(layerId, nullptr);
}

ViaRef SynchronizedViaIndex::findVia(const QString &layerId, const QString &viaId) const {
    const auto layer = m_viasByLayer.constFind(layerId);
    if (layer == m_viasByLayer.cend())
        return {};
    return layer->value(viaId, ViaRef{});
}

const CADVia *SynchronizedViaIndex::firstViaWithLink(const QString &layerId, const QString &linkId) const {
    const auto layer = m_firstViaByLinkOnLayer.constFind(layerId);
    if (layer == m_firstViaByLinkOnLayer.cend())
        return nullptr;
    return layer->value(linkId, nullptr);
}

bool SynchronizedViaIndex::isLinkComplete(const ProjectImage &layer, const CADVia &via) const {
    const QString group = layer.synchronizationGroupId();
    const int copperLayers = m_copperLayerCountByGroup.value(group, 0);
    if (copperLayers <= 1)
        return true;
    const QString linkId = via.inter_layer_link_id.trimmed();
    const QString key = joinWithUnitSeparator(group, linkId);
    if (m_throughLinkKeys.contains(key))
        return true;
    if (linkId.isEmpty())
        return false;
    return m_linkLayerCountByGroupLink.value(key, 0) >= copperLayers;
}

bool SynchronizedViaIndex::isViaLinkComplete(const QString &layerId, const QString &viaId) const {
    const ProjectImage *layer = layerById(layerId);
    if (!layer || !isSynchronizedCopperCadLayer(*layer))
        return true;
    const ViaRef via = findVia(layerId, viaId);
    return !via.via || isLinkComplete(*layer, *via.via);
}

bool isViaLinkComplete(const CADProject &project, const QString &layerId, const QString &viaId) {
    return SynchronizedViaIndex(project).isViaLinkComplete(layerId, viaId);
}

QSet<QString> prunePendingMasterVias(const CADProject &project, const QSet<QString> &pending) {
    const SynchronizedViaIndex index(project);
    auto isPendingMaster = [&index](const QString &layerId, const QString &viaId) -> const CADVia * {
        const ProjectImage *layer = index.layerById(layerId);
        const ViaRef via = index.findVia(layerId, viaId);
        if (!layer || !via.via || !isSynchronizedCopperCadLayer(*layer) || !isMasterLayer(*layer))
            return nullptr;
        return via.via;
    };

    QSet<QString> kept;
    for (const QString &key : pending) {
        QString layerId, viaId;
        if (!splitAtUnitSeparator(key, &layerId, &viaId))
            continue;
        const CADVia *via = isPendingMaster(layerId, viaId);
        if (via && !index.isLinkComplete(*index.layerById(layerId), *via))
            kept.insert(key);
    }
    // A link that lost a member: its MASTER VIA waits again for the layer that lost it.
    for (const ViaLinking::Link &link : project.viaLinks()) {
        for (const ViaLinking::Member &member : link.members) {
            if (index.findVia(member.layer_id, member.via_id).via)
                continue;
            if (isPendingMaster(link.master_layer_id, link.master_via_id))
                kept.insert(joinWithUnitSeparator(link.master_layer_id, link.master_via_id));
            break;
        }
    }
    return kept;
}
