#pragma once

#include <QPointF>

class ProjectImage;
class QMenu;
struct MainWindowContext;

// Stand for the synchronization and alignment commands until they land. A command the user runs says that it is
// not available yet; what the main window calls on its own paths (overlays, projections, the photo-underlay
// controls, the calibration of a layer) keeps the least behaviour those paths need.

void alignDrawingsByVia(MainWindowContext &context);
// Opens in its scale-and-offset mode while the context's precise-fit flag is set.
void preciseFitLayer(MainWindowContext &context);
// The check mark of "Центр и четыре ориентира" goes back, since nothing is shown.
void toggleCenterAndFourGuides(MainWindowContext &context, bool shown);
// shape 0 circle (width = height = diameter), 1 square.
void startSynchronizationGuidePlacement(MainWindowContext &context, int shape, double widthMillimeters,
                                        double heightMillimeters);
void removeSynchronizationGuide(MainWindowContext &context);
void choosePhotoUnderlay(MainWindowContext &context);
void nudgePhotoUnderlay(MainWindowContext &context, const QPointF &shiftPixels, double rotationDegrees, int pivotIndex);
// Choosing a photo needs an unlocked active CAD layer; moving and turning one also a photo under it.
void updatePhotoUnderlayControls(MainWindowContext &context);
// Without synchronized layers the overlay submenus hold only their placeholder.
// Nothing is composed or projected yet.
void compareSynchronizationGuides(MainWindowContext &context);
// The changed calibration stays with its layer; the layer actions follow it.
