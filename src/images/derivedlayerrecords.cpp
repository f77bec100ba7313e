/*
 * Builds the records of layers derived from photos: each builder fills a fresh ProjectImage from
 * its arguments and returns it, and the layer list is only read. A Crop takes two steps:
 * cutCropRegion turns encoded bytes and a rectangle into PNG bytes with a size, and makeCropLayer
 * wraps a successful cut in a record. For a CAD layer, backgroundCropIndex finds the Crop to draw
 * over, the stack helpers supply an initial entry and name, and makeCadLayer copies the Crop's
 * geometry before applying what other layers contribute. No state is kept between calls.
 */
#include "derivedlayerrecords.h"

#include "cropcalibration.h"
#include "groupsynchronization.h"
#include "imagedecoding.h"
#include "layernames.h"
#include "originalphotos.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "technologicallayers.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <exception>

QString nextDerivedLayerId(const QList<ProjectImage> &layers, const QString &prefix) {
    return nextNumberedRecordId(layers, prefix);
}

QString workingCopyChoiceText(const ProjectImage &photo) {
    // One arg() call with three strings substitutes them in a single pass, so a file name
    // containing "%1" stays as it is. Chained calls would substitute into it.
    return QStringLiteral("%1 / %2 — %3")
        .arg(photo.slot(), Localization::photoContentText(photo.content()), photo.originalFilename());
}

ProjectImage makeWorkingCopy(const QString &id, const ProjectImage &photo) {
    ProjectImage layer;
    layer.setId(id);
    layer.setSourceImageId(photo.id());
    layer.setName(
        Localization::interfaceText(QStringLiteral("Working copy — %1 / %2")).arg(photo.slot(), photo.content()));
    layer.setLayerKind(QStringLiteral("WORKING_COPY"));
    layer.setVisible(true);
    layer.setSlot(photo.slot());
    layer.setContent(photo.content());
    layer.setOriginalFilename(photo.originalFilename());
    layer.setImageData(photo.imageData());
    layer.setImageFormat(photo.imageFormat());
    layer.setImageWidth(photo.imageWidth());
    layer.setImageHeight(photo.imageHeight());
    return layer;
}

ProjectImage makeWorkingLayer(const QString &id, const QString &path, const QByteArray &bytes, const QSize &size) {
    // Name and format come from the path text alone, not from the bytes: "board.top.PNG" gives the
    // name "board.top" and the format "png", and a path without a suffix gives an empty format.
    const QFileInfo file(path);
    ProjectImage layer;
    layer.setId(id);
    layer.setName(file.completeBaseName());
    layer.setLayerKind(QStringLiteral("WORKING_COPY"));
    layer.setVisible(true);
    layer.setSlot(QStringLiteral("LAYER"));
    layer.setContent(QStringLiteral("WORKING_LAYER"));
    layer.setOriginalFilename(file.fileName());
    layer.setImageData(bytes);
    layer.setImageFormat(file.suffix().toLower());
    layer.setImageWidth(size.width());
    layer.setImageHeight(size.height());
    layer.setControlPoint(QPoint(0, 0));
    return layer;
}

QString cropSelectionText(const QRect &rect) {
    return QStringLiteral("Crop preview: (%1, %2) to (%3, %4) — %5 x %6 px")
        .arg(rect.left())
        .arg(rect.top())
        .arg(rect.left() + rect.width() - 1)
        .arg(rect.top() + rect.height() - 1)
        .arg(rect.width())
        .arg(rect.height());
}

QRect clippedCropRectangle(const QRect &rect, const QSize &pictureSize) {
    // In a 100 x 80 picture, a 20 x 20 rectangle at (90, 70) is clipped to 10 x 10. One at (99, 0)
    // keeps a single column and gives the empty rectangle, which callers detect with isEmpty().
    const QRect clipped = rect.intersected(QRect(QPoint(0, 0), pictureSize));
    return clipped.width() > 1 && clipped.height() > 1 ? clipped : QRect();
}

namespace {

// The outcome is advanced before each stage, so an early return already carries the right reason:
// InvalidArea by default, EncodingFailed once the area is accepted, Cut after the PNG is written.
// This may throw; cutCropRegion is the entry that catches.
CropCut cut(const QByteArray &bytes, const QRect &rect) {
    CropCut result;
    const ImageProbe probe = probeImage(bytes);
    // Bytes whose header cannot be read have no size to clip against, so they end as InvalidArea,
    // like a rectangle outside the picture.
    const QRect area = probe.readable ? clippedCropRectangle(rect, probe.size) : QRect();
    if (area.isEmpty())
        return result;
    result.outcome = CropCut::EncodingFailed;
    const QImage region = decodeImageRegion(bytes, area);
    if (region.isNull())
        return result;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, "png").write(region))
        return result;
    result.outcome = CropCut::Cut;
    result.png = png;
    // The size is taken from the decoded region, not from the requested area, so that it describes
    // the pixels actually stored in the PNG.
    result.size = region.size();
    result.image = region;
    return result;
}

} // namespace

CropCut cutCropRegion(const QByteArray &bytes, const QRect &rect) {
    try {
        return cut(bytes, rect);
    } catch (const std::exception &) {
        // Out of memory while decoding or encoding: nothing was cut.
    } catch (...) {
    }
    // A throw discards the partly filled result, so a new one is returned with empty picture data.
    // The outcome must be set here because a default CropCut says InvalidArea, which would blame
    // the rectangle.
    CropCut failed;
    failed.outcome = CropCut::EncodingFailed;
    return failed;
}

// The cut's outcome is not checked here, so call this only after CropCut::Cut: a failed cut would
// give a layer with no bytes and a size of -1 x -1.
ProjectImage makeCropLayer(const QString &id, const ProjectImage &source, const CropCut &cut) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(QStringLiteral("Crop — %1").arg(source.name()));
    layer.setLayerKind(QStringLiteral("CROP"));
    layer.setVisible(true);
    // This keeps the trace to the photo one step long. A Crop of a working copy of photo P gets
    // P's id, and so does a Crop cut from that Crop. A source with an empty source id becomes the
    // origin itself.
    layer.setSourceImageId(source.sourceImageId().isEmpty() ? source.id() : source.sourceImageId());
    layer.setSlot(source.slot());
    layer.setContent(source.content());
    layer.setOriginalFilename(source.originalFilename());
    layer.setImageData(cut.png);
    layer.setImageFormat(QStringLiteral("png"));
    layer.setImageWidth(cut.size.width());
    layer.setImageHeight(cut.size.height());
    layer.setCanvasRotationDegrees(source.canvasRotationDegrees());
    layer.setCanvasFineRotationDegrees(source.canvasFineRotationDegrees());
    layer.setCanvasFineScale(source.canvasFineScale());
    layer.setCanvasFineTranslationX(source.canvasFineTranslationX());
    layer.setCanvasFineTranslationY(source.canvasFineTranslationY());
    layer.setRotationPivotAnchor(source.rotationPivotAnchor());
    layer.setMirroredHorizontally(source.isMirroredHorizontally());
    layer.setMirroredVertically(source.isMirroredVertically());
    layer.setControlPoint(QPoint(0, 0));
    return layer;
}

qsizetype backgroundCropIndex(const QList<ProjectImage> &layers, const ProjectImage *given) {
    if (!given)
        return -1;
    const QString kind = given->layerKind();
    QString cropId;
    if (kind == QLatin1String("CROP"))
        cropId = given->id();
    else if (kind == QLatin1String("CAD"))
        cropId = given->processingSourceLayerId();
    // Without this return, an empty id would be searched for and could match a layer that has no
    // id.
    if (cropId.isEmpty())
        return -1;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        // The kind is checked again because a CAD layer's stored id may belong to a layer that is
        // not a Crop. The search ends at the first layer with the id, whatever its kind.
        if (layers.at(i).id() == cropId)
            return layers.at(i).layerKind() == QLatin1String("CROP") ? i : -1;
    }
    return -1;
}

int preselectedStackEntry(const QList<LayerStackEntry> &stack, const QString &cropSlot) {
    int chosen = 0;
    for (int i = 0; i < stack.size(); ++i) {
        // There is no break, so a later match replaces an earlier one: matches at 2 and 5 give 5.
        // The result is also 0 for an empty stack, so check that the stack has entries before
        // indexing with it.
        if (stack.at(i).manufacturingType == QLatin1String("COPPER") && stack.at(i).slot == cropSlot)
            chosen = i;
    }
    return chosen;
}

QString proposedCadLayerName(const LayerStackEntry &entry) {
    return QStringLiteral("CAD — ") + Localization::interfaceText(entry.name);
}

bool cadLayerNameFollowsEntry(const QString &name) {
    // Only the prefix is compared, with its case and its space. Proposed names pass because they
    // begin with "CAD — "; changing that text in proposedCadLayerName means changing this test
    // too.
    return name.startsWith(QLatin1String("CAD "));
}

ProjectImage makeCadLayer(const QString &id, const QString &name, const LayerStackEntry &entry,
                          const QList<ProjectImage> &layers, qsizetype cropIndex) {
    // value() gives a default-constructed record for an index outside the list, such as the -1 of
    // backgroundCropIndex, so resolve the Crop before calling.
    const ProjectImage crop = layers.value(cropIndex);
    ProjectImage layer;
    layer.setId(id);
    layer.setName(name.trimmed());
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setVisible(true);
    layer.setLocked(false);
    layer.setOpacity(1.0);
    // The role is filled in early because the copper layer lookup below is handed this unfinished
    // layer.
    layer.setGerberLayerType(entry.manufacturingType);
    layer.setGerberLayerSide(entry.side);
    layer.setGerberLayerIndex(entry.copperIndex);
    layer.setColor(entry.color);
    layer.setSlot(entry.slot);
    layer.setContent(QStringLiteral("CAD_DRAWING"));
    // This is the link backgroundCropIndex follows from a CAD layer back to its Crop.
    layer.setProcessingSourceLayerId(crop.id());
    layer.setSourceImageId(crop.sourceImageId());
    layer.setOriginalFilename(crop.originalFilename());
    // The layer carries no picture, but it takes the Crop's pixel size so that pivots and rotated
    // sizes computed from it agree with the Crop's.
    layer.setImageWidth(crop.imageWidth());
    layer.setImageHeight(crop.imageHeight());
    layer.setCanvasRotationDegrees(crop.canvasRotationDegrees());
    layer.setCanvasFineRotationDegrees(crop.canvasFineRotationDegrees());
    layer.setCanvasFineScale(crop.canvasFineScale());
    layer.setCanvasFineTranslationX(crop.canvasFineTranslationX());
    layer.setCanvasFineTranslationY(crop.canvasFineTranslationY());
    layer.setRotationPivotAnchor(crop.rotationPivotAnchor());
    layer.setMirroredHorizontally(crop.isMirroredHorizontally());
    layer.setMirroredVertically(crop.isMirroredVertically());
    layer.setCalibrationPixels(crop.calibrationPixels());
    layer.setCalibrationMillimeters(crop.calibrationMillimeters());
    layer.setCalibrationStart(crop.calibrationStart());
    layer.setCalibrationEnd(crop.calibrationEnd());
    layer.setSynchronizedMillimetersPerPixel(crop.millimetersPerPixel());

    if (crop.hasSynchronizationGroup())
        copyLayerSynchronization(layer, crop);
    if (crop.hasControlPoint())
        layer.setControlPoint(crop.controlPoint());
    if (crop.hasAlignmentPoint())
        layer.setAlignmentPoint(crop.alignmentPoint());

    // A silkscreen, mask or paste layer lies where its copper layer was aligned, not only where its Crop is.
    if (const ProjectImage *reference = findCopperLayerForTechnologicalLayer(layers, layer)) {
        // This runs after the Crop's values were copied, so the copper layer's take precedence.
        // The control point is replaced only when the copper layer has one.
        copyLayerSynchronization(layer, *reference);
        if (reference->hasControlPoint())
            layer.setControlPoint(reference->controlPoint());
    }
    // A Crop left uncalibrated while a CAD layer over it was calibrated (a project calibrated before the Crop took
    // part): the new layer starts with that layer's calibration, not with none.
    if (calibrationCropId(layer) == crop.id()) {
        const ProjectImage *shared = sharedCropCalibration(layers, cropIndex);
        // When the shared calibration is the Crop's own, it was already copied above; only another
        // layer's has to be brought in.
        if (shared && shared->id() != crop.id())
            copyLayerCalibration(layer, *shared);
    }
    return layer;
}
