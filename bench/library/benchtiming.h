#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

// The best and the median time of several runs of the same work, in milliseconds.
struct BenchTiming {
    double best = 0.0;
    double median = 0.0;
};

inline BenchTiming timeRuns(int runs, const std::function<void()> &run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}
