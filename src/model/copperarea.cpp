#include "copperarea.h"

#include "cadobjects.h"

QPolygonF CopperArea::outlinePolygon(const CopperArea &area)
{
    const QPointF offset = finiteOffsetOrZero(area.placement_offset_px);
    QPolygonF polygon;
    if (area.copper_void) {
        polygon.reserve(area.void_points.size());
        for (const QPointF &p : area.void_points)
            polygon.append(p + offset);
    } else {
        polygon.reserve(area.outline.size());
        for (const QPoint &p : area.outline)
            polygon.append(QPointF(p) + offset);
    }
    return polygon;
}
