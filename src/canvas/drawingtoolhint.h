#pragma once

#include <QString>

// What the status bar says while a drawing tool of the canvas is on: what a click does, and how the tool ends.
// `drawing` tells that the tool holds a draft (a trace or an outline being drawn, a drag). Empty for no tool. The
// text is English; the caller shows it in the interface language.
QString drawingToolHint(int tool, bool drawing);

class CADCanvas;

// What the status bar says while any tool or pick of the canvas is armed: a drawing tool (as above), a component
// placement, the dimension tool, a calibration line, a crop corner, a point pick, a control or alignment point, a
// guide position or a component frame. Empty when nothing is armed. English; the caller shows it in the
// interface language.
QString canvasToolHint(const CADCanvas &canvas);
