#include "layeredithandler.h"

#include "asyncconnectivityrebuild.h"
#include "automaticbottomvia.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "canvascallbacks.h"
#include "componentcommutation.h"
#include "derivedlayercommands.h"
#include "electricalrebuild.h"
#include "electricalviews.h"
#include "incrementalconnectivity.h"
#include "layereditrouting.h"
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

void showStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(text, milliseconds);
}

bool projectLayerHasVia(const CADProject &project, const QString &layerId, const QString &viaId) {
    const ProjectImage *layer = project.findLayer(layerId);
    if (!layer)
        return false;
    return std::any_of(layer->vias().cbegin(), layer->vias().cend(),
                       [&viaId](const CADVia &via) { return via.id == viaId; });
}

bool hasPlaneOrVoid(const CADProject &project) {
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (area.ground_plane || area.copper_void)
                return true;
        }
    }
    return false;
}

bool traceIsConnected(const CADProject &project, const QString &layerId, const QString &traceId) {
    const QString trace = QStringLiteral("TRACE");
    for (const ElectricalConnection &connection : project.electricalConnections()) {
        if ((connection.first_object_type == trace && connection.first_layer_id == layerId &&
             connection.first_object_id == traceId) ||
            (connection.second_object_type == trace && connection.second_layer_id == layerId &&
             connection.second_object_id == traceId))
            return true;
    }
    return false;
}

// Keeps the exact VIA alignment and the project's VIA links in step with the VIAs that are left.
void maintainViaLinks(MainWindowContext &context) {
    CADProject &project = *context.project;
    ProjectSession &projectSession = *context.session;
    ViaAlignmentSession &session = projectSession.electricalViews.viaAlignment;
    if (session.isActive()) {
        projectSession.settledViaLinkInputs.reset();
        if (!projectLayerHasVia(project, session.sourceLayerId(), session.sourceViaId())) {
            session.cancel(project);
            projectSession.electricalViews.automaticViaLinkInProgress = false;
            context.canvas->clearViaProjections();
            showStatus(context,
                       Localization::interfaceText(
                           QStringLiteral("MASTER VIA удалена — незавершённая операция автоматически закрыта.")),
                       7000);
            return;
        }
        if (session.hasTarget() && !projectLayerHasVia(project, session.targetLayerId(), session.targetViaId())) {
            session.clearTarget(project);
            showStatus(context,
                       Localization::interfaceText(QStringLiteral(
                           "Неправильная VIA удалена. Её захват отменён; проекция MASTER восстановлена.")),
                       7000);
        }
        project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
        return;
    }
    projectSession.electricalViews.automaticViaLinkInProgress = false;
    // The upkeep reads the layers, their VIAs, the links and the waiting set alone: where it last changed none of
    // them and they are still the same, it would change nothing again.
    std::optional<ViaViewInputs> &settled = projectSession.settledViaLinkInputs;
    if (settled && settled->unchangedIn(project, projectSession.waitingMasterVias))
        return;
    const QSet<QString> waitingBefore = projectSession.waitingMasterVias;
    // The upkeep follows the VIAs from edit to edit. Links equal to those the project holds are left in place, so
    // that what compares them by their list sees no change.
    const ViaLinkUpkeep::Outcome outcome = projectSession.viaLinkUpkeep.run(project, projectSession.waitingMasterVias);
    // Where the upkeep changed nothing, the state it leaves is one it would leave alone again.
    if (outcome.removedVias == 0 && !outcome.relinked && projectSession.waitingMasterVias == waitingBefore)
        settled = ViaViewInputs::capture(project, projectSession.waitingMasterVias, ViaViewInputs::Reads::LinkUpkeep);
    else
        settled.reset();
}

// The first network of the VIA placed at the index, for its highlight once the rebuild is in.
QString placedViaNetwork(MainWindowContext &context, const ProjectImage &layer, int viaIndex) {
    const CADVia &via = layer.vias().at(viaIndex);
    Electrical::NetworkQueryIndex &queries = context.session->networkQueries;
    const QStringList networks =
        via.inter_layer_link_id.isEmpty()
            ? queries.networksOfObject(*context.project, QStringLiteral("VIA"), layer.id(), via.id)
            : queries.networksOfObject(*context.project, QStringLiteral("VIA"), QString(), via.inter_layer_link_id);
    return networks.value(0);
}

// More copper objects than a full rebuild takes within a frame: such a project is rebuilt on the worker.
bool projectIsLarge(const CADProject &project) {
    qsizetype objects = 0;
    for (const ProjectImage &layer : project.layers())
        objects += layer.traces().size() + layer.pads().size() + layer.vias().size() + layer.copperAreas().size();
    for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances())
        objects += instance.definition_snapshot.footprint.pads.size();
    return objects > 1500;
}

bool editingActiveLayer(const MainWindowContext &context) {
    return context.editing() && context.project && context.activeImageIsLayer() &&
           std::as_const(*context.project).findLayer(context.activeImageId()) != nullptr;
}

} // namespace

void onCadLayerModified(MainWindowContext &context, ProjectImage *layer) {
    PerfTrace trace("cad.properties.commit", 0.0);
    CADCanvas *canvas = context.canvas;
    if (!canvas || !context.project || !context.session)
        return;
    CADProject &project = *context.project;
    // The record may move while the handler works: it is named by its id from here on.
    const QString layerId = layer ? layer->id() : QString();
    auto current = [&project, &layerId]() -> ProjectImage * {
        return layerId.isEmpty() ? nullptr : project.findLayer(layerId);
    };
    const bool isCad = layer && layer->layerKind() == QLatin1String("CAD");
    const bool layerSwitch = canvas->notifyingLayerSwitch();
    if (!layerSwitch)
        context.markProjectChanged();

    if (isCad) {
        // The connectivity's share of the handler, apart from the views it refreshes.
        std::optional<PerfTrace> connectivityTrace;
        connectivityTrace.emplace("cad.properties.commit.connectivity", 0.0);
        LayerEditFacts facts;
        facts.viaPlaced = canvas->notifyingViaPlacement();
        facts.areaCreated = canvas->notifyingAreaPlacement();
        facts.moveCommitted = canvas->notifyingObjectMove();
        facts.deleteCommitted = canvas->notifyingDelete();
        facts.deletedKind = canvas->deletedObjectKind();
        facts.footprintPlaced = canvas->notifyingComponentPlacement();
        facts.layerSwitch = layerSwitch;
        facts.tool = canvas->drawingTool();
        facts.pendingDrawing = canvas->hasPendingDrawing();
        facts.selectedKind = canvas->selectedObjectKind();
        facts.viaAlignmentActive = context.session->electricalViews.viaAlignment.isActive();
        const bool viaPlaced = facts.viaPlaced;
        const int selectedIndex = canvas->selectedObjectIndex();
        const int placedViaIndex = canvas->placedViaIndex();

        if (layerEditMaintainsViaLinks(facts)) {
            PerfTrace viaLinksTrace("cad.properties.commit.vialinks", 0.0);
            maintainViaLinks(context);
        }

        if (const ProjectImage *edited = current(); facts.tool == PCBDrawingToolTrace && facts.pendingDrawing &&
                                                    edited && facts.selectedKind == TraceObjectTrace &&
                                                    selectedIndex >= 0 && selectedIndex < edited->traces().size()) {
            const CADTrace &selected = edited->traces().at(selectedIndex);
            facts.selectedTraceFinished = !selected.unfinished;
            facts.selectedTraceConnected = traceIsConnected(project, layerId, selected.id);
        }
        facts.planeOrVoidPresent = hasPlaneOrVoid(project);

        AsyncConnectivityRebuild *rebuild = context.connectivityRebuild.get();
        LayerEditRebuild route = routeLayerEdit(facts);
        // Without a background worker the edit is rebuilt at once, as narrowly as it allows.
        if (route == LayerEditRebuild::Background && !rebuild) {
            LayerEditFacts immediate = facts;
            immediate.deleteCommitted = false;
            immediate.planeOrVoidPresent = false;
            route = routeLayerEdit(immediate);
        }
        // Queued background work holds earlier edits that a narrow rebuild would not cover; dropping it for the
        // immediate rebuild must not leave their connectivity stale.
        if ((route == LayerEditRebuild::Vias || route == LayerEditRebuild::TraceLayer) && rebuild &&
            rebuild->commitOutstanding())
            route = LayerEditRebuild::All;
        // A whole rebuild takes in a size edit of the properties panel that waits for its own.
        if (route == LayerEditRebuild::All || route == LayerEditRebuild::Background)
            cancelPropertiesPanelRebuild(context);
        if (context.layerEditRebuildRun)
            context.layerEditRebuildRun(route);
        ElectricalViewState &views = context.session->electricalViews;
        if (route != LayerEditRebuild::None && followEditIncrementally(context, layerId)) {
            // The contacts of what the edit touched are current; nothing else is rebuilt.
        } else if (route == LayerEditRebuild::Background ||
                   (rebuild && route != LayerEditRebuild::None && projectIsLarge(project))) {
            // The placed VIA's net is highlighted by the rebuild's completion.
            views.pendingViaLayerId.clear();
            views.pendingViaId.clear();
            const ProjectImage *edited = current();
            if (viaPlaced && edited && placedViaIndex >= 0 && placedViaIndex < edited->vias().size()) {
                views.pendingViaLayerId = layerId;
                views.pendingViaId = edited->vias().at(placedViaIndex).id;
            }
            enqueueBackgroundRebuild(context);
            views.highlightedNetwork.clear();
        } else if (route != LayerEditRebuild::None) {
            if (rebuild)
                rebuild->cancel();
            if (context.interactiveRebuildLabel)
                context.interactiveRebuildLabel->hide();
            if (route == LayerEditRebuild::Vias) {
                Electrical::rebuildVias(project);
            } else if (route == LayerEditRebuild::TraceLayer) {
                Electrical::rebuildTraceLayer(project, layerId);
            } else {
                Electrical::rebuildAll(project);
                context.session->incrementalConnectivity->adopt(project);
            }
        }
        connectivityTrace.reset();

        showLayerInfo(context, current());
        const ProjectImage *edited = current();
        const bool rebuildPending = context.connectivityRebuild && context.connectivityRebuild->commitOutstanding();
        if (!rebuildPending && viaPlaced && edited && placedViaIndex >= 0 && placedViaIndex < edited->vias().size())
            views.highlightedNetwork = placedViaNetwork(context, *edited, placedViaIndex);
    } else {
        showLayerInfo(context, current());
    }

    updatePropertiesPanel(context, current(), canvas->selectedObjectKind(), canvas->selectedObjectIndex());
    if (!layerSwitch) {
        composeSynchronizedOverlay(context);
        refreshViaProjections(context);
        updateElectricalMarkers(context);
    }
    // The views hold the connection list now: the copy the next edit changes is begun at once.
    if (context.session && context.session->incrementalConnectivity)
        context.session->incrementalConnectivity->beginSpareList();
}

bool followEditIncrementally(MainWindowContext &context, const QString &layerId) {
    Electrical::IncrementalConnectivity *engine =
        context.session ? context.session->incrementalConnectivity.get() : nullptr;
    if (!engine || !context.project)
        return false;
    if (!layerId.isEmpty())
        engine->markLayerDirty(layerId);
    // Work that would hold the window longer than a frame goes to the background rebuild.
    constexpr double kInPlaceBudgetMs = 10.0;
    if (engine->update(*context.project, nullptr, kInPlaceBudgetMs) !=
        Electrical::IncrementalConnectivity::Outcome::Updated)
        return false;
    // The update covers everything since the last full rebuild: queued work has nothing left to add.
    if (context.connectivityRebuild)
        context.connectivityRebuild->cancel();
    if (context.interactiveRebuildLabel)
        context.interactiveRebuildLabel->hide();
    return true;
}

void enqueueBackgroundRebuild(MainWindowContext &context) {
    if (!context.connectivityRebuild || !context.project)
        return;
    context.connectivityRebuild->enqueueCommit(*context.project);
    if (QLabel *label = context.interactiveRebuildLabel) {
        label->setText(Localization::interfaceText(QStringLiteral("Пересчёт заливки и связей… предварительный вид")));
        label->show();
    }
}

void onCanvasSelectionChanged(MainWindowContext &context, ProjectImage *layer, int kind, int index) {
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
