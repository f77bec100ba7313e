#include "outlinecanvasstandins.h"

#include "cadcanvas.h"
#include "cadlayereditor.h"

bool commitBoardOutline(CADCanvas &canvas, const QList<CADTrace> &traces, const QList<MechanicalHole> &holes) {
    if (!canvas.layerEditor().commitBoardOutline(traces, holes))
        return false;
    // Clears the selection, reports the state change and repaints.
    canvas.cancelCurrentOperation();
    canvas.notifyLayerModified();
    return true;
}
