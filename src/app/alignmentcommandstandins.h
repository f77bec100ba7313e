#pragma once

#include <QPointF>

class ProjectImage;
class QMenu;
struct MainWindowContext;

// Stand for the synchronization and alignment commands until they land. A command the user runs says that it is
// not available yet; what the main window calls on its own paths (overlays, projections, the photo-underlay
// controls, the calibration of a layer) keeps the least behaviour those paths need.

void alignDrawingsByVia(MainWindowContext &context);
