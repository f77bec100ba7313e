/*
 * Decides which of two layers stays fixed and which one moves, turns point pairs picked on both
 * into a transform, and records the result on the layers as a shared group. Planning and fitting
 * leave the list untouched; applying reads the reference again and composes the final transform at
 * that moment. A member's transform leads from its own pixels into the frame of the group's fixed
 * reference. Removal is tried on a copy before the list itself is changed.
 */
#include "pointsynchronization.h"

#include "groupsynchronization.h"
#include "photocropalignment.h"
#include "projectimage.h"
#include "robustpointfit.h"
#include "technologicallayers.h"

#include <QFileInfo>
#include <QSet>

namespace {

const QString kCrop = QStringLiteral("CROP");
const QString kCad = QStringLiteral("CAD");

qsizetype indexOfLayer(const QList<ProjectImage> &layers, const QString &id) {
    // Without this guard an empty id would match a layer whose own id is empty.
    if (id.isEmpty())
        return -1;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).id() == id)
            return i;
    }
    return -1;
}

// A fixed reference is recognised by naming itself as its reference. The group test comes first so
// that two empty ids do not count as a match.
bool isFixedReference(const ProjectImage &layer) {
    return layer.hasSynchronizationGroup() && layer.id() == layer.synchronizationReferenceLayerId();
}

qsizetype membersOf(const QList<ProjectImage> &layers, const QString &groupId) {
    qsizetype count = 0;
    for (const ProjectImage &layer : layers)
        count += layer.synchronizationGroupId() == groupId ? 1 : 0;
    return count;
}

// A group left with one member does not exist: that member is cleared too. Returns its id, empty when none.
QString dissolveGroupOfOne(QList<ProjectImage> &layers, const QString &groupId) {
    // A count of zero, when the last member has just left, also ends here with an empty result.
    if (membersOf(layers, groupId) != 1)
        return QString();
    for (ProjectImage &layer : layers) {
        if (layer.synchronizationGroupId() == groupId) {
            clearLayerSynchronization(layer);
            return layer.id();
        }
    }
    return QString();
}

} // namespace

QString workingLayerDisplayName(const ProjectImage &layer) {
    const QString name = layer.name().trimmed();
    if (!name.isEmpty())
        return name;
    // completeBaseName drops just the last suffix: "board.top.png" gives "board.top".
    const QString base = QFileInfo(layer.originalFilename()).completeBaseName();
    if (!base.isEmpty())
        return base;
    return QStringLiteral("Working layer");
}

QString nextSynchronizationGroupId(const QList<ProjectImage> &layers) {
    return nextSynchronizationGroupId(layers, QStringLiteral("sync_group_"));
}

QString nextSynchronizationGroupId(const QList<ProjectImage> &layers, const QString &prefix) {
    QSet<QString> used;
    for (const ProjectImage &layer : layers)
        used.insert(layer.synchronizationGroupId());
    // The loop ends because the list holds finitely many ids. Gaps are reused: with sync_group_1
    // and sync_group_3 taken, the result is sync_group_2. Nothing reserves the id until a layer
    // carries it.
    for (int n = 1;; ++n) {
        const QString id = prefix + QString::number(n);
        if (!used.contains(id))
            return id;
    }
}

bool canSynchronizeByPoints(const QList<ProjectImage> &layers) {
    int crops = 0;
    int references = 0;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() == kCrop) {
            ++crops;
            ++references;
        } else if (layer.layerKind() == kCad && layer.hasSynchronizationGroup()) {
            ++references;
        }
    }
    // A Crop counts on both sides, since it can be moved or serve as reference. One Crop alone
    // gives 1 and 1 and is refused; one Crop with one synchronized CAD layer gives 1 and 2 and
    // passes; two CAD layers without a Crop fail on the first test.
    return crops > 0 && references >= 2;
}

PointSynchronizationPlan planPointSynchronization(const QList<ProjectImage> &layers, const QString &referenceId,
                                                  const QString &alignedId) {
    PointSynchronizationPlan plan;
    const qsizetype r = indexOfLayer(layers, referenceId);
    const qsizetype a = indexOfLayer(layers, alignedId);
    if (r < 0 || a < 0 || r == a)
        return plan; // a layer vanished: stop without a message
    const ProjectImage *reference = &layers.at(r);
    const ProjectImage *aligned = &layers.at(a);
    // Leaves plan.ok at its default false, which is what marks the returned plan as a refusal.
    auto refuse = [&plan](bool warning, const QString &message) {
        plan.warning = warning;
        plan.message = message;
        return plan;
    };

    // With a CAD reference the decision is delegated, and an empty text means the pair is allowed.
    // In the other case both layers are tested, because either one could be part of a drawing's
    // group.
    if (reference->layerKind() == kCad) {
        const QString refusal = PhotoUnderlay::chooseCropToAlign(*reference, *aligned, layers);
        if (!refusal.isEmpty())
            return refuse(true, refusal);
    } else if (PhotoUnderlay::cropBelongsToSynchronizedDrawing(*reference, layers) ||
               PhotoUnderlay::cropBelongsToSynchronizedDrawing(*aligned, layers)) {
        return refuse(true, QStringLiteral("This Crop belongs to an existing synchronized CAD drawing. To add a new "
                                           "photo, use that CAD layer as the fixed reference and the new Crop as the "
                                           "target. The CAD group will remain unchanged."));
    }

    // Exchanges the two pointers, not the list entries. The checks below and the ids in the plan
    // use the new roles, so a caller has to take the ids from the plan instead of those it passed
    // in.
    if (shouldSwapFixedReference(*reference, *aligned)) {
        std::swap(reference, aligned);
        plan.swapped = true;
    }
    // Two layers of the same group pass, which allows a member to be aligned again; so does a pair
    // with at most one grouped layer.
    if (reference->hasSynchronizationGroup() && aligned->hasSynchronizationGroup() &&
        reference->synchronizationGroupId() != aligned->synchronizationGroupId()) {
        return refuse(false,
                      QStringLiteral("Merging two existing synchronization groups is not available in this stage."));
    }
    // Must follow the swap, as the role of each layer is final only now. The other members'
    // transforms lead into this layer's pixels, so moving it would invalidate them.
    if (isFixedReference(*aligned)) {
        return refuse(false, QStringLiteral("The fixed reference of a group cannot be moved. Choose another group "
                                            "layer as the layer to align."));
    }

    plan.ok = true;
    plan.referenceLayerId = reference->id();
    plan.alignedLayerId = aligned->id();
    if (reference->hasSynchronizationGroup()) {
        plan.groupId = reference->synchronizationGroupId();
        plan.fixedReferenceId = reference->synchronizationReferenceLayerId();
    } else {
        // A provisional id: applyPointSynchronization numbers a new group again from the list as
        // it is then.
        plan.groupId = nextSynchronizationGroupId(layers);
        plan.fixedReferenceId = reference->id();
    }
    return plan;
}

PointSynchronizationFit fitPointSynchronization(const ProjectImage &reference, const ProjectImage &aligned,
                                                const QList<QPoint> &referencePoints,
                                                const QList<QPoint> &alignedPoints) {
    // Each flip reverses the handedness, and two flips cancel out to a half turn, so an odd number
    // of set flags means mirrored. Example: reference flipped horizontally, aligned flipped both
    // ways, gives three flags and true. This is only the sense tried first; the fit also tests the
    // opposite one.
    const bool mirror = reference.isMirroredHorizontally() ^ reference.isMirroredVertically() ^
                        aligned.isMirroredHorizontally() ^ aligned.isMirroredVertically();
    // The reference size is passed because the residuals, and so the tolerance, are measured in
    // reference pixels.
    const AlignmentFit fit = fitAlignmentRobust(referencePoints, alignedPoints,
                                                QSize(reference.imageWidth(), reference.imageHeight()), mirror);
    PointSynchronizationFit result;
    result.accepted = fit.accepted;
    result.fitted = fit.transform;
    result.inlierCount = fit.inlierCount;
    result.requiredInliers = fit.requiredInliers;
    result.rmsPixels = fit.rmsPixels;
    // QTransform applies the left operand first: aligned pixels go to reference pixels, then on to
    // the fixed reference's frame.
    result.transform =
        reference.hasSynchronizationGroup() ? fit.transform * reference.synchronizationTransform() : fit.transform;
    return result;
}

bool applyPointSynchronization(QList<ProjectImage> &layers, const PendingSynchronization &pending,
                               QString *calibrationLayerId, QString *error) {
    if (error)
        error->clear();
    const qsizetype r = indexOfLayer(layers, pending.referenceLayerId);
    const qsizetype a = indexOfLayer(layers, pending.alignedLayerId);
    // The pending group id is tested for being empty but not written; the group is determined
    // again further down.
    if (r < 0 || a < 0 || pending.groupId.isEmpty()) {
        if (error)
            *error = QStringLiteral("One of the selected layers is no longer available.");
        return false;
    }
    // Read everything of the reference before the list is written.
    const ProjectImage reference = layers.at(r);
    const bool referenceSynchronized = reference.hasSynchronizationGroup();
    // The order matters. If the fit shifts x by 5 and the reference's transform doubles it, x = 10
    // becomes 15 and then 30; the reversed product would give 25.
    const QTransform transform = referenceSynchronized ? pending.fittedTransform * reference.synchronizationTransform()
                                                       : pending.fittedTransform;

    // The Crop is changed as a copy and stored only on success, so a refusal leaves the list entry
    // as it was.
    if (reference.layerKind() == kCad) {
        ProjectImage aligned = layers.at(a);
        QString reason;
        if (!PhotoUnderlay::applyCropAlignment(reference, aligned, layers, transform, pending.alignedPoints,
                                               pending.inlierCount, &reason)) {
            if (error)
                *error = reason;
            return false;
        }
        layers[a] = aligned;
    } else {
        const QString groupId =
            referenceSynchronized ? reference.synchronizationGroupId() : nextSynchronizationGroupId(layers);
        const QString fixedReferenceId =
            referenceSynchronized ? reference.synchronizationReferenceLayerId() : reference.id();
        // This reference and the one to layers[a] below stay valid together because no entry is
        // added or removed in between.
        ProjectImage &referenceLayer = layers[r];
        // A new group takes this layer as its origin, hence the identity transform. A reference
        // that already has a group keeps its id, fixed reference and transform, since other
        // members may depend on them.
        if (!referenceSynchronized) {
            referenceLayer.setSynchronizationGroupId(groupId);
            referenceLayer.setSynchronizationReferenceLayerId(fixedReferenceId);
            referenceLayer.setSynchronizationTransform(QTransform());
        }
        // Points and counts are replaced even on a reference that was already grouped, so they
        // describe the latest pairing.
        referenceLayer.setSynchronizationPoints(pending.referencePoints);
        referenceLayer.setSynchronizationPointCount(pending.pointCount);
        referenceLayer.setSynchronizationInlierCount(pending.inlierCount);
        ProjectImage &aligned = layers[a];
        aligned.setSynchronizationGroupId(groupId);
        aligned.setSynchronizationReferenceLayerId(fixedReferenceId);
        aligned.setSynchronizationTransform(transform);
        aligned.setSynchronizationPoints(pending.alignedPoints);
        aligned.setSynchronizationPointCount(pending.pointCount);
        aligned.setSynchronizationInlierCount(pending.inlierCount);
    }
    if (calibrationLayerId) {
        const ProjectImage &alignedNow = layers.at(a);
        *calibrationLayerId = reference.isCalibrated()    ? reference.id()
                              : alignedNow.isCalibrated() ? alignedNow.id()
                                                          : reference.id();
    }
    return true;
}

void clearLayerSynchronization(ProjectImage &layer) {
    layer.setSynchronizationGroupId(QString());
    layer.setSynchronizationReferenceLayerId(QString());
    layer.setSynchronizationTransform(QTransform());
    layer.setSynchronizationPoints({});
    layer.setSynchronizationPointCount(0);
    layer.setSynchronizationInlierCount(0);
    layer.setSynchronizedMillimetersPerPixel(0.0);
}

GroupRemoval removeLayerFromSynchronizationGroup(QList<ProjectImage> &layers, const QString &layerId) {
    GroupRemoval removal;
    const qsizetype index = indexOfLayer(layers, layerId);
    if (index < 0 || !layers.at(index).hasSynchronizationGroup()) {
        removal.message = QStringLiteral("The active working layer is not synchronized.");
        return removal;
    }
    const QString groupId = layers.at(index).synchronizationGroupId();
    // A fixed reference that is the sole member left may go, as no other transform depends on it.
    if (isFixedReference(layers.at(index)) && membersOf(layers, groupId) > 1) {
        removal.message =
            QStringLiteral("The fixed reference cannot be removed while other layers belong to its group.");
        return removal;
    }

    // Judged on the layers as the removal leaves them: a layer the technological pass would put back cannot go.
    // The trial runs on a copy that is gone before the list is written, so the list keeps its storage (the canvas
    // may hold one of its records).
    {
        QList<ProjectImage> after = layers;
        clearLayerSynchronization(after[index]);
        // The trial repeats both steps of the real removal, including the clearing of a lone
        // remaining member; otherwise the pass would judge a group that will not exist afterwards.
        dissolveGroupOfOne(after, groupId);
        if (synchronizationPassRestores(after, layerId)) {
            // The lookup uses the trial list too, where the layer has already lost its group.
            const ProjectImage *followed = findCopperLayerForTechnologicalLayer(after, after.at(index));
            removal.followedLayerName = followed ? workingLayerDisplayName(*followed) : QString();
            removal.message = QStringLiteral("The layer follows %1 and would join its group again. It cannot leave "
                                             "the group on its own.")
                                  .arg(removal.followedLayerName);
            return removal;
        }
    }
    clearLayerSynchronization(layers[index]);
    // With members A and B, removing B leaves A alone: A is cleared and its id reported. With
    // three members the id stays empty and the group lives on.
    removal.dissolvedLayerId = dissolveGroupOfOne(layers, groupId);
    removal.ok = true;
    return removal;
}
