// Opening and saving the real boards as the program does it, against KiCad on the same boards in the same run:
// - the open: the file read behind its progress dialog with the connectivity rebuild and the preparation of the
//   reference the first edits are followed from, against KiCad's LoadBoard (which builds its connectivity too);
// - the save as the user waits for it from the click: the connectivity rebuild of the saved copy and the file
//   written, behind the save's progress dialog, against KiCad's SaveBoard; the rebuild and the write are also
//   reported apart (as the save's worker times them), the write against SaveBoard;
// - the peak resident size of the process over the open and the save, the same above the process's empty
//   baseline (ours before the project is read, KiCad's with pcbnew imported), and the peak above the opened board
//   while saving (ours also with the peak of the open and the opened board's resident size apart).
// The project saved twice must give the same bytes, and the project opened and not edited must not count as changed.
// Boards: video, video tiled four times (video4) and eight times (video8). Each open and save runs in a child process
// of its own, ours and KiCad's interleaved, taking turns at going first. Where KiCad's Python module is not installed
// (Debian's kicad and kicad-demos, the system python3) only our figures are printed. Medians; on a shared machine only
// the ratios carry.
//
// Run by hand: bench_model_projectsave_realboard [--boards FOLDER] [--runs N] [--no-kicad] [--only NAME]...
// A heap profile of one stage of a board: VELMORA_BENCH_STOP_AFTER=open (or save) heaptrack
// bench_model_projectsave_realboard --child BOARD.vlm ends the child right after that stage, holding what it held.
// VELMORA_BENCH_SAMPLE_HEAP=1 samples the heap in use while the child saves (every 5 ms; it takes the allocator's
// locks, so the save's time is not to be read from such a run) and prints its peak above the opened board's heap.

#include "benchsupport.h"
#include "cadproject.h"
#include "freedmemory.h"
#include "incrementalconnectivity.h"
#include "projectbackgroundwork.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>
#include <vector>

namespace {

// Bytes in use on the heap (large blocks, which malloc maps apart, included): the opened board's resident size less
// this is the library's spare room and the program itself.
double heapInUseMegabytes() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

// Resident size in megabytes, from /proc/self/statm (cheap enough to read every few milliseconds).
double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(getpagesize()) / (1024.0 * 1024.0) : 0.0;
}

// Samples the heap in use and the resident size every few milliseconds while it lives: what of the resident peak is
// the heap, and what is memory freed but still held by the allocator.
class MemorySampler {
public:
    MemorySampler() : m_thread([this] { run(); }) {}
    ~MemorySampler() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double heapPeak() const { return m_heapPeak; }
    double heapAtResidentPeak() const { return m_heapAtResidentPeak; }

private:
    void run() {
        while (!m_stop) {
            const double heap = heapInUseMegabytes();
            const double resident = residentMegabytes();
            m_heapPeak = std::max(m_heapPeak, heap);
            if (resident > m_residentPeak) {
                m_residentPeak = resident;
                m_heapAtResidentPeak = heap;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::atomic_bool m_stop = false;
    double m_heapPeak = 0.0;
    double m_residentPeak = 0.0;
    double m_heapAtResidentPeak = 0.0;
    std::thread m_thread;
};

QByteArray digest(const QString &path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// The child: opens the project and saves it beside itself, as File > Open and File > Save do.
int saveChild(const QString &path) {
    // As the program's start does.
    limitAllocatorArenas();
    const double baseline = statusMegabytes("VmRSS:");
    QWidget window;
    window.resize(1500, 900);
    window.show();
    Electrical::IncrementalConnectivity incremental;
    ProjectLoad::Result opened;
    const double openMs = measureMilliseconds(
        [&] { opened = ProjectLoad::runWithAnimation(&window, path, false, incremental.preparer()); });
    if (!opened.ok) {
        std::printf("cannot open %s: %s\n", qPrintable(path), qPrintable(opened.errorText));
        return 1;
    }
    CADProject project = std::move(opened.project);
    opened = ProjectLoad::Result();
    incremental.adoptPrepared(project);
    // What the window keeps of the open for the save: the project whose connections are its rebuild's.
    const std::shared_ptr<const CADProject> reference = connectivityReference(project);
    releaseFreedMemory();
    // For a heap profile of one stage (heaptrack): the process ends right after it, holding what it held.
    const QString stopAfter = qEnvironmentVariable("VELMORA_BENCH_STOP_AFTER");
    if (stopAfter == QLatin1String("open"))
        std::exit(0);
    const double openPeak = statusMegabytes("VmHWM:");
    const double loaded = statusMegabytes("VmRSS:");
    const double loadedHeap = heapInUseMegabytes();
    resetPeakMemory();
    const QString saved = path + QStringLiteral(".saved");
    const QString log = qEnvironmentVariable("VELMORA_PERF_LOG");
    qint64 logOffset = QFileInfo(log).size();
    ProjectSave::Result result;
    std::optional<MemorySampler> sampler;
    if (qEnvironmentVariableIsSet("VELMORA_BENCH_SAMPLE_HEAP"))
        sampler.emplace();
    const double saveMs = measureMilliseconds([&] {
        result =
            ProjectSave::runWithProgress(&window, saved, project, false, connectionsStillCurrent(project, reference));
    });
    if (sampler) {
        sampler->stop();
        std::printf("ours_save_heap_peak_mb %.1f\nours_save_heap_at_resident_peak_mb %.1f\n",
                    sampler->heapPeak() - loadedHeap, sampler->heapAtResidentPeak() - loadedHeap);
    }
    if (!result.ok) {
        std::printf("save failed: %s\n", qPrintable(result.errorText));
        return 1;
    }
    if (stopAfter == QLatin1String("save"))
        std::exit(0);
    project.setElectricalConnections(result.electricalConnections);
    const double saving = statusMegabytes("VmHWM:");
    // The two parts of the save's task, as its worker timed them.
    const QMap<QString, double> scopes = perfScopes(log, &logOffset);
    const double peak = std::max(openPeak, saving);
    std::printf("ours_open_ms %.1f\nours_save_ms %.1f\nours_peak_mb %.1f\nours_above_mb %.1f\n"
                "ours_open_peak_mb %.1f\nours_loaded_mb %.1f\nours_save_peak_mb %.1f\n"
                "ours_save_rebuild_ms %.1f\nours_save_write_ms %.1f\nours_loaded_heap_mb %.1f\n",
                openMs, saveMs, peak, peak - baseline, openPeak, loaded, saving - loaded,
                scopes.value(QStringLiteral("project.save.rebuild")),
                scopes.value(QStringLiteral("project.save.write")), loadedHeap);
    // The file opened holds no connections; the one saved holds those of the rebuild. Saved again, the project
    // gives the same bytes: nothing of the save depends on the run.
    const QByteArray first = digest(saved);
    // Not told that its connections are current, the second save rebuilds its copy: the first, which took the
    // open's connections as they were, wrote what the rebuild gives.
    result = ProjectSave::runWithProgress(&window, saved, project, false);
    if (!result.ok || digest(saved) != first) {
        std::printf("a second save of the project, rebuilt, gives other bytes\n");
        return 1;
    }
    QFile::remove(saved);
    // Not edited, the opened project holds nothing its file does not: closing it asks nothing (its connections are
    // those the open derived, which the file need not hold).
    const UnsavedChanges::Comparison unchanged =
        UnsavedChanges::compareWithSavedFile(path, project, rebuildProjectConnectivity);
    std::printf("ours_unedited_differs %d\n", unchanged.differs ? 1 : 0);
    return 0;
}

void printRow(const char *what, double ours, double kicad, bool withKiCad, const char *unit, const char *goal) {
    if (withKiCad)
        std::printf("  %-44s ours %9.1f %s   KiCad %9.1f %s   ratio %5.2f%s%s%s\n", what, ours, unit, kicad, unit,
                    ours / kicad, *goal ? "  (goal " : "", goal, *goal ? ")" : "");
    else
        std::printf("  %-44s ours %9.1f %s\n", what, ours, unit);
}

} // namespace

int main(int argc, char **argv) {
    // The progress dialogs need a platform; the benchmark shows nothing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--child"))
        return saveChild(args.at(2));

    const KiCadComparisonOptions options =
        kicadComparisonOptions(args, QFileInfo(QStringLiteral(VELMORA_VIDEO_BOARD)).absolutePath());
    QStringList only;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--only"))
            only.append(args.at(i + 1));
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    struct Board {
        QString name;
        QString project;
        QString kicad;
    };
    std::vector<Board> boards;
    for (const QString &name : {QStringLiteral("video"), QStringLiteral("video4"), QStringLiteral("video8")}) {
        if (!only.isEmpty() && !only.contains(name))
            continue;
        Board board{name, dir.filePath(name + QStringLiteral(".vlm")), QString()};
        if (!unpackXz(QDir(options.boards).filePath(name + QStringLiteral(".vlm.xz")), board.project)) {
            std::printf("%s: cannot unpack the project; left out\n", qPrintable(name));
            continue;
        }
        if (options.withKiCad) {
            board.kicad = name == QLatin1String("video")
                              ? QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb")
                              : dir.filePath(name + QStringLiteral(".kicad_pcb"));
            if (name != QLatin1String("video") &&
                !unpackXz(QDir(options.boards).filePath(name + QStringLiteral(".kicad_pcb.xz")), board.kicad)) {
                std::printf("%s.kicad_pcb.xz could not be unpacked\n", qPrintable(name));
                board.kicad.clear();
            }
        }
        boards.push_back(board);
    }

    std::printf("load before: %s\n", qPrintable(machineLoad()));
    std::vector<BenchSamples> ours(boards.size()), kicad(boards.size());
    auto append = [](BenchSamples &to, const BenchSamples &from) {
        for (const auto &[name, values] : from)
            to[name].insert(to[name].end(), values.begin(), values.end());
    };
    for (int round = 0; round < options.runs; ++round) {
        for (size_t b = 0; b < boards.size(); ++b) {
            const Board &board = boards[b];
            auto runOurs = [&] {
                QString why;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("VELMORA_PERF_LOG"),
                                   dir.filePath(board.name + QStringLiteral(".perf")));
                const BenchSamples samples = runBenchChild(
                    app.applicationFilePath(), {QStringLiteral("--child"), board.project}, &why, environment);
                if (samples.empty())
                    std::printf("%s: our open and save failed: %s\n", qPrintable(board.name), qPrintable(why));
                append(ours[b], samples);
            };
            auto runKiCad = [&] {
                if (board.kicad.isEmpty())
                    return;
                QString why;
                const BenchSamples samples =
                    runBenchChild(QStringLiteral("/usr/bin/python3"),
                                  {QStringLiteral(VELMORA_BENCH_DIR "/kicad_save.py"), board.kicad,
                                   dir.filePath(QStringLiteral("saved.kicad_pcb")), QStringLiteral("1")},
                                  &why);
                if (samples.empty())
                    std::printf("%s: KiCad did not run: %s\n", qPrintable(board.name), qPrintable(why));
                append(kicad[b], samples);
            };
            // Who goes first changes from run to run and from board to board.
            runInTurn((round + int(b)) % 2 == 0, runOurs, runKiCad);
        }
    }
    std::printf("load after: %s\n", qPrintable(machineLoad()));

    std::vector<double> saveOurs, saveKiCad, peakOurs, peakKiCad;
    for (size_t b = 0; b < boards.size(); ++b) {
        const bool both = !kicad[b].empty();
        std::printf("%s (%d runs, medians):\n", qPrintable(boards[b].name), options.runs);
        printRow("open / LoadBoard", medianSample(ours[b], QStringLiteral("ours_open_ms")),
                 medianSample(kicad[b], QStringLiteral("kicad_load_ms")), both, "ms", "");
        printRow("save from the click / SaveBoard", medianSample(ours[b], QStringLiteral("ours_save_ms")),
                 medianSample(kicad[b], QStringLiteral("kicad_save_ms")), both, "ms", "");
        printRow("  of it the connectivity rebuild", medianSample(ours[b], QStringLiteral("ours_save_rebuild_ms")), 0.0,
                 false, "ms", "");
        printRow("  of it the file written / SaveBoard", medianSample(ours[b], QStringLiteral("ours_save_write_ms")),
                 medianSample(kicad[b], QStringLiteral("kicad_save_ms")), both, "ms", "");
        printRow("peak memory of open + save", medianSample(ours[b], QStringLiteral("ours_peak_mb")),
                 medianSample(kicad[b], QStringLiteral("kicad_peak_mb")), both, "MB", "<= 1.5");
        printRow("the same above the empty process", medianSample(ours[b], QStringLiteral("ours_above_mb")),
                 medianSample(kicad[b], QStringLiteral("kicad_above_mb")), both, "MB", "");
        std::printf("  %-44s %s\n", "opened, not edited, closing asks to save",
                    medianSample(ours[b], QStringLiteral("ours_unedited_differs")) > 0.0 ? "yes" : "no");
        printRow("peak above the opened board, saving", medianSample(ours[b], QStringLiteral("ours_save_peak_mb")),
                 medianSample(kicad[b], QStringLiteral("kicad_save_peak_mb")), both, "MB", "");
        // Which of the two stages holds the peak.
        printRow("  peak of the open", medianSample(ours[b], QStringLiteral("ours_open_peak_mb")), 0.0, false, "MB",
                 "");
        printRow("  the opened board", medianSample(ours[b], QStringLiteral("ours_loaded_mb")), 0.0, false, "MB", "");
        printRow("    of it the heap in use", medianSample(ours[b], QStringLiteral("ours_loaded_heap_mb")), 0.0, false,
                 "MB", "");
        std::fflush(stdout);
        saveOurs.push_back(medianSample(ours[b], QStringLiteral("ours_save_ms")));
        saveKiCad.push_back(both ? medianSample(kicad[b], QStringLiteral("kicad_save_ms")) : 0.0);
        peakOurs.push_back(medianSample(ours[b], QStringLiteral("ours_peak_mb")));
        peakKiCad.push_back(both ? medianSample(kicad[b], QStringLiteral("kicad_peak_mb")) : 0.0);
    }
    if (!options.withKiCad)
        std::printf("KiCad: %s; ours only\n", args.contains(QStringLiteral("--no-kicad"))
                                                  ? "not run (--no-kicad)"
                                                  : "not installed (Debian packages kicad and kicad-demos)");
    for (size_t b = 1; b < boards.size(); ++b) {
        if (!(saveOurs[0] > 0.0) || !(saveOurs[b] > 0.0))
            continue;
        std::printf("growth %s -> %s: save ours %5.2fx", qPrintable(boards[0].name), qPrintable(boards[b].name),
                    saveOurs[b] / saveOurs[0]);
        if (saveKiCad[0] > 0.0 && saveKiCad[b] > 0.0)
            std::printf(" KiCad %5.2fx", saveKiCad[b] / saveKiCad[0]);
        std::printf("; peak ours %5.2fx", peakOurs[b] / peakOurs[0]);
        if (peakKiCad[0] > 0.0 && peakKiCad[b] > 0.0)
            std::printf(" KiCad %5.2fx", peakKiCad[b] / peakKiCad[0]);
        std::printf("\n");
    }
    return 0;
}
