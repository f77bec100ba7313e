#pragma once

struct MainWindowContext;

// The permanent status-bar labels, all hidden until there is something to report: the interactive rebuild label,
// the background audit label and the label that says which drawing tool is on and how it ends.
void createStatusBarLabels(MainWindowContext &context);

// Shows in the status bar what the canvas's drawing tool does and how it ends, or hides the label when no tool is
// on.
void showDrawingToolHint(MainWindowContext &context);
