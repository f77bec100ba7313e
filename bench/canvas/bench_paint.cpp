// Paints the top copper layer of the real board at "fit", with 20,000 trace segments, through the canvas, and the
// same segments with raw QPainter::drawLines (same pens, same widget size) for comparison. Then every copper
// layer of the board as it opens (its planes not filled yet) and after a refill, at fit and zoomed in. With a
// folder as the second argument, pictures of each layer at fit and at zoom 0.5 are saved there.

#include "activelayerpicture.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvaspaintframe.h"
#include "copperareapainter.h"
#include "copperislandcache.h"
#include "copperrefill.h"
#include "padviapainter.h"
#include "padviarastercache.h"
#include "projectfile.h"
#include "projectimage.h"
#include "benchsupport.h"
#include "tracepainting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSegments = 20000;
constexpr int kRounds = 60;

// The median time of a paint in milliseconds.
template <typename Paint> double medianMilliseconds(const Paint &paint) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        paint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The time a paint takes when nothing else on the machine gets in its way: the tenth percentile of many, in
// milliseconds (the machine is shared, so the median wanders with the load).
template <typename Paint> double quickMilliseconds(const Paint &paint, int rounds = 2 * kRounds) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        paint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 10];
}

// The whole paint of each copper layer of the board as it stands: at fit from the rasters of its pads, VIAs and
// copper; the pads and VIAs pass at fit painted directly and rendered into a new raster; wheel steps between zoom
// 0.1 and 0.115 (a new view each paint, so every raster is rendered again; tenth percentile of 20); and zoomed
// in.
void paintBoardLayers(const CADProject &original, const char *state, const QString &pictures) {
    std::printf("\nThe board's copper layers %s, 1500 x 900 (tenth percentile of %d paints):\n", state, 2 * kRounds);
    for (int i = 0; i < original.layers().size(); ++i) {
        if (original.layers().at(i).layerKind() != QLatin1String("CAD") ||
            original.layers().at(i).gerberLayerType() != QLatin1String("COPPER"))
            continue;
        CADProject project = original;
        ProjectImage &layer = project.layers()[i];
        CADCanvas canvas;
        canvas.resize(1500, 900);
        canvas.setProjectData(&project.layers(), &project.viaLinks());
        canvas.setProjectPhotos(&project.images());
        canvas.setActiveLayer(&layer);
        canvas.loadLayerPixmap(activeLayerPicture(project.layers(), layer, true).bytes);
        canvas.setShowingOriginal(false);
        canvas.setDisplayMode(1);
        canvas.fitToWindow();
        QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        auto render = [&] { canvas.render(&target); };
        auto measure = [&] {
            render();
            return quickMilliseconds(render);
        };
        const double fit = measure();
        const QString stem = layer.id() + (original.layers().at(i).copperAreas().isEmpty() ||
                                                   !original.layers().at(i).copperAreas().first().fill_valid
                                               ? QStringLiteral("_opened")
                                               : QStringLiteral("_filled"));
        if (!pictures.isEmpty())
            target.save(QDir(pictures).filePath(stem + QStringLiteral("_fit.png")));

        CanvasPaintFrame frame;
        frame.layer = &layer;
        frame.view = canvas.viewTransform();
        frame.zoom = canvas.zoom();
        frame.widgetRect = canvas.rect();
        frame.layerImageRect = canvas.layerImageRect();
        const double padsViasDirect = quickMilliseconds([&] {
            QPainter painter(&target);
            const PadViaRenderItems items = buildPadViaRenderItems(layer, frame, CanvasObjectMarks());
            paintPadViaItems(painter, items.pads, items.vias);
        });
        // The copper pass painted directly: what a raster of a new view costs.
        CopperIslandCache islands;
        const double copperDirect =
            layer.copperAreas().isEmpty()
                ? 0.0
                : quickMilliseconds(
                      [&] {
                          QPainter painter(&target);
                          paintCopperScene(painter, buildCopperPaintScene(layer, frame, CanvasObjectMarks(),
                                                                          canvas.layerEditor(), islands));
                      },
                      20);
        const double padsViasRaster = quickMilliseconds([&] {
            QPainter painter(&target);
            PadViaRasterCache cache;
            cache.paint(painter, layer, frame, CanvasObjectMarks(), nullptr, false, ViewportRaster::kMaximumPixels);
        });

        const QPointF middle(layer.imageWidth() / 2.0, layer.imageHeight() / 2.0);
        int step = 0;
        const double wheel = quickMilliseconds(
            [&] {
                canvas.setZoomAt(++step % 2 == 0 ? 0.1 : 0.115, middle);
                render();
            },
            20);
        canvas.setZoomAt(0.5, middle);
        const double half = measure();
        if (!pictures.isEmpty())
            target.save(QDir(pictures).filePath(stem + QStringLiteral("_zoom05.png")));
        canvas.setZoomAt(2.0, middle);
        const double twice = measure();
        std::printf("  %s %-6s %5lld traces %5lld VIAs %4lld pads %3lld areas\n", qPrintable(layer.id()),
                    qPrintable(layer.gerberLayerSide()), static_cast<long long>(layer.traces().size()),
                    static_cast<long long>(layer.vias().size()), static_cast<long long>(layer.pads().size()),
                    static_cast<long long>(layer.copperAreas().size()));
        std::printf("    at fit (zoom %.4f): whole paint %6.2f ms; pads and VIAs painted directly %6.2f ms, into a new "
                    "raster %6.2f ms; copper painted directly %6.2f ms\n",
                    frame.zoom, fit, padsViasDirect, padsViasRaster, copperDirect);
        std::printf("    wheel steps 0.1 / 0.115: %6.2f ms   zoom 0.5: %6.2f ms   zoom 2: %6.2f ms\n", wheel, half,
                    twice);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    const QString packed =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/shared/boards/video.vlm.xz");
    QTemporaryDir folder;
    const QString path = unpackRealBoard(folder, packed);
    if (path.isEmpty())
        return 1;
    CADProject project;
    QString error;
    if (!readProjectFile(path, &project, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // Every copper trace of the board on the top layer, then shifted copies among them up to 20,000 segments.
    int top = -1;
    QList<CADTrace> traces;
    for (int i = 0; i < project.layers().size(); ++i) {
        const ProjectImage &layer = project.layers().at(i);
        if (layer.layerKind() != QLatin1String("CAD") || layer.gerberLayerType() != QLatin1String("COPPER"))
            continue;
        if (layer.gerberLayerSide() == QLatin1String("TOP"))
            top = i;
        traces += layer.traces();
    }
    const QList<CADTrace> board = traces;
    const QPointF shifts[] = {QPointF(41, 27), QPointF(-33, 52), QPointF(67, -19)};
    auto segmentsOf = [](const CADTrace &trace) { return std::max<qsizetype>(0, trace.points.size() - 1); };
    qsizetype segments = 0;
    for (const CADTrace &trace : traces)
        segments += segmentsOf(trace);
    for (int copy = 0; segments < kSegments; ++copy) {
        for (CADTrace trace : board) {
            if (segments >= kSegments)
                break;
            trace.id += QStringLiteral("_copy%1").arg(copy);
            trace.placement_offset_px = shifts[copy % 3];
            segments += segmentsOf(trace);
            traces.append(trace);
        }
    }
    ProjectImage &layer = project.layers()[top];
    layer.setTraces(traces);

    CADCanvas canvas;
    canvas.resize(1500, 900);
    canvas.setProjectData(&project.layers(), &project.viaLinks());
    canvas.setProjectPhotos(&project.images());
    canvas.setActiveLayer(&layer);
    QElapsedTimer load;
    load.start();
    const ActiveLayerPicture picture = activeLayerPicture(project.layers(), layer, true);
    canvas.loadLayerPixmap(picture.bytes);
    const double loadMilliseconds = load.nsecsElapsed() / 1e6;
    canvas.setShowingOriginal(false);
    canvas.setDisplayMode(1);
    canvas.fitToWindow();

    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    auto render = [&] { canvas.render(&target); };
    render(); // fills the background cache
    const double withTraces = medianMilliseconds(render);
    const int items = canvas.lastTraceItemCount();
    canvas.setDisplayMode(0);
    render();
    const double pictureOnly = medianMilliseconds(render);
    canvas.setDisplayMode(1);

    // The raw reference: the same segments in widget coordinates, one drawLines per pen.
    const QTransform view = canvas.viewTransform();
    const double scale = layer.millimetersPerPixel();
    QMap<double, std::vector<QLineF>> byWidth;
    for (const CADTrace &trace : std::as_const(traces)) {
        const QPolygonF points = view.map(tracePolygon(trace));
        std::vector<QLineF> &lines = byWidth[traceWidgetWidth(trace.width_mm, scale, canvas.zoom())];
        for (int k = 0; k + 1 < points.size(); ++k)
            lines.emplace_back(points[k], points[k + 1]);
    }
    QImage raw(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    const QColor colour(layer.color());
    const double rawLines = medianMilliseconds([&] {
        QPainter painter(&raw);
        for (auto it = byWidth.cbegin(); it != byWidth.cend(); ++it) {
            painter.setPen(QPen(colour, it.key(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLines(it.value().data(), int(it.value().size()));
        }
    });

    std::printf("Real board, top copper layer with %lld trace segments (%lld traces), 1500 x 900 at fit (zoom %.4f)\n",
                static_cast<long long>(segments), static_cast<long long>(traces.size()), canvas.zoom());
    std::printf("  photo of %d x %d held as %d x %d, loaded in %.0f ms\n", canvas.layerPictureSize().width(),
                canvas.layerPictureSize().height(), canvas.layerPixmap().width(), canvas.layerPixmap().height(),
                loadMilliseconds);
    std::printf("  whole paint with traces:        %8.2f ms (%d trace items)\n", withTraces, items);
    std::printf("  whole paint, picture only:      %8.2f ms\n", pictureOnly);
    std::printf("  trace stage (difference):       %8.2f ms\n", withTraces - pictureOnly);
    std::printf("  raw QPainter::drawLines:        %8.2f ms (%lld pens)\n", rawLines,
                static_cast<long long>(byWidth.size()));
    std::printf("  trace stage / raw:              %8.2f\n", (withTraces - pictureOnly) / rawLines);
    std::printf("  whole paint / raw:              %8.2f\n", withTraces / rawLines);

    // A wheel step redraws the base picture too: from the picture held reduced, not the whole photo. The fit
    // lies below the least zoom a wheel step reaches (0.1), so the steps go between 0.1 and 0.115.
    int step = 0;
    const double wheel = medianMilliseconds([&] {
        canvas.setZoomAt(++step % 2 == 0 ? 0.115 : 0.1, QPointF(15000, 5000));
        render();
    });
    std::printf("  wheel steps 0.1 / 0.115 (base redrawn):%7.2f ms\n", wheel);

    // Zoomed in: the paint culls to what is on screen.
    canvas.setZoomAt(2.0, QPointF(15000, 5000));
    render();
    const double zoomed = medianMilliseconds(render);
    std::printf("  zoom 2 in the middle:           %8.2f ms (%d trace items)\n", zoomed, canvas.lastTraceItemCount());

    CADProject asItIs;
    if (!readProjectFile(path, &asItIs, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString pictures = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    paintBoardLayers(asItIs, "as the board opens (planes not filled yet)", pictures);
    QElapsedTimer refill;
    refill.start();
    const QString problems = refillCopperAreas(asItIs.layers(), asItIs.viaLinks(), &asItIs.componentInstances(), true);
    std::printf("\nrefill: %.0f ms%s%s\n", refill.nsecsElapsed() / 1e6, problems.isEmpty() ? "" : ", ",
                qPrintable(problems));
    paintBoardLayers(asItIs, "after a refill", pictures);
    return 0;
}
