/*
 * Takes the alignment of one CAD layer onto another from the checks on the two layers to the write
 * into the layer list. Each synchronization transform leads from a layer's pixels into a frame its
 * group shares, so two grouped layers are related by going out through the target's transform and
 * back through the inverse of the reference's. The write stores the target's transform so that the
 * same calculation later gives the fitted one back. It does not repeat the group checks, so
 * viaAlignmentGroupRefusal has to be asked first.
 */
#include "viadrawingalignment.h"

#include "pointsynchronization.h"
#include "projectimage.h"

namespace {

qsizetype indexOfLayer(const QList<ProjectImage> &layers, const QString &id) {
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).id() == id)
            return i;
    }
    return -1;
}

QList<QPoint> referenceCentres(const QList<ViaPair> &pairs) {
    QList<QPoint> points;
    for (const ViaPair &pair : pairs)
        points.append(pair.referenceCenter);
    return points;
}

QList<QPoint> targetCentres(const QList<ViaPair> &pairs) {
    QList<QPoint> points;
    for (const ViaPair &pair : pairs)
        points.append(pair.targetCenter);
    return points;
}

} // namespace

QList<ViaPair> swapViaPairSides(const QList<ViaPair> &pairs) {
    QList<ViaPair> swapped;
    swapped.reserve(pairs.size());
    // The initializer is positional: the target's id and centre land in the reference fields and
    // the other way round.
    for (const ViaPair &pair : pairs)
        swapped.append({pair.linkId, pair.targetViaId, pair.referenceViaId, pair.targetCenter, pair.referenceCenter});
    return swapped;
}

bool viaAlignmentMirrorSense(const ProjectImage &reference, const ProjectImage &target) {
    // Mirroring on both axes is a half turn, not a reflection, so a layer counts as mirrored only
    // when exactly one flag is set.
    const bool referenceMirrored = reference.isMirroredHorizontally() != reference.isMirroredVertically();
    const bool targetMirrored = target.isMirroredHorizontally() != target.isMirroredVertically();
    return referenceMirrored != targetMirrored;
}

ViaAlignmentRelation knownViaAlignmentRelation(const ProjectImage &reference, const ProjectImage &target) {
    ViaAlignmentRelation relation;
    if (reference.hasSynchronizationGroup() && reference.synchronizationGroupId() == target.synchronizationGroupId()) {
        bool invertible = false;
        const QTransform toReference = reference.synchronizationTransform().inverted(&invertible);
        // QTransform products apply the left factor first. With the target shifted by 30 and the
        // reference by 10, the relation is a shift of 20.
        relation.transform = target.synchronizationTransform() * toReference;
        relation.known = invertible;
        // A failed inversion yields the identity, which would leave the target's own transform in
        // the product.
        if (!invertible)
            relation.transform = QTransform();
        return relation;
    }
    const QString source = reference.processingSourceLayerId();
    // Equal sizes are required because the identity holds only where both drawings use the same
    // pixel grid.
    relation.known = !source.isEmpty() && source == target.processingSourceLayerId() &&
                     reference.imageWidth() == target.imageWidth() && reference.imageHeight() == target.imageHeight();
    return relation;
}

QString viaAlignmentGroupRefusal(const ProjectImage &reference, const ProjectImage &target) {
    // An ungrouped layer on either side passes; a grouped target then leaves its group for the one
    // founded by the reference.
    if (reference.hasSynchronizationGroup() && target.hasSynchronizationGroup() &&
        reference.synchronizationGroupId() != target.synchronizationGroupId()) {
        return QStringLiteral("The selected CAD layers belong to different groups. Remove one synchronization first.");
    }
    if (target.hasSynchronizationGroup() && target.synchronizationReferenceLayerId() == target.id())
        return QStringLiteral("The fixed group reference cannot be moved. Swap the reference and target layers.");
    return QString();
}

QString viaAlignmentSummary(const ViaAlignmentEvaluation &evaluation) {
    // Chained arg() calls fill the lowest marker left, so their order must follow the numbers. A
    // scale of 1.25 fills the first two as 1.250000 and 125.00.
    return QStringLiteral("Масштаб: %1× (%2%).\nПоворот: %3°.\nСмещение: X=%4 px, Y=%5 px.%6\nCAD-объектов за "
                          "границей канвы: %7 из %8.")
        .arg(evaluation.scale, 0, 'f', 6)
        .arg(evaluation.scale * 100.0, 0, 'f', 2)
        .arg(evaluation.rotationDegrees, 0, 'f', 2)
        .arg(evaluation.translationX, 0, 'f', 2)
        .arg(evaluation.translationY, 0, 'f', 2)
        .arg(evaluation.mirrored ? QStringLiteral("\nОтражение: да.") : QStringLiteral("\nОтражение: нет."))
        .arg(evaluation.objectsOutsideCanvas)
        .arg(evaluation.mappedObjects);
}

bool applyViaDrawingAlignment(QList<ProjectImage> &layers, const QString &referenceId, const QString &targetId,
                              const QList<ViaPair> &pairs, const QTransform &fitted, int inlierCount, QString *error) {
    if (error)
        error->clear();
    const qsizetype r = indexOfLayer(layers, referenceId);
    const qsizetype t = indexOfLayer(layers, targetId);
    // Both indices are checked before the first write, so a failure leaves the list untouched.
    if (r < 0 || t < 0 || r == t) {
        if (error)
            *error = QStringLiteral("One of the selected layers is no longer available.");
        return false;
    }
    // Read the reference before the list is written.
    const ProjectImage reference = layers.at(r);
    const bool grouped = reference.hasSynchronizationGroup();
    const QString groupId = grouped ? reference.synchronizationGroupId()
                                    : nextSynchronizationGroupId(layers, QStringLiteral("cad_sync_group_"));
    const QString fixedReferenceId = grouped ? reference.synchronizationReferenceLayerId() : reference.id();
    const QTransform referenceTransform = grouped ? reference.synchronizationTransform() : QTransform();
    const int count = int(pairs.size());

    ProjectImage &referenceLayer = layers[r];
    // An existing group's id, fixed reference and transform stay, since its other members are
    // placed relative to them.
    if (!grouped) {
        referenceLayer.setSynchronizationGroupId(groupId);
        referenceLayer.setSynchronizationReferenceLayerId(fixedReferenceId);
        referenceLayer.setSynchronizationTransform(QTransform());
    }
    // Both layers store centres in pair order, so equal indices belong to the same pair.
    referenceLayer.setSynchronizationPoints(referenceCentres(pairs));
    referenceLayer.setSynchronizationPointCount(count);
    referenceLayer.setSynchronizationInlierCount(inlierCount);

    ProjectImage &target = layers[t];
    target.setSynchronizationGroupId(groupId);
    target.setSynchronizationReferenceLayerId(fixedReferenceId);
    // A fitted shift of 20 followed by a reference shift of 10 stores 30.
    target.setSynchronizationTransform(fitted * referenceTransform);
    target.setSynchronizationPoints(targetCentres(pairs));
    target.setSynchronizationPointCount(count);
    target.setSynchronizationInlierCount(inlierCount);
    return true;
}
