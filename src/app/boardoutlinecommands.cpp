/*
 * Edits, rebuilds or creates a Board Outline layer from the result of a modal dialog. Editing and
 * rebuilding share one path: the active layer is read through const access, the dialog yields new
 * geometry, and commitThroughCanvas writes it and marks the project changed. Creation writes to
 * the project directly, because there is no layer on the canvas to edit yet, and then synchronizes
 * the technological layers. After a successful change the project tree is refreshed, and a rebuilt
 * or new outline is also made the active layer.
 */
#include "boardoutlinecommands.h"

#include "activelayerswitch.h"
#include "boardlevelling.h"
#include "boardoutlinedialog.h"
#include "boardoutlineeditordialog.h"
#include "boardoutlineproposal.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "electricalviews.h"
#include "languagesettings.h"
#include "mainwindowcontext.h"
#include "photounderlaytransform.h"
#include "phrasepairs.h"
#include "projectworkspace.h"
#include "technologicallayers.h"

#include <QMainWindow>
#include <QStatusBar>

namespace {

const QString kTitle = QStringLiteral("Board Outline");

void showStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(Localization::interfaceText(text), milliseconds);
}

void warn(MainWindowContext &context, const QString &text) {
    context.prompts->warning(context.window.get(), kTitle, text);
}

bool isBoardOutlineType(const ProjectImage &layer) {
    // Trimmed and compared in upper case, so " board_outline " counts as a Board Outline too.
    return layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE");
}

const ProjectImage *layerById(const CADProject &project, const QString &id) {
    // An empty id means that no source is recorded, so it gives null without a search.
    return id.isEmpty() ? nullptr : project.findLayer(id);
}

// Commits through the canvas, which edits the project's own record of its layer (found by id).
// Here and in the commands below the active layer is looked up read only: looking it up must not detach the layer list
// from a copy that still shares it, which would move the record under the canvas.
bool commitThroughCanvas(MainWindowContext &context, const QList<CADTrace> &traces,
                         const QList<MechanicalHole> &holes) {
    if (!context.canvas)
        return false;
    const ProjectImage *layer = activeDerivedLayer(std::as_const(context));
    const ProjectImage *shown = std::as_const(*context.canvas).activeLayer();
    // The canvas must be showing the very layer that is active in the context. Otherwise the new
    // traces and holes would be written into whichever layer the canvas holds.
    if (!layer || !shown || shown->id() != layer->id())
        return false;
    if (!context.canvas->commitBoardOutline(traces, holes))
        return false;
    // Reached after a successful commit, so a refused one does not mark the project as changed.
    context.markProjectChanged();
    return true;
}

} // namespace

void editBoardOutline(MainWindowContext &context) {
    const ProjectImage *layer = activeDerivedLayer(std::as_const(context));
    if (!layer || !isBoardOutlineType(*layer) || layer->isLocked())
        return;
    const QList<ProjectImage> &layers = std::as_const(*context.project).layers();
    Gerber::BoardOutlineEditorDialog editor(*layer, context.window.get());
    editor.setLanguage(context.language ? context.language->language() : Localization::currentLanguage());
    editor.setBoardTurnDegrees(layerLevellingDegrees(layers, *layer));
    PhotoUnderlay::UnderlayTransform underlay;
    // The background is chosen in order: the replacement photo with its transform, then the source
    // Crop with an identity transform, then none. The editor still opens without a background.
    if (PhotoUnderlay::underlayTransformFor(*layer, layers, &underlay) && underlay.photo) {
        editor.setBackgroundPhoto(underlay.photo->imageData(),
                                  QSize(underlay.photo->imageWidth(), underlay.photo->imageHeight()),
                                  underlay.transform);
    } else if (const ProjectImage *crop = layerById(*context.project, layer->processingSourceLayerId())) {
        editor.setBackgroundPhoto(crop->imageData(), QSize(crop->imageWidth(), crop->imageHeight()), QTransform());
    }
    if (editor.exec() != QDialog::Accepted)
        return;
    // Traces and holes go in one call, so one undo takes back both.
    if (!commitThroughCanvas(context, editor.resultTraces(), editor.resultMechanicalHoles())) {
        warn(context, Localization::interfaceText(QStringLiteral("Не удалось применить контур.")));
        return;
    }
    ProjectWorkspace::refreshProjectTree(context);
    showStatus(
        context,
        QStringLiteral("Контур изменён. Доступна отмена. Сохраните проект и обновите Gerber с проверкой зазоров."),
        9000);
}

void rebuildBoardOutlineFromPhoto(MainWindowContext &context) {
    const ProjectImage *layer = activeDerivedLayer(std::as_const(context));
    if (!layer || !isBoardOutlineType(*layer) || layer->isLocked()) {
        context.prompts->information(context.window.get(), kTitle,
                                     Localization::interfaceText(QStringLiteral(
                                         "Выберите разблокированный слой Board Outline в дереве CAD Layers.")));
        return;
    }
    const QList<ProjectImage> &layers = std::as_const(*context.project).layers();
    // Stays empty when there is neither a replacement photo nor a Crop; the dialog then has just
    // the layer to work from.
    QByteArray bytes;
    bool replacement = false;
    PhotoUnderlay::UnderlayTransform underlay;
    QString lookupError;
    // The lookup can end in three ways: a photo is found, none is attached, or the attached one
    // cannot be used. The second is recognised by the exact wording of lookupError, so changing
    // that message where it is produced would send outlines without a photo to the warning branch.
    if (PhotoUnderlay::underlayTransformFor(*layer, layers, &underlay, &lookupError) && underlay.photo) {
        bytes = underlay.photo->imageData();
        replacement = true;
    } else if (layer->photoUnderlayLayerId().isEmpty() &&
               lookupError == QLatin1String("No replacement photo is attached to the Board Outline source.")) {
        // No replacement photo yet: the proposal comes from the outline's own Crop (or its own picture).
        if (const ProjectImage *crop = layerById(*context.project, layer->processingSourceLayerId()))
            bytes = crop->imageData();
    } else {
        warn(context, Localization::interfaceText(lookupError));
        return;
    }

    // Declared outside the block so that the result outlives the dialog, which is destroyed before
    // the layer is changed.
    Gerber::BoardOutlineProposal proposal;
    {
        Gerber::BoardOutlineDialog dialog(*layer, bytes, context.window.get());
        // The photo's pixels do not share the layer's coordinates, so its size and transform go
        // along with it. A Crop is passed without them.
        if (replacement)
            dialog.setReplacementPhoto(QSize(underlay.photo->imageWidth(), underlay.photo->imageHeight()),
                                       underlay.transform);
        if (dialog.exec() != QDialog::Accepted)
            return;
        proposal = dialog.result();
    }
    // The rebuild is checked on a copy and reaches the layer through the canvas, as one undo step of the Board
    // Outline layer with its NPTH holes kept.
    ProjectImage rebuilt = *layer;
    QString error;
    // On failure just the copy is dropped, and the project's own layer still has its old
    // perimeter.
    if (!Gerber::rebuildOuterPerimeter(rebuilt, proposal, &error)) {
        warn(context, Localization::interfaceText(error));
        return;
    }
    if (!commitThroughCanvas(context, rebuilt.traces(), rebuilt.mechanicalHoles())) {
        warn(context, Localization::interfaceText(QStringLiteral("Не удалось применить контур.")));
        return;
    }
    // The copy's id equals the layer's own, so this shows the same layer again with its new
    // outline.
    switchActiveLayerById(context, rebuilt.id(), true);
    ProjectWorkspace::refreshProjectTree(context);
    showStatus(context,
               QStringLiteral("Внешний контур обновлён. Внутренние вырезы сохранены. Сохраните проект и "
                              "обновите Gerber."),
               9000);
}

void autoCreateBoardOutline(MainWindowContext &context, ProjectImage *layer) {
    if (!layer || !context.project)
        return;
    CADProject &project = *context.project;
    const QString kind = layer->layerKind();
    // The tests run from the cheap ones to the count over the group, and a failed one ends the
    // call silently. The count is per kind: a group of one CROP and one CAD gives 1 for either
    // kind, so nothing is offered.
    if ((kind != QLatin1String("CROP") && kind != QLatin1String("CAD")) || !layer->hasSynchronizationGroup() ||
        Gerber::hasBoardOutlineLayer(project) ||
        Gerber::countSynchronizedLayers(project, layer->synchronizationGroupId(), kind) < 2)
        return;

    // The group's MASTER layer of that kind gives the new layer its pixels; the layer itself when there is none.
    const QList<ProjectImage> &layers = std::as_const(project).layers();
    // The given layer is the fallback. A candidate replaces it when kind, group and reference id
    // all match, so a MASTER of the other kind is passed over.
    const ProjectImage *source = layer;
    for (const ProjectImage &candidate : layers) {
        if (candidate.layerKind() == kind && candidate.synchronizationGroupId() == layer->synchronizationGroupId() &&
            candidate.id() == layer->synchronizationReferenceLayerId()) {
            source = &candidate;
            break;
        }
    }
    QByteArray bytes = source->imageData();
    // A source may hold no picture of its own; the picture of the Crop it was made from then
    // serves instead.
    if (bytes.isEmpty() && !source->processingSourceLayerId().isEmpty()) {
        const ProjectImage *crop = layerById(project, source->processingSourceLayerId());
        if (crop && crop->layerKind() == QLatin1String("CROP"))
            bytes = crop->imageData();
    }

    Gerber::BoardOutlineProposal proposal;
    // source may point into the project's layer list, and creating the outline is given that
    // project to change. The copy stays valid if the list moves.
    const ProjectImage sourceCopy = *source;
    {
        Gerber::BoardOutlineDialog dialog(sourceCopy, bytes, context.window.get());
        if (dialog.exec() != QDialog::Accepted) {
            showStatus(context, QStringLiteral("Автоматическое создание Board Outline отменено."), 4000);
            return;
        }
        proposal = dialog.result();
    }

    QString error;
    const QString id = Gerber::createBoardOutlineLayer(project, sourceCopy, proposal, &error);
    // An empty id is the sign of failure; error holds the reason, shown under the general message.
    if (id.isEmpty()) {
        warn(context, Localization::interfaceText(QStringLiteral("Контур платы не создан.")) + QStringLiteral("\n\n") +
                          Localization::interfaceText(error));
        return;
    }
    // The layer's name is the program's own: made in the interface language.
    if (ProjectImage *outline = project.findLayer(id))
        outline->setName(Localization::interfaceText(outline->name()));
    context.markProjectChanged();
    synchronizeTechnologicalLayers(project.layers());
    ProjectWorkspace::refreshProjectTree(context);
    // The layer is looked up by id again, since the synchronization was handed the list itself and
    // pointers from before it may be stale.
    if (project.findLayer(id))
        switchActiveLayerById(context, id, true);
    showStatus(context, QStringLiteral("Board Outline создан, автоматически замкнут и готов к Gerber."), 7000);
}
