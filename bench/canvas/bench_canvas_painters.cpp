// The painters of the canvas on a large generated CAD layer: pads and VIAs at fit and zoomed into a corner, the
// VIA tool's neighbour and axis lookups through the spatial index against the plain loops, and the pads, VIAs and
// copper passes drawn directly against drawing them from their raster caches.

#include "cadlayereditor.h"
#include "cadproject.h"
#include "copperareapainter.h"
#include "copperislandcache.h"
#include "copperrastercache.h"
#include "padviapainter.h"
#include "padviarastercache.h"
#include "viaplacementguides.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>

#include <functional>

namespace {

// Times the drawing of one generated layer in the offscreen image of main and prints mean times to
// standard output. largeLayer builds the layer, main hands it to the editor, and the painters and
// lookups then read that layer along with the editor's spatial index. Each measurement goes
// through millisecondsPer as a lambda. Caches and scenes declared outside a lambda live on from
// run to run, while those built inside one are paid for in every run. That placement decides what
// each printed number includes.
constexpr int kLayerWidth = 12000;
constexpr int kLayerHeight = 9000;

// The fixed seed gives the same layer on every run, so timings can be compared. Pads, VIAs and
// antipads draw from one generator in turn, so changing the number of pads also moves every VIA
// and antipad after them.
ProjectImage largeLayer() {
    QRandomGenerator random(42);
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_1"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setImageWidth(kLayerWidth);
    layer.setImageHeight(kLayerHeight);
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(2.0); // 0.02 mm per pixel
    QList<CADPad> pads;
    for (int i = 0; i < 2000; ++i) {
        CADPad pad;
        pad.id = QStringLiteral("pad_%1").arg(i);
        // The 100 px kept free at the right and bottom hold the whole 60 x 40 px pad inside the
        // layer. At 0.02 mm per pixel that is 1.2 x 0.8 mm, so the rectangle and the sizes in
        // millimetres below must change together.
        pad.rect = QRect(random.bounded(kLayerWidth - 100), random.bounded(kLayerHeight - 100), 60, 40);
        pad.width_mm = 1.2;
        pad.height_mm = 0.8;
        pad.shape = i % 3 ? QStringLiteral("RECT") : QStringLiteral("ROUNDED_RECT");
        pads.append(pad);
    }
    QList<CADVia> vias;
    for (int i = 0; i < 5000; ++i) {
        CADVia via;
        via.id = QStringLiteral("via_%1").arg(i);
        via.center = QPoint(random.bounded(kLayerWidth), random.bounded(kLayerHeight));
        via.radius_px = 20.0;
        via.drill_diameter_mm = 0.4;
        vias.append(via);
    }
    layer.setPads(pads);
    layer.setVias(vias);
    // Four ground planes, each with 500 round antipads.
    QList<CopperArea> areas;
    for (int a = 0; a < 4; ++a) {
        // Places the planes in a 2 x 2 grid: a = 3 gives column 1, row 1, so its box starts at
        // (6100, 4600) and is 5800 x 4300. Neighbouring planes stay 200 px apart.
        const QRect box((a % 2) * 6000 + 100, (a / 2) * 4500 + 100, 5800, 4300);
        CopperArea area = makeRectangleCopperArea(QStringLiteral("gnd_%1").arg(a), box.topLeft(), box.bottomRight());
        area.ground_plane = true;
        area.fill_valid = true;
        area.fill_signature = QByteArray::number(a);
        // QPainterPath fills by the odd-even rule unless told otherwise, so an ellipse inside the
        // rectangle becomes a hole. Where two antipads overlap, the shared part counts as filled
        // again. Centres lie at least 100 px inside the box, so a radius of 40 never cuts its
        // edge.
        QPainterPath fill;
        fill.addRect(box);
        for (int h = 0; h < 500; ++h)
            fill.addEllipse(QPointF(box.left() + 100 + random.bounded(box.width() - 200),
                                    box.top() + 100 + random.bounded(box.height() - 200)),
                            40.0, 40.0);
        area.fill_path = fill;
        areas.append(area);
    }
    layer.setCopperAreas(areas);
    return layer;
}

// Returns the plain mean, first run included, so the cost of filling a cache is spread over the
// runs: one 40 ms render in 20 runs adds 2 ms to the result. `runs` must be above zero, as it is
// the divisor.
double millisecondsPer(int runs, const std::function<void()> &work) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / runs;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    QTextStream out(stdout);

    CADProject project;
    // The layer is appended before any pointer or reference to it is taken; appending another one
    // later could move the list's storage and leave `layer` dangling.
    project.layers().append(largeLayer());
    CADLayerEditor editor;
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setActiveLayer(&project.layers()[0]);
    const ProjectImage &layer = project.layers()[0];

    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    // Leaves a margin of 14 px on each side of the 1600 x 1000 image. The height decides here:
    // min(0.131, 0.108) = 0.108, so the layer is drawn 1296 x 972 px.
    const double fit = std::min(1572.0 / kLayerWidth, 972.0 / kLayerHeight);
    CanvasPaintFrame atFit;
    atFit.view = QTransform::fromScale(fit, fit) * QTransform::fromTranslate(14, 14);
    atFit.zoom = fit;
    atFit.widgetRect = image.rect();
    atFit.layerImageRect = QRectF(0, 0, kLayerWidth, kLayerHeight);
    CanvasPaintFrame zoomed = atFit;
    // Without a translation the layer's top left corner sits at the image's origin, and the image
    // covers only 800 x 500 px of the layer.
    zoomed.view = QTransform::fromScale(2.0, 2.0);
    zoomed.zoom = 2.0;

    for (const auto &[name, frame] : {std::pair{"fit", atFit}, std::pair{"zoom 2, corner", zoomed}}) {
        const double ms = millisecondsPer(runs, [&] {
            image.fill(Qt::black);
            QPainter painter(&image);
            paintPadsViasAndHoles(painter, layer, frame, CanvasObjectMarks(), ViaPatternPreviews(),
                                  &editor.spatialIndex());
        });
        out << "pads and VIAs (2,000 + 5,000), " << name << ": " << ms << " ms\n";
        // Timed separately with its results dropped; it is not subtracted from the whole paint
        // above.
        const double build = millisecondsPer(
            runs, [&] { buildPadViaRenderItems(layer, frame, CanvasObjectMarks(), &editor.spatialIndex()); });
        out << "  of which building the items: " << build << " ms\n";
    }

    // The canvas draws pads and VIAs from a raster of the viewport while they and the view stay.
    PadViaRasterCache padVias;
    const double fromRaster = millisecondsPer(runs, [&] {
        image.fill(Qt::black);
        QPainter painter(&image);
        padVias.paint(painter, layer, atFit, CanvasObjectMarks(), &editor.spatialIndex(), false,
                      ViewportRaster::kMaximumPixels);
    });
    out << "pads and VIAs at fit drawn from the raster: " << fromRaster << " ms (" << padVias.renderCount()
        << " render)\n";

    QRandomGenerator random(3);
    // Both lookup variants get the same positions, so their times differ by the method and not by
    // the input.
    QList<QPointF> cursors;
    for (int i = 0; i < 500; ++i)
        cursors.append(QPointF(random.bounded(double(kLayerWidth)), random.bounded(double(kLayerHeight))));
    // One run is enough, as it already covers 500 positions. The total in ms times 1000 over 500
    // gives microseconds per position: 5 ms is 10 us.
    const double plain = millisecondsPer(1, [&] {
        for (const QPointF &p : cursors) {
            nearestVias(&layer, p, 3);
            findViaAxisGuide(&layer, p, 8.0);
        }
    });
    const double indexed = millisecondsPer(1, [&] {
        for (const QPointF &p : cursors) {
            nearestVias(&layer, p, 3, editor.spatialIndex());
            findViaAxisGuide(&layer, p, 8.0, editor.spatialIndex());
        }
    });
    out << "VIA tool lookups per cursor position (5,000 VIAs): plain " << plain * 1000.0 / cursors.size()
        << " us, indexed " << indexed * 1000.0 / cursors.size() << " us\n";

    CopperIslandCache islands;
    // Built outside the timing, so the direct figure is drawing alone, while the cached one below
    // also builds the scene in every run. Add the separately timed building cost to the direct
    // figure before comparing the two.
    const CopperPaintScene scene = buildCopperPaintScene(layer, atFit, CanvasObjectMarks(), editor, islands);
    const double direct = millisecondsPer(runs, [&] {
        image.fill(Qt::black);
        QPainter painter(&image);
        paintCopperScene(painter, scene);
    });
    CopperRasterCache cache;
    const double cached = millisecondsPer(runs, [&] {
        image.fill(Qt::black);
        QPainter painter(&image);
        paintCopperAreas(painter, buildCopperPaintScene(layer, atFit, CanvasObjectMarks(), editor, islands), cache,
                         atFit, layer.id(), false);
    });
    const double building =
        millisecondsPer(runs, [&] { buildCopperPaintScene(layer, atFit, CanvasObjectMarks(), editor, islands); });
    out << "  building the copper scene: " << building << " ms\n";
    out << "copper (4 planes, 2,000 antipads) at fit: direct " << direct
        << " ms, scene built and drawn from the raster " << cached << " ms (" << cache.renderCount() << " render)\n";
    return 0;
}
