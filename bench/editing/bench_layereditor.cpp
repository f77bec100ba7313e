// The layer editor on one large layer: 20,000 traces, 5,000 VIAs and 2,000 pads (the generated board of the
// electrical tests, one layer). Reports the time of one hit test through the spatial index and as the plain
// scan, the index rebuild after an edit, and the heap memory of the layer and of 100 undo steps of
// single-trace edits.

#include "cadlayereditor.h"
#include "generatedboard.h"
#include "hittesting.h"
#include "literalhittests.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Bytes in use on the heap, large blocks (which malloc maps separately) included.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Lists the editor gives up are freed on the worker pool after the event that let them go: both readings of the
// heap wait until that is done, so that the difference holds the undo steps alone.
std::size_t settledHeapInUse() {
    QCoreApplication::sendPostedEvents();
    workerPool()->waitForDone();
    return heapInUse();
}

double megabytes(std::size_t bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

// Microseconds per call over the points, best of the rounds.
double microsecondsPerCall(const QList<QPointF> &points, const std::function<void(const QPointF &)> &call,
                           int rounds = 3) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const QPointF &p : points)
            call(p);
        best = std::min(best, double(timer.nsecsElapsed()) / 1e3 / double(points.size()));
    }
    return best;
}

ProjectImage largeLayer() {
    fixtures::BoardRecipe recipe;
    recipe.layers = 1;
    recipe.vias = 5000;
    recipe.pads = 2000;
    recipe.traceSegments = 62000; // about three segments a trace: comfortably above 20,000 traces
    recipe.sizePx = 8000.0;
    ProjectImage layer = fixtures::generateBoard(recipe).layers().first();
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    QList<CADTrace> traces = layer.traces();
    traces.resize(std::min<qsizetype>(traces.size(), 20000));
    layer.setTraces(traces);
    return layer;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int literalPoints = 20;
    const qsizetype at = args.indexOf(QStringLiteral("--literal-points"));
    if (at >= 0 && at + 1 < args.size())
        literalPoints = std::max(1, args.at(at + 1).toInt());

    const std::size_t heapBefore = heapInUse();
    CADProject project;
    project.layers().append(largeLayer());
    const std::size_t layerBytes = heapInUse() - heapBefore;
    ProjectImage &layer = project.layers()[0];
    std::printf("layer: %lld traces, %lld VIAs, %lld pads; heap of the layer %.1f MB\n",
                (long long)layer.traces().size(), (long long)layer.vias().size(), (long long)layer.pads().size(),
                megabytes(layerBytes));

    CADLayerEditor editor;
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setActiveLayer(&layer);
    LayerSpatialIndex &index = editor.spatialIndex();

    fixtures::BoardRandom random(5);
    QList<QPointF> points;
    for (int i = 0; i < 4000; ++i) {
        if (i % 2) {
            const CADVia &via = layer.vias().at(random.below(int(layer.vias().size())));
            points.append(*via.precise_image_center + QPointF(random.uniform(-15, 15), random.uniform(-15, 15)));
        } else {
            points.append(QPointF(random.uniform(0, 8000), random.uniform(0, 8000)));
        }
    }
    CopperSnapOptions options;
    options.tolerance = 10.0; // ten screen pixels at zoom 1
    options.gridSnapping = true;
    options.gridSpacing = 25.0;

    QElapsedTimer build;
    build.start();
    findCopperObjectAt(layer, nullptr, QPointF(1, 1), options, index);
    findTraceVertexAt(layer, QPointF(1, 1), 8.0, index);
    std::printf("first index build (all parts): %.2f ms\n", double(build.nsecsElapsed()) / 1e6);

    const QList<QPointF> literalSample = points.mid(0, literalPoints);
    std::printf("\nper call                       indexed       plain scan\n");
    const double snapIndexed =
        microsecondsPerCall(points, [&](const QPointF &p) { findCopperObjectAt(layer, nullptr, p, options, index); });
    const double snapPlain = microsecondsPerCall(
        literalSample, [&](const QPointF &p) { literal::findCopperObjectAt(layer, nullptr, p, options); }, 1);
    std::printf("findCopperObjectAt       %10.1f us  %12.1f us\n", snapIndexed, snapPlain);
    const double vertexIndexed =
        microsecondsPerCall(points, [&](const QPointF &p) { findTraceVertexAt(layer, p, 8.0, index); });
    const double vertexPlain = microsecondsPerCall(
        points.mid(0, 400), [&](const QPointF &p) { literal::findTraceVertexAt(layer, p, 8.0); }, 1);
    std::printf("findTraceVertexAt        %10.1f us  %12.1f us\n", vertexIndexed, vertexPlain);
    const double viaIndexed = microsecondsPerCall(points, [&](const QPointF &p) { editor.snapToViaCenter(p, 10.0); });
    const double viaPlain = microsecondsPerCall(
        points.mid(0, 400), [&](const QPointF &p) { literal::snapToViaCenter(layer, p, 10.0); }, 1);
    std::printf("snapToViaCenter          %10.1f us  %12.1f us\n", viaIndexed, viaPlain);

    // Rebuild after an edit: the next query rebuilds the part whose list changed.
    auto timedRebuild = [&](const std::function<void()> &edit) {
        std::vector<double> times;
        for (int i = 0; i < 7; ++i) {
            edit();
            QElapsedTimer timer;
            timer.start();
            findCopperObjectAt(layer, nullptr, QPointF(-100, -100), options, index);
            const double withRebuild = double(timer.nsecsElapsed());
            timer.restart();
            findCopperObjectAt(layer, nullptr, QPointF(-100, -100), options, index);
            times.push_back((withRebuild - double(timer.nsecsElapsed())) / 1e6);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    editor.setTool(PCBDrawingToolVia);
    const double viaRebuild = timedRebuild([&] { editor.placeVia(QPointF(random.uniform(0, 8000), 10), 0.0); });
    editor.setTool(PCBDrawingToolRectPad);
    const double padRebuild = timedRebuild([&] { editor.placeSmdPad(QPoint(int(random.uniform(0, 8000)), 10)); });
    editor.setTool(PCBDrawingToolTrace);
    const double traceRebuild = timedRebuild([&] {
        editor.addTracePoint(QPointF(random.uniform(0, 8000), 20), 0.0);
        editor.addTracePoint(QPointF(random.uniform(0, 8000), 30), 0.0);
        editor.finishTraceDraft();
    });
    std::printf("\nindex rebuild after an edit (median): VIAs %.2f ms, pads %.2f ms, traces %.2f ms\n", viaRebuild,
                padRebuild, traceRebuild);

    // Memory of 100 undo steps, each moving one vertex of one trace.
    editor.setActiveLayer(nullptr);
    editor.setActiveLayer(&layer);
    editor.setTool(PCBDrawingToolTraceVertexEdit);
    index.clear();
    const std::size_t heapBeforeEdits = settledHeapInUse();
    int recorded = 0;
    for (int i = 0; i < 100; ++i) {
        const int traceIndex = (i * 197) % int(layer.traces().size());
        const QPoint start = tracePoint(layer.traces().at(traceIndex), 0).toPoint();
        const bool began = editor.beginTraceVertexDrag(start, 1.0);
        const bool dragged = began && editor.dragTraceVertex(start + QPoint(3, 2));
        if (dragged && editor.finishTraceVertexDrag())
            ++recorded;
        else
            std::printf("edit %d: began %d dragged %d\n", i, began, dragged);
    }
    index.clear();
    const std::size_t heapAfterEdits = settledHeapInUse();
    const std::size_t historyBytes = heapAfterEdits > heapBeforeEdits ? heapAfterEdits - heapBeforeEdits : 0;
    std::printf("\n%d single-trace edits, %lld undo steps: heap grew by %.1f MB = %.2f x the layer\n", recorded,
                (long long)editor.undoStepCount(), megabytes(historyBytes), double(historyBytes) / double(layerBytes));
    return 0;
}
