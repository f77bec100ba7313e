// The whole manufacturing export of the real boards as the export command runs it (mapping with the copper refill
// and the connectivity rebuild, the package in memory, published into a new folder) against KiCad on the same
// boards in the same run, like for like:
// - whole export against KiCad's zone fill + plot of the same 11 Gerber X2 layers + its Excellon file;
// - the part after the refill and the connectivity rebuild (layers, drill, checks, derived layers, encoding,
//   publishing) against KiCad's plot + Excellon alone: the whole export less the refill and less the wait for the
//   connectivity rebuild, which runs beside the layer mapping (the part of it that the mapping covers counts as
//   ours);
// - the peak resident size of a process that reads the board and exports it, against KiCad's process that loads
//   the board and fills, plots and drills it (LoadBoard is outside every time, inside both peaks);
// - growth from video (video.vlm.xz) to video tiled four times (video4.vlm.xz, video4.kicad_pcb.xz).
// Each board is exported in a child process of its own, so that each peak is its own. Where KiCad's Python module
// is not installed (Debian's kicad and kicad-demos, the system python3) only our figures are printed. Medians; on
// a shared machine only the ratios carry.
//
// Run by hand: bench_manufacturing_export [--boards FOLDER] [--runs N] [--no-kicad]

#include "benchsupport.h"
#include "manufacturingdata.h"
#include "manufacturingpackage.h"
#include "packageexport.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Milliseconds of the refill scopes and of the wait for the connectivity rebuild (the part of it that the layer
// mapping beside it does not cover) that the perf log received since `from` (bytes).
double refillMilliseconds(const QString &log, qint64 *from) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(*from))
        return 0.0;
    const QByteArray text = file.readAll();
    *from += text.size();
    double total = 0.0;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() == 3 && (fields.at(1).endsWith(".refill") || fields.at(1).endsWith(".connectivity_wait")))
            total += fields.at(2).toDouble();
    }
    return total;
}

// The child: reads the project and exports it `runs` times as the export command does.
int exportChild(const QString &path, int runs, const QString &out) {
    CADProject project;
    QString error;
    if (!readProjectFile(path, &project, &error)) {
        std::printf("cannot read %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    Gerber::PackageOptions options;
    options.creationTime = QDateTime::currentDateTime();
    options.projectGuid = QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8");
    options.revision = QStringLiteral("1");
    options.checkManufacturerRules = true;
    const QString log = qEnvironmentVariable("VELMORA_PERF_LOG");
    qint64 logOffset = QFileInfo(log).size();
    for (int run = 0; run < runs; ++run) {
        bool ok = true;
        const double whole = measureMilliseconds([&] {
            const std::optional<Gerber::ManufacturingData> data = Gerber::mapProjectToManufacturing(project, 1, &error);
            ManufacturingOutputRecord record;
            const std::optional<Gerber::PackageFiles> files =
                data ? Gerber::buildManufacturingPackage(data->document, data->drill, &record, options, &error)
                     : std::nullopt;
            ok = files && Gerber::publishPackageDirectory(QDir(out).filePath(QStringLiteral("run_%1").arg(run)), *files,
                                                          nullptr, &error);
        });
        if (!ok) {
            std::printf("export failed: %s\n", qPrintable(error));
            return 1;
        }
        const double refill = refillMilliseconds(log, &logOffset);
        std::printf("ours_whole_ms %.1f\nours_after_ms %.1f\n", whole, whole - refill);
        std::fflush(stdout);
    }
    std::printf("ours_peak_mb %.1f\n", statusMegabytes("VmHWM:"));
    return 0;
}

struct BoardFigures {
    double whole = 0, after = 0, peak = 0;               // ours
    double kicadWhole = 0, kicadPlot = 0, kicadPeak = 0; // KiCad: fill + plot + drill, plot + drill, peak
    bool kicad = false;
};

void printRow(const char *what, double ours, double kicad, bool withKiCad, const char *unit, const char *goal) {
    if (withKiCad)
        std::printf("  %-44s ours %9.1f %s   KiCad %9.1f %s   ratio %5.2f  (goal %s)\n", what, ours, unit, kicad, unit,
                    ours / kicad, goal);
    else
        std::printf("  %-44s ours %9.1f %s\n", what, ours, unit);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--child"))
        return exportChild(args.at(2), args.at(3).toInt(), args.at(4));

    const KiCadComparisonOptions options =
        kicadComparisonOptions(args, QFileInfo(QStringLiteral(VELMORA_VIDEO_BOARD)).absolutePath());
    const QString &boards = options.boards;
    const int runs = options.runs;
    const bool withKiCad = options.withKiCad;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    struct Board {
        const char *name;
        QString project;
        QString kicad;
    };
    const QString kicad4 = dir.filePath(QStringLiteral("video4.kicad_pcb"));
    const Board list[] = {
        {"video", QDir(boards).filePath(QStringLiteral("video.vlm.xz")),
         QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb")},
        {"video4", QDir(boards).filePath(QStringLiteral("video4.vlm.xz")), kicad4},
    };
    if (withKiCad && !unpackXz(QDir(boards).filePath(QStringLiteral("video4.kicad_pcb.xz")), kicad4))
        std::printf("video4.kicad_pcb.xz could not be unpacked\n");

    std::vector<BoardFigures> figures;
    for (const Board &board : list) {
        const QString project = dir.filePath(QString::fromLatin1(board.name) + QStringLiteral(".vlm"));
        if (!unpackXz(board.project, project)) {
            std::printf("%s: cannot unpack %s\n", board.name, qPrintable(board.project));
            return 1;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMORA_PERF_LOG"),
                           dir.filePath(QString::fromLatin1(board.name) + QStringLiteral(".perf")));
        const QString out = dir.filePath(QString::fromLatin1(board.name) + QStringLiteral("_out"));
        QDir().mkpath(out);
        QString why;
        const BenchSamples ours =
            runBenchChild(app.applicationFilePath(), {QStringLiteral("--child"), project, QString::number(runs), out},
                          &why, environment);
        if (ours.empty()) {
            std::printf("%s: our export failed: %s\n", board.name, qPrintable(why));
            return 1;
        }
        BoardFigures f;
        f.whole = medianSample(ours, QStringLiteral("ours_whole_ms"));
        f.after = medianSample(ours, QStringLiteral("ours_after_ms"));
        f.peak = medianSample(ours, QStringLiteral("ours_peak_mb"));
        QFile::remove(project);
        if (withKiCad && QFileInfo::exists(board.kicad)) {
            const QString kicadOut = dir.filePath(QString::fromLatin1(board.name) + QStringLiteral("_kicad"));
            QDir().mkpath(kicadOut);
            const BenchSamples kicad = runBenchChild(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(VELMORA_BENCH_DIR "/kicad_plot.py"), board.kicad, kicadOut, QString::number(runs)},
                &why);
            const auto fill = kicad.find(QStringLiteral("kicad_fill_ms"));
            const auto plot = kicad.find(QStringLiteral("kicad_plot_ms"));
            const auto drill = kicad.find(QStringLiteral("kicad_drill_ms"));
            if (fill != kicad.end() && plot != kicad.end() && drill != kicad.end() &&
                fill->second.size() == plot->second.size() && plot->second.size() == drill->second.size()) {
                std::vector<double> whole;
                std::vector<double> plotDrill;
                for (size_t i = 0; i < plot->second.size(); ++i) {
                    whole.push_back(fill->second[i] + plot->second[i] + drill->second[i]);
                    plotDrill.push_back(plot->second[i] + drill->second[i]);
                }
                f.kicadWhole = summarizeTimes(whole).median;
                f.kicadPlot = summarizeTimes(plotDrill).median;
                f.kicadPeak = medianSample(kicad, QStringLiteral("kicad_peak_mb"));
                f.kicad = true;
            } else {
                std::printf("%s: KiCad did not run: %s\n", board.name, qPrintable(why));
            }
        }
        std::printf("%s (%d runs, medians):\n", board.name, runs);
        printRow("whole export / fill + plot + drill", f.whole, f.kicadWhole, f.kicad, "ms", "<= 0.5");
        printRow("after refill and connectivity / plot + drill", f.after, f.kicadPlot, f.kicad, "ms", "<= 1");
        printRow("peak memory of the process", f.peak, f.kicadPeak, f.kicad, "MB", "<= 1.5");
        std::fflush(stdout);
        figures.push_back(f);
    }
    if (!withKiCad)
        std::printf("KiCad: %s; ours only\n", args.contains(QStringLiteral("--no-kicad"))
                                                  ? "not run (--no-kicad)"
                                                  : "not installed (Debian packages kicad and kicad-demos)");
    if (figures.size() == 2) {
        const BoardFigures &one = figures[0];
        const BoardFigures &four = figures[1];
        std::printf("growth video -> video4 (goal <= 4.4):\n");
        std::printf("  whole export   ours %5.2fx", four.whole / one.whole);
        if (one.kicad && four.kicad)
            std::printf("   KiCad %5.2fx", four.kicadWhole / one.kicadWhole);
        std::printf("\n  peak memory    ours %5.2fx", four.peak / one.peak);
        if (one.kicad && four.kicad)
            std::printf("   KiCad %5.2fx", four.kicadPeak / one.kicadPeak);
        std::printf("\n");
    }
    return 0;
}
