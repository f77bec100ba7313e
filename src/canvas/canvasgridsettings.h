#pragma once

#include <QString>

// Grid and cursor settings of the canvas, also read by the clean PCB view for the background.
struct CanvasGridSettings {
    bool visible = true;
    bool snapDrawing = false; // drawing points snap to grid nodes
    int unit = 0;             // 0 millimetres, 1 pixels (anything but 1 counts as millimetres)
    double spacing = 1.0;     // grid step in the unit
    int opacityPercent = 70;
    int guideMode = 1; // 0 cursor only, 1 point, 2 four rays
    bool showCoordinates = true;
    int backgroundMode = 0; // 0 "circuit", 1 "black", 2 "gray"

    // The grid step in layer pixels: the spacing itself for pixels, spacing / millimetres per pixel for
    // millimetres (0 on an uncalibrated layer, through the canvas scale guard).
    double gridStepPixels(double millimetersPerPixel) const;

    bool operator==(const CanvasGridSettings &) const = default;
};

// Spacing repaired (not finite or not above 0 gives 1) and clamped to 0.001..100000, opacity to 0..100, unknown
// guide and background modes to 1 and 0.
CanvasGridSettings normalizeCanvasGridSettings(const CanvasGridSettings &settings);

// The canvas settings of the application's settings store (empty path: the native store), normalised. Texts
// that match no known value fall back silently: the unit to millimetres, the guide to a point, the background
// to the circuit picture.
CanvasGridSettings loadCanvasGridSettings(const QString &settingsPath = QString());
// Normalises the settings, writes all eight keys and flushes the store to disk.
void saveCanvasGridSettings(const QString &settingsPath, const CanvasGridSettings &settings);
