/*
 * Starts from the record's own bytes and swaps them only for a CAD layer whose source id belongs
 * to a CROP layer in the list.
 */
#include "activelayerpicture.h"

#include "projectimage.h"

ActiveLayerPicture activeLayerPicture(const QList<ProjectImage> &layers, const ProjectImage &record, bool isLayer) {
    ActiveLayerPicture picture;
    // A record that is not a layer is not CAD, whatever its kind says.
    picture.isCad = isLayer && record.layerKind() == QLatin1String("CAD");
    picture.bytes = record.imageData();
    if (!picture.isCad)
        return picture;
    const QString sourceId = record.processingSourceLayerId();
    for (const ProjectImage &layer : layers) {
        if (layer.id() == sourceId && layer.layerKind() == QLatin1String("CROP")) {
            picture.hasBackground = true;
            picture.backgroundName = layer.name();
            picture.bytes = layer.imageData();
            break;
        }
    }
    return picture;
}
