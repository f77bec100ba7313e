#pragma once

class ProjectImage;
struct MainWindowContext;

// The main window's Board Outline commands: the outline editor on the active Board Outline layer, the outer
// perimeter rebuilt from the replacement photo, and the first Board Outline proposed from a synchronized photo.
// Each runs a modal dialog and changes the open project only when it is accepted.

// Edits the active unlocked Board Outline layer; an accepted result is one undo step of that layer.
void editBoardOutline(MainWindowContext &context);

// Replaces the outer perimeter of the active unlocked Board Outline layer with a rectangle proposed from its
// replacement photo (or its Crop), keeping the cutouts and the NPTH holes; one undo step of that layer.
void rebuildBoardOutlineFromPhoto(MainWindowContext &context);

// Offers to create the project's Board Outline layer from the synchronization group of the layer (a Crop or a
// CAD layer): only when the project has none and the group holds at least two layers of the layer's kind.
void autoCreateBoardOutline(MainWindowContext &context, ProjectImage *layer);
