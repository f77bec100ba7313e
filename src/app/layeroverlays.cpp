/*
 * Connects the bar above the canvas to the session. The panel's buttons and check boxes call the
 * commands here, which change the selected original or the overlaid set in the session;
 * refreshLayerOverlayRow then copies the active image and that set into the panel and rebuilds it.
 * The session's set is the one that counts, so it is changed before each refresh.
 */
#include "layeroverlays.h"

#include "activelayerswitch.h"
#include "cadproject.h"
#include "layeroverlaypanel.h"
#include "mainwindowcontext.h"
#include "projectimage.h"
#include "synchronizationcommands.h"
#include "vialinkhandlers.h"

#include <QPushButton>
#include <QWidget>

void installLayerOverlayPanel(MainWindowContext &context, QScrollArea *bar, QHBoxLayout *row) {
    auto panel = std::make_unique<LayerOverlayPanel>();
    panel->setContainer(bar, row);
    // The panel keeps this bare pointer and the refresh below does not renew it, so a different
    // project object has to be given to the panel with setProject.
    panel->setProject(context.project.get());
    // Both handlers hold the address of the context, which therefore has to stay in place for as
    // long as the panel is used.
    MainWindowContext *ctx = &context;
    panel->setOpenLayerHandler([ctx](ProjectImage *layer, bool isLayer) { openOverlayLayer(*ctx, layer, isLayer); });
    panel->setOverlayToggledHandler([ctx](const QString &rowId, bool checked, const QString &activeId) {
        toggleLayerOverlay(*ctx, rowId, checked, activeId);
    });
    context.layerOverlayPanel = std::move(panel);
}

void refreshLayerOverlayRow(MainWindowContext &context) {
    LayerOverlayPanel *panel = context.layerOverlayPanel.get();
    if (!panel) {
        if (context.overlayRow)
            context.overlayRow->hide();
        return;
    }
    // Stays null without a project, a session or an active id; the panel then finds no rows and
    // hides the bar.
    const ProjectImage *active = nullptr;
    if (context.project && context.session && !context.activeImageId().isEmpty()) {
        const CADProject &project = *context.project;
        active = context.activeImageIsLayer() ? project.findLayer(context.activeImageId())
                                              : project.findImage(context.activeImageId());
    }
    panel->setActiveLayer(active, context.activeImageIsLayer());
    panel->setOverlaidLayerIds(context.session ? context.session->overlaidLayerIds : QSet<QString>());
    panel->rebuild();
}

void resetLayerOverlays(MainWindowContext &context) {
    if (context.session)
        context.session->overlaidLayerIds.clear();
    refreshLayerOverlayRow(context);
    composeSynchronizedOverlay(context);
}

void openOverlayLayer(MainWindowContext &context, ProjectImage *layer, bool editing) {
    if (!layer || !context.session)
        return;
    if (editing) {
        context.session->selectedOriginalId.clear();
        if (context.workingCopyButton)
            context.workingCopyButton->setEnabled(false);
    } else {
        context.session->selectedOriginalId = layer->id();
        if (context.workingCopyButton)
            context.workingCopyButton->setEnabled(true);
    }
    switchActiveLayer(context, layer, editing);
}

void toggleLayerOverlay(MainWindowContext &context, const QString &layerId, bool on, const QString &secondLayerId) {
    if (!context.session)
        return;
    QSet<QString> &overlaid = context.session->overlaidLayerIds;
    // With A active, checking B puts both A and B in the set. Unchecking B takes out B alone, so A
    // remains. Adding a layer that is already there changes nothing.
    if (on) {
        overlaid.insert(layerId);
        if (!secondLayerId.isEmpty())
            overlaid.insert(secondLayerId);
    } else {
        overlaid.remove(layerId);
    }
    // A check box gets here from its own toggled signal, and this refresh removes that very box;
    // it works because the panel puts off deleting its widgets.
    refreshLayerOverlayRow(context);
    composeSynchronizedOverlay(context);
    refreshViaProjections(context);
}
