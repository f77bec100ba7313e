#pragma once

#include <QString>

struct MainWindowContext;

// Where the companion programmer executable is looked for: "VELMORA_PROG_PATH" when set and not empty, read at
// each call; otherwise the built-in location inside this program's own folder ("Velmora-Prog/velmora-prog", with
// the platform's executable suffix).
QString programmerToolPath();

// True when the path names an existing regular file that may be executed.
bool isStartableProgram(const QString &path);

// Starts the companion programmer application as an independent process, by the absolute path checked and never
// through a search of PATH, or tells the user why it cannot: anything but an executable file gives the "not found"
// warning naming the path.
void launchProgrammerTool(MainWindowContext &context);
