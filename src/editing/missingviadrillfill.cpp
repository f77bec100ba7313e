/*
 * Plans a finished drill for the VIAs that lack one and applies the plan through the layer editor
 * as one change. The checks for an open project, locked layers, an editable layer and a pending
 * operation come before the change is applied, so a refusal by one of them leaves the VIAs as they
 * were.
 */
#include "missingviadrillfill.h"

#include "cadlayereditor.h"
#include "viadrilldata.h"

namespace {

// Returns 0 so that callers can report a reason and leave in one statement; the error pointer may
// be null.
int refuse(QString *error, const QString &text) {
    if (error)
        *error = text;
    return 0;
}

} // namespace

int fillMissingViaDrills(CADLayerEditor &editor, double drillMillimeters, QString *error,
                         const std::function<bool(const QString &layerId)> &activateLayer) {
    if (error)
        error->clear();
    QList<ProjectImage> *layers = editor.projectLayers();
    if (!layers || !editor.projectViaLinks())
        return refuse(error, QStringLiteral("No CAD project is open."));
    int count = 0;
    QString reason;
    const std::optional<ViaStack::ThroughViaChange> change =
        Gerber::planMissingFinishedDrill(*layers, drillMillimeters, &reason, &count);
    if (!change)
        return refuse(error, reason);
    // Returns 0 with the error still empty, which lets the caller tell nothing to fill from a
    // refusal.
    if (count == 0)
        return 0;
    // A locked layer is never written, and its step could not be undone while it stays locked.
    for (const ViaStack::LayerVias &entry : change->after.layers) {
        for (const ProjectImage &layer : std::as_const(*layers)) {
            if (layer.id() == entry.layerId) {
                if (layer.isLocked())
                    return refuse(error, QStringLiteral("CAD layer '%1' is locked. Unlock it to fill the missing VIA "
                                                        "drills.")
                                             .arg(layer.id()));
                break;
            }
        }
    }
    // The result of the callback is not enough: the editor is asked again, since the activated
    // layer must also be editable.
    if (!editor.isEditableLayerActive()) {
        const QString first = change->after.layers.first().layerId;
        if (!activateLayer || !activateLayer(first) || !editor.isEditableLayerActive())
            return refuse(error, QStringLiteral("Open a CAD layer on the canvas to fill the missing VIA drills."));
    }
    // Tested after the activation, so that it sees the editor in the state in which the change is
    // applied.
    if (editor.hasPendingOperation())
        return refuse(error, QStringLiteral("Finish the current drawing operation first."));
    // The change names layers by id, so a layer switch in between does not matter.
    if (!editor.applyThroughViaChange(*change))
        return refuse(error, editor.lastError());
    return count;
}
