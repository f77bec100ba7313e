#pragma once

struct MainWindowContext;

// Connects every action of the menus and toolbars that the menu builders leave unbound to its command: the canvas's
// tool starts and view commands, the layer, crop, synchronization, outline, copper void and electrical commands,
// and the handlers of menucommands.h. Called once the canvas and the workspace exist.
void connectActionRouting(MainWindowContext &context);
