#pragma once

#include "cadcanvas.h"

struct MainWindowContext;

// Before a line calibration is stored: when it would change the scale of layers that already hold drawn objects,
// the user is asked first, with the layers, their millimetres per pixel along X and Y before and after, how many
// objects change size and, where X and Y would come to differ by more than 5 %, that too. The calibration is tried
// on a copy of the project's layers, carried as the real one would be. True to go on; false keeps everything.
bool confirmLayerCalibration(MainWindowContext &context, const ProjectImage *layer,
                             const CADCanvas::CalibrationApply &apply);
