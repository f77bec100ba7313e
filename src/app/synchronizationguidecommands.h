#pragma once

struct MainWindowContext;

// The temporary synchronization guides of the main window and the centre-and-corners aid of the active layer.

// shape 0 circle (width = height = diameter), 1 rectangle; arms the canvas's one-click pick on a calibrated
// synchronized Crop or CAD layer.
void startSynchronizationGuidePlacement(MainWindowContext &context, int shape, double widthMillimeters,
                                        double heightMillimeters);
void removeSynchronizationGuide(MainWindowContext &context);
// Rebuilds the canvas markers of the active layer and the comparison message; runs on every layer switch.
void compareSynchronizationGuides(MainWindowContext &context);
// Marks the centre of the active layer as its alignment point, or clears it.
void toggleCenterAndFourGuides(MainWindowContext &context, bool shown);
