// Copper a project file from someone else may hold, on the real board (KiCad's "video" demo as a project,
// ../shared/boards): one long trace, and traces as wide as the layer's whole picture (the widest a project file
// may give). For each: the time to read the file that holds it, the time of the whole connectivity rebuild, the
// connections found and the peak memory. A rebuild whose cost follows the pairs of objects grows with the points of
// the long trace times the objects of its layer, and with every wide trace times every object; one bounded by a
// spatial index grows with the points and with the contacts only.
//
// Run by hand: bench_electrical_hostilecopper [--board video.vlm.xz] [--points 10000,100000] [--wide 20,200]
//                                             [--runs N]
// Each case runs in a child process of its own, so that each peak is its own.

#include "benchsupport.h"
#include "electricalrebuild.h"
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

// `count` short traces, each (just under) as wide as the diagonal of the layer's picture, spread over it.
void addWideTraces(ProjectImage &layer, int count) {
    const double millimetersPerPixel = layer.millimetersPerPixel() > 0.0 ? layer.millimetersPerPixel() : 0.1;
    const double width =
        0.999 * std::hypot(double(layer.imageWidth()), double(layer.imageHeight())) * millimetersPerPixel;
    QList<CADTrace> traces = layer.traces();
    for (int i = 0; i < count; ++i) {
        CADTrace trace;
        trace.id = QStringLiteral("hostile_wide_trace_%1").arg(i);
        trace.width_mm = width;
        const int x = int((i * 7919LL) % std::max(1, layer.imageWidth()));
        const int y = int((i * 104729LL) % std::max(1, layer.imageHeight()));
        trace.points = {QPoint(x, y), QPoint(x + 100, y)};
        traces.append(trace);
    }
    layer.setTraces(traces);
}

// In the child: reads the board, adds the copper, saves it, then times reading it back and rebuilding.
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
    if (kind == QLatin1String("long"))
        addLongTrace(*layer, count);
    else
        addWideTraces(*layer, count);
    const QString path = QDir(folder).filePath(QStringLiteral("hostile.vlm"));
    if (!writeProjectFile(path, project, &error)) {
        std::fprintf(stderr, "save refused: %s\n", qPrintable(error));
        return 1;
    }
    project = CADProject();

    CADProject read;
    const BenchTiming reading = timeRuns(runs, [&] {
        read = CADProject();
        if (!readProjectFile(path, &read, &error))
            std::fprintf(stderr, "read refused: %s\n", qPrintable(error));
    });
    Electrical::RebuildStats stats;
    CADProject copy;
    const BenchTiming rebuild = timeRuns(
        runs, [&] { copy = read; }, [&] { stats = Electrical::rebuildAll(copy); });
    const QByteArray label = (kind == QLatin1String("long") ? QStringLiteral("one trace of %1 points")
                                                            : QStringLiteral("%1 traces as wide as the layer"))
                                 .arg(count)
                                 .toUtf8();
    std::printf("%s (file %.1f MB)\n", label.constData(), QFileInfo(path).size() / 1048576.0);
    printTiming("  read", reading);
    printTiming("  rebuild", rebuild);
    std::printf("  %d connections, %d networks, %d TRACE_TRACE\n", stats.connectionCount, stats.networkCount,
                stats.traceTrace.connections);
    printMemory("  after the rebuild");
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
    const QList<QPair<QString, int>> cases = [&] {
        QList<QPair<QString, int>> list;
        for (const int points : counts(argument(args, QStringLiteral("--points"), QStringLiteral("10000,100000"))))
            list.append({QStringLiteral("long"), points});
        for (const int wide : counts(argument(args, QStringLiteral("--wide"), QStringLiteral("20,200"))))
            list.append({QStringLiteral("wide"), wide});
        return list;
    }();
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
