/*
 * Connects the main window to the Gerber commands and the manufacturing dialogs through a
 * ManufacturingSession, a bundle of pointers and callbacks made from the window's context. The
 * commands that take a context check that a project is open, build a new session for the one call
 * and pass it on. The two dialog handlers get a ready session and report an accepted change
 * through its callbacks. The last export folder is read from the project session, to whose field
 * the bundle also points.
 */
#include "manufacturingactions.h"

#include "activelayerswitch.h"
#include "asyncconnectivityrebuild.h"
#include "boardoutlinecommands.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "mainwindowcontext.h"
#include "manufacturerrulesdialogs.h"
#include "manufacturingcommands.h"
#include "manufacturingpreparation.h"
#include "phrasepairs.h"
#include "projectbackgroundwork.h"
#include "projectcommands.h"
#include "projectworkspace.h"
#include "soldermaskdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QUrl>

namespace {

// A project without a file path does not count as open here, so the commands below silently do
// nothing for it.
bool projectOpen(const MainWindowContext &context) {
    return context.project && !context.projectPath().isEmpty();
}

void showStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(text, milliseconds);
}

} // namespace

// The result borrows: it holds plain pointers to the project, the window and fields of the open
// ProjectSession, and its callbacks hold the address of the context. It must not outlive the
// context or be kept while another project is opened. The callbacks read the context when they are
// called, whereas session.project stays the one found here.
ManufacturingSession manufacturingSession(MainWindowContext &context) {
    MainWindowContext *ctx = &context;
    ManufacturingSession session;
    session.project = context.project.get();
    session.projectPath = context.projectPath();
    session.window = context.window.get();
    session.canvas = context.canvas;
    session.prompts = context.prompts;
    // Without an open ProjectSession these three pointers keep their initial values.
    if (ProjectSession *open = context.session.get()) {
        session.viaMoveGuide = &open->viaMoveGuide;
        session.viaMoveGuideLayerId = &open->viaMoveGuideLayerId;
        session.lastExportFolder = &open->lastExportFolder;
    }
    session.showStatus = [ctx](const QString &text, int milliseconds) { showStatus(*ctx, text, milliseconds); };
    // Without a session there is nothing to remove and the answer is true. The test on the left
    // also keeps the call on the right from dereferencing a null session.
    session.removeLostComponentInstances = [ctx] {
        return !ctx->session ||
               removeLostComponentInstances(*ctx->session, ctx->prompts, ctx->window.get(), ctx->canvas);
    };
    session.autoCreateBoardOutline = [ctx](ProjectImage *layer) { autoCreateBoardOutline(*ctx, layer); };
    session.selectLayer = [ctx](const QString &layerId) { return switchActiveLayerById(*ctx, layerId, true); };
    session.repaintOverlays = [ctx] {
        if (ctx->canvas)
            ctx->canvas->update();
    };
    session.refreshProjectTree = [ctx] { ProjectWorkspace::refreshProjectTree(*ctx); };
    session.markProjectChanged = [ctx] { ctx->markProjectChanged(); };
    // The canvas finds its layer by id, so a change that moves the layer records needs nothing around it.
    session.changeLayers = [](const std::function<void()> &change) { change(); };
    // As the save tells it: the inputs and connections of the project's last rebuild, and no edit waiting for one.
    session.connectionsCurrent = [ctx] {
        const AsyncConnectivityRebuild *rebuild = ctx->connectivityRebuild.get();
        return ctx->session && !(rebuild && rebuild->commitOutstanding()) &&
               connectionsStillCurrent(*ctx->project, ctx->session->connectivityReference);
    };
    return session;
}

void refreshGerberInMemory(MainWindowContext &context) {
    if (projectOpen(context))
        Gerber::refreshGerberInMemory(manufacturingSession(context));
}

void validateGerberPackage(MainWindowContext &context) {
    if (projectOpen(context))
        Gerber::validateGerberPackage(manufacturingSession(context));
}

void exportGerberFolder(MainWindowContext &context) {
    if (projectOpen(context))
        Gerber::exportGerberFolder(manufacturingSession(context));
}

void exportGerberZip(MainWindowContext &context) {
    if (projectOpen(context))
        Gerber::exportGerberZip(manufacturingSession(context));
}

namespace {

// After a saved change of the dialogs: counted, shown in the tree, and the status bar asks to save.
void noteManufacturingSettingsChanged(const ManufacturingSession &session, const QString &status) {
    // Each callback is tested because a session may be built without it.
    if (session.markProjectChanged)
        session.markProjectChanged();
    if (session.refreshProjectTree)
        session.refreshProjectTree();
    // The session's status callback made above shows its text as given, so the translation is done
    // here.
    if (session.showStatus)
        session.showStatus(Localization::interfaceText(status), 8000);
}

bool projectSaved(const ManufacturingSession &session) {
    return session.project && !session.projectPath.isEmpty();
}

} // namespace

void editManufacturerRules(const ManufacturingSession &session) {
    // The order of the operands matters: the dialog opens only for a project that has a path, and
    // the change is noted only when the dialog returns true. A cancelled dialog therefore leaves
    // the project unmarked.
    if (projectSaved(session) && ManufacturingRules::editProfile(*session.project, session.window, session.prompts))
        noteManufacturingSettingsChanged(
            session, QStringLiteral("Правила изготовителя изменены. Сохраните проект перед экспортом."));
}

void editSolderMask(const ManufacturingSession &session) {
    if (projectSaved(session) && Gerber::editSolderMaskSettings(*session.project, session.window, session.prompts))
        noteManufacturingSettingsChanged(
            session, QStringLiteral("Параметры паяльной маски изменены. Сохраните проект и обновите Gerber."));
}

void openLastExportFolder(const ProjectSession *session, UserPrompts *prompts, QWidget *parent, DesktopOpener *opener) {
    const QString folder = session ? session->lastExportFolder : QString();
    // A folder that was deleted after the export, or whose path now names a plain file, is
    // answered in the same way as no export at all.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        if (prompts)
            prompts->information(
                parent, Localization::interfaceText(QStringLiteral("Папка Gerber")),
                Localization::interfaceText(QStringLiteral("В текущем сеансе ещё не выполнялся экспорт Gerber.")));
        return;
    }
    // fromLocalFile builds a proper file URL, so spaces, "#" or a drive letter in the path are not
    // read as URL syntax.
    if (opener)
        opener->openUrl(QUrl::fromLocalFile(folder));
}

bool focusGndViaWithoutLayerSettings(MainWindowContext &context, const QString &layerId, const QString &viaId) {
    // With no open project the answer is false and no session is built.
    return projectOpen(context) &&
           Gerber::focusGndViaWithoutLayerSettings(manufacturingSession(context), layerId, viaId);
}
