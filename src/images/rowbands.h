#pragma once

#include <QtGlobal>

#include <algorithm>
#include <thread>
#include <vector>

// Work on a picture split into bands of whole rows, one band per thread.

// How many bands are worth their threads for this many pixels: at most one per processor, at most 16, none
// thinner than 16 rows.
inline int imageBandCount(qint64 pixelCount, int height) {
    constexpr qint64 kPixelsPerBand = 1 << 18;
    constexpr int kMostBands = 16;
    const int hardware = std::max(1, int(std::thread::hardware_concurrency()));
    const qint64 wanted = std::min<qint64>({pixelCount / kPixelsPerBand, hardware, kMostBands, height / 16});
    return int(std::max<qint64>(1, wanted));
}

// Runs work(band, firstRow, endRow) for every band, the first one on the calling thread. A thread that cannot
// be started leaves its band to the calling thread.
template <typename Work> void forEachImageBand(int bands, int height, const Work &work) {
    auto firstRow = [bands, height](int band) { return int(qint64(height) * band / bands); };
    std::vector<std::thread> threads;
    std::vector<int> leftOver;
    for (int band = 1; band < bands; ++band) {
        try {
            threads.emplace_back(work, band, firstRow(band), firstRow(band + 1));
        } catch (...) {
            leftOver.push_back(band);
        }
    }
    work(0, firstRow(0), firstRow(1));
    for (int band : leftOver)
        work(band, firstRow(band), firstRow(band + 1));
    for (std::thread &thread : threads)
        thread.join();
}
