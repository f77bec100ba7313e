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

// A command that adds to or removes from the project's photo or layer list moves every record of that list.
// Before the change the canvas lets go of its record; after it the canvas is bound again to the active record,
// looked up by its id (or to nothing when it is gone).
void releaseCanvasLayer(MainWindowContext &context);
void rebindCanvasLayer(MainWindowContext &context);

// Writing through the project's lists detaches them when a copy (a snapshot, a save) still shares them, which
// moves every record. Held around such a write, this binds the canvas again when the storage moved.
class CanvasLayerBinding {
public:
    explicit CanvasLayerBinding(MainWindowContext &context);
    ~CanvasLayerBinding();
    CanvasLayerBinding(const CanvasLayerBinding &) = delete;
    CanvasLayerBinding &operator=(const CanvasLayerBinding &) = delete;

private:
    MainWindowContext &m_context;
    const void *m_images = nullptr;
    const void *m_layers = nullptr;
};
