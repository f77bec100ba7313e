#pragma once

struct MainWindowContext;

// The main window's silkscreen command ("Шелкография — текст и контуры…"): finds or creates the silkscreen CAD layer
// of the active copper layer's side (or takes the active silkscreen layer), runs the silkscreen editor over the
// copper while the side's solder-mask openings are collected in the background, and stores an accepted result as
// one undoable edit of the silkscreen layer. A cancelled editor leaves the project as it was.
void openSilkscreenEditor(MainWindowContext &context);
