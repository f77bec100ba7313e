/*
 * Gives CAD layers the synchronization of the layer they belong to and then spreads calibration
 * through the groups concerned. A technological layer follows the copper layer of its side when
 * there is one and otherwise the Crop it was drawn on; other CAD layers follow their Crop
 * directly. The pass goes through the list in order and writes as it goes, so later layers see
 * what earlier ones received. The last function foretells the result for one layer without
 * changing the list, and it must follow the same rules as the pass.
 */
#include "technologicallayers.h"

#include "groupsynchronization.h"
#include "manufacturinglayers.h"
#include "projectimage.h"

#include <QSet>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <functional>

namespace {

const QString kCad = QStringLiteral("CAD");
const QString kCrop = QStringLiteral("CROP");
const QString &kCopper = ManufacturingLayers::text(ManufacturingLayers::Type::Copper);

// The synchronization a layer of the list has at one moment of the pass.
struct SyncState {
    QString groupId;
    QTransform transform;
};
using StateOf = std::function<SyncState(qsizetype index)>;

SyncState storedState(const ProjectImage &layer) {
    return SyncState{layer.synchronizationGroupId(), layer.synchronizationTransform()};
}

// A source of another kind than Crop counts as not found, even if its id matches.
qsizetype sourceCropIndex(const QList<ProjectImage> &layers, const QString &sourceId) {
    if (sourceId.isEmpty())
        return -1;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).id() == sourceId && layers.at(i).layerKind() == kCrop)
            return i;
    }
    return -1;
}

// The synchronization is taken over as it stands, without any adjustment for side or size, so a
// candidate must agree in source, side and pixel size.
bool isCopperCandidate(const ProjectImage &candidate, const ProjectImage &layer) {
    return candidate.layerKind() == kCad && candidate.gerberLayerType() == kCopper &&
           candidate.processingSourceLayerId() == layer.processingSourceLayerId() &&
           candidate.gerberLayerSide() == layer.gerberLayerSide() && candidate.imageWidth() == layer.imageWidth() &&
           candidate.imageHeight() == layer.imageHeight();
}

// The reference of one layer with the candidates' synchronization as stateOf gives it.
qsizetype referenceIndex(const QList<ProjectImage> &layers, const ProjectImage &layer, const StateOf &stateOf) {
    if (isTechnologicalLayer(layer) && !layer.processingSourceLayerId().isEmpty()) {
        qsizetype kept = -1;
        SyncState keptState;
        for (qsizetype i = 0; i < layers.size(); ++i) {
            if (!isCopperCandidate(layers.at(i), layer))
                continue;
            const SyncState state = stateOf(i);
            // Copper without a group is passed over and is not a disagreement: with one copper
            // layer in a group and one outside, the first becomes the reference.
            if (state.groupId.isEmpty())
                continue;
            // Copper layers of one side that disagree leave the technological layer without a reference.
            if (kept >= 0 && (state.groupId != keptState.groupId || state.transform != keptState.transform))
                return -1;
            kept = i;
            keptState = state;
        }
        // All candidates kept so far agree in group and transform, so the last of them stands for
        // the rest. A disagreement has already returned -1 above and does not fall back to the
        // Crop.
        if (kept >= 0)
            return kept;
    }
    // The Crop may itself be unsynchronized, so callers test its group before they use it.
    return sourceCropIndex(layers, layer.processingSourceLayerId());
}

// The layers the pass visits: CAD layers drawn on another layer, technological ones only while unsynchronized.
bool passVisits(const ProjectImage &layer) {
    if (layer.layerKind() != kCad || layer.processingSourceLayerId().isEmpty())
        return false;
    // Other CAD layers are visited on each pass and take over their Crop's current state, while a
    // technological layer keeps the synchronization it already has.
    return !(isTechnologicalLayer(layer) && layer.hasSynchronizationGroup());
}

// The calibration source of one group: its first calibrated MASTER, else its first calibrated member.
qsizetype calibrationSourceIndex(const QList<ProjectImage> &layers, const QString &groupId) {
    qsizetype firstCalibrated = -1;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const ProjectImage &layer = layers.at(i);
        if (layer.synchronizationGroupId() != groupId || !layer.isCalibrated())
            continue;
        // A calibrated MASTER wins wherever it stands: with calibrated members at 1 and 3 and a
        // calibrated MASTER at 4, the result is 4. Without that MASTER it is 1.
        if (isSynchronizationMaster(layer))
            return i;
        if (firstCalibrated < 0)
            firstCalibrated = i;
    }
    return firstCalibrated;
}

} // namespace

bool isTechnologicalLayer(const ProjectImage &layer) {
    const std::optional<ManufacturingLayers::Type> type = ManufacturingLayers::typeFromText(layer.gerberLayerType());
    // A type text that is not recognized gives no type, and the layer is then not technological.
    return type && ManufacturingLayers::row(*type).followsCopper;
}

qsizetype findCopperLayerIndexForTechnologicalLayer(const QList<ProjectImage> &layers, const ProjectImage &layer) {
    return referenceIndex(layers, layer, [&layers](qsizetype i) { return storedState(layers.at(i)); });
}

const ProjectImage *findCopperLayerForTechnologicalLayer(const QList<ProjectImage> &layers, const ProjectImage &layer) {
    const qsizetype index = findCopperLayerIndexForTechnologicalLayer(layers, layer);
    // The pointer refers into the caller's list and must not be used after the list is changed.
    return index >= 0 ? &layers.at(index) : nullptr;
}

void synchronizeTechnologicalLayers(QList<ProjectImage> &layers) {
    QSet<QString> groups;
    // Groups with a calibrated layer are collected even if the pass below changes none of their
    // members.
    for (const ProjectImage &layer : std::as_const(layers)) {
        if (layer.hasSynchronizationGroup() && layer.isCalibrated())
            groups.insert(layer.synchronizationGroupId());
    }
    // The order matters: a copper layer at 1 receives its Crop's state before a technological
    // layer at 2 looks for copper, while a technological layer at 0 still sees the copper as it
    // was stored.
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (!passVisits(layers.at(i)))
            continue;
        const qsizetype reference = findCopperLayerIndexForTechnologicalLayer(layers, layers.at(i));
        if (reference < 0 || !layers.at(reference).hasSynchronizationGroup())
            continue;
        // A value copy: writing the layer detaches the list.
        const ProjectImage source = layers.at(reference);
        copyLayerSynchronization(layers[i], source);
        groups.insert(source.synchronizationGroupId());
    }
    // A QSet has no fixed order, so sorting makes the groups run in the same sequence each time.
    // Calibration comes after the loop so that layers which have just joined a group are members
    // by then.
    QStringList ordered(groups.begin(), groups.end());
    std::sort(ordered.begin(), ordered.end());
    for (const QString &groupId : std::as_const(ordered))
        propagateCalibrationInGroupAt(layers, calibrationSourceIndex(layers, groupId));
}

bool synchronizationPassRestores(const QList<ProjectImage> &layers, const QString &layerId) {
    qsizetype index = -1;
    for (qsizetype i = 0; i < layers.size() && index < 0; ++i) {
        if (layers.at(i).id() == layerId)
            index = i;
    }
    if (index < 0)
        return false;
    const ProjectImage &layer = layers.at(index);
    // The pass leaves such a layer alone, so it ends with whatever synchronization it has now.
    if (!passVisits(layer))
        return layer.hasSynchronizationGroup();

    // When the pass reaches the layer, every CAD layer before it drawn on a synchronized Crop carries that Crop's
    // synchronization; the layers after it are as stored. Copper candidates share the layer's Crop.
    const qsizetype crop = sourceCropIndex(layers, layer.processingSourceLayerId());
    const bool cropSynchronized = crop >= 0 && layers.at(crop).hasSynchronizationGroup();
    const StateOf stateDuringPass = [&layers, index, crop, cropSynchronized](qsizetype i) {
        // Take a synchronized Crop at 0 in group G, copper at 1 and a technological layer at 2.
        // The copper counts as being in G even if stored without a group. Another copper layer at
        // 3 stored in group H would then disagree and leave the layer without a reference.
        if (i < index && cropSynchronized)
            return storedState(layers.at(crop));
        return storedState(layers.at(i));
    };
    const qsizetype reference = referenceIndex(layers, layer, stateDuringPass);
    if (reference >= 0 && !stateDuringPass(reference).groupId.isEmpty())
        return true;
    // Without a usable reference the pass writes nothing, so the stored state decides. For a
    // technological layer that is false here, since only unsynchronized ones are visited.
    return layer.hasSynchronizationGroup();
}
