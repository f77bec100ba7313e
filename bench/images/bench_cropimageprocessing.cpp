// Times the Crop processing of a 24 MP board-like picture in every mode.
// Usage: bench_images_cropimageprocessing [width height [repeats]]

#include "cropimageprocessing.h"

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Dark substrate with copper traces, silkscreen labels and bright glare patches, from a fixed seed.
QImage makeBoardPicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    quint32 state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 noise = next();
            int r = 30 + int(noise % 25), g = 80 + int((noise >> 5) % 30), b = 35 + int((noise >> 10) % 20);
            if ((x / 40 + y / 300) % 7 == 0 || (y / 25) % 13 == 0) {
                r = 175 + int(noise % 30), g = 140 + int((noise >> 5) % 30), b = 60 + int((noise >> 10) % 30);
            }
            if ((x / 9) % 41 == 3 && (y / 12) % 37 == 5)
                r = g = b = 235 + int(noise % 20);
            const int dx = x % 1500 - 750, dy = y % 1000 - 500;
            if (dx * dx + dy * dy < 90000) {
                const int lift = 255 - (dx * dx + dy * dy) / 1200;
                r = std::max(r, lift), g = std::max(g, lift), b = std::max(b, lift - 10);
            }
            line[x] = qRgba(r, g, b, 255);
        }
    }
    return image;
}

} // namespace

int main(int argc, char **argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const QImage picture = makeBoardPicture(width, height);
    std::printf("picture %d x %d (%.1f MP), best of %d runs\n", width, height, width * double(height) / 1e6, repeats);

    const char *names[] = {"remove glare", "enhance", "make labels visible"};
    for (int mode = 0; mode < 3; ++mode) {
        std::vector<qint64> times;
        for (int run = 0; run < repeats; ++run) {
            QElapsedTimer timer;
            timer.start();
            const QImage result = processCropPixels(picture, CropProcessingSettings{mode, 60});
            times.push_back(timer.elapsed());
            if (result.size() != picture.size()) {
                std::fprintf(stderr, "mode %d failed\n", mode);
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        std::printf("mode %d %-20s %6lld ms\n", mode, names[mode], static_cast<long long>(times.front()));
    }
    // A decoded JPEG arrives as RGB32: the conversion to ARGB32 is part of the cost.
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    qint64 best = -1;
    for (int run = 0; run < repeats; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QImage result = processCropPixels(opaque, CropProcessingSettings{1, 60});
        const qint64 elapsed = timer.elapsed();
        if (result.isNull())
            return 1;
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    std::printf("mode 1 from RGB32 input     %6lld ms\n", static_cast<long long>(best));
    return 0;
}
