#include "boardpointmapper.h"

#include <algorithm>
#include <cmath>

namespace Gerber {

namespace {

QTransform ownCopy(const QTransform &t) {
    return QTransform(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33());
}

bool isFinite(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// Far below the largest double: sums and products of terms bounded by it stay finite.
constexpr double kSafeMagnitude = 1e300;

// Bounds of |x| and |y| after the affine transform, for points whose |x| and |y| are within the given bounds: each
// term of the mapped coordinates is bounded by the product of the magnitudes.
QPointF mappedMagnitudes(const QTransform &t, const QPointF &magnitudes) {
    return QPointF(std::abs(t.m11()) * magnitudes.x() + std::abs(t.m21()) * magnitudes.y() + std::abs(t.dx()),
                   std::abs(t.m12()) * magnitudes.x() + std::abs(t.m22()) * magnitudes.y() + std::abs(t.dy()));
}

bool safe(const QPointF &magnitudes) {
    return magnitudes.x() <= kSafeMagnitude && magnitudes.y() <= kSafeMagnitude;
}

} // namespace

BoardPointMapper::BoardPointMapper(const BoardCoordinateSystem &system)
    : m_valid(system.isValid()), m_synchronized(ownCopy(system.synchronizedTransform)),
      m_directional(ownCopy(system.directionalCalibration)), m_origin(system.imageOrigin),
      m_scale(system.calibrationScale / transformScale(system.synchronizedTransform)),
      m_height(system.boardSize.height()) {}

bool BoardPointMapper::mapsEveryPointWithin(const QRectF &pixels) const {
    if (!m_valid || m_synchronized.type() == QTransform::TxProject || m_directional.type() == QTransform::TxProject ||
        !isFinite(pixels.topLeft()) || !isFinite(pixels.bottomRight()))
        return false;
    const QPointF input(std::max(std::abs(pixels.left()), std::abs(pixels.right())),
                        std::max(std::abs(pixels.top()), std::abs(pixels.bottom())));
    const QPointF synchronized = mappedMagnitudes(m_synchronized, input);
    const QPointF directional = mappedMagnitudes(m_directional, synchronized);
    const double scale = std::abs(m_scale);
    const QPointF board((directional.x() + std::abs(m_origin.x())) * scale,
                        (directional.y() + std::abs(m_origin.y())) * scale);
    // Written so that a NaN anywhere answers false.
    return safe(input) && safe(synchronized) && safe(directional) && safe(board) &&
           std::abs(m_height) + board.y() <= kSafeMagnitude;
}

std::optional<QPointF> BoardPointMapper::toBoardYUp(const QPointF &pixel) const {
    if (!m_valid || !isFinite(pixel))
        return std::nullopt;
    const QPointF q = m_directional.map(m_synchronized.map(pixel));
    const QPointF board((q.x() - m_origin.x()) * m_scale, (q.y() - m_origin.y()) * m_scale);
    if (!isFinite(board))
        return std::nullopt;
    const QPointF flipped(board.x(), m_height - board.y());
    if (!isFinite(flipped))
        return std::nullopt;
    return flipped;
}

} // namespace Gerber
