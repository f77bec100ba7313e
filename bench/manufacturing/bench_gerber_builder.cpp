// Times the CAD-to-Gerber builder on the real board (KiCad's "video" demo as a project, ../shared/boards): the
// whole build, and apart its three large steps on copies of the project (the forced copper refill, the connectivity
// rebuild, the mapping and net naming after them), then writing every layer as a Gerber X2 file.
//
// Run by hand: bench_gerber_builder [--board video.vlm.xz] [--runs N] [--out folder]
// With --out the Gerber files of the last run are written into the folder (to look at them with gerbv).

#include "benchsupport.h"
#include "builderfixtures.h"
#include "copperrefill.h"
#include "electricalrebuild.h"
#include "gerberbuilder.h"
#include "gerberwriter.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString board = QStringLiteral(VELMORA_VIDEO_BOARD);
    QString out;
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--board"))
            board = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--out"))
            out = args.at(i + 1);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("video.vlm"));
    CADProject project;
    QString error;
    if (!dir.isValid() || !unpackXz(board, path) || !readProjectFile(path, &project, &error)) {
        std::printf("cannot read the board %s: %s\n", qPrintable(board), qPrintable(error));
        return 1;
    }
    const std::optional<Gerber::CoordinateContext> context = BuilderFixtures::mappingContext(project, 1767346200000);
    if (!context) {
        std::printf("the board has no usable Board Outline\n");
        return 1;
    }

    std::optional<Gerber::MappedDocument> mapped;
    printTiming("whole build", timeRuns(runs, [&] { mapped = Gerber::buildGerberDocument(project, *context, &error); }));
    if (!mapped) {
        std::printf("the build failed: %s\n", qPrintable(error));
        return 1;
    }

    CADProject refilled = project;
    printTiming("  forced copper refill", timeRuns(runs, [&] {
               refilled = project;
               refillCopperAreas(refilled.layers(), refilled.viaLinks(), &refilled.componentInstances(), true);
           }));
    CADProject connected = refilled;
    printTiming("  connectivity rebuild", timeRuns(runs, [&] {
               connected = refilled;
               Electrical::rebuildAll(connected);
           }));
    // With the copy already refilled and connected, the builder's own refill finds every area current and the
    // rebuild changes nothing: what remains is the mapping and the net names.
    printTiming("  build of a refilled, connected copy",
           timeRuns(runs, [&] { Gerber::buildGerberDocument(connected, *context, &error); }));

    Gerber::PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    QList<Gerber::EncodedGerberFile> files;
    printTiming("write every layer", timeRuns(runs, [&] {
               files.clear();
               for (const Gerber::Layer &layer : mapped->document.layers)
                   files.append(Gerber::writeGerberX2(mapped->document, layer, options, &error));
           }));

    const Gerber::MappingStatistics &s = mapped->statistics;
    std::printf(
        "\nlayers %d, trace draws %d, pad flashes %d, VIA flashes %d, copper areas %d, footprint pad flashes %d, "
        "unfinished traces skipped %d, notes %lld\n",
        s.mappedLayerCount, s.traceDrawCount, s.padFlashCount, s.viaFlashCount, s.copperAreaCount,
        s.footprintPadFlashCount, s.skippedUnfinishedTraceCount, qlonglong(mapped->notes.size()));
    for (const Gerber::EncodedGerberFile &file : std::as_const(files)) {
        std::printf("%-28s %9lld bytes %s\n", qPrintable(file.fileName), qlonglong(file.content.size()),
                    file.ok ? "" : "NOT WRITTEN");
        if (!out.isEmpty() && file.ok) {
            QDir().mkpath(out);
            QFile written(QDir(out).filePath(file.fileName));
            if (written.open(QIODevice::WriteOnly))
                written.write(file.content);
        }
    }
    return 0;
}
