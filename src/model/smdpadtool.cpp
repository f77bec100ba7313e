/*
 * Keeps the settings of the SMD pad tool within usable ranges, stores them in the application
 * settings and builds the outline of a pad on a layer. Loading and saving both go through the same
 * normalisation, so values outside the ranges are neither stored nor handed out. The shape names
 * are shared: the text kept in the settings and the text held by a pad are read by the same
 * parser.
 */
#include "smdpadtool.h"

#include "applicationsettings.h"
#include "objectidentity.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

const QString kShapeKey = QStringLiteral("drawing/smdPad/shape");
const QString kWidthKey = QStringLiteral("drawing/smdPad/widthMillimeters");
const QString kHeightKey = QStringLiteral("drawing/smdPad/heightMillimeters");
const QString kCornerRadiusKey = QStringLiteral("drawing/smdPad/cornerRadiusMillimeters");
const QString kRotationKey = QStringLiteral("drawing/smdPad/rotationDegrees");
const QString kPinNumberKey = QStringLiteral("drawing/smdPad/pinNumber");

double normalizedSize(double millimeters) {
    // Checked before the clamp, which would let a NaN through because every comparison with it is
    // false.
    if (!std::isfinite(millimeters))
        millimeters = 1.2;
    return std::clamp(millimeters, 0.001, 1000.0);
}

} // namespace

SmdPadToolSettings SmdPadToolSettings::normalized() const {
    SmdPadToolSettings result = *this;
    result.widthMillimeters = normalizedSize(widthMillimeters);
    result.heightMillimeters = normalizedSize(heightMillimeters);
    // Done before the radius is limited, since the limit depends on the final height.
    if (result.shape == SmdPadShapeRound)
        result.heightMillimeters = result.widthMillimeters;
    double radius = std::isfinite(cornerRadiusMillimeters) ? cornerRadiusMillimeters : 0.0;
    // Half the shorter side is the largest radius that fits: a pad of 2.0 by 1.0 allows 0.5.
    const double maximumRadius = std::min(result.widthMillimeters, result.heightMillimeters) / 2.0;
    result.cornerRadiusMillimeters = std::clamp(radius, 0.0, maximumRadius);
    result.rotationDegrees = normalizeDegrees360(rotationDegrees);
    result.pinNumber = pinNumber.trimmed();
    return result;
}

// Writes the names that parsePadShape reads back; a number that is no known shape becomes a
// rectangle.
QString padShapeName(int shape) {
    switch (shape) {
    case SmdPadShapeRoundedRect:
        return QStringLiteral("ROUNDED_RECT");
    case SmdPadShapeOval:
        return QStringLiteral("OVAL");
    case SmdPadShapeRound:
        return QStringLiteral("ROUND");
    default:
        return QStringLiteral("RECT");
    }
}

// Case and surrounding spaces do not matter and two other spellings are accepted, so " circle "
// gives the round shape. Unknown or empty text gives a rectangle.
int parsePadShape(const QString &text) {
    const QString name = text.trimmed().toUpper();
    if (name == QLatin1String("ROUNDED_RECT") || name == QLatin1String("ROUNDED_RECTANGLE"))
        return SmdPadShapeRoundedRect;
    if (name == QLatin1String("OVAL"))
        return SmdPadShapeOval;
    if (name == QLatin1String("ROUND") || name == QLatin1String("CIRCLE"))
        return SmdPadShapeRound;
    return SmdPadShapeRect;
}

SmdPadToolSettings loadSmdPadToolSettings(const QString &path) {
    const auto store = openApplicationSettings(path);
    SmdPadToolSettings settings;
    settings.shape = parsePadShape(store->value(kShapeKey, QStringLiteral("RECT")).toString());
    // A text that is no number converts to 0, which normalisation repairs.
    settings.widthMillimeters = store->value(kWidthKey, 1.2).toDouble();
    settings.heightMillimeters = store->value(kHeightKey, 1.2).toDouble();
    settings.cornerRadiusMillimeters = store->value(kCornerRadiusKey, 0.15).toDouble();
    settings.rotationDegrees = store->value(kRotationKey, 0.0).toDouble();
    settings.pinNumber = store->value(kPinNumberKey, QString()).toString();
    return settings.normalized();
}

void saveSmdPadToolSettings(const QString &path, const SmdPadToolSettings &settings) {
    // Normalised before the store is opened, so the values written are those that a later load
    // returns.
    const SmdPadToolSettings normalized = settings.normalized();
    const auto store = openApplicationSettings(path);
    store->setValue(kShapeKey, padShapeName(normalized.shape));
    store->setValue(kWidthKey, normalized.widthMillimeters);
    store->setValue(kHeightKey, normalized.heightMillimeters);
    store->setValue(kCornerRadiusKey, normalized.cornerRadiusMillimeters);
    store->setValue(kRotationKey, normalized.rotationDegrees);
    store->setValue(kPinNumberKey, normalized.pinNumber);
    store->sync();
}

// The outline is built around the origin and moved into place last, so that the rotation turns the
// pad about its own centre.
QPainterPath smdPadOutlinePath(const ProjectImage &layer, const CADPad &pad) {
    QRectF stored(pad.rect);
    // An offset with one unusable coordinate is left out as a whole, as it would spoil the centre.
    if (std::isfinite(pad.placement_offset_px.x()) && std::isfinite(pad.placement_offset_px.y()))
        stored.translate(pad.placement_offset_px);
    const QPointF centre = stored.center();

    const double mmPerPixel = layer.millimetersPerPixel();
    const bool calibrated = mmPerPixel > 0.0;
    double width = stored.width();
    double height = stored.height();
    // Sizes in millimetres win over the stored rectangle, but only when both are positive and the
    // layer has a scale: 1.2 mm at 0.05 mm per pixel is 24 pixels.
    if (calibrated && pad.width_mm > 0.0 && pad.height_mm > 0.0) {
        width = pad.width_mm / mmPerPixel;
        height = pad.height_mm / mmPerPixel;
    }
    const QRectF body(-width / 2.0, -height / 2.0, width, height);
    const double shortSide = std::min(width, height);

    QPainterPath path;
    switch (parsePadShape(pad.shape)) {
    case SmdPadShapeRound:
        path.addEllipse(body);
        break;
    case SmdPadShapeOval:
        // Half the short side as radius rounds the ends fully: a body of 40 by 20 gets radius 10
        // and keeps straight long edges.
        path.addRoundedRect(body, shortSide / 2.0, shortSide / 2.0);
        break;
    case SmdPadShapeRoundedRect: {
        // Without a scale the radius in millimetres cannot be converted, so a share of the short
        // side stands in: 3 pixels for a side of 20.
        double radius = calibrated ? pad.corner_radius_mm / mmPerPixel : shortSide * 0.15;
        // Written as a negation so that a NaN radius becomes 0 along with the negative ones.
        if (!(radius > 0.0))
            radius = 0.0;
        radius = std::min(radius, shortSide / 2.0);
        path.addRoundedRect(body, radius, radius);
        break;
    }
    default:
        path.addRect(body);
        break;
    }

    // QTransform::rotate ignores a NaN angle with a warning; an unusable angle simply means no rotation.
    const double degrees = std::isfinite(pad.rotation_degrees) ? pad.rotation_degrees : 0.0;
    bool invertible = false;
    // The inverse cancels the layer's directional calibration, so the pad has its intended
    // proportions once that calibration is applied. A transform that cannot be inverted is treated
    // as none.
    QTransform undoCalibration = layer.directionalCalibrationTransform().inverted(&invertible);
    if (!invertible)
        undoCalibration = QTransform();
    // Qt applies the left factor first: rotate, undo the calibration, then move to the centre.
    // Undoing it before the rotation would stretch the pad along the wrong axes.
    const QTransform placement =
        QTransform().rotate(degrees) * undoCalibration * QTransform::fromTranslate(centre.x(), centre.y());
    return placement.map(path);
}

// Taken from the finished outline, so rotation counts: without directional calibration, a 40 by 20
// rectangle turned by 90 degrees gives bounds of 20 by 40.
QRectF padBoundingRect(const ProjectImage &layer, const CADPad &pad) {
    return smdPadOutlinePath(layer, pad).boundingRect();
}
