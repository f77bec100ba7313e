/*
 * Shows the audit's findings as canvas markers and brings the window up to date when a background
 * rebuild ends. updateElectricalMarkers works from the current state each time, so it can be
 * called again after a toggle, a layer switch, a finished audit or a rebuild. The remaining
 * commands pass a Russian title to showFeatureUnavailable, except showFootprintPinNet, which does
 * nothing.
 */
#include "electricalviewstandins.h"

#include "asyncconnectivityrebuild.h"
#include "asyncelectricalaudit.h"
#include "cadcanvas.h"
#include "cadproject.h"
#include "featureunavailable.h"
#include "derivedlayercommands.h"
#include "layercommandstandins.h"
#include "layerinfotable.h"
#include "mainwindowcontext.h"
#include "phrasepairs.h"
#include "propertiespanel.h"

#include <QAction>
#include <QLabel>

void updateElectricalMarkers(MainWindowContext &context) {
    CADCanvas *canvas = context.canvas;
    const bool shown = context.actions.showElectricalState && context.actions.showElectricalState->isChecked();
    // Markers and label are cleared together here, so nothing from an earlier state stays visible
    // once the view is off or the project is gone.
    if (!shown || !canvas || !context.project) {
        if (context.auditLabel)
            context.auditLabel->hide();
        if (canvas)
            canvas->setElectricalMarkers(false, ElectricalMarkerSets(), {}, {});
        return;
    }
    const AsyncConnectivityRebuild *rebuild = context.connectivityRebuild.get();
    // The markers already shown stay as they are: an audit now would examine connections that are
    // about to be replaced or could not be rebuilt.
    if (rebuild && (rebuild->commitOutstanding() || !rebuild->lastError().isEmpty()))
        return;
    // A null report means that the result is not there yet, not that the project has no findings.
    const ElectricalConnectivityAuditReport *report =
        context.electricalAudit ? context.electricalAudit->requestAudit(*context.project) : nullptr;
    if (context.auditLabel)
        context.auditLabel->setVisible(!report);
    // Stays empty while the report is pending, so the call below also removes the findings of the
    // previous state.
    QList<ElectricalAuditFinding> findings;
    if (report) {
        const QString layerId = canvas->activeLayerId();
        for (const ElectricalAuditFinding &finding : report->findings) {
            // With "top" active and findings on "top", "bottom" and "top", two reach the canvas.
            if (finding.layerId == layerId)
                findings.append(finding);
        }
    }
    canvas->setElectricalMarkers(true, ElectricalMarkerSets(), {}, findings);
    canvas->update();
}

void onConnectivityRebuildFinished(MainWindowContext &context, bool ok) {
    if (QLabel *label = context.interactiveRebuildLabel) {
        if (ok) {
            label->hide();
        } else {
            const QString error = context.connectivityRebuild ? context.connectivityRebuild->lastError() : QString();
            label->setText(Localization::interfaceText(QStringLiteral("Ошибка фонового пересчёта: %1")).arg(error));
            label->show();
        }
    }
    // From here on the steps run after a failed rebuild too; ok decides only what the label shows.
    if (context.project && context.activeImageIsLayer) {
        // The const view of the project selects a read-only lookup, as the layer is needed only
        // for display.
        const ProjectImage *layer = std::as_const(*context.project).findLayer(context.activeImageId);
        showLayerInfo(context, layer);
    }
    refreshPropertiesPanel(context);
    context.lastCommittedVia = LastCommittedVia();
    updateElectricalMarkers(context);
    // updateElectricalMarkers can return before its own repaint, for instance after a failed
    // rebuild, so the repaint is requested here as well.
    if (context.canvas)
        context.canvas->update();
}

void showFootprintPinNet(MainWindowContext &, ProjectImage *, const QString &, const QString &, const QString &) {}

void showComponentElectricalAssignment(MainWindowContext &context, const QString &, const QString &, bool) {
    showFeatureUnavailable(context, QStringLiteral("Электрические цепи"));
}

void showElectricalConnectionSummary(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Обновить электрические соединения"));
}

void showElectricalCheckSummary(MainWindowContext &context) {
    showFeatureUnavailable(context, QStringLiteral("Проверить электрические цепи..."));
}

void showSelectedPinNet(MainWindowContext &context, bool) {
    showFeatureUnavailable(context, QStringLiteral("Показывать продолжение через резисторы (DC)"));
}

void toggleFootprintResistorAssignment(MainWindowContext &context, bool assign) {
    showFeatureUnavailable(context, assign ? QStringLiteral("Назначить выбранный футпринт резистором (DC)")
                                           : QStringLiteral("Снять назначение резистора"));
}
