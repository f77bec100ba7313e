/*
 * Keeps one millimetre scale across the layers that resolve to the same Crop id. calibrationCropId
 * decides which layers belong together; shareCropCalibration pushes one layer's stored calibration
 * to the others through copyLayerCalibration, while sharedCropCalibration looks the other way, for
 * a layer that already has a scale. A synchronized layer resolves to the empty id, which both
 * treat as belonging to no Crop.
 */
#include "cropcalibration.h"

#include "projectimage.h"

#include <QTransform>

namespace {

const QLatin1String kCrop("CROP");
const QLatin1String kCad("CAD");

} // namespace

void copyLayerCalibration(ProjectImage &target, const ProjectImage &source) {
    target.setCalibrationStart(source.calibrationStart());
    target.setCalibrationEnd(source.calibrationEnd());
    target.setCalibrationPixels(source.calibrationPixels());
    target.setCalibrationMillimeters(source.calibrationMillimeters());
    target.setSynchronizedMillimetersPerPixel(source.synchronizedMillimetersPerPixel());
    // The source's values passed the validating setter once; should they not pass now, the target gives up its own
    // directional calibration rather than keep a scale the source no longer has.
    if (!target.setDirectionalCalibration(source.directionalCalibrationBase(),
                                          source.directionalCalibrationTransform()))
        target.setDirectionalCalibration(0.0, QTransform());
}

QString calibrationCropId(const ProjectImage &layer) {
    if (layer.hasSynchronizationGroup())
        return QString();
    if (layer.layerKind() == kCrop)
        return layer.id();
    if (layer.layerKind() == kCad)
        return layer.processingSourceLayerId();
    return QString();
}

QStringList shareCropCalibration(QList<ProjectImage> &layers, qsizetype index) {
    if (index < 0 || index >= layers.size())
        return {};
    // A copy: writing the other records may detach the list and move this one.
    const ProjectImage source = layers.at(index);
    const QString cropId = calibrationCropId(source);
    // Without this exit, layers that resolve to the empty id would compare equal below and
    // overwrite each other.
    if (cropId.isEmpty())
        return {};
    QStringList changed;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const ProjectImage &layer = std::as_const(layers).at(i);
        // The calibration points are copied as raw pixel positions, so a segment from 100 to 300
        // marks the same spot only on an image of the same dimensions.
        if (i == index || calibrationCropId(layer) != cropId || layer.imageWidth() != source.imageWidth() ||
            layer.imageHeight() != source.imageHeight())
            continue;
        changed.append(layer.id());
        copyLayerCalibration(layers[i], source);
    }
    return changed;
}

const ProjectImage *sharedCropCalibration(const QList<ProjectImage> &layers, qsizetype cropIndex) {
    if (cropIndex < 0 || cropIndex >= layers.size())
        return nullptr;
    const ProjectImage &crop = layers.at(cropIndex);
    const QString cropId = calibrationCropId(crop);
    if (cropId.isEmpty() || crop.layerKind() != kCrop)
        return nullptr;
    // The result points into the caller's list and holds only until that list is changed or
    // destroyed.
    if (crop.millimetersPerPixel() > 0.0)
        return &crop;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() == kCad && calibrationCropId(layer) == cropId && layer.millimetersPerPixel() > 0.0 &&
            layer.imageWidth() == crop.imageWidth() && layer.imageHeight() == crop.imageHeight())
            return &layer;
    }
    return nullptr;
}
