#pragma once

#include <QString>

class ProjectImage;
struct MainWindowContext;

// The row of synchronized layers above the canvas and the set of layers overlaid on the active one.

// The row shows the layers of the active layer's group; it stays hidden until the row's buttons are built.
void refreshLayerOverlayRow(MainWindowContext &context);
// Hides every overlay: the set is emptied, the row refreshed and the overlay composed again.
void resetLayerOverlays(MainWindowContext &context);
// A layer button of the row: a derived layer is shown for editing (an original photo becomes the source of a new
// working copy, which a layer is not).
void openOverlayLayer(MainWindowContext &context, ProjectImage *layer, bool editing);
// A check box of the row: on adds both layers to the overlaid set, off removes the first.
void toggleLayerOverlay(MainWindowContext &context, const QString &layerId, bool on, const QString &secondLayerId);
