// Opens the real board in the program's main window the way File > Open does and shows its top copper layer;
// prints the resident memory at each step and the time of a repaint of the canvas in the window at fit and
// zoomed in, with the window at its first size (1500 x 900) and at 1920 x 1080 (the offscreen screen is smaller
// than either, so the window is sized by hand rather than maximised). Then it makes edits of every kind on the
// copper layers with the mouse and keys of the canvas, as a user does (a trace drawn, moved, widened, deleted; an
// SMD pad, a VIA and a copper area placed, moved, deleted; undo and redo), waits after each until the window has
// followed it (connectivity, rasters), and prints the window's peak memory against KiCad's window with the same
// board open. With a folder as the second argument, a picture of the window is saved there at each view.
//
// Run by hand: bench_canvas_boardmemory [--edits N] [--each] [path of video.vlm.xz, video4.vlm.xz ...] [folder for
// pictures]

#include "activelayerpicture.h"
#include "activelayerswitch.h"
#include "asyncconnectivityrebuild.h"
#include "benchsupport.h"
#include "cadcanvas.h"
#include "canvaspixmapcache.h"
#include "imagedecoding.h"
#include "layerobjectref.h"
#include "mainwindowbuilder.h"
#include "mainwindowcontext.h"
#include "pcbdrawingtool.h"
#include "projectcommands.h"
#include "scripteduserprompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The median time of a repaint of the canvas in milliseconds.
double repaintMilliseconds(CADCanvas &canvas) {
    std::vector<double> times;
    for (int round = 0; round < 40; ++round) {
        QElapsedTimer timer;
        timer.start();
        canvas.repaint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The peak resident memory of KiCad's window (pcbnew 6) with the board open, MiB, measured beside this benchmark
// on the same machine: video4.kicad_pcb.
constexpr double kKiCadWindowVideo4 = 1160.0;

void mouse(QWidget &widget, QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void click(QWidget &widget, const QPointF &at) {
    mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A press, a drag in steps and a release with the left button.
void drag(QWidget &widget, const QPointF &from, const QPointF &to) {
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        mouse(widget, QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::NoButton, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void key(QWidget &widget, int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

// Until the window has followed what was done: the background connectivity and the canvas's rasters.
void waitForWindow(MainWindowContext &context) {
    QElapsedTimer waited;
    waited.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while ((context.connectivityRebuild->commitOutstanding() || context.canvas->isRenderingRasters()) &&
             waited.elapsed() < 120000);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

enum class EditKind {
    TraceDrawn,
    TraceMoved,
    TraceWidened,
    TraceDeleted,
    PadPlaced,
    PadMoved,
    PadDeleted,
    ViaPlaced,
    ViaMoved,
    ViaDeleted,
    AreaPlaced,
    AreaMoved,
    AreaDeleted,
    Undo,
    Redo,
};
constexpr int kEditKinds = 15;
const char *const kEditNames[kEditKinds] = {"trace drawn",  "trace moved", "trace widened", "trace deleted",
                                            "pad placed",   "pad moved",   "pad deleted",   "VIA placed",
                                            "VIA moved",    "VIA deleted", "area placed",   "area moved",
                                            "area deleted", "undo",        "redo"};

// The program refuses to show a layer whose picture is over its decoding limit (video4's, 64626 x 23090), and
// then no edit can be made on it. Such a layer gets a dark picture of the same size in the canvas's picture
// cache, held reduced as the canvas holds a large picture (as much memory as the decoded picture would take), so
// that the window can show and edit the board. True when a stand-in was put in.
bool standInForRefusedPicture(CADCanvas &canvas, const QList<ProjectImage> &layers, const ProjectImage &layer) {
    const QByteArray picture = activeLayerPicture(layers, layer, true).bytes;
    const ImageProbe probe = probeImage(picture);
    if (!probe.readable || probe.withinMemoryLimit || !canvas.cachedLayerPixmap(picture).isNull())
        return false;
    LayerPicture standIn;
    standIn.size = probe.size;
    standIn.reduction = CanvasPixmapCache::displayReduction(probe.size);
    QPixmap pixmap((probe.size.width() + standIn.reduction - 1) / standIn.reduction,
                   (probe.size.height() + standIn.reduction - 1) / standIn.reduction);
    pixmap.fill(QColor(24, 40, 32));
    standIn.pixmap = pixmap;
    const_cast<CanvasPixmapCache &>(canvas.pixmapCache()).insert(picture, standIn);
    return true;
}

// Shows the layer as the layer switch does; a layer the switch refuses for its picture (see above) is shown from
// its stand-in the way the switch shows any other.
void showLayer(MainWindowContext &context, const QString &id) {
    switchActiveLayerById(context, id, true);
    CADCanvas &canvas = *context.canvas;
    if (canvas.activeLayer() && canvas.activeLayer()->id() == id)
        return;
    ProjectImage *layer = context.project->findLayer(id);
    if (!layer || !canvas.loadLayerPixmap(activeLayerPicture(context.project->layers(), *layer, true).bytes))
        return;
    context.session->activeImageId = id;
    context.session->activeImageIsLayer = true;
    canvas.setActiveLayer(layer);
    canvas.setDisplayMode(context.session->cadLayerDisplayMode);
    canvas.setShowingOriginal(layer->isLocked());
}

// One edit of the kind on the active layer, made with the canvas's mouse and keys at a place of the drawn copper
// (the view is zoomed to it first); false when the layer holds nothing to make it on.
bool makeEdit(CADCanvas &canvas, EditKind kind, QRandomGenerator &random) {
    const ProjectImage *layer = canvas.activeLayer();
    if (!layer || layer->traces().isEmpty())
        return false;
    const auto pickIndex = [&](qsizetype count) { return count > 0 ? int(random.bounded(int(count))) : -1; };
    // Where the edit happens, in layer pixels.
    QPointF at;
    int index = -1;
    ObjectKind objectKind = ObjectKind::Trace;
    switch (kind) {
    case EditKind::PadMoved:
    case EditKind::PadDeleted:
        index = pickIndex(layer->pads().size());
        if (index < 0)
            return false;
        at = QRectF(layer->pads().at(index).rect).center();
        objectKind = ObjectKind::Pad;
        break;
    case EditKind::ViaMoved:
    case EditKind::ViaDeleted:
        index = pickIndex(layer->vias().size());
        if (index < 0)
            return false;
        at = QPointF(layer->vias().at(index).center);
        objectKind = ObjectKind::Via;
        break;
    case EditKind::AreaMoved:
    case EditKind::AreaDeleted:
        index = pickIndex(layer->copperAreas().size());
        if (index < 0)
            return false;
        at = QRectF(QPolygon(layer->copperAreas().at(index).outline).boundingRect()).center() +
             layer->copperAreas().at(index).placement_offset_px;
        objectKind = ObjectKind::CopperArea;
        break;
    default: {
        index = pickIndex(layer->traces().size());
        const CADTrace &trace = layer->traces().at(index);
        at = tracePoint(trace, int(trace.points.size()) - 1);
        objectKind = ObjectKind::Trace;
    }
    }
    canvas.setZoomAt(0.5, at);
    const QPointF p = canvas.viewTransform().map(at);
    const QPointF step(24.0, 18.0);
    switch (kind) {
    case EditKind::TraceDrawn:
        canvas.applyToolCursor(PCBDrawingToolTrace);
        click(canvas, p);
        click(canvas, p + QPointF(step.x(), 0.0));
        click(canvas, p + step);
        canvas.finishDrawing();
        canvas.applyToolCursor(PCBDrawingToolNone);
        return true;
    case EditKind::TraceWidened:
        canvas.setSelectedObject(layerObjectRef(*layer, ObjectKind::Trace, index), index);
        return canvas.layerEditor().editTraceWidth(*canvas.selectedObject(), layer->traces().at(index).width_mm * 1.5,
                                                   index) &&
               (canvas.notifyLayerModified(), true);
    case EditKind::PadPlaced:
        canvas.applyToolCursor(PCBDrawingToolRectPad);
        click(canvas, p + step);
        canvas.applyToolCursor(PCBDrawingToolNone);
        return true;
    case EditKind::ViaPlaced:
        canvas.applyToolCursor(PCBDrawingToolVia);
        click(canvas, p + step);
        canvas.applyToolCursor(PCBDrawingToolNone);
        return true;
    case EditKind::AreaPlaced:
        canvas.applyToolCursor(PCBDrawingToolRectangularCopperArea);
        drag(canvas, p + step, p + step * 3.0);
        canvas.applyToolCursor(PCBDrawingToolNone);
        return true;
    case EditKind::TraceMoved:
    case EditKind::PadMoved:
    case EditKind::ViaMoved:
    case EditKind::AreaMoved:
        canvas.setSelectedObject(layerObjectRef(*layer, objectKind, index), index);
        canvas.applyToolCursor(PCBDrawingToolMoveObject);
        drag(canvas, p, p + step);
        canvas.applyToolCursor(PCBDrawingToolNone);
        return true;
    case EditKind::TraceDeleted:
    case EditKind::PadDeleted:
    case EditKind::ViaDeleted:
    case EditKind::AreaDeleted:
        canvas.setSelectedObject(layerObjectRef(*layer, objectKind, index), index);
        canvas.setFocus();
        key(canvas, Qt::Key_Delete);
        return true;
    case EditKind::Undo:
        return canvas.undo();
    case EditKind::Redo:
        return canvas.redo();
    }
    return false;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = application.arguments().mid(1);
    int edits = 50;
    const qsizetype editsAt = args.indexOf(QStringLiteral("--edits"));
    if (editsAt >= 0 && editsAt + 1 < args.size()) {
        edits = std::max(0, args.at(editsAt + 1).toInt());
        args.remove(editsAt, 2);
    }
    const bool each = args.removeAll(QStringLiteral("--each")) > 0;
    const QString packed = args.size() > 0 ? args.at(0) : QStringLiteral("/work/shared/boards/video.vlm.xz");
    const QString pictures = args.size() > 1 ? args.at(1) : QString();
    std::printf("load before: %s\n", qPrintable(machineLoad()));
    QTemporaryDir folder;
    const QString path = unpackRealBoard(folder, packed);
    if (path.isEmpty())
        return 1;
    printMemory("start");

    prepareApplication(application);
    ScriptedUserPrompts prompts;
    MainWindowOptions options;
    options.settingsPath = folder.filePath(QStringLiteral("settings.ini"));
    options.recoverySettingsPath = folder.filePath(QStringLiteral("recovery.ini"));
    options.recoveryFolder = folder.filePath(QStringLiteral("snapshots"));
    options.prompts = &prompts;
    std::unique_ptr<MainWindowContext> context = buildMainWindow(application, options);
    showMainWindow(*context);
    // The start-up overlay closes by itself after a moment.
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 4000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    printMemory("main window shown");

    if (!openProjectFromPath(*context, path)) {
        std::fprintf(stderr, "the board did not open\n");
        return 1;
    }
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    printMemory("board open, its saved layer shown");
    CADCanvas &canvas = *context->canvas;
    bool standIns = false;
    for (const ProjectImage &layer : context->project->layers()) {
        if (layer.layerKind() == QLatin1String("CAD"))
            standIns = standInForRefusedPicture(canvas, context->project->layers(), layer) || standIns;
    }
    if (standIns) {
        std::printf("(the layer pictures are over the program's decoding limit, which refuses to show the layers; a "
                    "dark picture of their size stands in for them here)\n");
        printMemory("stand-in pictures made");
    }
    auto show = [&](const char *name, const char *what) {
        canvas.repaint();
        const_cast<CanvasDetailPicture &>(canvas.detailPicture()).waitForIdle();
        // The rasters rendered on the pool arrive and are drawn; the repaints timed below draw them again.
        QElapsedTimer waited;
        waited.start();
        while (canvas.isRenderingRasters() && waited.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        std::printf("%-44s repaint %7.2f ms (canvas %d x %d, zoom %.4f)\n", what, repaintMilliseconds(canvas),
                    canvas.width(), canvas.height(), canvas.zoom());
        if (!pictures.isEmpty())
            context->window->grab().save(QDir(pictures).filePath(QString::fromLatin1(name) + ".png"));
    };

    for (const QSize &size : {QSize(1500, 900), QSize(1920, 1080)}) {
        context->window->showNormal();
        context->window->resize(size);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        std::printf("window %d x %d:\n", context->window->width(), context->window->height());
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        auto name = [&](const char *view) { return (QString::fromLatin1(view) + suffix).toLatin1(); };
        showLayer(*context, QStringLiteral("cad_layer_3"));
        canvas.fitToWindow();
        show(name("top_fit").constData(), "top copper at fit");
        canvas.setZoomAt(1.0, QPointF(15000, 5000));
        show(name("top_zoom1").constData(), "top copper zoomed to 1:1");
        printMemory("zoomed to 1:1, full-resolution part shown");
        canvas.setZoomAt(0.25, QPointF(9000, 5000));
        show(name("top_zoom025").constData(), "top copper at zoom 0.25");
        showLayer(*context, QStringLiteral("cad_layer_5"));
        canvas.fitToWindow();
        show(name("inner2_fit").constData(), "inner copper 2 (a plane) at fit");
        canvas.setZoomAt(0.5, QPointF(6000, 6000));
        show(name("inner2_zoom05").constData(), "inner copper 2 at zoom 0.5");
        showLayer(*context, QStringLiteral("cad_layer_3"));
        canvas.fitToWindow();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    }
    printMemory("back at fit");

    // Edits of every kind in turn, on the copper layers in turn.
    QStringList copper;
    for (const ProjectImage &layer : context->project->layers()) {
        if (layer.layerKind() == QLatin1String("CAD") && layer.gerberLayerType() == QLatin1String("COPPER"))
            copper.append(layer.id());
    }
    QRandomGenerator random(68);
    int made = 0;
    std::vector<int> perKind(kEditKinds, 0);
    double slowestWait = 0.0;
    for (int serial = 0; serial < edits && !copper.isEmpty(); ++serial) {
        const EditKind kind = EditKind(serial % kEditKinds);
        if (serial % kEditKinds == 0 || kind == EditKind::PadPlaced || kind == EditKind::AreaPlaced) {
            showLayer(*context, copper.at((serial / 3) % copper.size()));
            waitForWindow(*context);
        }
        QElapsedTimer timer;
        timer.start();
        if (makeEdit(canvas, kind, random)) {
            ++made;
            ++perKind[int(kind)];
        }
        waitForWindow(*context);
        slowestWait = std::max(slowestWait, timer.nsecsElapsed() / 1e6);
        if (each || (serial + 1) % 10 == 0) {
            const QByteArray when = QStringLiteral("after %1 edits (%2)")
                                        .arg(serial + 1)
                                        .arg(QLatin1String(kEditNames[int(kind)]))
                                        .toLatin1();
            printMemory(when.constData());
        }
    }
    std::printf("edits made: %d of %d;", made, edits);
    for (int k = 0; k < kEditKinds; ++k)
        std::printf(" %s %d%s", kEditNames[k], perKind[k], k + 1 < kEditKinds ? "," : "\n");
    std::printf("slowest edit until the window followed it: %.0f ms\n", slowestWait);
    const double peak = statusMegabytes("VmHWM:");
    std::printf("window peak after the edits: %.0f MiB; KiCad's window with video4 open: %.0f MiB (%.2fx)\n", peak,
                kKiCadWindowVideo4, peak / kKiCadWindowVideo4);
    std::printf("load after: %s\n", qPrintable(machineLoad()));
    return 0;
}
