#pragma once

#include <QString>

struct MainWindowContext;
class ProjectImage;

// Shows an original photo (isLayer false, view only) or a derived layer of the open project in the canvas.
// All or nothing: the picture is found and probed before anything changes, and a refusal (reported in the
// status bar or a message box) leaves the active image, its kind and the canvas's layer as they were. A CAD
// layer shows the picture of its background Crop in the CAD display mode; everything else is shown as a
// picture. The views that follow the active layer (ActiveLayerViews) are refreshed when their owners set them.
// The record is used only during the call; the active image is kept by id.
void switchActiveLayer(MainWindowContext &context, ProjectImage *record, bool isLayer);

// The same for the photo or layer with this id; true when it is the active image afterwards.
bool switchActiveLayerById(MainWindowContext &context, const QString &id, bool isLayer);

// Nothing on the canvas: no active image, original mode with editing off, no pictures kept, and the views that
// follow the active layer emptied (after the shown photo or layer was removed from the project).
void showNoActiveImage(MainWindowContext &context);
