// Times the clean PCB view on the real board (KiCad's "video" demo as a project, ../shared/boards): building the
// snapshot (the forced refill of every copper area included), and painting it with every layer shown: the first
// frame (the layer rasters rendered), a repeated frame, a pan by whole pixels, a frame zoomed in on a corner, and a
// zoom step while zooming (scaled rasters). The widget is painted offscreen.
//
// Run by hand: QT_QPA_PLATFORM=offscreen bench_boardview_snapshot [--board video.vlm.xz] [--runs N] [--size WxH]

#include "benchsupport.h"
#include "boardcanvas.h"
#include "boardsnapshot.h"
#include "projectfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One frame of the widget, painted as the window system would.
void paintFrame(PcbBoardView::BoardCanvas &canvas, QImage &target) {
    // The image is reused for all frames; without clearing it, translucent parts would be blended
    // over the previous frame.
    target.fill(Qt::transparent);
    QPainter painter(&target);
    canvas.render(&painter);
}

// A middle-button drag by the offset.
void panBy(PcbBoardView::BoardCanvas &canvas, const QPointF &offset) {
    const QPointF from(400, 300);
    // In each event the first button is the one that caused it and the second the set held down.
    // The press has the middle button in both, the move has no cause but the button held, and the
    // release has it as cause with nothing held any more.
    QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    // sendEvent delivers at once and returns after the handling, so the event can live on the
    // stack and the pan is complete before the next frame is painted.
    QApplication::sendEvent(&canvas, &press);
    QMouseEvent move(QEvent::MouseMove, from + offset, from + offset, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, from + offset, from + offset, Qt::MiddleButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&canvas, &release);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QString board = QStringLiteral(VELMORA_VIDEO_BOARD);
    int runs = 5;
    QSize size(1600, 900);
    const QStringList args = app.arguments();
    // Options are read as name and value pairs: a last name without a value is ignored, and so is
    // an unknown pair.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--board"))
            board = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--size")) {
            // Only a text that splits into exactly two parts, such as 1600x900, replaces the
            // default size.
            const QStringList parts = args.at(i + 1).split(QLatin1Char('x'));
            if (parts.size() == 2)
                size = QSize(parts.at(0).toInt(), parts.at(1).toInt());
        }
    }

    // The folder and the board unpacked into it are removed when this object is destroyed at the
    // end of main.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("video.vlm"));
    if (board.isEmpty() || !unpackXz(board, path)) {
        std::fprintf(stderr, "The board %s could not be unpacked.\n", qPrintable(board));
        return 1;
    }
    CADProject project;
    QString error;
    // Started after the unpacking, so the printed time covers reading the project alone.
    QElapsedTimer load;
    load.start();
    if (!readProjectFile(path, &project, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("board %s read in %.0f ms; %d runs, canvas %dx%d\n", qPrintable(board),
                double(load.nsecsElapsed()) / 1e6, runs, size.width(), size.height());

    std::optional<PcbBoardView::BoardSnapshot> snapshot;
    // The first callable prepares a run and the second does the work named in the label. Building
    // needs no preparation, and the snapshot of the last run is the one used from here on.
    printTiming("snapshot build (refill included)",
           timeRuns(
               runs, [] {}, [&] { snapshot = PcbBoardView::buildBoardSnapshot(project, &error); }));
    if (!snapshot) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    int traces = 0, vias = 0, pads = 0, areas = 0;
    // Collects the layer ids during the count, so that the canvas can be told to show every layer.
    QSet<QString> all;
    for (const PcbBoardView::BoardLayer &layer : snapshot->layers) {
        all.insert(layer.id);
        traces += int(layer.traces.size());
        vias += int(layer.vias.size());
        areas += int(layer.copperAreas.size());
        pads += int(layer.pads.size());
        // Pads are held in two places, directly on the layer and inside its components, and the
        // total needs both.
        for (const PcbBoardView::BoardComponent &component : layer.components)
            pads += int(component.pads.size());
    }
    std::printf("snapshot: %lld layers, %d traces, %d VIAs, %d pads, %d copper areas, %lld issues, %.1f x %.1f mm\n",
                qlonglong(snapshot->layers.size()), traces, vias, pads, areas, qlonglong(snapshot->issues.size()),
                snapshot->sizeMm.width(), snapshot->sizeMm.height());

    for (const PcbBoardView::BoardIssue &issue : snapshot->issues)
        std::printf("issue %s / %s (%s, %lld points): %s\n", qPrintable(issue.layerId), qPrintable(issue.objectId),
                    issue.isError ? "error" : "warning", qlonglong(issue.polygon.size()),
                    qPrintable(issue.reason.left(100)));

    PcbBoardView::BoardCanvas canvas;
    canvas.resize(size);
    canvas.setVisibleLayerIds(all);
    // Premultiplied ARGB is a format Qt's raster painting works in directly, so the timings do not
    // include a conversion. The image has the canvas's size, so a frame fills it exactly.
    QImage target(size, QImage::Format_ARGB32_Premultiplied);

    // The snapshot is set again before each run; otherwise only the first run would be a first
    // frame and the median would show a repeated one.
    printTiming("paint, first frame (rasters rendered)",
           timeRuns(
               runs, [&] { canvas.setSnapshot(snapshot); }, [&] { paintFrame(canvas, target); }));
    // Relies on the section before it having just painted this view, so nothing is prepared.
    // Putting another section in between would change what is measured.
    printTiming("paint, same view again", timeRuns(
                                         runs, [] {}, [&] { paintFrame(canvas, target); }));
    // The pans add up: five runs move the view by 15 and -10 pixels in total, each frame being one
    // new step from the one before.
    printTiming("paint, pan by 3 pixels",
           timeRuns(
               runs, [&] { panBy(canvas, QPointF(3, -2)); }, [&] { paintFrame(canvas, target); }));
    printTiming("paint, zoomed in on a corner (x8, first frame)", timeRuns(
                                                                 runs,
                                                                 [&] {
                                                                     canvas.setSnapshot(snapshot);
                                                                     // Without the reset the factor would build up from
                                                                     // run to run, 8 then 64 then 512, and each run would
                                                                     // paint a different view.
                                                                     canvas.resetView();
                                                                     canvas.zoomBy(8.0);
                                                                 },
                                                                 [&] { paintFrame(canvas, target); }));
    // Leaves the x8 corner view of the section above and paints the whole board once before the
    // zoom steps are timed.
    canvas.resetView();
    paintFrame(canvas, target);
    printTiming("paint, zoom step 1.2 while zooming", timeRuns(
                                                     runs,
                                                     [&] {
                                                         // Each run goes back to the starting view and paints
                                                         // it, so that rasters of that scale are there when
                                                         // the view grows by 1.2. The timed frame is then the
                                                         // first one after the step, and the steps do not
                                                         // multiply.
                                                         canvas.resetView();
                                                         paintFrame(canvas, target);
                                                         canvas.zoomBy(1.2);
                                                     },
                                                     [&] { paintFrame(canvas, target); }));
    target.save(dir.filePath(QStringLiteral("frame.png")));
    return 0;
}
