#pragma once

class QTreeWidgetItem;
struct MainWindowContext;

// The photo and layer views of the main window: the Project Explorer tree, the display mode of CAD layers and
// the workspace record that brings the user back to the same image, view and mode when a project is reopened.
namespace ProjectWorkspace {

// Writes the workspace of the open project: the active image and whether it is a layer, the canvas view
// (kept as read while the canvas still shows the restored view unchanged) and the display mode.
void storeInProject(MainWindowContext &context);

// After an open: the display mode, then the saved active image (else the TOP photo with components, else the
// first photo, else the first layer) made active and current in the tree, then the saved view.
void restoreFromProject(MainWindowContext &context);

// After a new project: the TOP photo with components, else the first photo, made active and current.
void activateFirstPhoto(MainWindowContext &context);

// The View menu's display mode (0 image only, 1 image and CAD, 2 CAD only): taken only while a CAD layer is
// active, and kept for every CAD layer shown later.
void setCanvasDisplayMode(MainWindowContext &context, int mode);

// Rebuilds the Project Explorer tree from the open project, in the interface language; enables "Create
// Working Copy" when the project has a photo; refreshes the clean PCB issues when that page is shown.
void refreshProjectTree(MainWindowContext &context);

// The check box of a CAD layer item switches the layer's visibility; hiding the active layer ends the canvas's
// running operation. The tree is not rebuilt.
void applyProjectTreeCheckState(MainWindowContext &context, QTreeWidgetItem *item, int column);

// The tree of the no-project state: one disabled item "(no project open)".
void showNoProjectTree(MainWindowContext &context);

} // namespace ProjectWorkspace
