/*
 * Spreads a layer's new calibration to the layers that depend on it, and reports which scales
 * differ between two states of the layer list. propagateLayerCalibration takes the group route or
 * the Crop route, depending on whether the layer is synchronized. layerScaleChanges writes to
 * neither list: a caller can propagate on a copy and compare that with the untouched list.
 */
#include "layercalibrationchange.h"

#include "cropcalibration.h"
#include "groupsynchronization.h"
#include "projectimage.h"
#include "technologicallayers.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

double scaleAlongX(const ProjectImage &layer) {
    return layer.distanceMillimeters(QPointF(0.0, 0.0), QPointF(1.0, 0.0));
}

double scaleAlongY(const ProjectImage &layer) {
    return layer.distanceMillimeters(QPointF(0.0, 0.0), QPointF(0.0, 1.0));
}

bool differs(double a, double b) {
    // The tolerance follows the larger value: at 0.05 mm per pixel, a difference of 1e-11 stays
    // below 5e-11 and counts as equal, while 0.0501 counts as changed. The 1e-12 floor keeps the
    // tolerance above zero when both scales are zero.
    return std::abs(a - b) > 1e-9 * std::max({1e-12, std::abs(a), std::abs(b)});
}

} // namespace

void propagateLayerCalibration(QList<ProjectImage> &layers, const QString &layerId) {
    qsizetype index = -1;
    for (qsizetype i = 0; i < layers.size() && index < 0; ++i) {
        if (layers.at(i).id() == layerId)
            index = i;
    }
    if (index < 0)
        return;
    if (layers.at(index).hasSynchronizationGroup()) {
        propagateCalibrationInGroupAt(layers, index);
        synchronizeTechnologicalLayers(layers);
        return;
    }
    // Outside a group, the Crop and the CAD layers drawn over it take the new calibration together.
    shareCropCalibration(layers, index);
    synchronizeTechnologicalLayers(layers);
    // Returns at once unless the layer has a synchronization group by this point.
    propagateCalibrationInGroupAt(layers, index);
}

double LayerScaleChange::afterDisagreement() const {
    if (!(afterX > 0.0) || !(afterY > 0.0))
        return 0.0;
    // With 0.050 along X and 0.052 along Y the result is 0.04, a disagreement of 4 percent; the
    // order of the axes does not matter.
    return std::max(afterX, afterY) / std::min(afterX, afterY) - 1.0;
}

QList<LayerScaleChange> layerScaleChanges(const QList<ProjectImage> &before, const QList<ProjectImage> &after,
                                          const QList<ComponentLibrary::ComponentInstance> &components) {
    // Holds pointers into the earlier list, which must stay unchanged while they are used. The
    // first record wins when an id occurs twice.
    QHash<QString, const ProjectImage *> earlier;
    for (const ProjectImage &layer : before) {
        if (!earlier.contains(layer.id()))
            earlier.insert(layer.id(), &layer);
    }
    QHash<QString, int> placed;
    for (const ComponentLibrary::ComponentInstance &instance : components)
        ++placed[instance.layer_id];
    QList<LayerScaleChange> changes;
    for (const ProjectImage &layer : after) {
        const ProjectImage *old = earlier.value(layer.id());
        // A layer without an earlier state has no scale to compare with, so an added layer is not
        // reported; a removed one is never visited.
        if (!old)
            continue;
        LayerScaleChange change;
        change.beforeX = scaleAlongX(*old);
        change.beforeY = scaleAlongY(*old);
        change.afterX = scaleAlongX(layer);
        change.afterY = scaleAlongY(layer);
        if (!differs(change.beforeX, change.afterX) && !differs(change.beforeY, change.afterY))
            continue;
        change.layerId = layer.id();
        change.layerName = layer.name().isEmpty() ? layer.id() : layer.name();
        change.objectCount = int(layer.traces().size() + layer.pads().size() + layer.vias().size() +
                                 layer.copperAreas().size() + layer.mechanicalHoles().size()) +
                             placed.value(layer.id());
        changes.append(change);
    }
    return changes;
}
