/*
 * Edits the silkscreen of one board side and puts the result into the project. The active layer
 * leads to a calibrated copper layer, and that to the side's single silkscreen layer or a new one.
 * The editor works on copies while a worker collects the solder-mask openings for it, and this
 * command changes nothing in the project before the dialog is accepted. Then the layer record is
 * stored, made active and given its traces through the canvas, in this order, because the commit
 * requires the layer to be the active one.
 */
#include "silkscreencommand.h"

#include "activelayerswitch.h"
#include "boardlevelling.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "groupsynchronization.h"
#include "jobrunner.h"
#include "mainwindowcontext.h"
#include "objectidentity.h"
#include "phrasepairs.h"
#include "projectbackgroundwork.h"
#include "projectworkspace.h"
#include "separatedpaths.h"
#include "silkscreeneditordialog.h"
#include "silkscreenkeepout.h"

#include <QMainWindow>
#include <QStatusBar>

namespace {

const QString kTitle = QStringLiteral("Шелкография");

// What the collection gives back; error holds the reason when it fails. Both fields are passed on
// to the editor.
struct MaskOpenings {
    QList<QPainterPath> openings;
    QString error;
};

// What the collection of the openings reads: a copy of the project and the silkscreen layer.
struct OpeningsInput {
    // Held by value, so the collection keeps no pointer into the open project, whose records may
    // move while it runs.
    CADProject project;
    ProjectImage layer;
};

const char *const kOpeningsFailed = "The solder-mask openings could not be collected.";

// Title and text are translated here, so callers pass the untranslated phrase.
void inform(MainWindowContext &context, const QString &text) {
    context.prompts->information(context.window.get(), Localization::interfaceText(kTitle),
                                 Localization::interfaceText(text));
}

void warn(MainWindowContext &context, const QString &text) {
    context.prompts->warning(context.window.get(), Localization::interfaceText(kTitle),
                             Localization::interfaceText(text));
}

// Makes the type comparable whatever its case and outer spaces: " Copper" becomes "COPPER". Sides
// are compared as stored.
QString typeOf(const ProjectImage &layer) {
    return layer.gerberLayerType().trimmed().toUpper();
}

bool isCad(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD");
}

// The copper layer of the active layer's side: the active layer itself, or the copper of the active silkscreen
// layer's Crop.
const ProjectImage *findCopperLayer(const CADProject &project, const ProjectImage &active) {
    const QString side = active.gerberLayerSide();
    const QString type = typeOf(active);
    if (type == QLatin1String("COPPER") && (side == QLatin1String("TOP") || side == QLatin1String("BOTTOM")))
        return &active;
    // Copper of a side other than TOP or BOTTOM ends here as well: it failed the test above and is
    // not silkscreen.
    if (type != QLatin1String("SILKSCREEN"))
        return nullptr;
    // The first match is taken. Comparing the source layer id keeps out copper of the same side
    // that was made from another Crop.
    for (const ProjectImage &layer : project.layers()) {
        if (isCad(layer) && typeOf(layer) == QLatin1String("COPPER") && layer.gerberLayerSide() == side &&
            layer.processingSourceLayerId() == active.processingSourceLayerId())
            return &layer;
    }
    return nullptr;
}

// Starts from a full copy of the copper, so whatever is not reset below, such as the image size,
// the scale and the source Crop, stays equal to it. The object lists are emptied, as they hold the
// copper's own objects.
ProjectImage newSilkscreenLayer(const ProjectImage &copper, const QString &side) {
    ProjectImage layer = copper;
    const bool top = side == QLatin1String("TOP");
    // Needs an id of its own: with the copied one, a lookup by id could return the copper layer
    // instead.
    layer.setId(QStringLiteral("cad_silk_") + makeUuidText());
    layer.setName(QStringLiteral("CAD — ") + Localization::interfaceText(top ? QStringLiteral("Top Silkscreen")
                                                                             : QStringLiteral("Bottom Silkscreen")));
    layer.setGerberLayerType(QStringLiteral("SILKSCREEN"));
    layer.setGerberLayerIndex(0);
    layer.setTraces({});
    layer.setPads({});
    layer.setVias({});
    layer.setCopperAreas({});
    layer.setMechanicalHoles({});
    layer.setColor(top ? QStringLiteral("#ffffff") : QStringLiteral("#c0c0c0"));
    layer.setVisible(true);
    layer.setLocked(false);
    return layer;
}

MaskOpenings collectOpenings(const OpeningsInput &input, const JobStopToken &) {
    probeWorkerCopy(input.project);
    MaskOpenings result;
    result.openings = Silkscreen::collectMaskOpenings(input.project, input.layer, &result.error);
    return result;
}

// The openings collected, or the reason why not (the same texts as a collection that reported its own failure).
MaskOpenings openingsOrFailure(JobResult<MaskOpenings> collected) {
    // Without a value the job itself failed; its failure text then takes the place of the error
    // the collection would have reported, so the editor is told in both cases.
    if (collected.value)
        return std::move(*collected.value);
    MaskOpenings failed;
    failed.error = collected.failureText(QString::fromLatin1(kOpeningsFailed));
    return failed;
}

} // namespace

void openSilkscreenEditor(MainWindowContext &context) {
    const CADProject *project = context.project.get();
    // Each condition guards the next one; no project, an active photo or an empty id all end as
    // nullptr and lead to the message below.
    const ProjectImage *active = project && context.activeImageIsLayer() && !context.activeImageId().isEmpty()
                                     ? project->findLayer(context.activeImageId())
                                     : nullptr;
    if (!active || !isCad(*active)) {
        inform(context, QStringLiteral("Выберите медный слой TOP/BOTTOM или слой шелкографии."));
        return;
    }
    const QString side = active->gerberLayerSide();
    const ProjectImage *copperRecord = findCopperLayer(*project, *active);
    // The negated comparison refuses a scale of zero, a negative one and NaN alike.
    if (!copperRecord || !(copperRecord->millimetersPerPixel() > 0.0)) {
        inform(context, QStringLiteral("Выберите откалиброванный медный слой TOP или BOTTOM."));
        return;
    }

    const ProjectImage *found = nullptr;
    for (const ProjectImage &layer : project->layers()) {
        if (!isCad(layer) || typeOf(layer) != QLatin1String("SILKSCREEN") || layer.gerberLayerSide() != side)
            continue;
        // Only one silkscreen layer per side is accepted, and only on the copper's Crop. With two
        // TOP layers the first sets found and the second ends the command, since it would be
        // unclear which one to edit.
        if (found || layer.processingSourceLayerId() != copperRecord->processingSourceLayerId()) {
            warn(context, QStringLiteral("Для этой стороны найден другой или дополнительный слой шелкографии. "
                                         "Оставьте один слой на том же Crop, что и медь."));
            return;
        }
        found = &layer;
    }
    if (found && found->isLocked()) {
        inform(context, QStringLiteral("Сначала разблокируйте слой шелкографии."));
        return;
    }

    // Copied because the dialog runs events in which the project's records may move or go;
    // copperRecord and found are not used after it.
    const ProjectImage copper = *copperRecord;
    const bool isNew = !found;
    ProjectImage working = isNew ? newSilkscreenLayer(copper, side) : *found;
    // A new layer, or an existing one without a group, takes over the copper's synchronization. An
    // existing group is kept and has to pass the comparison below.
    if (isNew || !working.hasSynchronizationGroup())
        copyLayerSynchronization(working, copper);
    // Group, transform and size must agree, so that a pixel position means the same place on both
    // layers. A new layer agrees already, being a copy; this can stop only an existing one.
    if (working.synchronizationGroupId() != copper.synchronizationGroupId() ||
        working.synchronizationTransform() != copper.synchronizationTransform() ||
        working.imageWidth() != copper.imageWidth() || working.imageHeight() != copper.imageHeight()) {
        warn(context, QStringLiteral("Существующая шелкография имеет другое совмещение. Выберите её исходный медный "
                                     "слой."));
        return;
    }

    Silkscreen::EditorDialog editor(working, copper, project->componentInstances(), context.window.get());
    // Texts are placed square to the board as the levelled screen shows it.
    editor.setBoardLevellingDegrees(layerLevellingDegrees(project->layers(), working));
    // The openings come from the whole manufacturing mapping; the editor opens at once and marks the clearance
    // when they arrive.
    // Made after the editor and gone before it: a collection that ends once the editor is closed is dropped.
    JobRunner<OpeningsInput, MaskOpenings> openings(collectOpenings, [&editor](JobResult<MaskOpenings> collected) {
        const MaskOpenings result = openingsOrFailure(std::move(collected));
        editor.setMaskOpenings(result.openings, result.error);
    });
    // Started before runDialog, which returns only once the editor is closed. The worker gets a
    // snapshot and its own copy of the layer.
    openings.start(OpeningsInput{workerSnapshot(*project), working});
    if (context.prompts->runDialog(editor) != QDialog::Accepted)
        return;

    // Kept apart from working: the record is stored first with the traces it had, and the new ones
    // enter through commitSilkscreen below.
    const QList<CADTrace> result = editor.resultObjects();
    working.setVisible(true);
    CADProject &document = *context.project;
    ProjectImage *silkscreen = nullptr;
    if (!isNew) {
        // Looked up again by id, since the layer may have been removed while the dialog was open;
        // in that case nothing is changed.
        silkscreen = document.findLayer(working.id());
        if (!silkscreen)
            return;
        *silkscreen = working;
    } else {
        // The zoom and centre of the layer shown so far are stored for its synchronization group
        // now, before the canvas lets go of that layer.
        const ProjectImage *current = std::as_const(document).findLayer(context.activeImageId());
        if (current && current->hasSynchronizationGroup() && context.canvas &&
            context.activeLayerViews.storeGroupViewAnchor)
            context.activeLayerViews.storeGroupViewAnchor(
                *current, LayerView{context.canvas->zoom(), context.canvas->viewCenterInImage()});
        // The layer list may move its records when it grows: nothing may point into it meanwhile.
        if (context.canvas)
            context.canvas->setActiveLayer(nullptr);
        // Cleared together with the canvas, so that the session does not name a layer the canvas
        // no longer shows; switchActiveLayer below sets the new one.
        context.session->activeImageId.clear();
        context.session->activeImageIsLayer = false;
        document.layers().append(working);
        silkscreen = &document.layers().last();
    }
    // Marked before the commit, because the stored record has already changed the project even if
    // the geometry is refused.
    context.markProjectChanged();
    switchActiveLayer(context, silkscreen, true);

    // The commit goes to the layer the canvas shows, so session and canvas must both name this one
    // first; otherwise the traces could end up in another layer. The call stands last so that it
    // runs only after these checks.
    const bool committed =
        context.canvas && context.activeImageId() == working.id() && std::as_const(*context.canvas).activeLayer() &&
        std::as_const(*context.canvas).activeLayer()->id() == working.id() && context.canvas->commitSilkscreen(result);
    if (!committed) {
        // A new layer stays in the project although its geometry was refused, so the tree has to
        // list it.
        if (isNew)
            ProjectWorkspace::refreshProjectTree(context);
        warn(context, QStringLiteral("Не удалось принять геометрию шелкографии."));
        return;
    }
    // Marks the project again, this time for the committed traces.
    context.markProjectChanged();
    ProjectWorkspace::refreshProjectTree(context);
    if (context.window)
        context.window->statusBar()->showMessage(
            Localization::interfaceText(QStringLiteral("Шелкография обновлена. Сохраните проект и обновите Gerber.")),
            7000);
}
