/*
 * Carries the window's project from one state to the next: asks about unsaved work, reads or
 * writes the file through the blocking background calls, then brings session and views into step
 * with the result. Confirming and saving come in two forms: one works on a session and its window
 * parts, the other takes the window context, settles the case of no session and hands over to the
 * first. Their bool tells the caller whether it may go on, so a refusal or a failed save also
 * stops the open or close that asked. Opening reads the new project before the old session ends.
 */
#include "projectcommands.h"

#include "applicationmenutranslator.h"
#include "asyncconnectivityrebuild.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "componentinstances.h"
#include "cropprocessingcommands.h"
#include "freedmemory.h"
#include "incrementalconnectivity.h"
#include "languagesettings.h"
#include "layerinfotable.h"
#include "layeroverlays.h"
#include "mainwindowcontext.h"
#include "mainwindowlanguage.h"
#include "pcbboardviewpanel.h"
#include "phrasepairs.h"
#include "previewbars.h"
#include "projectbackgroundwork.h"
#include "projectfilename.h"
#include "projectrecovery.h"
#include "projectsfolder.h"
#include "projectworkspace.h"
#include "propertiespanel.h"
#include "recentprojects.h"
#include "recentprojectsmenu.h"
#include "recoverytimer.h"
#include "synchronizationcommands.h"
#include "uitextcatalog.h"
#include "unfinishedtraces.h"
#include "waitingmastervias.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTableWidget>

namespace {

// The open and close titles also name the question about unsaved work. When the user answers Save
// there, the save's own boxes switch to kSaveTitle or kSaveAsTitle.
const QString kOpenTitle = QStringLiteral("Open Project");
const QString kSaveTitle = QStringLiteral("Save Project");
const QString kSaveAsTitle = QStringLiteral("Save Project As");
const QString kCloseTitle = QStringLiteral("Close Project");

QString unsavedChangesText(bool russian) {
    return russian ? QStringLiteral("В открытом проекте есть изменения, не сохранённые в его файле.\n\n"
                                    "Сохранить их перед продолжением?")
                   : QStringLiteral("The open project has changes that are not saved in its file.\n\n"
                                    "Save them before continuing?");
}

// The folder the open dialog starts in: that of the first recent project that still exists, else the
// projects folder.
QString openStartFolder(MainWindowContext &context) {
    // The first entry found on disk wins: with a deleted first entry and an existing second one,
    // the dialog starts in the second one's folder.
    if (context.recentProjects) {
        for (const QString &entry : context.recentProjects->list()) {
            const QFileInfo info(entry);
            if (info.exists())
                return info.absolutePath();
        }
    }
    // Reached without a recent list, or when none of its files exists; the folder is ensured
    // before the dialog is pointed at it.
    const QString folder = projectsFolder(context.settingsPath);
    ensureProjectsFolder(folder);
    return folder;
}

} // namespace

// Also false when the context has no language settings, so the texts then fall back to English.
bool interfaceIsRussian(const MainWindowContext &context) {
    return context.language && context.language->language() == kLanguageRussian;
}

QString replaceExistingProjectQuestion(const QString &path) {
    return QStringLiteral("A project file with this name already exists:\n%1\n\nReplace it?")
        .arg(QDir::toNativeSeparators(path));
}

// The suffix has to agree with the one saveProjectAs appends and projectFileNameForName proposes.
QString projectFileFilter() {
    return QStringLiteral("Velmora Project (*.vlm)");
}

// Callers hand in source texts, some English and some Russian; the translation to the current
// language happens here. Without a window the message is dropped.
void showProjectStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(Localization::translateText(text, Localization::currentLanguage()),
                                                 milliseconds);
}

void setProjectActionsEnabled(MainWindowContext &context, bool enabled) {
    setThreeActionsEnabled(context.actions.saveProject, context.actions.saveProjectAs, context.actions.closeProject,
                           enabled);
}

// The callbacks keep a pointer to the context, so the parts must not outlive it.
ProjectWindowParts projectWindowParts(MainWindowContext &context) {
    MainWindowContext *ctx = &context;
    ProjectWindowParts parts;
    parts.parent = context.window.get();
    parts.prompts = context.prompts;
    parts.canvas = context.canvas;
    parts.russian = interfaceIsRussian(context);
    parts.settingsPath = context.settingsPath;
    parts.storeWorkspace = [ctx] { ProjectWorkspace::storeInProject(*ctx); };
    // saveProject calls this after it has set the new path, which is why the old one comes as an
    // argument. Saving a.vlm as b.vlm discards the snapshots of both; a first save passes an empty
    // formerPath.
    parts.projectWritten = [ctx](const QString &formerPath) {
        discardRecoverySnapshot(*ctx, formerPath);
        discardRecoverySnapshot(*ctx, ctx->projectPath());
        closeRecoveryPrompt(*ctx);
        restartRecoveryTimer(*ctx);
        ctx->recentProjects->add(ctx->projectPath());
        rebuildRecentProjectsMenu(*ctx);
        setProjectActionsEnabled(*ctx, true);
        updateWindowTitle(*ctx);
    };
    return parts;
}

// False means the caller must leave the project alone: the user cancelled, dismissed the Save As
// dialog, or the save failed.
bool confirmProjectMayBeReplaced(ProjectSession &session, const ProjectWindowParts &window, const QString &title) {
    const CADProject &project = *session.document;
    bool differs = false;
    if (session.path.isEmpty()) {
        differs = !UnsavedChanges::isBlankProject(project);
    } else {
        // A save writes the view too, so it goes into the document first; otherwise the comparison
        // would use the view stored earlier.
        if (window.storeWorkspace)
            window.storeWorkspace();
        differs = compareWithSavedFileWithProgress(window.parent, session.path, project, window.russian).differs;
    }
    if (!differs)
        return true;
    const QMessageBox::StandardButton answer =
        window.prompts->question(window.parent, title, unsavedChangesText(window.russian),
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Discard)
        return true;
    // Whatever is neither Discard nor Save counts as a refusal.
    if (answer != QMessageBox::Save)
        return false;
    // The save's result becomes the answer, so a failed write keeps the project open instead of
    // losing its changes.
    if (session.path.isEmpty())
        return saveProjectAs(session, window);
    return saveProject(session, window, session.path, kSaveTitle);
}

bool confirmProjectMayBeReplaced(MainWindowContext &context, const QString &title) {
    return !context.session || confirmProjectMayBeReplaced(*context.session, projectWindowParts(context), title);
}

void openProjectFile(MainWindowContext &context) {
    // Asked before the file dialog, so a refusal ends the command at once. A save made here stands
    // even if the file dialog is then cancelled.
    if (!confirmProjectMayBeReplaced(context, kOpenTitle))
        return;
    const QString path =
        context.prompts->openFileName(context.window.get(), kOpenTitle, openStartFolder(context), projectFileFilter());
    if (path.isEmpty())
        return;
    // The recent list gets the chosen path only after a successful open, and gets that path even
    // when the recovery snapshot was what was read.
    if (openProjectFromPath(context, path)) {
        context.recentProjects->add(path);
        rebuildRecentProjectsMenu(context);
    }
}

// Replaces the open project without asking about unsaved work; openProjectFile does that
// beforehand, and any other caller has to as well if the work matters.
bool openProjectFromPath(MainWindowContext &context, const QString &path) {
    const ProjectRecovery::SnapshotCheck check = ProjectRecovery::checkForNewerSnapshot(path, context.recoveryFolder);
    // A snapshot equal to the saved file (left by a run that ended before deleting it) holds nothing to restore.
    if (check.unchanged)
        ProjectRecovery::removeSnapshot(path, context.recoveryFolder);
    QString fileToLoad = path;
    bool fromSnapshot = false;
    if (check.available) {
        const int choice = context.prompts->choose(
            context.window.get(), QMessageBox::Question, QStringLiteral("Восстановление проекта"),
            QStringLiteral("Найдена более новая восстановительная копия проекта."),
            QStringLiteral("Восстановить несохранённую работу или открыть последний сохранённый файл? Исходный файл "
                           "не будет перезаписан."),
            {{QStringLiteral("Восстановить копию"), QMessageBox::AcceptRole},
             {QStringLiteral("Открыть сохранённый"), QMessageBox::ActionRole}});
        // The choice is an index into the buttons above: 0 reads the snapshot, 1 leaves fileToLoad
        // at the saved file, and anything else gives up the open.
        if (choice == 0) {
            fileToLoad = check.snapshotFilePath;
            fromSnapshot = true;
        } else if (choice != 1) {
            return false;
        }
    } else if (!check.error.isEmpty()) {
        // An unusable snapshot does not stop the open: the message shows for ten seconds and the
        // saved file is read.
        showProjectStatus(context, QStringLiteral("Восстановительная копия недоступна: ") + check.error, 10000);
    }

    // The rebuild of the read project also prepares the reference the first edits are followed from; it goes to the
    // session the project opens in.
    auto incremental = std::make_shared<Electrical::IncrementalConnectivity>();
    // The open session stays in place while the worker reads, so the failure branch below can
    // return without restoring anything.
    ProjectLoad::Result result = ProjectLoad::runWithAnimation(context.window.get(), fileToLoad,
                                                               interfaceIsRussian(context), incremental->preparer());
    if (!result.ok) {
        context.prompts->critical(context.window.get(), kOpenTitle,
                                  QStringLiteral("Failed to open project.\n\n") + result.errorText);
        return false;
    }

    // From here on the open no longer turns back. The old view is stored while its session still
    // exists, because the reset ends that session and clears the canvas.
    ProjectWorkspace::storeInProject(context);
    resetWorkspaceToNoProject(context);
    // The session gets the path asked for, not fileToLoad, so after a restored snapshot a plain
    // save goes to the project's own file.
    ProjectSession &session =
        beginProjectSession(context, QFileInfo(path).absoluteFilePath(), std::move(result.project));
    session.useIncrementalConnectivity(std::move(incremental));
    // Taken before the user can edit the new project, so a later save with unchanged electrical
    // inputs can skip its rebuild.
    session.connectivityReference = connectivityReference(*context.project);
    // The local pointer was moved into the session above, so the prepared state is reached through
    // the session.
    session.incrementalConnectivity->adoptPrepared(*context.project);
    session.waitingMasterVias = findWaitingMasterVias(*context.project);
    noteProjectWritten(session);
    closeRecoveryPrompt(context);
    restartRecoveryTimer(context);
    setProjectActionsEnabled(context, true);
    updateWindowTitle(context);
    ProjectWorkspace::refreshProjectTree(context);
    ProjectWorkspace::restoreFromProject(context);
    // The load and its connectivity rebuild ran on worker threads, and the previous project is gone.
    releaseFreedMemory();
    // A restored snapshot gets a status message for twelve seconds instead of the box. A warning
    // is shown in either case, and the open still counts as successful.
    if (fromSnapshot) {
        showProjectStatus(context,
                          QStringLiteral("Восстановительная копия открыта. Сохраните проект, чтобы подтвердить "
                                         "изменения."),
                          12000);
    } else if (result.warningText.isEmpty()) {
        context.prompts->information(context.window.get(), kOpenTitle,
                                     QStringLiteral("Project opened:\n") + context.project->name());
    }
    if (!result.warningText.isEmpty())
        context.prompts->warning(context.window.get(), kOpenTitle,
                                 QStringLiteral("Project opened:\n%1\n\nIts connections were not computed: %2 "
                                                "Thin out the copper there and rebuild the connections.")
                                     .arg(context.project->name(), result.warningText));
    return true;
}

// Prepares the document, writes a copy of it, and changes the session's path, reference and
// connections only once the write has succeeded.
bool saveProject(ProjectSession &session, const ProjectWindowParts &window, const QString &path, const QString &title) {
    CADProject &project = *session.document;
    const QString oldPath = session.path;
    if (!removeLostComponentInstances(session, window.prompts, window.parent, window.canvas))
        return false;
    // This and the stored view change the document, so they come before runWithProgress takes its
    // copy; a later change would be missing from the file.
    markUnfinishedTracesFinished(project.layers());
    if (window.storeWorkspace)
        window.storeWorkspace();
    AsyncConnectivityRebuild *rebuild = session.connectivityRebuild.get();
    // Asked before cancel(), so that a waiting commit can be queued again on both the failure and
    // the success path. True implies that rebuild is not null.
    const bool commitWaiting = rebuild && rebuild->commitOutstanding();
    if (rebuild)
        rebuild->cancel();

    const bool connectionsCurrent = connectionsStillCurrent(project, session.connectivityReference);
    const ProjectSave::Result result =
        ProjectSave::runWithProgress(window.parent, path, project, window.russian, connectionsCurrent);
    if (!result.ok) {
        if (commitWaiting)
            rebuild->enqueueCommit(project);
        window.prompts->critical(window.parent, title,
                                 QStringLiteral("Failed to save project.\n\n") + result.errorText);
        return false;
    }

    // The save works on a copy, so its connections have to be brought back to the open project.
    // The reference is taken after that, to describe the project with these connections.
    project.setElectricalConnections(result.electricalConnections);
    // Rebuilt for the project's inputs, or current already.
    session.connectivityReference = connectivityReference(project);
    // Queued only now, so the rebuild is handed the project with the connections just set.
    if (commitWaiting)
        rebuild->enqueueCommit(project);
    // Set before projectWritten runs, which looks up the new path through the context; oldPath was
    // copied at the start because this line overwrites it.
    session.path = QFileInfo(path).absoluteFilePath();
    ++session.saveGeneration;
    noteProjectWritten(session);
    if (window.projectWritten)
        window.projectWritten(oldPath);
    // A warning means the file was written without computed connections, so the function still
    // returns true.
    if (result.warningText.isEmpty())
        window.prompts->information(window.parent, title, QStringLiteral("Project saved:\n") + session.path);
    else
        window.prompts->warning(window.parent, title,
                                QStringLiteral("Project saved:\n%1\n\nIts connections were not computed: %2 "
                                               "Thin out the copper there and rebuild the connections.")
                                    .arg(session.path, result.warningText));
    return true;
}

bool saveProject(MainWindowContext &context, const QString &path, const QString &title) {
    return context.session && saveProject(*context.session, projectWindowParts(context), path, title);
}

bool saveProjectAs(ProjectSession &session, const ProjectWindowParts &window) {
    QString proposal = session.path;
    // Only a project without a file gets a proposal built from its name: "a/b" becomes "a_b.vlm"
    // in the projects folder.
    if (proposal.isEmpty()) {
        const QString folder = projectsFolder(window.settingsPath);
        ensureProjectsFolder(folder);
        proposal = folder + QLatin1Char('/') + projectFileNameForName(session.document->name());
    }
    QString path = window.prompts->saveFileName(window.parent, kSaveAsTitle, proposal, projectFileFilter());
    if (path.isEmpty())
        return false;
    // The suffix is what follows the last dot, in any case: "board.VLM" stays, "board" becomes
    // "board.vlm", and "board.v2" becomes "board.v2.vlm".
    if (QFileInfo(path).suffix().compare(QStringLiteral("vlm"), Qt::CaseInsensitive) != 0) {
        path += QStringLiteral(".vlm");
        // The file dialog asked about the name it was given, not about this one.
        if (QFileInfo::exists(path) &&
            window.prompts->question(window.parent, kSaveAsTitle, replaceExistingProjectQuestion(path),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return false;
    }
    return saveProject(session, window, path, kSaveAsTitle);
}

bool saveProjectAs(MainWindowContext &context) {
    return context.session && saveProjectAs(*context.session, projectWindowParts(context));
}

void closeProject(MainWindowContext &context) {
    // Closing itself is confirmed first, with No as the default; the question about unsaved work
    // follows only after Yes.
    if (context.prompts->question(context.window.get(), kCloseTitle, QStringLiteral("Close the current project?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!confirmProjectMayBeReplaced(context, kCloseTitle))
        return;
    resetWorkspaceToNoProject(context);
    // The reset is shared with opening, which restarts the timer and enables the actions; closing
    // has to stop and disable them itself.
    if (context.recoveryTimer)
        context.recoveryTimer->stop();
    closeRecoveryPrompt(context);
    setProjectActionsEnabled(context, false);
    updateWindowTitle(context);
    showProjectStatus(context, QStringLiteral("Project closed"), 5000);
}

void resetWorkspaceToNoProject(MainWindowContext &context) {
    if (context.interactiveRebuildLabel)
        context.interactiveRebuildLabel->hide();

    // What runs over the workspace ends with it: the synchronization by points with its picking and preview, the
    // Crop processing preview and the crop corner selection. (VIAs an unfinished alignment moved need no putting
    // back: the document goes with the session.)
    if (context.session) {
        // These three work on the open session, so they must run before endProjectSession.
        cancelPendingSynchronization(context);
        resetCropProcessingPreview(context);
        resetCropSelection(context);
    }
    // Everything else the project held goes with its session: the active image, the selection, waiting MASTER VIAs,
    // the highlighted network, guides, overlaid layers, remembered views and the jobs. The views let go of the
    // document first; the canvas's selection handler, with no project open, brings the VIA projections,
    // Properties, the network highlight, the pin's net, the electrical markers, the composed overlay and the layer
    // actions to the no-project state.
    endProjectSession(context);
    // Stopped so that a pending timeout does not fire for a project that is gone.
    if (context.properties.rebuildTimer)
        context.properties.rebuildTimer->stop();

    // The canvas outlives the session, so its guides and images are cleared separately.
    if (context.canvas) {
        context.canvas->setShowingOriginal(true);
        context.canvas->clearSynchronizationGuides();
        context.canvas->clearImages();
    }
    if (context.cleanPcbPanel)
        context.cleanPcbPanel->clear();
    showNoLayerInfo(context);
    fillComponentFrameTable(context, nullptr);
    refreshLayerOverlayRow(context);
    ProjectWorkspace::showNoProjectTree(context);
}

// Returns true without asking when nothing is lost, so saveProject can call it on each save.
bool removeLostComponentInstances(ProjectSession &session, UserPrompts *prompts, QWidget *parent, CADCanvas *canvas) {
    CADProject &project = *session.document;
    const OrphanComponentReport report = findOrphanComponentInstances(project);
    const int count = orphanInstanceCount(report);
    if (count == 0)
        return true;
    // At most four identifiers are listed: with six lost instances the text shows four and then
    // "…и ещё 2".
    const QString listing = report.instance_ids.mid(0, 4).join(QLatin1Char('\n'));
    const QString more = count > 4 ? QStringLiteral("\n…и ещё %1").arg(count - 4) : QString();
    // The three texts go in with one arg call, so a percent sequence inside an identifier is not
    // taken for a placeholder.
    const QString text = QStringLiteral("Найдено компонентов без существующего CAD-слоя: %1.\nОтсутствующие слои: "
                                        "%2\n\nЭкземпляры:\n%3%4\n\nУдалить только эти потерянные экземпляры и "
                                        "продолжить?")
                             .arg(count)
                             .arg(report.missing_layer_ids.join(QStringLiteral(", ")), listing, more);
    // Any answer but Yes leaves the instances in place and makes saveProject stop before writing.
    if (prompts->warningQuestion(parent, QStringLiteral("Восстановление проекта"), text,
                                 QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes) != QMessageBox::Yes)
        return false;
    removeOrphanComponentInstances(project);
    if (canvas)
        canvas->update();
    return true;
}
