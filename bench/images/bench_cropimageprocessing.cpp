// Times the Crop processing of a 24 MP board-like picture in every mode.
// Usage: bench_images_cropimageprocessing [width height [repeats]]

#include "boardpicture.h"
#include "cropimageprocessing.h"

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Generates one picture, times processCropPixels on it for modes 0 to 2, then times mode 1 again
// on an RGB32 copy, printing the shortest run of each. A result of the wrong size, or a null one
// in the last part, ends the program with status 1.
int main(int argc, char **argv) {
    // Width and height count only as a pair: a lone width is ignored and 6000 x 4000 is used.
    const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 4000;
    // At least one run is kept, since times.front() below needs an element; "0" or non-numeric
    // text gives 1.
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
        // Ascending order puts the fastest run first: 130, 118, 121 prints 118.
        std::sort(times.begin(), times.end());
        std::printf("mode %d %-20s %6lld ms\n", mode, names[mode], static_cast<long long>(times.front()));
    }
    // A decoded JPEG arrives as RGB32: the conversion to ARGB32 is part of the cost.
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    // -1 means no run yet, because 0 ms is a possible reading.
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
