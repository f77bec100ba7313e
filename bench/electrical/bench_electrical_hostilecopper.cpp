// Copper a project file from someone else may hold, on the real board (KiCad's "video" demo as a project,
// ../shared/boards): traces and VIAs as large as the limits let them be, a long trace, objects stacked on one spot,
// long thin traces laid over all the others, planes over the whole layer; and copper users draw: a GND pour drawn
// as two overlapping rectangles, a second area over an inner plane, a VIA fence along a ground trace, thermal VIA
// fields in a pad and in an area, BGA-like pad arrays with fan-out VIAs. For each case the file is saved as the
// program saves it and then opened as the program opens it: read, then the whole connectivity rebuild (which names
// copper too crowded to rebuild instead of rebuilding it), then saved again; each step timed, with the connections
// found, the size of the saved file and the peak memory. The unchanged board comes first, with the time of the
// copper check alone. With --unchecked, the rebuild of each drawing as drawn (before it is saved) comes first.
//
// Run by hand: bench_electrical_hostilecopper [--board video.vlm.xz] [--wide 200,5000] [--vias 1720]
//                                             [--points 10000,999999] [--stacked 2000] [--piled 248,2480,24800]
//                                             [--planes 16,255] [--crossing 5000] [--pour 1] [--innerplane 1]
//                                             [--fence 300] [--thermalpad 1000] [--thermalarea 1000] [--bga 4]
//                                             [--unchecked] [--runs N]
// A count of 0 leaves a case out. Each case runs in a child process of its own, so that each peak is its own.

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

// Piles of short traces, each pile on a spot of its own, 248 traces to a pile (30,628 contacts each).
constexpr int kPile = 248;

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

ProjectImage *copperLayer(CADProject &project, const QString &side, int index = 0) {
    for (ProjectImage &layer : project.layers()) {
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER") &&
            layer.gerberLayerSide() == side && (index == 0 || layer.gerberLayerIndex() == index))
            return &layer;
    }
    return nullptr;
}

// A copper area filled by its own rules on net GND, as the area tools and the copper dialog make it.
CopperArea gndArea(const QString &id, const QPoint &from, const QPoint &to) {
    CopperArea area = makeRectangleCopperArea(id, from, to);
    area.ground_plane = true;
    area.explicit_copper_rules = true;
    area.copper_net = QStringLiteral("GND");
    area.ground_clearance_mm = 0.3;
    return area;
}

void appendArea(ProjectImage &layer, const CopperArea &area) {
    QList<CopperArea> areas = layer.copperAreas();
    areas.append(area);
    layer.setCopperAreas(areas);
}

// A GND pour over most of the TOP layer drawn as two overlapping rectangles (left 60 % and right 60 %).
void addTwoRectanglePour(CADProject &project) {
    ProjectImage &layer = *copperLayer(project, QStringLiteral("TOP"));
    const int w = layer.imageWidth();
    const int h = layer.imageHeight();
    appendArea(layer,
               gndArea(QStringLiteral("drawn_pour_left"), QPoint(w / 50, h / 50), QPoint(w * 6 / 10, h * 49 / 50)));
    appendArea(layer, gndArea(QStringLiteral("drawn_pour_right"), QPoint(w * 4 / 10, h / 50),
                              QPoint(w * 49 / 50, h * 49 / 50)));
}

// A second GND area over the middle third of the first inner layer, whose plane covers the whole layer.
void addAreaOverInnerPlane(CADProject &project) {
    ProjectImage &layer = *copperLayer(project, QStringLiteral("INNER"), 1);
    const int w = layer.imageWidth();
    const int h = layer.imageHeight();
    appendArea(layer,
               gndArea(QStringLiteral("drawn_inner_patch"), QPoint(w / 3, h / 10), QPoint(w * 2 / 3, h * 9 / 10)));
}

// VIAs of one physical VIA on every copper layer: a legacy link of VIAs sharing one link id.
void addThroughVia(CADProject &project, const QString &id, const QPointF &millimeters, double copper, double drill) {
    for (ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER"))
            continue;
        const double perMillimeter = objectPixelsPerMillimeter(layer);
        CADVia via;
        via.id = id + QLatin1Char('_') + layer.id();
        via.inter_layer_link_id = id;
        via.center = (millimeters * perMillimeter).toPoint();
        via.copper_diameter_mm = copper;
        via.drill_diameter_mm = drill;
        via.radius_px = copper / 2.0 * perMillimeter;
        QList<CADVia> vias = layer.vias();
        vias.append(via);
        layer.setVias(vias);
    }
}

// A 0.5 mm GND trace along the TOP layer's lower edge, fenced by `count` VIAs (0.6 mm, drill 0.3) 1 mm apart.
void addViaFence(CADProject &project, int count) {
    ProjectImage &layer = *copperLayer(project, QStringLiteral("TOP"));
    const double perMillimeter = objectPixelsPerMillimeter(layer);
    const double y = layer.imageHeight() / perMillimeter - 1.5;
    CADTrace trace;
    trace.id = QStringLiteral("drawn_fence_trace");
    trace.width_mm = 0.5;
    trace.points = {(QPointF(2.0, y) * perMillimeter).toPoint(), (QPointF(2.0 + count, y) * perMillimeter).toPoint()};
    QList<CADTrace> traces = layer.traces();
    traces.append(trace);
    layer.setTraces(traces);
    for (int i = 0; i < count; ++i)
        addThroughVia(project, QStringLiteral("drawn_fence_via_%1").arg(i), QPointF(2.5 + i, y), 0.6, 0.3);
}

// `count` thermal VIAs (0.45 mm, drill 0.25, 0.6 mm pitch) in a square SMD pad on TOP, as the VIA field makes them
// with the pad's contacts permitted; with `inArea`, in a GND area of that size instead.
void addThermalField(CADProject &project, int count, bool inArea) {
    ProjectImage &layer = *copperLayer(project, QStringLiteral("TOP"));
    const double perMillimeter = objectPixelsPerMillimeter(layer);
    const int side = int(std::ceil(std::sqrt(double(count))));
    const double pitch = 0.6;
    const QPointF origin(150.0, 50.0);
    const double size = side * pitch + 0.6;
    const QPoint from = (origin * perMillimeter).toPoint();
    const QPoint to = ((origin + QPointF(size, size)) * perMillimeter).toPoint();
    if (inArea) {
        appendArea(layer, gndArea(QStringLiteral("drawn_thermal_area"), from, to));
    } else {
        CADPad pad;
        pad.id = QStringLiteral("drawn_thermal_pad");
        pad.rect = QRect(from, to);
        pad.width_mm = size;
        pad.height_mm = size;
        pad.status = QStringLiteral("Manual");
        QList<CADPad> pads = layer.pads();
        pads.append(pad);
        layer.setPads(pads);
    }
    for (int i = 0; i < count; ++i)
        addThroughVia(project, QStringLiteral("drawn_thermal_via_%1").arg(i),
                      origin + QPointF(0.6 + (i % side) * pitch, 0.6 + (i / side) * pitch), 0.45, 0.25);
}

// `count` BGA-like arrays on TOP: 35 x 35 pads of 0.4 mm at 0.8 mm pitch, each pad with a short dog-bone trace to
// a fan-out VIA (0.45 mm, drill 0.2) between the balls.
void addBgaArrays(CADProject &project, int count) {
    ProjectImage &layer = *copperLayer(project, QStringLiteral("TOP"));
    const double perMillimeter = objectPixelsPerMillimeter(layer);
    QList<CADPad> pads = layer.pads();
    QList<CADTrace> traces = layer.traces();
    const int balls = 35;
    const double pitch = 0.8;
    for (int b = 0; b < count; ++b) {
        const QPointF origin(20.0 + 35.0 * (b % 8), 20.0 + 35.0 * (b / 8));
        for (int i = 0; i < balls * balls; ++i) {
            const QPointF at = origin + QPointF((i % balls) * pitch, (i / balls) * pitch);
            const QString id = QStringLiteral("drawn_bga_%1_%2").arg(b).arg(i);
            CADPad pad;
            pad.id = id;
            pad.rect = QRectF((at - QPointF(0.2, 0.2)) * perMillimeter, QSizeF(0.4, 0.4) * perMillimeter).toRect();
            pad.width_mm = 0.4;
            pad.height_mm = 0.4;
            pad.shape = QStringLiteral("ROUND");
            pads.append(pad);
            const QPointF via = at + QPointF(pitch / 2, pitch / 2);
            CADTrace trace;
            trace.id = id + QStringLiteral("_fanout");
            trace.width_mm = 0.15;
            trace.points = {(at * perMillimeter).toPoint(), (via * perMillimeter).toPoint()};
            traces.append(trace);
            addThroughVia(project, id + QStringLiteral("_via"), via, 0.45, 0.2);
        }
    }
    ProjectImage &top = *copperLayer(project, QStringLiteral("TOP"));
    top.setPads(pads);
    top.setTraces(traces);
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
int runCase(const QString &board, const QString &kind, int count, int runs, const QString &folder, bool unchecked) {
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
    } else if (kind == QLatin1String("pour")) {
        addTwoRectanglePour(project);
        label = "a GND pour on TOP drawn as two overlapping rectangles";
    } else if (kind == QLatin1String("innerplane")) {
        addAreaOverInnerPlane(project);
        label = "a second GND area over a third of the inner plane";
    } else if (kind == QLatin1String("fence")) {
        addViaFence(project, count);
        label = QStringLiteral("a GND trace fenced by %1 VIAs").arg(count).toUtf8();
    } else if (kind == QLatin1String("thermalpad")) {
        addThermalField(project, count, false);
        label = QStringLiteral("a field of %1 thermal VIAs in one pad").arg(count).toUtf8();
    } else if (kind == QLatin1String("thermalarea")) {
        addThermalField(project, count, true);
        label = QStringLiteral("a field of %1 thermal VIAs in one GND area").arg(count).toUtf8();
    } else if (kind == QLatin1String("bga")) {
        addBgaArrays(project, count);
        label = QStringLiteral("%1 BGA arrays of 35 x 35 balls with fan-out VIAs").arg(count).toUtf8();
    } else {
        addCrossingTraces(*layer, count);
        label = QStringLiteral("%1 thin traces across the layer").arg(count).toUtf8();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("hostile.vlm"));
    if (!writeProjectFile(path, project, &error)) {
        std::printf("%s: the save refuses it: %s\n", label.constData(), qPrintable(error));
        return 0;
    }
    std::printf("%s (file %.1f MB)\n", label.constData(), fileMegabytes(path));
    // What the rebuild of the copper as drawn takes, before and whatever the reader says of it.
    if (unchecked) {
        Electrical::RebuildStats drawnStats;
        CADProject drawn;
        const BenchTiming rebuild = timeRuns(
            runs, [&] { drawn = project; }, [&] { drawnStats = Electrical::rebuildAll(drawn); });
        printTiming("  rebuild as drawn (no read)", rebuild);
        std::printf("  %d connections, %d networks\n", drawnStats.connectionCount, drawnStats.networkCount);
        if (!drawnStats.crowding.isEmpty())
            std::printf("  not rebuilt: %s\n", qPrintable(drawnStats.crowding));
        printMemory("  after the rebuild as drawn");
        drawn = CADProject();
    }
    project = CADProject();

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
        const BenchTiming check = timeRuns(runs, [&] { CopperCrowding::problem(read); });
        printTiming("  of which the copper check", check);
    }
    Electrical::RebuildStats stats;
    CADProject copy;
    const BenchTiming rebuild = timeRuns(
        runs, [&] { copy = read; }, [&] { stats = Electrical::rebuildAll(copy); });
    printTiming("  rebuild", rebuild);
    if (!stats.crowding.isEmpty())
        std::printf("  not rebuilt: %s\n", qPrintable(stats.crowding));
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
        return runCase(args.at(2), args.at(3), args.at(4).toInt(), runs, args.at(5),
                       args.contains(QStringLiteral("--unchecked")));

    QTemporaryDir folder;
    const QString board =
        unpackRealBoard(folder, argument(args, QStringLiteral("--board"), QStringLiteral(VELMORA_VIDEO_BOARD)));
    if (board.isEmpty())
        return 1;
    QList<QPair<QString, int>> cases = {{QStringLiteral("board"), 0}};
    const std::pair<const char *, const char *> kinds[] = {{"wide", "200,5000"},
                                                           {"vias", "1720"},
                                                           {"points", "10000,999999"},
                                                           {"stacked", "2000"},
                                                           {"piled", "248,2480,24800"},
                                                           {"planes", "16,255"},
                                                           {"crossing", "5000"},
                                                           {"pour", "1"},
                                                           {"innerplane", "1"},
                                                           {"fence", "300"},
                                                           {"thermalpad", "1000"},
                                                           {"thermalarea", "1000"},
                                                           {"bga", "4"}};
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
                     QStringLiteral("--runs"), QString::number(runs),
                     args.contains(QStringLiteral("--unchecked")) ? QStringLiteral("--unchecked") : QString()});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
