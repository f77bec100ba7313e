#pragma once

#include <QString>

struct MainWindowContext;

// Where the companion programmer executable is looked for: "VELMORA_PROG_PATH" when set and not empty,
// read at each call; otherwise the built-in location beside this program.
QString programmerToolPath();

// Starts the companion programmer application as an independent process, or tells the user why it cannot.
void launchProgrammerTool(MainWindowContext &context);
