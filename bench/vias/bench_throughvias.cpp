// Through VIAs on the real board: a VIA-tool click (the placement alone, and through the editor with the passage
// check and its undo step), the passage check of every through VIA, and one through-VIA array.
//
// Run by hand: bench_vias_throughvias [--board video.vlm.xz] [--clicks N] [--array N]

#include "benchsupport.h"
#include "cadlayereditor.h"
#include "passageclearance.h"
#include "projectfile.h"
#include "throughviamodel.h"
#include "throughviaplacement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Reads the value that follows `name` in the argument list. A missing name, or a name that comes
// last, gives `fallback`; text that is no number reads as 0 and is raised to 1. Callers can rely
// on at least 1, which keeps the lists of click times below from being empty.
int intArgument(const QStringList &args, const QString &name, int fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : fallback;
}

// Works on its own copy, so the caller's samples keep their order. With an even number of values
// it takes the upper of the two middle ones: for 30 samples that is index 15, the 16th smallest.
double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int clicks = intArgument(args, QStringLiteral("--clicks"), 30);
    const int arrayCount = intArgument(args, QStringLiteral("--array"), 10000);
    QString boardPath = QStringLiteral(VELMORA_VIDEO_BOARD);
    const qsizetype boardAt = args.indexOf(QStringLiteral("--board"));
    if (boardAt >= 0 && boardAt + 1 < args.size())
        boardPath = args.at(boardAt + 1);

    // The folder and the unpacked project in it are removed when `dir` goes out of scope, so it
    // has to stay alive until the project has been read.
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
    // Stays -1 until a synchronized TOP copper layer turns up; should several match, the last one
    // is used.
    int top = -1;
    int vias = 0, traces = 0, throughLinks = 0;
    for (int i = 0; i < project.layers().size(); ++i) {
        const ProjectImage &layer = project.layers().at(i);
        vias += int(layer.vias().size());
        traces += int(layer.traces().size());
        if (ViaStack::isSynchronizedCopperLayer(layer) && layer.gerberLayerSide() == QLatin1String("TOP"))
            top = i;
    }
    for (const ViaLinking::Link &link : project.viaLinks())
        throughLinks += link.through_stack ? 1 : 0;
    std::printf("board: %s, %d VIAs, %d traces, %d through VIAs, %d placed footprints\n",
                qPrintable(QFileInfo(boardPath).fileName()), vias, traces, throughLinks,
                int(project.componentInstances().size()));
    if (top < 0) {
        std::printf("no synchronized TOP copper layer\n");
        return 1;
    }
    const ProjectImage &topLayer = project.layers().at(top);
    // The fixed seed gives the same click positions on every run with the same board and count, so
    // figures from two runs can be compared. The points are spread over the whole image, so some
    // clicks may land where no VIA can go.
    QRandomGenerator random(29);
    QList<QPointF> points;
    for (int i = 0; i < clicks; ++i)
        points.append(
            QPointF(random.bounded(double(topLayer.imageWidth())), random.bounded(double(topLayer.imageHeight()))));

    // The placement alone: one click read against the whole copper stack.
    std::vector<double> placement;
    int created = 0;
    for (const QPointF &point : std::as_const(points)) {
        QElapsedTimer timer;
        timer.start();
        // The returned change is only inspected, not put into the project, so each click is read
        // against the same board. The sizes and the last value match those of the editor clicks
        // below, which makes the two medians comparable.
        const ViaStack::ThroughViaChange change =
            ViaStack::placeThroughVia(project.layers(), project.viaLinks(), topLayer.id(), point, 0.6, 0.3, 10.0);
        placement.push_back(timer.nsecsElapsed() / 1e6);
        // A click counts as a new through VIA only if it was handled, carries no error and has
        // changed layers to show for it.
        created += change.handled && change.error.isEmpty() && !change.after.layers.isEmpty() ? 1 : 0;
    }
    std::printf("placeThroughVia: median %.2f ms, max %.2f ms (%d of %d clicks made a new through VIA)\n",
                median(placement), *std::max_element(placement.begin(), placement.end()), created, clicks);

    // Through the editor: placement, passage check of the inner layers, undo step; each taken back again.
    CADLayerEditor editor;
    // The editor is given pointers into `project`, so the project must outlive it; being declared
    // earlier, it is destroyed later.
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setPatterns(&project.patterns());
    editor.setComponentInstances(&project.componentInstances());
    editor.setThroughViaPlacement(true);
    editor.setActiveLayer(&project.layers()[top]);
    editor.setTool(PCBDrawingToolVia);
    editor.setViaCopperDiameter(0.6);
    editor.setViaDrillDiameter(0.3);
    std::vector<double> clicked;
    int placed = 0, refused = 0;
    for (const QPointF &point : std::as_const(points)) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = editor.placeVia(point, 10.0);
        // The sample is taken before the undo, which therefore stays out of the time. Taking back
        // each placed VIA lets the next click meet the original board instead of one that fills
        // up.
        clicked.push_back(timer.nsecsElapsed() / 1e6);
        placed += ok ? 1 : 0;
        refused += ok ? 0 : 1;
        if (ok)
            editor.undo();
    }
    std::printf("editor click with passage check: median %.1f ms, max %.1f ms (%d placed, %d refused)\n",
                median(clicked), *std::max_element(clicked.begin(), clicked.end()), placed, refused);

    // Every through VIA's passages against the copper of the inner layers: the geometry once, then one check per
    // through VIA.
    QElapsedTimer timer;
    timer.start();
    QList<ProjectImage> inner;
    for (const ProjectImage &layer : project.layers()) {
        if (ViaStack::isSynchronizedCopperLayer(layer) && layer.gerberLayerSide() == QLatin1String("INNER"))
            inner.append(layer);
    }
    const QList<ViaStack::CopperShape> geometry = ViaStack::layerCopperGeometry(inner, &project.componentInstances());
    // The timer has been running since before the inner layers were collected, so this figure
    // includes copying them into the list.
    const double geometryMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    int conflicts = 0;
    for (const ViaLinking::Link &link : project.viaLinks()) {
        if (!link.through_stack)
            continue;
        // A change made by hand around the existing link lets the passage check run on a VIA that
        // is already there, without placing anything.
        ViaStack::ThroughViaChange change;
        change.handled = true;
        change.recordLink(link, link);
        // Adds the number of entries returned, so one VIA with several conflicts counts several
        // times.
        conflicts += int(ViaStack::checkPassageClearance(project.layers(), change, geometry).size());
    }
    std::printf("passage check of all %d through VIAs: geometry %.0f ms (%d shapes), checks %.0f ms (%d lines)\n",
                throughLinks, geometryMs, int(geometry.size()), timer.nsecsElapsed() / 1e6, conflicts);

    // A through-VIA array of many elements on a grid of 0.3 mm pitch, clear of the board's VIAs, made from the first
    // through VIA of TOP.
    const ProjectImage &topNow = project.layers().at(top);
    QString source;
    for (const CADVia &via : topNow.vias()) {
        if (ViaStack::findThroughViaLink(project.viaLinks(), topNow, via.id)) {
            source = via.id;
            break;
        }
    }
    QList<CADVia> elements;
    PatternTools::Pattern pattern;
    pattern.id = QStringLiteral("pattern_bench");
    pattern.type = PatternTools::PatternType::Rectangular;
    pattern.source_layer_id = topNow.id();
    pattern.source_object_id = source;
    // The smallest square that holds the array: 10000 elements give 100, 10 elements give 4.
    const int side = int(std::ceil(std::sqrt(double(arrayCount))));
    pattern.target_layer_ids = {topNow.id()};
    // Grid points clear of every VIA of the board (all its layers share one pixel frame).
    QSet<quint64> occupied;
    // Packs a 10-pixel cell into one key, the x index in the upper 32 bits and the y index in the
    // lower: (2004, 1506) falls in cell (200, 150).
    const auto cell = [](double x, double y) {
        return (quint64(quint32(int(x / 10.0))) << 32) | quint32(int(y / 10.0));
    };
    for (const ProjectImage &layer : project.layers()) {
        for (const CADVia &via : layer.vias()) {
            const QPointF c = ViaStack::viaCentre(via);
            // Marks the VIA's cell and its eight neighbours, so a grid point that passes is more
            // than 10 pixels away in x or y. A VIA in cell (200, 150) blocks the point (2000,
            // 1500) but not (2030, 1500) in cell (203, 150).
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy)
                    occupied.insert(cell(c.x() + 10.0 * dx, c.y() + 10.0 * dy));
            }
        }
    }
    // Walks rows of 2 * side points, 30 pixels apart: with side 100, i = 199 is at (7970, 1500)
    // and i = 200 starts the next row at (2000, 1530). The limit on `i` ends the search when too
    // few points are free.
    for (int i = 0; elements.size() < arrayCount && i < 40 * arrayCount; ++i) {
        const QPointF centre(2000.0 + 30.0 * (i % (2 * side)), 1500.0 + 30.0 * (i / (2 * side)));
        if (occupied.contains(cell(centre.x(), centre.y())))
            continue;
        CADVia via;
        // Numbered by the elements accepted so far, not by `i`, so skipped grid points leave no
        // gaps in the ids.
        via.id = QStringLiteral("bench_element_%1").arg(elements.size());
        via.precise_image_center = centre;
        via.center = centre.toPoint();
        elements.append(via);
        pattern.generated_objects.append({topNow.id(), via.id});
    }
    pattern.columns = side;
    pattern.rows = side;
    timer.restart();
    const bool arrayDone = editor.applyViaPatternTransaction(elements, pattern, &error);
    // The temporary string behind `qPrintable` lives until the end of this statement, so the text
    // must be printed here and not kept in a pointer.
    std::printf("through-VIA array of %d elements: %.0f ms, %s\n", arrayCount, timer.nsecsElapsed() / 1e6,
                arrayDone ? "applied" : qPrintable(QStringLiteral("refused: ") + error.left(200)));
    // Only an applied array has a step of its own to take back.
    if (arrayDone) {
        timer.restart();
        editor.undo();
        std::printf("its undo: %.0f ms\n", timer.nsecsElapsed() / 1e6);
    }
    return 0;
}
