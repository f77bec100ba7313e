// The canvas paint: the base picture, the precise-fit overlay, the stages of the active layer in the order its
// kind and the display mode give, then the common tail. Each stage draws from plain records built for the frame;
// stages cull to the exposed part of the widget.

#include "cadcanvas.h"

#include "backgroundscene.h"
#include "canvaspaintframe.h"
#include "canvaspaintrecords.h"
#include "canvasscale.h"
#include "imagecanvastransform.h"
#include "perftrace.h"
#include "projectimage.h"
#include "tracepainting.h"
#include "traceraster.h"
#include "tracescene.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

CanvasPaintFrame CADCanvas::paintFrame(const QRect &exposed) const {
    CanvasPaintFrame frame;
    frame.layer = activeLayer();
    frame.cadLayer = frame.layer && frame.layer->layerKind() == QLatin1String("CAD");
    const bool visible = frame.layer && frame.layer->isVisible();
    if (frame.cadLayer && m_displayMode == 2) {
        frame.drawBase = false;
        frame.drawCad = visible;
    } else {
        frame.drawBase = true;
        frame.drawCad = frame.cadLayer && m_displayMode != 0 && visible;
    }
    frame.view = viewTransform();
    frame.zoom = m_zoom;
    frame.millimetersPerPixel = canvasMillimetersPerPixel(frame.layer);
    frame.widgetRect = rect();
    frame.paintRect = exposed.isValid() ? exposed.intersected(rect()) : rect();
    frame.cursorPosition = m_cursorPosition;
    frame.cursorInside = m_cursorInside;
    frame.layerImageRect = layerImageRect();
    return frame;
}

void CADCanvas::paintEvent(QPaintEvent *event) {
    PerfTrace trace("canvas.paint.slow", 16.0);
    QPainter painter(this);
    CanvasPaintFrame frame = paintFrame(event->rect());

    BackgroundScene scene;
    scene.rectangle = rect();
    scene.backgroundMode = m_gridSettings.backgroundMode;
    scene.backgroundPicture = m_backgroundPicture;
    scene.viewTransform = frame.view;
    scene.layerPicture = m_layerPixmap;
    scene.layerPictureSize = m_layerPictureSize;
    scene.layerDetail = m_detailPicture.pixmap();
    scene.layerDetailRect = QRectF(m_detailPicture.rect());
    scene.overlayPixmap = m_overlayPixmap;
    scene.overlayTransform = m_overlayPixmapTransform;
    scene.synchronizedOverlay = m_synchronizedOverlay;
    scene.drawBase = frame.drawBase;
    scene.overlayLoading = m_overlayLoading;
    scene.cadLayer = frame.cadLayer;
    scene.showingOriginal = m_showingOriginal;
    scene.fitMode = m_fitMode;
    // The grid is the first stage over the base picture; unless the precise-fit overlay lies between the two, it
    // is kept with the base picture, which moves with the view the same way.
    const bool gridNext = frame.cadLayer ? frame.drawCad : !m_showingOriginal;
    if (gridNext && m_overlayImage.isNull()) {
        scene.grid = gridLines(frame);
        frame.gridInBase = true;
    }
    m_backgroundCache.paint(painter, scene);

    if (!m_overlayImage.isNull())
        paintPreciseFitOverlay(painter);
    if (frame.cadLayer)
        paintCadLayerStages(painter, frame);
    else if (!m_showingOriginal)
        paintOtherLayerStages(painter, frame);
    paintCommonTail(painter, frame);

    // Zoomed into a very large picture, the part on screen is decoded sharper once the view rests.
    requestDetailPicture();
}

void CADCanvas::paintCadLayerStages(QPainter &painter, const CanvasPaintFrame &frame) {
    if (frame.drawCad) {
        drawGrid(painter, frame);
        const bool stoodIn = drawCombinedStandIn(painter, frame);
        drawCopperAreas(painter, frame);
        paintTraces(painter, frame);
        paintComponents(painter, frame);
        finishCombinedRasters(painter, frame, stoodIn);
        paintDetectedComponents(painter, frame);
    }
    paintMillimeterRulers(painter, frame);
    paintAlignmentPoints(painter, frame);
    paintPickedPoints(painter, frame);
    if (!m_synchronizationGuides.isEmpty())
        paintSynchronizationGuides(painter, frame);
    if (frame.drawCad) {
        if (!m_overlayLoading)
            paintViaProjections(painter, frame);
        paintLoupe(painter, frame);
        paintAuditFindings(painter, frame);
        paintSelectionLabels(painter, frame);
    }
}

void CADCanvas::paintOtherLayerStages(QPainter &painter, const CanvasPaintFrame &frame) {
    drawGrid(painter, frame);
    if (frame.layer && frame.layer->isCalibrated())
        paintCalibrationMarker(painter, frame);
    if (frame.layer && frame.layer->hasControlPoint())
        paintOriginMarker(painter, frame);
    paintAlignmentPoints(painter, frame);
    paintCalibrationMarks(painter, frame);
    drawCopperAreas(painter, frame);
    paintTraces(painter, frame);
    paintComponents(painter, frame);
    paintDetectedComponents(painter, frame);
    paintMillimeterRulers(painter, frame);
    if (m_input.cropStartSet && !m_layerPixmap.isNull())
        paintCropPreview(painter, frame);
    paintPickedPoints(painter, frame);
    if (!m_synchronizationGuides.isEmpty())
        paintSynchronizationGuides(painter, frame);
    paintAuditFindings(painter, frame);
}

void CADCanvas::paintCommonTail(QPainter &painter, const CanvasPaintFrame &frame) {
    paintCopperDraftPreview(painter, frame);
    if (!m_showingOriginal) {
        paintDimensionSnapTargets(painter, frame);
        paintMeasurements(painter, frame);
    }
    paintObjectSelection(painter, frame);
    paintDragFeedback(painter, frame);
    paintCursorReadout(painter, frame);
}

// The small layers of the frame.

void CADCanvas::paintPreciseFitOverlay(QPainter &painter) const {
    PreciseFitOverlay overlay;
    overlay.image = m_overlayImage;
    overlay.transform = m_overlayImageTransform * viewTransform();
    overlay.anchor = overlay.transform.map(m_overlayImageAnchor);
    overlay.angle = m_overlayImageAngle;
    drawPreciseFitOverlay(painter, overlay);
}

void CADCanvas::paintCalibrationMarker(QPainter &painter, const CanvasPaintFrame &frame) const {
    CalibrationMarker marker;
    marker.start = frame.view.map(QPointF(frame.layer->calibrationStart()));
    marker.end = frame.view.map(QPointF(frame.layer->calibrationEnd()));
    marker.millimeters = frame.layer->calibrationMillimeters();
    drawCalibrationMarker(painter, marker);
}

void CADCanvas::paintOriginMarker(QPainter &painter, const CanvasPaintFrame &) const {
    drawOriginMarker(painter, originPoint());
}

void CADCanvas::paintCropPreview(QPainter &painter, const CanvasPaintFrame &frame) const {
    CropPreview preview;
    preview.startCorner = frame.view.map(QPointF(m_input.cropStart));
    preview.hasEndCorner = m_input.cropEndSet;
    if (preview.hasEndCorner) {
        const QPoint a = m_input.cropStart;
        const QPoint b = m_input.cropEnd;
        const QRect spanned(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                            QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
        const QRect crop = spanned.intersected(QRect(QPoint(0, 0), m_layerPictureSize));
        preview.cropWidth = crop.width();
        preview.cropHeight = crop.height();
        preview.imageRect = layerWidgetRect();
        preview.cropRect = mapImageRectToWidget(crop).intersected(preview.imageRect);
        preview.endCorner = frame.view.map(QPointF(m_input.cropEnd));
    }
    drawCropPreview(painter, preview);
}

void CADCanvas::paintDragFeedback(QPainter &painter, const CanvasPaintFrame &frame) const {
    DragFeedback feedback;
    if (m_input.calibrationLineDragging) {
        feedback.hasLine = true;
        feedback.line = QLineF(frame.view.map(QPointF(m_input.calibrationLineStart)),
                               frame.view.map(QPointF(m_input.calibrationLineEnd)));
    }
    if (m_input.frameDragging) {
        feedback.hasFrame = true;
        feedback.frame =
            QRectF(frame.view.map(QPointF(m_input.frameStart)), frame.view.map(QPointF(m_input.frameEnd))).normalized();
    }
    drawDragFeedback(painter, feedback);
}

void CADCanvas::paintViaProjections(QPainter &painter, const CanvasPaintFrame &frame) const {
    if (!frame.layer || m_layerPixmap.isNull())
        return;
    for (const ViaProjectionGuide &guide : m_viaProjections) {
        // A VIA that only passes this layer matters while VIAs are being placed.
        if (guide.passage && m_editor.tool() != PCBDrawingToolVia)
            continue;
        drawViaAlignmentMarks(painter, *frame.layer, m_layerPictureSize, guide, frame.view, frame.widgetRect);
    }
}

// The rasters of the passes, combined.

QList<ViewportRaster *> CADCanvas::layerRasters() {
    return {&m_copperRasterCache.viewportRaster(), &m_traceRaster.viewportRaster(),
            &m_padViaRasterCache.viewportRaster(), &m_componentRasterCache.viewportRaster()};
}

namespace {

QList<const ViewportRaster *> readOnly(const QList<ViewportRaster *> &rasters) {
    return QList<const ViewportRaster *>(rasters.cbegin(), rasters.cend());
}

} // namespace

bool CADCanvas::drawCombinedStandIn(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!m_rastersInBackground || !frame.layer || m_layerPixmap.isNull())
        return false;
    const QList<ViewportRaster *> rasters = layerRasters();
    const double ratio = ViewportRaster::devicePixelRatio(painter);
    // The sharp rasters of a new view arrive one by one: until the last is there, the combined picture of the last
    // view stands in for all of them (one pass, where the rasters not there yet would each carry their own), and
    // those that arrived wait. At the combined picture's own view (an edit there) each raster shows as it arrives.
    const bool hold = isRenderingRasters() && frame.view != m_combinedRasters.view() &&
                      m_combinedRasters.shows(frame.layer->id(), readOnly(rasters), frame.widgetRect, ratio);
    for (ViewportRaster *raster : rasters)
        raster->holdArrivals(hold);
    // What arrived from the pool is what the passes would draw: the combined picture stands in only for that.
    m_copperRasterCache.adoptRendered();
    m_traceRaster.adoptRendered();
    m_padViaRasterCache.adoptRendered();
    m_componentRasterCache.adoptRendered();
    if (!m_combinedRasters.shows(frame.layer->id(), readOnly(rasters), frame.widgetRect, ratio))
        return false;
    // At rest, with every raster exactly the picture of the view, each draws itself.
    if (!m_interactionTimer.isActive() && !isRenderingRasters() &&
        std::all_of(rasters.cbegin(), rasters.cend(), [&](const ViewportRaster *raster) {
            return raster->isNull() || raster->placedExactly(frame.view, frame.widgetRect, ratio);
        }))
        return false;
    if (!m_combinedRasters.drawStandIn(painter, frame.view))
        return false;
    m_coveredKeys.clear();
    for (ViewportRaster *raster : rasters) {
        const qint64 key = raster->isNull() ? 0 : raster->image().cacheKey();
        raster->setCovered(key);
        m_coveredKeys.append(key);
    }
    return true;
}

void CADCanvas::finishCombinedRasters(QPainter &painter, const CanvasPaintFrame &frame, bool stoodIn) {
    const QList<ViewportRaster *> rasters = layerRasters();
    // Arrivals are held back only within a paint that decided so.
    for (ViewportRaster *raster : rasters)
        raster->holdArrivals(false);
    if (stoodIn) {
        // A raster rendered by this paint itself was drawn over the combined picture, which still shows the one
        // it replaced: the next paint draws each raster as it is.
        bool renderedSince = false;
        for (qsizetype i = 0; i < rasters.size(); ++i) {
            ViewportRaster *raster = rasters.at(i);
            raster->setCovered(0);
            renderedSince =
                renderedSince || (raster->isNull() ? 0 : raster->image().cacheKey()) != m_coveredKeys.value(i);
        }
        if (renderedSince)
            update();
        return;
    }
    if (!m_rastersInBackground || !frame.layer || m_layerPixmap.isNull() || m_interactionTimer.isActive() ||
        isRenderingRasters())
        return;
    m_combinedRasters.combine(frame.layer->id(), readOnly(rasters), frame.view, frame.widgetRect,
                              ViewportRaster::devicePixelRatio(painter));
}

// Traces.

void CADCanvas::paintTraces(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer || m_layerPixmap.isNull())
        return;
    PerfTrace trace("canvas.traces.slow", 4.0);
    if (!paintTracesFromRaster(painter, frame)) {
        buildTraceRenderList(frame, m_traceRenderList);
        m_lastTraceItemCount = m_traceRenderList.traceCount();
        m_traceRenderList.paint(painter);
        m_traceRenderList.clear();
    }
    if (m_electricalMarkersEnabled)
        paintDanglingTraceEnds(painter, m_danglingTraceEnds, frame.view);
    paintTraceDraftPreview(painter, frame);
    paintPadsAndVias(painter, frame);
    paintToolPreviews(painter, frame);
}

bool CADCanvas::paintTracesFromRaster(QPainter &painter, const CanvasPaintFrame &frame) {
    const ProjectImage &layer = *frame.layer;
    TraceRaster::Content content;
    content.layerId = layer.id();
    content.traces = layer.traces();
    content.color = layer.color();
    content.opacity = layer.opacity();
    content.millimetersPerPixel = frame.millimetersPerPixel;
    content.calibration = layer.directionalCalibrationTransform();
    content.selectedTrace = selectedTraceIndex();
    content.cornerPreviewTrace = m_cornerPreviewTraceIndex;
    content.cornerPreviewPoints = m_cornerPreviewPoints;
    if (m_editor.tool() == PCBDrawingToolTraceVertexEdit) {
        content.vertexTrace = selectedTraceIndex();
        const VertexPick drag = m_editor.traceVertexDragTarget();
        content.dragTrace = drag.objectIndex;
        content.dragVertex = drag.vertexIndex;
    }
    content.highlighted = m_networkHighlight[HighlightTraces];
    content.blinkVisible = content.highlighted.isEmpty() || m_blinkVisible;
    content.markersEnabled = m_electricalMarkersEnabled;
    if (m_electricalMarkersEnabled)
        content.connected = m_electricalMarkerSets[ConnectedTraces];
    const QPainter::RenderHints hints = painter.renderHints();
    return m_traceRaster.paint(
        painter, content, frame, m_interactionTimer.isActive(), ViewportRaster::kMaximumPixels,
        [this, &frame, hints](const QRect &area) {
            CanvasPaintFrame whole = frame;
            whole.widgetRect = area;
            whole.paintRect = area;
            if (frame.millimetersPerPixel > 0.0 && !frame.layer->directionalCalibrationTransform().isIdentity()) {
                // Calibrated outlines come from the path cache, which lives here: the list is built here and only
                // painted on the pool.
                auto list = std::make_shared<TraceRenderList>();
                buildTraceRenderList(whole, *list);
                return ViewportRaster::Painter([list, hints](QPainter &raster, const QRect &rendered) {
                    raster.setRenderHints(hints);
                    list->paint(raster);
                    return QRectF(rendered).adjusted(-1.0, -1.0, 1.0, 1.0);
                });
            }
            // Centre lines: the pool finds the traces of the area and builds the list itself, from a scene of
            // shared lists and the geometry copy.
            m_traceGeometry.update(frame.layer->traces());
            auto scene = std::make_shared<const TraceScene>(traceScene(*frame.layer));
            whole.layer = nullptr;
            return ViewportRaster::Painter([scene, whole, hints](QPainter &raster, const QRect &rendered) {
                TraceRenderList list;
                buildTraceRenderItems(*scene, whole, list, nullptr, nullptr);
                raster.setRenderHints(hints);
                list.paint(raster);
                return QRectF(rendered).adjusted(-1.0, -1.0, 1.0, 1.0);
            });
        });
}

TraceScene CADCanvas::traceScene(const ProjectImage &layer) const {
    TraceScene scene;
    scene.traces = layer.traces();
    scene.geometry = m_traceGeometry;
    scene.layerColor = QColor(layer.color());
    if (!scene.layerColor.isValid())
        scene.layerColor = QColor(255, 220, 0);
    scene.opacity = layer.opacity();
    scene.millimetersPerPixel = canvasMillimetersPerPixel(&layer);
    scene.calibration = layer.directionalCalibrationTransform();
    scene.highlighted = m_networkHighlight[HighlightTraces];
    scene.connected = m_electricalMarkerSets[ConnectedTraces];
    scene.markersEnabled = m_electricalMarkersEnabled;
    scene.blinkVisible = m_blinkVisible;
    scene.selectedTrace = selectedTraceIndex();
    scene.vertexTrace = m_editor.tool() == PCBDrawingToolTraceVertexEdit ? scene.selectedTrace : -1;
    const VertexPick drag = m_editor.traceVertexDragTarget();
    scene.dragTrace = drag.objectIndex;
    scene.dragVertex = drag.vertexIndex;
    scene.cornerPreviewTrace = m_cornerPreviewTraceIndex;
    scene.cornerPreviewPoints = m_cornerPreviewPoints;
    scene.culling = m_paintCulling;
    return scene;
}

void CADCanvas::buildTraceRenderList(const CanvasPaintFrame &frame, TraceRenderList &list) {
    const ProjectImage &layer = *frame.layer;
    const QList<CADTrace> &traces = layer.traces();
    const bool outline =
        frame.millimetersPerPixel > 0.0 && !layer.directionalCalibrationTransform().isIdentity();
    if (outline)
        m_tracePathCache.prepare(layer, int(traces.size()));
    else
        m_tracePathCache.clear();
    if (traces.isEmpty())
        return;
    // The points and widths read from here rather than from each trace's own storage.
    m_traceGeometry.update(traces);
    buildTraceRenderItems(traceScene(layer), frame, list, &m_editor.spatialIndex(), &m_tracePathCache);
}
