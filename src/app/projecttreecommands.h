#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>

class QTreeWidgetItem;
struct MainWindowContext;

// What the Project Explorer tree does when the user clicks an item, right-clicks it or ticks a CAD layer.

// Connects the tree's click, check box and context menu to the handlers below, and "Create Working Copy".
void connectProjectTree(MainWindowContext &context);

// A photo is shown view only and becomes the source of a new working copy; a layer is shown for editing and its
// photo becomes that source; "Чистая PCB" shows the clean PCB page; the manufacturing entries run their command;
// the component library opens the library. A running synchronization by points ends first.
void activateProjectTreeItem(MainWindowContext &context, QTreeWidgetItem *item, int column);

// One entry of an item's context menu: an empty text stands for a separator.
struct ProjectTreeMenuEntry {
    QString text;
    std::function<void()> run;
    bool enabled = true;
};

// The context menu of an item by its kind: the manufacturing menu, the photo menu or the layer menu; none for
// other kinds. The entries hold what they need of the item, which may be gone when they run.
QList<ProjectTreeMenuEntry> projectTreeMenuEntries(MainWindowContext &context, QTreeWidgetItem *item);

// Opens the item's menu at the position (viewport coordinates) and runs the chosen entry once it has closed.
// Nothing opens over empty space.
void showProjectTreeContextMenu(MainWindowContext &context, const QPoint &viewportPosition);
