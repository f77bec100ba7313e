#include "layerextent.h"
#include "layerjson.h"
#include "projectimage.h"
#include "projectjsonfields.h"
#include "projectvalidationstages.h"

#include <cmath>

// An object larger than the picture it was drawn on cannot be real, and it would touch every other object of its
// layer: the connectivity rebuild and the manufacturing mapping would pair it with all of them. Such sizes, and
// sizes that are not numbers at all, are refused with the object and its layer named.
namespace ProjectValidation {

namespace {

using ProjectJson::integer;
using ProjectJson::number;

// The picture size and the scale of a record, read as the record reader reads them.
ProjectImage pictureAndScale(const QJsonObject &record) {
    ProjectImage image;
    image.setImageWidth(integer(record, "width", 0));
    image.setImageHeight(integer(record, "height", 0));
    readDirectionalCalibration(&image, record.value(QLatin1String("directional_calibration")).toObject());
    image.setSynchronizedMillimetersPerPixel(number(record, "synchronized_millimeters_per_pixel", 0.0));
    image.setCalibrationPixels(number(record, "calibration_pixels", 0.0));
    image.setCalibrationMillimeters(number(record, "calibration_millimeters", 0.0));
    return image;
}

double statedDiagonal(const QJsonObject &record) {
    ProjectImage image;
    image.setImageWidth(integer(record, "width", 0));
    image.setImageHeight(integer(record, "height", 0));
    return layerExtentPixels(image);
}

struct SizeCheck {
    QString layerId;
    double extentPixels = 0.0; // 0: no picture to measure against
    double pixelsPerMillimeter = 10.0;
    QString *error = nullptr;

    // One size of one object: finite, and (in magnitude) not beyond the layer's extent.
    bool fits(const char *kind, const QString &id, const char *what, double size, bool inMillimeters) const {
        if (!std::isfinite(size))
            return fail(error, QStringLiteral("%1 '%2' on layer '%3' has a %4 that is not a finite number.")
                                   .arg(QLatin1String(kind), id, layerId, QLatin1String(what)));
        const double magnitude = std::abs(size);
        const double pixels = inMillimeters ? magnitude * pixelsPerMillimeter : magnitude;
        // The extent with room for rounding: a size converted from the extent itself still fits.
        if (extentPixels > 0.0 && pixels > extentPixels * (1.0 + 1e-9))
            return fail(error, QStringLiteral("%1 '%2' on layer '%3' has a %4 of %5 mm, more than the whole layer "
                                              "(%6 mm across).")
                                   .arg(QLatin1String(kind), id, layerId, QLatin1String(what))
                                   .arg(inMillimeters ? magnitude : magnitude / pixelsPerMillimeter, 0, 'g', 6)
                                   .arg(extentPixels / pixelsPerMillimeter, 0, 'g', 6));
        return true;
    }
};

} // namespace

double largestStatedPictureDiagonal(const QJsonObject &root) {
    double largest = 0.0;
    for (const char *key : {"images", "layers"}) {
        for (const QJsonValue &record : arrayOf(root, QLatin1String(key)))
            largest = std::max(largest, statedDiagonal(record.toObject()));
    }
    return largest;
}

bool validateObjectSizes(const QJsonObject &layer, const QString &layerId, double fallbackExtentPixels,
                         QString *error) {
    const ProjectImage image = pictureAndScale(layer);
    SizeCheck check;
    check.layerId = layerId;
    check.extentPixels = layerExtentPixels(image);
    if (check.extentPixels <= 0.0)
        check.extentPixels = fallbackExtentPixels;
    check.pixelsPerMillimeter = objectPixelsPerMillimeter(image);
    check.error = error;

    for (const QJsonValue &element : arrayOf(layer, QStringLiteral("traces"))) {
        const QJsonObject trace = element.toObject();
        const QString id = textOf(trace, QStringLiteral("id"));
        if (!check.fits("Trace", id, "width", number(trace, "width_mm", 0.5), true) ||
            !check.fits("Trace", id, "corner radius", number(trace, "corner_radius_mm", 0.0), true))
            return false;
    }
    for (const QJsonValue &element : arrayOf(layer, QStringLiteral("pads"))) {
        const QJsonObject pad = element.toObject();
        const QString id = textOf(pad, QStringLiteral("id"));
        if (!check.fits("Pad", id, "width", integer(pad, "width", 0), false) ||
            !check.fits("Pad", id, "height", integer(pad, "height", 0), false) ||
            !check.fits("Pad", id, "width", number(pad, "width_mm", 0.0), true) ||
            !check.fits("Pad", id, "height", number(pad, "height_mm", 0.0), true) ||
            !check.fits("Pad", id, "corner radius", number(pad, "corner_radius_mm", 0.0), true))
            return false;
    }
    for (const QJsonValue &element : arrayOf(layer, QStringLiteral("vias"))) {
        const QJsonObject via = element.toObject();
        const QString id = textOf(via, QStringLiteral("id"));
        if (!check.fits("VIA", id, "radius", number(via, "radius_px", 3.0), false) ||
            !check.fits("VIA", id, "copper diameter", number(via, "copper_diameter_mm", 0.0), true) ||
            !check.fits("VIA", id, "drill diameter", number(via, "drill_diameter_mm", 0.0), true))
            return false;
    }
    return true;
}

} // namespace ProjectValidation
