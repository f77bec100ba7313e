/*
 * Checks the crop picture processing against a second, slow calculation of the same formulas.
 * Random or hand-made pictures go through processCropPixels and through referenceProcess, and
 * compareImages demands equality of every pixel, alpha included, so even a rounding difference
 * fails. The helpers for window radius, row sums and percentiles are also tested alone. The tiled
 * path is then held to the result of the whole-picture path, and the task built on top is checked
 * for cancellation, undecodable input and a PNG that matches its picture.
 */
#include "cropimageprocessing.h"
#include "cropprocessingtask.h"
#include "imagedecoding.h"
#include "imagefixtures.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The processing written out plainly from its formulas: pixel() access, a summed-area table for the window
// means and a sorted list of luminances for the percentiles, so that it shares no shortcut with the code.
QImage referenceProcess(const QImage &source, int formulas, int radius, int strength) {
    // The reference starts from the same ARGB32 values that the processed picture must be based
    // on, so any rounding of the format conversion is part of the expectation. For formats without
    // alpha the conversion sets alpha to 255.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    // Strength above 100 counts as 100. There is no lower limit here, so callers pass only
    // positive strengths; zero and below are covered by strengthBounds without the reference.
    const double f = std::min(strength, 100) / 100.0;

    std::vector<int> luminance(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb p = image.pixel(x, y);
            // The weights add up to 256, so the shift by 8 divides by their sum and keeps the
            // result within 0 to 255. White gives 255 x 256 >> 8 = 255.
            luminance[size_t(y) * width + x] = (150 * qGreen(p) + 77 * qRed(p) + 29 * qBlue(p)) >> 8;
        }
    }
    // Sorting needs its own copy, because luminance is still read by pixel position further down.
    std::vector<int> sorted = luminance;
    std::sort(sorted.begin(), sorted.end());
    auto percentile = [&sorted](double fraction) {
        // The fraction becomes a rank counted from 1. With 1000 pixels, 0.008 gives rank 8 and
        // index 7. With a single pixel the rounding gives 0, and raising it to 1 keeps the index
        // from falling below zero.
        const qint64 threshold = std::max<qint64>(1, qint64(std::round(double(sorted.size()) * fraction)));
        return sorted[size_t(threshold - 1)];
    };
    const int lo = percentile(0.008);
    const int hi = percentile(0.994);
    // Maps lo to 0 and hi to 255 in whole numbers and clamps what lies outside. With lo 50 and hi
    // 200, 125 becomes 75 x 255 / 150 = 127. When lo equals hi the value passes through, which
    // avoids a division by zero on a flat picture.
    auto stretch = [lo, hi](int v) { return hi > lo ? std::clamp((v - lo) * 255 / (hi - lo), 0, 255) : v; };

    // One extra row and column of zeros stand before the picture, so a window touching the top or
    // left edge needs no special case.
    std::vector<qint64> table(size_t(width + 1) * (height + 1), 0);
    auto at = [&table, width](int x, int y) -> qint64 & { return table[size_t(y) * (width + 1) + x]; };
    // Each entry holds the sum of everything above and to the left of it, its own pixel included.
    // The area shared by the upper and the left entry is counted twice and therefore subtracted
    // once. The entries above and to the left must exist already, hence the row by row order.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            at(x + 1, y + 1) = luminance[size_t(y) * width + x] + at(x, y + 1) + at(x + 1, y) - at(x, y);

    QImage out(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb p = image.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const int lum = luminance[size_t(y) * width + x];
            // The window is cut at the picture edges, not padded. At x = 0 with radius 5 it covers
            // the columns 0 to 5, and the mean below divides by the number of pixels really
            // covered.
            const int x0 = std::max(0, x - radius), x1 = std::min(width - 1, x + radius);
            const int y0 = std::max(0, y - radius), y1 = std::min(height - 1, y + radius);
            // Four corners of the table give the window sum: everything up to the lower right
            // corner, minus the part to the left, minus the part above, plus the corner that was
            // subtracted twice.
            const qint64 sum = at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
            const double e = double(sum) / double((x1 - x0 + 1) * (y1 - y0 + 1));
            const double d = lum;
            double l = 0.0;
            double k = 1.0;
            if (formulas == 0) {
                const int c = std::max({r, g, b}) - std::min({r, g, b});
                // n falls from 1 for a grey pixel to 0 once the channels are 105 or more apart. A
                // spread of 21 gives 84 / 105 = 0.8, so colourless highlights are treated more
                // strongly than coloured ones.
                const double n = std::clamp((105 - c) / 105.0, 0.0, 1.0);
                const double t = std::max(e + 11, 172.0);
                // o is the share of the way from the threshold to white. When e is above 244 the
                // threshold passes 255, and the lower limit of 1 keeps the divisor positive; d - t
                // is then negative and o becomes 0.
                const double o = std::clamp((d - t) / std::max(255 - t, 1.0), 0.0, 1.0);
                const double w = (0.6 + 0.4 * n) * o;
                const double pp = std::clamp(1.35 * w * f, 0.0, 1.0);
                const double kk = 0.22 + 0.18 * (1 - f);
                // pp moves the luminance from d towards a point close to the window mean. At or
                // below the threshold w and pp are 0, so l stays d, k stays 1 and the pixel comes
                // out unchanged.
                l = d + pp * (e + kk * (d - e) - d);
                k = 1 + 0.08 * f * w;
            } else if (formulas == 1) {
                const int j = stretch(lum);
                const int m = stretch(int(std::round(e)));
                // The stretched value is pushed away from the stretched mean for local contrast,
                // then mixed with the original. At full strength the push is 0.55 + 0.75 = 1.30
                // and the mix 0.38 + 0.52 = 0.90.
                l = d + (j + (j - m) * (0.55 + 0.75 * f) - d) * (0.38 + 0.52 * f);
                k = 1 + 0.16 * f;
            } else {
                const double e2 = e + (d - e) * (1.25 + 2.15 * f);
                const int j = stretch(lum);
                const double q = 0.12 * f;
                // The two inner weights add up to 1 at any strength; at f = 1 they are 0.30 for
                // the stretched value and 0.70 for the contrast around the window mean. k drops to
                // 0.88 there, so colours become paler.
                l = d + ((0.18 + q) * j + (0.82 - q) * e2 - d) * (0.5 + 0.45 * f);
                k = 1 - q;
            }
            l = std::clamp(l, 0.0, 255.0);
            // One gain for the three channels changes the brightness and keeps their ratio. The
            // limit of 1 avoids dividing by zero for luminance 0, where l may still be above 0 in
            // some formulas.
            const double gain = l / std::max(lum, 1);
            const double r1 = r * gain, g1 = g * gain, b1 = b * gain;
            const double grey = 0.587 * g1 + 0.299 * r1 + 0.114 * b1;
            // k scales the distance of a channel from the grey of the scaled pixel: above 1 it
            // adds saturation, below 1 it removes some. Rounding comes before the clamp and the
            // conversion, since a bare int conversion would truncate.
            auto channel = [&](double v) { return int(std::clamp(std::round(grey + (v - grey) * k), 0.0, 255.0)); };
            out.setPixel(x, y, qRgba(channel(r1), channel(g1), channel(b1), qAlpha(p)));
        }
    }
    return out;
}

int referenceRadius(int mode, int width, int height) {
    // The radius follows the shorter side in whole-number division. 1000 x 760 gives 760 / 95 = 8
    // for the wide window and 760 / 150 = 5 for mode 2.
    const int m = std::min(width, height);
    return mode == 2 ? std::clamp(m / 150, 4, 24) : std::clamp(m / 95, 5, 42);
}

// Board-like content: dark substrate, coloured traces, bright glare spots and a few white labels; random alpha.
QImage boardLikeImage(int width, int height, quint32 seed, bool glare = false) {
    // A fixed seed gives the same picture on each run. The draws follow the order of the
    // statements, so adding or moving one changes all the pixels after it.
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int kind = random.bounded(10);
            int r, g, b;
            // With glare set, seven of the ten kinds end here, so the substrate and trace branches
            // below are not reached; only the bright and the fully random kinds remain.
            if (glare && kind < 7) {
                // Bright neighbourhoods: the local mean itself lies above the fixed glare threshold.
                const int v = random.bounded(175, 256);
                r = v, g = std::clamp(v - random.bounded(-10, 40), 0, 255),
                b = std::clamp(v - random.bounded(60), 0, 255);
            } else if (kind < 4) {
                r = random.bounded(20, 70), g = random.bounded(60, 120), b = random.bounded(20, 60);
            } else if (kind < 6) {
                r = random.bounded(150, 210), g = random.bounded(120, 180), b = random.bounded(40, 90);
            } else if (kind < 8) {
                const int v = random.bounded(200, 256);
                r = v, g = std::min(255, v + random.bounded(-8, 8)), b = std::clamp(v - random.bounded(20), 0, 255);
            } else {
                r = random.bounded(256), g = random.bounded(256), b = random.bounded(256);
            }
            // About a third of the pixels get a random alpha, the rest are opaque, so a mistake in
            // carrying alpha over shows up.
            const int a = random.bounded(3) == 0 ? random.bounded(256) : 255;
            image.setPixel(x, y, qRgba(r, g, b, a));
        }
    }
    return image;
}

// A failing check leaves only this helper, not the test that called it: the test is marked as
// failed but goes on. The size check comes first so that the loops read both pictures within their
// bounds, and the first differing pixel ends the comparison.
void compareImages(const QImage &actual, const QImage &expected) {
    QCOMPARE(actual.format(), QImage::Format_ARGB32);
    QCOMPARE(actual.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                QFAIL(qPrintable(QString("pixel (%1, %2): %3 instead of %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(actual.pixel(x, y), 8, 16, QChar('0'))
                                     .arg(expected.pixel(x, y), 8, 16, QChar('0'))));
            }
        }
    }
}

QImage filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

class CropImageProcessingTest : public QObject {
    Q_OBJECT

private slots:
    void matchesFormulas_data();
    void matchesFormulas();
    void windowRadius_data();
    void windowRadius();
    void radiusFollowsPictureSize();
    void otherModesUseLabelFormulasWithWideWindow();
    void strengthBounds();
    void otherInputFormats_data();
    void otherInputFormats();
    void opaqueInputIgnoresItsAlphaByte();
    void handWorkedPixels();
    void uniformGreyStaysGrey();
    void glareFreePixelsKeepTheirColour();
    void nullInput();
    void boxSums_data();
    void boxSums();
    void percentile();
    void tiledMatchesWhole_data();
    void tiledMatchesWhole();
    void cancelledTaskStopsEarly();
    void taskHandsOverPictureAndPng();
};

void CropImageProcessingTest::matchesFormulas_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("strength");
    QTest::addColumn<bool>("glare");
    // Very small sizes make the edges cut the window: on 3 x 40 it spans the whole width at each
    // pixel. On 37 x 29 with radius 5 the middle columns 5 to 31 have a complete window.
    const QList<QSize> sizes{{1, 1}, {7, 5}, {3, 40}, {37, 29}};
    const int modes[] = {0, 1, 2};
    const int strengths[] = {1, 37, 60, 100};
    for (const QSize &size : sizes) {
        for (int mode : modes) {
            for (int strength : strengths) {
                for (bool glare : {false, true}) {
                    QTest::addRow("%dx%d mode %d strength %d%s", size.width(), size.height(), mode, strength,
                                  glare ? " glare" : "")
                        << size << mode << strength << glare;
                }
            }
        }
    }
    // Large enough for windows wider than the smallest radius in every mode.
    QTest::newRow("1000x760 mode 0") << QSize(1000, 760) << 0 << 80 << true;
    QTest::newRow("1000x760 mode 1") << QSize(1000, 760) << 1 << 45 << false;
    QTest::newRow("1000x760 mode 2") << QSize(1000, 760) << 2 << 100 << false;
    // Big enough to be worked in several bands of rows where the machine has the cores.
    QTest::newRow("640x2400 mode 0") << QSize(640, 2400) << 0 << 100 << true;
    QTest::newRow("640x2400 mode 2") << QSize(640, 2400) << 2 << 25 << true;
}

void CropImageProcessingTest::matchesFormulas() {
    QFETCH(QSize, size);
    QFETCH(int, mode);
    QFETCH(int, strength);
    QFETCH(bool, glare);
    // The seed depends on width and mode but not on strength, so rows that differ only in strength
    // work on the same picture.
    const QImage image = boardLikeImage(size.width(), size.height(), quint32(size.width() * 31 + mode), glare);
    const QImage actual = processCropPixels(image, CropProcessingSettings{mode, strength});
    compareImages(actual, referenceProcess(image, mode, referenceRadius(mode, size.width(), size.height()), strength));
}

void CropImageProcessingTest::windowRadius_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("radius");
    // Both divisions give 0 here, 50 / 95 and 50 / 150, so the lower limits 5 and 4 apply.
    QTest::newRow("100x50 glare") << 0 << QSize(100, 50) << 5;
    QTest::newRow("100x50 enhance") << 1 << QSize(100, 50) << 5;
    QTest::newRow("100x50 labels") << 2 << QSize(100, 50) << 4;
    // 8000 / 95 = 84 and 8000 / 150 = 53 are cut to the upper limits 42 and 24.
    QTest::newRow("10000x8000 glare") << 0 << QSize(10000, 8000) << 42;
    QTest::newRow("10000x8000 labels") << 2 << QSize(10000, 8000) << 24;
    QTest::newRow("10000x8000 mode 5") << 5 << QSize(10000, 8000) << 42;
    QTest::newRow("6000x4000 enhance") << 1 << QSize(6000, 4000) << 42;
    // The shorter side counts: 1000 / 150 = 6, while the longer side would give 40 and be cut to
    // 24.
    QTest::newRow("6000x1000 labels") << 2 << QSize(6000, 1000) << 6;
    QTest::newRow("1000x760 glare") << 0 << QSize(1000, 760) << 8;
}

void CropImageProcessingTest::windowRadius() {
    QFETCH(int, mode);
    QFETCH(QSize, size);
    QFETCH(int, radius);
    QCOMPARE(cropWindowRadius(mode, size), radius);
}

void CropImageProcessingTest::radiusFollowsPictureSize() {
    // A 100x50 picture: radius 5 for enhance, 4 for labels. The neighbouring radius gives other pixels, so the
    // comparison pins the radius actually used.
    const QImage image = boardLikeImage(100, 50, 7);
    const QImage enhanced = processCropPixels(image, CropProcessingSettings{1, 70});
    compareImages(enhanced, referenceProcess(image, 1, 5, 70));
    QVERIFY(enhanced != referenceProcess(image, 1, 4, 70));
    const QImage labels = processCropPixels(image, CropProcessingSettings{2, 70});
    compareImages(labels, referenceProcess(image, 2, 4, 70));
    QVERIFY(labels != referenceProcess(image, 2, 5, 70));
}

void CropImageProcessingTest::otherModesUseLabelFormulasWithWideWindow() {
    const QImage image = boardLikeImage(60, 45, 11);
    for (int mode : {5, -1, 3}) {
        const QImage actual = processCropPixels(image, CropProcessingSettings{mode, 90});
        compareImages(actual, referenceProcess(image, 2, 5, 90));
    }
    // The shorter side of 45 gives radius 5 for mode 5 and 4 for mode 2. The formulas are the
    // same, so only the window makes the results differ.
    QVERIFY(processCropPixels(image, CropProcessingSettings{5, 90}) !=
            processCropPixels(image, CropProcessingSettings{2, 90}));
}

void CropImageProcessingTest::strengthBounds() {
    const QImage image = boardLikeImage(30, 20, 3).convertToFormat(QImage::Format_RGB888);
    // Strength 0 is a case of its own, not the end of the scale: the enhance formula would still
    // mix in 0.38 of its result at f = 0. Only the conversion to ARGB32 may happen.
    for (int strength : {0, -25}) {
        const QImage unchanged = processCropPixels(image, CropProcessingSettings{1, strength});
        QCOMPARE(unchanged.format(), QImage::Format_ARGB32);
        QCOMPARE(unchanged, image.convertToFormat(QImage::Format_ARGB32));
    }
    for (int mode : {0, 1, 2}) {
        QCOMPARE(processCropPixels(image, CropProcessingSettings{mode, 150}),
                 processCropPixels(image, CropProcessingSettings{mode, 100}));
    }
}

void CropImageProcessingTest::otherInputFormats_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("grayscale") << int(QImage::Format_Grayscale8);
    QTest::newRow("RGBA64") << int(QImage::Format_RGBA64);
}

void CropImageProcessingTest::otherInputFormats() {
    QFETCH(int, format);
    const QImage image = boardLikeImage(25, 19, 5).convertToFormat(QImage::Format(format));
    // The shorter side of 19 puts the radius at its lower limit; the bool subtracts 1 for mode 2,
    // giving 4 instead of 5.
    for (int mode : {0, 1, 2})
        compareImages(processCropPixels(image, CropProcessingSettings{mode, 75}),
                      referenceProcess(image, mode, 5 - (mode == 2), 75));
}

void CropImageProcessingTest::opaqueInputIgnoresItsAlphaByte() {
    // RGB32 pixels whose unused byte is not 0xff still count as opaque, as a conversion would make them.
    QImage image = boardLikeImage(21, 17, 9).convertToFormat(QImage::Format_RGB32);
    // Writes a different value into the unused byte of each pixel. The largest is 20 x 7 + 16 =
    // 156, so it fits into eight bits and is never 0xff.
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (line[x] & 0x00ffffffu) | (quint32(x * 7 + y) << 24);
    }
    for (int mode : {0, 1, 2}) {
        const QImage result = processCropPixels(image, CropProcessingSettings{mode, 100});
        compareImages(result, referenceProcess(image, mode, 5 - (mode == 2), 100));
        // The byte stored at (3, 4) was 3 x 7 + 4 = 25; the result must show 255 instead.
        QCOMPARE(qAlpha(result.pixel(3, 4)), 255);
    }
}

void CropImageProcessingTest::handWorkedPixels() {
    // One pixel (200, 180, 160), alpha 128: Y = 47040 >> 8 = 183 = E = lo = hi. Enhance at full strength keeps
    // L = 183 (gain 1) and raises saturation by 1.16 around grey 183.7: 202.608, 179.408, 156.208.
    QImage single = filled(1, 1, qRgba(200, 180, 160, 128));
    QCOMPARE(processCropPixels(single, CropProcessingSettings{1, 100}).pixel(0, 0), qRgba(203, 179, 156, 128));

    // Remove glare: a white pixel in the middle of an 11x11 black picture. Its window is the whole picture:
    // E = 255 / 121, t = 172, o = 1, n = 1, w = 1, p = 1, k = 0.22, L = E + 0.22 (255 - E) = 57.74, K = 1.08
    // on a grey pixel: 58. The black pixels stay black.
    QImage spot = filled(11, 11, qRgba(0, 0, 0, 255));
    spot.setPixel(5, 5, qRgba(255, 255, 255, 200));
    const QImage flattened = processCropPixels(spot, CropProcessingSettings{0, 100});
    QCOMPARE(flattened.pixel(5, 5), qRgba(58, 58, 58, 200));
    // The window of the corner pixel reaches the white one, so its mean is 255 / 36 and not 0. Its
    // own luminance of 0 is below the threshold, which is why it stays black.
    QCOMPARE(flattened.pixel(0, 0), qRgba(0, 0, 0, 255));
    QCOMPARE(flattened.pixel(4, 5), qRgba(0, 0, 0, 255));

    // Luminance 0 with some colour in it: gain 0 / 1 turns it black; its alpha stays.
    QCOMPARE(processCropPixels(filled(3, 3, qRgba(2, 0, 0, 77)), CropProcessingSettings{0, 50}).pixel(1, 1),
             qRgba(0, 0, 0, 77));
}

void CropImageProcessingTest::uniformGreyStaysGrey() {
    // With one luminance in the whole picture lo equals hi, the stretch passes 128 through and the
    // window mean is 128 as well. The gain is 1, and more saturation cannot move a grey pixel.
    const QImage grey = filled(40, 30, qRgba(128, 128, 128, 255));
    const QImage result = processCropPixels(grey, CropProcessingSettings{1, 55});
    QCOMPARE(result, grey);
}

void CropImageProcessingTest::glareFreePixelsKeepTheirColour() {
    // Below max(E + 11, 172) nothing is pulled: every pixel of a mid-tone picture comes back as it was.
    QImage image = boardLikeImage(50, 40, 21);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Halving limits a channel to 255 / 2 + 1 = 128, well below 172. Adding 1 keeps the
            // luminance at 1 or more; a coloured pixel with luminance 0 would be turned black by
            // the gain.
            image.setPixel(x, y, qRgba(qRed(p) / 2 + 1, qGreen(p) / 2 + 1, qBlue(p) / 2 + 1, qAlpha(p)));
        }
    QCOMPARE(processCropPixels(image, CropProcessingSettings{0, 100}), image);
}

void CropImageProcessingTest::nullInput() {
    QVERIFY(processCropPixels(QImage(), CropProcessingSettings{0, 50}).isNull());
    // Strength 0 skips the formulas, so a null picture is tried on that path as well.
    QVERIFY(processCropPixels(QImage(), CropProcessingSettings{0, 0}).isNull());
}

void CropImageProcessingTest::boxSums_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("radius");
    QTest::newRow("one pixel") << 1 << 5;
    QTest::newRow("radius 0") << 9 << 0;
    QTest::newRow("radius wider than the row") << 6 << 12;
    QTest::newRow("sliding") << 40 << 3;
}

void CropImageProcessingTest::boxSums() {
    QFETCH(int, width);
    QFETCH(int, radius);
    const int height = 3;
    QRandomGenerator random(width * 100 + radius);
    std::vector<quint8> bytes(size_t(width) * height);
    for (quint8 &b : bytes)
        b = quint8(random.bounded(256));
    // One sum per pixel, row after row. Three rows are used so that a sum running over the end of
    // its row into the next would be noticed.
    const QList<qint32> sums = horizontalBoxSums(bytes.data(), width, height, radius);
    QCOMPARE(sums.size(), qsizetype(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            qint32 expected = 0;
            for (int k = std::max(0, x - radius); k <= std::min(width - 1, x + radius); ++k)
                expected += bytes[size_t(y) * width + k];
            QCOMPARE(sums.at(y * width + x), expected);
        }
    }
}

void CropImageProcessingTest::percentile() {
    // The cumulative counts are 2 at bin 10, 4 at bin 20 and 5 at bin 30; the result is the first
    // bin whose count reaches the threshold.
    std::array<quint64, 256> histogram{};
    histogram[10] = 2;
    histogram[20] = 2;
    histogram[30] = 1;
    // Threshold round(5 x 0.5) = 3 (half away from zero): the third value lies in bin 20.
    QCOMPARE(histogramPercentile(histogram, 5, 0.5), 20);
    // 5 x 0.4 = 2 is reached exactly at bin 10, so equality is enough.
    QCOMPARE(histogramPercentile(histogram, 5, 0.4), 10);
    // Threshold raised to 1, fraction clamped to 0..1.
    QCOMPARE(histogramPercentile(histogram, 5, 0.0), 10);
    QCOMPARE(histogramPercentile(histogram, 5, -3.0), 10);
    QCOMPARE(histogramPercentile(histogram, 5, 7.0), 30);
    // A threshold that no cumulative count reaches.
    QCOMPARE(histogramPercentile(histogram, 50, 1.0), 255);
    QCOMPARE(histogramPercentile(std::array<quint64, 256>{}, 0, 0.5), 255);
}

namespace {

// Four quarters of different brightness with fine detail: tiles with their own percentiles or window would
// process each quarter differently and draw seams at the tile edges.
QImage quarteredPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The base runs from 30 at the top left to 210 at the bottom right. Detail adds at
            // most 40, which leaves the brightest value at 250.
            const int base = (x < width / 2 ? 30 : 120) + (y < height / 2 ? 0 : 90);
            const int detail = (x * 37 + y * 91) % 41;
            image.setPixel(x, y,
                           qRgb(std::min(255, base + detail), std::min(255, base + detail / 2),
                                std::min(255, base + (x + y) % 23)));
        }
    }
    return image;
}

} // namespace

void CropImageProcessingTest::tiledMatchesWhole_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("strength");
    QTest::newRow("remove glare") << 0 << 80;
    QTest::newRow("enhance") << 1 << 60;
    QTest::newRow("make labels visible") << 2 << 100;
    QTest::newRow("strength 0 keeps the pixels") << 1 << 0;
}

void CropImageProcessingTest::tiledMatchesWhole() {
    QFETCH(int, mode);
    QFETCH(int, strength);
    // 700 x 620 with 256-pixel tiles: partial tiles on the right and bottom, radius 6 or 4.
    const QImage picture = quarteredPicture(700, 620);
    // PNG is lossless, so the tiled path, which decodes the bytes itself, starts from the same
    // pixels as the whole picture.
    const QByteArray bytes = ImageFixtures::encode(picture, "png");
    const CropProcessingSettings settings{mode, strength};
    const QImage whole = processCropPixels(decodeImage(bytes), settings);
    const QImage tiled = processCropImageInTiles(bytes, settings, 256);
    compareImages(tiled, whole);
    // Comparing the two paths alone would miss a change made by both, so at strength 0 the result
    // is also held against the source.
    if (strength == 0)
        compareImages(tiled, picture.convertToFormat(QImage::Format_ARGB32));
}

void CropImageProcessingTest::cancelledTaskStopsEarly() {
    const QByteArray bytes = ImageFixtures::encode(quarteredPicture(700, 620), "png");
    // 9 tiles: the histogram pass checks once per tile, then the processing pass starts. The task is
    // overtaken while the third tile is processed.
    int checks = 0;
    bool overtaken = false;
    int checksAfterOvertaken = 0;
    const QImage result = processCropImageInTiles(bytes, CropProcessingSettings{1, 60}, 256, [&] {
        // Counted before the flag can change, so the call that first answers true is left out and
        // only later calls are counted.
        if (overtaken)
            ++checksAfterOvertaken;
        // Nine checks belong to the histogram pass, so the twelfth is the third of the processing
        // pass. From then on the answer stays true.
        if (++checks == 12)
            overtaken = true;
        return overtaken;
    });
    QVERIFY(result.isNull());
    QVERIFY(overtaken);
    // It stops at the first check after being overtaken instead of running through the remaining tiles.
    QVERIFY2(checksAfterOvertaken <= 2, qPrintable(QString::number(checksAfterOvertaken)));
    // Without cancellation the same task completes.
    QVERIFY(!processCropImageInTiles(bytes, CropProcessingSettings{1, 60}, 256, [] { return false; }).isNull());
}

void CropImageProcessingTest::taskHandsOverPictureAndPng() {
    const QImage picture = quarteredPicture(300, 200);
    const QByteArray bytes = ImageFixtures::encode(picture, "png");
    // Strength 0 keeps the pixels; the PNG decodes to the picture handed over.
    const ProcessedCropImage kept = renderProcessedCropImage(bytes, CropProcessingSettings{0, 0});
    QVERIFY(kept.ok());
    compareImages(kept.image, picture.convertToFormat(QImage::Format_ARGB32));
    compareImages(decodeImage(kept.png).convertToFormat(QImage::Format_ARGB32), kept.image);

    const ProcessedCropImage processed = renderProcessedCropImage(bytes, CropProcessingSettings{2, 70});
    QVERIFY(processed.ok());
    compareImages(processed.image, processCropPixels(picture, CropProcessingSettings{2, 70}));
    compareImages(decodeImage(processed.png).convertToFormat(QImage::Format_ARGB32), processed.image);

    // A task overtaken from its first check must report failure through ok(), just like bytes that
    // cannot be decoded.
    QVERIFY(!renderProcessedCropImage(bytes, CropProcessingSettings{1, 60}, [] { return true; }).ok());
    QVERIFY(!renderProcessedCropImage(QByteArray("not a picture"), CropProcessingSettings{1, 60}).ok());
}

// No application object is created, so tests added here cannot rely on an event loop or on
// widgets.
QTEST_APPLESS_MAIN(CropImageProcessingTest)
#include "tst_cropimageprocessing.moc"
