#include "canvascommitstandins.h"

#include "cadcanvas.h"
#include "cadlayereditor.h"

bool commitCopperVoid(CADCanvas &canvas, const QList<CopperArea> &voids, QString *error) {
    if (!canvas.layerEditor().commitCopperVoid(voids, error))
        return false;
    // Clears the selection, reports the state change and repaints; the editor's tool is left as it was.
    canvas.cancelCurrentOperation();
    canvas.notifyLayerModified();
    return true;
}
