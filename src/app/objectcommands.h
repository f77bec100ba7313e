#pragma once

#include "coppervoidtoolicon.h"

class ProjectImage;
struct MainWindowContext;

// The main window's commands on the objects and drawing tools of the active CAD layer that run outside the layer
// editor: the SMD pad tool behind its dialog, the copper void commands, and moving a pad to another CAD layer.

// The SMD pad menu actions (shape 0 rectangle, 1 rounded rectangle, 2 oval, 3 round): the pad tool dialog preset
// from the canvas's settings with that shape; once accepted, the settings are saved and the tool of the chosen
// shape starts (the dialog may change the shape).
void startSmdPadTool(MainWindowContext &context, int shape);

// The copper void actions on an unlocked, calibrated copper CAD layer with nothing being drawn: the void editor for a
// circle or rectangle void, whose result the canvas commits as one undo step; the canvas's copper removal tool for
// removing copper by points; the copper fill break tool of the asked width for a straight or spline separation.
void openCopperVoidEditor(MainWindowContext &context, CopperVoid::VoidTool tool);

// The canvas's "Move PAD to layer..." for the pad at padIndex of the active layer: asks for one of the other
// unlocked CAD layers and moves the pad there as one undo step of the active layer; connectivity and the views
// follow as after any other edit. A locked layer or another refusal changes nothing and says why.
void moveSmdPadToLayer(MainWindowContext &context, ProjectImage *layer, int padIndex);

// Undo (or redo) of the active layer's last step on the canvas. A step the layer editor refuses, because a layer it
// would write is locked or gone, says so in the status bar.
void undoCanvasEdit(MainWindowContext &context, bool undo);
