// Hooks the electrical views, the VIA linking handlers and the VIA array commands into the main window: the two
// background workers, the canvas callbacks, the views that follow the active layer and the menu actions that still
// answered "not available".

#include "electricalviewsinstall.h"

#include "asyncconnectivityrebuild.h"
#include "asyncelectricalaudit.h"
#include "cadcanvas.h"
#include "componentcommutation.h"
#include "electricalviews.h"
#include "mainwindowcontext.h"
#include "resistorpassthrough.h"
#include "vialinkdialog.h"
#include "vialinkhandlers.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolButton>

namespace {

// The action answers only the given command from now on.
template <typename Command>
void reroute(MainWindowContext &context, QAction *action, QObject *receiver, Command command) {
    // An action that was never created is null and is skipped, so the installer below can pass the
    // window's actions on without checking them.
    if (!action)
        return;
    // The null slot drops all connections from this signal to the window, including lambdas
    // connected with the window as their context object. Without this the earlier handler would
    // still run beside the new one. Connections to other receivers stay.
    QObject::disconnect(action, &QAction::triggered, context.window.get(), nullptr);
    // The receiver also limits the life of the connection: once it is destroyed, the command can
    // no longer run on it.
    QObject::connect(action, &QAction::triggered, receiver, command);
}

// The counterpart of reroute for checkable actions. The toggled signal also fires when code
// changes the check state with setChecked, so the command follows the state and not only the
// user's clicks.
template <typename Command>
void rerouteToggle(MainWindowContext &context, QAction *action, QObject *receiver, Command command) {
    if (!action)
        return;
    QObject::disconnect(action, &QAction::toggled, context.window.get(), nullptr);
    QObject::connect(action, &QAction::toggled, receiver, command);
}

// Gives the two resistor entries of the commutation menu new handlers and appends the element
// kinds that cannot be assigned yet. Without the button or its menu nothing happens.
void installCommutationMenu(MainWindowContext &context) {
    QMenu *menu = context.commutationButton ? context.commutationButton->menu() : nullptr;
    if (!menu)
        return;
    MainWindowContext *ctx = &context;
    QMainWindow *window = context.window.get();
    for (QAction *action : menu->actions()) {
        // Entries are matched by object name because their visible text changes with the interface
        // language.
        if (action->objectName() == QLatin1String("assignResistorRoleAction"))
            reroute(context, action, window, [ctx] { toggleFootprintResistorAssignment(*ctx, true); });
        else if (action->objectName() == QLatin1String("clearResistorRoleAction"))
            reroute(context, action, window, [ctx] { toggleFootprintResistorAssignment(*ctx, false); });
    }
    for (const Electrical::CommutationElement &kind : Electrical::commutationElementKinds()) {
        // An available kind gets no entry from this loop; only the others are listed, greyed out,
        // with a suffix saying that they are in development.
        if (kind.available)
            continue;
        QAction *entry = menu->addAction(kind.label + QStringLiteral(" — в разработке"));
        entry->setEnabled(false);
    }
}

} // namespace

// Run this once per window, after its menus, actions and canvas exist. A second run would append
// the disabled kinds again and connect the canvas commands twice, since reroute removes only
// connections whose receiver is the window.
void installElectricalViews(MainWindowContext &context) {
    // The callbacks below keep this pointer, so the context must stay at the same address for as
    // long as they can be called.
    MainWindowContext *ctx = &context;
    QMainWindow *window = context.window.get();
    if (context.connectivityRebuild)
        context.connectivityRebuild->setCompletion([ctx](bool ok) { onConnectivityRebuildFinished(*ctx, ok); });
    // updateElectricalMarkers gets no report while the audit is still running; this second call,
    // made when the report is ready, puts the findings on the canvas.
    if (context.electricalAudit)
        context.electricalAudit->setReportReadyCallback([ctx] { updateElectricalMarkers(*ctx); });
    context.activeLayerViews.refreshViaProjections = [ctx] { refreshViaProjections(*ctx); };
    context.activeLayerViews.updateElectricalMarkers = [ctx] { updateElectricalMarkers(*ctx); };

    MainWindowActions &a = context.actions;
    reroute(context, a.rebuildConnections, window, [ctx] { showElectricalConnectionSummary(*ctx); });
    reroute(context, a.auditConnections, window, [ctx] { showElectricalCheckSummary(*ctx); });
    // The checked flag is dropped because updateElectricalMarkers reads the state from the action
    // itself.
    rerouteToggle(context, a.showElectricalState, window, [ctx](bool) { updateElectricalMarkers(*ctx); });
    rerouteToggle(context, a.resistorPath, window, [ctx](bool) { showSelectedPinNet(*ctx); });
    installCommutationMenu(context);

    CADCanvas *canvas = context.canvas;
    // What follows needs the canvas. The worker callbacks, the layer views and the window commands
    // above are in place even without one.
    if (!canvas)
        return;
    reroute(context, a.linearArray, canvas, [canvas] { canvas->startLinearViaPattern(); });
    reroute(context, a.rectangularArray, canvas, [canvas] { canvas->startRectangularViaPattern(); });
    reroute(context, a.circularArray, canvas, [canvas] { canvas->startCircularViaPattern(); });
    canvas->setMasterViaCallback([ctx](ProjectImage *layer, int index) { registerMasterVia(*ctx, layer, index); });
    // The first callback only answers whether a link from this VIA is pending, which is the case
    // when its key is not empty. The second acts on the VIA and passes the finish flag on.
    canvas->setViaLinkCallbacks(
        [ctx](ProjectImage *layer, int index) { return !pendingMasterViaKey(*ctx, layer, index).isEmpty(); },
        [ctx](ProjectImage *layer, int index, bool finish) { endViaPropagationOrUnlink(*ctx, layer, index, finish); });
    canvas->setLinkViaCallback([ctx](ProjectImage *layer, int index) { linkViaBetweenLayers(*ctx, layer, index); });
    canvas->setFootprintPinNetCallback(
        [ctx](ProjectImage *layer, const QString &padId, const QString &label, const QString &componentId) {
            showFootprintPinNet(*ctx, layer, padId, label, componentId);
        });
    canvas->setComponentAssignmentCallback([ctx](const QString &componentId, const QString &padId, bool open) {
        showComponentElectricalAssignment(*ctx, componentId, padId, open);
    });
    canvas->setSelectionChangedCallback(
        [ctx](ProjectImage *layer, int kind, int index) { selectViaAlignmentTarget(*ctx, layer, kind, index); });
}
