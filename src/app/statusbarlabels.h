#pragma once

struct MainWindowContext;

// The two permanent status-bar labels, both hidden until there is something to report: the interactive
// rebuild label and the background audit label.
void createStatusBarLabels(MainWindowContext &context);
