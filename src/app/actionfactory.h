#pragma once

#include <QIcon>
#include <QString>

class QAction;
class QActionGroup;
class QMenu;
class QObject;
struct MainWindowContext;

// Remembers that the target's text (action), title (menu) or window title (toolbar, dock) comes from the
// catalogue entry id, so that the language switch can set it.
void registerCatalogText(MainWindowContext &context, QObject *target, int id);

// An action added to the menu with the given created text; a catalogue id of -1 means none.
QAction *addMenuAction(MainWindowContext &context, QMenu *menu, const QString &text, int catalogId = -1);
// An action with the main window as parent, not yet placed anywhere.
QAction *createWindowAction(MainWindowContext &context, const QString &text, int catalogId = -1);
// A submenu of the menu.
QMenu *addSubmenu(MainWindowContext &context, QMenu *menu, const QString &title, int catalogId = -1);

// An icon from the program's resources, ":/resources/" followed by the file name.
QIcon resourceIcon(const QString &fileName);
