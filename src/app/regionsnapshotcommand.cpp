/*
 * Starts a region capture only when an image is active and the canvas is visible; otherwise it
 * tells the user what to open and starts nothing.
 */
#include "regionsnapshotcommand.h"

#include "cadcanvas.h"
#include "libraryservices.h"
#include "mainwindowcontext.h"
#include "photocapture.h"
#include "phrasepairs.h"

#include <QMainWindow>

void startRegionSnapshot(MainWindowContext &context) {
    QWidget *window = context.window.get();
    // The canvas pointer is tested before isVisible() is called on it.
    if (context.activeImageId().isEmpty() || !context.canvas || !context.canvas->isVisible()) {
        context.prompts->information(
            window, Localization::interfaceText(QStringLiteral("Снимок участка")),
            Localization::interfaceText(QStringLiteral("Откройте изображение или CAD-слой на вкладке CAD.")));
        return;
    }
    PhotoCapture::captureRegion(context.canvas, window, libraryDialogServices(context));
}
