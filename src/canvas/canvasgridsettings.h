#pragma once

#include <QString>

// Grid and cursor settings of the canvas. This build carries only the background mode, which the main
// window hands on to the clean PCB view; the grid itself arrives with the canvas subsystem.
struct CanvasGridSettings {
    // 0 "circuit", 1 "black", 2 "gray".
    int backgroundMode = 0;
};

// The canvas settings of the application's settings store (empty path: the native store). Until the
// canvas keys are read, the defaults.
CanvasGridSettings loadCanvasGridSettings(const QString &settingsPath = QString());
