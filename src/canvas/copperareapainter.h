#pragma once

#include "canvasobjectmarks.h"
#include "canvaspaintframe.h"
#include "copperpaintscene.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>

class CADLayerEditor;
class CopperIslandCache;
class CopperRasterCache;
class ProjectImage;
class QPainter;

// The copper areas and copper voids of the active layer, painted from their stored fill results and coloured by
// selection, network highlight, electrical markers and fill state, with the drafts of the area tools.

// The budget of the canvas's copper raster, in device pixels.
constexpr qint64 kCanvasCopperRasterBudget = 16777216;

// The copper scene of the layer: one item per area (a copper void only while selected), the highlighted or marked
// islands of areas that fall apart, the rectangle draft (tool 7) and the polygon draft (tool 8) of the editor.
// Items carry their layer path and a cheap key; their widget paths are mapped only when painted. The islands come
// from the cache, split again only for areas whose copper changed, and only while a highlight or marker set holds
// ids.
CopperPaintScene buildCopperPaintScene(const ProjectImage &layer, const CanvasPaintFrame &frame,
                                       const CanvasObjectMarks &marks, const CADLayerEditor &editor,
                                       CopperIslandCache &islands);

// Draws the scene through the raster cache (keyed by the layer id), or directly when the cache declines; the draft
// and preview are always drawn directly, over the items.
void paintCopperAreas(QPainter &painter, const CopperPaintScene &scene, CopperRasterCache &cache,
                      const CanvasPaintFrame &frame, const QString &layerId, bool interacting);

// The whole copper pass of the canvas under its performance scope.
void drawCopperAreas(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame,
                     const CanvasObjectMarks &marks, const CADLayerEditor &editor, CopperIslandCache &islands,
                     CopperRasterCache &cache, bool interacting);

// The draft of the copper void polygon (tool 14) and the copper fill breaks (tools 9 and 10): the void the points
// so far would cut, and the points themselves.
struct CopperDraftPreview {
    bool active = false;
    bool hasOutline = false;
    QPolygonF outline;     // closed, widget pixels
    QList<QPointF> points; // the stored draft points, widget pixels
};

CopperDraftPreview makeCopperDraftPreview(const ProjectImage &layer, int tool, const QList<QPointF> &draftPoints,
                                          const QPointF &draftCursor, double breakWidthMillimeters,
                                          const CanvasPaintFrame &frame);
void paintCopperDraftPreview(QPainter &painter, const CopperDraftPreview &preview);
