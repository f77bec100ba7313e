// Connectivity on real boards against KiCad, like with like, in one run: KiCad's demo boards converted into projects
// (bench/support/kicad2vlm.py; the held-out coldfire board among them), KiCad's "video" demo as a project
// (video.vlm.xz) and the same board tiled four and eight times (video4.vlm.xz, video8.vlm.xz), and where KiCad's
// Python module is installed (Debian's kicad and kicad-demos; the system python3) the same boards in KiCad:
// - cold: a freshly read project, rebuildAll with the copper refill, against ZONE_FILLER.Fill + BuildConnectivity
//   on a freshly loaded board (LoadBoard outside the time);
// - warm: rebuildAll with the fills current, against BuildConnectivity alone;
// - CPU: user + system time of the process over the same span (ours until the pool has let go of the rebuild's
//   memory), against that of KiCad's process;
// - edit (video and video4): what following one edit of every kind on every copper layer costs: the incremental
//   update with the planes refilled, or, where it cannot follow, the full rebuild after it;
// - growth: cold and warm on video4 over the same on video, for both.
// Cold and warm run interleaved with KiCad's, the one that goes first alternating from one repeat to the next;
// min and median of each. On a shared machine only the ratios carry.
//
// Run by hand: bench_electrical_realboard [--runs N] [--edits N] [--no-kicad] [--boards FOLDER] [--warm] [--memory]
//   [--only NAME]... [--converted FOLDER] [--threads N] [--objects-per-thread N]
// --memory (with --only, one board per process) measures the warm rebuild's memory instead of its time: the
// resident size with the rebuilt board held, the peak of one warm rebuild of a copy (the held board keeps the old
// connection list, as the open project does while a worker rebuilds), and what the copy holds after it; then KiCad's
// process after LoadBoard (the zones filled as its file holds them) and two BuildConnectivity (its peak covers
// them all), and the ratio of the peaks.
// --warm times the warm rebuild only; --threads caps the worker pool (1: every map runs on the calling thread);
// --objects-per-thread sets how many copper objects are worth one thread of the rebuild's scans (the small-board
// threshold); --only keeps the named boards (the demo's file name without extension, or
// video, video4, video8); --converted keeps the converted demo projects there and reuses them.

#include "benchsupport.h"
#include "electricalrebuild.h"
#include "incrementalconnectivity.h"
#include "inputsignature.h"
#include "projectfile.h"
#include "randomedits.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// User + system milliseconds of this process so far.
double processCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The wall and CPU milliseconds of one call; the CPU time counts the pool's work until it is idle again (a rebuild
// lets go of its scans there).
struct WallAndCpu {
    double wall = 0.0;
    double cpu = 0.0;
};

// Until the pool's threads are idle: a rebuild lets go of its scans there.
void waitForIdlePool() {
    while (workerPool()->activeThreadCount() > 0)
        QThread::usleep(200);
}

WallAndCpu measureWithCpu(const std::function<void()> &work) {
    const double cpu = processCpuMilliseconds();
    WallAndCpu result;
    result.wall = measureMilliseconds(work);
    waitForIdlePool();
    result.cpu = processCpuMilliseconds() - cpu;
    return result;
}

// KiCad's fill and connectivity on the board, run by the system python3 and asked for one run at a time, so that
// its runs interleave with ours.
class KiCadPeer {
public:
    explicit KiCadPeer(const QString &board) {
        if (!QFileInfo::exists(board) || !QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) {
            why_ = QStringLiteral("not installed (Debian packages kicad and kicad-demos)");
            return;
        }
        python_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VELMORA_KICAD_SCRIPT), board});
        if (!python_.waitForStarted())
            why_ = QStringLiteral("the system python3 did not start");
    }
    ~KiCadPeer() {
        if (python_.state() != QProcess::NotRunning) {
            python_.closeWriteChannel();
            if (!python_.waitForFinished(10000))
                python_.kill();
        }
    }
    KiCadPeer(const KiCadPeer &) = delete;
    KiCadPeer &operator=(const KiCadPeer &) = delete;

    // Wall and CPU milliseconds of one run ("cold" or "warm"), or a negative wall time once KiCad has failed (why()
    // says why); for "memory" and "baseline", the resident size and the peak in MB.
    WallAndCpu run(const char *what) {
        const WallAndCpu failed{-1.0, -1.0};
        if (!why_.isEmpty())
            return failed;
        python_.write(QByteArray(what) + '\n');
        const QByteArray expected = QByteArray("kicad_") + what +
                                    (qstrcmp(what, "memory") == 0 || qstrcmp(what, "baseline") == 0 ? "_mb " : "_ms ");
        while (!python_.canReadLine()) {
            if (!python_.waitForReadyRead(1800000)) {
                why_ = QString::fromUtf8(python_.readAllStandardError().trimmed());
                if (why_.isEmpty())
                    why_ = QStringLiteral("KiCad's python module did not run");
                return failed;
            }
        }
        const QByteArray line = python_.readLine().trimmed();
        const QList<QByteArray> numbers =
            line.startsWith(expected) ? line.mid(expected.size()).split(' ') : QList<QByteArray>();
        bool wallOk = false, cpuOk = false;
        WallAndCpu times;
        if (numbers.size() == 2) {
            times.wall = numbers.at(0).toDouble(&wallOk);
            times.cpu = numbers.at(1).toDouble(&cpuOk);
        }
        if (!wallOk || !cpuOk) {
            why_ = QStringLiteral("unexpected answer from KiCad's script: ") + QString::fromUtf8(line);
            return failed;
        }
        return times;
    }
    const QString &why() const { return why_; }

private:
    QProcess python_;
    QString why_;
};

struct KiCadTimes {
    BenchTiming cold;
    BenchTiming warm;
    BenchTiming warmCpu;
    QString why; // why there are none
};

// A board of the run: the project (packed with xz, or plain) and KiCad's board of it.
struct Board {
    QString name;
    QString project;
    QString kicadBoard;
    bool edits = false; // the edits are timed on it
};

struct BoardFigures {
    QString name;
    int traces = 0;
    BenchTiming cold;
    BenchTiming warm;
    BenchTiming warmCpu;
    BenchTiming warmOneThread;
    bool oneThreadIdentical = false;
    BenchTiming adopt;
    double editMedian = 0.0;
    double editMax = 0.0;
    int editsIncremental = 0;
    int editsTotal = 0;
    KiCadTimes kicad;
};

// The board's project, unpacked in a temporary folder where it is packed; false (and why, printed) when it cannot
// be read.
bool readBoard(const Board &board, CADProject *project) {
    QTemporaryDir dir;
    const QString path =
        board.project.endsWith(QLatin1String(".xz")) ? unpackRealBoard(dir, board.project) : board.project;
    QString error;
    if (path.isEmpty() || !readProjectFile(path, project, &error)) {
        std::printf("%s: cannot read (%s)\n", qPrintable(board.project), qPrintable(error));
        return false;
    }
    return true;
}

// The warm rebuild's memory on the board (see --memory above), and where asked KiCad's process on the same board
// after its warm BuildConnectivity.
void measureWarmMemory(const Board &board, bool kicad) {
    // The process before the board is read: its empty baseline (one board per process).
    const double empty = statusMegabytes("VmRSS:");
    CADProject loaded;
    if (!readBoard(board, &loaded))
        return;
    CADProject rebuilt = Electrical::workerSnapshot(loaded);
    loaded = CADProject();
    Electrical::rebuildAll(rebuilt);
    std::printf("%s: %lld connections; load %s\n", qPrintable(board.name),
                static_cast<long long>(rebuilt.electricalConnections().size()), qPrintable(machineLoad()));
    waitForIdlePool();
    malloc_trim(0);
    printMemory("  rebuilt board held");
    resetPeakMemory();
    CADProject work = rebuilt;
    Electrical::rebuildAll(work);
    waitForIdlePool();
    printMemory("  after one warm rebuild of a copy");
    const double peak = statusMegabytes("VmHWM:");
    malloc_trim(0);
    printMemory("  after it, trimmed");
    if (!kicad)
        return;
    KiCadPeer peer(board.kicadBoard);
    const WallAndCpu theirEmpty = peer.run("baseline");
    const WallAndCpu theirs = peer.run("memory");
    if (theirEmpty.wall < 0.0 || theirs.wall < 0.0) {
        std::printf("  KiCad: %s\n", qPrintable(peer.why()));
        return;
    }
    std::printf("%-44s resident %7.1f MB   peak %7.1f MB\n", "  KiCad after its warm BuildConnectivity", theirs.wall,
                theirs.cpu);
    std::printf("  peak of the warm stage, ours / KiCad's process: %.1f / %.1f MB = %.2fx (goal <= 1.5); load %s\n",
                peak, theirs.cpu, peak / theirs.cpu, qPrintable(machineLoad()));
    std::printf("  the same above the empty process (ours before the read, KiCad's with pcbnew imported): "
                "%.1f / %.1f MB = %.2fx\n",
                peak - empty, theirs.cpu - theirEmpty.wall, (peak - empty) / (theirs.cpu - theirEmpty.wall));
}

BoardFigures measureBoard(const Board &board, int runs, int edits, bool kicad, bool warmOnly) {
    BoardFigures figures;
    figures.name = board.name;
    CADProject loaded;
    if (!readBoard(board, &loaded))
        return figures;
    int traces = 0, vias = 0, areas = 0, footprintPads = 0;
    for (const ProjectImage &layer : loaded.layers()) {
        traces += int(layer.traces().size());
        vias += int(layer.vias().size());
        areas += int(layer.copperAreas().size());
    }
    for (const ComponentLibrary::ComponentInstance &instance : loaded.componentInstances())
        footprintPads += int(instance.definition_snapshot.footprint.pads.size());
    figures.traces = traces;
    std::printf("%s: %d traces, %d VIA records, %d copper areas, %d footprint pads; %d runs; load %s\n",
                qPrintable(figures.name), traces, vias, areas, footprintPads, runs, qPrintable(machineLoad()));

    // Ours and KiCad's runs interleaved, the one that goes first alternating from one repeat to the next.
    using namespace Electrical;
    std::unique_ptr<KiCadPeer> peer = kicad ? std::make_unique<KiCadPeer>(board.kicadBoard) : nullptr;
    std::vector<double> coldTimes, warmTimes, warmCpu, kicadCold, kicadWarm, kicadWarmCpu;
    CADProject work;
    CADProject rebuilt;
    RebuildStats stats;
    if (warmOnly) {
        rebuilt = Electrical::workerSnapshot(loaded);
        rebuildAll(rebuilt);
    }
    const auto ours = [&] {
        if (!warmOnly) {
            work = Electrical::workerSnapshot(loaded);
            coldTimes.push_back(measureMilliseconds([&] { rebuildAll(work); }));
            if (coldTimes.size() == 1)
                rebuilt = work;
        }
        work = rebuilt;
        const WallAndCpu warm = measureWithCpu([&] { stats = rebuildAll(work); });
        warmTimes.push_back(warm.wall);
        warmCpu.push_back(warm.cpu);
    };
    const auto theirs = [&] {
        if (!peer)
            return;
        const WallAndCpu cold = warmOnly ? WallAndCpu{} : peer->run("cold");
        const WallAndCpu warm = cold.wall >= 0.0 ? peer->run("warm") : WallAndCpu{-1.0, -1.0};
        if (cold.wall >= 0.0 && warm.wall >= 0.0) {
            if (!warmOnly)
                kicadCold.push_back(cold.wall);
            kicadWarm.push_back(warm.wall);
            kicadWarmCpu.push_back(warm.cpu);
        }
    };
    for (int repeat = 0; repeat < runs; ++repeat)
        runInTurn(repeat % 2 == 0, ours, theirs);
    figures.cold = summarizeTimes(coldTimes);
    figures.warm = summarizeTimes(warmTimes);
    figures.warmCpu = summarizeTimes(warmCpu);
    if (!warmOnly)
        printTiming("  cold: rebuildAll, refill included", figures.cold);
    printTiming("  warm: rebuildAll, fills current", figures.warm);
    printTiming("  warm, CPU time", figures.warmCpu);
    std::printf("  %d connections, %d networks\n", stats.connectionCount, stats.networkCount);
    if (peer) {
        if (peer->why().isEmpty()) {
            figures.kicad.cold = summarizeTimes(kicadCold);
            figures.kicad.warm = summarizeTimes(kicadWarm);
            figures.kicad.warmCpu = summarizeTimes(kicadWarmCpu);
            if (!warmOnly)
                printTiming("  KiCad cold: Fill + BuildConnectivity", figures.kicad.cold);
            printTiming("  KiCad warm: BuildConnectivity", figures.kicad.warm);
            printTiming("  KiCad warm, CPU time", figures.kicad.warmCpu);
        } else {
            figures.kicad.why = peer->why();
            std::printf("  KiCad: %s\n", qPrintable(figures.kicad.why));
        }
        peer.reset();
    }
    if (warmOnly)
        return figures;

    // The same on one thread gives the same records and statistics.
    QThreadPool &pool = *workerPool();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    CADProject single;
    RebuildStats singleStats;
    figures.warmOneThread = timeRuns(
        1, [&] { single = rebuilt; }, [&] { singleStats = rebuildAll(single); });
    pool.setMaxThreadCount(threads);
    figures.oneThreadIdentical = single.electricalConnections() == work.electricalConnections() &&
                                 singleStats.connectionCount == stats.connectionCount &&
                                 singleStats.networkCount == stats.networkCount;
    printTiming("  warm on one thread", figures.warmOneThread);
    std::printf("  one thread gives the same records: %s\n", figures.oneThreadIdentical ? "yes" : "NO");
    if (!board.edits)
        return figures;

    // Single-object edits on every copper layer (those with planes included), each followed by the incremental
    // update, planes refilled; an edit it cannot follow is timed with the full rebuild that follows it instead.
    QList<int> editable;
    for (int i = 0; i < rebuilt.layers().size(); ++i) {
        const ProjectImage &layer = rebuilt.layers().at(i);
        if (layer.layerKind() == QLatin1String("CAD") && !layer.traces().isEmpty())
            editable.append(i);
    }
    CADProject edited = rebuilt;
    IncrementalConnectivity engine;
    figures.adopt = timeRuns(
        runs, [] {}, [&] { engine.adopt(edited); });
    printTiming("  reference taken (once per full rebuild)", figures.adopt);
    RandomEdits random(54);
    std::vector<double> times;
    std::map<int, std::vector<double>> byKind;
    for (int serial = 0; serial < edits && !editable.isEmpty(); ++serial) {
        const int layer = editable.at(random.random().bounded(int(editable.size())));
        const RandomEdits::Kind kind = RandomEdits::Kind(serial % RandomEdits::kKinds);
        if (!random.apply(edited, layer, kind, serial))
            continue;
        ++figures.editsTotal;
        engine.markLayerDirty(edited.layers().at(layer).id());
        IncrementalConnectivity::Outcome outcome = IncrementalConnectivity::Outcome::NeedsFullRebuild;
        const double ms = measureMilliseconds([&] {
            outcome = engine.update(edited);
            if (outcome != IncrementalConnectivity::Outcome::Updated) {
                rebuildAll(edited);
                engine.adopt(edited);
            }
        });
        figures.editsIncremental += outcome == IncrementalConnectivity::Outcome::Updated ? 1 : 0;
        times.push_back(ms);
        byKind[int(kind)].push_back(ms);
    }
    static const char *const kindNames[] = {
        "trace drawn", "trace moved", "trace widened", "trace deleted", "pad added",  "pad moved",   "pad deleted",
        "VIA added",   "VIA moved",   "VIA deleted",   "area added",    "area moved", "area deleted"};
    for (const auto &[kind, kindTimes] : byKind) {
        const BenchTiming t = summarizeTimes(kindTimes);
        std::printf("  edit %-16s median %6.2f ms   max %6.2f ms   (%zu edits)\n", kindNames[kind], t.median,
                    *std::max_element(kindTimes.cbegin(), kindTimes.cend()), kindTimes.size());
    }
    if (!times.empty()) {
        figures.editMedian = summarizeTimes(times).median;
        figures.editMax = *std::max_element(times.cbegin(), times.cend());
    }
    std::printf(
        "  edits followed incrementally: %d of %d; every edit (rebuilt ones with their rebuild): median %.2f ms, "
        "max %.2f ms\n",
        figures.editsIncremental, figures.editsTotal, figures.editMedian, figures.editMax);

    return figures;
}

// KiCad's demo boards but video (which video.vlm.xz holds), converted into projects in `folder` (those already there
// are reused), by name.
std::vector<Board> demoBoards(const QString &folder, const QStringList &only) {
    std::vector<Board> boards;
    QStringList found;
    QDirIterator it(QStringLiteral("/usr/share/kicad/demos"), {QStringLiteral("*.kicad_pcb")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    found.sort();
    for (const QString &kicadBoard : std::as_const(found)) {
        const QString name = QFileInfo(kicadBoard).completeBaseName();
        if (name == QLatin1String("video") || (!only.isEmpty() && !only.contains(name)))
            continue;
        const QString project = QDir(folder).filePath(name + QStringLiteral(".vlm"));
        if (!QFileInfo::exists(project) && !convertKiCadBoard(kicadBoard, project)) {
            std::printf("%s: could not be converted; left out\n", qPrintable(name));
            continue;
        }
        boards.push_back(Board{name, project, kicadBoard, false});
    }
    return boards;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    const auto number = [&args](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : fallback;
    };
    const auto text = [&args](const char *name) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    const int runs = number("--runs", 3);
    const int edits = number("--edits", 130);
    const bool kicad = !args.contains(QStringLiteral("--no-kicad"));
    const bool warmOnly = args.contains(QStringLiteral("--warm"));
    if (args.contains(QStringLiteral("--threads")))
        workerPool()->setMaxThreadCount(number("--threads", workerPool()->maxThreadCount()));
    if (args.contains(QStringLiteral("--objects-per-thread")))
        Electrical::setObjectsPerRebuildThread(
            number("--objects-per-thread", int(Electrical::objectsPerRebuildThread())));
    QStringList only;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--only"))
            only.append(args.at(i + 1));
    }
    QString boards = QFileInfo(QStringLiteral(VELMORA_VIDEO_BOARD)).absolutePath();
    if (!text("--boards").isEmpty())
        boards = text("--boards");
    QTemporaryDir convertedDir;
    const QString converted = text("--converted").isEmpty() ? convertedDir.path() : text("--converted");
    QDir().mkpath(converted);

    std::vector<Board> runList = demoBoards(converted, only);
    // KiCad's video4 and video8 come packed beside the projects.
    QTemporaryDir kicadDir;
    for (const char *name : {"video", "video4", "video8"}) {
        const QString board = QString::fromLatin1(name);
        if (!only.isEmpty() && !only.contains(board))
            continue;
        QString kicadBoard = QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb");
        if (board != QLatin1String("video")) {
            kicadBoard = kicadDir.filePath(board + QStringLiteral(".kicad_pcb"));
            if (kicad && !unpackXz(QDir(boards).filePath(board + QStringLiteral(".kicad_pcb.xz")), kicadBoard))
                std::printf("%s.kicad_pcb.xz could not be unpacked\n", name);
        }
        runList.push_back(Board{board, QDir(boards).filePath(board + QStringLiteral(".vlm.xz")), kicadBoard,
                                board != QLatin1String("video8")});
    }

    if (args.contains(QStringLiteral("--memory"))) {
        for (const Board &board : runList)
            measureWarmMemory(board, kicad);
        return 0;
    }

    std::vector<BoardFigures> measured;
    for (const Board &board : runList)
        measured.push_back(measureBoard(board, runs, edits, kicad, warmOnly));
    std::sort(measured.begin(), measured.end(),
              [](const BoardFigures &a, const BoardFigures &b) { return a.traces < b.traces; });

    const auto pair = [](const BenchTiming &t) {
        return QStringLiteral("%1 / %2 ms")
            .arg(t.best, 0, 'f', t.median < 20.0 ? 1 : 0)
            .arg(t.median, 0, 'f', t.median < 20.0 ? 1 : 0);
    };
    const auto ratio = [](double ours, double theirs) {
        return theirs > 0.0 ? QString::number(ours / theirs, 'f', 2) + QStringLiteral("x") : QStringLiteral("-");
    };
    std::printf("\nWarm full rebuild (fills current) against KiCad's BuildConnectivity; CPU: user + system of the "
                "process, medians; load %s\n",
                qPrintable(machineLoad()));
    std::printf("| board | traces | ours warm min / median | KiCad min / median | ratio of medians | ours CPU / KiCad "
                "CPU |\n|---|---|---|---|---|---|\n");
    for (const BoardFigures &f : measured) {
        const bool k = kicad && f.kicad.why.isEmpty();
        std::printf("| %s | %d | %s | %s | %s | %s |\n", qPrintable(f.name), f.traces, qPrintable(pair(f.warm)),
                    k ? qPrintable(pair(f.kicad.warm)) : "-",
                    k ? qPrintable(ratio(f.warm.median, f.kicad.warm.median)) : "-",
                    k ? qPrintable(QStringLiteral("%1 / %2 ms = %3")
                                       .arg(f.warmCpu.median, 0, 'f', 1)
                                       .arg(f.kicad.warmCpu.median, 0, 'f', 1)
                                       .arg(ratio(f.warmCpu.median, f.kicad.warmCpu.median)))
                      : qPrintable(QStringLiteral("%1 ms / -").arg(f.warmCpu.median, 0, 'f', 1)));
    }
    if (!warmOnly) {
        std::printf(
            "\n| board | ours cold min / median | KiCad Fill + BuildConnectivity min / median | ratio of medians | "
            "one edit, median / max |\n|---|---|---|---|---|\n");
        for (const BoardFigures &f : measured) {
            const bool k = kicad && f.kicad.why.isEmpty();
            std::printf(
                "| %s | %s | %s | %s | %s |\n", qPrintable(f.name), qPrintable(pair(f.cold)),
                k ? qPrintable(pair(f.kicad.cold)) : "-",
                k ? qPrintable(ratio(f.cold.median, f.kicad.cold.median)) : "-",
                f.editsTotal > 0
                    ? qPrintable(QStringLiteral("%1 / %2 ms").arg(f.editMedian, 0, 'f', 1).arg(f.editMax, 0, 'f', 1))
                    : "-");
        }
    }
    const auto named = [&measured](const char *name) -> const BoardFigures * {
        for (const BoardFigures &f : measured) {
            if (f.name == QLatin1String(name))
                return &f;
        }
        return nullptr;
    };
    const BoardFigures *one = named("video");
    const BoardFigures *four = named("video4");
    if (one && four) {
        const bool kicadBoth = kicad && one->kicad.why.isEmpty() && four->kicad.why.isEmpty();
        const auto growth = [kicadBoth](const char *what, double ours1, double ours4, double kicad1, double kicad4) {
            if (!(ours1 > 0.0))
                return;
            std::printf("growth of the %s rebuild from video to video4: ours %.2fx", what, ours4 / ours1);
            if (kicadBoth && kicad1 > 0.0)
                std::printf(", KiCad %.2fx", kicad4 / kicad1);
            std::printf("\n");
        };
        std::printf("\n");
        growth("cold", one->cold.median, four->cold.median, one->kicad.cold.median, four->kicad.cold.median);
        growth("warm", one->warm.median, four->warm.median, one->kicad.warm.median, four->kicad.warm.median);
    }
    for (const BoardFigures &f : measured) {
        if (kicad && !f.kicad.why.isEmpty())
            std::printf("KiCad figures of %s: %s\n", qPrintable(f.name), qPrintable(f.kicad.why));
    }
    if (!kicad)
        std::printf("KiCad figures: not asked for (--no-kicad)\n");
    return 0;
}
