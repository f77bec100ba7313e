/*
 * Decides which layers a manual fit moves and what they are fitted against, then writes trial
 * values into those layers and judges the result. The calls build on one another: the chosen layer
 * gives the moving ids, the ids give the backups, and both go into the session that each preview
 * reads. Backups must be taken before the first preview in reference mode, because that mode
 * composes onto them. Layers are found by a linear search on their id, and an id that is no longer
 * in the list is skipped or gives an empty result.
 */
#include "precisefit.h"

#include "imagecanvastransform.h"
#include "projectimage.h"

namespace {

const QString kWorkingCopy = QStringLiteral("WORKING_COPY");
const QString kCrop = QStringLiteral("CROP");
const QString kCad = QStringLiteral("CAD");

// The first match wins, so a second layer with the same id is never reached through this lookup.
// Callers must test for -1 before indexing.
qsizetype indexOfLayer(const QList<ProjectImage> &layers, const QString &id) {
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).id() == id)
            return i;
    }
    return -1;
}

QSize storedImageSize(const ProjectImage &layer) {
    return QSize(layer.imageWidth(), layer.imageHeight());
}

// Counts one canvas check into the preview.
void addCheck(PreciseFitPreview &preview, bool &allInside, const CanvasBoundsCheck &check) {
    // The flag is only ever lowered, so one failed check outweighs later checks that pass, while
    // the counts add up over all checked layers.
    if (!check.allInside())
        allInside = false;
    preview.objectCount += check.objectCount;
    preview.outsideCount += check.outsideCount;
}

} // namespace

bool isPreciseFitMasterLike(const ProjectImage &layer, const QString &masterId) {
    return layer.id() == masterId || (layer.layerKind() == kCad && layer.processingSourceLayerId() == masterId);
}

// An unknown id or another layer kind returns the default choice, with ok false and no candidates.
// An ok choice with an empty candidate list means local mode.
PreciseFitChoice choosePreciseFitLayers(const QList<ProjectImage> &layers, const QString &activeLayerId) {
    PreciseFitChoice choice;
    const qsizetype activeIndex = indexOfLayer(layers, activeLayerId);
    if (activeIndex < 0)
        return choice;
    const ProjectImage &active = layers.at(activeIndex);
    const QString kind = active.layerKind();
    if (kind != kWorkingCopy && kind != kCrop && kind != kCad)
        return choice;
    choice.ok = true;
    choice.activeLayerId = active.id();

    const bool synchronized = active.hasSynchronizationGroup();
    const QString groupId = active.synchronizationGroupId();
    const QString masterId = active.synchronizationReferenceLayerId();
    // A group member that does not stand for the MASTER is itself the layer to fit, so its
    // counterpart of the same kind is searched. For a group with MASTER Crop A, an active Crop B
    // gets A as its reference, and an active CAD drawn on B gets a CAD drawn on A.
    if (synchronized && !isPreciseFitMasterLike(active, masterId)) {
        for (const ProjectImage &layer : layers) {
            if (layer.synchronizationGroupId() == groupId && layer.layerKind() == kind &&
                isPreciseFitMasterLike(layer, masterId)) {
                choice.referenceLayerId = layer.id();
                choice.candidateLayerIds = {active.id()};
                choice.referenceFromGroup = true;
                return choice;
            }
        }
    }

    // Reached by layers without a group, by MASTER-like layers and by members whose group holds no
    // counterpart. The active layer is then its own reference, and a working copy stops here
    // without candidates.
    choice.referenceLayerId = active.id();
    if (!synchronized || (kind != kCrop && kind != kCad))
        return choice;
    for (const ProjectImage &layer : layers) {
        // Candidates must be visible and of the same kind as the active layer; the reference
        // search above does not ask for visibility.
        if (layer.id() != active.id() && layer.isVisible() && layer.layerKind() == kind &&
            layer.synchronizationGroupId() == groupId)
            choice.candidateLayerIds.append(layer.id());
    }
    // Levelling is offered only if there is something to fit, the active layer shows the MASTER's
    // picture and the MASTER itself is in the list. An active CAD drawn on a MASTER Crop therefore
    // yields the Crop's id, not its own.
    if (!choice.candidateLayerIds.isEmpty() && isPreciseFitMasterLike(active, masterId) &&
        indexOfLayer(layers, masterId) >= 0)
        choice.levellingLayerId = masterId;
    return choice;
}

QStringList preciseFitMovingLayerIds(const QList<ProjectImage> &layers, const QString &fittedLayerId) {
    const qsizetype fittedIndex = indexOfLayer(layers, fittedLayerId);
    if (fittedIndex < 0)
        return {};
    QStringList ids{fittedLayerId};
    // A Crop takes its CAD layers along so that they stay registered to it. A fitted CAD layer
    // moves alone, and its Crop stays where it is.
    if (layers.at(fittedIndex).layerKind() != kCrop)
        return ids;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() == kCad && layer.processingSourceLayerId() == fittedLayerId && !ids.contains(layer.id()))
            ids.append(layer.id());
    }
    return ids;
}

QStringList boardLevellingLayerIds(const QList<ProjectImage> &layers, const QString &masterId) {
    const qsizetype masterIndex = indexOfLayer(layers, masterId);
    if (masterIndex < 0)
        return {};
    const ProjectImage &master = layers.at(masterIndex);
    // Stays empty when the MASTER is neither a Crop nor a CAD layer with its source in the list;
    // then only the MASTER is returned. For a CAD MASTER K drawn on Crop C it becomes C, so C, K
    // and the other CAD layers on C are collected.
    QString cropId;
    if (master.layerKind() == kCrop)
        cropId = masterId;
    else if (master.layerKind() == kCad && indexOfLayer(layers, master.processingSourceLayerId()) >= 0)
        cropId = master.processingSourceLayerId();
    QStringList ids;
    for (const ProjectImage &layer : layers) {
        const bool shown =
            layer.id() == masterId || (!cropId.isEmpty() && layer.id() == cropId) ||
            (!cropId.isEmpty() && layer.layerKind() == kCad && layer.processingSourceLayerId() == cropId);
        if (shown && !ids.contains(layer.id()))
            ids.append(layer.id());
    }
    return ids;
}

QByteArray preciseFitPictureBytes(const QList<ProjectImage> &layers, const QString &fittedLayerId) {
    const qsizetype index = indexOfLayer(layers, fittedLayerId);
    if (index < 0)
        return {};
    const ProjectImage &fitted = layers.at(index);
    QByteArray bytes = fitted.imageData();
    // The fallback goes one step only and accepts nothing but a Crop as the source; in other cases
    // the result stays empty.
    if (bytes.isEmpty() && fitted.layerKind() == kCad) {
        const qsizetype crop = indexOfLayer(layers, fitted.processingSourceLayerId());
        if (crop >= 0 && layers.at(crop).layerKind() == kCrop)
            bytes = layers.at(crop).imageData();
    }
    return bytes;
}

QHash<QString, PreciseFitBackup> backupPreciseFitLayers(const QList<ProjectImage> &layers, const QStringList &ids) {
    QHash<QString, PreciseFitBackup> backups;
    for (const QString &id : ids) {
        const qsizetype index = indexOfLayer(layers, id);
        // Ids without a layer get no backup, and a reference mode preview later skips them for
        // that reason.
        if (index < 0 || backups.contains(id))
            continue;
        const ProjectImage &layer = layers.at(index);
        PreciseFitBackup backup;
        backup.synchronizationTransform = layer.synchronizationTransform();
        backup.fineRotationDegrees = layer.canvasFineRotationDegrees();
        backup.fineScale = layer.canvasFineScale();
        backup.fineTranslationX = layer.canvasFineTranslationX();
        backup.fineTranslationY = layer.canvasFineTranslationY();
        backup.pivotAnchor = layer.rotationPivotAnchor();
        backups.insert(id, backup);
    }
    return backups;
}

// Writes back all saved fields whichever mode the fit ran in. The hash has no fixed order, which
// does no harm because each entry touches only its own layer.
void restorePreciseFitLayers(QList<ProjectImage> &layers, const QHash<QString, PreciseFitBackup> &backups) {
    for (auto it = backups.cbegin(); it != backups.cend(); ++it) {
        const qsizetype index = indexOfLayer(layers, it.key());
        if (index < 0)
            continue;
        ProjectImage &layer = layers[index];
        const PreciseFitBackup &backup = it.value();
        layer.setSynchronizationTransform(backup.synchronizationTransform);
        layer.setCanvasFineRotationDegrees(backup.fineRotationDegrees);
        layer.setCanvasFineScale(backup.fineScale);
        layer.setCanvasFineTranslationX(backup.fineTranslationX);
        layer.setCanvasFineTranslationY(backup.fineTranslationY);
        layer.setRotationPivotAnchor(backup.pivotAnchor);
    }
}

PreciseFitPreview applyPreciseFitPreview(QList<ProjectImage> &layers, const PreciseFitSession &session,
                                         const PreciseFitValues &values) {
    PreciseFitPreview preview;
    // Measured on the fitted picture. In reference mode the moving CAD layers use this same point,
    // so they turn together with their Crop rather than about their own corners.
    preview.pivot = imagePivotAnchor(session.fittedImageSize, values.pivotAnchor);
    const double a = values.angleDegrees;
    const double s = values.scale();
    const double x = values.translationX;
    const double y = values.translationY;
    bool allInside = true;

    if (session.referenceMode) {
        for (const QString &id : session.movingLayerIds) {
            const auto backup = session.backups.constFind(id);
            const qsizetype index = indexOfLayer(layers, id);
            if (backup == session.backups.cend() || index < 0)
                continue;
            // Composing onto the backup instead of the current transform makes the values
            // absolute: a preview at 1° followed by one at 2° leaves 2°, not 3°.
            layers[index].setSynchronizationTransform(
                applyFineTransformAfterBase(backup->synchronizationTransform, preview.pivot, a, s, x, y));
        }
        const qsizetype referenceIndex = indexOfLayer(layers, session.referenceLayerId);
        const qsizetype fittedIndex = indexOfLayer(layers, session.fittedLayerId);
        bool invertible = false;
        const QTransform referenceInverse =
            referenceIndex >= 0 ? layers.at(referenceIndex).synchronizationTransform().inverted(&invertible)
                                : QTransform();
        // Leaves ok false and the counts at zero. The moving layers already carry the new
        // transforms at this point, so only a restore from the backups takes them back.
        if (!invertible || fittedIndex < 0)
            return preview;
        preview.overlayValid = true;
        // QTransform applies the left factor first: fitted pixels go into the shared space, then
        // back into reference pixels. With the fitted layer shifted by 10 and the reference by 4,
        // fitted x = 0 lands at 10 and then at 6.
        preview.overlayTransform = layers.at(fittedIndex).synchronizationTransform() * referenceInverse;
        const QSize referenceSize = storedImageSize(layers.at(referenceIndex));
        // Runs after the first loop because it reads the transforms written there. Only CAD layers
        // have objects to check, and they are measured against the reference's picture size.
        for (const QString &id : session.movingLayerIds) {
            const qsizetype index = indexOfLayer(layers, id);
            if (index < 0 || layers.at(index).layerKind() != kCad)
                continue;
            const ProjectImage &layer = layers.at(index);
            addCheck(
                preview, allInside,
                checkCadObjectsInsideCanvas(layer, referenceSize, layer.synchronizationTransform() * referenceInverse));
        }
    } else {
        for (const QString &id : session.movingLayerIds) {
            const qsizetype index = indexOfLayer(layers, id);
            if (index < 0)
                continue;
            ProjectImage &layer = layers[index];
            // The values replace the stored fine fields outright, without reading the backups, so
            // repeated previews do not add up here either.
            layer.setCanvasFineRotationDegrees(a);
            layer.setCanvasFineScale(s);
            layer.setCanvasFineTranslationX(x);
            layer.setCanvasFineTranslationY(y);
            layer.setRotationPivotAnchor(values.pivotAnchor);
            if (layer.layerKind() != kCad)
                continue;
            const QSize size = storedImageSize(layer);
            const int rotation = layer.canvasRotationDegrees();
            const QTransform base =
                baseCanvasTransform(size, rotation, layer.isMirroredHorizontally(), layer.isMirroredVertically());
            // The fine transform acts after rotation and mirroring, so the pivot has to be carried
            // through the base transform first. It is taken from this layer's own size, not from
            // the fitted picture.
            const QPointF pivot = base.map(imagePivotAnchor(size, values.pivotAnchor));
            const QTransform transform = base * fineCanvasTransform(pivot, a, s, x, y);
            addCheck(preview, allInside,
                     checkCadObjectsInsideCanvas(layer, rotatedImageSize(size, rotation), transform));
        }
    }
    // Without CAD layers nothing lowers the flag, so the fit passes with an object count of 0.
    preview.ok = allInside;
    return preview;
}
