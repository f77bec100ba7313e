#pragma once

struct MainWindowContext;

// Stand for the image processing of a Crop layer until it lands: the menu commands say that they are not available
// yet; the preview bar's own steps keep the state the bar shows.

// mode 0 remove glare, 1 enhance, 2 reveal markings; strength in percent.
void processCropImage(MainWindowContext &context, int mode, int strength);
// A new preview generation: the processed picture is dropped and "Принять" waits for it.
void startCropProcessingPreview(MainWindowContext &context);
// Forgets the preview: a new generation, the timer stopped, the layer and both pictures cleared, the bar hidden.
void resetCropProcessingPreview(MainWindowContext &context);
void applyCropProcessing(MainWindowContext &context);
