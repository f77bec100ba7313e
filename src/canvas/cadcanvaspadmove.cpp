// Moving an SMD pad to another CAD layer from the canvas.

#include "cadcanvas.h"

#include "cadlayereditor.h"

bool CADCanvas::movePadToLayer(const ObjectRef &pad, const QString &destinationLayerId, QString *error, int at) {
    if (!boundEditor().movePadToLayer(pad, destinationLayerId, error, at))
        return false;
    // The pad is gone from this layer: whatever ran on it ends (and the state change is reported) before
    // the edit is.
    cancelActiveTool();
    notifyLayerModified();
    update();
    return true;
}
