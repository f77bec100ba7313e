#include "copperislands.h"

#include <QPolygonF>

#include <algorithm>

namespace Electrical {

KeyedPathList splitCopperIslands(const CopperArea &area) {
    const QPainterPath copper = copperAreaPath(area);
    if (copper.isEmpty())
        return {};
    const QList<QPolygonF> polygons = copper.toSubpathPolygons(QTransform());

    // An outer boundary lies inside an even number of the other polygons; a hole inside an odd number.
    QList<qsizetype> outer;
    for (qsizetype i = 0; i < polygons.size(); ++i) {
        const QPolygonF &polygon = polygons.at(i);
        if (polygon.size() < 3)
            continue;
        int containing = 0;
        for (qsizetype j = 0; j < polygons.size(); ++j) {
            if (j != i && polygons.at(j).containsPoint(polygon.first(), Qt::OddEvenFill))
                ++containing;
        }
        if (containing % 2 == 0)
            outer.append(i);
    }
    if (outer.size() == 1)
        return {KeyedPath{area.id, copper}};

    QList<QPainterPath> islands;
    for (qsizetype i : std::as_const(outer)) {
        QPainterPath boundary;
        boundary.addPolygon(polygons.at(i));
        boundary.closeSubpath();
        const QPainterPath island = copper.intersected(boundary);
        if (!island.isEmpty())
            islands.append(island);
    }
    if (islands.size() < 2)
        return {KeyedPath{area.id, copper}};
    std::stable_sort(islands.begin(), islands.end(), [](const QPainterPath &a, const QPainterPath &b) {
        const QRectF ra = a.boundingRect();
        const QRectF rb = b.boundingRect();
        if (ra.top() != rb.top())
            return ra.top() < rb.top();
        return ra.left() < rb.left();
    });
    KeyedPathList result;
    result.reserve(islands.size());
    for (qsizetype i = 0; i < islands.size(); ++i)
        result.append(KeyedPath{area.id + QStringLiteral("_island_") + QString::number(i), islands.at(i)});
    return result;
}

} // namespace Electrical
