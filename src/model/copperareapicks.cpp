/*
 * Finds the outline vertex nearest a point and moves single vertices, adding the area's placement
 * offset to compare with layer pixels and subtracting it again to store. Searches share one
 * running pick, which each searched area may only improve; a move edits a copy of the area list
 * and hands it to the layer once the result is valid.
 */
#include "copperareapicks.h"

#include "cadobjects.h"
#include "pointhelpers.h"

#include <QLineF>

#include <algorithm>

void findAreaVertexInArea(const ProjectImage &layer, int areaIndex, const QPointF &point, double tolerance,
                          VertexPick *pick) {
    const QList<CopperArea> &areas = layer.copperAreas();
    if (areaIndex < 0 || areaIndex >= areas.size())
        return;
    const CopperArea &area = areas.at(areaIndex);
    if (area.copper_void)
        return;
    const QPointF offset = finiteOffsetOrZero(area.placement_offset_px);
    for (qsizetype i = 0; i < area.outline.size(); ++i) {
        const double d = QLineF(QPointF(area.outline.at(i)) + offset, point).length();
        if (d > tolerance)
            continue;
        // The first hit may lie exactly at the limit; later ones must be strictly nearer, so a tie
        // keeps the earlier vertex.
        if (pick->objectIndex >= 0 && !(d < pick->distance))
            continue;
        *pick = VertexPick{areaIndex, int(i), d};
    }
}

VertexPick findAreaVertexAt(const ProjectImage &layer, const QPointF &point, double tolerance, int preferredAreaIndex) {
    const double limit = std::max(tolerance, 0.5);
    VertexPick pick{-1, -1, limit};
    if (preferredAreaIndex >= 0) {
        findAreaVertexInArea(layer, preferredAreaIndex, point, limit, &pick);
        if (pick.objectIndex >= 0)
            return pick;
    }
    for (int i = int(layer.copperAreas().size()) - 1; i >= 0; --i) {
        if (i != preferredAreaIndex)
            findAreaVertexInArea(layer, i, point, limit, &pick);
    }
    return pick;
}

bool moveAreaVertex(ProjectImage *layer, int areaIndex, int vertexIndex, const QPoint &target) {
    if (areaIndex < 0 || vertexIndex < 0 || areaIndex >= layer->copperAreas().size())
        return false;
    if (target.x() < 0 || target.y() < 0)
        return false;
    // A width of 100 accepts x from 0 to 99; a width of 0 sets no upper bound.
    if (layer->imageWidth() > 0 && target.x() >= layer->imageWidth())
        return false;
    if (layer->imageHeight() > 0 && target.y() >= layer->imageHeight())
        return false;
    QList<CopperArea> areas = layer->copperAreas();
    CopperArea &area = areas[areaIndex];
    if (area.copper_void || vertexIndex >= area.outline.size())
        return false;
    // Target (120, 80) with offset (20, 5) is stored as (100, 75).
    const QPoint moved = roundPointClamped(QPointF(target) - finiteOffsetOrZero(area.placement_offset_px));
    // Success without a write: the shape keeps its name and the layer's list is not replaced.
    if (moved == area.outline.at(vertexIndex))
        return true;
    area.outline[vertexIndex] = moved;
    if (!area.isValid())
        return false;
    area.shape = QStringLiteral("POLYGON");
    layer->setCopperAreas(areas);
    return true;
}
