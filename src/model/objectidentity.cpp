/*
 * Makes object ids and places footprint geometry on the board. Random ids differ on each call,
 * while stable ids are hashed from their inputs, so the same inputs give the same id again. Pad
 * centres and pad corners both pass through mapComponentPointToBoard and so share one order of
 * flip, rotation and translation.
 */
#include "objectidentity.h"

#include <QCryptographicHash>
#include <QUuid>

#include <cmath>
#include <numbers>

QString makeUuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString makeObjectId(const QString &kind) {
    return kind + QLatin1Char('_') + makeUuidText();
}

QString makeStableObjectId(const QString &prefix, const QString &a, const QString &b) {
    if (a.trimmed().isEmpty() || b.trimmed().isEmpty())
        return QString();
    // Keeps the parts distinct: without it "ab" with "c" and "a" with "bc" would hash alike.
    const QChar separator(0x001F);
    const QString keyText = prefix + separator + a + separator + b;
    const QByteArray digest = QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256).toHex();
    return prefix + QLatin1Char('_') + QString::fromLatin1(digest.left(20));
}

QString makeComponentPadId(const QString &instanceId, const QString &padId) {
    return makeStableObjectId(QStringLiteral("component_pad"), instanceId, padId);
}

// A positive angle turns +x towards +y: 90 degrees takes (1, 0) to (0, 1).
static QPointF rotated(const QPointF &p, double degrees) {
    const double theta = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    return QPointF(p.x() * c - p.y() * s, p.x() * s + p.y() * c);
}

// The flip must come before the rotation. On the bottom side, unmirrored and turned by 90 degrees,
// (2, 1) becomes (2, -1), then (1, 2), then moves by the position; rotating first would give (-1,
// -2). A mirrored component on the bottom gets no flip at all.
QPointF mapComponentPointToBoard(const ComponentLibrary::ComponentInstance &component, const QPointF &point) {
    double x = point.x();
    double y = point.y();
    if (component.board_side == ComponentLibrary::BoardSide::BOTTOM) {
        if (!component.mirrored)
            y = -y;
    } else if (component.mirrored) {
        x = -x;
    }
    return rotated(QPointF(x, y), component.rotation_degrees) + component.position_mm;
}

QPointF mapFootprintPadCenterToBoard(const ComponentLibrary::ComponentInstance &component,
                                     const ComponentLibrary::FootprintPad &pad) {
    return mapComponentPointToBoard(component, pad.center_mm);
}

QPolygonF footprintPadBoardPolygon(const ComponentLibrary::ComponentInstance &component,
                                   const ComponentLibrary::FootprintPad &pad) {
    const double w = pad.size_mm.width() / 2.0;
    const double h = pad.size_mm.height() / 2.0;
    const QPointF corners[] = {QPointF(-w, -h), QPointF(w, -h), QPointF(w, h), QPointF(-w, h)};
    QPolygonF polygon;
    polygon.reserve(4);
    // Corners are relative to the pad's centre, so the pad's own rotation is applied before the
    // centre is added, and the component's transform comes last.
    for (const QPointF &corner : corners)
        polygon.append(mapComponentPointToBoard(component, rotated(corner, pad.rotation_degrees) + pad.center_mm));
    return polygon;
}

double normalizeDegrees360(double degrees) {
    if (!std::isfinite(degrees))
        return 0.0;
    // fmod keeps the sign of its first argument: -450 leaves -90, which becomes 270 below.
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0)
        r += 360.0;
    // A tiny negative remainder rounds up to exactly 360 when 360 is added; that angle is 0.
    return r < 360.0 ? r : 0.0;
}

void prefixEach(QStringList &target, const QStringList &source, const QString &prefix) {
    target.reserve(target.size() + source.size());
    for (const QString &entry : source)
        target.append(prefix + entry);
}

bool isFinitePositiveSize(const QSizeF &size) {
    // Infinity is greater than zero, so the comparisons alone would let it through.
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0.0 && size.height() > 0.0;
}
