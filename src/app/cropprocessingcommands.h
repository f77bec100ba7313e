#pragma once

#include "cropimageprocessing.h"
#include "cropprocessingtask.h"

#include <QByteArray>
#include <QString>

struct MainWindowContext;

// What one preview computation reads, and what it makes, with the Crop and strength it was made for.
struct CropPreviewRequest {
    QString layerId;
    QByteArray bytes;
    CropProcessingSettings settings;
};
struct CropPreviewPicture {
    QString layerId;
    int strength = 0;
    ProcessedCropImage picture;
};

// Processing of a Crop layer with a live preview: the picture is processed on a pool thread and shown on the
// canvas while the layer itself is unchanged; "Принять" stores it, "Отмена" restores the stored picture.

// The command of the three menu entries: mode 0 removes glare, 1 enhances, 2 makes labels visible; the strength
// in percent is set on the bar without starting its timer.
void processCropImage(MainWindowContext &context, int mode, int strength);
// One background computation for the current mode and strength; an earlier one still running stops.
void startCropProcessingPreview(MainWindowContext &context);
// Closes the preview: the computation running stopped, the timer stopped, the state cleared, the bar hidden and the
// layer's stored picture shown again when it is on the canvas.
void resetCropProcessingPreview(MainWindowContext &context);
// Stores the previewed picture (PNG) in the Crop layer.
void applyCropProcessing(MainWindowContext &context);
