#include "boardlimits.h"
#include "layerextent.h"
#include "layerjson.h"
#include "projectimage.h"
#include "projectjsonfields.h"
#include "projectvalidationstages.h"

#include <cmath>

// An object larger than a board can be, or than the picture it was drawn on, cannot be real, and it would touch
// every other object of its layer: the connectivity rebuild and the manufacturing mapping would pair it with all of
// them. Such sizes, and sizes that are not numbers at all, are refused with the object and its layer named. The
// picture a layer's objects are measured against is one the file cannot make up: a record's own picture when it
// holds one (whose stated size the open compares with the picture itself), else the picture of the layer it was
// made from.
namespace ProjectValidation {

namespace {

using ProjectJson::integer;
using ProjectJson::number;

// The scale of a record, read as the record reader reads it.
ProjectImage scaleOf(const QJsonObject &record) {
    ProjectImage image;
    readDirectionalCalibration(&image, record.value(QLatin1String("directional_calibration")).toObject());
    image.setSynchronizedMillimetersPerPixel(number(record, "synchronized_millimeters_per_pixel", 0.0));
    image.setCalibrationPixels(number(record, "calibration_pixels", 0.0));
    image.setCalibrationMillimeters(number(record, "calibration_millimeters", 0.0));
    return image;
}

struct SizeCheck {
    QString layerId;
    double extentPixels = 0.0; // 0: no picture to measure against
    double pixelsPerMillimeter = 10.0;
    QString *error = nullptr;

    SizeCheck(const QJsonObject &layer, const QString &id, double layerExtentPixels, QString *errorText)
        : layerId(id), extentPixels(layerExtentPixels), error(errorText) {
        pixelsPerMillimeter = objectPixelsPerMillimeter(scaleOf(layer));
    }

    // One size of one object (the subject names it: "Trace 't1'"): finite, and (in magnitude) neither beyond what a
    // board can be nor beyond the layer's extent. The subject is made only for a size that does not fit.
    template <typename Subject>
    bool fits(const Subject &subject, const char *what, double size, bool inMillimeters) const {
        if (!std::isfinite(size))
            return fail(error, QStringLiteral("%1 on layer '%2' has a %3 that is not a finite number.")
                                   .arg(subject(), layerId, QLatin1String(what)));
        const double magnitude = std::abs(size);
        const double millimeters = inMillimeters ? magnitude : magnitude / pixelsPerMillimeter;
        const double pixels = inMillimeters ? magnitude * pixelsPerMillimeter : magnitude;
        // Room for rounding: a size converted from a limit itself still fits.
        if (extentPixels > 0.0 && pixels > extentPixels * (1.0 + 1e-9))
            return fail(error, QStringLiteral("%1 on layer '%2' has a %3 of %4 mm, more than the whole layer "
                                              "(%5 mm across).")
                                   .arg(subject(), layerId, QLatin1String(what))
                                   .arg(millimeters, 0, 'g', 6)
                                   .arg(extentPixels / pixelsPerMillimeter, 0, 'g', 6));
        if (millimeters > kLargestCopperFeatureMillimeters * (1.0 + 1e-9))
            return fail(error, QStringLiteral("%1 on layer '%2' has a %3 of %4 mm, more than a board can be "
                                              "(%5 mm).")
                                   .arg(subject(), layerId, QLatin1String(what))
                                   .arg(millimeters, 0, 'g', 6)
                                   .arg(kLargestCopperFeatureMillimeters, 0, 'g', 6));
        return true;
    }

    // A count of points of one trace.
    template <typename Subject> bool fitsPoints(const Subject &subject, const char *what, qsizetype count) const {
        if (count <= kMaximumTracePoints)
            return true;
        return fail(error, QStringLiteral("%1 on layer '%2' has %3 %4, more than the %5 a trace may have.")
                               .arg(subject(), layerId)
                               .arg(count)
                               .arg(QLatin1String(what))
                               .arg(kMaximumTracePoints));
    }
};

// The subject of an object's sizes: its kind and its id, as in "Trace 't1'".
auto named(const char *kind, const QJsonObject &object) {
    return [kind, &object] {
        return QStringLiteral("%1 '%2'").arg(QLatin1String(kind), textOf(object, QStringLiteral("id")));
    };
}

double diagonal(int width, int height) {
    return width >= 1 && height >= 1 ? std::hypot(double(width), double(height)) : 0.0;
}

} // namespace

PictureExtents::PictureExtents(const QJsonObject &root) {
    for (const char *key : {"images", "layers"}) {
        const QJsonArray records = arrayOf(root, QLatin1String(key));
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QJsonObject record = records.at(i).toObject();
            Picture picture;
            picture.width = integer(record, "width", 0);
            picture.height = integer(record, "height", 0);
            picture.bytes = !textOf(record, QStringLiteral("data")).isEmpty();
            picture.source = textOf(record, QStringLiteral("processing_source_layer_id"));
            const QString id = textOf(record, QStringLiteral("id"));
            if (!m_pictures.contains(id))
                m_pictures.insert(id, picture);
            if (picture.bytes)
                m_largestWithBytes = std::max(m_largestWithBytes, diagonal(picture.width, picture.height));
        }
    }
}

double PictureExtents::extentPixels(const QString &id) const {
    // Along the layers each was made from, to the first that holds a picture; a cycle or a chain longer than the
    // records ends the walk.
    QString at = id;
    double stated = 0.0;
    for (qsizetype step = 0; step <= m_pictures.size(); ++step) {
        const auto it = m_pictures.constFind(at);
        if (it == m_pictures.cend())
            break;
        const double own = diagonal(it->width, it->height);
        // A picture whose size the record does not state yet (the open reads it from the bytes) bounds nothing
        // beyond what the layers made from it state.
        if (it->bytes && own > 0.0)
            return stated > 0.0 ? std::min(stated, own) : own;
        if (it->bytes)
            break;
        if (own > 0.0)
            stated = stated > 0.0 ? std::min(stated, own) : own;
        at = it->source;
    }
    // No picture behind the layer: what it states, but never more than the largest picture of the project.
    if (stated <= 0.0)
        return m_largestWithBytes;
    return m_largestWithBytes > 0.0 ? std::min(stated, m_largestWithBytes) : stated;
}

bool PictureExtents::validate(const QJsonObject &root, QString *error) const {
    const QJsonArray layers = arrayOf(root, QStringLiteral("layers"));
    for (const QJsonValue &entry : layers) {
        const QJsonObject layer = entry.toObject();
        const auto own = m_pictures.constFind(textOf(layer, QStringLiteral("id")));
        if (own == m_pictures.cend() || own->bytes)
            continue;
        const auto source = m_pictures.constFind(own->source);
        if (source == m_pictures.cend() || source->width < 1 || source->height < 1)
            continue;
        if (own->width > source->width || own->height > source->height)
            return fail(error, QStringLiteral("Layer '%1' states a picture of %2 x %3 pixels, larger than the %4 x "
                                              "%5 pixels of '%6', the layer it was made from.")
                                   .arg(textOf(layer, QStringLiteral("id")))
                                   .arg(own->width)
                                   .arg(own->height)
                                   .arg(source->width)
                                   .arg(source->height)
                                   .arg(own->source));
    }
    return true;
}

namespace {

bool traceFits(const SizeCheck &check, const QJsonObject &trace) {
    const auto subject = named("Trace", trace);
    return check.fitsPoints(subject, "points", arrayOf(trace, QStringLiteral("points")).size()) &&
           check.fitsPoints(subject, "corner control points",
                            arrayOf(trace, QStringLiteral("corner_control_points")).size()) &&
           check.fits(subject, "width", number(trace, "width_mm", 0.5), true) &&
           check.fits(subject, "corner radius", number(trace, "corner_radius_mm", 0.0), true);
}

bool padFits(const SizeCheck &check, const QJsonObject &pad) {
    const auto subject = named("Pad", pad);
    return check.fits(subject, "width", integer(pad, "width", 0), false) &&
           check.fits(subject, "height", integer(pad, "height", 0), false) &&
           check.fits(subject, "width", number(pad, "width_mm", 0.0), true) &&
           check.fits(subject, "height", number(pad, "height_mm", 0.0), true) &&
           check.fits(subject, "corner radius", number(pad, "corner_radius_mm", 0.0), true);
}

bool viaFits(const SizeCheck &check, const QJsonObject &via) {
    const auto subject = named("VIA", via);
    return check.fits(subject, "radius", number(via, "radius_px", 3.0), false) &&
           check.fits(subject, "copper diameter", number(via, "copper_diameter_mm", 0.0), true) &&
           check.fits(subject, "drill diameter", number(via, "drill_diameter_mm", 0.0), true);
}

// The elements of one list, in order, up to the first that does not fit.
template <typename Elements> bool listFits(const SizeCheck &check, const QString &list, const Elements &elements) {
    const auto fits = list == QLatin1String("traces") ? traceFits : list == QLatin1String("pads") ? padFits : viaFits;
    for (const auto &element : elements) {
        if (!fits(check, elementObject(element)))
            return false;
    }
    return true;
}

} // namespace

bool validateObjectSizes(const QJsonObject &layer, const QString &layerId, double extentPixels, QString *error) {
    const SizeCheck check(layer, layerId, extentPixels, error);
    for (const QString &list : {QStringLiteral("traces"), QStringLiteral("pads"), QStringLiteral("vias")}) {
        if (!listFits(check, list, arrayOf(layer, list)))
            return false;
    }
    return true;
}

bool validateObjectSizes(const QJsonObject &layer, const QString &layerId, double extentPixels, const QString &list,
                         const QList<QJsonObject> &elements, QString *error) {
    return listFits(SizeCheck(layer, layerId, extentPixels, error), list, elements);
}

} // namespace ProjectValidation
