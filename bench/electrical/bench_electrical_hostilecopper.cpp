// Copper a project file from someone else may hold, on the real board (KiCad's "video" demo as a project,
// ../shared/boards): traces and VIAs as large as the limits let them be, a long trace, objects stacked on one spot,
// long thin traces laid over all the others. For each case the file is saved as the program saves it and then
// opened as the program opens it: read (which refuses copper no board has, naming the object), then the whole
// connectivity rebuild, then saved again; each step timed, with the connections found, the size of the saved file
// and the peak memory. The unchanged board comes first, with the time of the copper check alone.
//
// Run by hand: bench_electrical_hostilecopper [--board video.vlm.xz] [--wide 200,5000] [--vias 1720]
//                                             [--points 10000,999999] [--stacked 2000] [--piled 248,2480,24800]
//                                             [--planes 16,255]
//                                             [--crossing 5000] [--runs N]
// Each case runs in a child process of its own, so that each peak is its own.

#include "benchsupport.h"
#include "boardlimits.h"
#include "copperarea.h"
#include "coppercrowding.h"
#include "electricalrebuild.h"
#include "layerextent.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

QString argument(const QStringList &args, const QString &name, const QString &fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

QList<int> counts(const QString &text) {
    QList<int> result;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.append(part.toInt());
    return result;
}

ProjectImage *topCopper(CADProject &project) {
    for (ProjectImage &layer : project.layers()) {
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER") &&
            layer.gerberLayerSide() == QLatin1String("TOP"))
            return &layer;
    }
    return nullptr;
}

// The widest a trace or VIA may be on the layer: its picture, and no more than a board can be.
double widestMillimeters(const ProjectImage &layer) {
    return 0.999 * std::min(layerExtentMillimeters(layer), kLargestCopperFeatureMillimeters);
}

QPoint spread(const ProjectImage &layer, int i) {
    return QPoint(int((i * 7919LL) % std::max(1, layer.imageWidth())),
                  int((i * 104729LL) % std::max(1, layer.imageHeight())));
}

// One trace that zigzags over the whole picture in rows, `points` points long.
void addLongTrace(ProjectImage &layer, int points) {
    CADTrace trace;
    trace.id = QStringLiteral("hostile_long_trace");
    trace.width_mm = 0.2;
    const int rows = std::max(1, int(std::sqrt(double(points))));
    const int perRow = (points + rows - 1) / rows;
    const double dx = double(layer.imageWidth()) / perRow;
    const double dy = double(layer.imageHeight()) / rows;
    for (int i = 0; i < points; ++i) {
        const int row = i / perRow;
        const int column = row % 2 == 0 ? i % perRow : perRow - 1 - i % perRow;
        trace.points.append(QPoint(int(column * dx), int(row * dy + dy / 2)));
    }
    QList<CADTrace> traces = layer.traces();
    traces.append(trace);
    layer.setTraces(traces);
}

// `count` short traces, each as wide as the limits allow, spread over the picture.
void addWideTraces(ProjectImage &layer, int count) {
    QList<CADTrace> traces = layer.traces();
    for (int i = 0; i < count; ++i) {
        CADTrace trace;
        trace.id = QStringLiteral("hostile_wide_trace_%1").arg(i);
        trace.width_mm = widestMillimeters(layer);
        const QPoint at = spread(layer, i);
        trace.points = {at, at + QPoint(100, 0)};
        traces.append(trace);
    }
    layer.setTraces(traces);
}

// `count` VIAs whose copper is as large as the limits allow, spread over the picture.
void addLargeVias(ProjectImage &layer, int count) {
    QList<CADVia> vias = layer.vias();
    const double diameter = widestMillimeters(layer);
    for (int i = 0; i < count; ++i) {
        CADVia via;
        via.id = QStringLiteral("hostile_via_%1").arg(i);
        via.center = spread(layer, i);
        via.copper_diameter_mm = diameter;
        via.drill_diameter_mm = 0.4;
        via.radius_px = diameter / 2.0 * objectPixelsPerMillimeter(layer);
        vias.append(via);
    }
    layer.setVias(vias);
}

// `count` small VIAs on one spot.
void addStackedVias(ProjectImage &layer, int count) {
    QList<CADVia> vias = layer.vias();
    for (int i = 0; i < count; ++i) {
        CADVia via;
        via.id = QStringLiteral("hostile_stacked_via_%1").arg(i);
        via.center = QPoint(layer.imageWidth() / 2, layer.imageHeight() / 2);
        via.radius_px = 30.0;
        vias.append(via);
    }
    layer.setVias(vias);
}

// Piles of short traces, each pile on a spot of its own, as many traces to a pile as the copper check takes.
constexpr int kPile = CopperCrowding::kMaximumTouchedObjects - 8;

void addPiledTraces(ProjectImage &layer, int count) {
    QList<CADTrace> traces = layer.traces();
    for (int i = 0; i < count; ++i) {
        CADTrace trace;
        trace.id = QStringLiteral("hostile_piled_trace_%1").arg(i);
        trace.width_mm = 0.2;
        const QPoint at = spread(layer, i / kPile + 1);
        trace.points = {at, at + QPoint(20, 0)};
        traces.append(trace);
    }
    layer.setTraces(traces);
}

// `count` copper planes over the whole layer, each filled by its own rules (a GND plane with explicit rules).
void addPlanes(ProjectImage &layer, int count) {
    QList<CopperArea> areas = layer.copperAreas();
    for (int i = 0; i < count; ++i) {
        CopperArea area = makeRectangleCopperArea(QStringLiteral("hostile_plane_%1").arg(i), QPoint(i, i),
                                                  QPoint(layer.imageWidth() - 1 - i, layer.imageHeight() - 1 - i));
        area.ground_plane = true;
        area.explicit_copper_rules = true;
        area.copper_net = QStringLiteral("GND");
        areas.append(area);
    }
    layer.setCopperAreas(areas);
}

// `count` thin traces across the picture, side by side: each one's box lies over nearly all the others.
void addCrossingTraces(ProjectImage &layer, int count) {
    QList<CADTrace> traces = layer.traces();
    for (int i = 0; i < count; ++i) {
        CADTrace trace;
        trace.id = QStringLiteral("hostile_crossing_trace_%1").arg(i);
        trace.width_mm = 0.1;
        const int x = 50 * i % std::max(1, layer.imageWidth() / 2);
        trace.points = {QPoint(x, 0), QPoint(x + layer.imageWidth() / 2, layer.imageHeight() - 1)};
        traces.append(trace);
    }
    layer.setTraces(traces);
}

double fileMegabytes(const QString &path) {
    return QFileInfo(path).size() / 1048576.0;
}

// In the child: reads the board, adds the copper, saves it, then opens it as the program does and saves it again.
int runCase(const QString &board, const QString &kind, int count, int runs, const QString &folder) {
    CADProject project;
    QString error;
    if (!readProjectFile(board, &project, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ProjectImage *layer = topCopper(project);
    if (!layer)
        return 1;
    QByteArray label;
    if (kind == QLatin1String("board")) {
        label = "the board as it is";
    } else if (kind == QLatin1String("long")) {
        addLongTrace(*layer, count);
        label = QStringLiteral("one trace of %1 points").arg(count).toUtf8();
    } else if (kind == QLatin1String("wide")) {
        addWideTraces(*layer, count);
        label = QStringLiteral("%1 traces %2 mm wide").arg(count).arg(widestMillimeters(*layer), 0, 'f', 0).toUtf8();
    } else if (kind == QLatin1String("vias")) {
        addLargeVias(*layer, count);
        label = QStringLiteral("%1 VIAs %2 mm across").arg(count).arg(widestMillimeters(*layer), 0, 'f', 0).toUtf8();
    } else if (kind == QLatin1String("piled")) {
        addPiledTraces(*layer, count);
        label = QStringLiteral("%1 traces in piles of %2").arg(count).arg(kPile).toUtf8();
    } else if (kind == QLatin1String("planes")) {
        addPlanes(*layer, count);
        label = QStringLiteral("%1 copper planes over the whole layer").arg(count).toUtf8();
    } else if (kind == QLatin1String("stacked")) {
        addStackedVias(*layer, count);
        label = QStringLiteral("%1 VIAs on one spot").arg(count).toUtf8();
    } else {
        addCrossingTraces(*layer, count);
        label = QStringLiteral("%1 thin traces across the layer").arg(count).toUtf8();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("hostile.vlm"));
    if (!writeProjectFile(path, project, &error)) {
        std::printf("%s: the save refuses it: %s\n", label.constData(), qPrintable(error));
        return 0;
    }
    project = CADProject();
    std::printf("%s (file %.1f MB)\n", label.constData(), fileMegabytes(path));

    CADProject read;
    bool opened = true;
    const BenchTiming reading = timeRuns(runs, [&] {
        read = CADProject();
        opened = readProjectFile(path, &read, &error);
    });
    printTiming("  read", reading);
    if (!opened) {
        std::printf("  refused: %s\n", qPrintable(error));
        printMemory("  after the refusal");
        return 0;
    }
    if (kind == QLatin1String("board")) {
        const BenchTiming check = timeRuns(runs, [&] { CopperCrowding::problem(read, QFileInfo(path).size()); });
        printTiming("  of which the copper check", check);
    }
    Electrical::RebuildStats stats;
    CADProject copy;
    const BenchTiming rebuild = timeRuns(
        runs, [&] { copy = read; }, [&] { stats = Electrical::rebuildAll(copy); });
    printTiming("  rebuild", rebuild);
    const QString saved = QDir(folder).filePath(QStringLiteral("saved.vlm"));
    const BenchTiming saving = timeRuns(runs, [&] { writeProjectFile(saved, copy, &error); });
    printTiming("  save", saving);
    std::printf("  %d connections, %d networks; saved %.1f MB from %.1f MB\n", stats.connectionCount,
                stats.networkCount, fileMegabytes(saved), fileMegabytes(path));
    printMemory("  after the save");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int runs = std::max(1, argument(args, QStringLiteral("--runs"), QStringLiteral("1")).toInt());
    if (args.size() >= 6 && args.at(1) == QLatin1String("--one"))
        return runCase(args.at(2), args.at(3), args.at(4).toInt(), runs, args.at(5));

    QTemporaryDir folder;
    const QString board =
        unpackRealBoard(folder, argument(args, QStringLiteral("--board"), QStringLiteral(VELMORA_VIDEO_BOARD)));
    if (board.isEmpty())
        return 1;
    QList<QPair<QString, int>> cases = {{QStringLiteral("board"), 0}};
    const std::pair<const char *, const char *> kinds[] = {
        {"wide", "200,5000"},        {"vias", "1720"},     {"points", "10000,999999"}, {"stacked", "2000"},
        {"piled", "248,2480,24800"}, {"planes", "16,255"}, {"crossing", "5000"}};
    for (const auto &[name, fallback] : kinds) {
        const QString kind =
            QLatin1String(name) == QLatin1String("points") ? QStringLiteral("long") : QString::fromLatin1(name);
        for (const int count :
             counts(argument(args, QStringLiteral("--") + QLatin1String(name), QLatin1String(fallback))))
            if (count > 0)
                cases.append({kind, count});
    }
    for (const auto &[kind, count] : cases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--one"), board, kind, QString::number(count), folder.path(),
                     QStringLiteral("--runs"), QString::number(runs)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
