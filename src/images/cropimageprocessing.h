#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QtGlobal>

#include <array>
#include <functional>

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

// What the processing takes from the whole picture: the window's half edge and the two luminance percentiles.
// A picture processed in tiles uses the whole picture's values for every tile, so that no seams appear.
struct CropProcessingParameters {
    int radius = 0;
    int low = 0;
    int high = 255;
};

// True when the work should stop; checked between tiles and bands.
using CropProcessingCancelled = std::function<bool()>;

// Histogram of the luminance the processing uses.
std::array<quint64, 256> cropLuminanceHistogram(const QImage &image);
// The parameters of a picture of this size with this luminance histogram, for this mode.
CropProcessingParameters cropProcessingParameters(int mode, const QSize &size,
                                                  const std::array<quint64, 256> &histogram);

// As above with given parameters instead of the picture's own (a negative radius stands for the picture's own).
// Null when cancelled.
QImage processCropPixels(const QImage &image, const CropProcessingSettings &settings,
                         const CropProcessingParameters &parameters, const CropProcessingCancelled &cancelled = {});

// Processes encoded picture bytes tile by tile (tileEdge as planImageTiles takes it): the histogram is gathered
// from all tiles first, then every tile is processed with the whole picture's parameters and a halo of the
// window radius, which gives the same pixels as processing the whole picture at once. Null on failure or when
// cancelled; the input as 32-bit ARGB when the strength is 0 or less.
QImage processCropImageInTiles(const QByteArray &bytes, const CropProcessingSettings &settings, int tileEdge,
                               const CropProcessingCancelled &cancelled = {});

// Half edge of the luminance window for a picture of this size in this mode.
int cropWindowRadius(int mode, const QSize &size);

// For every pixel, the sum of the luminance bytes of its row from x - radius to x + radius, clipped to the row.
QList<qint32> horizontalBoxSums(const quint8 *luminance, int width, int height, int radius);

// Smallest bin whose cumulative count reaches total x fraction (rounded, at least 1); 255 when none does.
int histogramPercentile(const std::array<quint64, 256> &histogram, quint64 total, double fraction);
