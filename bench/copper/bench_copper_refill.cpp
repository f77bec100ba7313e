// Times the copper refill on the real board (KiCad's "video" demo as a project, ../shared/boards): a forced
// refill of all its copper areas, a refill with nothing changed, and a refill after one new VIA. Where
// KiCad's Python module is installed (Debian's kicad and kicad-demos, the system python3), it times KiCad's
// own zone filler on the same board in the same run, so that the two can be compared on one machine.
//
// Run by hand: bench_copper_refill [--board video.vlm.xz] [--runs N] [--no-kicad]

#include "benchsupport.h"
#include "copperrefill.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

// KiCad's own filler, run by the system python3 with its pcbnew module; empty when KiCad is not installed.
std::vector<double> timeKiCad(int runs) {
    const QString board = QStringLiteral("/usr/share/kicad/demos/video/video.kicad_pcb");
    if (!QFileInfo::exists(board) || !QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return {};
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VELMORA_KICAD_SCRIPT), board, QString::number(runs)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::printf("KiCad zone filler not run: %s\n", python.readAllStandardError().trimmed().constData());
        return {};
    }
    std::vector<double> times;
    static const QRegularExpression line(QStringLiteral("^kicad_zone_fill_ms ([0-9.]+)$"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(python.readAllStandardOutput()));
    while (it.hasNext())
        times.push_back(it.next().captured(1).toDouble());
    return times;
}

// A through VIA with a contact on every copper layer, added at a layer point in millimetres.
void addThroughVia(CADProject &project, const QPointF &millimeters) {
    QList<ViaLinking::Link> links = project.viaLinks();
    ViaLinking::Link link = links.first();
    link.id = QStringLiteral("via_physical_bench");
    link.members.clear();
    QList<ProjectImage> &layers = project.layers();
    for (ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD") ||
            layer.synchronizationGroupId() != link.synchronization_group_id)
            continue;
        if (!std::any_of(link.through_stack->layers.cbegin(), link.through_stack->layers.cend(),
                         [&](const ThroughViaStackLayer &r) { return r.layer_id == layer.id(); }))
            continue;
        CADVia via;
        via.id = QStringLiteral("via_bench_") + layer.id();
        via.inter_layer_link_id = link.id;
        via.precise_image_center = layer.mapMillimetersToPixel(millimeters);
        via.center = via.precise_image_center->toPoint();
        via.radius_px = 0.4445 / layer.millimetersPerPixel();
        QList<CADVia> vias = layer.vias();
        vias.append(via);
        layer.setVias(vias);
        link.members.append({layer.id(), via.id});
        if (layer.id() == link.master_layer_id)
            link.master_via_id = via.id;
    }
    links.append(link);
    project.setViaLinks(links);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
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
    CADProject project;
    QString error;
    if (!readProjectFile(projectPath, &project, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    int areas = 0, outline = 0;
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            ++areas;
            outline += int(area.outline.size());
        }
    }
    std::printf("board: %s, %d copper areas (%d outline points), %d VIA links, %d placed footprints\n",
                qPrintable(QFileInfo(boardPath).fileName()), areas, outline, int(project.viaLinks().size()),
                int(project.componentInstances().size()));

    QList<ProjectImage> layers;
    QString problems;
    const BenchTiming forced = timeRuns(
        runs, [&] { layers = project.layers(); },
        [&] { problems = refillCopperAreas(layers, project.viaLinks(), &project.componentInstances(), true); });
    std::printf("forced refill of all copper areas: best %.0f ms, median %.0f ms%s\n", forced.best, forced.median,
                problems.isEmpty() ? "" : qPrintable(QStringLiteral(" (problems: ") + problems + ")"));

    const QList<ProjectImage> filled = layers;
    const BenchTiming unchanged = timeRuns(
        runs, [&] { layers = filled; },
        [&] { refillCopperAreas(layers, project.viaLinks(), &project.componentInstances(), false); });
    std::printf("refill with nothing changed: best %.1f ms, median %.1f ms\n", unchanged.best, unchanged.median);

    // One new VIA in the small +5V island of In2: only the planes it reaches are filled again.
    CADProject edited = project;
    edited.layers() = filled;
    addThroughVia(edited, QPointF(270.0, 20.0));
    const BenchTiming incremental = timeRuns(
        runs, [&] { layers = edited.layers(); },
        [&] { refillCopperAreas(layers, edited.viaLinks(), &edited.componentInstances(), false); });
    std::printf("refill after one new VIA: best %.1f ms, median %.1f ms\n", incremental.best, incremental.median);

    // One new VIA in the middle of the largest plane: every plane of the group it passes is reached and follows the
    // edit from its last fill.
    const CopperArea *largest = nullptr;
    const ProjectImage *largestLayer = nullptr;
    for (const ProjectImage &layer : filled) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (area.ground_plane && (!largest || area.outline.size() > largest->outline.size())) {
                largest = &area;
                largestLayer = &layer;
            }
        }
    }
    if (largest && !edited.viaLinks().isEmpty()) {
        CADProject inPlane = project;
        inPlane.layers() = filled;
        const QPointF centre = largestLayer->pixelToMillimeterTransform().map(
            QRectF(CopperArea::outlinePolygon(*largest).boundingRect()).center());
        addThroughVia(inPlane, centre);
        const BenchTiming reached = timeRuns(
            runs, [&] { layers = inPlane.layers(); },
            [&] { refillCopperAreas(layers, inPlane.viaLinks(), &inPlane.componentInstances(), false); });
        std::printf("refill after one new VIA inside the largest plane: best %.1f ms, median %.1f ms\n", reached.best,
                    reached.median);
    }

    if (args.contains(QStringLiteral("--no-kicad")))
        return 0;
    const std::vector<double> kicad = timeKiCad(runs);
    if (kicad.empty()) {
        std::printf("KiCad's zone filler: not installed (Debian packages kicad and kicad-demos)\n");
        return 0;
    }
    const BenchTiming k = summarizeTimes(kicad);
    std::printf("KiCad 6 ZONE_FILLER on the same board: best %.0f ms, median %.0f ms\n", k.best, k.median);
    std::printf("ratio KiCad / forced refill (medians): %.2f\n", k.median / forced.median);
    return 0;
}
