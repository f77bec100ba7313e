#pragma once

#include "electricalviewstate.h"

struct MainWindowContext;
class ProjectImage;

// Stand-in for the footprint pin fields of the properties panel until they are built: keeps what would be shown.

// Shows a picked footprint pin in the panel.
void showFootprintPinProperties(MainWindowContext &context, const FootprintPinProperties &properties);
