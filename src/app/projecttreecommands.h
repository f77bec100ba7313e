#pragma once

#include <QPoint>

class QTreeWidgetItem;
struct MainWindowContext;

// What the Project Explorer tree does when the user clicks an item, right-clicks it or ticks a CAD layer.

// Connects the tree's click, check box and context menu to the handlers below.
void connectProjectTree(MainWindowContext &context);

// A photo is shown view only and becomes the source of a new working copy; a layer is shown for editing and
// its photo becomes that source; "Чистая PCB" shows the clean PCB page; a manufacturing entry runs its command. The
// component library tells that it is not part of this build yet.
void activateProjectTreeItem(MainWindowContext &context, QTreeWidgetItem *item, int column);

// The menu of the photo items: "Загрузить фото..." into the item's slot and, on a photo, "Удалить фото..."; the menu
// of the PCB and Gerber items: the manufacturing commands.
void showProjectTreeContextMenu(MainWindowContext &context, const QPoint &viewportPosition);
