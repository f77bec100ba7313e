/*
 * Fills the Open Recent menu from the stored list and carries out a click on one of its entries.
 * The actions hold copies of the paths, so each change made to the list here is followed by a
 * rebuild of the menu.
 */
#include "recentprojectsmenu.h"

#include "languagesettings.h"
#include "mainwindowcontext.h"
#include "projectcommands.h"
#include "recentprojects.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>

void rebuildRecentProjectsMenu(MainWindowContext &context) {
    QMenu *menu = context.actions.openRecent;
    if (!menu || !context.recentProjects || !context.language) {
        return;
    }
    menu->clear();
    const QStringList entries = context.recentProjects->list();
    if (entries.isEmpty()) {
        QAction *placeholder = menu->addAction(context.language->text(22));
        placeholder->setEnabled(false);
        return;
    }
    MainWindowContext *ctx = &context;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString path = entries.at(i);
        const QFileInfo info(path);
        // The first project, /work/amp/board.v2.vlm, shows as "1 board.v2 — amp" with 1 as its
        // shortcut key. Name and folder go in through one arg call, so a "%3" within a file name
        // is not taken for a placeholder.
        const QString text =
            QStringLiteral("&%1 %2 — %3").arg(i + 1).arg(info.completeBaseName(), info.absoluteDir().dirName());
        QAction *action = menu->addAction(text);
        action->setToolTip(path);
        QObject::connect(action, &QAction::triggered, context.window.get(),
                         [ctx, path] { openRecentProjectEntry(*ctx, path); });
    }
    menu->addSeparator();
    QAction *clear = menu->addAction(context.language->text(23));
    QObject::connect(clear, &QAction::triggered, context.window.get(), [ctx] {
        ctx->recentProjects->clear();
        rebuildRecentProjectsMenu(*ctx);
    });
}

void openRecentProjectEntry(MainWindowContext &context, const QString &path) {
    if (QFileInfo::exists(path)) {
        // A failed open keeps the entry.
        if (confirmProjectMayBeReplaced(context, QStringLiteral("Open Recent")) && openProjectFromPath(context, path)) {
            // Moves the entry to the front, and the menu is rebuilt to show the new order.
            context.recentProjects->add(path);
            rebuildRecentProjectsMenu(context);
        }
        return;
    }
    // The entry is dropped before the warning, so it goes even when the context has no prompts to
    // show one.
    context.recentProjects->remove(path);
    rebuildRecentProjectsMenu(context);
    if (context.prompts) {
        context.prompts->warning(context.window.get(), QStringLiteral("Open Recent"),
                                 QStringLiteral("Project file no longer exists:\n") + path);
    }
}
