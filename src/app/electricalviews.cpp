/*
 * Turns the connectivity of the open project into what the main window shows: highlighted
 * networks, electrical markers, the audit label, a pin's properties and status texts. The
 * selection and pin functions write the wanted state (highlighted network, reached networks,
 * selected pin) into the session's view state and then call highlightNetwork, which resolves it to
 * object ids on the working layer, hands them to the canvas and goes on to the markers. Highlights
 * and markers are gated by connectivityTrusted, so stale connections are not drawn as current.
 * When a background rebuild finishes, the incremental connectivity takes over the published lists
 * first and the views are refreshed after that.
 */
#include "electricalviews.h"

#include "layerinfotable.h"

#include "asyncconnectivityrebuild.h"
#include "asyncelectricalaudit.h"
#include "cadcanvas.h"
#include "connectionend.h"
#include "connectionmodel.h"
#include "copperlayerhelpers.h"
#include "electricalaudit.h"
#include "electricalmarkercache.h"
#include "electricalrebuild.h"
#include "electricalsummary.h"
#include "freedmemory.h"
#include "incrementalconnectivity.h"
#include "mainwindowcontext.h"
#include "netnames.h"
#include "networks.h"
#include "objectidentity.h"
#include "perftrace.h"
#include "phrasepairs.h"
#include "pointhelpers.h"
#include "propertiespanel.h"
#include "resistorpassthrough.h"
#include "shownlayernames.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QScopeGuard>
#include <QStatusBar>

#include <algorithm>

namespace {

// Both texts are kept in Russian and go through uiText where they are shown, not here, so the
// language is looked up at the time of display.
const QString kAuditLabelText = QStringLiteral("Проверка соединений…");
const QString kUntrustedNet = QStringLiteral("Пересчёт / не проверено");

// The switch that opens a layer for work; a derived layer shown with editing off only shows its photo.
bool layerOpenForWork(const MainWindowContext &context) {
    // Either condition is enough: with editing off, a layer still counts while it is itself the
    // active image.
    return context.editing() || context.activeImageIsLayer();
}

void addAll(QSet<QString> &target, const QSet<QString> &source) {
    target.unite(source);
}

// Merges one network into the sets by kind. Calls for several networks build their union, and an
// object that belongs to two of them is held once.
void addNetwork(NetworkHighlightSets &sets, const Electrical::NetworkObjects &objects) {
    addAll(sets[HighlightTraces], objects.traces);
    addAll(sets[HighlightPads], objects.pads);
    addAll(sets[HighlightVias], objects.vias);
    addAll(sets[HighlightFootprintPads], objects.componentPads);
    addAll(sets[HighlightCopperAreas], objects.copperAreas);
}

} // namespace

ProjectImage *activeDerivedLayer(MainWindowContext &context) {
    return context.session ? context.session->activeLayer() : nullptr;
}

const ProjectImage *activeDerivedLayer(const MainWindowContext &context) {
    // A const context does not make the session it points to const, so as_const is what selects
    // the reading overload of activeLayer.
    return context.session ? std::as_const(*context.session).activeLayer() : nullptr;
}

QString layerDisplayName(const ProjectImage &layer) {
    // Only a name goes through shownLayerName; an id is returned as it is stored.
    return layer.name().isEmpty() ? layer.id() : shownLayerName(layer.name());
}

bool connectivityTrusted(const MainWindowContext &context) {
    // A size edit of the properties panel whose rebuild still waits has made the connections stale too.
    if (propertiesPanelRebuildPending(context))
        return false;
    // Without a rebuild object nothing can be outstanding, so the connections count as current.
    // With one, a stored error keeps them untrusted even when no work is left.
    const AsyncConnectivityRebuild *rebuild = context.connectivityRebuild.get();
    // A follow on the worker lands within the moment: the connections shown until then are those of the state before.
    return !rebuild || (!rebuild->rebuildOutstanding() && rebuild->lastError().isEmpty());
}

const ProjectImage *workingCadLayer(const MainWindowContext &context) {
    const ProjectImage *layer = activeDerivedLayer(std::as_const(context));
    // The null test comes first because isCopperCadLayer needs a layer to refer to.
    return layer && layerOpenForWork(context) && isCopperCadLayer(*layer) ? layer : nullptr;
}

void showElectricalStatus(MainWindowContext &context, const QString &text, int milliseconds) {
    if (context.window)
        context.window->statusBar()->showMessage(text, milliseconds);
}

void highlightNetwork(MainWindowContext &context) {
    CADCanvas *canvas = context.canvas;
    if (!canvas)
        return;
    // The pin highlight is emptied before any branch, so a path that does not set it again leaves
    // no old pin on the canvas.
    canvas->setHighlightedNetwork(QString(), QString(), QString());
    // Here the canvas gets empty sets but the view state is left alone: the network stored there
    // can be shown again by a later call, once connectivity is trusted.
    if (!context.session || !connectivityTrusted(context)) {
        canvas->setNetworkHighlight(NetworkHighlightSets());
        updateElectricalMarkers(context);
        return;
    }
    ElectricalViewState &state = context.session->electricalViews;
    // A session is taken to imply a project: the session was tested above, the project is not.
    const CADProject &project = *context.project;
    Electrical::NetworkQueryIndex &queries = context.session->networkQueries;
    if (!state.highlightedNetwork.isEmpty() && !queries.hasNetwork(project, state.highlightedNetwork))
        state.highlightedNetwork.clear();

    NetworkHighlightSets sets;
    // Without a working layer the sets stay empty and are still applied below, which clears the
    // previous highlight. With network A highlighted and B and C reached, the sets hold the
    // objects of all three on this layer.
    if (const ProjectImage *layer = workingCadLayer(context)) {
        if (!state.highlightedNetwork.isEmpty())
            addNetwork(sets, queries.objectsOfNetwork(project, state.highlightedNetwork, *layer));
        // Reached networks in a fixed order: the union does not depend on it, the work does not either.
        QStringList reached(state.reachedNetworks.cbegin(), state.reachedNetworks.cend());
        std::sort(reached.begin(), reached.end());
        for (const QString &network : std::as_const(reached))
            addNetwork(sets, queries.objectsOfNetwork(project, network, *layer));
    }
    const ProjectImage *active = activeDerivedLayer(std::as_const(context));
    const SelectedFootprintPin &pin = state.selectedPin;
    // The pin is tested against the active layer, not the working one, so it stays marked on a
    // layer that is not open for work. The layer id must match, or a pin picked on one layer would
    // show on another.
    if (active && active->id() == pin.layerId && !pin.componentPadId.isEmpty()) {
        // Added directly, so the picked pad is highlighted even when it belongs to no network.
        sets[HighlightFootprintPads].insert(pin.componentPadId);
        canvas->setHighlightedNetwork(pin.layerId, pin.componentPadId,
                                      Electrical::padNetLabel(project, pin.layerId, pin.componentPadId));
    }
    canvas->setNetworkHighlight(sets);
    updateElectricalMarkers(context);
}

void updateElectricalMarkers(MainWindowContext &context) {
    PerfTrace trace("electrical.markers.update", 0.0);
    CADCanvas *canvas = context.canvas;
    if (!canvas)
        return;
    QAction *markers = context.actions.showElectricalState;
    const ProjectImage *layer = workingCadLayer(context);
    // All four conditions must hold. Leaving here also means that no audit is requested, so the
    // label has nothing to report and is hidden.
    if (!markers || !markers->isChecked() || !connectivityTrusted(context) || !layer) {
        if (context.auditLabel)
            context.auditLabel->hide();
        canvas->setElectricalMarkers(false, ElectricalMarkerSets(), QList<QPoint>(), QList<ElectricalAuditFinding>());
        return;
    }
    const CADProject &project = *context.project;
    // The canvas lets go of the sets it shows first: the cache then changes its sets in place, where a set still
    // shared would be copied whole by its first change.
    canvas->setElectricalMarkers(false, ElectricalMarkerSets(), QList<QPoint>(), QList<ElectricalAuditFinding>());
    // Declared before the reference because, without a session, the reference is bound to it and
    // must stay valid until the canvas call at the end. Both arms of the conditional are lvalues,
    // so the sets are not copied on binding.
    ElectricalLayerMarkers plain;
    const ElectricalLayerMarkers &layerMarkers = context.session
                                                     ? context.session->electricalMarkers.markersOf(project, *layer)
                                                     : (plain = plainElectricalMarkers(project, *layer));

    AsyncElectricalAudit *audit = context.session ? context.session->electricalAudit.get() : nullptr;
    // A null report means there are no findings to show yet; it does not hold back the markers,
    // which come from the connection list alone.
    const ElectricalConnectivityAuditReport *report = audit ? audit->requestAudit(project) : nullptr;
    if (context.auditLabel) {
        const QString error = audit ? audit->lastError() : QString();
        context.auditLabel->setText(
            error.isEmpty() ? uiText(kAuditLabelText)
                            : uiText(QStringLiteral("Фоновая проверка соединений не удалась: %1")).arg(error));
        context.auditLabel->setVisible(report == nullptr);
    }
    // Shown with or without a report: the findings are then an empty list, and a call made once a
    // report exists fills them in.
    canvas->setElectricalMarkers(true, layerMarkers.sets, layerMarkers.danglingEnds,
                                 report ? report->findings : QList<ElectricalAuditFinding>());
}

void onConnectivityRebuildFinished(MainWindowContext &context, bool ok) {
    PerfTrace trace("electrical.rebuild.finished", 0.0);
    // The published result replaced the project's lists; the rebuild's and the follow's pool threads freed the old
    // ones (and their own scratch) into arenas of their own. Given back once the views are refreshed: giving it
    // back holds the allocator's locks, which the refresh would wait for.
    const auto giveBack = qScopeGuard([ok] {
        // Runs on every way out of the function, including the early return without a session. A
        // failed rebuild releases nothing.
        if (ok)
            releaseFreedMemoryOnPool();
    });
    // The published rebuild is the reference the next edits are followed from (a follow on the worker advanced the
    // reference itself); the copy the next edit changes is begun.
    const bool engineFree = !(context.connectivityRebuild && context.connectivityRebuild->taskRunning());
    // Chooses between the two hand-overs below. After a follow, the list change is not told again
    // and only the published lists are taken; after a whole rebuild, the change is told first and
    // the result is then adopted as the new reference.
    const bool followed = context.connectivityRebuild && context.connectivityRebuild->lastFollowed();
    // A whole rebuild's change of the list, made on the worker, is told to the views that follow the list.
    if (const std::shared_ptr<const Electrical::ConnectionListChange> change =
            context.connectivityRebuild ? context.connectivityRebuild->takePublishedChange() : nullptr;
        ok && change && context.session && !followed)
        context.session->incrementalConnectivity->tellListChange(change);
    // Skipped while a task is running, so the reference is not replaced under it.
    if (ok && context.session && context.project && engineFree) {
        if (followed)
            context.session->incrementalConnectivity->takePublishedLists(*context.project);
        else
            context.session->incrementalConnectivity->adoptPrepared(*context.project);
    }
    // Does not depend on success: the spare list is begun after a failed rebuild too, as long as
    // no task is running.
    if (context.session && engineFree)
        context.session->incrementalConnectivity->beginSpareList();
    if (context.interactiveRebuildLabel) {
        if (ok) {
            context.interactiveRebuildLabel->hide();
        } else {
            // The label stays open with the reason; in this function only a later successful
            // finish hides it.
            context.interactiveRebuildLabel->setText(
                uiText(QStringLiteral("Ошибка фонового пересчёта: %1"))
                    .arg(context.connectivityRebuild ? context.connectivityRebuild->lastError() : QString()));
            context.interactiveRebuildLabel->show();
        }
    }
    const ProjectImage *layer = activeDerivedLayer(std::as_const(context));
    showLayerInfo(context, layer);
    CADCanvas *canvas = context.canvas;
    if (canvas)
        updatePropertiesPanel(context, layer, canvas->selectedObjectKind(), canvas->selectedObjectIndex());
    // The pending VIA and the highlight live in the session, so without one a repaint is all that
    // remains.
    if (!context.session) {
        if (canvas)
            canvas->update();
        return;
    }

    ElectricalViewState &state = context.session->electricalViews;
    // Fetched again after the panel refresh, so the code below does not rely on a pointer taken
    // before those calls.
    layer = activeDerivedLayer(std::as_const(context));
    // The VIA waiting for its network is highlighted only if its layer is still the active one and
    // nothing is selected; a selection made in the meantime keeps its own highlight.
    if (ok && layer && canvas && layer->id() == state.pendingViaLayerId &&
        canvas->selectedObjectKind() == std::nullopt) {
        const QList<CADVia> &vias = layer->vias();
        const auto via =
            std::find_if(vias.cbegin(), vias.cend(), [&state](const CADVia &v) { return v.id == state.pendingViaId; });
        // A VIA that no longer exists on the layer is passed over and the current highlight stays.
        if (via != vias.cend()) {
            // A linked VIA is one node of every layer it is on; a link id seen on one layer only is not a node of
            // its own, so the VIA is then found by its layer and id, as the markers find it.
            // Asked of the network index, which follows the published list (a walk of the list is milliseconds).
            Electrical::NetworkQueryIndex &queries = context.session->networkQueries;
            QStringList networks;
            if (!via->inter_layer_link_id.isEmpty())
                networks =
                    queries.networksOfObject(*context.project, ObjectKind::Via, QString(), via->inter_layer_link_id);
            if (networks.isEmpty())
                networks = queries.networksOfObject(*context.project, ObjectKind::Via, layer->id(), via->id);
            // With several networks the first is taken; with none the old highlight is cleared.
            state.highlightedNetwork = networks.isEmpty() ? QString() : networks.first();
            highlightNetwork(context);
        }
    }
    // Cleared whatever the outcome, a failure included, so a waiting VIA is tried at one finish
    // only and cannot take over the highlight at a later one.
    state.pendingViaLayerId.clear();
    state.pendingViaId.clear();
    if (context.activeLayerViews.composeSynchronizedOverlay)
        context.activeLayerViews.composeSynchronizedOverlay();
    if (canvas)
        canvas->update();
}

void showElectricalConnectionSummary(MainWindowContext &context) {
    if (!context.project)
        return;
    // Rebuilds within this call, so the panel, the overlay and the counts below all describe the
    // new connections. The project is marked changed only if the rebuild altered something.
    const Electrical::RebuildStats stats = Electrical::rebuildAll(*context.project);
    if (stats.changed)
        context.markProjectChanged();
    if (context.canvas)
        updatePropertiesPanel(context, activeDerivedLayer(context), context.canvas->selectedObjectKind(),
                              context.canvas->selectedObjectIndex());
    if (context.activeLayerViews.composeSynchronizedOverlay)
        context.activeLayerViews.composeSynchronizedOverlay();
    context.prompts->information(context.window.get(), uiText(QStringLiteral("Электрические соединения")),
                                 uiLines(Electrical::connectionSummaryLines(stats)));
}

void showElectricalCheckSummary(MainWindowContext &context) {
    if (!context.project)
        return;
    const Electrical::RebuildStats stats = Electrical::rebuildAll(*context.project);
    if (stats.changed)
        context.markProjectChanged();
    // Audited after the rebuild, so the findings refer to the connections just made.
    const ElectricalConnectivityAuditReport report = Electrical::runAudit(*context.project, -1.0);
    // Switched on before highlightNetwork, because the marker update it ends with reads the
    // checked state of this action.
    if (QAction *markers = context.actions.showElectricalState)
        markers->setChecked(true);
    highlightNetwork(context);
    context.prompts->information(context.window.get(), uiText(QStringLiteral("Проверка электрических цепей")),
                                 uiLines(Electrical::auditSummaryLines(report)));
}

void showFootprintPinNet(MainWindowContext &context, ProjectImage *layer, const QString &componentPadId,
                         const QString &pinLabel, const QString &componentId) {
    if (!layer || componentPadId.isEmpty() || !context.project || !context.session)
        return;
    ElectricalViewState &state = context.session->electricalViews;
    const CADProject &project = *context.project;
    const QString layerId = layer->id();
    // Stored before highlightNetwork runs at the end, which reads the pin from the state rather
    // than from an argument.
    state.selectedPin = SelectedFootprintPin{layerId, componentPadId, pinLabel, componentId};
    const QStringList nets = Electrical::networksOfObject(project, ObjectKind::ComponentPad, layerId, componentPadId);
    const bool trusted = connectivityTrusted(context);
    // Only a single, trusted network is highlighted. With nets A and B nothing is highlighted, and
    // the text below names both as ambiguous.
    state.highlightedNetwork = trusted && nets.size() == 1 ? nets.first() : QString();
    state.reachedNetworks.clear();
    const bool throughResistors = context.actions.resistorPath && context.actions.resistorPath->isChecked();
    Electrical::ResistorPathResult path;
    QString pathNote;
    // The path through resistors needs one definite starting network, so it is skipped for an
    // untrusted, missing or ambiguous net.
    if (!state.highlightedNetwork.isEmpty() && throughResistors) {
        path = Electrical::resistorPassThroughPath(project, state.highlightedNetwork);
        state.reachedNetworks = path.reachedNetworks;
        pathNote = Electrical::resistorPassThroughMessage(path);
    }

    QString net;
    // Trust is tested first: the nets were read from the list as it stands, and naming them during
    // a rebuild would present old data as current.
    if (!trusted)
        net = uiText(kUntrustedNet);
    else if (nets.isEmpty())
        net = uiText(QStringLiteral("Цепь не установлена"));
    else if (nets.size() == 1)
        net = nets.first();
    else
        net = uiText(QStringLiteral("Неоднозначно: ")) + nets.join(QStringLiteral(", "));
    // The pad's label goes in front of the net, so label VCC and net N5 give "VCC · N5"; an empty
    // label adds no separator.
    if (trusted) {
        const QString label = Electrical::padNetLabel(project, layerId, componentPadId);
        if (!label.isEmpty())
            net = label + QStringLiteral(" · ") + net;
    }
    if (!state.reachedNetworks.isEmpty()) {
        // A QSet has no fixed order; sorting keeps the text the same each time the pin is shown.
        QStringList reached(state.reachedNetworks.cbegin(), state.reachedNetworks.cend());
        std::sort(reached.begin(), reached.end());
        net += uiText(QStringLiteral(" | через %1: %2"))
                   .arg(path.resistorReferences.join(QStringLiteral(", ")), reached.join(QStringLiteral(", ")));
    } else if (throughResistors && !state.highlightedNetwork.isEmpty()) {
        // Nothing was reached, so the message made from the path is shown in place of the list.
        net += QStringLiteral(" | ") + uiText(pathNote);
    }

    int connections = 0;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        const bool first = c.first.kind == ObjectKind::ComponentPad && c.first.layerId == layerId &&
                           c.first.objectId == componentPadId;
        const bool second = c.second.kind == ObjectKind::ComponentPad && c.second.layerId == layerId &&
                            c.second.objectId == componentPadId;
        // Counts records, not ends: a connection with both ends on this pad adds one.
        if (first || second)
            ++connections;
    }
    FootprintPinProperties properties;
    properties.id = componentPadId;
    properties.type = QStringLiteral("Footprint PAD");
    properties.layer = layerDisplayName(*layer);
    properties.geometry = pinLabel;
    properties.net = net;
    properties.connections = QString::number(connections);
    showFootprintPinProperties(context, properties);

    highlightNetwork(context);
    showElectricalStatus(context, pinLabel + QStringLiteral(" — ") + net, 6000);
}

void showSelectedPinNet(MainWindowContext &context) {
    // Without a project there is no layer and no pin: only the hint below is shown.
    ProjectImage *layer = activeDerivedLayer(context);
    // A layer comes only from a session, so the session needs no test of its own. The pin is
    // copied because showFootprintPinNet takes its strings by reference and overwrites the stored
    // pin.
    const SelectedFootprintPin pin = layer ? context.session->electricalViews.selectedPin : SelectedFootprintPin();
    if (layer && layer->id() == pin.layerId && !pin.componentPadId.isEmpty()) {
        showFootprintPinNet(context, layer, pin.componentPadId, pin.label, pin.componentId);
        return;
    }
    if (layer && context.canvas && context.canvas->selectedObjectKind() != std::nullopt) {
        updatePropertiesPanel(context, layer, context.canvas->selectedObjectKind(),
                              context.canvas->selectedObjectIndex());
        return;
    }
    // The hint appears only while the resistor action is on; switching it off with nothing
    // selected stays silent.
    if (context.actions.resistorPath && context.actions.resistorPath->isChecked())
        showElectricalStatus(context, uiText(QStringLiteral("Выберите отдельную ножку футпринта для показа цепи.")),
                             7000);
}

void highlightNetworkOfSelection(MainWindowContext &context, const ProjectImage *layer, std::optional<ObjectKind> kind,
                                 int index) {
    if (!context.session) {
        highlightNetwork(context);
        return;
    }
    ElectricalViewState &state = context.session->electricalViews;
    std::optional<ObjectRef> end;
    if (layer && kind && layer->layerKind() == QLatin1String("CAD"))
        end = Electrical::connectionEndAt(*layer, *kind, index);
    // No connection end was found: nothing is selected, or the object is not one on a CAD layer.
    // The state is then dropped, except when the canvas reports a layer switch or a VIA placement,
    // where the highlight has to outlast the empty selection.
    if (!end) {
        const EditCause reporting = context.canvas ? context.canvas->reportCause() : EditCause::Edit;
        const bool keep = reporting == EditCause::LayerSwitch || reporting == EditCause::ViaPlacement;
        if (!keep) {
            state.highlightedNetwork.clear();
            state.selectedPin = SelectedFootprintPin();
            state.reachedNetworks.clear();
        }
        highlightNetwork(context);
        return;
    }
    state.selectedPin = SelectedFootprintPin();
    state.reachedNetworks.clear();
    const QStringList networks = context.session->networkQueries.connectionsOf(*context.project, *end).networks;
    // An object in several networks highlights the first, unlike a picked footprint pin, which
    // then highlights none.
    state.highlightedNetwork = networks.isEmpty() || !connectivityTrusted(context) ? QString() : networks.first();
    highlightNetwork(context);
}
