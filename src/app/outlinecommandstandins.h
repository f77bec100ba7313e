#pragma once

struct MainWindowContext;

// Stand for the Board Outline and silkscreen commands until they land: each says that it is not available yet.
void rebuildBoardOutlineFromPhoto(MainWindowContext &context);
void editBoardOutline(MainWindowContext &context);
void openSilkscreenEditor(MainWindowContext &context);
