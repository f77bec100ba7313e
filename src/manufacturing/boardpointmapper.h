#pragma once

#include "boardcoordinatesystem.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <optional>

namespace Gerber {

// BoardCoordinateSystem::toBoardYUp for many points of one layer: the record is checked once, not for every point,
// and each point goes through the same arithmetic, so the results are the same to the last bit. The transforms
// are copies of its own (QTransform caches its type inside the object): one mapper per thread.
class BoardPointMapper {
public:
    explicit BoardPointMapper(const BoardCoordinateSystem &system);

    std::optional<QPointF> toBoardYUp(const QPointF &pixel) const;
    // True only when every finite point of the box maps to the board: the transforms are affine and no term of the
    // arithmetic can come near overflow over the box. False says nothing about the points.
    bool mapsEveryPointWithin(const QRectF &pixels) const;

private:
    bool m_valid = false;
    QTransform m_synchronized;
    QTransform m_directional;
    QPointF m_origin;
    double m_scale = 0.0;
    double m_height = 0.0;
};

} // namespace Gerber
