// VIA arrays of many elements on a generated board of four synchronized copper layers (TOP the MASTER, two inner
// layers, BOTTOM) with 5,000 VIAs: the preview of the dialog (begin and a few updates), the accept through the layer
// editor, and the registration of every new VIA as the main window does it (the Automatic Bottom VIA and link of a
// plain VIA, the through-VIA notice of a through VIA), then the undo step that takes it all back. For comparison the
// registration of a few hundred VIAs the general way (a whole alignment per VIA). Last, the canvas repaint of a
// running preview of 10,000 VIAs in a 1600 x 1000 widget, zoomed out (the whole array in view, a VIA a few pixels
// wide) and zoomed in (a VIA 64 pixels wide, some 140 in view), at a scale that puts the VIAs at many places within
// their pixels: best and median of several repaints.
//
// Run by hand: bench_vias_viaarrays [--array N] [--general N] [--repaints N]

#include "automaticbottomvia.h"
#include "cadlayereditor.h"
#include "padviapainter.h"
#include "synchronizedviaindex.h"
#include "throughviamodel.h"
#include "throughviaplacement.h"
#include "vialinks.h"
#include "viapatternaccept.h"
#include "viapatternpreview.h"
#include "viaregistrationbatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kMillimetersPerPixel = 0.01;
constexpr int kSize = 30000; // pixels: 300 mm

int intArgument(const QStringList &args, const QString &name, int fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : fallback;
}

ProjectImage copperLayer(const QString &id, const QString &side, int index) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id.toUpper());
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(side);
    layer.setGerberLayerIndex(index);
    layer.setSynchronizationGroupId(QStringLiteral("group"));
    layer.setSynchronizationReferenceLayerId(QStringLiteral("top"));
    layer.setImageWidth(kSize);
    layer.setImageHeight(kSize);
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(100.0 * kMillimetersPerPixel);
    return layer;
}

CADVia plainVia(const QString &id, const QPointF &centre, const QString &link) {
    CADVia via;
    via.id = id;
    via.inter_layer_link_id = link;
    via.precise_image_center = centre;
    via.center = centre.toPoint();
    via.radius_px = 30.0;
    via.drill_diameter_mm = 0.3;
    via.copper_diameter_mm = 0.6;
    via.status = QStringLiteral("Manual");
    return via;
}

// 1,250 VIAs on each of the four layers, each linked on all four (5,000 VIAs), in the lower half of the board.
CADProject board() {
    CADProject project;
    const QStringList ids{QStringLiteral("top"), QStringLiteral("in1"), QStringLiteral("in2"),
                          QStringLiteral("bottom")};
    project.layers().append(copperLayer(ids.at(0), QStringLiteral("TOP"), 1));
    project.layers().append(copperLayer(ids.at(1), QStringLiteral("INNER"), 2));
    project.layers().append(copperLayer(ids.at(2), QStringLiteral("INNER"), 3));
    project.layers().append(copperLayer(ids.at(3), QStringLiteral("BOTTOM"), 4));
    for (int l = 0; l < 4; ++l) {
        QList<CADVia> vias;
        for (int i = 0; i < 1250; ++i) {
            const QPointF centre(1000.0 + 200.0 * (i % 125), 16000.0 + 200.0 * (i / 125));
            vias.append(
                plainVia(QStringLiteral("%1_via_%2").arg(ids.at(l)).arg(i), centre, QStringLiteral("link_%1").arg(i)));
        }
        project.layers()[l].setVias(vias);
    }
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
    return project;
}

struct Registration {
    int bottomVias = 0;
    int throughVias = 0;
    int waiting = 0;
    double milliseconds = 0.0;
};

// What the main window's MASTER VIA handler does for every new VIA of a placement on the MASTER layer, and what
// ending the placement's report adds to its undo step.
Registration registerAll(CADProject &project, CADLayerEditor &editor, int first, int count) {
    Registration result;
    QElapsedTimer timer;
    timer.start();
    ViaRegistrationBatch batch(project);
    QSet<QString> waiting;
    for (int i = 0; i < count; ++i) {
        const QString viaId = project.layers().at(0).vias().at(first + i).id;
        if (batch.throughLink(QStringLiteral("top"), first + i)) {
            ++result.throughVias;
            continue;
        }
        const AutomaticBottomViaResult bottom = batch.placeBottomVia(QStringLiteral("top"), first + i);
        result.bottomVias += bottom.created ? 1 : 0;
        const QString key = joinWithUnitSeparator(QStringLiteral("top"), viaId);
        if (batch.isViaLinkComplete(QStringLiteral("top"), viaId))
            waiting.remove(key);
        else
            waiting.insert(key);
    }
    editor.extendLastUndoStep(batch.finish(QStringLiteral("top")));
    result.milliseconds = timer.nsecsElapsed() / 1e6;
    result.waiting = int(waiting.size());
    return result;
}

template <typename Function> double timed(Function function) {
    QElapsedTimer timer;
    timer.start();
    function();
    return timer.nsecsElapsed() / 1e6;
}

void runArray(const char *title, CADProject project, int sourceIndex, int count) {
    CADLayerEditor editor;
    editor.setProjectData(&project.layers(), &project.viaLinks());
    editor.setPatterns(&project.patterns());
    editor.setActiveLayer(&project.layers()[0]);
    const int side = int(std::ceil(std::sqrt(double(count))));
    PatternTools::RectangularViaPatternSettings settings{side, (count + side - 1) / side, 1.0, 1.0, 0.0};
    if (settings.columns * settings.rows > count)
        settings = PatternTools::RectangularViaPatternSettings{count, 1, 0.1, 1.0, 0.0};

    PatternTools::RectangularViaPatternPreview preview;
    QString error;
    bool begun = false;
    const double begin = timed([&] {
        begun = PatternTools::beginRectangularViaPatternPreview(preview, &project.layers().first(), sourceIndex,
                                                                settings, &error);
    });
    if (!begun) {
        std::printf("%s: preview refused: %s\n", title, qPrintable(error));
        return;
    }
    // Three changes in the dialog, each a rebuild of the preview.
    const double updates = timed([&] {
        for (double spacing : {1.1, 0.9, 1.0}) {
            settings.columnSpacing = spacing;
            PatternTools::updateRectangularViaPatternPreview(preview, settings, &error);
        }
    });
    const int before = int(project.layers().first().vias().size());
    const int added = int(PatternTools::viaPatternPreviewVias(preview).size());
    bool accepted = false;
    const double accept = timed([&] { accepted = PatternTools::acceptViaPatternPreview(preview, editor, &error); });
    if (!accepted) {
        std::printf("%s: accept refused: %s\n", title, qPrintable(error.left(200)));
        return;
    }
    const Registration registration = registerAll(project, editor, before, added);
    int bottom = int(project.layers().last().vias().size());
    const double undo = timed([&] { editor.undo(); });
    const int bottomAfterUndo = int(project.layers().last().vias().size());
    const double redo = timed([&] { editor.redo(); });
    std::printf("%s, %d elements: preview begin %.0f ms, 3 updates %.0f ms, accept %.0f ms, registration %.0f ms "
                "(%d Bottom VIAs, %d through-VIA notices, %d waiting); undo %.0f ms (BOTTOM %d -> %d VIAs), redo %.0f "
                "ms\n",
                title, added, begin, updates, accept, registration.milliseconds, registration.bottomVias,
                registration.throughVias, registration.waiting, undo, bottom, bottomAfterUndo, redo);
}

struct Figures {
    double best = 0.0;
    double median = 0.0;
};

// The painters in the same frame: every VIA built and stroked on its own (how the preview was painted before), the
// preview painter building its shapes and pictures anew (the first repaint after a zoom), and the preview painter
// with the shapes kept from the repaint before (panning, new array settings).
struct Repaint {
    Figures eachVia;
    Figures fresh;
    Figures kept;
};

template <typename Paint> Figures repaintFigures(QImage &image, int repaints, Paint paint) {
    QList<double> times;
    for (int i = 0; i < repaints; ++i) {
        image.fill(Qt::black);
        QPainter painter(&image);
        times.append(timed([&] { paint(painter); }));
    }
    std::sort(times.begin(), times.end());
    return Figures{times.first(), times.at(times.size() / 2)};
}

Repaint repaintFigures(const ProjectImage &layer, const ViaPatternPreviews &previews, const QTransform &view,
                       int repaints) {
    CanvasPaintFrame frame;
    frame.layer = &layer;
    frame.cadLayer = true;
    frame.drawCad = true;
    frame.view = view;
    frame.zoom = view.m11();
    frame.millimetersPerPixel = kMillimetersPerPixel;
    frame.widgetRect = QRect(0, 0, 1600, 1000);
    frame.layerImageRect = QRectF(0, 0, kSize, kSize);
    QImage image(frame.widgetRect.size(), QImage::Format_ARGB32_Premultiplied);
    Repaint result;
    result.eachVia = repaintFigures(image, repaints, [&](QPainter &painter) {
        paintViaPatternPreviewEachVia(painter, layer, previews.rectangular, frame);
    });
    result.fresh = repaintFigures(image, repaints,
                                  [&](QPainter &painter) { paintViaPatternPreviews(painter, layer, frame, previews); });
    ViaPreviewStampCache cache;
    result.kept = repaintFigures(
        image, repaints, [&](QPainter &painter) { paintViaPatternPreviews(painter, layer, frame, previews, &cache); });
    return result;
}

// A 100 x 100 rectangular preview at 1 mm pitch (100 layer pixels) from a VIA of 60 pixels.
void runPreviewRepaint(int repaints) {
    CADProject project = board();
    ProjectImage &layer = project.layers()[0];
    QList<CADVia> vias = layer.vias();
    vias.append(plainVia(QStringLiteral("source"), QPointF(1000.0, 1000.0), QString()));
    layer.setVias(vias);
    PatternTools::RectangularViaPatternPreview preview;
    QString error;
    if (!PatternTools::beginRectangularViaPatternPreview(
            preview, &layer, int(vias.size()) - 1, PatternTools::RectangularViaPatternSettings{100, 100, 1.0, 1.0, 0.0},
            &error)) {
        std::printf("preview repaint: preview refused: %s\n", qPrintable(error));
        return;
    }
    ViaPatternPreviews previews;
    previews.rectangular = PatternTools::viaPatternPreviewVias(preview);
    const int count = int(previews.rectangular.size()) + 1;
    const Repaint out = repaintFigures(layer, previews, QTransform(0.0917, 0, 0, 0.0917, -50.3, -50.6), repaints);
    const Repaint in = repaintFigures(layer, previews, QTransform(1.0731, 0, 0, 1.0731, -4300.2, -4300.7), repaints);
    std::printf("preview repaint, %d VIAs, best / median of %d:\n", count, repaints);
    const auto row = [](const char *title, const Repaint &repaint) {
        std::printf("  %s: every VIA stroked on its own (before) %.1f / %.1f ms; preview painter, shapes built "
                    "anew %.1f / %.1f ms, shapes kept %.1f / %.1f ms\n",
                    title, repaint.eachVia.best, repaint.eachVia.median, repaint.fresh.best, repaint.fresh.median,
                    repaint.kept.best, repaint.kept.median);
    };
    row("zoomed out (x0.0917, all in view)", out);
    row("zoomed in (x1.0731, ~140 in view)", in);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = intArgument(args, QStringLiteral("--array"), 10000);
    const int generalCount = intArgument(args, QStringLiteral("--general"), 200);
    const int repaints = intArgument(args, QStringLiteral("--repaints"), 15);

    CADProject plain = board();
    QList<CADVia> top = plain.layers().first().vias();
    top.append(plainVia(QStringLiteral("source"), QPointF(1000.0, 1000.0), QString()));
    plain.layers()[0].setVias(top);
    int vias = 0;
    for (const ProjectImage &layer : plain.layers())
        vias += int(layer.vias().size());
    std::printf("board: 4 copper layers, %d VIAs, %d links\n", vias, int(plain.viaLinks().size()));
    runArray("plain VIA array", plain, int(top.size()) - 1, count);

    CADProject through = board();
    const ViaStack::ThroughViaChange placed = ViaStack::placeThroughVia(
        through.layers(), through.viaLinks(), QStringLiteral("top"), QPointF(1000.0, 1000.0), 0.6, 0.3, 10.0);
    if (!placed.handled || !placed.error.isEmpty()) {
        std::printf("through VIA refused: %s\n", qPrintable(placed.error));
        return 1;
    }
    ViaStack::restoreUndoState(through.layers(), through.viaLinks(), placed.after);
    runArray("through VIA array", through, int(through.layers().first().vias().size()) - 1, count);

    // The general way for comparison: one whole Automatic Bottom VIA and completeness test per VIA.
    CADProject general = plain;
    const int first = int(general.layers().first().vias().size());
    QList<CADVia> added = general.layers().first().vias();
    for (int i = 0; i < generalCount; ++i)
        added.append(plainVia(QStringLiteral("general_%1").arg(i), QPointF(1000.0 + 100.0 * i, 2000.0), QString()));
    general.layers()[0].setVias(added);
    const double generalMs = timed([&] {
        for (int i = 0; i < generalCount; ++i) {
            const CADVia via = general.layers().first().vias().at(first + i);
            placeAutomaticBottomVia(general, QStringLiteral("top"), via);
            isViaLinkComplete(general, QStringLiteral("top"), via.id);
        }
    });
    std::printf("general way, %d VIAs: %.0f ms (%.2f ms per VIA)\n", generalCount, generalMs, generalMs / generalCount);

    runPreviewRepaint(repaints);
    return 0;
}
