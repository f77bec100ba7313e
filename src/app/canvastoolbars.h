#pragma once

#include "actionstates.h"
#include "mainwindowcontext.h"

#include <QIcon>

class QMainWindow;

// Adds the toolbars "Canvas Tools" and "PCB Drawing" built from the menu actions to the window and appends
// their toggles to the View menu. With a null window nothing is added and every result is null.
ToolbarBuildResult createCanvasToolBars(QMainWindow *window, const ToolbarActionSet &actions);

// The 24 x 24 icon of the image tools layout button: collapsed (tools in the menu button) or expanded.
QIcon imageToolsLayoutIcon(bool expanded);
