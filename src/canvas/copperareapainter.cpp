/*
 * Turns the copper areas of a layer into a scene of coloured paths and draws it, along with the
 * shapes still being drawn by the area tools. The scene is built anew for each pass: every area
 * shown becomes an item, followed by those of its islands that carry a highlight or marker of
 * their own, and the editor's drafts come last. Painting offers the scene to the raster cache
 * first and falls back to drawing it directly. The preview for breaks and void polygons takes a
 * separate route, with its own make and paint functions.
 */
#include "copperareapainter.h"

#include "cadlayereditor.h"
#include "copperarea.h"
#include "copperislandcache.h"
#include "copperrastercache.h"
#include "coppervoidshapes.h"
#include "pcbdrawingtool.h"
#include "perftrace.h"
#include "projectimage.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

namespace {

const QColor kConnectedMarker(70, 255, 120);
const QColor kUnconnectedMarker(255, 82, 82);
const QColor kStaleOutline(0xff, 0xad, 0x42);
const QColor kDraftYellow(0xff, 0xdd, 0x55);

// Which path of an area an item shows; part of the item's key, since the same area key can show several.
enum class ItemSource : char { Copper = 'c', Outline = 'o', OldFill = 'f', VoidOutline = 'v', Island = 'i' };

// The source letter follows the area key, so an area that switches from its old fill to its bare
// outline gets another key although the area key may be the same. Islands add their own key after
// the letter 'i', which keeps several islands of one area apart.
QByteArray itemKey(const QByteArray &areaKey, ItemSource source, const QString &islandKey = QString()) {
    QByteArray key = areaKey;
    key.append(char(source));
    if (!islandKey.isEmpty())
        key.append(islandKey.toUtf8());
    return key;
}

// An id found in both marker sets is painted as connected, since that flag is tested first.
struct AreaMarks {
    bool highlighted = false;
    bool connected = false;
    bool unconnected = false;

    bool marked() const { return connected || unconnected; }
    QColor markColor() const { return connected ? kConnectedMarker : kUnconnectedMarker; }
};

// Hidden markers leave both marker flags false, while the highlight is looked up regardless of
// that switch.
AreaMarks marksOf(const CanvasObjectMarks &marks, const QString &id) {
    AreaMarks result;
    result.highlighted = marks.networkHighlight[HighlightCopperAreas].contains(id);
    result.connected = marks.electricalMarkersEnabled && marks.electricalMarkerSets[ConnectedCopperAreas].contains(id);
    result.unconnected =
        marks.electricalMarkersEnabled && marks.electricalMarkerSets[UnconnectedCopperAreas].contains(id);
    return result;
}

// Works in two steps: the marks choose the colours, then the state of the area may replace the
// path, the colours and the dash. The second step wins, so a selected ground plane without a valid
// fill still gets a warning outline instead of the selection colour.
CopperPaintItem areaItem(const CopperArea &area, int index, const QByteArray &areaKey, const AreaMarks &mark,
                         bool selected, const QColor &base, double opacity, const CanvasPaintFrame &frame,
                         const CADLayerEditor &editor) {
    CopperPaintItem item;
    // The order sets the priority: selection, then highlight, then marker, then the plain layer
    // colour.
    if (selected) {
        item.fillColor = withAlphaF(QColor(0, 225, 255), 0.48);
        item.outlineColor = QColor(0, 235, 255);
    } else if (mark.highlighted) {
        item.fillColor = withAlphaF(base.lighter(175), 0.72);
        item.outlineColor = withAlpha(base.lighter(235), 255);
    } else if (mark.marked()) {
        item.fillColor = withAlphaF(mark.markColor(), 0.3);
        item.outlineColor = mark.markColor();
    } else {
        // Only the plain colours follow the layer opacity. At 0.5 the fill alpha is 0.5 * 0.52 =
        // 0.26 and the outline alpha 0.5 * 0.95 = 0.475.
        item.fillColor = withAlphaF(base, opacity * 0.52);
        item.outlineColor = withAlphaF(base.lighter(130), opacity * 0.95);
    }

    ItemSource source = ItemSource::Copper;
    item.sourcePath = copperAreaPath(area);
    item.clippedStroke = (area.ground_plane && area.fill_valid) || area.has_precise_outline;
    // Tested before the ground plane state, so a void shows just its dashed outline whatever its
    // other flags say.
    if (area.copper_void) {
        source = ItemSource::VoidOutline;
        item.sourcePath = CopperArea::outlinePath(area);
        item.fillColor = Qt::transparent;
        item.outlineColor = QColor(0x8c, 0xe7, 0xff);
        item.dashed = true;
    } else if (area.ground_plane && !area.fill_valid) {
        // Without a valid fill there is no current copper to show, so the plain outline is drawn
        // in red. If a refill is required the colour becomes amber and dashed, and a stored old
        // fill replaces the outline path.
        source = ItemSource::Outline;
        item.sourcePath = CopperArea::outlinePath(area);
        item.fillColor = Qt::transparent;
        item.outlineColor = QColor(255, 50, 50);
        if (area.refill_required) {
            // A stale fill: the old copper stays in view, marked as out of date.
            item.outlineColor = kStaleOutline;
            item.dashed = true;
            if (!area.fill_path.isEmpty()) {
                source = ItemSource::OldFill;
                item.sourcePath = area.fill_path;
                item.clippedStroke = true;
            }
        }
    } else if (area.fill_valid && !area.fill_warnings.isEmpty()) {
        // The fill is valid but came with warnings, so the fill colour chosen above stays and only
        // the outline changes.
        item.outlineColor = kStaleOutline;
        item.dashed = true;
    }
    item.sourceKey = itemKey(areaKey, source);
    item.outlineWidth = selected || mark.highlighted || mark.marked() ? 3.0 : 1.5;

    // Handles are given in widget pixels, unlike the item's source path. One is enlarged only if
    // both the object index and the vertex index match the drag, as the same vertex number exists
    // in other areas too.
    if (selected && editor.tool() == PCBDrawingToolCopperAreaVertexEdit) {
        const VertexPick drag = editor.areaVertexDragTarget();
        const QPolygonF outline = CopperArea::outlinePolygon(area);
        item.handles.reserve(outline.size());
        for (qsizetype v = 0; v < outline.size(); ++v) {
            const bool dragged = drag.objectIndex == index && drag.vertexIndex == int(v);
            item.handles.append(CopperPaintHandle{frame.view.map(outline.at(v)), dragged ? 6.0 : 4.5, dragged});
        }
    }
    return item;
}

// The rectangle and the polygon draft belong to different tools, so at most one of them is added.
void appendDrafts(CopperPaintScene &scene, const QColor &base, const CanvasPaintFrame &frame,
                  const CADLayerEditor &editor) {
    const int tool = editor.tool();
    if (tool == PCBDrawingToolRectangularCopperArea && editor.isRectangleDraftActive()) {
        const QRect rect = editor.rectangleDraftRect();
        if (!rect.isNull()) {
            const CopperArea preview =
                makeRectangleCopperArea(QStringLiteral("preview"), rect.topLeft(), rect.bottomRight());
            scene.hasDraft = true;
            scene.draftPath = frame.view.map(copperAreaPath(preview));
            scene.draftFill = withAlpha(base, 80);
            scene.draftOutline = base.lighter(145);
        }
    }
    if (tool == PCBDrawingToolPolygonCopperArea && !editor.areaDraftPoints().isEmpty()) {
        const QList<QPoint> &draft = editor.areaDraftPoints();
        QList<QPointF> points;
        points.reserve(draft.size() + 1);
        for (const QPoint &point : draft)
            points.append(QPointF(point));
        // The cursor serves as a tentative next corner. It is left out when it lies off the layer
        // image or on the last placed point, where it would add an edge of no length.
        const QPoint cursor = editor.cursorPoint();
        if (frame.layerImageRect.contains(QPointF(cursor)) && cursor != draft.last())
            points.append(QPointF(cursor));
        QPainterPath path(frame.view.map(points.first()));
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(frame.view.map(points.at(i)));
        // Two placed points plus the cursor make three, which closes the shape and fills it with
        // alpha 70. One point plus the cursor stays an open line with alpha 0.
        const bool closed = points.size() > 2;
        if (closed)
            path.closeSubpath();
        scene.hasPreview = true;
        scene.previewPath = path;
        scene.previewFill = withAlpha(base, closed ? 70 : 0);
        scene.previewOutline = base.lighter(150);
        // Handles come from the placed points alone, so the cursor corner has none. The first
        // point is larger and highlighted to tell the start of the outline from the other corners.
        for (qsizetype i = 0; i < draft.size(); ++i)
            scene.previewHandles.append(
                CopperPaintHandle{frame.view.map(QPointF(draft.at(i))), i == 0 ? 5.5 : 4.0, i == 0});
    }
}

} // namespace

CopperPaintScene buildCopperPaintScene(const ProjectImage &layer, const CanvasPaintFrame &frame,
                                       const CanvasObjectMarks &marks, const CADLayerEditor &editor,
                                       CopperIslandCache &islands) {
    CopperPaintScene scene;
    scene.sourceTransform = frame.view;
    const QColor base = layerPaintColor(layer);
    const double opacity = layer.opacity();
    // The island split is needed only to colour islands by a highlight or a marker; a marker set that holds ids
    // asks for it even while the markers are hidden, so that showing them costs no split.
    const bool splitIslands = !marks.networkHighlight[HighlightCopperAreas].isEmpty() ||
                              !marks.electricalMarkerSets[ConnectedCopperAreas].isEmpty() ||
                              !marks.electricalMarkerSets[UnconnectedCopperAreas].isEmpty();
    const QList<CopperArea> &areas = layer.copperAreas();
    scene.items.reserve(areas.size());
    for (int i = 0; i < int(areas.size()); ++i) {
        const CopperArea &area = areas.at(i);
        const bool selected = marks.isSelected(ObjectKind::CopperArea, i);
        if (area.copper_void && !selected)
            continue;
        const AreaMarks mark = marksOf(marks, area.id);
        const QByteArray key = copperAreaKey(area);
        scene.items.append(areaItem(area, i, key, mark, selected, base, opacity, frame, editor));
        // Islands of a selected area are skipped, as their items would be painted over the
        // selection colour.
        if (area.copper_void || selected || !splitIslands)
            continue;
        const Electrical::KeyedPathList pieces = islands.islandsFor(area, key);
        for (const Electrical::KeyedPath &island : pieces) {
            // An island keyed by the area's own id has the same marks as the area item, which
            // already shows them.
            if (island.key == area.id)
                continue;
            const AreaMarks islandMark = marksOf(marks, island.key);
            if (!islandMark.highlighted && !islandMark.marked())
                continue;
            CopperPaintItem item;
            // Appended after its area, the island is painted on top of it. Unmarked islands get no
            // item, since the area item already draws their copper.
            item.sourcePath = island.path;
            item.sourceKey = itemKey(key, ItemSource::Island, island.key);
            item.clippedStroke = true;
            item.outlineWidth = 3.0;
            if (islandMark.highlighted) {
                item.fillColor = withAlphaF(base.lighter(175), 0.72);
                item.outlineColor = withAlpha(base.lighter(235), 255);
            } else {
                item.fillColor = withAlphaF(islandMark.markColor(), 0.3);
                item.outlineColor = islandMark.markColor();
            }
            scene.items.append(item);
        }
    }
    // Pruning belongs after the loop, when every area that needed its islands has asked for them.
    // Without a split no entry would have been asked for, and pruning then would throw away
    // islands that can be used again later.
    if (splitIslands)
        islands.prune();
    appendDrafts(scene, base, frame, editor);
    return scene;
}

void paintCopperAreas(QPainter &painter, const CopperPaintScene &scene, CopperRasterCache &cache,
                      const CanvasPaintFrame &frame, const QString &layerId, bool interacting) {
    // When the cache declines, the whole scene is painted here, drafts included, hence the early
    // return.
    if (!cache.paint(painter, scene, frame.view, frame.widgetRect, layerId, interacting, kCanvasCopperRasterBudget)) {
        paintCopperScene(painter, scene);
        return;
    }
    if (scene.hasDraft || scene.hasPreview) {
        // The cache has drawn the items, so they are removed from a copy and only the drafts are
        // painted over them.
        CopperPaintScene drafts = scene;
        drafts.items.clear();
        paintCopperScene(painter, drafts);
    }
}

void drawCopperAreas(QPainter &painter, const ProjectImage &layer, const CanvasPaintFrame &frame,
                     const CanvasObjectMarks &marks, const CADLayerEditor &editor, CopperIslandCache &islands,
                     CopperRasterCache &cache, bool interacting) {
    PerfTrace trace("canvas.copper.slow", 4.0);
    paintCopperAreas(painter, buildCopperPaintScene(layer, frame, marks, editor, islands), cache, frame, layer.id(),
                     interacting);
}

// The result is inactive for other tools or without points. A single point without a usable cursor
// position gives an active preview that holds the point but no outline.
CopperDraftPreview makeCopperDraftPreview(const ProjectImage &layer, int tool, const QList<QPointF> &draftPoints,
                                          const QPointF &draftCursor, double breakWidthMillimeters,
                                          const CanvasPaintFrame &frame) {
    CopperDraftPreview preview;
    if (draftPoints.isEmpty() || (tool != PCBDrawingToolCopperBreakPolyline &&
                                  tool != PCBDrawingToolCopperBreakSpline && tool != PCBDrawingToolCopperVoidPolygon))
        return preview;
    preview.active = true;
    QList<QPointF> points = draftPoints;
    // A cursor within a quarter of a layer pixel of the last point is ignored, so that it adds no
    // tiny segment to the shape.
    if (frame.layerImageRect.contains(draftCursor) && QLineF(draftCursor, draftPoints.last()).length() > 0.25)
        points.append(draftCursor);
    if (points.size() > 1) {
        const CopperArea area = tool == PCBDrawingToolCopperVoidPolygon
                                    ? CopperVoid::makeVoidArea(points)
                                    : CopperVoid::makeSeparationStroke(layer, points, breakWidthMillimeters,
                                                                       tool == PCBDrawingToolCopperBreakSpline);
        // An area with an empty id gives no outline; the placed points are still shown.
        if (!area.id.isEmpty()) {
            QPolygonF outline = frame.view.map(CopperArea::outlinePolygon(area));
            // The first point is repeated only if the polygon isn't closed yet, which keeps the
            // promise of a closed outline.
            if (!outline.isEmpty() && outline.first() != outline.last())
                outline.append(outline.first());
            preview.hasOutline = true;
            preview.outline = outline;
        }
    }
    preview.points.reserve(draftPoints.size());
    // Taken from the stored points and not from the extended list, so the cursor gets no dot.
    for (const QPointF &point : draftPoints)
        preview.points.append(frame.view.map(point));
    return preview;
}

void paintCopperDraftPreview(QPainter &painter, const CopperDraftPreview &preview) {
    // Returning before the save leaves the painter untouched for an inactive preview.
    if (!preview.active)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (preview.hasOutline) {
        painter.setPen(QPen(kDraftYellow, 1.5, Qt::DashLine));
        painter.setBrush(QColor(255, 145, 35, 85));
        painter.drawPolygon(preview.outline);
    }
    painter.setPen(QPen(kDraftYellow, 2.0, Qt::SolidLine));
    painter.setBrush(kDraftYellow);
    for (const QPointF &point : preview.points)
        painter.drawEllipse(point, 3.5, 3.5);
    painter.restore();
}
