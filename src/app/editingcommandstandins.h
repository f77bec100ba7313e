#pragma once

class ProjectImage;
struct MainWindowContext;

// Stand for the object commands of the CAD layer editing until they land: each says that it is not available yet.

// shape 0 rectangle, 1 rounded rectangle, 2 oval, 3 round.
void startSmdPadTool(MainWindowContext &context, int shape);
// kind 0 circle void, 1 rectangle void, 2 remove copper by points, 3 straight and 4 spline separation stroke.
void openCopperVoidEditor(MainWindowContext &context, int kind);
void moveSmdPadToLayer(MainWindowContext &context, ProjectImage *layer, int padIndex);
