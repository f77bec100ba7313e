#pragma once

struct MainWindowContext;

// "Region snapshot / component search": cuts a picture out of the canvas for a web image search when a photo
// or layer is shown on a visible canvas; otherwise tells the user to open one.
void startRegionSnapshot(MainWindowContext &context);
