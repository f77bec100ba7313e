/*
 * Aligns one working layer with another by matching points picked on both, and maintains the
 * synchronization groups. The point flow runs through callbacks: synchronizeLayersByPoints() asks
 * for the layers, pickAlignedLayerPoints() and acceptSynchronization() receive the two picks, and
 * applySynchronization() or a cancel ends the preview. Between these steps the state lives in the
 * session's PendingSynchronization. Group changes end in finishSynchronizationChange(), and
 * composeSynchronizedOverlay() redraws the overlaid layers, except while a preview is shown.
 */
#include "synchronizationcommands.h"

#include "electricalviews.h"
#include "layernames.h"
#include "previewbars.h"

#include "layeroverlays.h"

#include "activelayerswitch.h"
#include "applicationmenutranslator.h"
#include "boardoutlinecommands.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "derivedlayercommands.h"
#include "electricalrebuild.h"
#include "groupsynchronization.h"
#include "layercalibrationchange.h"
#include "layerinfotable.h"
#include "mainwindowcontext.h"
#include "perftrace.h"
#include "phrasepairs.h"
#include "projectworkspace.h"
#include "synchronizedlayerrenderer.h"
#include "synchronizedoverlay.h"
#include "technologicallayers.h"
#include "viageometryrefresh.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

namespace {

const QString kCrop = QStringLiteral("CROP");
const QString kCad = QStringLiteral("CAD");
const QString kSynchronizationTitle = QStringLiteral("Synchronization");
const QString kMasterTitle = QStringLiteral("MASTER Layer");

SynchronizationCommandState &state(MainWindowContext &context) {
    return context.synchronization;
}

// The synchronization by points in progress; only while a project is open.
PendingSynchronization &pendingOf(MainWindowContext &context) {
    return context.session->pendingSynchronization;
}

QWidget *parentWindow(MainWindowContext &context) {
    return context.window.get();
}

void showStatus(MainWindowContext &context, const QString &text, int milliseconds = 0) {
    if (context.window)
        context.window->statusBar()->showMessage(text, milliseconds);
}

QString interfaceText(const QString &english) {
    return Localization::interfaceText(english);
}

void runIfSet(const std::function<void()> &callback) {
    if (callback)
        callback();
}

void information(MainWindowContext &context, const QString &title, const QString &text) {
    if (context.prompts)
        context.prompts->information(parentWindow(context), title, text);
}

void warning(MainWindowContext &context, const QString &title, const QString &text) {
    if (context.prompts)
        context.prompts->warning(parentWindow(context), title, text);
}

// Lowers the preview flag together with the bar. composeSynchronizedOverlay() draws nothing while
// the flag is set, so this has to come before composing.
void hidePreviewBar(MainWindowContext &context) {
    SynchronizationCommandState &s = state(context);
    if (s.previewBar)
        s.previewBar->hide();
    if (context.session)
        context.session->synchronizationPreviewShown = false;
}

// Asks the canvas for as many points as the pending state names and passes them to the next step.
// The callback keeps the address of the context, so the context has to outlive the pick.
void startPick(MainWindowContext &context, void (*next)(MainWindowContext &, const QList<QPoint> &)) {
    if (!context.canvas || !context.session)
        return;
    MainWindowContext *ctx = &context;
    context.canvas->pickPoints(pendingOf(context).pointCount,
                               [ctx, next](const QList<QPoint> &points) { next(*ctx, points); });
}

} // namespace

// The common ending of an accepted synchronization, a new MASTER and a removal. The calibration is
// applied first, then the via geometry, then the electrical rebuild, and the network highlight
// follows on the rebuilt data. A project must be open: it is used without a check.
void finishSynchronizationChange(MainWindowContext &context, const QString &calibrationLayerId) {
    applyLayerCalibrationChange(context, calibrationLayerId);
    refreshViaGeometryAfterSync(*context.project);
    Electrical::rebuildAll(*context.project);
    runIfSet(state(context).highlightNetwork);
    context.markProjectChanged();
}

SynchronizationCommandState::SynchronizationCommandState() = default;
SynchronizationCommandState::~SynchronizationCommandState() = default;

// Finds the preview bar by its object name and ties its buttons to the flow. The buttons are told
// apart by position alone, the first accepting and the second cancelling, so their order in the
// bar matters. A second call would connect each button twice.
void connectSynchronizationPreviewBar(MainWindowContext &context) {
    SynchronizationCommandState &s = state(context);
    if (!context.cadWorkspace)
        return;
    QWidget *bar = context.cadWorkspace->findChild<QWidget *>(QStringLiteral("synchronizationPreviewBar"));
    if (!bar)
        return;
    s.previewBar = bar;
    s.previewLabel = bar->findChild<QLabel *>();
    if (s.previewLabel)
        s.previewLabel->setTextFormat(Qt::PlainText);
    const QList<QPushButton *> buttons = bar->findChildren<QPushButton *>();
    MainWindowContext *ctx = &context;
    if (buttons.size() >= 2) {
        QObject::connect(buttons.at(0), &QPushButton::clicked, bar, [ctx] { applySynchronization(*ctx); });
        QObject::connect(buttons.at(1), &QPushButton::clicked, bar,
                         [ctx] { cancelSynchronizationFromPreviewBar(*ctx); });
    }
}

// Drops the pending state, the preview and a running pick, then composes the ordinary overlay
// again. The preview flag has to be down before composing, or the preview picture would stay on
// the canvas. The pending state is reset in place, so a reference from pendingOf() reads as empty
// afterwards.
void cancelPendingSynchronization(MainWindowContext &context) {
    if (context.session)
        pendingOf(context) = PendingSynchronization();
    hidePreviewBar(context);
    if (context.canvas)
        context.canvas->cancelPointPick();
    composeSynchronizedOverlay(context);
}

void cancelSynchronizationFromPreviewBar(MainWindowContext &context) {
    cancelPendingSynchronization(context);
    resetSynchronizationPick(context);
    showStatus(context, interfaceText(QStringLiteral("Layer synchronization cancelled.")), 3000);
}

// Lists the Crop layers except the chosen reference and preselects one: the active layer if it is
// listed, otherwise the last listed layer without a group. With a CAD reference active, a grouped
// Crop A and ungrouped B and C, the choice is C. If neither rule finds a layer, the combo box
// keeps its first entry.
void fillSynchronizationLayerCombo(const ProjectSession *session, QComboBox *reference, QComboBox *aligned) {
    aligned->clear();
    if (!session)
        return;
    const CADProject &project = *session->document;
    const QString referenceId = reference->currentData().toString();
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != kCrop || layer.id() == referenceId)
            continue;
        const QString display = Localization::layerNameText(workingLayerDisplayName(layer));
        const QString file = QFileInfo(layer.originalFilename()).fileName();
        aligned->addItem(file.isEmpty() ? display : QStringLiteral("%1 — %2").arg(display, file), layer.id());
    }
    const ProjectImage *active = session->activeLayer();
    if (active && active->layerKind() == kCrop) {
        const int index = aligned->findData(active->id());
        if (index >= 0) {
            aligned->setCurrentIndex(index);
            return;
        }
    }
    if (reference->currentIndex() < 0)
        return;
    for (int i = aligned->count() - 1; i >= 0; --i) {
        const ProjectImage *layer = project.findLayer(aligned->itemData(i).toString());
        if (layer && !layer->hasSynchronizationGroup()) {
            aligned->setCurrentIndex(i);
            return;
        }
    }
}

// Asks for the two layers and the number of points, has the choice checked by
// planPointSynchronization() and starts the pick on the reference layer. The flow then continues
// in pickAlignedLayerPoints().
void synchronizeLayersByPoints(MainWindowContext &context) {
    if (!context.project || !context.session)
        return;
    runIfSet(context.activeLayerViews.resetCropProcessingPreview);
    const QList<ProjectImage> &layers = context.project->layers();
    if (!canSynchronizeByPoints(layers)) {
        information(context, kSynchronizationTitle,
                    QStringLiteral("Create a new Crop photo and select an existing synchronized CAD layer as its "
                                   "fixed reference. Working copies cannot be aligned directly."));
        return;
    }
    // An unfinished synchronization is dropped before the dialog opens, so its points cannot mix
    // with the new choice. It stays dropped even if the dialog is cancelled.
    cancelPendingSynchronization(context);

    QDialog dialog(parentWindow(context));
    dialog.setWindowTitle(kSynchronizationTitle);
    dialog.setMinimumWidth(430);
    auto *form = new QFormLayout(&dialog);
    auto *referenceBox = new QComboBox(&dialog);
    referenceBox->setObjectName(QStringLiteral("synchronizationReference"));
    auto *alignedBox = new QComboBox(&dialog);
    alignedBox->setObjectName(QStringLiteral("synchronizationAligned"));
    Localization::keepUserTexts(referenceBox);
    Localization::keepUserTexts(alignedBox);
    auto *count = new QSpinBox(&dialog);
    count->setObjectName(QStringLiteral("synchronizationPointCount"));
    count->setRange(2, 6);
    count->setValue(4);
    form->addRow(QStringLiteral("Reference layer (fixed):"), referenceBox);
    form->addRow(QStringLiteral("Layer to align:"), alignedBox);
    form->addRow(QStringLiteral("Corresponding points (2–6):"), count);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, alignedBox] {
        // Without a layer to align there is nothing to do: OK stays without effect.
        if (alignedBox->currentIndex() >= 0)
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    const ProjectImage *active = activeDerivedLayer(context);
    int remembered = 0;
    int firstCad = -1;
    for (const ProjectImage &layer : layers) {
        // A CAD layer can serve as reference only when it is in a group; other CAD layers are
        // skipped. Both remembered and firstCad take count() before the entry is added, so they
        // are positions in the combo box, not in the project's layers.
        const bool cad = layer.layerKind() == kCad && layer.hasSynchronizationGroup();
        if (layer.layerKind() != kCrop && !cad)
            continue;
        if (active && active->id() == layer.id())
            remembered = referenceBox->count();
        if (cad && firstCad < 0)
            firstCad = referenceBox->count();
        referenceBox->addItem(cad ? Localization::layerNameText(workingLayerDisplayName(layer)) +
                                        Localization::pick(" [CAD reference]", " [CAD-опора]")
                                  : Localization::layerNameText(workingLayerDisplayName(layer)),
                              layer.id());
    }
    const bool activeIsCad = active && active->layerKind() == kCad;
    // An active CAD layer keeps its own entry, or entry 0 when it is not listed. Otherwise the
    // first CAD entry is preferred: with an active Crop at 0 and a CAD layer at 1, entry 1 becomes
    // the reference and the Crop is left to be aligned. Without CAD entries the active Crop is
    // taken.
    referenceBox->setCurrentIndex(activeIsCad || firstCad < 0 ? remembered : firstCad);
    MainWindowContext *ctx = &context;
    // Connected after the first selection, so filling the reference list does not refill the other
    // box; the call below does that once.
    QObject::connect(referenceBox, &QComboBox::currentIndexChanged, &dialog, [ctx, referenceBox, alignedBox] {
        fillSynchronizationLayerCombo(ctx->session.get(), referenceBox, alignedBox);
    });
    fillSynchronizationLayerCombo(context.session.get(), referenceBox, alignedBox);

    if (!context.prompts || context.prompts->runDialog(dialog) != QDialog::Accepted)
        return;
    const QString referenceId = referenceBox->currentData().toString();
    const QString alignedId = alignedBox->currentData().toString();
    const int points = count->value();

    // The plan can exchange the two roles, so from here on the ids come from it and not from the
    // combo boxes. A refusal without a message ends quietly.
    const PointSynchronizationPlan plan = planPointSynchronization(context.project->layers(), referenceId, alignedId);
    if (!plan.ok) {
        if (plan.message.isEmpty())
            return;
        if (plan.warning)
            warning(context, kSynchronizationTitle, plan.message);
        else
            information(context, kSynchronizationTitle, plan.message);
        return;
    }
    if (plan.swapped) {
        showStatus(context,
                   interfaceText(QStringLiteral("Existing synchronization group selected as the fixed reference; the "
                                                "new Crop layer will join that group.")),
                   5000);
    }
    if (!context.session)
        return;
    // Filled in before the pick starts, because startPick() reads pointCount from here. Layers are
    // kept as ids, so that each later step can look them up and notice when one has gone.
    PendingSynchronization &pending = pendingOf(context);
    pending.referenceLayerId = plan.referenceLayerId;
    pending.alignedLayerId = plan.alignedLayerId;
    pending.groupId = plan.groupId;
    pending.fixedReferenceId = plan.fixedReferenceId;
    pending.pointCount = points;
    pending.pending = true;

    switchActiveLayerById(context, pending.referenceLayerId, true);
    // The single argument fills both places: for 4 points the text asks for 4 points in order 1 to
    // 4.
    showStatus(context,
               interfaceText(QStringLiteral("Reference layer: select %1 points in order 1 to %1.")).arg(points));
    startPick(context, &pickAlignedLayerPoints);
}

// Stores the reference points and starts the second pick on the layer to align, with the same
// count, so that the two lists pair up by index. The layer may have been removed during the first
// pick; the whole synchronization is then cancelled.
void pickAlignedLayerPoints(MainWindowContext &context, const QList<QPoint> &points) {
    if (!context.session)
        return;
    PendingSynchronization &pending = pendingOf(context);
    pending.referencePoints = points;
    if (!context.project || !context.project->findLayer(pending.alignedLayerId)) {
        cancelPendingSynchronization(context);
        return;
    }
    switchActiveLayerById(context, pending.alignedLayerId, true);
    showStatus(context,
               interfaceText(QStringLiteral("Aligned layer: select the same %1 points in the identical order."))
                   .arg(pending.pointCount));
    startPick(context, &acceptSynchronization);
}

// Fits a transform to the two point lists and shows the outcome as a preview. The result goes only
// into the pending state; applySynchronization() is what hands it to the layers. A fit with too
// few agreeing pairs is cancelled and explained.
void acceptSynchronization(MainWindowContext &context, const QList<QPoint> &points) {
    if (!context.session)
        return;
    SynchronizationCommandState &s = state(context);
    PendingSynchronization &pending = pendingOf(context);
    const ProjectImage *reference = context.project ? context.project->findLayer(pending.referenceLayerId) : nullptr;
    const ProjectImage *aligned = context.project ? context.project->findLayer(pending.alignedLayerId) : nullptr;
    if (!reference || !aligned) {
        cancelPendingSynchronization(context);
        return;
    }
    pending.alignedPoints = points;
    const PointSynchronizationFit fit = fitPointSynchronization(*reference, *aligned, pending.referencePoints, points);
    if (!fit.accepted) {
        const int count = int(points.size());
        cancelPendingSynchronization(context);
        warning(context, QStringLiteral("Synchronization rejected"),
                QStringLiteral("Only %1 of %2 point pairs agree. At least %3 are required. No synchronization was "
                               "applied.")
                    .arg(fit.inlierCount)
                    .arg(count)
                    .arg(fit.requiredInliers));
        return;
    }
    pending.transform = fit.transform;
    pending.fittedTransform = fit.fitted;
    pending.inlierCount = fit.inlierCount;
    pending.rmsPixels = fit.rmsPixels;

    switchActiveLayerById(context, pending.referenceLayerId, true);
    // The switch may have asked for a composition: the preview replaces it.
    if (context.session && context.session->overlayComposer)
        context.session->overlayComposer->invalidate();
    // Looked up again, because the active layer was switched in between and the earlier pointers
    // may no longer hold.
    reference = context.project->findLayer(pending.referenceLayerId);
    aligned = context.project->findLayer(pending.alignedLayerId);
    const QImage preview = renderSynchronizedImageLayer(reference, aligned, fit.fitted);
    if (context.canvas) {
        if (preview.isNull())
            context.canvas->clearSynchronizedOverlay();
        else
            context.canvas->setSynchronizedOverlay(preview);
    }
    const int count = int(points.size());
    if (s.previewLabel) {
        // With 6 points of which 5 agree, this reads matched 5/6, rejected 1.
        s.previewLabel->setText(interfaceText(QStringLiteral("Synchronization preview — matched %1/%2, rejected %3, "
                                                             "RMS %4 px"))
                                    .arg(fit.inlierCount)
                                    .arg(count)
                                    .arg(count - fit.inlierCount)
                                    .arg(fit.rmsPixels, 0, 'f', 2));
    }
    if (s.previewBar)
        s.previewBar->show();
    // From here on composeSynchronizedOverlay() leaves the canvas alone, until hidePreviewBar()
    // lowers the flag.
    context.session->synchronizationPreviewShown = true;
    showStatus(context, interfaceText(QStringLiteral("Inspect the overlay, then choose Accept or Cancel.")));
}

// Commits the previewed synchronization and brings the project tree, active layer and overlay up
// to date. A missing layer, an empty group id or a refusal by applyPointSynchronization() gives a
// warning and cancels the pending synchronization, preview included.
void applySynchronization(MainWindowContext &context) {
    if (!context.session)
        return;
    // A copy, not a reference: the layer ids in the session are cleared further down, while the
    // reference id is still needed for the layer switch and the board outline.
    const PendingSynchronization pending = pendingOf(context);
    if (!context.project || !context.project->findLayer(pending.referenceLayerId) ||
        !context.project->findLayer(pending.alignedLayerId) || pending.groupId.isEmpty()) {
        warning(context, kSynchronizationTitle, QStringLiteral("One of the selected layers is no longer available."));
        cancelPendingSynchronization(context);
        return;
    }
    QString calibrationLayerId;
    QString error;
    if (!applyPointSynchronization(context.project->layers(), pending, &calibrationLayerId, &error)) {
        warning(context, kSynchronizationTitle, error);
        cancelPendingSynchronization(context);
        return;
    }
    finishSynchronizationChange(context, calibrationLayerId);

    hidePreviewBar(context);
    if (context.session) {
        // Only the flag and the two layer ids are reset. The points, transforms and statistics of
        // the accepted fit stay in the session until the next start or cancel.
        PendingSynchronization &done = pendingOf(context);
        done.pending = false;
        done.referenceLayerId.clear();
        done.alignedLayerId.clear();
    }
    if (context.canvas)
        context.canvas->cancelPointPick();
    ProjectWorkspace::refreshProjectTree(context);
    switchActiveLayerById(context, pending.referenceLayerId, true);
    composeSynchronizedOverlay(context);
    showStatus(context,
               interfaceText(QStringLiteral("Layers synchronized: %1/%2 points, RMS error %3 px."))
                   .arg(pending.inlierCount)
                   .arg(pending.pointCount)
                   .arg(pending.rmsPixels, 0, 'f', 2),
               6000);
    // Comes last, when calibration, connectivity and views already follow the new alignment.
    if (ProjectImage *reference = context.project->findLayer(pending.referenceLayerId))
        autoCreateBoardOutline(context, reference);
}

// Makes the active Crop or CAD layer the one whose calibration its group follows, by handing its
// id to finishSynchronizationChange(). checkLayerSynchronization() has to agree first; if it
// refuses, the remembered views and the calibration are left as they were.
void assignMasterLayer(MainWindowContext &context) {
    ProjectImage *active = activeDerivedLayer(context);
    if (!active || !active->hasSynchronizationGroup() ||
        (active->layerKind() != kCrop && active->layerKind() != kCad)) {
        information(context, kMasterTitle, QStringLiteral("Сначала выберите синхронизированный Crop или CAD-слой."));
        return;
    }
    const QString activeId = active->id();
    QString error;
    if (!checkLayerSynchronization(context.project->layers(), active, &error)) {
        warning(context, kMasterTitle, error);
        return;
    }
    // The remembered views were kept in the frame of the group's former MASTER.
    context.session->groupViewAnchors.clear();
    finishSynchronizationChange(context, activeId);
    ProjectWorkspace::refreshProjectTree(context);
    showLayerInfo(context, context.project->findLayer(activeId));
    const ActiveLayerViews &views = context.activeLayerViews;
    runIfSet(views.refreshLayerOverlayPanel);
    composeSynchronizedOverlay(context);
    runIfSet(views.refreshViaProjections);
    runIfSet(views.compareSynchronizationGuides);
    runIfSet(views.updateElectricalMarkers);
    const ProjectImage *master = context.project->findLayer(activeId);
    showStatus(context,
               interfaceText(QStringLiteral("MASTER Layer назначен: %1. Сохраните проект."))
                   .arg(master ? Localization::layerNameText(workingLayerDisplayName(*master)) : QString()),
               6000);
}

// Takes the active layer out of its group, then rebuilds the calibration, connectivity and views
// that depended on it. The id is saved first, so that the later steps do not rely on the layer
// pointer after the change.
void removeFromSynchronizationGroup(MainWindowContext &context) {
    ProjectImage *active = activeDerivedLayer(context);
    if (!active || !active->hasSynchronizationGroup()) {
        information(context, kSynchronizationTitle, QStringLiteral("The active working layer is not synchronized."));
        return;
    }
    const QString activeId = active->id();
    const GroupRemoval removal = removeLayerFromSynchronizationGroup(context.project->layers(), activeId);
    if (!removal.ok) {
        information(context, kSynchronizationTitle, removal.message);
        return;
    }
    // The menus list only layers of the active layer's group, so a mark left here could no longer
    // be unticked from the former group.
    context.session->overlaidLayerIds.remove(activeId);
    finishSynchronizationChange(context, activeId);
    ProjectWorkspace::refreshProjectTree(context);
    switchActiveLayerById(context, activeId, true);
    runIfSet(context.activeLayerViews.refreshLayerOverlayPanel);
    composeSynchronizedOverlay(context);
    showStatus(context, interfaceText(QStringLiteral("Layer removed from the synchronization group.")), 4000);
}

namespace {

// Rebuilds the menu with the layers of one kind in the active layer's group, each with a tick that
// lays it over the canvas. The active layer must be of that kind too: with a Crop active, the CAD
// menu shows just the disabled line, even if the group holds CAD layers. Clearing removes the
// former actions with their connections, so the menu can be refilled repeatedly.
void fillOverlayMenu(MainWindowContext &context, QMenu *menu, const QString &kind) {
    if (!menu)
        return;
    menu->clear();
    Localization::keepUserTexts(menu);
    const bool photos = kind == kCrop;
    const ProjectImage *active = activeDerivedLayer(context);
    if (!active || active->layerKind() != kind || !active->hasSynchronizationGroup()) {
        QAction *empty = menu->addAction(
            photos ? Localization::pick("No synchronized layers for the active layer",
                                        "Нет синхронизированных слоёв для активного слоя")
                   : Localization::pick("No synchronized CAD layers", "Нет синхронизированных CAD-слоёв"));
        empty->setEnabled(false);
        return;
    }
    const QString groupId = active->synchronizationGroupId();
    const QString activeId = active->id();
    MainWindowContext *ctx = &context;
    for (const ProjectImage &layer : context.project->layers()) {
        if (layer.layerKind() != kind || layer.synchronizationGroupId() != groupId)
            continue;
        // A name is shown as written: an ampersand is not a mnemonic.
        QString text = Localization::layerNameText(photos ? workingLayerDisplayName(layer) : layer.name());
        QAction *action = menu->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setCheckable(true);
        // The active layer is the picture on the canvas itself, not an overlay, so its tick is
        // fixed and has no handler.
        if (layer.id() == activeId) {
            action->setChecked(true);
            action->setEnabled(false);
            if (photos)
                action->setToolTip(Localization::pick("Active working layer", "Активный рабочий слой"));
            continue;
        }
        // Set before the connection below, so restoring a stored tick does not trigger a
        // composition for each entry.
        action->setChecked(context.session->overlaidLayerIds.contains(layer.id()));
        const QString id = layer.id();
        // The handler holds the layer's id instead of a pointer and checks the session again,
        // since the project may be closed before the tick changes.
        QObject::connect(action, &QAction::toggled, menu, [ctx, id, photos](bool checked) {
            if (!ctx->session)
                return;
            if (checked)
                ctx->session->overlaidLayerIds.insert(id);
            else
                ctx->session->overlaidLayerIds.remove(id);
            if (photos)
                runIfSet(ctx->activeLayerViews.refreshLayerOverlayPanel);
            composeSynchronizedOverlay(*ctx);
        });
    }
}

} // namespace

void fillSynchronizedLayersMenu(MainWindowContext &context, QMenu *menu) {
    fillOverlayMenu(context, menu, kCrop);
}

void fillSynchronizedCadLayersMenu(MainWindowContext &context, QMenu *menu) {
    fillOverlayMenu(context, menu, kCad);
}

void clearOverlaySelections(MainWindowContext &context) {
    resetLayerOverlays(context);
    runIfSet(context.activeLayerViews.refreshLayerOverlayPanel);
    composeSynchronizedOverlay(context);
    showStatus(context, interfaceText(QStringLiteral("All synchronized overlays are hidden.")), 3000);
}

// Carries a changed calibration on to the layer's group, the vias and the electrical data. A null
// layer or an empty id skips the propagation, but the vias and connectivity are still rebuilt and
// the project is marked as changed.
void onLayerCalibrationChanged(MainWindowContext &context, ProjectImage *layer) {
    if (!context.project)
        return;
    const QString layerId = layer ? layer->id() : QString();
    if (!layerId.isEmpty()) {
        propagateLayerCalibration(context.project->layers(), layerId);
        ProjectImage *active = activeDerivedLayer(context);
        const auto &showPhoto = context.activeLayerViews.showReplacementPhotoUnderCad;
        // Asked for after the propagation, so that the photo under an active CAD layer is shown
        // again with the new calibration in place.
        if (active && active->layerKind() == kCad && !active->photoUnderlayLayerId().isEmpty() && showPhoto)
            showPhoto(active);
    }
    refreshViaGeometryAfterSync(*context.project);
    Electrical::rebuildAll(*context.project);
    runIfSet(state(context).highlightNetwork);
    context.markProjectChanged();
    if (context.refreshActiveLayerActions)
        context.refreshActiveLayerActions(context.editing());
}

// Plans the overlay from the active layer and the ticked layers and gives it to the session's
// composer, whose picture reaches the canvas through the callback. Call it after a change of the
// ticks, the active layer or the calibration. An active image that is not a layer goes into the
// plan as an empty id.
void composeSynchronizedOverlay(MainWindowContext &context) {
    if (!context.canvas)
        return;
    // Without a project nothing is laid over the canvas; a composition still running ended with its session.
    if (!context.session) {
        context.canvas->clearSynchronizedOverlay();
        return;
    }
    ProjectSession &session = *context.session;
    // The preview of a synchronization by points stays until Accept or Cancel.
    if (session.synchronizationPreviewShown)
        return;
    PerfTrace trace("layers.overlay", 0.0);
    if (!session.overlayComposer)
        session.overlayComposer = std::make_unique<SynchronizedOverlayComposer>();
    const OverlayCompositionPlan plan =
        planSynchronizedOverlay(*context.project, context.activeImageIsLayer() ? context.activeImageId() : QString(),
                                session.overlaidLayerIds, QString());
    if (!plan.valid) {
        // Invalidated before the canvas is cleared, so that a composition still running cannot
        // bring its picture back.
        session.overlayComposer->invalidate();
        context.canvas->clearSynchronizedOverlay();
        return;
    }
    // The picture may arrive after the canvas is gone; the guarded pointer then reads null and the
    // picture is dropped.
    QPointer<CADCanvas> canvas = context.canvas;
    session.overlayComposer->compose(plan.request, [canvas](const QImage &image) {
        if (!canvas)
            return;
        if (image.isNull())
            canvas->clearSynchronizedOverlay();
        else
            canvas->setSynchronizedOverlay(image);
    });
}
