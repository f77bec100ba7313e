// The whole manufacturing export of the real boards as the user waits for it, from the click on "export to a new
// folder" to the summary (the VIA preflight, the mapping with the copper refill and the connectivity rebuild, the
// package, published into a new folder, each behind its progress dialog), against KiCad on the same boards in the
// same run, like for like:
// - whole export against KiCad's zone fill + plot of the same Gerber X2 layers + its Excellon file;
// - the part after the refill and the connectivity rebuild (preflight, layers, drill, checks, derived layers,
//   encoding, publishing) against KiCad's plot + Excellon alone: the whole export less the refill and less the wait
//   for the connectivity rebuild, which runs beside the layer mapping (the part of it that the mapping covers counts
//   as ours);
// - the longest the window stays frozen (no event handled) from the click to the summary, and the slowest step the
//   window runs itself before a progress dialog takes over;
// - the peak resident size of a process that reads the board and exports it, against KiCad's process that loads the
//   board and fills, plots and drills it (LoadBoard is outside every time, inside both peaks), and the same above
//   each process's empty baseline (ours before the project is read, KiCad's after pcbnew is imported);
// - growth from the held-out board (KiCad's demo kit-dev-coldfire-xilinx_5213, 2,940 segments, converted by
//   bench/support/kicad2vlm.py) to video (video.vlm.xz), video tiled four times (video4) and eight times (video8).
// Each export runs in a child process of its own, ours and KiCad's interleaved, taking turns at going first, so that
// each peak is its own and a change of load weighs on both. Where KiCad's Python module is not installed (Debian's
// kicad and kicad-demos, the system python3) only our figures are printed. Medians, and the slowest freeze of all
// runs; on a shared machine only the ratios carry.
//
// With VELMORA_BENCH_FREEZES set, a child prints every freeze over 20 ms with the UTC time it ended, to be matched
// with the scopes of its perf log.
//
// The board is opened as the window opens it before the click: the file read and the connectivity rebuild with its
// copper refill, so that the export finds the fills the window holds (what the user waits for from the click); the
// peaks are those of the export with the opened board in memory. With --fresh-read the click comes right after the
// file read instead, and the export fills every plane itself. The opened board's connections are those of its
// rebuild, and the export takes them as the window's does; with --rebuild-connections it rebuilds them as it does
// after an edit (and with --fresh-read).
//
// With --held-out FILE the held-out board is that project, converted beforehand by kicad2vlm.py, instead of being
// converted again (about a minute).
//
// Run by hand: bench_manufacturing_export [--boards FOLDER] [--runs N] [--no-kicad] [--fresh-read]
//   [--rebuild-connections] [--held-out FILE] [--only NAME]...

#include "benchsupport.h"
#include "cadproject.h"
#include "componentinstances.h"
#include "electricalrebuild.h"
#include "freedmemory.h"
#include "inputsignature.h"
#include "manufacturingcommands.h"
#include "manufacturingsession.h"
#include "projectfile.h"
#include "scripteduserprompts.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

// The longest time the GUI thread handles no event while `work` runs: a timer ticks every few milliseconds whenever
// an event loop spins (the progress dialogs' included), and the widest gap between two ticks, or between the start
// or the end and a tick, is the longest freeze.
double longestFreeze(const std::function<void()> &work) {
    static const bool printFreezes = qEnvironmentVariableIsSet("VELMORA_BENCH_FREEZES");
    QElapsedTimer clock;
    double last = 0.0;
    double longest = 0.0;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        if (printFreezes && now - last > 20.0)
            std::fprintf(stderr, "freeze %.1f ms ending %s\n", now - last,
                         qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)));
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    work();
    longest = std::max(longest, clock.nsecsElapsed() / 1e6 - last);
    return longest;
}

// The child: opens the project as the window does (the file read, then the connectivity rebuild with the copper
// refill, which the window runs before the user can act on the board), then exports it once as the export command
// does, from the click. With `fresh`, the click comes right after the file read, before any fill was made. With
// `rebuild` the export rebuilds the opened board's connections instead of taking them as those of its open.
int exportChild(const QString &path, const QString &out, bool fresh, bool rebuild) {
    // As the program's start does.
    limitAllocatorArenas();
    if (qEnvironmentVariableIsSet("BIGPOOL"))
        QThreadPool::globalInstance()->setMaxThreadCount(200);
    const double baseline = statusMegabytes("VmRSS:");
    CADProject project;
    QString error;
    if (!readProjectFile(path, &project, &error)) {
        std::printf("cannot read %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    if (!fresh) {
        const QString crowded = Electrical::rebuildAll(project).crowding;
        if (!crowded.isEmpty()) {
            std::printf("cannot rebuild %s: %s\n", qPrintable(path), qPrintable(crowded));
            return 1;
        }
        // The export's peak from here on: the opened board is inside it, the transient peak of its open is not.
        malloc_trim(0);
        resetPeakMemory();
    }
    QWidget window;
    window.resize(1500, 900);
    window.show();
    ScriptedUserPrompts prompts;
    prompts.addAnswer(out);
    ManufacturingSession session;
    session.project = &project;
    session.projectPath = path;
    session.window = &window;
    session.prompts = &prompts;
    // The window's own check, without its question: the boards hold no lost component.
    session.removeLostComponentInstances = [&project] {
        return orphanInstanceCount(findOrphanComponentInstances(project)) == 0;
    };
    // The window's check: the inputs and connections of the open's rebuild.
    const CADProject opened = project;
    if (!fresh && !rebuild)
        session.connectionsCurrent = [&] { return Electrical::sameElectricalInputs(project, opened); };
    QStringList reviews;
    session.execDialog = [&reviews](QDialog &dialog) {
        reviews.append(dialog.windowTitle());
        return int(QDialog::Rejected);
    };
    const QString log = qEnvironmentVariable("VELMORA_PERF_LOG");
    qint64 logOffset = QFileInfo(log).size();
    double whole = 0.0;
    const double freeze =
        longestFreeze([&] { whole = measureMilliseconds([&] { Gerber::exportGerberFolder(session); }); });
    const QMap<QString, double> scopes = perfScopes(log, &logOffset);
    bool published = false;
    for (const ScriptedUserPrompts::Prompt &prompt : prompts.prompts()) {
        if (prompt.kind == QLatin1String("warning") || prompt.kind == QLatin1String("critical")) {
            std::printf("export failed: %s\n", qPrintable(prompt.text));
            return 1;
        }
        published = published || prompt.kind == QLatin1String("information");
    }
    if (!published || !reviews.isEmpty()) {
        std::printf("export did not finish (reviews: %s)\n", qPrintable(reviews.join(QStringLiteral(", "))));
        return 1;
    }
    double refill = 0.0;
    double slowestStep = 0.0;
    for (auto it = scopes.cbegin(); it != scopes.cend(); ++it) {
        if (it.key().endsWith(QLatin1String(".refill")) || it.key().endsWith(QLatin1String(".connectivity_wait")))
            refill += it.value();
        if (it.key().startsWith(QLatin1String("manufacturing.prepare.")))
            slowestStep = std::max(slowestStep, it.value());
    }
    std::printf("ours_whole_ms %.1f\nours_after_ms %.1f\nours_preflight_ms %.1f\nours_freeze_ms %.1f\n"
                "ours_step_ms %.1f\n",
                whole, whole - refill, scopes.value(QStringLiteral("manufacturing.preflight")), freeze, slowestStep);
    for (auto it = scopes.cbegin(); it != scopes.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("manufacturing.prepare.")))
            std::printf("step_%s %.1f\n", qPrintable(it.key().mid(22)), it.value());
    }
    const double peak = statusMegabytes("VmHWM:");
    std::printf("ours_peak_mb %.1f\nours_above_mb %.1f\n", peak, peak - baseline);
    return 0;
}

struct Board {
    QString name;
    QString project; // the project file, unpacked or converted into the temporary folder
    QString kicad;   // KiCad's board, or empty
};

struct Samples {
    BenchSamples ours;
    BenchSamples kicad;
};

void append(BenchSamples &to, const BenchSamples &from) {
    for (const auto &[name, values] : from)
        to[name].insert(to[name].end(), values.begin(), values.end());
}

double largest(const BenchSamples &samples, const QString &name) {
    const auto it = samples.find(name);
    return it == samples.end() || it->second.empty() ? 0.0 : *std::max_element(it->second.begin(), it->second.end());
}

void printRow(const char *what, double ours, double kicad, bool withKiCad, const char *unit, const char *goal) {
    if (withKiCad)
        std::printf("  %-48s ours %9.1f %s   KiCad %9.1f %s   ratio %5.2f  (goal %s)\n", what, ours, unit, kicad, unit,
                    ours / kicad, goal);
    else
        std::printf("  %-48s ours %9.1f %s\n", what, ours, unit);
}

// A time row: best and median of each side, and the ratio of the medians.
void printTimeRow(const char *what, const BenchTiming &ours, const BenchTiming &kicad, bool withKiCad,
                  const char *goal) {
    if (withKiCad)
        std::printf("  %-48s ours %7.1f / %7.1f ms   KiCad %7.1f / %7.1f ms   ratio %5.2f  (goal %s)\n", what,
                    ours.best, ours.median, kicad.best, kicad.median, ours.median / kicad.median, goal);
    else
        std::printf("  %-48s ours %7.1f / %7.1f ms\n", what, ours.best, ours.median);
}

} // namespace

int main(int argc, char **argv) {
    // The export's progress dialogs need a platform; the benchmark shows nothing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--child"))
        return exportChild(args.at(2), args.at(3), qEnvironmentVariableIsSet("VELMORA_BENCH_FRESH_READ"),
                           qEnvironmentVariableIsSet("VELMORA_BENCH_REBUILD_CONNECTIONS"));

    const KiCadComparisonOptions options =
        kicadComparisonOptions(args, QFileInfo(QStringLiteral(VELMORA_VIDEO_BOARD)).absolutePath());
    QStringList only;
    QString heldOutProject;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--only"))
            only.append(args.at(i + 1));
        if (args.at(i) == QLatin1String("--held-out"))
            heldOutProject = args.at(i + 1);
    }
    const bool freshRead = args.contains(QStringLiteral("--fresh-read"));
    const bool rebuildConnections = args.contains(QStringLiteral("--rebuild-connections"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    std::vector<Board> boards;
    const QString heldOut = QString::fromLatin1(kHeldOutKiCadBoard);
    if (only.isEmpty() || only.contains(QStringLiteral("coldfire"))) {
        const QString converted =
            heldOutProject.isEmpty() ? dir.filePath(QStringLiteral("coldfire.vlm")) : heldOutProject;
        if (!heldOutProject.isEmpty() ? QFileInfo::exists(heldOutProject) : convertKiCadBoard(heldOut, converted))
            boards.push_back({QStringLiteral("coldfire"), converted, heldOut});
        else
            std::printf("coldfire: %s could not be converted (kicad2vlm.py needs KiCad's pcbnew); left out\n",
                        qPrintable(heldOut));
    }
    for (const QString &name : {QStringLiteral("video"), QStringLiteral("video4"), QStringLiteral("video8")}) {
        if (!only.isEmpty() && !only.contains(name))
            continue;
        const QString project = dir.filePath(name + QStringLiteral(".vlm"));
        if (!unpackXz(QDir(options.boards).filePath(name + QStringLiteral(".vlm.xz")), project)) {
            std::printf("%s: cannot unpack %s.vlm.xz; left out\n", qPrintable(name), qPrintable(name));
            continue;
        }
        QString kicad;
        if (options.withKiCad) {
            kicad = name == QLatin1String("video") ? QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb")
                                                   : dir.filePath(name + QStringLiteral(".kicad_pcb"));
            if (name != QLatin1String("video") &&
                !unpackXz(QDir(options.boards).filePath(name + QStringLiteral(".kicad_pcb.xz")), kicad)) {
                std::printf("%s.kicad_pcb.xz could not be unpacked\n", qPrintable(name));
                kicad.clear();
            }
        }
        boards.push_back({name, project, kicad});
    }

    std::printf("%s\n", freshRead ? "the click right after the file read (every plane filled by the export)"
                                  : "the click on the opened board (its planes filled by the open, as in the window)");
    if (rebuildConnections)
        std::printf("the export rebuilds the opened board's connections\n");
    std::printf("load before: %s\n", qPrintable(machineLoad()));
    std::vector<Samples> samples(boards.size());
    for (int round = 0; round < options.runs; ++round) {
        for (size_t b = 0; b < boards.size(); ++b) {
            const Board &board = boards[b];
            auto runOurs = [&] {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("VELMORA_PERF_LOG"),
                                   dir.filePath(board.name + QStringLiteral(".perf")));
                if (freshRead)
                    environment.insert(QStringLiteral("VELMORA_BENCH_FRESH_READ"), QStringLiteral("1"));
                if (rebuildConnections)
                    environment.insert(QStringLiteral("VELMORA_BENCH_REBUILD_CONNECTIONS"), QStringLiteral("1"));
                const QString out = dir.filePath(QStringLiteral("%1_out_%2").arg(board.name).arg(round));
                QDir().mkpath(out);
                QString why;
                const BenchSamples ours = runBenchChild(
                    app.applicationFilePath(), {QStringLiteral("--child"), board.project, out}, &why, environment);
                if (ours.empty())
                    std::printf("%s: our export failed: %s\n", qPrintable(board.name), qPrintable(why));
                append(samples[b].ours, ours);
                QDir(out).removeRecursively();
            };
            auto runKiCad = [&] {
                if (!options.withKiCad || board.kicad.isEmpty())
                    return;
                const QString out = dir.filePath(QStringLiteral("%1_kicad_%2").arg(board.name).arg(round));
                QDir().mkpath(out);
                // KiCad's own process now and then ends on a signal (a bus error on the held-out board, about one
                // run in four): such a run is made again, so that every round has KiCad's samples beside ours.
                BenchSamples kicad;
                for (int attempt = 1; attempt <= 3 && kicad.empty(); ++attempt) {
                    QString why;
                    kicad = runBenchChild(
                        QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(VELMORA_BENCH_DIR "/kicad_plot.py"), board.kicad, out, QStringLiteral("1")},
                        &why);
                    if (kicad.empty())
                        std::printf("%s: KiCad did not run (attempt %d of 3): %s\n", qPrintable(board.name), attempt,
                                    qPrintable(why));
                }
                append(samples[b].kicad, kicad);
                QDir(out).removeRecursively();
            };
            // Who goes first changes from run to run and from board to board.
            runInTurn((round + int(b)) % 2 == 0, runOurs, runKiCad);
        }
    }
    std::printf("load after: %s\n", qPrintable(machineLoad()));

    std::vector<double> wholeOurs, wholeKiCad, peakOurs, peakKiCad;
    for (size_t b = 0; b < boards.size(); ++b) {
        const BenchSamples &ours = samples[b].ours;
        const BenchSamples &kicad = samples[b].kicad;
        const auto fill = kicad.find(QStringLiteral("kicad_fill_ms"));
        const auto plot = kicad.find(QStringLiteral("kicad_plot_ms"));
        const auto drill = kicad.find(QStringLiteral("kicad_drill_ms"));
        BenchTiming kicadWhole;
        BenchTiming kicadPlot;
        const bool withKiCad = fill != kicad.end() && plot != kicad.end() && drill != kicad.end() &&
                               fill->second.size() == plot->second.size() &&
                               plot->second.size() == drill->second.size() && !plot->second.empty();
        if (withKiCad) {
            std::vector<double> whole;
            std::vector<double> plotDrill;
            for (size_t i = 0; i < plot->second.size(); ++i) {
                whole.push_back(fill->second[i] + plot->second[i] + drill->second[i]);
                plotDrill.push_back(plot->second[i] + drill->second[i]);
            }
            kicadWhole = summarizeTimes(whole);
            kicadPlot = summarizeTimes(plotDrill);
        }
        if (ours.find(QStringLiteral("ours_whole_ms")) == ours.end()) {
            std::printf("%s: no export of ours finished\n", qPrintable(boards[b].name));
            wholeOurs.push_back(0.0);
            wholeKiCad.push_back(0.0);
            peakOurs.push_back(0.0);
            peakKiCad.push_back(0.0);
            continue;
        }
        std::printf("%s (%d runs; times best / median, the rest medians):\n", qPrintable(boards[b].name), options.runs);
        printTimeRow("whole export from the click / fill + plot + drill",
                     sampleTiming(ours, QStringLiteral("ours_whole_ms")), kicadWhole, withKiCad, "<= 0.5");
        printTimeRow("after refill and connectivity / plot + drill",
                     sampleTiming(ours, QStringLiteral("ours_after_ms")), kicadPlot, withKiCad, "<= 1");
        printRow("peak memory of the process", medianSample(ours, QStringLiteral("ours_peak_mb")),
                 medianSample(kicad, QStringLiteral("kicad_peak_mb")), withKiCad, "MB", "<= 1.5");
        printRow("peak above the empty process", medianSample(ours, QStringLiteral("ours_above_mb")),
                 medianSample(kicad, QStringLiteral("kicad_above_mb")), withKiCad, "MB", "<= 1.5");
        std::printf("  %-48s ours %9.1f ms\n", "VIA preflight (behind its progress)",
                    medianSample(ours, QStringLiteral("ours_preflight_ms")));
        std::printf("  %-48s ours %9.1f ms   (goal <= 50, slowest of all runs)\n",
                    "slowest step before a progress dialog", largest(ours, QStringLiteral("ours_step_ms")));
        std::printf("  %-48s ours %9.1f ms   (slowest of all runs)\n", "longest freeze of the window",
                    largest(ours, QStringLiteral("ours_freeze_ms")));
        std::printf("  steps (slowest of all runs):");
        for (const auto &[name, values] : ours) {
            if (name.startsWith(QLatin1String("step_")))
                std::printf(" %s %.1f ms", qPrintable(name.mid(5)), *std::max_element(values.begin(), values.end()));
        }
        std::printf("\n");
        std::fflush(stdout);
        wholeOurs.push_back(medianSample(ours, QStringLiteral("ours_whole_ms")));
        wholeKiCad.push_back(kicadWhole.median);
        peakOurs.push_back(medianSample(ours, QStringLiteral("ours_peak_mb")));
        peakKiCad.push_back(withKiCad ? medianSample(kicad, QStringLiteral("kicad_peak_mb")) : 0.0);
    }
    if (!options.withKiCad)
        std::printf("KiCad: %s; ours only\n", args.contains(QStringLiteral("--no-kicad"))
                                                  ? "not run (--no-kicad)"
                                                  : "not installed (Debian packages kicad and kicad-demos)");
    for (size_t b = 1; b < boards.size(); ++b) {
        if (wholeOurs[0] <= 0.0 || wholeOurs[b] <= 0.0)
            continue;
        std::printf("growth %s -> %s: whole export ours %5.2fx", qPrintable(boards[0].name), qPrintable(boards[b].name),
                    wholeOurs[b] / wholeOurs[0]);
        if (wholeKiCad[0] > 0.0 && wholeKiCad[b] > 0.0)
            std::printf(" KiCad %5.2fx", wholeKiCad[b] / wholeKiCad[0]);
        std::printf("; peak ours %5.2fx", peakOurs[b] / peakOurs[0]);
        if (peakKiCad[0] > 0.0 && peakKiCad[b] > 0.0)
            std::printf(" KiCad %5.2fx", peakKiCad[b] / peakKiCad[0]);
        std::printf("\n");
    }
    return 0;
}
