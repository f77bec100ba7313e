#include "layeroverlays.h"

#include "activelayerswitch.h"
#include "alignmentcommandstandins.h"
#include "synchronizationcommands.h"
#include "vialinkhandlers.h"
#include "mainwindowcontext.h"
#include "projectimage.h"

#include <QPushButton>
#include <QWidget>

void refreshLayerOverlayRow(MainWindowContext &context) {
    if (context.overlayRow)
        context.overlayRow->hide();
}

void resetLayerOverlays(MainWindowContext &context) {
    context.overlaidLayerIds.clear();
    refreshLayerOverlayRow(context);
    composeSynchronizedOverlay(context);
}

void openOverlayLayer(MainWindowContext &context, ProjectImage *layer, bool editing) {
    if (!layer)
        return;
    if (editing) {
        context.imageLayers.selectedOriginalId.clear();
        if (context.workingCopyButton)
            context.workingCopyButton->setEnabled(false);
    } else {
        context.imageLayers.selectedOriginalId = layer->id();
        if (context.workingCopyButton)
            context.workingCopyButton->setEnabled(true);
    }
    switchActiveLayer(context, layer, editing);
}

void toggleLayerOverlay(MainWindowContext &context, const QString &layerId, bool on, const QString &secondLayerId) {
    if (on) {
        context.overlaidLayerIds.insert(layerId);
        if (!secondLayerId.isEmpty())
            context.overlaidLayerIds.insert(secondLayerId);
    } else {
        context.overlaidLayerIds.remove(layerId);
    }
    composeSynchronizedOverlay(context);
    refreshViaProjections(context);
}
