#pragma once

struct MainWindowContext;
class ProjectImage;

// Shows an original photo (isLayer false, view only) or a derived layer of the open project in the canvas.
// All or nothing: the picture is found and probed before anything changes, and a refusal (reported in the
// status bar or a message box) leaves the active image and the canvas as they were. A CAD layer shows the
// picture of its background Crop. The views that depend on the active layer are refreshed by their own
// subsystems as they arrive.
void switchActiveLayer(MainWindowContext &context, ProjectImage *record, bool isLayer);
