// Times the Board Outline editor on a large outline: a 20,000-vertex Board Outline layer (an outer contour of
// 10,000 vertices with a toothed edge and rounded corners, about 70 round and rectangular cutouts) with 50 NPTH
// holes. Measured: opening the editor model (every contour's corners treated), the refresh after one vertex of the
// outer contour moved (what each step of a handle drag costs), the refresh after every contour moved, one
// validation (the outline contours on the edge index, the holes against one board material), the contour build
// alone, and the same holes checked one by one with the plain scan over all edges for comparison. With --dialog
// the editor window itself is opened (offscreen) and a drag step and a validation through it are timed too.
//
// Times are the processor time of the one thread that does the work.
//
// Run by hand: bench_outline_editor [--runs N] [--dialog]

#include "boardoutlinecontours.h"
#include "boardoutlineeditordialog.h"
#include "outlineeditormodel.h"
#include "outlinegeometry.h"
#include "outlinevalidation.h"
#include "projectimage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numbers>
#include <vector>

using namespace Gerber;

namespace {

struct Timing {
    double best = 0.0;
    double median = 0.0;
};

// The processor time of this thread in milliseconds: on a shared machine it varies far less than the clock on
// the wall, and everything timed here runs on this one thread.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Timing timeRuns(int runs, const std::function<void()> &prepare, const std::function<void()> &run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        const double start = threadMilliseconds();
        run();
        times.push_back(threadMilliseconds() - start);
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

void report(const char *what, const Timing &timing) {
    std::printf("%-58s best %9.2f ms   median %9.2f ms\n", what, timing.best, timing.median);
}

OutlineControl sharp(double x, double y) {
    return OutlineControl{QPointF(x, y), QStringLiteral("SHARP"), 0.0};
}

// 400 x 300 mm at 0.05 mm per pixel: 8000 x 6000 pixels.
ProjectImage layerTemplate() {
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_board_outline_1"));
    layer.setName(QStringLiteral("Board Outline"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("BOARD_OUTLINE"));
    layer.setGerberLayerSide(QStringLiteral("BOARD"));
    layer.setImageWidth(8400);
    layer.setImageHeight(6400);
    layer.setCalibrationPixels(1000.0);
    layer.setCalibrationMillimeters(50.0);
    return layer;
}

// The outer contour: a rectangle whose edges carry small teeth (2,500 vertices per side), its four corners
// rounded with 5 mm; the teeth keep 10 mm away from the corners.
QList<OutlineControl> outerContour() {
    QList<OutlineControl> contour;
    const int perSide = 2500;
    auto side = [&](QPointF from, QPointF to, QPointF inward) {
        contour.append(OutlineControl{from, QStringLiteral("ROUND"), 5.0});
        for (int i = 1; i < perSide; ++i) {
            const double t = 0.025 + 0.95 * double(i - 1) / (perSide - 2);
            QPointF p = from + (to - from) * t;
            if (i % 2 == 0)
                p += inward * 4.0;
            contour.append(OutlineControl{p, QStringLiteral("SHARP"), 0.0});
        }
    };
    const QPointF topLeft(200.0, 200.0);
    const QPointF topRight(8200.0, 200.0);
    const QPointF bottomRight(8200.0, 6200.0);
    const QPointF bottomLeft(200.0, 6200.0);
    side(topLeft, topRight, QPointF(0, 1));
    side(topRight, bottomRight, QPointF(-1, 0));
    side(bottomRight, bottomLeft, QPointF(0, -1));
    side(bottomLeft, topLeft, QPointF(1, 0));
    return contour;
}

struct Board {
    ProjectImage layer;
    int vertices = 0;
    int cutouts = 0;
};

// 72 cutouts on a 9 x 8 grid: circles of 12 to 22 mm diameter and 6 x 4 mm rectangles; 50 holes of 3.2 mm
// between them.
Board largeBoard() {
    Board board;
    board.layer = layerTemplate();
    const ProjectImage &layer = board.layer;
    QList<QList<OutlineControl>> contours{outerContour()};
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 9; ++column) {
            const QPointF centre(1000.0 + column * 800.0, 900.0 + row * 650.0);
            const QPointF centreMm = layer.mapPixelToMillimeters(centre);
            if ((row + column) % 3 == 0) {
                QList<OutlineControl> rectangle;
                for (const QPointF &corner : {QPointF(-60, -40), QPointF(60, -40), QPointF(60, 40), QPointF(-60, 40)})
                    rectangle.append(sharp(centre.x() + corner.x(), centre.y() + corner.y()));
                contours.append(rectangle);
            } else {
                const double radius = 6.0 + 0.5 * ((row * 9 + column) % 11);
                contours.append(outlineCircleContour(layer, centreMm, radius));
            }
        }
    }
    QList<CADTrace> traces;
    for (qsizetype i = 0; i < contours.size(); ++i) {
        CADTrace trace;
        trace.id = i == 0 ? QStringLiteral("board_outline_1") : QStringLiteral("cutout_%1").arg(i);
        trace.width_mm = 0.1;
        QString error;
        if (!applyCornerStyles(layer, contours.at(i), &trace, &error))
            std::printf("contour %lld refused: %s\n", (long long)i, qPrintable(error));
        traces.append(trace);
        board.vertices += int(contours.at(i).size());
    }
    board.cutouts = int(contours.size()) - 1;
    QList<MechanicalHole> holes;
    for (int i = 0; i < 50; ++i) {
        const int row = i / 10;
        const int column = i % 10;
        const QPointF centre(600.0 + column * 800.0, 580.0 + row * 1300.0);
        holes.append(MechanicalHole{QStringLiteral("npth_%1").arg(i), centre, 3.2});
    }
    board.layer.setTraces(traces);
    board.layer.setMechanicalHoles(holes);
    return board;
}

// The holes checked one by one, each against every edge: what a validation would cost without one material.
bool plainHoleScan(const ProjectImage &layer, const QList<CADTrace> &traces, const QList<MechanicalHole> &holes) {
    ProjectImage copy = layer;
    copy.setTraces(traces);
    const BoardCoordinateSystem system = outlineEditorCoordinateSystem(layer);
    const BoardOutlineContours contours = buildBoardOutlineContours(copy, system);
    if (!contours)
        return false;
    for (const MechanicalHole &hole : holes) {
        const std::optional<QPointF> centre = system.toBoard(hole.center);
        if (!centre || !checkViaInsideBoard(*contours, *centre, hole.diameter_mm / 2.0))
            return false;
    }
    return true;
}

void benchDialog(const Board &board, int runs) {
    BoardOutlineEditorDialog *dialog = nullptr;
    const Timing open = timeRuns(
        std::max(1, runs / 3), [&] { delete dialog; },
        [&] {
            dialog = new BoardOutlineEditorDialog(board.layer);
            dialog->show();
            QCoreApplication::processEvents();
        });
    report("editor window opened and shown", open);

    // A drag step of the first handle: the handle moves, the outer contour is treated again, the scene follows.
    auto *view = dialog->findChild<QGraphicsView *>(QStringLiteral("outlineEditorView"));
    QGraphicsItem *handle = nullptr;
    for (QGraphicsItem *item : view->scene()->items()) {
        if (item->zValue() == 10.0 && item->flags().testFlag(QGraphicsItem::ItemIsMovable))
            handle = item;
    }
    if (!handle) {
        std::printf("no vertex handle found\n");
        return;
    }
    const QPointF start = handle->pos();
    int step = 0;
    const Timing drag = timeRuns(runs, nullptr, [&] {
        handle->setPos(start + QPointF(0.0, (++step % 2) ? 3.0 : 0.0));
        view->viewport()->repaint();
    });
    report("one handle drag step through the window (with repaint)", drag);
    // The validation the drag steps asked for runs 120 ms after the last one, which enables "Accept".
    QEventLoop wait;
    QTimer::singleShot(300, &wait, &QEventLoop::quit);
    wait.exec();
    auto *accept = dialog->findChild<QAbstractButton *>(QStringLiteral("outlineAccept"));
    const Timing repaint = timeRuns(runs, nullptr, [&] { view->viewport()->repaint(); });
    report("one repaint of the view with the dimension overlay", repaint);
    // "Accept" validates at once and then closes the window; the button stays enabled for the next run.
    const Timing validate = timeRuns(runs, nullptr, [&] { accept->click(); });
    report("\"Accept\" (validation through the window)", validate);
    delete dialog;
}

} // namespace

int main(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool withDialog = arguments.contains(QStringLiteral("--dialog"));
    if (withDialog && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int runs = 9;
    const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments.at(at + 1).toInt());

    const Board board = largeBoard();
    std::printf(
        "Board Outline: %d vertices in %d contours (%d cutouts), %lld NPTH holes, %lld traced points\n\n",
        board.vertices, board.cutouts + 1, board.cutouts, (long long)board.layer.mechanicalHoles().size(),
        (long long)[&] {
            qsizetype points = 0;
            for (const CADTrace &trace : board.layer.traces())
                points += trace.precise_points.size();
            return points;
        }());

    std::optional<OutlineEditorModel> model;
    report("editor model opened (every contour treated)", timeRuns(runs, nullptr, [&] { model.emplace(board.layer); }));
    QString error;
    if (!model->validate(&error)) {
        std::printf("the board does not validate: %s\n", qPrintable(error));
        return 1;
    }

    int step = 0;
    const QPointF first = model->contours().first().first().point;
    report("refresh after one outer vertex moved (a drag step)",
           timeRuns(runs, nullptr, [&] { model->dragVertex(0, first + QPointF(0.0, (++step % 2) ? 2.0 : 0.0)); }));
    report("refresh after every contour moved",
           timeRuns(runs, nullptr, [&] { model->shiftContours((++step % 2) ? 0.05 : -0.05, 0.0, true); }));

    bool valid = true;
    report("one validation (contours on the edge index, holes in one material)",
           timeRuns(runs, nullptr, [&] { valid = model->validate() && valid; }));
    ProjectImage copy = board.layer;
    copy.setTraces(model->resultTraces());
    report("  of it: the contours alone", timeRuns(runs, nullptr, [&] {
               valid = buildBoardOutlineContours(copy, outlineEditorCoordinateSystem(board.layer)).has_value() && valid;
           }));
    report("  compare: the holes by the plain scan over every edge", timeRuns(runs, nullptr, [&] {
               valid = plainHoleScan(board.layer, model->resultTraces(), model->holes()) && valid;
           }));
    if (!valid) {
        std::printf("a validation failed\n");
        return 1;
    }

    if (withDialog)
        benchDialog(board, runs);
    return 0;
}
