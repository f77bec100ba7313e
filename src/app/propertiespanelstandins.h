#pragma once

#include "electricalviewstate.h"

struct MainWindowContext;
class ProjectImage;

// Stand-ins for the properties panel of the main window until it is built: what the electrical views need of it.

// Refills the panel for the canvas selection (layer, object kind 0 none .. 4 copper area, index): the network of
// the selected object becomes the highlighted one (none while connectivity is being rebuilt), a selection clears
// the selected footprint pin, and the highlight is applied (highlightNetwork).
void updatePropertiesPanel(MainWindowContext &context, ProjectImage *layer, int kind, int index);

// Shows a picked footprint pin in the panel.
void showFootprintPinProperties(MainWindowContext &context, const FootprintPinProperties &properties);
