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

    SizeCheck(const QJsonObject &layer, const QString &id, double fallbackExtentPixels, QString *errorText)
        : layerId(id), error(errorText) {
        const ProjectImage image = pictureAndScale(layer);
        extentPixels = layerExtentPixels(image);
        if (extentPixels <= 0.0)
            extentPixels = fallbackExtentPixels;
        pixelsPerMillimeter = objectPixelsPerMillimeter(image);
    }

    // One size of one object (the subject names it: "Trace 't1'"): finite, and (in magnitude) not beyond the
    // layer's extent. The subject is made only for a size that does not fit.
    template <typename Subject>
    bool fits(const Subject &subject, const char *what, double size, bool inMillimeters) const {
        if (!std::isfinite(size))
            return fail(error, QStringLiteral("%1 on layer '%2' has a %3 that is not a finite number.")
                                   .arg(subject(), layerId, QLatin1String(what)));
        const double magnitude = std::abs(size);
        const double pixels = inMillimeters ? magnitude * pixelsPerMillimeter : magnitude;
        // The extent with room for rounding: a size converted from the extent itself still fits.
        if (extentPixels > 0.0 && pixels > extentPixels * (1.0 + 1e-9))
            return fail(error, QStringLiteral("%1 on layer '%2' has a %3 of %4 mm, more than the whole layer "
                                              "(%5 mm across).")
                                   .arg(subject(), layerId, QLatin1String(what))
                                   .arg(inMillimeters ? magnitude : magnitude / pixelsPerMillimeter, 0, 'g', 6)
                                   .arg(extentPixels / pixelsPerMillimeter, 0, 'g', 6));
        return true;
    }
};

// The subject of an object's sizes: its kind and its id, as in "Trace 't1'".
auto named(const char *kind, const QJsonObject &object) {
    return [kind, &object] {
        return QStringLiteral("%1 '%2'").arg(QLatin1String(kind), textOf(object, QStringLiteral("id")));
    };
}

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
    const SizeCheck check(layer, layerId, fallbackExtentPixels, error);
    for (const QJsonValue &element : arrayOf(layer, QStringLiteral("traces"))) {
        const QJsonObject trace = element.toObject();
        const auto subject = named("Trace", trace);
        if (!check.fits(subject, "width", number(trace, "width_mm", 0.5), true) ||
            !check.fits(subject, "corner radius", number(trace, "corner_radius_mm", 0.0), true))
            return false;
    }
    for (const QJsonValue &element : arrayOf(layer, QStringLiteral("pads"))) {
        const QJsonObject pad = element.toObject();
        const auto subject = named("Pad", pad);
        if (!check.fits(subject, "width", integer(pad, "width", 0), false) ||
            !check.fits(subject, "height", integer(pad, "height", 0), false) ||
            !check.fits(subject, "width", number(pad, "width_mm", 0.0), true) ||
            !check.fits(subject, "height", number(pad, "height_mm", 0.0), true) ||
            !check.fits(subject, "corner radius", number(pad, "corner_radius_mm", 0.0), true))
            return false;
    }
    for (const QJsonValue &element : arrayOf(layer, QStringLiteral("vias"))) {
        const QJsonObject via = element.toObject();
        const auto subject = named("VIA", via);
        if (!check.fits(subject, "radius", number(via, "radius_px", 3.0), false) ||
            !check.fits(subject, "copper diameter", number(via, "copper_diameter_mm", 0.0), true) ||
            !check.fits(subject, "drill diameter", number(via, "drill_diameter_mm", 0.0), true))
            return false;
    }
    return true;
}

bool validateFootprintPadSizes(const ComponentLibrary::ComponentInstance &instance, const QJsonObject &layer,
                               double fallbackExtentPixels, QString *error) {
    const SizeCheck check(layer, instance.layer_id, fallbackExtentPixels, error);
    for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
        const auto subject = [&pad, &instance] {
            return QStringLiteral("Pad '%1' of component '%2'").arg(pad.id, instance.id);
        };
        if (!check.fits(subject, "width", pad.size_mm.width(), true) ||
            !check.fits(subject, "height", pad.size_mm.height(), true))
            return false;
    }
    return true;
}

} // namespace ProjectValidation
