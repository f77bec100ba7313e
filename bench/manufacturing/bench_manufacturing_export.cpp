// Times the whole manufacturing export of the real board (KiCad's "video" demo as a project, ../shared/boards) as
// the export command runs it, stage by stage: the mapping (copper refill, connectivity rebuild, Gerber layers, drill
// holes, checks and derived layers), encoding the Gerber layers, encoding the drill files, the whole package in
// memory (Gerber and drill files, job file and report), and publishing it into a new folder (written, read back,
// renamed; no ZIP). Where KiCad's Python module is installed (Debian's kicad and kicad-demos, the system python3),
// it times KiCad plotting the same board's 11 Gerber X2 layers and its Excellon file in the same run.
//
// Run by hand: bench_manufacturing_export [--board video.vlm.xz] [--runs N] [--no-kicad]

#include "benchsupport.h"
#include "excellonwriter.h"
#include "gerberwriter.h"
#include "manufacturingdata.h"
#include "packageexport.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void report(const char *what, const BenchTiming &timing) { printTiming(what, timing, 52); }

// KiCad's own plotting, run by the system python3 with its pcbnew module; empty when KiCad is not installed.
std::pair<std::vector<double>, std::vector<double>> timeKiCad(int runs, const QString &folder) {
    const QString board = QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb");
    const QString script = QStringLiteral(VELMORA_BENCH_DIR "/kicad_plot.py");
    if (!QFileInfo::exists(board) || !QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return {};
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {script, board, folder, QString::number(runs)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return {};
    static const QRegularExpression line(QStringLiteral("^kicad_(gerber|drill)_ms ([0-9.]+)$"),
                                         QRegularExpression::MultilineOption);
    std::vector<double> gerber;
    std::vector<double> drill;
    auto it = line.globalMatch(QString::fromLatin1(python.readAllStandardOutput()));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        (match.captured(1) == QLatin1String("gerber") ? gerber : drill).push_back(match.captured(2).toDouble());
    }
    return {gerber, drill};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString board = QStringLiteral(VELMORA_VIDEO_BOARD);
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--board"))
            board = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("video.vlm"));
    CADProject project;
    QString error;
    if (!dir.isValid() || !unpackXz(board, path) || !readProjectFile(path, &project, &error)) {
        std::printf("cannot read the board %s: %s\n", qPrintable(board), qPrintable(error));
        return 1;
    }

    Gerber::PackageOptions options;
    options.creationTime = QDateTime::currentDateTime();
    options.projectGuid = QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8");
    options.revision = QStringLiteral("1");
    options.checkManufacturerRules = true;

    std::vector<double> mapping, gerber, drill, package, publish, total;
    ManufacturingOutputRecord record;
    for (int run = 0; run < runs; ++run) {
        std::optional<Gerber::ManufacturingData> data;
        mapping.push_back(measureMilliseconds([&] { data = Gerber::mapProjectToManufacturing(project, 1, &error); }));
        if (!data) {
            std::printf("mapping failed: %s\n", qPrintable(error));
            return 1;
        }
        gerber.push_back(measureMilliseconds([&] {
            for (const Gerber::Layer &layer : data->document.layers)
                Gerber::writeGerberX2(data->document, layer, options, &error);
        }));
        drill.push_back(measureMilliseconds([&] {
            for (const Gerber::DrillPlating plating : {Gerber::DrillPlating::Plated, Gerber::DrillPlating::NonPlated})
                Gerber::encodeExcellonDrill(data->drill, plating, options, &error);
        }));
        std::optional<Gerber::PackageFiles> files;
        package.push_back(measureMilliseconds(
            [&] { files = Gerber::buildManufacturingPackage(data->document, data->drill, &record, options, &error); }));
        if (!files) {
            std::printf("package failed: %s\n", qPrintable(error));
            return 1;
        }
        const QString destination = dir.filePath(QStringLiteral("out_%1").arg(run));
        publish.push_back(measureMilliseconds([&] {
            if (!Gerber::publishPackageDirectory(destination, *files, nullptr, &error))
                std::printf("publish failed: %s\n", qPrintable(error));
        }));
        total.push_back(mapping.back() + package.back() + publish.back());
    }
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(dir.filePath(QStringLiteral("out_0"))).entryInfoList(QDir::Files))
        bytes += file.size();
    std::printf("video board: %d Gerber, %d drill files, %lld bytes, %d runs\n", record.gerberFileCount,
                record.drillFileCount, bytes, runs);
    report("mapping (refill, connectivity, layers, drill, checks)", summarizeTimes(mapping));
    report("  Gerber layers encoded", summarizeTimes(gerber));
    report("  drill files encoded", summarizeTimes(drill));
    report("package in memory (Gerber, drill, job, report)", summarizeTimes(package));
    report("published into a new folder (write, read back)", summarizeTimes(publish));
    report("whole export (mapping + package + folder)", summarizeTimes(total));

    if (args.contains(QStringLiteral("--no-kicad")))
        return 0;
    QTemporaryDir kicadOut;
    const auto [kicadGerber, kicadDrill] = timeKiCad(runs, kicadOut.path());
    if (kicadGerber.empty() || kicadDrill.empty()) {
        std::printf("KiCad plotting: not installed (Debian packages kicad and kicad-demos)\n");
        return 0;
    }
    const BenchTiming kg = summarizeTimes(kicadGerber);
    const BenchTiming kd = summarizeTimes(kicadDrill);
    report("KiCad 6: 11 Gerber X2 layers plotted", kg);
    report("KiCad 6: Excellon written", kd);
    std::vector<double> kicadBoth;
    for (size_t i = 0; i < kicadGerber.size() && i < kicadDrill.size(); ++i)
        kicadBoth.push_back(kicadGerber[i] + kicadDrill[i]);
    std::vector<double> ours;
    for (size_t i = 0; i < gerber.size(); ++i)
        ours.push_back(gerber[i] + drill[i]);
    const BenchTiming k = summarizeTimes(kicadBoth);
    const BenchTiming o = summarizeTimes(ours);
    std::printf("Gerber + drill stages against KiCad (median): %.1f ms / %.1f ms = %.2f\n", o.median, k.median,
                o.median / k.median);
    return 0;
}
