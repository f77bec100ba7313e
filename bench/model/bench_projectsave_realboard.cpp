// Saving the real boards (KiCad's "video" demo as a project, video.vlm.xz, and the same board tiled four times,
// video4.vlm.xz) against KiCad's SaveBoard of the same boards in the same run, like for like: the project read (or
// the board loaded) outside the time, then saved several times. Each side runs in a process of its own and reports
// its peak resident size and the peak above the loaded board while saving. The saved file must be byte-identical
// to the one opened. Where KiCad's Python module is not installed (Debian's kicad and kicad-demos, the system
// python3) only our figures are printed. Medians; on a shared machine only the ratios carry.
//
// Run by hand: bench_model_projectsave_realboard [--boards FOLDER] [--runs N] [--no-kicad]

#include "benchsupport.h"
#include "cadproject.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

QByteArray digest(const QString &path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// The child: reads the project, then saves it `runs` times beside it.
int saveChild(const QString &path, int runs) {
    CADProject project;
    QString error;
    if (!readProjectFile(path, &project, &error)) {
        std::printf("cannot read %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    const double peak = statusMegabytes("VmHWM:");
    const double loaded = statusMegabytes("VmRSS:");
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    const QString saved = path + QStringLiteral(".saved");
    for (int run = 0; run < runs; ++run) {
        bool ok = false;
        const double ms = measureMilliseconds([&] { ok = writeProjectFile(saved, project, &error); });
        if (!ok) {
            std::printf("save failed: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("ours_save_ms %.1f\n", ms);
        std::fflush(stdout);
    }
    const double saving = statusMegabytes("VmHWM:");
    std::printf("ours_peak_mb %.1f\nours_save_peak_mb %.1f\n", std::max(peak, saving), saving - loaded);
    if (digest(saved) != digest(path)) {
        std::printf("the saved file differs from the file opened\n");
        return 1;
    }
    return 0;
}

void printRow(const char *what, double ours, double kicad, bool withKiCad, const char *unit) {
    if (withKiCad)
        std::printf("  %-36s ours %9.1f %s   KiCad %9.1f %s   ratio %5.2f\n", what, ours, unit, kicad, unit,
                    ours / kicad);
    else
        std::printf("  %-36s ours %9.1f %s\n", what, ours, unit);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--child"))
        return saveChild(args.at(2), args.at(3).toInt());

    const KiCadComparisonOptions options =
        kicadComparisonOptions(args, QFileInfo(QStringLiteral(VELMORA_VIDEO_BOARD)).absolutePath());
    const QString &boards = options.boards;
    const int runs = options.runs;
    const bool withKiCad = options.withKiCad;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString kicad4 = dir.filePath(QStringLiteral("video4.kicad_pcb"));
    if (withKiCad && !unpackXz(QDir(boards).filePath(QStringLiteral("video4.kicad_pcb.xz")), kicad4))
        std::printf("video4.kicad_pcb.xz could not be unpacked\n");
    struct Board {
        const char *name;
        QString kicad;
    };
    const Board list[] = {{"video", QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb")},
                          {"video4", kicad4}};
    std::vector<double> oursSave, kicadSave;
    for (const Board &board : list) {
        const QString project = dir.filePath(QString::fromLatin1(board.name) + QStringLiteral(".vlm"));
        if (!unpackXz(QDir(boards).filePath(QString::fromLatin1(board.name) + QStringLiteral(".vlm.xz")), project)) {
            std::printf("%s: cannot unpack the project\n", board.name);
            return 1;
        }
        QString why;
        const BenchSamples ours =
            runBenchChild(app.applicationFilePath(), {QStringLiteral("--child"), project, QString::number(runs)}, &why);
        if (ours.empty()) {
            std::printf("%s: our save failed: %s\n", board.name, qPrintable(why));
            return 1;
        }
        QFile::remove(project);
        QFile::remove(project + QStringLiteral(".saved"));
        BenchSamples kicad;
        if (withKiCad && QFileInfo::exists(board.kicad)) {
            kicad = runBenchChild(QStringLiteral("/usr/bin/python3"),
                                  {QStringLiteral(VELMORA_BENCH_DIR "/kicad_save.py"), board.kicad,
                                   dir.filePath(QStringLiteral("saved.kicad_pcb")), QString::number(runs)},
                                  &why);
            if (kicad.empty())
                std::printf("%s: KiCad did not run: %s\n", board.name, qPrintable(why));
        }
        const bool both = !kicad.empty();
        std::printf("%s (%d runs, medians; saved bytes identical to the file opened):\n", board.name, runs);
        printRow("save / SaveBoard", medianSample(ours, QStringLiteral("ours_save_ms")),
                 medianSample(kicad, QStringLiteral("kicad_save_ms")), both, "ms");
        printRow("peak memory of the process", medianSample(ours, QStringLiteral("ours_peak_mb")),
                 medianSample(kicad, QStringLiteral("kicad_peak_mb")), both, "MB");
        printRow("peak above the loaded board, saving", medianSample(ours, QStringLiteral("ours_save_peak_mb")),
                 medianSample(kicad, QStringLiteral("kicad_save_peak_mb")), both, "MB");
        std::fflush(stdout);
        oursSave.push_back(medianSample(ours, QStringLiteral("ours_save_ms")));
        kicadSave.push_back(both ? medianSample(kicad, QStringLiteral("kicad_save_ms")) : 0.0);
    }
    if (!withKiCad)
        std::printf("KiCad: %s; ours only\n", args.contains(QStringLiteral("--no-kicad"))
                                                  ? "not run (--no-kicad)"
                                                  : "not installed (Debian packages kicad and kicad-demos)");
    std::printf("growth of the save video -> video4: ours %5.2fx", oursSave[1] / oursSave[0]);
    if (kicadSave[0] > 0 && kicadSave[1] > 0)
        std::printf("   KiCad %5.2fx", kicadSave[1] / kicadSave[0]);
    std::printf("\n");
    return 0;
}
