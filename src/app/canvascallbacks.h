#pragma once

class QAction;
struct MainWindowContext;

// The canvas reports everything through callbacks; these install the main window's handlers on it, on the two
// background electrical workers and on the views that follow the active layer. Called once the canvas exists.
void connectCanvasCallbacks(MainWindowContext &context);

// A tool the canvas asks for: the action of the tool is triggered (its size questions included); a tool without an
// action ends the canvas's current operation.
void requestCanvasTool(MainWindowContext &context, int tool);
// The action of a drawing tool, or null for a tool without one.
QAction *drawingToolAction(MainWindowContext &context, int tool);
