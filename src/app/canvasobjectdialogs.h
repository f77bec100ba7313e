#pragma once

struct MainWindowContext;

// The object dialogs that the canvas's context menus open but that live above the canvas (the copper area
// contacts dialog and the check of applied copper rules); called once the canvas exists.
void connectCanvasObjectDialogs(MainWindowContext &context);
