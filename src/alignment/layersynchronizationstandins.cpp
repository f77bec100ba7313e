/*
 * Hands a source layer's place in its synchronization group to a new layer, field by field. The
 * scale is written as the source's effective millimetres per pixel, because the calibration
 * segment it may come from is not copied along.
 */
#include "layersynchronizationstandins.h"

void copyLayerSynchronization(ProjectImage &newLayer, const ProjectImage &source) {
    newLayer.setSynchronizationGroupId(source.synchronizationGroupId());
    newLayer.setSynchronizationReferenceLayerId(source.synchronizationReferenceLayerId());
    newLayer.setSynchronizationTransform(source.synchronizationTransform());
    newLayer.setSynchronizationPointCount(source.synchronizationPointCount());
    newLayer.setSynchronizationInlierCount(source.synchronizationInlierCount());
    newLayer.setSynchronizationPoints(source.synchronizationPoints());
    newLayer.setSynchronizedMillimetersPerPixel(source.millimetersPerPixel());
    newLayer.setDirectionalCalibration(source.directionalCalibrationBase(), source.directionalCalibrationTransform());
}

void synchronizeTechnologicalLayers(QList<ProjectImage> &layers) {
    Q_UNUSED(layers);
}
