#include "actionfactory.h"
#include "actionstates.h"
#include "featureunavailable.h"
#include "mainwindowcontext.h"
#include "menubuilders.h"
#include "recentprojects.h"
#include "recentprojectsmenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

void buildFileMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *file = context.window->menuBar()->addMenu(QStringLiteral("File"));
    registerCatalogText(context, file, 6);
    context.menus.file = file;

    a.newProject = addMenuAction(context, file, QStringLiteral("New Project"), 15);
    a.newProject->setShortcuts(QKeySequence::New);
    routeToUnavailable(context, a.newProject);

    a.openProject = addMenuAction(context, file, QStringLiteral("Open Project..."), 16);
    a.openProject->setShortcuts(QKeySequence::Open);
    routeToUnavailable(context, a.openProject);

    a.openRecent = addSubmenu(context, file, QStringLiteral("Open Recent"), 17);

    file->addSeparator();

    a.saveProject = addMenuAction(context, file, QStringLiteral("Save Project"), 18);
    a.saveProject->setShortcuts(QKeySequence::Save);
    MainWindowContext *ctx = &context;
    QObject::connect(a.saveProject, &QAction::triggered, context.window.get(), [ctx] {
        // Saving needs a file to save to; without an open project there is nothing to do.
        if (!ctx->projectPath.isEmpty()) {
            showFeatureUnavailable(*ctx, ctx->actions.saveProject->text());
        }
    });

    a.saveProjectAs = addMenuAction(context, file, QStringLiteral("Save Project As..."), 19);
    a.saveProjectAs->setShortcuts(QKeySequence::SaveAs);
    routeToUnavailable(context, a.saveProjectAs);

    a.closeProject = addMenuAction(context, file, QStringLiteral("Close Project"), 20);
    a.closeProject->setShortcuts(QKeySequence::Close);
    routeToUnavailable(context, a.closeProject);

    file->addSeparator();

    a.exit = addMenuAction(context, file, QStringLiteral("Exit"), 21);
    QObject::connect(a.exit, &QAction::triggered, context.window.get(), &QMainWindow::close);

    setThreeActionsEnabled(a.saveProject, a.saveProjectAs, a.closeProject, false);

    context.recentProjects = std::make_unique<RecentProjects>(context.settingsPath, 10);
    rebuildRecentProjectsMenu(context);
}
