/*
 * Creates menu actions, window actions and submenus and, in the same step, records their catalogue
 * ids in the context through registerCatalogText(). It also loads icons from the resources.
 */
#include "actionfactory.h"

#include "mainwindowcontext.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

// A null target or a negative id is ignored, so callers need no check. The QPointer turns null
// when the object is deleted, leaving no dangling entry.
void registerCatalogText(MainWindowContext &context, QObject *target, int id) {
    if (target && id >= 0) {
        context.catalogTexts.append({QPointer<QObject>(target), id});
    }
}

QAction *addMenuAction(MainWindowContext &context, QMenu *menu, const QString &text, int catalogId) {
    QAction *action = menu->addAction(text);
    registerCatalogText(context, action, catalogId);
    return action;
}

QAction *createWindowAction(MainWindowContext &context, const QString &text, int catalogId) {
    auto *action = new QAction(text, context.window.get());
    registerCatalogText(context, action, catalogId);
    return action;
}

QMenu *addSubmenu(MainWindowContext &context, QMenu *menu, const QString &title, int catalogId) {
    QMenu *submenu = menu->addMenu(title);
    registerCatalogText(context, submenu, catalogId);
    return submenu;
}

QIcon resourceIcon(const QString &fileName) {
    return QIcon(QStringLiteral(":/resources/") + fileName);
}
