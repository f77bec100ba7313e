// Connectivity on the real boards against KiCad, like with like, in one run: KiCad's "video" demo as a project
// (video.vlm.xz) and the same board tiled four times (video4.vlm.xz), and where KiCad's Python module is
// installed (Debian's kicad, and kicad-demos for video.kicad_pcb; the system python3) the same boards in KiCad:
// - cold: a freshly read project, rebuildAll with the copper refill, against ZONE_FILLER.Fill + BuildConnectivity
//   on a freshly loaded board (LoadBoard outside the time);
// - warm: rebuildAll with the fills current, against BuildConnectivity alone;
// - edit: what following one edit of every kind on every copper layer costs: the incremental update with the
//   planes refilled, or, where it cannot follow, the full rebuild after it;
// - growth: cold and warm on video4 over the same on video, for both.
// Cold and warm run interleaved with KiCad's, the one that goes first alternating from one repeat to the next;
// min and median of each. On a shared machine only the ratios carry.
//
// Run by hand: bench_electrical_realboard [--runs N] [--edits N] [--no-kicad] [--boards FOLDER]

#include "benchsupport.h"
#include "electricalrebuild.h"
#include "incrementalconnectivity.h"
#include "inputsignature.h"
#include "projectfile.h"
#include "randomedits.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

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

    // Milliseconds of one run ("cold" or "warm"), or a negative number once KiCad has failed (why() says why).
    double run(const char *what) {
        if (!why_.isEmpty())
            return -1.0;
        python_.write(QByteArray(what) + '\n');
        const QByteArray expected = QByteArray("kicad_") + what + "_ms ";
        while (!python_.canReadLine()) {
            if (!python_.waitForReadyRead(1800000)) {
                why_ = QString::fromUtf8(python_.readAllStandardError().trimmed());
                if (why_.isEmpty())
                    why_ = QStringLiteral("KiCad's python module did not run");
                return -1.0;
            }
        }
        const QByteArray line = python_.readLine().trimmed();
        bool ok = false;
        const double ms = line.startsWith(expected) ? line.mid(expected.size()).toDouble(&ok) : 0.0;
        if (!ok) {
            why_ = QStringLiteral("unexpected answer from KiCad's script: ") + QString::fromUtf8(line);
            return -1.0;
        }
        return ms;
    }
    const QString &why() const { return why_; }

private:
    QProcess python_;
    QString why_;
};

struct KiCadTimes {
    BenchTiming cold;
    BenchTiming warm;
    QString why; // why there are none
};

struct BoardFigures {
    QString name;
    BenchTiming cold;
    BenchTiming warm;
    BenchTiming warmOneThread;
    bool oneThreadIdentical = false;
    BenchTiming adopt;
    double editMedian = 0.0;
    double editMax = 0.0;
    int editsIncremental = 0;
    int editsTotal = 0;
    KiCadTimes kicad;
};

BoardFigures measureBoard(const QString &packed, const QString &kicadBoard, int runs, int edits, bool kicad) {
    BoardFigures figures;
    figures.name = QFileInfo(packed).completeBaseName().section(QLatin1Char('.'), 0, 0);
    QTemporaryDir dir;
    const QString path = unpackRealBoard(dir, packed);
    CADProject loaded;
    QString error;
    if (path.isEmpty() || !readProjectFile(path, &loaded, &error)) {
        std::printf("%s: cannot read (%s)\n", qPrintable(packed), qPrintable(error));
        return figures;
    }
    int traces = 0, vias = 0, areas = 0, footprintPads = 0;
    for (const ProjectImage &layer : loaded.layers()) {
        traces += int(layer.traces().size());
        vias += int(layer.vias().size());
        areas += int(layer.copperAreas().size());
    }
    for (const ComponentLibrary::ComponentInstance &instance : loaded.componentInstances())
        footprintPads += int(instance.definition_snapshot.footprint.pads.size());
    std::printf("%s: %d traces, %d VIA records, %d copper areas, %d footprint pads; %d runs\n",
                qPrintable(figures.name), traces, vias, areas, footprintPads, runs);

    // Ours and KiCad's runs interleaved, the one that goes first alternating from one repeat to the next.
    using namespace Electrical;
    std::unique_ptr<KiCadPeer> peer = kicad ? std::make_unique<KiCadPeer>(kicadBoard) : nullptr;
    std::vector<double> coldTimes, warmTimes, kicadCold, kicadWarm;
    CADProject work;
    CADProject rebuilt;
    RebuildStats stats;
    const auto ours = [&] {
        work = Electrical::workerSnapshot(loaded);
        coldTimes.push_back(measureMilliseconds([&] { rebuildAll(work); }));
        if (coldTimes.size() == 1)
            rebuilt = work;
        work = rebuilt;
        warmTimes.push_back(measureMilliseconds([&] { stats = rebuildAll(work); }));
    };
    const auto theirs = [&] {
        if (!peer)
            return;
        const double cold = peer->run("cold");
        const double warm = cold >= 0.0 ? peer->run("warm") : -1.0;
        if (cold >= 0.0 && warm >= 0.0) {
            kicadCold.push_back(cold);
            kicadWarm.push_back(warm);
        }
    };
    for (int repeat = 0; repeat < runs; ++repeat)
        runInTurn(repeat % 2 == 0, ours, theirs);
    figures.cold = summarizeTimes(coldTimes);
    figures.warm = summarizeTimes(warmTimes);
    printTiming("  cold: rebuildAll, refill included", figures.cold);
    printTiming("  warm: rebuildAll, fills current", figures.warm);
    std::printf("  %d connections, %d networks\n", stats.connectionCount, stats.networkCount);
    if (peer) {
        if (peer->why().isEmpty()) {
            figures.kicad.cold = summarizeTimes(kicadCold);
            figures.kicad.warm = summarizeTimes(kicadWarm);
            printTiming("  KiCad cold: Fill + BuildConnectivity", figures.kicad.cold);
            printTiming("  KiCad warm: BuildConnectivity", figures.kicad.warm);
        } else {
            figures.kicad.why = peer->why();
            std::printf("  KiCad: %s\n", qPrintable(figures.kicad.why));
        }
        peer.reset();
    }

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

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    const auto number = [&args](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : fallback;
    };
    const int runs = number("--runs", 3);
    const int edits = number("--edits", 130);
    const bool kicad = !args.contains(QStringLiteral("--no-kicad"));
    QString boards = QFileInfo(QStringLiteral(VELMORA_VIDEO_BOARD)).absolutePath();
    const qsizetype boardsAt = args.indexOf(QStringLiteral("--boards"));
    if (boardsAt >= 0 && boardsAt + 1 < args.size())
        boards = args.at(boardsAt + 1);

    // KiCad's video4 comes packed beside the projects.
    QTemporaryDir kicadDir;
    const QString video4Board = kicadDir.filePath(QStringLiteral("video4.kicad_pcb"));
    if (kicad && !unpackXz(QDir(boards).filePath(QStringLiteral("video4.kicad_pcb.xz")), video4Board))
        std::printf("video4.kicad_pcb.xz could not be unpacked\n");

    const BoardFigures one =
        measureBoard(QDir(boards).filePath(QStringLiteral("video.vlm.xz")),
                     QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb"), runs, edits, kicad);
    const BoardFigures four =
        measureBoard(QDir(boards).filePath(QStringLiteral("video4.vlm.xz")), video4Board, runs, edits, kicad);

    std::printf("\n| board | ours cold min / median | KiCad Fill + BuildConnectivity min / median | ratio of medians | "
                "ours warm min / median | KiCad BuildConnectivity min / median | ratio of medians | one edit, median / "
                "max |\n|---|---|---|---|---|---|---|---|\n");
    const auto pair = [](const BenchTiming &t) {
        return QStringLiteral("%1 / %2 ms").arg(t.best, 0, 'f', 0).arg(t.median, 0, 'f', 0);
    };
    for (const BoardFigures *f : {&one, &four}) {
        const bool k = kicad && f->kicad.why.isEmpty();
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %.1f / %.1f ms |\n", qPrintable(f->name),
                    qPrintable(pair(f->cold)), k ? qPrintable(pair(f->kicad.cold)) : "-",
                    k ? qPrintable(QString::number(f->cold.median / f->kicad.cold.median, 'f', 2) + "x") : "-",
                    qPrintable(pair(f->warm)), k ? qPrintable(pair(f->kicad.warm)) : "-",
                    k ? qPrintable(QString::number(f->warm.median / f->kicad.warm.median, 'f', 2) + "x") : "-",
                    f->editMedian, f->editMax);
    }
    const bool kicadBoth = kicad && one.kicad.why.isEmpty() && four.kicad.why.isEmpty();
    const auto growth = [kicadBoth](const char *what, double ours1, double ours4, double kicad1, double kicad4) {
        if (!(ours1 > 0.0))
            return;
        std::printf("growth of the %s rebuild from video to video4: ours %.2fx", what, ours4 / ours1);
        if (kicadBoth && kicad1 > 0.0)
            std::printf(", KiCad %.2fx", kicad4 / kicad1);
        std::printf("\n");
    };
    std::printf("\n");
    growth("cold", one.cold.median, four.cold.median, one.kicad.cold.median, four.kicad.cold.median);
    growth("warm", one.warm.median, four.warm.median, one.kicad.warm.median, four.kicad.warm.median);
    if (!kicad || !one.kicad.why.isEmpty())
        std::printf("KiCad figures: %s\n", kicad ? qPrintable(one.kicad.why) : "not asked for (--no-kicad)");
    return 0;
}
