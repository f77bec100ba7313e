// Times the connectivity rebuild on the real board (KiCad's "video" demo as a project, ../shared/boards): the
// copper refill and each of the seven detectors apart, the whole rebuild, the electrical audit, and what a
// commit and an audit request cost the GUI thread. Where KiCad's Python module is installed (Debian's kicad and
// kicad-demos, the system python3), it times KiCad's own LoadBoard and BuildConnectivity on the same board in the
// same run, so that the two can be compared on one machine.
//
// Run by hand: bench_electrical_realboard [--board video.vlm.xz] [--runs N] [--no-kicad]

#include "benchsupport.h"
#include "copperislands.h"
#include "copperrefill.h"
#include "electricalaudit.h"
#include "electricalrebuild.h"
#include "inputsignature.h"
#include "projectfile.h"
#include "rebuildpass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// KiCad's LoadBoard + BuildConnectivity, run by the system python3; empty when KiCad is not installed.
std::vector<double> timeKiCad(int runs, QString *why) {
    const QString board = QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb");
    if (!QFileInfo::exists(board) || !QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) {
        *why = QStringLiteral("not installed (Debian packages kicad and kicad-demos)");
        return {};
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VELMORA_KICAD_SCRIPT), board, QString::number(runs)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        *why = QString::fromUtf8(python.readAllStandardError().trimmed());
        return {};
    }
    std::vector<double> times;
    static const QRegularExpression line(QStringLiteral("^kicad_connectivity_ms ([0-9.]+)$"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(python.readAllStandardOutput()));
    while (it.hasNext())
        times.push_back(it.next().captured(1).toDouble());
    return times;
}

void print(const char *what, const BenchTiming &t) {
    std::printf("  %-34s best %9.1f ms   median %9.1f ms\n", what, t.best, t.median);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    int runs = 5;
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    if (runsAt >= 0 && runsAt + 1 < args.size())
        runs = std::max(1, args.at(runsAt + 1).toInt());
    QString boardPath = QStringLiteral(VELMORA_VIDEO_BOARD);
    const qsizetype boardAt = args.indexOf(QStringLiteral("--board"));
    if (boardAt >= 0 && boardAt + 1 < args.size())
        boardPath = args.at(boardAt + 1);

    QTemporaryDir dir;
    const QString projectPath = dir.filePath(QStringLiteral("video.vlm"));
    if (!unpackXz(boardPath, projectPath)) {
        std::printf("cannot unpack %s (is xz installed?)\n", qPrintable(boardPath));
        return 1;
    }
    CADProject loaded;
    QString error;
    if (!readProjectFile(projectPath, &loaded, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    int traces = 0, vias = 0, areas = 0, footprintPads = 0;
    for (const ProjectImage &layer : loaded.layers()) {
        traces += int(layer.traces().size());
        vias += int(layer.vias().size());
        areas += int(layer.copperAreas().size());
    }
    for (const ComponentLibrary::ComponentInstance &instance : loaded.componentInstances())
        footprintPads += int(instance.definition_snapshot.footprint.pads.size());
    std::printf("board: %s, %d traces, %d VIA records, %d copper areas, %d footprint pads, %d runs\n",
                qPrintable(QFileInfo(boardPath).fileName()), traces, vias, areas, footprintPads, runs);

    // The refill as the first rebuild after opening does it, then every detector on the refilled copper.
    CADProject work;
    const BenchTiming refill = timeRuns(
        runs, [&] { work = loaded; },
        [&] { refillCopperAreas(work.layers(), work.viaLinks(), &work.componentInstances(), false); });
    const CADProject filled = work;

    using namespace Electrical;
    // The seven detectors as a rebuild runs them on the refilled board: one pass that splits each copper area
    // once (in the first detector that needs it) and names the networks once, at the end.
    struct Step {
        const char *name;
        std::function<void(CADProject &, RebuildPass &)> run;
        std::vector<double> times;
    };
    std::vector<Step> steps = {
        {"TRACE_VIA", [](CADProject &p, RebuildPass &pass) { detectTraceVia(p, -1.0, &pass); }, {}},
        {"TRACE_PAD", [](CADProject &p, RebuildPass &pass) { detectTracePad(p, -1.0, &pass); }, {}},
        {"TRACE_TRACE", [](CADProject &p, RebuildPass &pass) { detectTraceTrace(p, -1.0, &pass); }, {}},
        {"TRACE_COPPER_AREA (splits islands)",
         [](CADProject &p, RebuildPass &pass) { detectTraceCopperArea(p, -1.0, &pass); },
         {}},
        {"area contacts", [](CADProject &p, RebuildPass &pass) { detectAreaContacts(p, -1.0, &pass); }, {}},
        {"TRACE_COMPONENT_PAD", [](CADProject &p, RebuildPass &pass) { detectTraceComponentPad(p, -1.0, &pass); }, {}},
        {"VIA_COMPONENT_PAD", [](CADProject &p, RebuildPass &pass) { detectViaComponentPad(p, &pass); }, {}},
        {"network names",
         [](CADProject &p, RebuildPass &pass) { p.setElectricalConnections(pass.connections.finish()); },
         {}},
    };
    std::vector<double> sums;
    for (int i = 0; i < runs; ++i) {
        work = filled;
        RebuildPass pass(work.electricalConnections());
        double sum = 0.0;
        for (Step &step : steps) {
            QElapsedTimer timer;
            timer.start();
            step.run(work, pass);
            step.times.push_back(double(timer.nsecsElapsed()) / 1e6);
            sum += step.times.back();
        }
        sums.push_back(sum);
    }
    int islandCount = 0;
    for (const ProjectImage &layer : filled.layers()) {
        for (const CopperArea &area : layer.copperAreas())
            islandCount += int(splitCopperIslands(area).size());
    }
    std::printf("rebuild steps on the opened board (%d copper islands):\n", islandCount);
    print("copper refill", refill);
    for (const Step &step : steps)
        print(step.name, summarizeTimes(step.times));
    const BenchTiming detectors = summarizeTimes(sums);
    print("the seven detectors, names included", detectors);

    RebuildStats stats;
    const BenchTiming full = timeRuns(
        runs, [&] { work = loaded; }, [&] { stats = rebuildAll(work); });
    print("rebuildAll (refill included)", full);
    const CADProject rebuilt = work;
    const BenchTiming again = timeRuns(
        runs, [&] { work = rebuilt; }, [&] { stats = rebuildAll(work); });
    print("rebuildAll again, nothing changed", again);
    std::printf("  %d connections, %d networks; changed on the second run: %s\n", stats.connectionCount,
                stats.networkCount, stats.changed ? "yes" : "no");

    ElectricalConnectivityAuditReport report;
    const BenchTiming audit = timeRuns(
        runs, [] {}, [&] { report = runAudit(rebuilt, -1.0); });
    print("runAudit", audit);

    // The GUI thread's share: the uncached signatures, and what a commit and an audit request cost with the
    // parts of an unchanged board reused.
    std::printf("GUI thread:\n");
    print("inputSignature, uncached", timeRuns(
                                          runs, [] {}, [&] { inputSignature(rebuilt); }));
    print("inputFingerprint, uncached", timeRuns(
                                            runs, [] {}, [&] { inputFingerprint(rebuilt); }));
    InputSignatureCache cache;
    cache.signature(rebuilt);
    cache.fingerprint(rebuilt);
    print("audit request signature, reused", timeRuns(
                                                 runs, [] {}, [&] { cache.signature(rebuilt); }));
    CADProject edited = rebuilt;
    qsizetype traceLayer = 0;
    while (traceLayer + 1 < edited.layers().size() && edited.layers().at(traceLayer).traces().isEmpty())
        ++traceLayer;
    const BenchTiming commit = timeRuns(
        runs,
        [&] {
            // One trace moved by a pixel, as a drag commits it.
            QList<CADTrace> list = edited.layers().at(traceLayer).traces();
            list[0].points[0] += QPoint(1, 0);
            edited.layers()[traceLayer].setTraces(list);
        },
        [&] { cache.fingerprint(edited); });
    print("commit fingerprint after one edit", commit);
    const BenchTiming copy = timeRuns(
        runs, [] {}, [&] { CADProject snapshot = workerSnapshot(edited); });
    print("commit snapshot copy", copy);

    if (args.contains(QStringLiteral("--no-kicad")))
        return 0;
    QString why;
    const std::vector<double> kicad = timeKiCad(runs, &why);
    if (kicad.empty()) {
        std::printf("KiCad LoadBoard + BuildConnectivity: %s\n", qPrintable(why));
        return 0;
    }
    const BenchTiming k = summarizeTimes(kicad);
    std::printf("KiCad LoadBoard + BuildConnectivity on the same board: best %.0f ms, median %.0f ms\n", k.best,
                k.median);
    std::printf("ratio seven detectors / KiCad (medians): %.2f\n", detectors.median / k.median);
    std::printf("ratio rebuildAll (refill included) / KiCad (medians): %.2f\n", full.median / k.median);
    return 0;
}
