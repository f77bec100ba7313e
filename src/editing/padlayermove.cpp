#include "padlayermove.h"

#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace {

int roundedToInt(double value) {
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::round(value), double(INT_MIN), double(INT_MAX)));
}

int pixelSide(double millimeters, double millimetersPerPixel) {
    return std::max(2, roundedToInt(millimeters / millimetersPerPixel));
}

} // namespace

bool padOnLayer(const ProjectImage &source, const ProjectImage &destination, const CADPad &pad, CADPad *moved,
                QString *error) {
    if (error)
        error->clear();
    CADPad copy = pad;
    const QPointF centre = QRectF(pad.rect).center();
    QPointF newCentre = centre;
    const QString group = source.synchronizationGroupId();
    if (!group.isEmpty() && group == destination.synchronizationGroupId()) {
        bool invertible = false;
        const QTransform toDestination = destination.synchronizationTransform().inverted(&invertible);
        if (!invertible) {
            if (error)
                *error = QStringLiteral("Destination synchronization transform is invalid.");
            return false;
        }
        const QTransform through = source.synchronizationTransform() * toDestination;
        const double radians = pad.rotation_degrees * std::numbers::pi / 180.0;
        newCentre = through.map(centre);
        const QPointF direction = through.map(centre + QPointF(std::cos(radians), std::sin(radians))) - newCentre;
        double degrees = std::atan2(direction.y(), direction.x()) * 180.0 / std::numbers::pi;
        if (degrees < 0.0)
            degrees += 360.0;
        copy.rotation_degrees = degrees;
    } else if (source.millimetersPerPixel() > 0.0 && destination.millimetersPerPixel() > 0.0) {
        newCentre = destination.mapMillimetersToPixel(source.mapPixelToMillimeters(centre));
    }

    QSize size = pad.rect.size();
    const double scale = destination.millimetersPerPixel();
    if (scale > 0.0 && pad.width_mm > 0.0 && pad.height_mm > 0.0)
        size = QSize(pixelSide(pad.width_mm, scale), pixelSide(pad.height_mm, scale));
    // Left and top so that an even-sized pad keeps its exact centre on an unchanged position.
    copy.rect = QRect(roundedToInt(newCentre.x()) - size.width() / 2, roundedToInt(newCentre.y()) - size.height() / 2,
                      size.width(), size.height());
    if (moved)
        *moved = copy;
    return true;
}
