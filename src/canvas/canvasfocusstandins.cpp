#include "canvasfocusstandins.h"

#include "projectimage.h"

#include <QVariant>

namespace {

const char kKind[] = "velmoraStandInSelectedKind";
const char kIndex[] = "velmoraStandInSelectedIndex";
const char kComponent[] = "velmoraStandInSelectedComponent";
const char kMoving[] = "velmoraStandInMoveStarted";
const char kLoupe[] = "velmoraStandInLoupeVisible";

qsizetype objectCount(const ProjectImage &layer, int kind) {
    switch (kind) {
    case 1:
        return layer.traces().size();
    case 2:
        return layer.pads().size();
    case 3:
        return layer.vias().size();
    case 4:
        return layer.copperAreas().size();
    default:
        return 0;
    }
}

} // namespace

void cancelPendingOperations(CADCanvas &canvas) {
    canvas.layerEditor().cancelPendingOperations();
    canvas.setProperty(kMoving, false);
}

void setSelectedObject(CADCanvas &canvas, int kind, int index) {
    const ProjectImage *layer = canvas.activeLayer();
    const bool valid = layer && index >= 0 && index < objectCount(*layer, kind);
    canvas.setProperty(kKind, valid ? kind : 0);
    canvas.setProperty(kIndex, valid ? index : -1);
    canvas.setProperty(kComponent, QString());
    canvas.update();
}

int standInSelectedObjectKind(const CADCanvas &canvas) {
    return canvas.property(kKind).toInt();
}

int standInSelectedObjectIndex(const CADCanvas &canvas) {
    const QVariant index = canvas.property(kIndex);
    return index.isValid() ? index.toInt() : -1;
}

bool selectComponentInstance(CADCanvas &canvas, const QString &instanceId) {
    if (!canvas.activeLayer() || instanceId.isEmpty())
        return false;
    canvas.setProperty(kKind, 0);
    canvas.setProperty(kIndex, -1);
    canvas.setProperty(kComponent, instanceId);
    canvas.update();
    return true;
}

QString standInSelectedComponent(const CADCanvas &canvas) {
    return canvas.property(kComponent).toString();
}

bool startMoveSelection(CADCanvas &canvas) {
    const bool selected = standInSelectedObjectKind(canvas) != 0 || !standInSelectedComponent(canvas).isEmpty();
    canvas.setProperty(kMoving, selected);
    return selected;
}

bool standInMoveStarted(const CADCanvas &canvas) {
    return canvas.property(kMoving).toBool();
}

void setLoupeVisible(CADCanvas &canvas, bool visible) {
    canvas.setProperty(kLoupe, visible);
    canvas.update();
}

bool standInLoupeVisible(const CADCanvas &canvas) {
    return canvas.property(kLoupe).toBool();
}
