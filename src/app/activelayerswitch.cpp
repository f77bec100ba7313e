#include "activelayerswitch.h"

#include "cadcanvas.h"
#include "cadproject.h"
#include "imagedecoding.h"
#include "mainwindowcontext.h"
#include "pcbboardviewpanel.h"
#include "perftrace.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>

namespace {

const QString kHighResolutionTitle = QStringLiteral("High Resolution");

void showStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(text, milliseconds);
}

void warn(MainWindowContext &context, const QString &text) {
    if (context.prompts)
        context.prompts->warning(context.window.get(), kHighResolutionTitle, text);
}

} // namespace

void switchActiveLayer(MainWindowContext &context, ProjectImage *record, bool isLayer) {
    PerfTrace trace("layer.switch", 0.0);
    CADCanvas *canvas = context.canvas;
    if (!canvas || !record || !context.project)
        return;

    const bool isCad = isLayer && record->layerKind() == QLatin1String("CAD");
    QByteArray bytes = record->imageData();
    const ProjectImage *background = nullptr;
    if (isCad) {
        for (const ProjectImage &layer : std::as_const(context.project->layers())) {
            if (layer.id() == record->processingSourceLayerId() && layer.layerKind() == QLatin1String("CROP")) {
                background = &layer;
                bytes = layer.imageData();
                break;
            }
        }
    }
    if (bytes.isEmpty()) {
        showStatus(context,
                   isCad ? QStringLiteral("CAD layer has no available Crop background.")
                         : QStringLiteral("The selected image layer has no image data."),
                   5000);
        return;
    }
    const ImageProbe probe = probeImage(bytes);
    if (!probe.readable) {
        warn(context, QStringLiteral("The selected image cannot be decoded."));
        return;
    }
    if (!probe.withinMemoryLimit) {
        warn(context, QStringLiteral("The image requires approximately %1 MB when decoded; the safe limit is %2 MB.")
                          .arg(probe.decodedBytes / 1048576)
                          .arg(imageAllocationLimitMegabytes()));
        return;
    }
    if (!canvas->loadLayerPixmap(bytes)) {
        warn(context, QStringLiteral("The image passed validation but could not be loaded into the canvas. Available "
                                     "system memory may be insufficient."));
        return;
    }

    const QString backgroundName = background ? background->name() : QStringLiteral("missing Crop");
    context.activeImageId = record->id();
    context.activeImageIsLayer = isLayer;
    {
        PerfTrace bind("layer.bind", 0.0);
        canvas->setActiveLayer(record);
    }
    // A CAD layer shows image and CAD until the display-mode commands exist; photos and other layers image only.
    canvas->setDisplayMode(isCad ? 1 : 0);
    canvas->setShowingOriginal(!isLayer || (isCad && record->isLocked()));
    if (context.refreshActiveLayerActions)
        context.refreshActiveLayerActions(isLayer);

    QString first;
    if (isCad)
        first = QStringLiteral("CAD layer active: %1 (%2 background)").arg(record->name(), backgroundName);
    else if (isLayer)
        first = QStringLiteral("Layer active: %1").arg(record->name());
    else
        first = QStringLiteral("Original image: view only — %1").arg(record->originalFilename());
    showStatus(context,
               first + QStringLiteral(" — %1 x %2%3")
                           .arg(probe.size.width())
                           .arg(probe.size.height())
                           .arg(probe.highResolution ? QStringLiteral(" High Resolution") : QString()),
               4000);

    if (context.mainTabs && context.cadWorkspace && context.cleanPcbPanel &&
        context.mainTabs->currentWidget() == context.cleanPcbPanel)
        context.mainTabs->setCurrentWidget(context.cadWorkspace);
}
