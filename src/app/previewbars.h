#pragma once

struct MainWindowContext;

// The three preview bars under the canvas (crop, image processing, synchronization): their buttons and the strength
// slider reach their commands, and each cancel forgets what its bar showed.
void connectPreviewBars(MainWindowContext &context);

// The strength slider moved: the label follows, "Принять" waits for a new preview, which starts 220 ms after the
// last move.
void updateProcessingStrengthLabel(MainWindowContext &context, int value);
// Forgets the chosen crop rectangle and the canvas's crop corners; the crop bar hides.
void resetCropSelection(MainWindowContext &context);
// Ends a synchronization by points: its picked points and fit are forgotten, the bar hides, the canvas's pick ends.
void resetSynchronizationPick(MainWindowContext &context);

// The bars' cancel buttons: the reset, then the cancellation in the status bar for 3 seconds.
void cancelImageProcessingPreview(MainWindowContext &context);
void cancelCropPreview(MainWindowContext &context);
void cancelSynchronizationPreview(MainWindowContext &context);
