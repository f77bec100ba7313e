#pragma once

#include <QString>

class ProjectImage;
class QWidget;
struct MainWindowContext;

// The group "Выбранный CAD-объект" of the Properties dock: what is selected on the canvas, and the edits of its
// width or diameter, status and comment. The selected layer is kept by its id.

// Builds the group's rows into the parent and keeps them in the context; disabled until an object is selected.
QWidget *buildPropertiesPanel(MainWindowContext &context, QWidget *parent);
// Connects the editors to the edit handlers and the delete button to the canvas.
void connectPropertiesPanel(MainWindowContext &context);

// Fills the editors for the object of the kind (0 none, 1 trace, 2 pad, 3 VIA, 4 copper area) at the index of its
// layer's list; the edit handlers ignore what the filling changes.
void updatePropertiesPanel(MainWindowContext &context, const ProjectImage *layer, int kind, int index);
// The same for the canvas's active layer and selection.
void refreshPropertiesPanel(MainWindowContext &context);

// Edit handlers. Each does nothing while the panel is being filled, without a selection, or on a locked layer.
// A trace takes the value as its width; a VIA on a calibrated layer as its copper diameter (an uncalibrated layer
// keeps its VIA as it is); then the connectivity is rebuilt and the panel refilled.
void setSelectedObjectSize(MainWindowContext &context, double millimeters);
void setSelectedObjectStatus(MainWindowContext &context, const QString &status);
// The comment edit's plain text.
void setSelectedObjectComment(MainWindowContext &context);
