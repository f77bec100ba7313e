#include "editfollowing.h"

#include "asyncconnectivityrebuild.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "electricalrebuild.h"
#include "incrementalconnectivity.h"
#include "mainwindowcontext.h"
#include "perftrace.h"
#include "phrasepairs.h"
#include "propertiespanel.h"
#include "vialinks.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>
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

bool removesVia(const EditRecord &record) {
    return std::any_of(record.removed.cbegin(), record.removed.cend(),
                       [](const ObjectRef &ref) { return ref.kind == ObjectKind::Via; });
}

// A trace is being drawn with the trace tool.
bool drawingTrace(const CADCanvas &canvas) {
    return canvas.drawingTool() == PCBDrawingToolTrace && canvas.hasPendingDrawing();
}

// Whether the VIA links are brought in step with the VIAs that are left: not after a move or a new copper area,
// a delete that took no VIA, while a trace is being drawn, or after a VIA placement outside an exact VIA
// alignment (whose registration keeps the links itself).
bool maintainsViaLinks(const MainWindowContext &context, const EditRecord &record) {
    const bool alignment = context.session->electricalViews.viaAlignment.isActive();
    switch (record.cause) {
    case EditCause::ObjectMove:
    case EditCause::AreaPlacement:
        return false;
    case EditCause::Delete:
        return removesVia(record);
    case EditCause::ViaPlacement:
        return alignment;
    case EditCause::Edit:
    case EditCause::LayerSwitch:
    case EditCause::PadPlacement:
    case EditCause::FootprintPlacement:
        break;
    }
    return !drawingTrace(*context.canvas);
}

// Keeps the exact VIA alignment and the project's VIA links in step with the VIAs that are left.
void maintainViaLinks(MainWindowContext &context) {
    PerfTrace trace("cad.properties.commit.vialinks", 0.0);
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

bool traceIsConnected(const CADProject &project, const QString &layerId, const QString &traceId) {
    constexpr ObjectKind trace = ObjectKind::Trace;
    for (const ElectricalConnection &connection : project.electricalConnections()) {
        if ((connection.first.kind == trace && connection.first.layerId == layerId &&
             connection.first.objectId == traceId) ||
            (connection.second.kind == trace && connection.second.layerId == layerId &&
             connection.second.objectId == traceId))
            return true;
    }
    return false;
}

// Nothing is followed during a layer switch, while a move is dragged, or while a trace is drawn that is neither
// finished nor part of a connection yet: what they show is not an edit the copper keeps.
bool followsConnectivity(const MainWindowContext &context, const EditRecord &record) {
    if (record.cause == EditCause::LayerSwitch)
        return false;
    const CADCanvas &canvas = *context.canvas;
    if (canvas.drawingTool() == PCBDrawingToolMoveObject && canvas.hasPendingDrawing())
        return false;
    if (!drawingTrace(canvas))
        return true;
    const ProjectImage *layer = std::as_const(*context.project).findLayer(record.layerId);
    const int index = canvas.selectedObjectIndex();
    if (!layer || canvas.selectedObjectKind() != ObjectKind::Trace || index < 0 || index >= layer->traces().size())
        return false;
    const CADTrace &selected = layer->traces().at(index);
    return !selected.unfinished || traceIsConnected(*context.project, layer->id(), selected.id);
}

// The connectivity of the project brought up to date with the edit.
EditFollowing followConnectivity(MainWindowContext &context) {
    CADProject &project = *context.project;
    Electrical::IncrementalConnectivity &engine = *context.session->incrementalConnectivity;
    AsyncConnectivityRebuild *worker = context.connectivityRebuild.get();
    // A task on the worker holds the engine: the edit joins what it follows next.
    if (worker && worker->taskRunning()) {
        worker->enqueueFollow(project);
        return EditFollowing::Worker;
    }
    // Work that would hold the window longer than a frame goes to the worker: a plane's refill is followed there at
    // the edit's cost, anything the engine cannot follow is rebuilt there whole. The budget is well under a frame:
    // the edit record, the VIA link upkeep and the views take their part of the same call, and on a large layer an
    // update that passes the budget has spent it before it knows.
    constexpr double kInPlaceBudgetMs = 6.0;
    const Electrical::IncrementalConnectivity::Outcome outcome =
        engine.update(project, nullptr, worker ? kInPlaceBudgetMs : -1.0);
    if (outcome == Electrical::IncrementalConnectivity::Outcome::Updated) {
        // The update covers everything since the last full rebuild: queued work has nothing left to add.
        if (worker)
            worker->cancel();
        if (context.interactiveRebuildLabel)
            context.interactiveRebuildLabel->hide();
        return EditFollowing::InPlace;
    }
    if (outcome == Electrical::IncrementalConnectivity::Outcome::Deferred && worker) {
        worker->enqueueFollow(project);
        return EditFollowing::Worker;
    }
    // A whole rebuild takes in a size edit of the properties panel that waits for its own.
    cancelPropertiesPanelRebuild(context);
    if (worker) {
        enqueueBackgroundRebuild(context);
        return EditFollowing::Background;
    }
    Electrical::rebuildAll(project);
    engine.adopt(project);
    return EditFollowing::Rebuilt;
}

} // namespace

EditFollowing followEdit(MainWindowContext &context, EditRecord &record) {
    if (!context.canvas || !context.project || !context.session)
        return EditFollowing::Nothing;
    if (maintainsViaLinks(context, record)) {
        maintainViaLinks(context);
        // What the upkeep removed or relinked belongs to the same edit.
        record.append(context.canvas->layerEditor().takeEditRecord(record.cause, record.layerId));
    }
    const EditFollowing following =
        followsConnectivity(context, record) ? followConnectivity(context) : EditFollowing::Nothing;
    if (context.editFollowed)
        context.editFollowed(following);
    return following;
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
