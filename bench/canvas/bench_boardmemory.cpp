// Opens the real board in the program's main window the way File > Open does and shows its top copper layer;
// prints the resident memory at each step and the time of a repaint of the canvas in the window at fit and
// zoomed in, with the window at its first size (1500 x 900) and at 1920 x 1080 (the offscreen screen is smaller
// than either, so the window is sized by hand rather than maximised). With a folder as the second argument, a
// picture of the window is saved there at each view.

#include "activelayerswitch.h"
#include "benchsupport.h"
#include "cadcanvas.h"
#include "mainwindowbuilder.h"
#include "projectcommands.h"
#include "scripteduserprompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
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

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QString packed =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/shared/boards/video.vlm.xz");
    const QString pictures = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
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
        switchActiveLayerById(*context, QStringLiteral("cad_layer_3"), true);
        canvas.fitToWindow();
        show(name("top_fit").constData(), "top copper at fit");
        canvas.setZoomAt(1.0, QPointF(15000, 5000));
        show(name("top_zoom1").constData(), "top copper zoomed to 1:1");
        printMemory("zoomed to 1:1, full-resolution part shown");
        canvas.setZoomAt(0.25, QPointF(9000, 5000));
        show(name("top_zoom025").constData(), "top copper at zoom 0.25");
        switchActiveLayerById(*context, QStringLiteral("cad_layer_5"), true);
        canvas.fitToWindow();
        show(name("inner2_fit").constData(), "inner copper 2 (a plane) at fit");
        canvas.setZoomAt(0.5, QPointF(6000, 6000));
        show(name("inner2_zoom05").constData(), "inner copper 2 at zoom 0.5");
        switchActiveLayerById(*context, QStringLiteral("cad_layer_3"), true);
        canvas.fitToWindow();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    }
    printMemory("back at fit");
    return 0;
}
