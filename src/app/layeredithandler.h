#pragma once

#include "editrecord.h"
#include "objectkind.h"
#include "objectref.h"

#include <QString>

#include <optional>

class ProjectImage;
struct MainWindowContext;

// The handlers of the canvas's edit, selection and state reports.

// After every committed change of the canvas's active layer (and once more after a layer switch): hands the
// record of what the commit changed to the project's followers (followEdit), then refreshes the views that
// depend on the edited layer: the layer information, the highlighted network of a VIA just placed, the
// properties panel, the synchronized overlay, the VIA projections and the electrical markers. Counts as a change
// of the project unless it reports a layer switch.
void onCadLayerModified(MainWindowContext &context, ProjectImage *layer, const EditRecord &record);

// After a selection change of the canvas: the exact VIA alignment's handler, which picks a VIA as its target and
// lets the properties, projections and overlay follow the selection.
void onCanvasSelectionChanged(MainWindowContext &context, ProjectImage *layer, const std::optional<ObjectRef> &object);

// After a state change of the canvas: the layer actions are refreshed, the action of the canvas's drawing tool is
// checked ("Select CAD object" for a tool without one), and the settings of a running pad tool are kept.
void checkDrawingToolAction(MainWindowContext &context);
