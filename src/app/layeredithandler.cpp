#include "layeredithandler.h"

#include "asyncconnectivityrebuild.h"
#include "automaticbottomvia.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvascallbacks.h"
#include "componentcommutation.h"
#include "derivedlayercommands.h"
#include "editfollowing.h"
#include "electricalrebuild.h"
#include "electricalviews.h"
#include "incrementalconnectivity.h"
#include "layerinfotable.h"
#include "mainwindowcontext.h"
#include "networks.h"
#include "perftrace.h"
#include "phrasepairs.h"
#include "propertiespanel.h"
#include "smdpadtool.h"
#include "statusbarlabels.h"
#include "synchronizationcommands.h"
#include "synchronizedviaindex.h"
#include "vialinkdialog.h"
#include "vialinkhandlers.h"
#include "vialinks.h"
#include "vialinkupkeep.h"
#include "viaviewinputs.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <optional>

namespace {

// The first network of the VIA, for its highlight once the connectivity follows it.
QString viaNetwork(MainWindowContext &context, const ProjectImage &layer, const CADVia &via) {
    Electrical::NetworkQueryIndex &queries = context.session->networkQueries;
    const QStringList networks =
        via.inter_layer_link_id.isEmpty()
            ? queries.networksOfObject(*context.project, ObjectKind::Via, layer.id(), via.id)
            : queries.networksOfObject(*context.project, ObjectKind::Via, QString(), via.inter_layer_link_id);
    return networks.value(0);
}

// The VIA the record placed with the VIA tool on its layer, or null.
const CADVia *placedVia(const ProjectImage *layer, const EditRecord &record) {
    if (!layer || record.cause != EditCause::ViaPlacement)
        return nullptr;
    const QString id = record.onlyAdded(ObjectKind::Via);
    if (id.isEmpty())
        return nullptr;
    // The VIA tool appends the VIA it placed: the list is searched from its end.
    const QList<CADVia> &vias = layer->vias();
    const auto it = std::find_if(vias.crbegin(), vias.crend(), [&id](const CADVia &via) { return via.id == id; });
    return it != vias.crend() ? &*it : nullptr;
}

bool editingActiveLayer(const MainWindowContext &context) {
    return context.editing() && activeDerivedLayer(context);
}

} // namespace

void onCadLayerModified(MainWindowContext &context, ProjectImage *layer, const EditRecord &reported) {
    PerfTrace trace("cad.properties.commit", 0.0);
    CADCanvas *canvas = context.canvas;
    if (!canvas || !context.project || !context.session)
        return;
    CADProject &project = *context.project;
    // The record may move while the handler works: it is named by its id from here on.
    const QString layerId = layer ? layer->id() : QString();
    // Read without making the project's layer list its own while a worker's copy shares it.
    auto current = [&project, &layerId]() -> const ProjectImage * {
        return layerId.isEmpty() ? nullptr : std::as_const(project).findLayer(layerId);
    };
    const bool isCad = layer && layer->layerKind() == QLatin1String("CAD");
    const bool layerSwitch = reported.cause == EditCause::LayerSwitch;
    if (!layerSwitch)
        context.markProjectChanged();

    if (isCad) {
        EditRecord record = reported;
        {
            // The connectivity's share of the handler, apart from the views it refreshes.
            PerfTrace connectivityTrace("cad.properties.commit.connectivity", 0.0);
            const EditFollowing following = followEdit(context, record);
            // The placed VIA's net is highlighted by the background rebuild's completion when the edit went there.
            ElectricalViewState &views = context.session->electricalViews;
            if (following == EditFollowing::Background || following == EditFollowing::Worker) {
                views.pendingViaLayerId.clear();
                views.pendingViaId.clear();
                if (const CADVia *via = placedVia(current(), record)) {
                    views.pendingViaLayerId = layerId;
                    views.pendingViaId = via->id;
                }
                if (following == EditFollowing::Background)
                    views.highlightedNetwork.clear();
            }
            // A follow handed to the worker starts now, before the views below: it works on a copy of the project
            // and on the incremental engine, which none of the views reads (they read the open project and the
            // engine's change log), so what they show is the same either way, and the result is not waiting for them.
            if (following == EditFollowing::Worker && context.connectivityRebuild)
                context.connectivityRebuild->startQueuedFollow();
        }
        showLayerInfo(context, current());
        const bool rebuildPending = context.connectivityRebuild && context.connectivityRebuild->commitOutstanding();
        // (A follow on the worker highlights the placed VIA's net when its result is in.)
        if (const ProjectImage *edited = current(); !rebuildPending) {
            if (const CADVia *via = placedVia(edited, record))
                context.session->electricalViews.highlightedNetwork = viaNetwork(context, *edited, *via);
        }
    } else {
        showLayerInfo(context, current());
    }

    // The panel's network highlight refreshes the electrical markers as well.
    updatePropertiesPanel(context, current(), canvas->selectedObjectKind(), canvas->selectedObjectIndex());
    if (!layerSwitch) {
        composeSynchronizedOverlay(context);
        refreshViaProjections(context);
    }
    // The views hold the connection list now: the copy the next edit changes is begun at once (unless a task on the
    // worker holds the engine).
    if (context.session && context.session->incrementalConnectivity &&
        !(context.connectivityRebuild && context.connectivityRebuild->taskRunning()))
        context.session->incrementalConnectivity->beginSpareList();
    // Any other follow queued meanwhile starts before the repaint and the other events that wait: what the user
    // waits for next is its connectivity.
    if (context.connectivityRebuild)
        context.connectivityRebuild->startQueuedFollow();
}

void onCanvasSelectionChanged(MainWindowContext &context, ProjectImage *layer, const std::optional<ObjectRef> &object) {
    const std::optional<ObjectKind> kind = object ? std::optional(object->kind) : std::nullopt;
    const int index = object && context.canvas ? context.canvas->objectIndexOnActiveLayer(*object) : -1;
    selectViaAlignmentTarget(context, layer, kind, index);
}

void checkDrawingToolAction(MainWindowContext &context) {
    if (context.refreshActiveLayerActions)
        context.refreshActiveLayerActions(editingActiveLayer(context));
    showDrawingToolHint(context);
    CADCanvas *canvas = context.canvas;
    if (!canvas)
        return;
    const int tool = canvas->drawingTool();
    QAction *action = drawingToolAction(context, tool);
    if (!action)
        action = context.actions.selectObject;
    if (action && !action->isChecked())
        action->setChecked(true);
    if (tool >= PCBDrawingToolRectPad && tool <= PCBDrawingToolRoundPad)
        saveSmdPadToolSettings(context.settingsPath, canvas->smdPadToolSettings());
}
