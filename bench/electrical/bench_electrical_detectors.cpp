// Times the TRACE_VIA, TRACE_PAD and TRACE_TRACE detectors on a generated board of 20,000 trace segments,
// 5,000 VIAs and 2,000 pads on 4 CAD layers. With --plain it also times the plain pairwise loops and checks
// that both give the same connection list.

#include "benchsupport.h"
#include "generatedboard.h"
#include "plaindetectors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Times a detector call on a project and gives the best and the median in milliseconds. The runs
// must number at least 1, since an empty list of times has no front element; main raises smaller
// values to 1.
BenchTiming timeRuns(int runs, const CADProject &board, const std::function<void(CADProject &)> &run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // Each run gets its own copy of the board, made before the clock starts, because a
        // detector may write to the project it is given: without it, later runs would start from
        // the results of earlier ones.
        CADProject copy = board;
        QElapsedTimer timer;
        timer.start();
        run(copy);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Sorting puts the best time first and the median at index size / 2. Five runs of 5, 3, 9, 4
    // and 7 ms give best 3 and median 5; with four runs, index 2 is the upper of the two middle
    // times.
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool withPlain = args.contains(QStringLiteral("--plain"));
    int runs = 5;
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    // A --runs without a value after it keeps the default of 5; text that is not a number converts
    // to 0 and becomes 1 run.
    if (runsAt >= 0 && runsAt + 1 < args.size())
        runs = std::max(1, args.at(runsAt + 1).toInt());

    QElapsedTimer build;
    build.start();
    const CADProject board = fixtures::generateBoard(fixtures::BoardRecipe{});
    int segments = 0, vias = 0, pads = 0;
    for (const ProjectImage &layer : board.layers()) {
        // A trace of 4 points has 3 segments.
        for (const CADTrace &t : layer.traces())
            segments += int(t.points.size()) - 1;
        vias += int(layer.vias().size());
        pads += int(layer.pads().size());
    }
    std::printf("board: %d layers, %d traces segments, %d VIAs, %d pads (generated in %.0f ms)\n",
                int(board.layers().size()), segments, vias, pads, double(build.elapsed()));

    // The detectors run one after another on a single copy, which is kept as the reference for the
    // --plain comparison below.
    CADProject result = board;
    const auto via = Electrical::detectTraceVia(result, -1.0);
    const auto pad = Electrical::detectTracePad(result, -1.0);
    const auto trace = Electrical::detectTraceTrace(result, -1.0);
    std::printf("found: %d TRACE_VIA (%d common VIAs, %d ambiguous), %d TRACE_PAD (%d ambiguous), "
                "%d TRACE_TRACE (%d segment to segment), %d networks\n",
                via.connections, via.commonVias, via.ambiguousTerminals, pad.connections, pad.ambiguousTerminals,
                trace.connections, trace.segmentContacts, trace.networks);

    std::printf("%-14s %12s %12s\n", "detector", "best ms", "median ms");
    // Each single-detector row starts from the untouched board, while the last row runs all three
    // in sequence on one copy, so it need not equal the sum of the others.
    const BenchTiming tv = timeRuns(runs, board, [](CADProject &p) { Electrical::detectTraceVia(p, -1.0); });
    std::printf("%-14s %12.1f %12.1f\n", "trace-VIA", tv.best, tv.median);
    const BenchTiming tp = timeRuns(runs, board, [](CADProject &p) { Electrical::detectTracePad(p, -1.0); });
    std::printf("%-14s %12.1f %12.1f\n", "trace-pad", tp.best, tp.median);
    const BenchTiming tt = timeRuns(runs, board, [](CADProject &p) { Electrical::detectTraceTrace(p, -1.0); });
    std::printf("%-14s %12.1f %12.1f\n", "trace-trace", tt.best, tt.median);
    const BenchTiming all = timeRuns(runs, board, [](CADProject &p) {
        Electrical::detectTraceVia(p, -1.0);
        Electrical::detectTracePad(p, -1.0);
        Electrical::detectTraceTrace(p, -1.0);
    });
    std::printf("%-14s %12.1f %12.1f\n", "all three", all.best, all.median);

    if (withPlain) {
        // The plain loops share one copy and keep the detectors' order and argument, so that both
        // final connection lists come from the same sequence of steps.
        CADProject loops = board;
        QElapsedTimer timer;
        timer.start();
        plain::traceVia(loops, -1.0);
        const double plainVia = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        plain::tracePad(loops, -1.0);
        const double plainPad = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        plain::traceTrace(loops, -1.0);
        const double plainTrace = double(timer.nsecsElapsed()) / 1e6;
        std::printf("plain loops (one run): trace-VIA %.1f ms, trace-pad %.1f ms, trace-trace %.1f ms\n", plainVia,
                    plainPad, plainTrace);
        const bool same = loops.electricalConnections() == result.electricalConnections();
        std::printf("plain loops give the same connection list: %s\n", same ? "yes" : "NO");
        // A mismatch makes the exit code 1, so a calling script can notice it; the timings do not
        // affect the exit code.
        if (!same)
            return 1;
    }
    return 0;
}
