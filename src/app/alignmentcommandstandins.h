#pragma once

#include <QPointF>

class ProjectImage;
class QMenu;
struct MainWindowContext;

// Stand for the synchronization and alignment commands until they land. A command the user runs says that it is
// not available yet; what the main window calls on its own paths (overlays, projections, the photo-underlay
// controls, the calibration of a layer) keeps the least behaviour those paths need.

// Opens in its scale-and-offset mode while the context's precise-fit flag is set.
void preciseFitLayer(MainWindowContext &context);
void choosePhotoUnderlay(MainWindowContext &context);
void nudgePhotoUnderlay(MainWindowContext &context, const QPointF &shiftPixels, double rotationDegrees, int pivotIndex);
// Choosing a photo needs an unlocked active CAD layer; moving and turning one also a photo under it.
void updatePhotoUnderlayControls(MainWindowContext &context);
