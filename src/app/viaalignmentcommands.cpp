/*
 * Aligns two CAD drawings by pairs of VIA centres. The dialog yields two layer ids and the pairs,
 * a robust fit turns the pairs into a transform, and group and boundary checks follow around a
 * preview on the canvas. The alignment is stored only after the user's final confirmation. Layers
 * are passed between the steps by id and looked up again, because switching the active layer may
 * reload records. Once the preview has been requested, every refusal or cancellation goes through
 * dropPreview, while success composes the regular overlay itself.
 */
#include "viaalignmentcommands.h"

#include "activelayerswitch.h"
#include "applicationmenutranslator.h"
#include "boardoutlinecommands.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "groupsynchronization.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "projectworkspace.h"
#include "robustpointfit.h"
#include "synchronizationcommands.h"
#include "synchronizedlayerrenderer.h"
#include "synchronizedoverlay.h"
#include "viaalignmentdialog.h"
#include "viadrawingalignment.h"
#include "vialinks.h"

#include <QMainWindow>
#include <QStatusBar>

namespace {

const QString kTitle = QStringLiteral("Совмещение чертежей по VIA");
const QString kCad = QStringLiteral("CAD");

// The text is translated here, so callers pass it untranslated.
void showStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(Localization::interfaceText(text), milliseconds);
}

// Needs an open project. Callers test the result for null, since an id may no longer match a
// layer.
const ProjectImage *layerById(const MainWindowContext &context, const QString &id) {
    return std::as_const(*context.project).findLayer(id);
}

// The pair dialog; true with the chosen layers' ids and pairs when it was accepted with both layers chosen. The
// dialog holds pointers into the layer list only while it is open.
bool choosePairs(MainWindowContext &context, QString *referenceId, QString *targetId, QList<ViaPair> *pairs,
                 bool *swapped) {
    QList<ProjectImage *> cadLayers;
    // The loop variable is a reference, so the addresses collected are those of the project's own
    // records; the address of a copy would dangle after each pass.
    for (ProjectImage &layer : context.project->layers()) {
        if (layer.layerKind() == kCad)
            cadLayers.append(&layer);
    }
    if (cadLayers.size() < 2) {
        context.prompts->information(context.window.get(), kTitle,
                                     QStringLiteral("Для совмещения нужны два CAD-слоя. Создайте слои, отметьте "
                                                    "одинаковые отверстия VIA и свяжите их в пары."));
        return false;
    }
    // The active layer is offered to the dialog as a preference only when it is a layer; otherwise
    // null is passed.
    const ProjectImage *preferred =
        context.activeImageIsLayer() ? layerById(context, context.activeImageId()) : nullptr;
    ViaAlignmentDialog dialog(cadLayers, preferred, context.window.get());
    if (context.prompts->runDialog(dialog) != QDialog::Accepted)
        return false;
    const ProjectImage *reference = dialog.referenceLayer();
    const ProjectImage *target = dialog.targetLayer();
    if (!reference || !target)
        return false;
    *pairs = dialog.selectedPairs();
    *swapped = shouldSwapFixedReference(*reference, *target);
    // The layer whose group must stay fixed has to be the reference. When the roles are exchanged,
    // the pairs must be turned round as well: a pair with reference (10, 20) and target (110, 20)
    // becomes reference (110, 20) and target (10, 20). Otherwise the fit would take each centre
    // for a point of the wrong layer.
    if (*swapped) {
        std::swap(reference, target);
        *pairs = swapViaPairSides(*pairs);
    }
    *referenceId = reference->id();
    *targetId = target->id();
    return true;
}

// Drops the preview: the overlay of the overlaid layers comes back.
void dropPreview(MainWindowContext &context) {
    // Only the overlay is restored. The active layer remains the reference layer that showPreview
    // switched to.
    composeSynchronizedOverlay(context);
}

void showPreview(MainWindowContext &context, const QString &referenceId, const QString &targetId,
                 const QTransform &fitted, const QList<ViaPair> &pairs) {
    switchActiveLayerById(context, referenceId, true);
    // A composition the switch asked for would replace the preview when it arrives.
    if (context.session && context.session->overlayComposer)
        context.session->overlayComposer->invalidate();
    // Looked up only after the switch, which may have reloaded the records.
    const ProjectImage *reference = layerById(context, referenceId);
    const ProjectImage *target = layerById(context, targetId);
    if (!context.canvas || !reference || !target)
        return;
    // The fitted transform is passed to the renderer as an argument, so the preview needs no
    // change to the transforms stored in the layers.
    const QImage preview = renderSynchronizedCadLayer(synchronizedCadHighlight(*context.project, QString(), *target),
                                                      reference, target, fitted, pairs);
    // Without an image the overlay is cleared, so that an earlier one is not taken for the
    // preview.
    if (preview.isNull())
        context.canvas->clearSynchronizedOverlay();
    else
        context.canvas->setSynchronizedOverlay(preview);
}

// The two conditions are independent, so zero, one or two warnings come back. An empty list makes
// the caller skip the extra question.
QStringList pairWarnings(const ViaAlignmentEvaluation &evaluation) {
    QStringList warnings;
    if (evaluation.suspiciousPairs) {
        warnings.append(QStringLiteral("Возможна перекрёстная привязка: один или несколько VIA ближе к другой "
                                       "выбранной паре. Проверьте цветные метки и номера пар."));
    }
    if (!evaluation.pairsWellSpread) {
        warnings.append(QStringLiteral("Контрольные VIA лежат на одной прямой или выбраны только две пары. Такая "
                                       "схема не позволяет надёжно проверить ошибочную привязку. Рекомендуется "
                                       "минимум 3 пары, расположенные треугольником."));
    }
    return warnings;
}

// Keeps the order of the pairs, so the lists for the two sides match by index. Pairs (10,
// 20)-(110, 20) and (50, 60)-(150, 60) give the reference list (10, 20), (50, 60) and the target
// list (110, 20), (150, 60); the fit relies on this match.
QList<QPoint> centres(const QList<ViaPair> &pairs, bool reference) {
    QList<QPoint> points;
    for (const ViaPair &pair : pairs)
        points.append(reference ? pair.referenceCenter : pair.targetCenter);
    return points;
}

} // namespace

void alignDrawingsByVia(MainWindowContext &context) {
    // The helpers dereference the project and the prompts without checking them, so this test has
    // to come first.
    if (!context.project || !context.session || !context.prompts)
        return;
    QString referenceId;
    QString targetId;
    QList<ViaPair> pairs;
    bool swapped = false;
    if (!choosePairs(context, &referenceId, &targetId, &pairs, &swapped))
        return;
    if (swapped)
        showStatus(context,
                   QStringLiteral("Existing synchronization group kept fixed; the new CAD layer will join it."), 5000);
    QWidget *parent = context.window.get();
    UserPrompts &prompts = *context.prompts;

    const ProjectImage *reference = layerById(context, referenceId);
    const ProjectImage *target = layerById(context, targetId);
    if (!reference || !target)
        return;
    // An accepted fit may still have left out some pairs, which is why the messages give
    // inlierCount beside the number chosen. A rejected fit ends the command before the preview,
    // with the canvas untouched.
    const AlignmentFit fit = fitAlignmentRobust(centres(pairs, true), centres(pairs, false),
                                                QSize(reference->imageWidth(), reference->imageHeight()),
                                                viaAlignmentMirrorSense(*reference, *target));
    if (!fit.accepted) {
        prompts.warning(parent, QStringLiteral("Совмещение чертежей по VIA отклонено"),
                        QStringLiteral("Совпало %1 из %2 выбранных пар VIA; требуется %3. Совмещение не выполнено. "
                                       "Проверьте пары и координаты.")
                            .arg(fit.inlierCount)
                            .arg(pairs.size())
                            .arg(fit.requiredInliers));
        return;
    }
    // An empty text means that the groups permit the alignment. This too is settled before the
    // preview, so there is nothing to take back on refusal.
    const QString refusal = viaAlignmentGroupRefusal(*reference, *target);
    if (!refusal.isEmpty()) {
        prompts.information(parent, kTitle, refusal);
        return;
    }
    const ViaAlignmentRelation relation = knownViaAlignmentRelation(*reference, *target);
    // The last use of the reference and target pointers: showPreview may make them stale, and the
    // code after it works with ids. The relation's transform travels with its known flag, which
    // tells whether there is an earlier relation to compare with.
    const ViaAlignmentEvaluation evaluation =
        evaluateViaAlignment(*reference, *target, pairs, fit.transform, relation.transform, relation.known);
    const QString summary = viaAlignmentSummary(evaluation);

    // The switch may reload the active layer: the records are looked up again afterwards.
    showPreview(context, referenceId, targetId, fit.transform, pairs);
    // The preview is already on the canvas while this message is open, so it has to be dropped
    // afterwards. No answer can override this refusal.
    if (!viaAlignmentAllowsConfirmation(evaluation)) {
        prompts.critical(parent, QStringLiteral("Совмещение заблокировано"),
                         QStringLiteral("Результат не применён: после преобразования часть CAD-чертежа выходит за "
                                        "границы опорной канвы.\n\n%1\n\nПроверьте соответствие пар VIA. "
                                        "Трансформация проекта не изменена.")
                             .arg(summary));
        dropPreview(context);
        return;
    }
    const QStringList warnings = pairWarnings(evaluation);
    if (!warnings.isEmpty()) {
        // Cancel is the default button here, and any result other than Yes ends the command. Yes
        // leads only to the confirmation below and applies nothing yet.
        const QMessageBox::StandardButton answer =
            prompts.warningQuestion(parent, QStringLiteral("Проверьте пары VIA"),
                                    warnings.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + summary +
                                        QStringLiteral("\n\nПродолжить к подтверждению?"),
                                    QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes) {
            dropPreview(context);
            return;
        }
    }
    // Asked on every run that gets this far, with or without warnings. The summary is filled in
    // last, because a later arg() could replace a place marker inside it. The error is shown with
    // two decimals: 0.456 appears as 0.46.
    const QMessageBox::StandardButton confirmation =
        prompts.question(parent, QStringLiteral("Предпросмотр совмещения чертежей по VIA"),
                         QStringLiteral("Выбрано пар VIA: %1. Совпало: %2. Средняя ошибка: %3 px.\n\n%4\n\nЭто "
                                        "предпросмотр; совмещение ещё не сохранено. Применить?")
                             .arg(pairs.size())
                             .arg(fit.inlierCount)
                             .arg(fit.rmsPixels, 0, 'f', 2)
                             .arg(summary),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (confirmation != QMessageBox::Yes) {
        dropPreview(context);
        return;
    }

    QString error;
    // The first step that stores the alignment. It receives the same pairs and transform as the
    // preview, so what was confirmed is what gets applied. On failure the text in error is shown
    // and the preview is dropped.
    if (!applyViaDrawingAlignment(context.project->layers(), referenceId, targetId, pairs, fit.transform,
                                  fit.inlierCount, &error)) {
        prompts.warning(parent, kTitle, error);
        dropPreview(context);
        return;
    }
    // The stored pairs now lie in one group, so they are links of it; the changed transforms move VIAs between
    // frames: calibration, VIA geometry (the new links' centres included) and connectivity follow.
    CADProject &project = *context.project;
    // The link index has to be renewed before finishSynchronizationChange, which updates VIA
    // geometry and connectivity from it.
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
    finishSynchronizationChange(context, referenceId);
    // Both layers are marked as overlaid, so the pair is chosen for the overlay whichever of the
    // two is active. This must happen before composeSynchronizedOverlay below reads the choice.
    context.session->overlaidLayerIds.insert(targetId);
    context.session->overlaidLayerIds.insert(referenceId);
    ProjectWorkspace::refreshProjectTree(context);
    // The overlay is composed for the active layer, so the switch comes first.
    switchActiveLayerById(context, referenceId, true);
    composeSynchronizedOverlay(context);
    showStatus(
        context,
        QStringLiteral("Совмещение применено: выбрано %1 пар VIA, совпало %2.").arg(pairs.size()).arg(fit.inlierCount),
        10000);
    // Looked up once more because of the switch above; if the layer is not found, only the outline
    // step is skipped and the alignment stands.
    if (ProjectImage *aligned = context.project->findLayer(referenceId))
        autoCreateBoardOutline(context, aligned);
}
