#pragma once

#include "cadcanvas.h"

// Stands for CADCanvas::setHoveredDetectedComponent until the canvas paints component frames: keeps the index
// of the highlighted frame of the active image (-1 when out of range or without an active image) and repaints.
void setHoveredDetectedComponent(CADCanvas &canvas, int index);
int hoveredDetectedComponent(const CADCanvas &canvas);
