#pragma once

#include "cropimageprocessing.h"

#include <QByteArray>
#include <QImage>

// The finished preview of a processed Crop: the picture and its PNG encoding, so that the GUI thread can show
// the one and store the other without decoding anything.
struct ProcessedCropImage {
    QImage image;
    QByteArray png;
    bool ok() const { return !image.isNull() && !png.isEmpty(); }
};

// Tile edge for high-resolution Crops.
inline constexpr int kCropProcessingTileEdge = 2048;

// Runs on a pool thread with its own copy of the bytes: decodes and processes the Crop (a high-resolution
// one tile by tile with the whole picture's parameters) and encodes the result as PNG. Empty on any failure
// and when cancelled, which is checked between tiles and bands.
ProcessedCropImage renderProcessedCropImage(const QByteArray &bytes, const CropProcessingSettings &settings,
                                            const CropProcessingCancelled &cancelled = {});
