// The call points of the paint stages whose painters live in files of their own: each builds its record from
// the canvas state and the frame and hands it to its free painter. A stage whose painter the canvas does not
// have yet draws nothing.

#include "cadcanvas.h"

#include "alignmentmarkers.h"
#include "auditmarkers.h"
#include "canvaspaintframe.h"
#include "copperareapainter.h"
#include "copperislandcache.h"
#include "cursorloupe.h"
#include "cursorreadout.h"
#include "detectedcomponentframes.h"
#include "gridrulers.h"
#include "measurementpainter.h"
#include "padviapainter.h"
#include "perftrace.h"
#include "projectimage.h"
#include "synchronizationguidepainter.h"
#include "toolpreviewpainter.h"

#include <QPainter>

// Gathers the selection, network highlight, blink phase and electrical marker state in one record.
// The copper area stage and the pad and VIA stage each take their marks from here, so both show
// the same state within a paint.
CanvasObjectMarks CADCanvas::objectMarks() const {
    CanvasObjectMarks marks;
    marks.selectedObjectKind = selectedObjectKind();
    marks.selectedObjectIndex = selectedObjectIndex();
    marks.networkHighlightActive = hasNetworkHighlight();
    marks.blinkVisible = m_blinkVisible;
    marks.networkHighlight = m_networkHighlight;
    marks.electricalMarkersEnabled = m_electricalMarkersEnabled;
    marks.electricalMarkerSets = m_electricalMarkerSets;
    return marks;
}

// Two callers share this: paintEvent hands the result to the background scene when the grid can be
// kept with the base picture, and drawGrid draws it directly otherwise. Without a layer picture
// there is no grid. The layer pointer is passed on unchecked and may be null.
std::optional<GridLines> CADCanvas::gridLines(const CanvasPaintFrame &frame) const {
    if (m_layerPixmap.isNull())
        return std::nullopt;
    GridInput input;
    input.settings = m_gridSettings;
    input.layer = frame.layer;
    input.layerImageRect = frame.layerImageRect;
    input.layerWidgetRect = layerWidgetRect();
    input.view = frame.view;
    input.zoom = frame.zoom;
    return buildGridLines(input);
}

void CADCanvas::drawGrid(QPainter &painter, const CanvasPaintFrame &frame) {
    // The background cache has already been given these lines for this frame, so drawing them here
    // would lay a second grid over the first.
    if (frame.gridInBase)
        return;
    PerfTrace trace("canvas.grid.slow", 4.0);
    if (const std::optional<GridLines> lines = gridLines(frame))
        drawGridLines(painter, *lines);
}

void CADCanvas::drawCopperAreas(QPainter &painter, const CanvasPaintFrame &frame) {
    // The layer is dereferenced below, so this test has to come first.
    if (!frame.layer || m_layerPixmap.isNull())
        return;
    ::drawCopperAreas(painter, *frame.layer, frame, objectMarks(), m_editor, *copperIslandCache(), m_copperRasterCache,
                      m_interactionTimer.isActive());
}

void CADCanvas::paintTraceDraftPreview(QPainter &painter, const CanvasPaintFrame &frame) {
    // The snap mark asks the drawing snap with no trace named, which leaves out the trace being drawn.
    const TraceDraftPreview preview = makeTraceDraftPreview(
        m_editor, frame, [this](const QPointF &layerPoint) { return snapDrawingPoint(layerPoint); });
    ::paintTraceDraftPreview(painter, preview);
}

// Has no test for a missing layer or picture of its own: it relies on paintTraces, which returns
// early in both cases before it gets here. A new caller must make the same checks.
void CADCanvas::paintPadsAndVias(QPainter &painter, const CanvasPaintFrame &frame) {
    ViaPatternPreviews previews;
    const QString layerId = frame.layer->id();
    // A preview belongs to the layer it was started on.
    if (m_linearPatternPreview.layerId == layerId)
        previews.linear = PatternTools::viaPatternPreviewVias(m_linearPatternPreview);
    if (m_rectangularPatternPreview.layerId == layerId)
        previews.rectangular = PatternTools::viaPatternPreviewVias(m_rectangularPatternPreview);
    // Besides belonging to this layer, the circular preview must be active and have a good result,
    // because its centre is taken along with its VIAs. The centre is filled in only together with
    // its flag.
    if (m_circularPatternPreview.layerId == layerId &&
        PatternTools::isViaPatternPreviewActive(m_circularPatternPreview) && m_circularPatternPreview.result.ok) {
        previews.circular = PatternTools::viaPatternPreviewVias(m_circularPatternPreview);
        previews.hasCircularCentre = true;
        previews.circularCentre = PatternTools::circularViaPatternCentre(m_circularPatternPreview);
    }
    // The same marks serve the raster and the direct path below, so selection and highlight do not
    // depend on which of the two draws.
    const CanvasObjectMarks marks = objectMarks();
    LayerSpatialIndex *index = &m_editor.spatialIndex();
    // A false return means the raster did not serve this frame; pads, VIAs and mechanical holes
    // are then built and painted straight to the widget, the holes last.
    if (!m_padViaRasterCache.paint(painter, *frame.layer, frame, marks, index, m_interactionTimer.isActive(),
                                   ViewportRaster::kMaximumPixels)) {
        const PadViaRenderItems items = buildPadViaRenderItems(*frame.layer, frame, marks, index);
        paintPadViaItems(painter, items.pads, items.vias);
        paintMechanicalHoles(painter, *frame.layer, frame);
    }
    // Pattern previews stay out of the raster and are painted after either path, so they lie over
    // the finished pads and VIAs and can change without being part of the cached picture.
    paintViaPatternPreviews(painter, *frame.layer, frame, previews, &m_viaPreviewStamps);
}

// Built from the editor's state on each paint and called last by paintTraces, which puts the tool
// previews above traces, pads and VIAs.
void CADCanvas::paintToolPreviews(QPainter &painter, const CanvasPaintFrame &frame) {
    paintSmdPadPreview(painter, makeSmdPadPreview(m_editor, frame));
    paintViaToolPreview(painter, makeViaToolPreview(m_editor, frame));
}

void CADCanvas::paintDetectedComponents(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer || m_layerPixmap.isNull())
        return;
    ::paintDetectedComponents(painter, *frame.layer, frame.view, m_hoveredDetectedComponent,
                              m_inspectedDetectedComponent, width(), height());
}

// Needs a picture but not a visible CAD layer: the CAD stages call this outside their drawCad
// block, so the rulers stay when the layer's objects are hidden.
void CADCanvas::paintMillimeterRulers(QPainter &painter, const CanvasPaintFrame &frame) {
    if (m_layerPixmap.isNull())
        return;
    if (const std::optional<RulerTicks> rulers =
            buildRulerTicks(frame.layer, frame.view, layerWidgetRect(), originPoint(), size()))
        drawRulers(painter, *rulers);
}

void CADCanvas::paintAlignmentPoints(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer)
        return;
    drawAlignmentMarkers(painter, buildAlignmentMarkers(*frame.layer, frame.view));
}

void CADCanvas::paintPickedPoints(QPainter &painter, const CanvasPaintFrame &frame) {
    QList<QPointF> points;
    // Converting to QPointF before mapping keeps the fraction, since mapping a QPoint rounds to
    // whole pixels. Under a plain 1.5 scale the point (3, 3) lands on (4.5, 4.5) rather than (5,
    // 5).
    for (const QPoint &point : m_input.pickedPoints)
        points.append(frame.view.map(QPointF(point)));
    paintPickedPointMarkers(painter, points);
}

void CADCanvas::paintSynchronizationGuides(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer)
        return;
    drawSynchronizationGuides(painter, frame.view, *frame.layer, m_synchronizationGuides);
}

// Visibility and the loading state are handed over in the scene, not tested here. The main choice
// made here is which pixmap gets magnified, and the transform that takes its pixels to layer
// picture coordinates.
void CADCanvas::paintLoupe(QPainter &painter, const CanvasPaintFrame &frame) {
    CursorLoupeScene scene;
    scene.layer = frame.layer;
    scene.loupeVisible = m_loupeVisible;
    scene.overlayLoading = m_overlayLoading;
    scene.panelRect = loupePanelRect();
    scene.overlayPixmap = m_overlayPixmap;
    scene.overlayTransform = m_overlayPixmapTransform;
    // A very large picture is held reduced: the sharper part decoded for the view serves the loupe where it
    // covers the magnified square, else the reduced picture is magnified under its scale.
    const QPointF cursor = frame.cursorInLayer();
    const QRect detail = m_detailPicture.rect();
    const QPixmap &detailPixmap = m_detailPicture.pixmap();
    // The whole 60 by 60 square around the cursor must lie in the detail. With a detail starting
    // at x = 100, a cursor at x = 130 just fits, while at 129 the square starts at 99 and the full
    // picture is used.
    if (!detailPixmap.isNull() && !detail.isEmpty() &&
        QRectF(detail).contains(QRectF(cursor.x() - 30.0, cursor.y() - 30.0, 60.0, 60.0))) {
        scene.layerPixmap = detailPixmap;
        // Scales first, then shifts, as the left factor of a QTransform product applies first. For
        // a detail 800 wide at left 1000 held in 400 pixels, pixel 100 becomes 200 and then 1200.
        // The casts avoid integer division.
        scene.layerPixmapTransform = QTransform::fromScale(double(detail.width()) / detailPixmap.width(),
                                                           double(detail.height()) / detailPixmap.height()) *
                                     QTransform::fromTranslate(detail.left(), detail.top());
    } else {
        scene.layerPixmap = m_layerPixmap;
        // The scale is set only when the held pixmap differs in size from the picture it stands
        // for: 8000 pixels held as 4000 give a factor of 2.
        if (!m_layerPixmap.isNull() && m_layerPictureSize.isValid() && m_layerPictureSize != m_layerPixmap.size())
            scene.layerPixmapTransform =
                QTransform::fromScale(double(m_layerPictureSize.width()) / m_layerPixmap.width(),
                                      double(m_layerPictureSize.height()) / m_layerPixmap.height());
    }
    ::paintLoupe(painter, scene, frame);
}

void CADCanvas::paintAuditFindings(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer)
        return;
    drawAuditMarkers(painter, buildAuditMarkers(m_auditFindings, frame.layer->id(), m_electricalMarkersEnabled,
                                                frame.view, frame.cullRect()));
}

void CADCanvas::paintCalibrationMarks(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer || m_layerPixmap.isNull())
        return;
    const ProjectImage &layer = *frame.layer;
    CalibrationMarks marks;
    marks.hasWidthLine = layer.hasTraceWidthCalibrationLine();
    // The ends and the label are read only when the layer has a width line; the boxes below are
    // collected regardless of it.
    if (marks.hasWidthLine) {
        marks.widthStart = frame.view.map(QPointF(layer.traceWidthCalibrationStart()));
        marks.widthEnd = frame.view.map(QPointF(layer.traceWidthCalibrationEnd()));
        marks.widthLabel = traceWidthCalibrationLabel(layer);
    }
    for (const QRect &box : layer.viaCalibrationBounds())
        marks.viaBoxes.append(mapImageRectToWidget(box));
    for (const QRect &box : layer.solderCalibrationBounds())
        marks.solderBoxes.append(mapImageRectToWidget(box));
    paintCalibrationMarkItems(painter, marks);
}

// Part of the common tail, so it runs for CAD and other layers alike, above their stages. The
// draft points and cursor come from the canvas, the tool from the editor.
void CADCanvas::paintCopperDraftPreview(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer)
        return;
    ::paintCopperDraftPreview(painter, makeCopperDraftPreview(*frame.layer, m_editor.tool(), m_draftPoints,
                                                              m_draftCursor, m_breakWidthMm, frame));
}

void CADCanvas::paintDimensionSnapTargets(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer)
        return;
    // Whether the dimension tool is active is passed along rather than tested here. The snap
    // callback is the canvas's own dimension snap, so targets come from the same rule as snapping
    // itself.
    const DimensionSnapTargets targets = buildDimensionSnapTargets(
        *frame.layer, dimensionTool().active, frame, layerWidgetRect(),
        [this](const QPointF &layerPoint) { return snapDimensionPoint(layerPoint); }, &m_editor.spatialIndex());
    drawDimensionSnapTargets(painter, targets);
}

void CADCanvas::paintMeasurements(QPainter &painter, const CanvasPaintFrame &frame) {
    if (!frame.layer)
        return;
    drawMeasurements(painter, frame.view,
                     buildMeasurementPaintItems(dimensionTool(), *frame.layer, selectedMeasurementIndex()));
}

// The last stage of the frame, so the box lies over everything else. It takes nothing from the
// frame, and an empty readout draws nothing.
void CADCanvas::paintCursorReadout(QPainter &painter, const CanvasPaintFrame &) {
    if (const std::optional<CursorReadout> readout = cursorReadout())
        paintCursorReadoutBox(painter, *readout);
}
