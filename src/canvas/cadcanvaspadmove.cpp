// Moving an SMD pad to another CAD layer from the canvas.

#include "cadcanvas.h"

#include "cadlayereditor.h"

bool CADCanvas::movePadToLayer(int padIndex, const QString &destinationLayerId, QString *error) {
    if (!boundEditor().movePadToLayer(padIndex, destinationLayerId, error))
        return false;
    // The pad's index is gone from this layer: whatever ran on it ends (and the state change is reported) before
    // the edit is.
    cancelActiveTool();
    notifyLayerModified();
    update();
    return true;
}
