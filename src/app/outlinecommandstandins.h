#pragma once

struct MainWindowContext;

// Stands for the silkscreen command until it lands: says that it is not available yet.
void openSilkscreenEditor(MainWindowContext &context);
