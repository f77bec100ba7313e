/*
 * Turns encoded picture bytes into a processed image and its PNG, probing first so that an
 * unreadable or oversized picture is refused before it is decoded. The tiled and the whole-picture
 * route meet at the same encoding step, and each early return hands back a still empty result.
 */
#include "cropprocessingtask.h"

#include "imagedecoding.h"
#include "workerguard.h"

#include <QBuffer>

#include <new>

ProcessedCropImage renderProcessedCropImage(const QByteArray &bytes, const CropProcessingSettings &settings,
                                            const CropProcessingCancelled &cancelled) {
    const auto render = [&] {
        ProcessedCropImage result;
        const ImageProbe probe = probeImage(bytes);
        if (!probe.readable || !probe.withinMemoryLimit)
            return result;
        QImage processed;
        if (probe.highResolution) {
            processed = processCropImageInTiles(bytes, settings, kCropProcessingTileEdge, cancelled);
        } else {
            const QImage decoded = decodeImage(bytes);
            if (decoded.isNull() || (cancelled && cancelled()))
                return result;
            processed = processCropPixels(decoded, settings, CropProcessingParameters{-1, -1, -1}, cancelled);
        }
        if (processed.isNull() || (cancelled && cancelled()))
            return result;
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !processed.save(&buffer, "PNG"))
            return result;
        // Filled only after encoding has succeeded, so a caller does not get an image without its
        // PNG.
        result.image = processed;
        result.png = png;
        return result;
    };
    return WorkerGuard::run(render, QString(), [](const QString &) { return ProcessedCropImage(); });
}
