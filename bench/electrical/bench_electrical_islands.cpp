// What splitting the copper of a real board's planes into islands costs, with each island's contact geometry: the
// step the incremental update repeats for every plane whose copper an edit changed. The board's planes are filled
// once (rebuildAll), then every CAD layer's areas are split anew, one area after another on this thread, and the
// same again with the islands before lending their edge indexes (as after an edit). Min and median of the runs.
//
// Run by hand: bench_electrical_islands [--runs N] [path of video.vlm.xz, video4.vlm.xz or video8.vlm.xz]

#include "benchsupport.h"
#include "copperislands.h"
#include "detectorscans.h"
#include "electricalrebuild.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace Electrical;

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments();
    args.removeFirst();
    int runs = 5;
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    if (runsAt >= 0 && runsAt + 1 < args.size()) {
        runs = std::max(1, args.at(runsAt + 1).toInt());
        args.remove(runsAt, 2);
    }
    const QString packed = args.isEmpty() ? QStringLiteral(VELMORA_VIDEO8_BOARD) : args.first();
    QTemporaryDir dir;
    const QString path = packed.endsWith(QLatin1String(".xz")) ? unpackRealBoard(dir, packed) : packed;
    CADProject project;
    QString error;
    if (path.isEmpty() || !readProjectFile(path, &project, &error)) {
        std::fprintf(stderr, "%s did not open: %s\n", qPrintable(packed), qPrintable(error));
        return 1;
    }
    rebuildAll(project);
    QList<QList<CopperArea>> layers;
    qsizetype islands = 0;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.copperAreas().isEmpty())
            continue;
        layers.append(layer.copperAreas());
        const std::shared_ptr<const LayerIslands> split = splitLayerIslands(layer.copperAreas(), false);
        for (const LayerIslands::Area &area : split->byArea)
            islands += area.islands.size();
    }
    std::printf("%s: %lld layers with areas, %lld islands (load %s)\n", qPrintable(packed),
                static_cast<long long>(layers.size()), static_cast<long long>(islands), qPrintable(machineLoad()));
    const auto splitAll = [&](const std::vector<std::shared_ptr<const LayerIslands>> *before) {
        std::vector<std::shared_ptr<const LayerIslands>> made;
        for (qsizetype i = 0; i < layers.size(); ++i) {
            const std::shared_ptr<LayerIslands> result = unsplitLayerIslands(layers.at(i));
            for (qsizetype a = 0; a < layers.at(i).size(); ++a)
                splitAreaIslands(*result, a, before ? &(*before)[size_t(i)]->byArea[size_t(a)] : nullptr);
            made.push_back(result);
        }
        return made;
    };
    const std::vector<std::shared_ptr<const LayerIslands>> reference = splitAll(nullptr);
    printTiming("every plane split anew", timeRuns(runs, [&] { splitAll(nullptr); }));
    printTiming("every plane split, the islands before lending", timeRuns(runs, [&] { splitAll(&reference); }));
    return 0;
}
