#pragma once

struct MainWindowContext;

// The menu commands of the main window that do more than hand an action to its command.

// "Draw trace...": the trace width (remembered for the run), then the trace tool.
void askTraceWidthAndDraw(MainWindowContext &context);
// "Place via...": the copper diameter, then the finished drill (below the copper by at least 0.001 mm), then the
// VIA tool. Both values are remembered only when both questions are answered.
void askViaSizesAndPlace(MainWindowContext &context);
// The routing modes: 0 FREE, 1 45 degrees, 2 90 degrees.
void setTraceRouting(MainWindowContext &context, int mode);
// "TRACE OVERLAY": switched on, the routing goes back to FREE.
void switchTraceOverlay(MainWindowContext &context, bool on);
// "Select CAD object": an exact VIA alignment that is not being applied is given up, its VIAs put back; then the
// canvas's current operation ends.
void selectCadObject(MainWindowContext &context);

// The temporary synchronization guides: a circle of a diameter, a square of a width and height (each remembered for
// the run), and the removal of all of them.
void askCircleGuide(MainWindowContext &context);
void askSquareGuide(MainWindowContext &context);
void removeAllSynchronizationGuides(MainWindowContext &context);

// "Canvas and cursor...": the grid and cursor settings, stored when accepted and given to the clean PCB view too.
void showCanvasSettingsDialog(MainWindowContext &context);

// Crop corners: each forgets a running processing preview and arms the canvas's pick with a prompt in the status
// bar; the cancel forgets the chosen rectangle.
void setCropStartCorner(MainWindowContext &context);
void setCropEndCorner(MainWindowContext &context);
void cancelCropSelection(MainWindowContext &context);

// "Clear overlay selections": every synchronized overlay is hidden.
// "Точная подгонка канвы...": the precise fit in its scale-and-offset mode.
void fitCanvasPrecisely(MainWindowContext &context);
