/*
 * Fits one layer by hand, against a reference layer or, in local mode, through its own canvas
 * values, while a modal dialog previews each change. The command settles which layer is fitted,
 * refuses locked layers, then backs up the layers that will move before the dialog runs. Previews
 * write into the project's own layers, so accepting keeps what is already there and rebuilds what
 * depends on it, while cancelling puts back the backups and the saved overlay set. Prompts,
 * session and canvas may each be absent; without a project the command does nothing.
 */
#include "precisefitcommands.h"

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "derivedlayercommands.h"
#include "electricalrebuild.h"
#include "electricalviews.h"
#include "imagedecoding.h"
#include "layerinfotable.h"
#include "layernames.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "pointsynchronization.h"
#include "precisefit.h"
#include "precisefitdialog.h"
#include "synchronizationcommands.h"
#include "viageometryrefresh.h"

#include <QMainWindow>
#include <QStatusBar>

#include <utility>

namespace {

const QString kTitle = QStringLiteral("Точная подгонка");

// Without prompts the message is dropped, but the callers return all the same, so a refusal holds
// either way.
void information(MainWindowContext &context, const QString &text) {
    if (context.prompts)
        context.prompts->information(context.window.get(), kTitle, text);
}

void warning(MainWindowContext &context, const QString &text) {
    if (context.prompts)
        context.prompts->warning(context.window.get(), kTitle, text);
}

QString displayName(const CADProject &project, const QString &layerId) {
    const ProjectImage *layer = project.findLayer(layerId);
    return layer ? Localization::layerNameText(workingLayerDisplayName(*layer)) : QString();
}

using OverlaidSets = QSet<QString>;

// Without a session the set reads as empty and writes to it are ignored, so saving and restoring
// need no check of their own.
OverlaidSets overlaidSets(const MainWindowContext &context) {
    return context.session ? context.session->overlaidLayerIds : OverlaidSets();
}

void setOverlaidSets(MainWindowContext &context, const OverlaidSets &sets) {
    if (context.session)
        context.session->overlaidLayerIds = sets;
}

// Takes the set by value: the caller's copy stays as it was, which lets the saved set survive
// until a cancel.
OverlaidSets withLayers(OverlaidSets sets, const QStringList &ids) {
    for (const QString &id : ids)
        sets.insert(id);
    return sets;
}

OverlaidSets withoutLayer(OverlaidSets sets, const QString &id) {
    sets.remove(id);
    return sets;
}

void refreshOverlays(MainWindowContext &context) {
    if (const auto &refresh = context.activeLayerViews.refreshLayerOverlayPanel)
        refresh();
    composeSynchronizedOverlay(context);
}

struct FittedChoice {
    QString layerId;        // empty when the user cancels
    bool levelling = false; // the MASTER's own picture, turned in local mode
};

// The fitted layer's choice: the only candidate, the one the user picks by row (equal names stay apart), or the
// active layer itself in local mode. When the board may be levelled, the MASTER's own picture is offered last.
FittedChoice chooseFittedLayer(MainWindowContext &context, const PreciseFitChoice &choice, bool offerLevelling) {
    // No candidates means local mode, where the active layer is fitted without a question, even if
    // levelling is on offer.
    if (choice.candidateLayerIds.isEmpty())
        return {choice.activeLayerId, false};
    // A single candidate is taken without asking only when levelling is not a second possibility.
    if (choice.candidateLayerIds.size() == 1 && !offerLevelling)
        return {choice.candidateLayerIds.first(), false};
    QStringList names;
    for (const QString &id : choice.candidateLayerIds)
        names.append(displayName(*context.project, id));
    if (offerLevelling)
        names.append(Localization::pick("%1 — level the whole board (MASTER)", "%1 — выровнять всю плату (MASTER)")
                         .arg(displayName(*context.project, choice.levellingLayerId)));
    // Without prompts the first row is taken, which is the first candidate, as levelling is
    // appended after them.
    const std::optional<int> row =
        context.prompts ? context.prompts->askNamedItem(context.window.get(), kTitle,
                                                        QStringLiteral("Какой слой подгонять:"), names, 0)
                        : std::optional<int>(0);
    if (!row || *row < 0 || *row >= names.size())
        return {};
    // The levelling row sits one past the candidates. With two candidates the rows are 0 and 1 for
    // them and 2 for levelling, and 2 equals the candidate count; the range check above lets that
    // row through only if it was offered.
    if (*row == choice.candidateLayerIds.size())
        return {choice.levellingLayerId, true};
    return {choice.candidateLayerIds.at(*row), false};
}

// After an accepted fit in reference mode the group's calibration, the VIA geometry and the connectivity follow the
// new transforms, as after every other change of a synchronization.
void finishAcceptedReferenceFit(MainWindowContext &context, const QString &referenceLayerId) {
    applyLayerCalibrationChange(context, referenceLayerId);
    refreshViaGeometryAfterSync(*context.project);
}

} // namespace

void preciseFitLayer(MainWindowContext &context) {
    if (!context.project)
        return;
    CADProject &project = *context.project;
    const PreciseFitChoice choice = context.activeImageIsLayer()
                                        ? choosePreciseFitLayers(project.layers(), context.activeImageId())
                                        : PreciseFitChoice();
    if (!choice.ok) {
        information(context, QStringLiteral("Сначала выберите Working copy, Crop или CAD-слой."));
        return;
    }
    // Turning the MASTER levels the board: offered where a turn is made.
    const bool offerLevelling = !context.preciseFitScaleAndOffset && !choice.levellingLayerId.isEmpty();
    const FittedChoice chosen = chooseFittedLayer(context, choice, offerLevelling);
    const QString fittedId = chosen.layerId;
    if (fittedId.isEmpty())
        return;
    // The preview lies over the reference, so the reference found in the group is shown first.
    if (choice.referenceFromGroup && !switchActiveLayerById(context, choice.referenceLayerId, true))
        return;

    // Levelling turns the MASTER itself, so it runs in local mode even though the group has a
    // reference.
    const bool referenceMode = choice.referenceMode() && !chosen.levelling;
    const ProjectImage *fitted = std::as_const(project).findLayer(fittedId);
    if (!fitted)
        return;
    if (fitted->isLocked()) {
        information(context, QStringLiteral("Выбранный слой заблокирован. Сначала снимите блокировку."));
        return;
    }
    // A negative side stands for an unknown size.
    if (fitted->imageWidth() < 0 || fitted->imageHeight() < 0) {
        warning(context, QStringLiteral("Размер выбранного слоя неизвестен."));
        return;
    }
    const QSize fittedSize(fitted->imageWidth(), fitted->imageHeight());
    QImage picture;
    // Only reference mode draws the fitted layer as an overlay picture, so only there must its
    // bytes decode. It is decoded once here and reused by every preview.
    if (referenceMode) {
        picture = decodeImage(preciseFitPictureBytes(project.layers(), fittedId));
        if (picture.isNull()) {
            warning(context,
                    QStringLiteral("Фоновое изображение подгоняемого слоя не удалось загрузить для предпросмотра."));
            return;
        }
    }
    const QStringList movingIds = chosen.levelling ? boardLevellingLayerIds(project.layers(), fittedId)
                                                   : preciseFitMovingLayerIds(project.layers(), fittedId);
    // The linked layers move together with the fitted one, so a single locked one refuses the
    // whole fit before anything is changed. The fitted layer's own lock was checked above.
    for (const QString &id : movingIds) {
        const ProjectImage *moving = std::as_const(project).findLayer(id);
        if (id != fittedId && moving && moving->isLocked()) {
            information(context, QStringLiteral("Связанный CAD-слой «%1» заблокирован. Снимите блокировку, чтобы "
                                                "изображение и CAD-объекты вращались вместе.")
                                     .arg(Localization::layerNameText(workingLayerDisplayName(*moving))));
            return;
        }
    }

    PreciseFitDialog::Setup setup;
    // Local mode continues from the values the layer already has; reference mode keeps the
    // dialog's default start. The layer stores scale as a factor and the dialog takes percent:
    // 1.02 becomes 102.
    if (!referenceMode) {
        setup.initial.angleDegrees = fitted->canvasFineRotationDegrees();
        setup.initial.scalePercent = fitted->canvasFineScale() * 100.0;
        setup.initial.translationX = fitted->canvasFineTranslationX();
        setup.initial.translationY = fitted->canvasFineTranslationY();
        setup.initial.pivotAnchor = fitted->rotationPivotAnchor();
    }
    fitted = nullptr; // the overlays and the preview come next: records are looked up by id from here on

    PreciseFitSession session;
    session.referenceMode = referenceMode;
    session.referenceLayerId = choice.referenceLayerId;
    session.fittedLayerId = fittedId;
    session.movingLayerIds = movingIds;
    session.fittedImageSize = fittedSize;
    // Must be taken before the first preview, which already changes the layers; a later backup
    // would hold previewed values and cancelling could not undo them.
    session.backups = backupPreciseFitLayers(project.layers(), movingIds);

    const OverlaidSets saved = overlaidSets(context);
    // With A overlaid, reference M and fitted layer C, saved is {A}, accepted is {A, M, C}, and
    // the set shown during the dialog is {A, M}. Cancelling returns to {A}. In local mode the set
    // does not change.
    const OverlaidSets accepted = referenceMode ? withLayers(saved, {choice.referenceLayerId, fittedId}) : saved;
    if (referenceMode) {
        // The fitted layer is shown by the preview instead of the overlay.
        setOverlaidSets(context, withoutLayer(accepted, fittedId));
        refreshOverlays(context);
    }

    setup.mode = context.preciseFitScaleAndOffset ? PreciseFitDialog::CanvasFitMode : PreciseFitDialog::RotationMode;
    setup.referenceMode = referenceMode;
    setup.referenceName = displayName(project, choice.referenceLayerId);
    setup.fittedName = displayName(project, fittedId);
    setup.shiftStep = context.rememberedShiftStep;

    MainWindowContext *ctx = &context;
    // The session and the picture are captured by value, while the layers are reached through the
    // context at each call, so no reference to a layer record is kept between previews.
    auto preview = [ctx, session, picture](const PreciseFitValues &values) {
        const PreciseFitPreview result = applyPreciseFitPreview(ctx->project->layers(), session, values);
        if (CADCanvas *canvas = ctx->canvas) {
            // Local mode has no overlay picture: the changed layer values show through the repaint
            // alone.
            if (session.referenceMode && result.overlayValid)
                canvas->setOverlayImage(picture, result.overlayTransform, result.pivot, values.angleDegrees);
            canvas->repaint();
        }
        return result;
    };
    PreciseFitDialog dialog(setup, preview, context.window.get());
    // Previews the starting values before the modal loop, since in reference mode the fitted layer
    // has just been taken out of the overlay.
    dialog.updatePreciseFitPreview();
    const bool accept = (context.prompts ? context.prompts->runDialog(dialog) : dialog.exec()) == QDialog::Accepted;
    // The shift step is remembered for the next fit whether this one is accepted or cancelled.
    context.rememberedShiftStep = dialog.shiftStep();

    // Removed for both outcomes before the overlays are composed again, or the preview picture
    // would remain over the fitted layer's regular one.
    if (context.canvas)
        context.canvas->clearOverlayImage();
    // The dialog's values are not applied here, because the last preview left them in the layers.
    if (accept) {
        if (referenceMode) {
            setOverlaidSets(context, accepted);
            finishAcceptedReferenceFit(context, choice.referenceLayerId);
        }
        // Runs after the calibration and VIA refresh of reference mode, so that connectivity is
        // built from the final geometry; the network highlight then follows the rebuilt
        // connections.
        Electrical::rebuildAll(project);
        highlightNetwork(context);
        context.markProjectChanged();
        if (context.window)
            context.window->statusBar()->showMessage(preciseFitAcceptedMessage(dialog.values(), dialog.pivotText()),
                                                     7000);
    } else {
        // Cancelling neither rebuilds connectivity nor marks the project changed, as the layers
        // return to their state before the dialog.
        restorePreciseFitLayers(project.layers(), session.backups);
        setOverlaidSets(context, saved);
    }

    // From here both outcomes share the same path: the views are brought in line with whatever the
    // layers and the overlay set now hold.
    showLayerInfo(context, project.findLayer(fittedId));
    refreshOverlays(context);
    const auto &showPhoto = context.activeLayerViews.showReplacementPhotoUnderCad;
    ProjectImage *active = context.activeImageIsLayer() ? project.findLayer(context.activeImageId()) : nullptr;
    // The photo is shown again only for an active CAD layer that names one, since its record may
    // have been changed by the fit or by the restore.
    if (showPhoto && active && active->layerKind() == QLatin1String("CAD") && !active->photoUnderlayLayerId().isEmpty())
        showPhoto(active);
}
