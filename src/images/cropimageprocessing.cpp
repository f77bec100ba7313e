#include "cropimageprocessing.h"

#include "imagedecoding.h"
#include "rowbands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr double kLowPercentile = 0.008;
constexpr double kHighPercentile = 0.994;

inline int luminanceOf(QRgb pixel) {
    return (150 * qGreen(pixel) + 77 * qRed(pixel) + 29 * qBlue(pixel)) >> 8;
}

// Clamp to a channel, then round half away from zero: the same as std::round followed by the clamp.
inline int roundToChannel(double value) {
    const double clamped = std::min(std::max(value, 0.0), 255.0);
    const int whole = int(clamped);
    return whole + int(clamped - whole >= 0.5);
}

// Nearest integer of a non-negative value, halves away from zero.
inline int roundNonNegative(double value) {
    const int whole = int(value);
    return whole + int(value - whole >= 0.5);
}

inline double clampUnit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// Luminance contrast stretch between the two percentile bins, as a table over all 256 values.
std::array<int, 256> stretchTable(int lo, int hi) {
    std::array<int, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = hi > lo ? std::clamp((v - lo) * 255 / (hi - lo), 0, 255) : v;
    return table;
}

// Scales the colour to the target luminance and moves it from or towards its grey by the factor.
inline QRgb recolour(QRgb pixel, int luminance, double target, double saturation) {
    const double l = std::clamp(target, 0.0, 255.0);
    const double gain = l / double(std::max(luminance, 1));
    const double r = qRed(pixel) * gain;
    const double g = qGreen(pixel) * gain;
    const double b = qBlue(pixel) * gain;
    const double grey = 0.587 * g + 0.299 * r + 0.114 * b;
    return qRgba(roundToChannel(grey + (r - grey) * saturation), roundToChannel(grey + (g - grey) * saturation),
                 roundToChannel(grey + (b - grey) * saturation), qAlpha(pixel));
}

struct ModeConstants {
    double f = 1.0;
    std::array<int, 256> stretch{};
    // Remove glare.
    double keep = 0.0;
    // Enhance.
    double detailGain = 0.0;
    double enhanceWeight = 0.0;
    double enhanceSaturation = 1.0;
    // Make labels visible.
    double contrastGain = 0.0;
    double q = 0.0;
    double stretchWeight = 0.0;
    double meanWeight = 0.0;
    double labelWeight = 0.0;
    double labelSaturation = 1.0;
};

// One output row; `sums` holds the window sums of this row's columns, `columnCounts` the clipped window widths.
template <int Mode>
void processRow(const QRgb *in, QRgb alphaMask, QRgb *out, const quint8 *luminance, const qint64 *sums,
                const int *columnCounts, int rowCount, int width, const ModeConstants &c) {
    for (int x = 0; x < width; ++x) {
        const QRgb pixel = in[x] | alphaMask;
        const int y = luminance[x];
        const double e = double(sums[x]) / double(columnCounts[x] * rowCount);
        const double d = y;
        if constexpr (Mode == 0) {
            const double t = std::max(e + 11, 172.0);
            const double o = clampUnit((d - t) / std::max(255 - t, 1.0));
            if (o == 0.0 && y > 0) {
                // p = 0 gives L = D, gain 1 and K = 1: the colour comes back unchanged.
                out[x] = pixel;
                continue;
            }
            const int chroma = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) -
                               std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const double n = clampUnit((105 - chroma) / 105.0);
            const double w = (0.6 + 0.4 * n) * o;
            const double p = clampUnit(1.35 * w * c.f);
            const double l = d + p * (e + c.keep * (d - e) - d);
            const double k = 1 + 0.08 * c.f * w;
            out[x] = recolour(pixel, y, l, k);
        } else if constexpr (Mode == 1) {
            const int j = c.stretch[y];
            const int m = c.stretch[roundNonNegative(e)];
            const double l = d + (j + (j - m) * c.detailGain - d) * c.enhanceWeight;
            out[x] = recolour(pixel, y, l, c.enhanceSaturation);
        } else {
            const double e2 = e + (d - e) * c.contrastGain;
            const int j = c.stretch[y];
            const double l = d + (c.stretchWeight * j + c.meanWeight * e2 - d) * c.labelWeight;
            out[x] = recolour(pixel, y, l, c.labelSaturation);
        }
    }
}

// Sums of one row of luminance bytes over [x - radius, x + radius], clipped to the row.
void boxSumRow(const quint8 *in, int width, int radius, qint32 *out) {
    qint32 sum = 0;
    const int first = std::min(radius, width - 1);
    for (int x = 0; x <= first; ++x)
        sum += in[x];
    for (int x = 0; x < width; ++x) {
        out[x] = sum;
        if (x - radius >= 0)
            sum -= in[x - radius];
        if (qint64(x) + radius + 1 < width)
            sum += in[x + radius + 1];
    }
}

} // namespace

int cropWindowRadius(int mode, const QSize &size) {
    const int m = std::min(size.width(), size.height());
    if (mode == 2)
        return std::clamp(m / 150, 4, 24);
    return std::clamp(m / 95, 5, 42);
}

QList<qint32> horizontalBoxSums(const quint8 *luminance, int width, int height, int radius) {
    if (!luminance || width <= 0 || height <= 0 || radius < 0)
        return {};
    QList<qint32> sums(qsizetype(width) * height);
    for (int row = 0; row < height; ++row)
        boxSumRow(luminance + qsizetype(row) * width, width, radius, sums.data() + qsizetype(row) * width);
    return sums;
}

int histogramPercentile(const std::array<quint64, 256> &histogram, quint64 total, double fraction) {
    const double wanted = std::round(double(total) * std::clamp(fraction, 0.0, 1.0));
    const quint64 threshold = std::max<quint64>(1, quint64(wanted));
    quint64 cumulative = 0;
    for (int bin = 0; bin < 256; ++bin) {
        cumulative += histogram[bin];
        if (cumulative >= threshold)
            return bin;
    }
    return 255;
}

std::array<quint64, 256> cropLuminanceHistogram(const QImage &image) {
    std::array<quint64, 256> histogram{};
    if (image.isNull())
        return histogram;
    const QImage input = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                             ? image
                             : image.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < input.height(); ++row) {
        const QRgb *in = reinterpret_cast<const QRgb *>(input.constScanLine(row));
        for (int x = 0; x < input.width(); ++x)
            ++histogram[luminanceOf(in[x])];
    }
    return histogram;
}

CropProcessingParameters cropProcessingParameters(int mode, const QSize &size,
                                                  const std::array<quint64, 256> &histogram) {
    const quint64 total = size.isEmpty() ? 0 : quint64(size.width()) * quint64(size.height());
    CropProcessingParameters parameters;
    parameters.radius = cropWindowRadius(mode, size);
    parameters.low = histogramPercentile(histogram, total, kLowPercentile);
    parameters.high = histogramPercentile(histogram, total, kHighPercentile);
    return parameters;
}

QImage processCropPixels(const QImage &image, const CropProcessingSettings &settings) {
    return processCropPixels(image, settings, CropProcessingParameters{-1, -1, -1});
}

QImage processCropPixels(const QImage &image, const CropProcessingSettings &settings,
                         const CropProcessingParameters &given, const CropProcessingCancelled &cancelled) {
    if (image.isNull())
        return QImage();
    // Negative parameters stand for the picture's own.
    const bool ownParameters = given.radius < 0;
    const int strength = std::min(settings.strength, 100);
    if (strength <= 0)
        return image.convertToFormat(QImage::Format_ARGB32);
    // An opaque RGB32 picture is read as it is, its alpha byte forced to 255 as the conversion would; that
    // saves a full copy of a large decoded photo.
    const bool opaque = image.format() == QImage::Format_RGB32;
    const QRgb alphaMask = opaque ? 0xff000000u : 0u;
    const QImage input = opaque ? image : image.convertToFormat(QImage::Format_ARGB32);
    const int width = input.width();
    const int height = input.height();
    if (input.isNull() || width <= 0 || height <= 0)
        return QImage();
    QImage output(width, height, QImage::Format_ARGB32);
    if (output.isNull())
        return QImage();

    // Row addresses are taken once: the bands write their own rows from several threads.
    const uchar *inputBits = input.constBits();
    uchar *outputBits = output.bits();
    const qsizetype inputStride = input.bytesPerLine();
    const qsizetype outputStride = output.bytesPerLine();
    auto inputRow = [&](int row) { return reinterpret_cast<const QRgb *>(inputBits + row * inputStride); };

    const qsizetype pixelCount = qsizetype(width) * height;
    const int radius = ownParameters ? cropWindowRadius(settings.mode, QSize(width, height)) : given.radius;
    // Every pass works on bands of whole rows. The sums are integers and each pixel's arithmetic depends only on
    // its own inputs, so the result is the same for any number of bands.
    const int bands = imageBandCount(pixelCount, height);
    std::atomic<bool> failed = false;
    try {
        // Luminance of every pixel and its histogram, one histogram per band.
        std::vector<quint8> luminance(pixelCount);
        std::vector<std::array<quint64, 256>> bandHistograms(bands);
        forEachImageBand(bands, height, [&](int band, int firstRow, int endRow) {
            std::array<quint64, 256> &histogram = bandHistograms[band];
            histogram.fill(0);
            for (int row = firstRow; row < endRow; ++row) {
                const QRgb *in = inputRow(row);
                quint8 *lum = luminance.data() + qsizetype(row) * width;
                for (int x = 0; x < width; ++x) {
                    const int y = luminanceOf(in[x]);
                    lum[x] = quint8(y);
                    ++histogram[y];
                }
            }
        });
        std::array<quint64, 256> histogram{};
        for (const std::array<quint64, 256> &part : bandHistograms)
            for (int bin = 0; bin < 256; ++bin)
                histogram[bin] += part[bin];

        const int lo = ownParameters ? histogramPercentile(histogram, quint64(pixelCount), kLowPercentile) : given.low;
        const int hi =
            ownParameters ? histogramPercentile(histogram, quint64(pixelCount), kHighPercentile) : given.high;
        if (cancelled && cancelled())
            return QImage();

        ModeConstants c;
        c.f = strength / 100.0;
        c.stretch = stretchTable(lo, hi);
        c.keep = 0.22 + 0.18 * (1 - c.f);
        c.detailGain = 0.55 + 0.75 * c.f;
        c.enhanceWeight = 0.38 + 0.52 * c.f;
        c.enhanceSaturation = 1 + 0.16 * c.f;
        c.contrastGain = 1.25 + 2.15 * c.f;
        c.q = 0.12 * c.f;
        c.stretchWeight = 0.18 + c.q;
        c.meanWeight = 0.82 - c.q;
        c.labelWeight = 0.5 + 0.45 * c.f;
        c.labelSaturation = 1 - c.q;

        std::vector<int> columnCounts(width);
        for (int x = 0; x < width; ++x)
            columnCounts[x] = std::min(width - 1, x + radius) - std::max(0, x - radius) + 1;

        const int mode = settings.mode == 0 || settings.mode == 1 ? settings.mode : 2;
        forEachImageBand(bands, height, [&](int, int firstRow, int endRow) {
            try {
                // Window sums slide down the band: a row's horizontal sums enter below and leave above, kept
                // in a ring of the 2r + 2 rows in flight.
                const int ringRows = 2 * radius + 2;
                std::vector<qint32> ring(size_t(ringRows) * width);
                std::vector<qint64> columnSums(width, 0);
                auto rowSums = [&](int row) { return ring.data() + size_t(row % ringRows) * width; };
                auto enter = [&](int row) {
                    qint32 *sums = rowSums(row);
                    boxSumRow(luminance.data() + qsizetype(row) * width, width, radius, sums);
                    for (int x = 0; x < width; ++x)
                        columnSums[x] += sums[x];
                };
                auto leave = [&](int row) {
                    const qint32 *sums = rowSums(row);
                    for (int x = 0; x < width; ++x)
                        columnSums[x] -= sums[x];
                };
                for (int row = std::max(0, firstRow - radius); row <= std::min(height - 1, firstRow + radius); ++row)
                    enter(row);
                for (int row = firstRow; row < endRow; ++row) {
                    // Checked every 64 rows: a superseded preview stops within a band.
                    if ((row - firstRow) % 64 == 0 && cancelled && cancelled()) {
                        failed = true;
                        return;
                    }
                    const int rowCount = std::min(height - 1, row + radius) - std::max(0, row - radius) + 1;
                    const QRgb *in = inputRow(row);
                    QRgb *out = reinterpret_cast<QRgb *>(outputBits + row * outputStride);
                    const quint8 *lum = luminance.data() + qsizetype(row) * width;
                    if (mode == 0)
                        processRow<0>(in, alphaMask, out, lum, columnSums.data(), columnCounts.data(), rowCount, width,
                                      c);
                    else if (mode == 1)
                        processRow<1>(in, alphaMask, out, lum, columnSums.data(), columnCounts.data(), rowCount, width,
                                      c);
                    else
                        processRow<2>(in, alphaMask, out, lum, columnSums.data(), columnCounts.data(), rowCount, width,
                                      c);
                    if (row - radius >= 0)
                        leave(row - radius);
                    if (row + radius + 1 < height)
                        enter(row + radius + 1);
                }
            } catch (...) {
                failed = true;
            }
        });
    } catch (const std::bad_alloc &) {
        return QImage();
    }
    return failed || (cancelled && cancelled()) ? QImage() : output;
}

QImage processCropImageInTiles(const QByteArray &bytes, const CropProcessingSettings &settings, int tileEdge,
                               const CropProcessingCancelled &cancelled) {
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable || !probe.withinMemoryLimit)
        return QImage();
    if (settings.strength <= 0) {
        const QImage whole = decodeImage(bytes);
        return whole.isNull() ? QImage() : whole.convertToFormat(QImage::Format_ARGB32);
    }
    // First pass: the whole picture's histogram, one tile at a time.
    std::array<quint64, 256> histogram{};
    for (const ImageTile &tile : planImageTiles(probe.size, tileEdge, 0)) {
        if (cancelled && cancelled())
            return QImage();
        const QImage region = decodeImageRegion(bytes, tile.rect);
        if (region.isNull())
            return QImage();
        const std::array<quint64, 256> part = cropLuminanceHistogram(region);
        for (int bin = 0; bin < 256; ++bin)
            histogram[bin] += part[bin];
    }
    const CropProcessingParameters parameters = cropProcessingParameters(settings.mode, probe.size, histogram);
    // A halo of the radius holds every window a tile's pixel reads; the halo is capped at a third of the tile
    // edge, so the edge grows with the radius when needed.
    const int edge = std::max(tileEdge, 3 * parameters.radius);
    return processImageInTiles(
        bytes,
        [&](const QImage &region) {
            if (cancelled && cancelled())
                return QImage();
            return processCropPixels(region, settings, parameters, cancelled);
        },
        edge, parameters.radius);
}
