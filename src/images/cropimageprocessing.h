#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QtGlobal>

#include <array>

// How a Crop is processed: mode 0 removes glare, 1 enhances, 2 makes labels visible (any other value uses
// the formulas of mode 2 with the window of modes 0 and 1); strength in percent, capped at 100.
struct CropProcessingSettings {
    int mode = 0;
    int strength = 60;
};

// Processes every pixel from its colour, its luminance, the mean luminance of its square neighbourhood and
// two luminance percentiles of the whole picture. Returns a 32-bit ARGB image of the input's size (alpha
// copied), the input as 32-bit ARGB when the strength is 0 or less, or a null image for a null input.
QImage processCropPixels(const QImage &image, const CropProcessingSettings &settings);

// Half edge of the luminance window for a picture of this size in this mode.
int cropWindowRadius(int mode, const QSize &size);

// For every pixel, the sum of the luminance bytes of its row from x - radius to x + radius, clipped to the row.
QList<qint32> horizontalBoxSums(const quint8 *luminance, int width, int height, int radius);

// Smallest bin whose cumulative count reaches total x fraction (rounded, at least 1); 255 when none does.
int histogramPercentile(const std::array<quint64, 256> &histogram, quint64 total, double fraction);
