#pragma once

class CADCanvas;

// Stand for the canvas's tool starts (CADCanvas::startTrace, ...) until the canvas handles mouse and key input
// itself. Each arms what the canvas already holds for the tool: the drawing tool of the layer editor (only on
// an editable CAD layer), an input flag of the pick, or the layer's view; a tool whose state the canvas does not
// hold yet tells the user through the canvas's prompts that it is not available in this version.

// Picks on the active layer.
void startControlPointPick(CADCanvas &canvas);
void startAlignmentPointPick(CADCanvas &canvas);
void startHorizontalCalibrationLine(CADCanvas &canvas);
void startVerticalCalibrationLine(CADCanvas &canvas);
void startDimensionTool(CADCanvas &canvas);
void startCropStartCorner(CADCanvas &canvas);
// Refused with "Set START CORNER (0,0) first." while no start corner is set.
void startCropEndCorner(CADCanvas &canvas);
void startManualComponentFrame(CADCanvas &canvas);

// The view of the active layer: flipped like CADCanvas::rotateView90 turns it (only the shown picture of an
// original photo).
void toggleMirrorHorizontal(CADCanvas &canvas);
void toggleMirrorVertical(CADCanvas &canvas);

// Drawing tools of the layer editor.
void startTrace(CADCanvas &canvas);
void startViaPlacement(CADCanvas &canvas);
void startRectangularCopperArea(CADCanvas &canvas);
void startPolygonCopperArea(CADCanvas &canvas);
void editSelectedCopperAreaCorners(CADCanvas &canvas);
void editSelectedTraceNodes(CADCanvas &canvas);
void startMoveSelection(CADCanvas &canvas);
// The corner dialog for all corners of the selected trace; false when no trace is selected or nothing changed.
bool editSelectedTraceCorners(CADCanvas &canvas);

// VIA tools whose dialogs come with the canvas input.
void startViaField(CADCanvas &canvas);
bool startLinearViaPattern(CADCanvas &canvas);
bool startRectangularViaPattern(CADCanvas &canvas);
bool startCircularViaPattern(CADCanvas &canvas);
