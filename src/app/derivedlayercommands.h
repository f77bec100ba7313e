#pragma once

#include <QRect>
#include <QString>

class ProjectImage;
class QPoint;
class QTreeWidgetItem;
struct MainWindowContext;

// The commands that make derived layers: working copies of a photo, working layers loaded from a file, Crop
// layers cut out of a layer and CAD layers drawn over a Crop. Each appends its layer, rebuilds the project tree
// and shows the new layer; a refusal is one message and leaves the project as it was.

// A working copy of the photo chosen for it (the one last activated, else the photo of the active layer, else
// the only photo, else the user's choice).
void createWorkingCopy(MainWindowContext &context);

// A working layer of an image file the user picks; the file is read and decoded off the GUI thread, and one the
// program cannot show is refused as adding a photo refuses it.
void loadWorkingLayer(MainWindowContext &context);

// The canvas's crop rectangle on the active derived layer: kept with the layer's id and shown on the crop preview
// bar. Ignored while an original photo (or nothing) is shown.
void setCropSelection(MainWindowContext &context, const QRect &rect);
// Forgets the crop rectangle, hides the bar and clears the canvas's crop corners.
void clearCropSelection(MainWindowContext &context);
// Cuts the kept rectangle out of its layer into a new Crop layer (PNG). A high-resolution layer is cut and encoded
// off the GUI thread behind a progress dialog. An invalid area or a failed encoding keeps the selection.
void cropActiveLayer(MainWindowContext &context);

// A CAD layer over a Crop: the given Crop, the Crop of a given CAD layer, or the Crop the user chooses; the role
// and name come from the CAD layer dialog. The given record is read before anything changes.
void createCadLayer(MainWindowContext &context, const ProjectImage *given);

// The entries of the project tree's menu for derived layers that these commands answer ("Create CAD layer...",
// "Load layer..."), added to the menu of a layer item or a layer group; false when the item has none.
bool showDerivedLayerTreeMenu(MainWindowContext &context, QTreeWidgetItem *item, const QPoint &globalPosition);

// After a layer's calibration changed: technological layers follow their copper layers, the calibration reaches
// every member of the layer's group, and the replacement photo under an active CAD layer is shown again (when that
// view is set).
void applyLayerCalibrationChange(MainWindowContext &context, const QString &layerId);
