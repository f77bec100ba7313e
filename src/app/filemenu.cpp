/*
 * Builds the File menu, connects its commands and guards the window against closing with unsaved
 * work. The actions are kept in context.actions, and their handlers reach the project through the
 * context when they run, not when the menu is built. The window must exist before buildFileMenu is
 * called. Exit and the window's own close button both end in a close event, so one event filter
 * covers both.
 */
#include "actionfactory.h"
#include "actionstates.h"
#include "mainwindowcontext.h"
#include "menubuilders.h"
#include "newprojectdialog.h"
#include "projectcommands.h"
#include "recentprojects.h"
#include "recentprojectsmenu.h"
#include "recoverytimer.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// Closing the window ends the program: unsaved work of the open project is asked about first.
class UnsavedWorkGuard : public QObject {
public:
    UnsavedWorkGuard(MainWindowContext &context, QObject *parent) : QObject(parent), m_context(context) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The order of the tests matters: the user is asked only for a close event of the main
        // window, never for the other events that pass through this filter.
        if (watched == m_context.window.get() && event->type() == QEvent::Close &&
            !confirmProjectMayBeReplaced(m_context, QStringLiteral("Exit"))) {
            // Ignoring the event keeps the window open, and returning true stops it from reaching
            // the window's own close handling.
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindowContext &m_context;
};

} // namespace

void buildFileMenu(MainWindowContext &context) {
    MainWindowActions &a = context.actions;
    QMenu *file = context.window->menuBar()->addMenu(QStringLiteral("File"));
    registerCatalogText(context, file, 6);
    context.menus.file = file;

    // The handlers outlive this function, so they capture a pointer to the context, which must
    // remain valid as long as the window can trigger them.
    MainWindowContext *ctx = &context;
    a.newProject = addMenuAction(context, file, QStringLiteral("New Project"), 15);
    // Standard keys take the platform's own bindings, which can be several for one command or
    // none.
    a.newProject->setShortcuts(QKeySequence::New);
    QObject::connect(a.newProject, &QAction::triggered, context.window.get(), [ctx] { showCreateProjectDialog(*ctx); });

    a.openProject = addMenuAction(context, file, QStringLiteral("Open Project..."), 16);
    a.openProject->setShortcuts(QKeySequence::Open);
    QObject::connect(a.openProject, &QAction::triggered, context.window.get(), [ctx] { openProjectFile(*ctx); });

    a.openRecent = addSubmenu(context, file, QStringLiteral("Open Recent"), 17);

    file->addSeparator();

    a.saveProject = addMenuAction(context, file, QStringLiteral("Save Project"), 18);
    a.saveProject->setShortcuts(QKeySequence::Save);
    QObject::connect(a.saveProject, &QAction::triggered, context.window.get(), [ctx] {
        // Saving needs a file to save to; without an open project there is nothing to do.
        if (!ctx->projectPath().isEmpty()) {
            saveProject(*ctx, ctx->projectPath(), QStringLiteral("Save Project"));
        }
    });

    a.saveProjectAs = addMenuAction(context, file, QStringLiteral("Save Project As..."), 19);
    a.saveProjectAs->setShortcuts(QKeySequence::SaveAs);
    QObject::connect(a.saveProjectAs, &QAction::triggered, context.window.get(), [ctx] { saveProjectAs(*ctx); });

    a.closeProject = addMenuAction(context, file, QStringLiteral("Close Project"), 20);
    a.closeProject->setShortcuts(QKeySequence::Close);
    QObject::connect(a.closeProject, &QAction::triggered, context.window.get(), [ctx] { closeProject(*ctx); });

    file->addSeparator();

    a.exit = addMenuAction(context, file, QStringLiteral("Exit"), 21);
    // Calls close rather than quitting the application, so that the guard installed below gets to
    // ask about unsaved work.
    QObject::connect(a.exit, &QAction::triggered, context.window.get(), &QMainWindow::close);

    // These three need an open project and none is open yet; New, Open and Exit stay usable. The
    // actions must have been created by this point.
    setThreeActionsEnabled(a.saveProject, a.saveProjectAs, a.closeProject, false);

    // Set before the submenu is rebuilt, since the rebuild gets nothing but the context to work
    // from.
    context.recentProjects = std::make_unique<RecentProjects>(context.settingsPath, 10);
    rebuildRecentProjectsMenu(context);

    connectRecoveryTimer(context);
    // The window is the guard's parent and deletes it, so no pointer to it is kept.
    context.window->installEventFilter(new UnsavedWorkGuard(context, context.window.get()));
}
