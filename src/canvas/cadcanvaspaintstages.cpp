// The call points of the paint stages whose painters live in files of their own: each builds its record from
// the canvas state and the frame and hands it to its free painter. A stage that has no painter yet draws
// nothing; the trace draft preview draws its plain rubber band until the tool previews take over.

#include "cadcanvas.h"

#include "canvaspaintframe.h"
#include "tracepainting.h"

#include <QPainter>
#include <QPen>

void CADCanvas::drawGrid(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::drawCopperAreas(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintTraceDraftPreview(QPainter &painter, const CanvasPaintFrame &frame) {
    if (m_editor.tool() != PCBDrawingToolTrace || m_editor.traceDraftPoints().isEmpty())
        return;
    const QList<QPointF> points = m_editor.tracePreviewSegment();
    if (points.size() < 2)
        return;
    QColor color(QStringLiteral("#39f5ff"));
    color.setAlphaF(std::max(frame.layer ? frame.layer->opacity() : 1.0, 0.7));
    const double width = traceWidgetWidth(m_editor.selectedTraceWidth(), frame.millimetersPerPixel, frame.zoom);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int k = 0; k + 1 < points.size(); ++k)
        painter.drawLine(QLineF(frame.view.map(points.at(k)), frame.view.map(points.at(k + 1))));
}

void CADCanvas::paintPadsAndVias(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintToolPreviews(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintComponents(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintDetectedComponents(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintMillimeterRulers(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintAlignmentPoints(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintPickedPoints(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintSynchronizationGuides(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintLoupe(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintAuditFindings(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintSelectionLabels(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintCalibrationMarks(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintCopperDraftPreview(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintDimensionSnapTargets(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintMeasurements(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintObjectSelection(QPainter &, const CanvasPaintFrame &) {}

void CADCanvas::paintCursorReadout(QPainter &, const CanvasPaintFrame &) {}
