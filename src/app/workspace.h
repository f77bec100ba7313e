#pragma once

#include <QString>

struct MainWindowContext;

// The central workspace: the canvas in its scroll area with the rows and preview bars around it, the tabs
// "CAD" and "Чистая PCB" as the central widget, and the "Engineering Console" dock at the bottom.
void buildCentralWorkspace(MainWindowContext &context);

// Shows the console dock and appends one line to the log.
void appendConsoleLine(MainWindowContext &context, const QString &line);
