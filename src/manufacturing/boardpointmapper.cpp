#include "boardpointmapper.h"

#include <cmath>

namespace Gerber {

namespace {

QTransform ownCopy(const QTransform &t) {
    return QTransform(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33());
}

bool isFinite(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

} // namespace

BoardPointMapper::BoardPointMapper(const BoardCoordinateSystem &system)
    : m_valid(system.isValid()), m_synchronized(ownCopy(system.synchronizedTransform)),
      m_directional(ownCopy(system.directionalCalibration)), m_origin(system.imageOrigin),
      m_scale(system.calibrationScale / transformScale(system.synchronizedTransform)),
      m_height(system.boardSize.height()) {}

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
