#pragma once

#include "cadcanvas.h"

// Stands for CADCanvas::startMoveSelection until the canvas starts its tools itself: notes that a move of the
// current selection (a CAD object) was asked for; true when something is selected.
bool startMoveSelection(CADCanvas &canvas);
bool standInMoveStarted(const CADCanvas &canvas);
