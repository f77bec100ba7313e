#include "deletelayercommand.h"

#include "activelayerswitch.h"
#include "applicationmenutranslator.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "componentinstances.h"
#include "cropprocessingcommands.h"
#include "derivedlayercommands.h"
#include "electricalrebuild.h"
#include "layernames.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "pointsynchronization.h"
#include "projectworkspace.h"
#include "synchronizationcommands.h"
#include "throughviadeletion.h"
#include "viageometryrefresh.h"
#include "vialinks.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>
#include <optional>

namespace {

const QString kDeleteTitle = QStringLiteral("Delete layer");
const QString kCrop = QStringLiteral("CROP");
const QString kCad = QStringLiteral("CAD");

QWidget *parentWindow(MainWindowContext &context) {
    return context.window.get();
}

void runIfSet(const std::function<void()> &callback) {
    if (callback)
        callback();
}

// The VIA detachment tried on copies of the lists; a refusal is reported and leaves the project as it was.
bool viaDetachmentAllowed(MainWindowContext &context, const QString &layerId) {
    const CADProject &project = *context.project;
    QList<ProjectImage> layers = project.layers();
    QList<ViaLinking::Link> links = project.viaLinks();
    QString error;
    if (ViaStack::detachDeletedLayer(layers, links, layerId, &error))
        return true;
    context.prompts->warning(parentWindow(context), kDeleteTitle, error);
    return false;
}

bool cropServesCadLayer(const QList<ProjectImage> &layers, const QString &cropId) {
    return std::any_of(layers.cbegin(), layers.cend(), [&cropId](const ProjectImage &layer) {
        return layer.layerKind() == kCad &&
               (layer.processingSourceLayerId() == cropId || layer.photoUnderlayLayerId() == cropId);
    });
}

QString confirmationText(const ProjectImage &layer, int componentCount) {
    const QString kind = layer.layerKind() == kCad ? Localization::pick("CAD layer", "CAD-слой")
                                                   : Localization::pick("working layer", "рабочий слой");
    // Line by line, each template in the interface language before the name or number goes in, so that a name is
    // never translated and no pattern of the phrase tables spans two lines. The first line is picked directly: the
    // translator reads any text that starts with "Delete " as a verb and its object.
    QString text = Localization::pick("Delete %1 “%2”?", "Удалить %1 «%2»?")
                       .arg(kind, Localization::layerNameText(workingLayerDisplayName(layer)));
    text += QLatin1Char('\n') +
            Localization::interfaceText(QStringLiteral("The original image in Images will not be changed."));
    if (componentCount >= 1) {
        text += QStringLiteral("\n\n") +
                Localization::interfaceText(QStringLiteral("На этом слое установлено компонентов: %1. После "
                                                           "подтверждения они будут удалены вместе со слоем."))
                    .arg(componentCount);
    }
    text += QLatin1Char('\n') + Localization::interfaceText(QStringLiteral(
                                    "Сквозные VIA: удаление TOP/BOTTOM удаляет всю VIA; INNER — контакт этого слоя."));
    return text;
}

// The other members of the group, in list order.
QList<const ProjectImage *> replacementCandidates(const QList<ProjectImage> &layers, const QString &groupId,
                                                  const QString &deletedId) {
    QList<const ProjectImage *> candidates;
    for (const ProjectImage &layer : layers) {
        if (layer.id() != deletedId && layer.synchronizationGroupId() == groupId)
            candidates.append(&layer);
    }
    return candidates;
}

// The new fixed reference of the group, by id; no value when the user cancels.
std::optional<QString> askReplacementReference(MainWindowContext &context,
                                               const QList<const ProjectImage *> &candidates) {
    QDialog dialog(parentWindow(context));
    dialog.setObjectName(QStringLiteral("replacementReferenceDialog"));
    dialog.setWindowTitle(QStringLiteral("Choose replacement reference layer"));
    auto *form = new QFormLayout(&dialog);
    auto *choice = new QComboBox(&dialog);
    choice->setObjectName(QStringLiteral("replacementReferenceLayer"));
    Localization::keepUserTexts(choice);
    for (const ProjectImage *candidate : candidates)
        choice->addItem(Localization::layerNameText(workingLayerDisplayName(*candidate)), candidate->id());
    form->addRow(QStringLiteral("New fixed reference:"), choice);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (context.prompts->runDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return choice->currentData().toString();
}

// Every member of the group but the deleted one is re-expressed in the frame of the new reference: its transform
// followed by the inverse of the reference's own. The reference itself carries the identity exactly.
void transferReference(QList<ProjectImage> &layers, const QString &groupId, const QString &deletedId,
                       const QString &referenceId, const QTransform &intoReference) {
    for (ProjectImage &layer : layers) {
        if (layer.id() == deletedId || layer.synchronizationGroupId() != groupId)
            continue;
        layer.setSynchronizationTransform(layer.synchronizationTransform() * intoReference);
        layer.setSynchronizationReferenceLayerId(referenceId);
        if (layer.id() == referenceId)
            layer.setSynchronizationTransform(QTransform());
    }
}

// A group left with one member is dissolved; true when it was.
bool dissolveGroupOfOne(QList<ProjectImage> &layers, const QString &groupId) {
    qsizetype member = -1;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i).synchronizationGroupId() != groupId)
            continue;
        if (member >= 0)
            return false;
        member = i;
    }
    if (member < 0)
        return false;
    clearLayerSynchronization(layers[member]);
    return true;
}

void removeLayerRecord(QList<ProjectImage> &layers, const QString &layerId) {
    layers.removeIf([&layerId](const ProjectImage &layer) { return layer.id() == layerId; });
}

// The layer that becomes active after the deletion of the active one: the new reference, else the first
// remaining derived layer.
QString nextActiveLayerId(const QList<ProjectImage> &layers, const QString &activeId, const QString &deletedId,
                          const QString &referenceId) {
    const QString candidate = activeId == deletedId ? referenceId : activeId;
    if (!candidate.isEmpty())
        return candidate;
    for (const ProjectImage &layer : layers) {
        if (layer.id() != deletedId)
            return layer.id();
    }
    return QString();
}

// Shows the chosen layer, else the first photo, else nothing at all. `stays` says that the chosen layer is the one
// that was active before.
void showNextActiveImage(MainWindowContext &context, const QString &nextId, bool stays) {
    CADProject &project = *context.project;
    const ActiveLayerViews &views = context.activeLayerViews;
    if (ProjectImage *next = project.findLayer(nextId)) {
        // The view of a layer that stays active is kept: the switch restores what its group remembers.
        if (stays && context.canvas && next->hasSynchronizationGroup() && views.storeGroupViewAnchor)
            views.storeGroupViewAnchor(*next, LayerView{context.canvas->zoom(), context.canvas->viewCenterInImage()});
        if (switchActiveLayerById(context, nextId, true))
            return;
    }
    const QList<ProjectImage> &photos = std::as_const(project).images();
    if (!photos.isEmpty() && switchActiveLayerById(context, photos.first().id(), false))
        return;
    // The deleted layer's picture is not left on an empty canvas.
    showNoActiveImage(context);
    runIfSet(views.refreshLayerOverlayPanel);
    composeSynchronizedOverlay(context);
}

// What the main window keeps about the layer apart from the project.
void forgetLayerState(MainWindowContext &context, const QString &layerId) {
    ProjectSession &session = *context.session;
    session.overlaidLayerIds.remove(layerId);
    session.synchronizationGuides.remove(layerId);
    const QString waitingPrefix = layerId + QChar(0x1F);
    session.waitingMasterVias.removeIf([&waitingPrefix](const QString &key) { return key.startsWith(waitingPrefix); });
}

} // namespace

void deleteLayer(MainWindowContext &context, const QString &layerId) {
    if (!context.project || !context.session || !context.prompts)
        return;
    const CADProject &readOnly = *context.project;
    const ProjectImage *found = readOnly.findLayer(layerId);
    if (!found)
        return;
    if (!viaDetachmentAllowed(context, layerId))
        return;
    // A copy: the questions below run event loops, and a record is never held across them.
    const ProjectImage layer = *found;
    const QString displayName = Localization::layerNameText(workingLayerDisplayName(layer));
    QWidget *parent = parentWindow(context);
    if (layer.layerKind() == kCrop && cropServesCadLayer(readOnly.layers(), layerId)) {
        context.prompts->information(parent, kDeleteTitle,
                                     QStringLiteral("This Crop is used as a CAD background or photo underlay. Delete "
                                                    "or reassign its CAD layers first."));
        return;
    }
    const int componentCount = countComponentInstancesOnLayer(readOnly, layerId);
    if (context.prompts->question(parent, kDeleteTitle, confirmationText(layer, componentCount),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    // The MASTER of a group hands its role over to a member the user chooses; still nothing has changed.
    const QString groupId = layer.synchronizationGroupId();
    QString referenceId;
    QTransform intoReference;
    if (!groupId.isEmpty() && layer.synchronizationReferenceLayerId() == layerId) {
        const QList<const ProjectImage *> candidates = replacementCandidates(readOnly.layers(), groupId, layerId);
        if (!candidates.isEmpty()) {
            const std::optional<QString> chosen = askReplacementReference(context, candidates);
            if (!chosen)
                return;
            const ProjectImage *reference = readOnly.findLayer(*chosen);
            bool invertible = false;
            if (reference)
                intoReference = reference->synchronizationTransform().inverted(&invertible);
            if (!reference || !invertible) {
                context.prompts->warning(
                    parent, QStringLiteral("Delete working layer"),
                    QStringLiteral("The synchronization group cannot be transferred to the selected reference layer."));
                return;
            }
            referenceId = *chosen;
        }
    }
    // The dialogs ran event loops: the layer and its VIA detachment are checked once more before any change.
    if (!readOnly.findLayer(layerId) || !viaDetachmentAllowed(context, layerId))
        return;

    CADProject &project = *context.project;
    const bool activeWasLayer = context.activeImageIsLayer();
    const QString activeId = activeWasLayer ? context.activeImageId() : QString();
    // The canvas lets go of its record before the list changes and is bound again by id at the end.
    if (activeWasLayer && context.canvas)
        context.canvas->setActiveLayer(nullptr);

    cancelPendingSynchronization(context);
    clearCropSelection(context);
    if (context.session->cropProcessing.layerId == layerId)
        resetCropProcessingPreview(context);

    if (!groupId.isEmpty() && layer.isCalibrated())
        applyLayerCalibrationChange(context, layerId);
    if (!referenceId.isEmpty()) {
        transferReference(project.layers(), groupId, layerId, referenceId, intoReference);
        // The group's remembered view was kept in the frame of the MASTER that goes.
        context.session->groupViewAnchors.remove(groupId);
    }

    const QString nextId =
        activeWasLayer ? nextActiveLayerId(readOnly.layers(), activeId, layerId, referenceId) : QString();
    if (activeWasLayer) {
        context.session->activeImageId.clear();
        context.session->activeImageIsLayer = false;
    }
    forgetLayerState(context, layerId);

    // Refused only when a locked layer would lose a VIA, which the check above has ruled out.
    ViaStack::detachDeletedLayer(project.layers(), project.viaLinks(), layerId);
    const int removedComponents = removeComponentInstancesOnLayer(project, layerId);
    removeLayerRecord(project.layers(), layerId);
    if (!groupId.isEmpty() && !dissolveGroupOfOne(project.layers(), groupId) && !referenceId.isEmpty())
        applyLayerCalibrationChange(context, referenceId);

    project.setViaLinks(rebuildViaLinkIndex(readOnly.layers(), readOnly.viaLinks()));
    // The group's transforms changed: the VIA centres and sizes follow before connectivity is rebuilt on them.
    if (!groupId.isEmpty())
        refreshViaGeometryAfterSync(project);
    Electrical::rebuildAll(project);
    runIfSet(context.synchronization.highlightNetwork);
    context.markProjectChanged();

    ProjectWorkspace::refreshProjectTree(context);
    if (activeWasLayer) {
        showNextActiveImage(context, nextId, nextId == activeId);
    } else {
        runIfSet(context.activeLayerViews.refreshLayerOverlayPanel);
        composeSynchronizedOverlay(context);
    }

    const QString status =
        removedComponents < 1
            ? Localization::interfaceText(QStringLiteral("Layer deleted: %1")).arg(displayName)
            : Localization::interfaceText(QStringLiteral("Layer deleted: %1; linked components removed: %2"))
                  .arg(displayName, QString::number(removedComponents));
    if (context.window)
        context.window->statusBar()->showMessage(status, 5000);
}
