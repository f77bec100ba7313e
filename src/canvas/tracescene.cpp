/*
 * Turns the traces of a scene into render items for one frame; nothing is painted here. It first
 * works out how far outside the exposed area a trace's body, halo or markers can reach, and uses
 * that margin to pick the candidate traces. It then maps each one from layer pixels to widget
 * pixels and appends it either as a bare segment or as an item with selection, preview, vertex and
 * end data. Items go out in ascending trace index, so the selection of traces must stay sorted.
 */
#include "tracescene.h"

#include "canvaspaintframe.h"
#include "layerspatialindex.h"
#include "tracepainting.h"
#include "tracepathcache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// One infinite or NaN edge is enough to fail, since comparisons with such a rectangle would mean
// nothing.
bool isFiniteRect(const QRectF &rect) {
    return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

} // namespace

// With an index, frame.layer must be set, as it is dereferenced for the widest width and for the
// candidates. An empty scene leaves the list as it was.
void buildTraceRenderItems(const TraceScene &scene, const CanvasPaintFrame &frame, TraceRenderList &list,
                           LayerSpatialIndex *index, TracePathCache *outlines) {
    const QList<CADTrace> &traces = scene.traces;
    if (traces.isEmpty())
        return;
    const TraceGeometryCache &geometry = scene.geometry;
    const double scale = scene.millimetersPerPixel;
    const QTransform &calibration = scene.calibration;
    // The cache and the layer are both dereferenced when a body is filled, so without either one
    // the traces are stroked instead.
    const bool outline = scene.outline() && outlines && frame.layer;

    const QColor &layerColor = scene.layerColor;
    const double opacity = scene.opacity;
    const QColor cyan(QStringLiteral("#39f5ff"));
    const QSet<QString> &highlighted = scene.highlighted;
    const QSet<QString> &connected = scene.connected;
    const bool markHighlighted = !highlighted.isEmpty();
    const bool markConnected = scene.markersEnabled && !connected.isEmpty();
    const int selectedTrace = scene.selectedTrace;
    const int vertexTrace = scene.vertexTrace;
    const int cornerPreviewTrace = scene.cornerPreviewTrace;

    // Only traces that can reach the exposed area: the widest body, its selection halo and the markers at its
    // ends, carried back into layer pixels.
    const double widest = index ? index->largestTraceWidth(*frame.layer) : geometry.largestWidth();
    // The 3 is the halo's share on one side, matching the 6 added to selectionWidth below. A
    // widest body of 10 widget pixels gives 5 + 3 + 8 = 16.
    const double widgetReach = traceWidgetWidth(widest, scale, frame.zoom) / 2.0 + 3.0 + 8.0;
    const double viewStretch = smallestStretch(frame.view);
    // Dividing by the smallest stretch gives the longest layer distance in any direction: 16
    // widget pixels at a stretch of 0.5 are 32 layer pixels. A collapsed view gives an infinite
    // reach, which turns culling off.
    double reach = viewStretch > 0.0 ? widgetReach / viewStretch : HUGE_VAL;
    if (outline) {
        const double calibrationStretch = smallestStretch(calibration);
        // Calibrated outlines can be wider than the stroke in some direction, so their own half
        // width is added. For 0.4 mm at 0.02 mm per pixel and a stretch of 0.8 that is 0.4 / 0.02
        // / 2 / 0.8 = 12.5 layer pixels.
        reach += calibrationStretch > 0.0 ? widest / scale / 2.0 / calibrationStretch : HUGE_VAL;
    }
    const QRectF traceBounds = geometry.bounds();
    QList<int> visible;
    const std::optional<QRectF> visibleRect = frame.visibleLayerRect();
    const QRectF box =
        std::isfinite(reach) && visibleRect ? visibleRect->adjusted(-reach, -reach, reach, reach) : QRectF();
    // Bounds that are not finite cannot be tested against the box, so all traces are drawn then.
    const bool everythingVisible = !isFiniteRect(traceBounds) || box.contains(traceBounds);
    const bool culled = scene.culling && !box.isNull() && !everythingVisible;
    if (culled) {
        if (index) {
            // The pieces come by trace index, then vertex.
            for (const LayerSpatialIndex::TracePiece &piece : index->traceCandidates(*frame.layer, box)) {
                // Pieces of one trace are neighbours, so comparing with the last entry is enough
                // to drop repeats: 4, 4, 7 becomes 4, 7.
                if (visible.isEmpty() || visible.last() != piece.traceIndex)
                    visible.append(piece.traceIndex);
            }
        } else {
            visible = geometry.tracesMeeting(box);
        }
        // The corner preview may lie away from its trace.
        if (cornerPreviewTrace >= 0 && cornerPreviewTrace < traces.size()) {
            // The binary search needs an ascending list and keeps it so without duplicates: 6 goes
            // into 2, 5, 9 just before the 9.
            const auto at = std::lower_bound(visible.begin(), visible.end(), cornerPreviewTrace);
            if (at == visible.end() || *at != cornerPreviewTrace)
                visible.insert(at, cornerPreviewTrace);
        }
    }

    // The colours an item can take: highlighted and connected traces are opaque, the others take the layer's
    // opacity.
    auto withAlpha = [](QColor color, double alpha) {
        color.setAlphaF(alpha);
        return color;
    };
    const double layerAlpha = std::clamp(opacity, 0.0, 1.0);
    const QColor plainColor = withAlpha(layerColor, layerAlpha);
    const QColor selectedColor = withAlpha(cyan, layerAlpha);
    // In the dark phase of the blink the trace falls back to its layer colour instead of
    // disappearing.
    const QColor highlightColor = withAlpha(scene.blinkVisible ? cyan : layerColor, 1.0);
    const QColor connectedColor = withAlpha(layerColor.lighter(145), 1.0);
    const bool plainOpaque = plainColor.alpha() == 255;
    // Without culling every point is mapped in one go.
    const QPolygonF mapped = culled ? QPolygonF() : frame.view.map(geometry.allPoints());
    // Both ways give the same point. The polygon of all mapped points is empty while culling, so
    // it may only be read in the other case.
    auto widgetPoint = [&](const TraceGeometryCache::Trace &entry, int k) {
        return culled ? frame.view.map(geometry.points(entry)[k]) : mapped.at(entry.firstPoint + k);
    };
    // Traces mostly share a few widths.
    double lastMillimeters = std::numeric_limits<double>::quiet_NaN();
    double lastWidth = 1.0;

    auto add = [&](int i) {
        const TraceGeometryCache::Trace &entry = geometry.trace(i);
        const bool isHighlighted = markHighlighted && highlighted.contains(traces.at(i).id);
        const bool isConnected = markConnected && connected.contains(traces.at(i).id);
        const bool selected = i == selectedTrace;
        // The initial NaN equals nothing, so the first trace always computes its width.
        if (!(entry.widthMillimeters == lastMillimeters)) {
            lastMillimeters = entry.widthMillimeters;
            lastWidth = traceWidgetWidth(entry.widthMillimeters, scale, frame.zoom);
        }
        const double width = lastWidth;
        // An unfinished trace needs at least one point here, because its end marker reads the last
        // one.
        const bool markers = selected || i == cornerPreviewTrace || i == vertexTrace ||
                             (entry.unfinished && entry.pointCount > 0);
        // Highlight wins over selection, and selection over connection.
        const QColor &color = isHighlighted ? highlightColor
                              : selected    ? selectedColor
                              : isConnected ? connectedColor
                                            : plainColor;
        // A selected trace counts as having markers, so it never takes this shortcut and keeps its
        // halo.
        if (!outline && !markers && entry.pointCount == 2 && (isHighlighted || isConnected || plainOpaque)) {
            // The common case: an opaque segment without markers joins the run of its colour.
            list.appendSegment(color, width, QLineF(widgetPoint(entry, 0), widgetPoint(entry, 1)));
            return;
        }
        TraceRenderItem item;
        item.traceIndex = i;
        item.selected = selected;
        item.width = width;
        item.color = color;

        // What is left of the plain segments is translucent, and each becomes an item of its own.
        if (!outline && !markers && entry.pointCount == 2) {
            item.segment = true;
            item.line = QLineF(widgetPoint(entry, 0), widgetPoint(entry, 1));
            list.append(std::move(item));
            return;
        }
        const QPolygonF polygon = geometry.polygon(entry);
        if (outline) {
            item.filled = true;
            // The outline is requested in layer pixels and mapped afterwards, so the request does
            // not depend on the zoom.
            item.path = frame.view.map(outlines->pathFor(*frame.layer, i, polygon, entry.widthMillimeters));
        } else {
            item.polyline.resize(polygon.size());
            for (int k = 0; k < entry.pointCount; ++k)
                item.polyline[k] = widgetPoint(entry, k);
        }
        if (item.selected) {
            item.selectionPath = outline ? frame.view.map(polygon) : item.polyline;
            item.selectionWidth = item.width + 6.0;
        }
        // A preview needs two points to form a line. They are shifted by the trace's placement
        // offset before mapping, as both are in layer pixels; an offset that is not finite counts
        // as none.
        if (i == cornerPreviewTrace && scene.cornerPreviewPoints.size() >= 2) {
            QPointF offset = traces.at(i).placement_offset_px;
            if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()))
                offset = QPointF(0.0, 0.0);
            QPolygonF preview;
            preview.reserve(scene.cornerPreviewPoints.size());
            for (const QPointF &point : scene.cornerPreviewPoints)
                preview.append(frame.view.map(point + offset));
            item.hasPreview = true;
            item.previewPath = preview;
            item.previewWidth = item.width + 3.0;
        }
        if (i == vertexTrace) {
            item.showVertices = true;
            const QPolygonF handles = frame.view.map(polygon);
            item.vertices = QList<QPointF>(handles.begin(), handles.end());
            // No handle is active unless the drag belongs to this very trace.
            item.activeVertex = scene.dragTrace == i ? scene.dragVertex : -1;
        }
        if (entry.unfinished && entry.pointCount > 0) {
            item.showEnd = true;
            item.endPoint = frame.view.map(polygon.last());
            QColor end = layerColor;
            end.setAlpha(255);
            item.endColor = end.lighter(150);
        }
        list.append(std::move(item));
    };
    if (culled) {
        for (int i : std::as_const(visible))
            add(i);
    } else {
        // The geometry must match the trace list entry for entry, since add() reads both with the
        // same index.
        for (int i = 0; i < int(traces.size()); ++i)
            add(i);
    }
}
