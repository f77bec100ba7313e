#pragma once

#include <QString>

class ProjectImage;
class QHBoxLayout;
class QScrollArea;
struct MainWindowContext;

// The row of synchronized layers above the canvas and the set of layers overlaid on the active one.

// Creates the panel that fills the bar above the canvas (the scroll area and its row layout) and connects its
// buttons and check boxes to the commands below.
void installLayerOverlayPanel(MainWindowContext &context, QScrollArea *bar, QHBoxLayout *row);
// Rebuilds the bar for the active image and the overlaid set; a bar without rows is hidden.
void refreshLayerOverlayRow(MainWindowContext &context);
// Hides every overlay: the set is emptied, the row refreshed and the overlay composed again.
void resetLayerOverlays(MainWindowContext &context);
// A layer button of the row: a derived layer is shown for editing (an original photo becomes the source of a new
// working copy, which a layer is not).
void openOverlayLayer(MainWindowContext &context, ProjectImage *layer, bool editing);
// A check box of the row: on adds both layers to the overlaid set, off removes the first; the bar and the overlay
// follow.
void toggleLayerOverlay(MainWindowContext &context, const QString &layerId, bool on, const QString &secondLayerId);
