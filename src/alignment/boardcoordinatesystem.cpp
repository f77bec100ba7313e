/*
 * Converts between the pixels of a layer and board millimetres. toBoard() sends a pixel through
 * synchronizedTransform and directionalCalibration, subtracts the origin and scales; toBoardYUp()
 * flips the Y of that result, and fromBoardYUp() undoes the steps in reverse order. Each
 * conversion depends on isValid() for divisors above zero and invertible transforms, and reports
 * failure as an empty optional.
 */
#include "boardcoordinatesystem.h"

#include <QLineF>

#include <cmath>

namespace {

// QTransform caches its type inside the object, even in const calls. Working on a fresh local copy built from
// the plain matrix elements keeps a shared record free of writes, so threads may use it concurrently.
QTransform localCopy(const QTransform &t) {
    return QTransform(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33());
}

bool isFinite(double value) {
    return std::isfinite(value);
}

bool isFinite(const QPointF &point) {
    return isFinite(point.x()) && isFinite(point.y());
}

bool isAllFinite(const QTransform &t) {
    return isFinite(t.m11()) && isFinite(t.m12()) && isFinite(t.m13()) && isFinite(t.m21()) && isFinite(t.m22()) &&
           isFinite(t.m23()) && isFinite(t.m31()) && isFinite(t.m32()) && isFinite(t.m33());
}

// inverted() returns the identity for a singular matrix, so the flag has to be checked; otherwise
// a failed inversion would pass for a usable transform.
std::optional<QTransform> inverseOf(const QTransform &t) {
    bool invertible = false;
    const QTransform inverse = localCopy(t).inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    return inverse;
}

void setReason(QString *reason, const QString &text) {
    if (reason)
        *reason = text;
}

} // namespace

// Taking the distance between two mapped points cancels the translation: a pure turn gives 1, a
// doubling gives 2.
double transformScale(const QTransform &transform) {
    const QTransform t = localCopy(transform);
    return QLineF(t.map(QPointF(0.0, 0.0)), t.map(QPointF(1.0, 0.0))).length();
}

bool BoardCoordinateSystem::isValid(QString *reason) const {
    if (reason)
        reason->clear();
    if (!isAllFinite(directionalCalibration) || !inverseOf(directionalCalibration)) {
        setReason(reason, QStringLiteral("Invalid directional calibration."));
        return false;
    }
    if (!isFinite(imageOrigin)) {
        setReason(reason, QStringLiteral("The image origin must contain finite coordinates."));
        return false;
    }
    // The scale is tested in addition to invertibility because the conversions divide by it.
    if (!isAllFinite(synchronizedTransform) || !inverseOf(synchronizedTransform) ||
        !(isFinite(transformScale(synchronizedTransform)) && transformScale(synchronizedTransform) > 0.0)) {
        setReason(reason, QStringLiteral("The synchronized layer transform must be finite and invertible."));
        return false;
    }
    if (!(isFinite(calibrationScale) && calibrationScale > 0.0)) {
        setReason(reason, QStringLiteral("The calibration scale must be greater than zero."));
        return false;
    }
    if (!(isFinite(boardSize.width()) && isFinite(boardSize.height()) && boardSize.width() > 0.0 &&
          boardSize.height() > 0.0)) {
        setReason(reason, QStringLiteral("The board width and height must be greater than zero."));
        return false;
    }
    return true;
}

std::optional<QPointF> BoardCoordinateSystem::toBoard(const QPointF &pixel) const {
    if (!isFinite(pixel) || !isValid())
        return std::nullopt;
    // Millimetres per MASTER pixel: the layer's millimetres per pixel divided by the MASTER pixels
    // that one layer pixel covers. With 0.02 mm and a transform scale of 2, k is 0.01, so a point
    // 100 MASTER pixels from the origin lies at 1 mm.
    const double k = calibrationScale / transformScale(synchronizedTransform);
    const QPointF q = localCopy(directionalCalibration).map(localCopy(synchronizedTransform).map(pixel));
    const QPointF board((q.x() - imageOrigin.x()) * k, (q.y() - imageOrigin.y()) * k);
    // An overflow is a failed mapping, not a point.
    if (!isFinite(board))
        return std::nullopt;
    return board;
}

std::optional<QPointF> BoardCoordinateSystem::toBoardYUp(const QPointF &pixel) const {
    const std::optional<QPointF> board = toBoard(pixel);
    if (!board)
        return std::nullopt;
    // On a board 50 mm high, a point 10 mm below the top edge gets Y = 40.
    const QPointF flipped(board->x(), boardSize.height() - board->y());
    if (!isFinite(flipped))
        return std::nullopt;
    return flipped;
}

std::optional<QPointF> BoardCoordinateSystem::fromBoardYUp(const QPointF &board) const {
    if (!isFinite(board) || !isValid())
        return std::nullopt;
    const double yDown = boardSize.height() - board.y();
    if (!isFinite(yDown))
        return std::nullopt;
    const std::optional<QTransform> inverseSynchronized = inverseOf(synchronizedTransform);
    const std::optional<QTransform> inverseDirectional = inverseOf(directionalCalibration);
    if (!inverseSynchronized || !inverseDirectional)
        return std::nullopt;
    // The same factor as in toBoard(), now as a divisor: at k = 0.01, 1 mm becomes 100 pixels, to
    // which the origin is added back.
    const double k = calibrationScale / transformScale(synchronizedTransform);
    const QPointF q(board.x() / k + imageOrigin.x(), yDown / k + imageOrigin.y());
    // The directional calibration was applied last, so it is undone first; swapping the two would
    // give another pixel unless the transforms happen to commute.
    const QPointF pixel = inverseSynchronized->map(inverseDirectional->map(q));
    if (!isFinite(pixel))
        return std::nullopt;
    return pixel;
}
