// Opens the real board in the program's main window the way File > Open does and shows its top copper layer;
// prints the resident memory at each step.

#include "activelayerswitch.h"
#include "cadcanvas.h"
#include "mainwindowbuilder.h"
#include "projectcommands.h"
#include "realboard.h"
#include "scripteduserprompts.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QString packed =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/shared/boards/video.vlm.xz");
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
    QApplication::processEvents();
    printMemory("main window shown");

    if (!openProjectFromPath(*context, path)) {
        std::fprintf(stderr, "the board did not open\n");
        return 1;
    }
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    printMemory("board open, its saved layer shown");
    switchActiveLayerById(*context, QStringLiteral("cad_layer_3"), true);
    context->canvas->setZoomAt(1.0, QPointF(15000, 5000));
    context->canvas->repaint();
    const_cast<CanvasDetailPicture &>(context->canvas->detailPicture()).waitForIdle();
    context->canvas->repaint();
    printMemory("zoomed to 1:1, full-resolution part shown");
    context->canvas->fitToWindow();
    context->canvas->repaint();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    printMemory("back at fit");
    return 0;
}
