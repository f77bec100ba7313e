/*
 * Carries the workspace (active image, canvas view, CAD display mode) between the running window
 * and the open project, and keeps the Project Explorer tree in step with that project. Restoring
 * shows the image first, then applies the saved view, and last notes in the session the zoom and
 * pan the canvas ended up with. Storing compares the canvas with that note to tell a view the user
 * has moved from one that was only restored. The tree functions read the same context and also
 * refresh the clean PCB issues and the working copy button.
 */
#include "projectworkspace.h"

#include "activelayerswitch.h"
#include "applicationmenutranslator.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "electricalviews.h"
#include "languagesettings.h"
#include "mainwindowcontext.h"
#include "manufacturingexportname.h"
#include "pcbboardviewpanel.h"
#include "phrasepairs.h"
#include "projecttree.h"
#include "workspacerecord.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace ProjectWorkspace {

namespace {

constexpr int kComponentLibraryTitle = 97;

// A derived layer of another kind gives false, and so does a photo; setCanvasDisplayMode() then
// leaves both the session and the canvas as they are.
bool cadLayerIsActive(MainWindowContext &context) {
    const ProjectImage *layer = activeDerivedLayer(std::as_const(context));
    return layer && layer->layerKind() == QLatin1String("CAD");
}

// A value that is neither image only nor CAD only selects the combined action, so an unexpected
// mode still ends with a definite choice in the menu.
void checkDisplayModeAction(MainWindowContext &context, int mode) {
    QAction *action = mode == ImageOnlyDisplay ? context.actions.imageOnly
                      : mode == CadOnlyDisplay ? context.actions.cadOnly
                                               : context.actions.imageAndCad;
    if (action)
        action->setChecked(true);
}

// A hidden page is skipped, so switching layers or rebuilding the tree costs nothing for it.
void refreshCleanPcbIssues(MainWindowContext &context) {
    if (context.cleanPcbPanel && context.mainTabs && context.mainTabs->currentWidget() == context.cleanPcbPanel)
        context.cleanPcbPanel->refreshIssues();
}

ProjectTree::Translate treeTranslation(MainWindowContext &context) {
    const Localization::ApplicationMenuTranslator *translator = context.translator.get();
    if (!translator)
        return {};
    // The function holds a plain pointer to the translator the context owns, so it must not be
    // kept beyond that translator's life.
    return [translator](const QString &text) { return translator->translate(text); };
}

QString componentLibraryTitle(MainWindowContext &context) {
    return context.language ? context.language->text(kComponentLibraryTitle) : QString();
}

// Shows the record and makes its tree item current; the view it restores is the one the canvas now shows.
void showRecord(MainWindowContext &context, const WorkspaceRecord &choice) {
    switchActiveLayerById(context, choice.id, choice.isLayer);
    if (context.projectTree) {
        // When the tree has no item with this id, its current item stays as it was.
        if (QTreeWidgetItem *item = ProjectTree::findItemById(context.projectTree, choice.id))
            context.projectTree->setCurrentItem(item);
    }
}

void rememberRestoredView(MainWindowContext &context) {
    if (!context.session)
        return;
    std::optional<RestoredWorkspaceView> &restored = context.session->restoredView;
    // Cleared before the checks, so that without a canvas or an active image no older note stays
    // behind.
    restored.reset();
    if (!context.canvas || context.activeImageId().isEmpty())
        return;
    restored = RestoredWorkspaceView{context.activeImageId(), context.activeImageIsLayer(), context.canvas->zoom(),
                                     context.canvas->panOffset()};
}

// The values were read from the same canvas getters that are asked here, so they can be compared
// directly. A switch to another image makes the result false as well.
bool showsRestoredView(const MainWindowContext &context) {
    if (!context.session)
        return false;
    const std::optional<RestoredWorkspaceView> &restored = context.session->restoredView;
    return restored && context.canvas && restored->imageId == context.activeImageId() &&
           restored->isLayer == context.activeImageIsLayer() && restored->zoom == context.canvas->zoom() &&
           restored->pan == context.canvas->panOffset();
}

} // namespace

void storeInProject(MainWindowContext &context) {
    if (!context.project || !context.session)
        return;
    CADProject &project = *context.project;
    const bool active = context.canvas && !context.activeImageId().isEmpty();
    if (active) {
        project.setActiveImageId(context.activeImageId());
        project.setActiveImageIsLayer(context.activeImageIsLayer());
        // Opening a project and storing it without moving the view therefore keeps the scale and
        // centre that were read, instead of writing back what the canvas computes from its current
        // state.
        if (!showsRestoredView(context))
            project.setSavedView(context.canvas->zoom(), context.canvas->viewCenterInImage());
    } else {
        // With no image active the old record must go, or the next open would return to an image
        // that was not shown at the time of storing.
        project.setActiveImageId(QString());
        project.setActiveImageIsLayer(false);
        project.clearSavedView();
    }
    project.setCadDisplayMode(cadDisplayModeText(context.session->cadLayerDisplayMode));
}

void restoreFromProject(MainWindowContext &context) {
    if (!context.project || !context.session)
        return;
    // Dropped before the early return below, so that a note from an earlier view cannot match by
    // chance in storeInProject().
    context.session->restoredView.reset();
    const CADProject &project = *context.project;
    const int mode = cadDisplayModeFromText(project.cadDisplayMode());
    // The mode is in the session before a layer is shown; this function does not pass it to the
    // canvas itself.
    context.session->cadLayerDisplayMode = mode;
    checkDisplayModeAction(context, mode);

    const WorkspaceRecord choice = workspaceRecordToRestore(project);
    if (!choice.isValid())
        return;
    showRecord(context, choice);
    // The view belongs to the image just shown, so it is applied after the switch.
    if (project.hasSavedView() && context.canvas)
        context.canvas->setZoomAt(project.viewScale(), project.viewCenter());
    // Must come last: a note taken before setZoomAt() would differ from the canvas, and the next
    // store would take the restored view for one the user had moved.
    rememberRestoredView(context);
}

void activateFirstPhoto(MainWindowContext &context) {
    if (!context.project || !context.session)
        return;
    context.session->restoredView.reset();
    const WorkspaceRecord choice = firstPhotoToShow(*context.project);
    if (!choice.isValid())
        return;
    showRecord(context, choice);
    // A first photo the user never zooms or panned thus counts as restored, and storing leaves the
    // project's saved view alone.
    rememberRestoredView(context);
}

void setCanvasDisplayMode(MainWindowContext &context, int mode) {
    if (!context.canvas || !context.session || !cadLayerIsActive(context))
        return;
    context.session->cadLayerDisplayMode = mode;
    context.canvas->setDisplayMode(mode);
    context.canvas->update();
}

void refreshProjectTree(MainWindowContext &context) {
    QTreeWidget *tree = context.projectTree;
    if (!tree)
        return;
    // A session stands for an open project here: context.project is used below without a check of
    // its own, so the two must be set and cleared together.
    if (!context.session) {
        showNoProjectTree(context);
        return;
    }
    ProjectTree::Source source;
    source.project = context.project.get();
    source.lastExportFolder = context.session->lastExportFolder;
    source.exportBaseName = manufacturingExportBaseName(context.project->name(), context.projectPath());
    source.componentLibraryTitle = componentLibraryTitle(context);
    source.translate = treeTranslation(context);
    ProjectTree::rebuild(tree, source);
    if (context.workingCopyButton)
        context.workingCopyButton->setEnabled(!context.project->images().isEmpty());
    refreshCleanPcbIssues(context);
}

// Changes in other columns and on items other than CAD layers end here, as does an item whose
// layer is no longer in the project.
void applyProjectTreeCheckState(MainWindowContext &context, QTreeWidgetItem *item, int column) {
    if (!item || column != 0 || !context.project ||
        item->data(0, ProjectTree::KindRole).toString() != QLatin1String("cad_layer"))
        return;
    const QString id = item->data(0, ProjectTree::IdRole).toString();
    const bool visible = item->checkState(0) == Qt::Checked;
    ProjectImage *layer = context.project->findLayer(id);
    if (!layer)
        return;
    layer->setVisible(visible);
    context.markProjectChanged();
    if (context.activeImageIsLayer() && context.activeImageId() == id && context.canvas) {
        // Ended before the repaint and the action refresh, so that both find the canvas without
        // the operation.
        if (!visible)
            context.canvas->cancelCurrentOperation();
        context.canvas->update();
        if (context.refreshActiveLayerActions)
            context.refreshActiveLayerActions(true);
    }
    refreshCleanPcbIssues(context);
}

void showNoProjectTree(MainWindowContext &context) {
    if (context.projectTree) {
        context.projectTree->clear();
        // The tree given to the constructor owns the item, and clear() deletes it at the next
        // rebuild.
        auto *placeholder = new QTreeWidgetItem(context.projectTree);
        placeholder->setText(
            0, Localization::translateText(QStringLiteral("(no project open)"), Localization::currentLanguage()));
        placeholder->setDisabled(true);
        ProjectTree::applyLanguage(context.projectTree, treeTranslation(context), componentLibraryTitle(context));
    }
    if (context.workingCopyButton)
        context.workingCopyButton->setEnabled(false);
}

} // namespace ProjectWorkspace
