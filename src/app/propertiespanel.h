#pragma once

#include "objectkind.h"

#include <QString>

#include <optional>

class ProjectImage;
class QWidget;
struct FootprintPinProperties;
struct MainWindowContext;

// The group "Выбранный CAD-объект" of the Properties dock: what is selected on the canvas, and the edits of its
// width or diameter, status and comment. The selected layer is kept by its id.

// Builds the group's rows into the parent and keeps them in the context; disabled until an object is selected.
QWidget *buildPropertiesPanel(MainWindowContext &context, QWidget *parent);
// Connects the editors to the edit handlers and the delete button to the canvas.
void connectPropertiesPanel(MainWindowContext &context);

// Fills the editors for the object of the kind (none, a trace, pad, VIA or copper area) at the index of its
// layer's list; the edit handlers ignore what the filling changes.
void updatePropertiesPanel(MainWindowContext &context, const ProjectImage *layer, std::optional<ObjectKind> kind,
                           int index);
// The same for the canvas's active layer and selection.
void refreshPropertiesPanel(MainWindowContext &context);
// A picked footprint pin: its id, type, layer, pin label, net and connections, read only (the editors are disabled
// and no object is selected for them).
void showFootprintPinProperties(MainWindowContext &context, const FootprintPinProperties &properties);

// Edit handlers. Each does nothing while the panel is being filled or without a selection; on a locked layer it
// says so in the status bar. Each change is an undo step of the canvas's layer.
// A trace takes the value as its width; a VIA on a calibrated layer as its copper diameter, checked against its
// link (a refusal shows its reason); an uncalibrated layer keeps its VIA as it is. The steps of one run of the
// spin box on one object are one undo step, and the connectivity follows once the run has ended.
void setSelectedObjectSize(MainWindowContext &context, double millimeters);
void setSelectedObjectStatus(MainWindowContext &context, const QString &status);
// The comment edit's plain text.
void setSelectedObjectComment(MainWindowContext &context);

// The connectivity rebuild that size edits wait with: asked for (the timer restarts), whether one waits, dropped
// (a whole rebuild took the edits in), and run now: on the background worker where there is one, else at once.
void scheduleConnectivityRebuild(MainWindowContext &context);
bool propertiesPanelRebuildPending(const MainWindowContext &context);
void cancelPropertiesPanelRebuild(MainWindowContext &context);
void flushPropertiesPanelRebuild(MainWindowContext &context);
