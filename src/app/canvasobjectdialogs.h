#pragma once

struct MainWindowContext;

// The object dialogs that the canvas's context menus open but that live above the canvas (the copper area
// contacts dialog and the check of applied copper rules), the status bar that tells of refused edits, and
// the count of project changes for the edits the layer handler does not hear of; called once the canvas exists.
void connectCanvasObjectDialogs(MainWindowContext &context);
