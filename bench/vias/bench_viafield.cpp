// The VIA field check: on a generated board of 4 copper layers with 20,000 trace segments, 2,000 pads, 50 copper
// areas and 10,000 through VIAs, a field at the cap of 1,000 VIAs, a grid that visits 100,000 cells and a field
// whose every point conflicts; then on the real board the field dialog's opening and a field check.
//
// Run by hand: bench_vias_viafield [--board video.vlm.xz] [--runs N]

#include "benchsupport.h"
#include "projectfile.h"
#include "throughviamodel.h"
#include "viafielddialog.h"
#include "viafieldplan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One millimeter is 100 pixels. Geometry stored on the layers goes through px() into pixels, while
// the regions and pitches of a VIA field stay in millimeters; mixing the two is off by a factor of
// 100.
constexpr double kMillimetersPerPixel = 0.01;
// The generated board: 200 x 150 mm; the rectangle x 10..60, y 10..45 mm is kept clear for the clean field.
const QRectF kBoard(0.0, 0.0, 200.0, 150.0);
// The clean fields in main() start at 15.5, 15.5 and have to stay inside this rectangle, so it
// cannot be moved or shrunk without them.
const QRectF kClear(10.0, 10.0, 50.0, 35.0);

// Rounds to the nearest pixel: 1.234 mm becomes 123, so the generated geometry lies on whole
// pixels.
QPoint px(const QPointF &millimeters) {
    return (millimeters / kMillimetersPerPixel).toPoint();
}

// Each layer gets the same 20,000 x 15,000 pixels, the same calibration and the same group. The
// reference is the id "top" even for the layer "top" itself, so the board must keep a layer with
// that id.
ProjectImage boardLayer(const QString &id, const QString &type, const QString &side, int index) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id.toUpper());
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(type);
    layer.setGerberLayerSide(side);
    layer.setGerberLayerIndex(index);
    layer.setSynchronizationGroupId(QStringLiteral("board"));
    layer.setSynchronizationReferenceLayerId(QStringLiteral("top"));
    layer.setImageWidth(int(kBoard.width() / kMillimetersPerPixel));
    layer.setImageHeight(int(kBoard.height() / kMillimetersPerPixel));
    // 100 pixels are entered as 1.0 mm, the scale px() uses. With another pair, lengths read
    // through the calibration would disagree with the geometry placed here.
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(100.0 * kMillimetersPerPixel);
    return layer;
}

// A random point of the board outside the clear rectangle, kept 3 mm off the edge.
QPointF outsideClear(QRandomGenerator &random) {
    // Draws again until the point misses the rectangle grown by 6 mm, that is x 4..66 and y 4..51.
    // The margin is there because callers extend shapes from the returned point. The loop ends
    // soon, as the rejected 62 x 47 mm are a small part of the 194 x 144 mm drawn from.
    for (;;) {
        const QPointF point(3.0 + random.bounded(kBoard.width() - 6.0), 3.0 + random.bounded(kBoard.height() - 6.0));
        if (!kClear.adjusted(-6.0, -6.0, 6.0, 6.0).contains(point))
            return point;
    }
}

// The fixed seed repeats the board from run to run, which keeps timings comparable. All shapes
// share one generator, so an added or removed draw shifts everything generated after it.
CADProject generatedBoard() {
    CADProject project;
    QRandomGenerator random(110);
    const QStringList copper{"top", "inner1", "inner2", "bottom"};
    QList<ProjectImage> &layers = project.layers();
    layers.append(boardLayer(QStringLiteral("top"), QStringLiteral("COPPER"), QStringLiteral("TOP"), 0));
    layers.append(boardLayer(QStringLiteral("inner1"), QStringLiteral("COPPER"), QStringLiteral("INNER"), 1));
    layers.append(boardLayer(QStringLiteral("inner2"), QStringLiteral("COPPER"), QStringLiteral("INNER"), 2));
    layers.append(boardLayer(QStringLiteral("bottom"), QStringLiteral("COPPER"), QStringLiteral("BOTTOM"), 0));

    for (int l = 0; l < 4; ++l) {
        QList<CADTrace> traces;
        for (int i = 0; i < 5000; ++i) {
            const QPointF start = outsideClear(random);
            // The end lies up to 2 mm from the start on each axis. A start at least 3 mm off the
            // board edge thus keeps its end at least 1 mm inside, and the 6 mm margin keeps the
            // trace out of the clear rectangle.
            const QPointF end = start + QPointF(random.bounded(4.0) - 2.0, random.bounded(4.0) - 2.0);
            CADTrace trace;
            trace.id = QStringLiteral("trace_%1_%2").arg(l).arg(i);
            trace.points = {px(start), px(end)};
            trace.width_mm = 0.2;
            traces.append(trace);
        }
        layers[l].setTraces(traces);
        // 50 areas: 12 or 13 per layer, rectangles of 3 to 8 mm.
        QList<CopperArea> areas;
        // 13 + 13 + 12 + 12 makes the 50. The last area of TOP is replaced below, not added to, so
        // the total holds.
        for (int i = 0; i < (l < 2 ? 13 : 12); ++i) {
            const QPointF corner = outsideClear(random);
            const QPointF size(3.0 + random.bounded(5.0), 3.0 + random.bounded(5.0));
            areas.append(
                makeRectangleCopperArea(QStringLiteral("area_%1_%2").arg(l).arg(i), px(corner), px(corner + size)));
        }
        // One area of TOP lies under the crowded field, so that every point of that field conflicts.
        if (l == 0)
            areas.last() =
                makeRectangleCopperArea(QStringLiteral("area_under_field"), px({99.0, 79.0}), px({142.0, 107.0}));
        layers[l].setCopperAreas(areas);
    }
    // These are positions in the layer list, 0 for "top" and 3 for "bottom". They hold because the
    // four copper layers are appended first and the outline last.
    for (int side : {0, 3}) {
        QList<CADPad> pads;
        for (int i = 0; i < 1000; ++i) {
            CADPad pad;
            pad.id = QStringLiteral("pad_%1_%2").arg(side).arg(i);
            // The random point is the top left corner, and 120 x 80 pixels are the 1.2 x 0.8 mm
            // set below; change both together.
            pad.rect = QRect(px(outsideClear(random)), QSize(120, 80));
            pad.width_mm = 1.2;
            pad.height_mm = 0.8;
            pads.append(pad);
        }
        layers[side].setPads(pads);
    }
    // 10,000 through VIAs: contacts on TOP and BOTTOM, passing the inner layers.
    QList<CADVia> topVias, bottomVias;
    // Each pass builds one link and two CADVia entries, one for each outer layer. The entries name
    // the link through inter_layer_link_id and the link names them through its members, so both
    // directions must use the same ids.
    for (int i = 0; i < 10000; ++i) {
        // The centre is rounded before it is stored, so the precise centre and the integer centre
        // of both entries are the same point.
        const QPointF centre = QPointF(px(outsideClear(random)));
        ViaLinking::Link link;
        link.id = QStringLiteral("via_physical_%1").arg(i);
        link.synchronization_group_id = QStringLiteral("board");
        link.master_layer_id = QStringLiteral("top");
        link.finished_drill_diameter_mm = 0.3;
        ThroughViaStack stack;
        for (const QString &id : copper) {
            // Only the outer layers carry a contact, with the 0.6 mm that copper_diameter_mm
            // repeats below; the inner ones are passages with diameter 0.
            const bool outer = id == QLatin1String("top") || id == QLatin1String("bottom");
            stack.layers.append(ThroughViaStackLayer{
                id, outer ? ThroughViaStackLayer::Contact : ThroughViaStackLayer::Passage, outer ? 0.6 : 0.0, false});
        }
        link.through_stack = stack;
        for (QList<CADVia> *vias : {&topVias, &bottomVias}) {
            CADVia via;
            via.id = link.id + (vias == &topVias ? QStringLiteral("_top") : QStringLiteral("_bottom"));
            via.inter_layer_link_id = link.id;
            via.precise_image_center = centre;
            via.center = centre.toPoint();
            // 30 pixels are 0.3 mm, half the copper diameter of 0.6 mm.
            via.radius_px = 30.0;
            via.drill_diameter_mm = 0.3;
            via.copper_diameter_mm = 0.6;
            vias->append(via);
            link.members.append({vias == &topVias ? QStringLiteral("top") : QStringLiteral("bottom"), via.id});
        }
        // The loop above visits TOP first, so the first member is the "_top" entry and agrees with
        // master_layer_id. Turning that order round would name a via of the wrong layer as master.
        link.master_via_id = link.members.first().via_id;
        project.viaLinks().append(link);
    }
    layers[0].setVias(topVias);
    layers[3].setVias(bottomVias);

    ProjectImage outline =
        boardLayer(QStringLiteral("outline"), QStringLiteral("BOARD_OUTLINE"), QStringLiteral("BOARD"), 0);
    CADTrace edge;
    edge.id = QStringLiteral("edge");
    // The first point is repeated as the fifth to close the outline, which runs 1 mm inside the
    // board.
    edge.points = {px({1, 1}), px({199, 1}), px({199, 149}), px({1, 149}), px({1, 1})};
    edge.width_mm = 0.1;
    outline.setTraces({edge});
    QList<MechanicalHole> holes;
    for (int i = 0; i < 10; ++i)
        holes.append(MechanicalHole{QStringLiteral("npth_%1").arg(i), QPointF(px(outsideClear(random))), 3.0});
    outline.setMechanicalHoles(holes);
    layers.append(outline);
    return project;
}

// Fills in the active layer, the regions and the layer stack; the other parameters keep their
// defaults, and callers change the pitch afterwards.
ViaField::Parameters field(const CADProject &project, const QString &activeLayerId,
                           const QList<QPainterPath> &regions) {
    ViaField::Parameters parameters;
    parameters.activeLayerId = activeLayerId;
    parameters.regions = regions;
    const QList<const ProjectImage *> stack = ViaField::validateLayerStack(project.layers(), parameters);
    for (qsizetype i = 0; i < stack.size(); ++i) {
        // The first and last layer of the validated stack become contacts, those between them
        // passages: four layers give 0.6, 0, 0, 0.6. An empty stack leaves the parameters without
        // layers and reports nothing here.
        const bool outer = i == 0 || i == stack.size() - 1;
        parameters.stack.layers.append(ThroughViaStackLayer{
            stack.at(i)->id(), outer ? ThroughViaStackLayer::Contact : ThroughViaStackLayer::Passage, outer ? 0.6 : 0.0,
            false});
    }
    return parameters;
}

QPainterPath rectangle(double x, double y, double width, double height) {
    QPainterPath path;
    path.addRect(x, y, width, height);
    return path;
}

// The best of several runs, in milliseconds.
double best(int runs, const std::function<void()> &work) {
    // The minimum drops runs slowed by other work on the machine. With no runs this start value
    // would be returned, so main() keeps the count at 1 or more.
    double fastest = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}

int conflicts(const ViaField::Plan &plan) {
    return int(std::count_if(plan.candidates.cbegin(), plan.candidates.cend(),
                             [](const ViaField::Candidate &candidate) { return !candidate.conflict.isEmpty(); }));
}

// The plan has to stay a reference: callers pass best(...), which fills the plan, and the plan
// itself in one call. It is read only in here, after the runs; a copy could be taken before them.
void report(const char *what, double milliseconds, const ViaField::Plan &plan) {
    std::printf("%-44s %8.1f ms  %4d candidates, %4d conflicts  %s\n", what, milliseconds, int(plan.candidates.size()),
                conflicts(plan), plan.isReady() ? "ready" : qPrintable(plan.error.left(70)));
}

} // namespace

int main(int argc, char **argv) {
    // Has to precede QApplication, which picks the platform when it is constructed. A platform set
    // by the user is kept; otherwise the dialog opens without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    // Text that is no number converts to 0 and is raised to 1 run; a missing option or a missing
    // value gives 3.
    const int runs = runsAt >= 0 && runsAt + 1 < args.size() ? std::max(1, args.at(runsAt + 1).toInt()) : 3;
    QString boardPath = QStringLiteral(VELMORA_VIDEO_BOARD);
    const qsizetype boardAt = args.indexOf(QStringLiteral("--board"));
    if (boardAt >= 0 && boardAt + 1 < args.size())
        boardPath = args.at(boardAt + 1);

    QElapsedTimer timer;
    timer.start();
    const CADProject generated = generatedBoard();
    std::printf("generated board: 4 copper layers, 20,000 traces, 2,000 pads, 50 areas, 10,000 through VIAs "
                "(%.0f ms to build)\n",
                timer.nsecsElapsed() / 1e6);
    const auto plan = [](const CADProject &project, const ViaField::Parameters &parameters) {
        return ViaField::buildPlan(project.layers(), project.viaLinks(), &project.componentInstances(), parameters);
    };

    // 40 x 25 VIAs at pitch 1 in the clear rectangle: the cap, all accepted.
    ViaField::Parameters cap = field(generated, QStringLiteral("top"), {rectangle(15.5, 15.5, 40.0, 25.0)});
    ViaField::Plan result;
    report("field at the cap (1,000 VIAs)", best(runs, [&] { result = plan(generated, cap); }), result);
    // The parameters are built inside the timed work here, so this figure includes validating the
    // layer stack; the row above uses parameters built beforehand.
    report("  the same on an inner layer",
           best(runs, [&] { result = plan(generated, field(generated, QStringLiteral("inner1"), cap.regions)); }),
           result);

    // A thin diagonal strip whose bounding box spans 315 x 315 cells at pitch 0.5.
    QPainterPath strip;
    // The strip is 1.4 mm wide along x at any height, room for two or three points at a spacing of
    // 0.5 mm. Few candidates come out of a large bounding box, so the time goes into visiting
    // cells.
    strip.moveTo(20.0, 4.0);
    strip.lineTo(21.4, 4.0);
    strip.lineTo(177.4, 145.0);
    strip.lineTo(176.0, 145.0);
    strip.closeSubpath();
    ViaField::Parameters wide = field(generated, QStringLiteral("top"), {strip});
    wide.pitchX = wide.pitchY = 0.5;
    ViaField::GridResult grid;
    // Times the grid alone; the row after it runs the whole plan with the same parameters, and the
    // difference is the cost of the rest.
    const double gridMs = best(runs, [&] { grid = ViaField::generateGrid(wide); });
    std::printf("%-44s %8.1f ms  %4d candidates  %s\n", "grid visiting 99,225 cells", gridMs,
                int(grid.candidates.size()), qPrintable(grid.error.left(70)));
    report("  its whole check", best(runs, [&] { result = plan(generated, wide); }), result);

    // The clean field moved over the traces, pads, areas and VIAs of the board: every point conflicts.
    ViaField::Parameters crowded = field(generated, QStringLiteral("top"), {rectangle(100.5, 80.5, 40.0, 25.0)});
    report("field whose every point conflicts", best(runs, [&] { result = plan(generated, crowded); }), result);
    ViaField::Parameters spaced = cap;
    // Pitch and sides are both halved, so 20 / 0.5 by 12.5 / 0.5 is still 40 x 25 points. Centres
    // 0.5 mm apart are closer than the 0.6 mm copper diameter, so neighbours overlap.
    spaced.pitchX = spaced.pitchY = 0.5;
    spaced.regions = {rectangle(15.5, 15.5, 20.0, 12.5)};
    report("  every point but one too close", best(runs, [&] { result = plan(generated, spaced); }), result);

    report("fingerprint of the board (apply step)",
           best(runs,
                [&] {
                    // Clears the candidates of the previous check, whose counts would otherwise be
                    // printed in this row.
                    result = ViaField::Plan();
                    result.fingerprint = ViaField::layerStackFingerprint(generated.layers(), generated.viaLinks(),
                                                                         &generated.componentInstances());
                }),
           result);

    // The real board.
    QTemporaryDir dir;
    const QString projectPath = dir.filePath(QStringLiteral("video.vlm"));
    CADProject video;
    QString error;
    // The file is read only if unpacking succeeded. A failed unpacking leaves the error text
    // empty, and the message then shows just the path.
    if (!unpackXz(boardPath, projectPath) || !readProjectFile(projectPath, &video, &error)) {
        std::printf("real board not read: %s %s\n", qPrintable(boardPath), qPrintable(error));
        return 1;
    }
    // If several layers match, the last one is used; if none does, the id stays empty and is
    // passed on as such.
    QString top;
    for (const ProjectImage &layer : video.layers()) {
        if (ViaStack::isSynchronizedCopperLayer(layer) && layer.gerberLayerSide() == QLatin1String("TOP"))
            top = layer.id();
    }
    std::printf("\nreal board %s: %d through VIAs, %d placed footprints\n", qPrintable(QFileInfo(boardPath).fileName()),
                int(video.viaLinks().size()), int(video.componentInstances().size()));
    // Each run constructs and destroys the dialog without showing it, so no painting is timed.
    const double openMs = best(runs, [&] {
        ViaField::Dialog dialog(video.layers(), video.viaLinks(), &video.componentInstances(), top, QPixmap(),
                                QTransform());
    });
    std::printf("%-44s %8.1f ms\n", "field dialog opened (contacts of 4 layers)", openMs);
    for (const QRectF &area : {QRectF(150.0, 50.0, 20.0, 10.0), QRectF(100.0, 40.0, 40.0, 25.0)}) {
        // Built outside the timed work, so only the plan is measured.
        const ViaField::Parameters parameters =
            field(video, top, {rectangle(area.x(), area.y(), area.width(), area.height())});
        report(qPrintable(QStringLiteral("field check %1 x %2 mm").arg(area.width()).arg(area.height())),
               best(runs, [&] { result = plan(video, parameters); }), result);
    }
    report("fingerprint of the real board",
           best(runs,
                [&] {
                    result = ViaField::Plan();
                    result.fingerprint =
                        ViaField::layerStackFingerprint(video.layers(), video.viaLinks(), &video.componentInstances());
                }),
           result);
    return 0;
}
