#pragma once

struct MainWindowContext;

// The parts of the photo and layer views that opening, creating, saving and closing a project need. The
// photos and image layers subsystem owns these views; until it provides them, these keep the least: the
// active image in the project's workspace, a plain project tree and the active image after an open.
namespace ProjectWorkspace {

// Writes the active image id and whether it is a layer into the open project; the saved view and the display
// mode stay as they are.
void storeInProject(MainWindowContext &context);

// Makes the project's saved active image active, else the TOP WITH_COMPONENTS photo, else the first photo.
void restoreFromProject(MainWindowContext &context);

// Makes the first TOP WITH_COMPONENTS photo, else the first photo, active (as a photo); nothing without photos.
void activateFirstPhoto(MainWindowContext &context);

// Rebuilds the project tree: the photos under "Images", the derived layers under "Layers".
void refreshProjectTree(MainWindowContext &context);

// The tree of the no-project state: one disabled item "(no project open)".
void showNoProjectTree(MainWindowContext &context);

} // namespace ProjectWorkspace
