/*
 * Places and links Bottom Copper VIAs for many MASTER VIAs in one run, then reports the earlier
 * state for a single undo step. The constructor keeps snapshots, so it has to run before the first
 * change; finish compares the project with them and belongs at the end. In between, look-ups built
 * on first use replace repeated scans of layers and links. Placement tries a fast path that keeps
 * these look-ups current, and otherwise calls the general routine and invalidates them. Other code
 * that changes layers, VIAs or links during the run would leave the look-ups out of date.
 */
#include "viaregistrationbatch.h"

#include "cadproject.h"
#include "objectidentity.h"
#include "pointhelpers.h"
#include "synchronizedviaindex.h"
#include "viaalignmentsession.h"
#include "vialinks.h"
#include "viaprojectionguide.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The finiteness test is needed besides the comparison, since infinity is also greater than zero.
bool isFinitePositive(double value) {
    return std::isfinite(value) && value > 0.0;
}

QPointF viaPoint(const CADVia &via) {
    return via.precise_image_center.value_or(QPointF(via.center));
}

using LinkKey = std::pair<QString, QString>; // id, group: how an undo step names a link

} // namespace

// The two layer lists run in parallel: one position gives both the id and the VIAs of a layer. The
// QList copies share their data with the project, so they cost little until one side is written.
ViaRegistrationBatch::ViaRegistrationBatch(CADProject &project) : m_project(project) {
    const QList<ProjectImage> &layers = std::as_const(project).layers();
    m_viasBefore.reserve(layers.size());
    m_layerIdsBefore.reserve(layers.size());
    for (const ProjectImage &layer : layers) {
        m_viasBefore.append(layer.vias());
        m_layerIdsBefore.append(layer.id());
    }
    m_linksBefore = std::as_const(project).viaLinks();
}

// Builds every look-up in one walk over the project and does nothing while they are current. Old
// entries are cleared first, because a position from an earlier layout could point at another
// layer or link.
void ViaRegistrationBatch::ensureIndexed() {
    if (m_indexed)
        return;
    m_layerById.clear();
    m_layerIndexes.clear();
    m_copperLayersByGroup.clear();
    m_linkLayerCount.clear();
    indexThroughLinks();
    const CADProject &project = m_project;
    const QList<ProjectImage> &layers = project.layers();
    for (int i = 0; i < layers.size(); ++i) {
        const ProjectImage &layer = layers.at(i);
        // The first entry wins for repeated layer ids, and likewise for VIA ids and link ids
        // below, which matches a scan from the front.
        if (!m_layerById.contains(layer.id()))
            m_layerById.insert(layer.id(), i);
        LayerIndex &index = m_layerIndexes[i];
        const QList<CADVia> &vias = layer.vias();
        index.viaById.reserve(vias.size());
        for (int v = 0; v < vias.size(); ++v) {
            if (!index.viaById.contains(vias.at(v).id))
                index.viaById.insert(vias.at(v).id, v);
            // Trimming makes an id of blanks count as no link.
            const QString link = vias.at(v).inter_layer_link_id.trimmed();
            if (!link.isEmpty() && !index.firstViaByLink.contains(link))
                index.firstViaByLink.insert(link, v);
        }
        // Layers of other kinds keep the VIA look-ups filled above, but do not count towards the
        // completeness of a link.
        if (!isSynchronizedCopperCadLayer(layer))
            continue;
        const QString group = layer.synchronizationGroupId();
        ++m_copperLayersByGroup[group];
        // The walk goes over distinct link ids, so a layer counts once per link however many of
        // its VIAs carry it. Two VIAs on one layer and one on another give 2.
        for (auto it = index.firstViaByLink.cbegin(); it != index.firstViaByLink.cend(); ++it)
            ++m_linkLayerCount[joinWithUnitSeparator(group, it.key())];
    }
    m_indexed = true;
}

// The values are positions in the project's link list. Appending a link leaves them valid, but
// replacing or reordering the list requires a new run.
void ViaRegistrationBatch::indexThroughLinks() {
    m_throughLinks.clear();
    const QList<ViaLinking::Link> &links = std::as_const(m_project).viaLinks();
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString key = joinWithUnitSeparator(links.at(i).synchronization_group_id, links.at(i).id);
        if (links.at(i).through_stack.has_value() && !m_throughLinks.contains(key))
            m_throughLinks.insert(key, i);
    }
}

// Call this only after ensureIndexed, as operator[] would add an empty entry for an unknown
// position.
ViaRegistrationBatch::LayerIndex &ViaRegistrationBatch::layerIndex(int layerPosition) {
    return m_layerIndexes[layerPosition];
}

int ViaRegistrationBatch::layerPosition(const QString &layerId) const {
    return m_layerById.value(layerId, -1);
}

// Gives null for an unknown layer, an index out of range or a VIA without a through link. The
// pointer leads into the project's own link list, so it must not be kept across a change to the
// links.
const ViaLinking::Link *ViaRegistrationBatch::throughLink(const QString &layerId, int viaIndex) {
    ensureIndexed();
    const int position = layerPosition(layerId);
    if (position < 0)
        return nullptr;
    const ProjectImage &layer = std::as_const(m_project).layers().at(position);
    if (viaIndex < 0 || viaIndex >= layer.vias().size())
        return nullptr;
    // The first VIA with the id decides, as the look-up by VIA id does.
    const int first = m_layerIndexes.value(position).viaById.value(layer.vias().at(viaIndex).id, viaIndex);
    const QString linkId = layer.vias().at(first).inter_layer_link_id;
    const auto found = m_throughLinks.constFind(joinWithUnitSeparator(layer.synchronizationGroupId(), linkId));
    return found == m_throughLinks.cend() ? nullptr : &std::as_const(m_project).viaLinks().at(*found);
}

// True means that there is nothing left to link, which is also the answer for an unknown layer or
// VIA, a layer that is not synchronized copper, and a group with at most one copper layer. In a
// group of 4 copper layers, a link found on 3 of them is incomplete and one found on all 4 is
// complete.
bool ViaRegistrationBatch::isViaLinkComplete(const QString &layerId, const QString &viaId) {
    ensureIndexed();
    const int position = layerPosition(layerId);
    if (position < 0)
        return true;
    const ProjectImage &layer = std::as_const(m_project).layers().at(position);
    if (!isSynchronizedCopperCadLayer(layer))
        return true;
    const LayerIndex &index = m_layerIndexes[position];
    const auto via = index.viaById.constFind(viaId);
    if (via == index.viaById.cend())
        return true;
    const QString group = layer.synchronizationGroupId();
    const int copperLayers = m_copperLayersByGroup.value(group, 0);
    if (copperLayers <= 1)
        return true;
    const QString linkId = layer.vias().at(*via).inter_layer_link_id.trimmed();
    const QString key = joinWithUnitSeparator(group, linkId);
    // A through link is complete by itself, whatever number of layers has a VIA for it.
    if (m_throughLinks.contains(key))
        return true;
    if (linkId.isEmpty())
        return false;
    return m_linkLayerCount.value(key, 0) >= copperLayers;
}

// The caller guarantees both positions; nothing is checked here. The first write to a layer after
// the constructor still copies the list, because the snapshot shares it; later writes can then
// work in place.
void ViaRegistrationBatch::replaceVia(int layerPosition, int viaIndex, const CADVia &via) {
    // Taken out of the layer first, so that the list is not shared while it is written (no copy per VIA).
    ProjectImage &layer = m_project.layers()[layerPosition];
    QList<CADVia> vias = layer.vias();
    layer.setVias(QList<CADVia>());
    vias[viaIndex] = via;
    layer.setVias(vias);
}

// The new VIA takes the last index, which equals the list size before the call. The caller relies
// on this for its look-ups.
void ViaRegistrationBatch::appendVia(int layerPosition, const CADVia &via) {
    ProjectImage &layer = m_project.layers()[layerPosition];
    QList<CADVia> vias = layer.vias();
    layer.setVias(QList<CADVia>());
    vias.append(via);
    layer.setVias(vias);
}

// The fast path gives up only before its first write, so the general routine then starts from an
// unchanged project. Any result the fast path does return is final, including a refusal with a
// message.
AutomaticBottomViaResult ViaRegistrationBatch::placeBottomVia(const QString &masterLayerId, int viaIndex) {
    ensureIndexed();
    const int masterPosition = layerPosition(masterLayerId);
    if (masterPosition >= 0) {
        if (std::optional<AutomaticBottomViaResult> result = placeUnlinkedBottomVia(masterPosition, viaIndex))
            return *result;
    }
    AutomaticBottomViaResult result;
    const ProjectImage *master = masterPosition >= 0 ? &std::as_const(m_project).layers().at(masterPosition) : nullptr;
    if (!master || viaIndex < 0 || viaIndex >= master->vias().size()) {
        result.message = QStringLiteral("Automatic Bottom VIA requires a synchronized MASTER VIA.");
        return result;
    }
    // Taken as a copy, because the routine below receives the project for writing and could move
    // the list that a reference points into.
    const CADVia masterVia = master->vias().at(viaIndex);
    result = placeAutomaticBottomVia(m_project, masterLayerId, masterVia);
    // The general routine writes without updating the look-ups, so they must not be used again as
    // they are.
    invalidate();
    return result;
}

// The common case, done through the look-ups: an unlinked MASTER VIA, one unlocked Bottom Copper layer and a
// plain group id. Its result and writes are those of placeAutomaticBottomVia; nothing when another case applies.
std::optional<AutomaticBottomViaResult> ViaRegistrationBatch::placeUnlinkedBottomVia(int masterPosition, int viaIndex) {
    const QList<ProjectImage> &layers = std::as_const(m_project).layers();
    const ProjectImage &master = layers.at(masterPosition);
    if (viaIndex < 0 || viaIndex >= master.vias().size())
        return std::nullopt;
    // The VIA is looked up by its id, as the general way does: the first VIA with the id is the MASTER VIA.
    viaIndex = m_layerIndexes.value(masterPosition).viaById.value(master.vias().at(viaIndex).id, viaIndex);
    const CADVia masterVia = master.vias().at(viaIndex);
    const QString group = master.synchronizationGroupId();
    // Each of these cases goes to the general routine: a MASTER VIA that already has a link, a
    // group id with outer blanks, an empty VIA id, or a layer that is not a synchronized copper
    // MASTER.
    if (!isSynchronizedCopperCadLayer(master) || !isMasterLayer(master) ||
        !masterVia.inter_layer_link_id.trimmed().isEmpty() || group != group.trimmed() || masterVia.id.isEmpty())
        return std::nullopt;

    AutomaticBottomViaResult result;
    int bottomPosition = -1;
    // The search continues past the first match, since a second Bottom Copper layer makes the
    // choice ambiguous and is refused.
    for (int i = 0; i < layers.size(); ++i) {
        if (!isAutomaticBottomCopperLayer(layers.at(i), master))
            continue;
        if (bottomPosition >= 0) {
            result.message = QStringLiteral("Automatic Bottom VIA requires exactly one Bottom Copper layer.");
            return result;
        }
        bottomPosition = i;
    }
    if (bottomPosition < 0) {
        result.message = QStringLiteral("No synchronized Bottom Copper layer is available.");
        return result;
    }
    const ProjectImage &bottom = layers.at(bottomPosition);
    // Set before the lock test, so that even a refusal names the layer concerned.
    result.bottomLayerId = bottom.id();
    if (bottom.isLocked()) {
        result.message = QStringLiteral("Bottom Copper is locked; the projected guide remains available.");
        return result;
    }
    ViaProjectionGuide projection;
    QString error;
    if (!projectViaToLayer(master, viaIndex, bottom, &projection, &error)) {
        result.message = error;
        return result;
    }
    // The alignment's start: the MASTER centre of a new link.
    const std::optional<QPointF> masterCentre = masterVia.board_center_mm.has_value()
                                                    ? masterVia.board_center_mm
                                                    : viaBoardCenterMillimeters(master, viaPoint(masterVia));
    if (!masterCentre.has_value()) {
        result.message = QStringLiteral("The MASTER layer must have a valid physical calibration.");
        return result;
    }

    // The alignment's snap: the target onto the projection, with the MASTER's drill and copper.
    CADVia target = makeAutomaticBottomVia(master, masterVia, bottom, projection.center, master.id());
    // The exact projection and its rounded pixel position are set together, so both describe the
    // same spot.
    target.precise_image_center = projection.center;
    target.center = roundPointClamped(projection.center);
    target.board_center_mm = masterCentre;
    const double drill = masterVia.drill_diameter_mm;
    const double masterScale = master.millimetersPerPixel();
    const double bottomScale = bottom.millimetersPerPixel();
    if (isFinitePositive(drill)) {
        target.drill_diameter_mm = drill;
        // Without a usable copper diameter, the size comes from the drawn radius: 20 pixels at
        // 0.01 mm per pixel give 2 * 20 * 0.01 = 0.4 mm.
        target.copper_diameter_mm =
            masterVia.copper_diameter_mm.has_value() && isFinitePositive(*masterVia.copper_diameter_mm)
                ? *masterVia.copper_diameter_mm
                : 2.0 * masterVia.radius_px * masterScale;
        // The drawn pad must be wider than the drill. At 0.01 mm per pixel, a radius of 10 pixels
        // spans 0.2 mm, too little for a 0.3 mm drill, so it becomes (0.05 + 0.3) / 0.02 = 17.5
        // pixels, or 0.35 mm across. The margin is one pixel where a pixel is larger than 0.05 mm.
        if (bottomScale > 0.0 && 2.0 * target.radius_px * bottomScale <= drill)
            target.radius_px = (std::max(bottomScale, 0.05) + drill) / (2.0 * bottomScale);
    }

    // The alignment's accept: both VIAs carry a new link id, the MASTER centre and the MASTER's drill. It first
    // brings the link list into the link index's form.
    if (!m_linksNormalized) {
        const QList<ViaLinking::Link> normalized = rebuildViaLinkIndex(layers, std::as_const(m_project).viaLinks());
        if (!(normalized == std::as_const(m_project).viaLinks())) {
            m_project.setViaLinks(normalized);
            indexThroughLinks();
        }
        m_linksNormalized = true;
    }
    const QString linkId = QStringLiteral("via_link_") + makeUuidText();
    // An unusable drill value is not copied, so each VIA then keeps the drill it has.
    auto relabel = [&](CADVia &via) {
        via.inter_layer_link_id = linkId;
        via.board_center_mm = masterCentre;
        if (isFinitePositive(drill))
            via.drill_diameter_mm = drill;
    };
    CADVia linkedMaster = masterVia;
    relabel(linkedMaster);
    relabel(target);
    const QString bottomId = bottom.id();
    const QString masterId = master.id();
    const bool masterCopper = isSynchronizedCopperCadLayer(master);
    const bool bottomCopper = isSynchronizedCopperCadLayer(bottom);

    // `master` and `bottom` may move from here on: the writes can detach the layer list.
    replaceVia(masterPosition, viaIndex, linkedMaster);
    // Read before the append, when the size is still the index the new VIA will get.
    const int targetIndex = int(std::as_const(m_project).layers().at(bottomPosition).vias().size());
    appendVia(bottomPosition, target);

    ViaLinking::Link link;
    link.id = linkId;
    link.synchronization_group_id = group;
    link.master_layer_id = masterId;
    link.master_via_id = masterVia.id;
    link.board_center_mm = masterCentre;
    link.finished_drill_diameter_mm = drill;
    QList<ViaLinking::Member> members{ViaLinking::Member{masterId, masterVia.id},
                                      ViaLinking::Member{bottomId, target.id}};
    // Ordering by layer id and then VIA id makes the member list independent of which side is the
    // MASTER.
    std::sort(members.begin(), members.end(), [](const ViaLinking::Member &a, const ViaLinking::Member &b) {
        return a.layer_id != b.layer_id ? a.layer_id < b.layer_id : a.via_id < b.via_id;
    });
    link.members = members;
    m_project.viaLinks().append(link);
    // The new link sits at the end of the list for now; this flag makes finish rebuild the order
    // once instead of after every VIA.
    m_appendedLinks = true;

    // The look-ups follow the writes.
    LayerIndex &masterIndex = layerIndex(masterPosition);
    LayerIndex &bottomIndex = layerIndex(bottomPosition);
    // No old entry has to be removed, because the MASTER VIA had no link before, and the link id
    // is new on both layers.
    masterIndex.firstViaByLink.insert(linkId, viaIndex);
    if (!bottomIndex.viaById.contains(target.id))
        bottomIndex.viaById.insert(target.id, targetIndex);
    bottomIndex.firstViaByLink.insert(linkId, targetIndex);
    const QString countKey = joinWithUnitSeparator(group, linkId);
    // With both layers counted this is 2, so the link is complete at once in a group of two copper
    // layers and still incomplete in a larger one.
    m_linkLayerCount[countKey] = int(masterCopper) + int(bottomCopper);

    result.created = true;
    result.bottomViaId = target.id;
    result.message = QStringLiteral("Bottom Copper VIA created and linked automatically.");
    return result;
}

// Returns values from before the run, not the changes themselves. The excluded layer is skipped
// for its VIAs only; links that involve it are still recorded.
ViaStack::UndoState ViaRegistrationBatch::finish(const QString &excludedLayerId) {
    if (m_appendedLinks) {
        // The links the batch appended take the places the link index gives them, as after each alignment.
        m_project.setViaLinks(
            rebuildViaLinkIndex(std::as_const(m_project).layers(), std::as_const(m_project).viaLinks()));
        m_appendedLinks = false;
        // The rebuilt list may order the links differently, which makes the stored positions
        // unusable.
        invalidate();
    }
    ViaStack::UndoState before;
    const QList<ProjectImage> &layers = std::as_const(m_project).layers();
    QSet<QString> recorded;
    for (int i = 0; i < layers.size(); ++i) {
        const QString id = layers.at(i).id();
        if (id == excludedLayerId || recorded.contains(id))
            continue;
        // The same position is tried first, and the id search covers layers that have moved. A
        // layer absent from the snapshot has no earlier VIAs and is skipped.
        int was = i < m_layerIdsBefore.size() && m_layerIdsBefore.at(i) == id ? i : int(m_layerIdsBefore.indexOf(id));
        // A list that still shares its data with the snapshot cannot have changed, so the
        // comparison by element is left to lists that were detached.
        if (was < 0 || layers.at(i).vias().isSharedWith(m_viasBefore.at(was)) ||
            layers.at(i).vias() == m_viasBefore.at(was))
            continue;
        recorded.insert(id);
        before.layers.append(ViaStack::LayerVias{id, m_viasBefore.at(was)});
    }

    // Links: every key whose last link differs, with its value from before (none for a new link).
    const QList<ViaLinking::Link> &links = std::as_const(m_project).viaLinks();
    if (!links.isSharedWith(m_linksBefore)) {
        QHash<LinkKey, qsizetype> was;
        for (qsizetype i = 0; i < m_linksBefore.size(); ++i)
            was.insert(LinkKey{m_linksBefore.at(i).id, m_linksBefore.at(i).synchronization_group_id}, i);
        QHash<LinkKey, qsizetype> now;
        for (qsizetype i = 0; i < links.size(); ++i)
            now.insert(LinkKey{links.at(i).id, links.at(i).synchronization_group_id}, i);
        QSet<LinkKey> seen;
        // A changed or removed link is recorded with its old value, a new one with no value, and
        // an equal one not at all. Marking the key as seen first keeps a repeated key from being
        // recorded twice.
        auto record = [&](const LinkKey &key) {
            if (seen.contains(key))
                return;
            seen.insert(key);
            const auto old = was.constFind(key);
            const auto current = now.constFind(key);
            const bool hadOld = old != was.cend();
            const bool hasNow = current != now.cend();
            if (hadOld && hasNow && m_linksBefore.at(*old) == links.at(*current))
                return;
            ViaStack::LinkState state{key.first, key.second, std::nullopt};
            if (hadOld)
                state.link = m_linksBefore.at(*old);
            before.links.append(state);
        };
        for (const ViaLinking::Link &link : links)
            record(LinkKey{link.id, link.synchronization_group_id});
        // This second walk picks up links that have disappeared. With A and B before, and a
        // changed A and a new C now, the record holds the old A, C without a value, then the old
        // B.
        for (const ViaLinking::Link &link : m_linksBefore)
            record(LinkKey{link.id, link.synchronization_group_id});
    }
    return before;
}
