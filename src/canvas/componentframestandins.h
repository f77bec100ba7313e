#pragma once

#include "cadcanvas.h"

// Stands for CADCanvas::startAiComponentFrame until the canvas handles mouse input itself: arms a one-frame
// drag (cross cursor, a rubber band while the left button is held). On release the tool ends, and a rectangle
// from press to release point, normalised and clipped to the active image, of at least 3 x 3 image pixels goes
// to the callback with the active image. Escape, or a press of another button, ends the tool without a frame.
void startAiComponentFrame(CADCanvas &canvas, CADCanvas::AiFrameCallback callback);
bool isAiComponentFrameArmed(const CADCanvas &canvas);

// Stands for CADCanvas::setHoveredDetectedComponent until the canvas paints component frames: keeps the index
// of the highlighted frame of the active image (-1 when out of range or without an active image) and repaints.
void setHoveredDetectedComponent(CADCanvas &canvas, int index);
int hoveredDetectedComponent(const CADCanvas &canvas);
