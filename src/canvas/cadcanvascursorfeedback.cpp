// What follows the cursor on the canvas, as widget areas: a mouse move repaints the areas these covered before
// and after it, not the whole widget. Each area is a little larger than what is drawn there (pens, rounding).

#include "cadcanvas.h"

#include "canvasscale.h"
#include "cursorreadout.h"
#include "imagecanvastransform.h"
#include "projectimage.h"
#include "tracepainting.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <cmath>

namespace {

// toAlignedRect rounds outward to whole pixels, so a fractional edge stays covered. A 5 by 5
// rectangle at (10.4, 10.4) with margin 2 spans 8.4 to 17.4 and becomes 8 to 18, 10 pixels wide.
QRect grownRect(const QRectF &rect, double margin) {
    return rect.adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

// The half side is the margin grown around a rectangle of no size: half 6 at (50, 50) covers 44 to
// 56 both ways.
QRect squareAround(const QPointF &centre, double half) {
    return grownRect(QRectF(centre, QSizeF(0.0, 0.0)), half);
}

} // namespace

// The result depends on the cursor and tool state at the moment of the call. mouseMoveEvent and
// leaveEvent therefore call it once before they change that state and once after, and repaint the
// union.
QRegion CADCanvas::cursorFeedbackRegion() {
    return cursorReadoutRegion() + traceDraftPreviewRegion() + toolPreviewRegion() + loupeRegion();
}

std::optional<CursorReadout> CADCanvas::cursorReadout() const {
    const ProjectImage *layer = activeLayer();
    if (!m_cursorInside || m_layerPixmap.isNull() || !layer)
        return std::nullopt;
    bool invertible = false;
    // The cursor is kept in widget pixels while the image test is made in layer pixels. A view
    // that cannot be inverted gives no layer point and so no readout.
    const QTransform inverse = viewTransform().inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    const QPointF point = inverse.map(m_cursorPosition);
    if (!layerImageRect().contains(point))
        return std::nullopt;
    CursorReadout readout;
    readout.cursor = m_cursorPosition;
    // Guides stop at the edge of the layer or of the widget, whichever comes first.
    readout.clipRect = layerWidgetRect().intersected(QRectF(rect()));
    readout.guideMode = m_gridSettings.guideMode;
    readout.showCoordinates = m_gridSettings.showCoordinates;
    if (readout.showCoordinates)
        readout.text = cursorReadoutText(*layer, point);
    readout.widgetWidth = width();
    readout.widgetHeight = height();
    return readout;
}

QRegion CADCanvas::cursorReadoutRegion() const {
    const std::optional<CursorReadout> readout = cursorReadout();
    if (!readout)
        return QRegion();
    const QPointF cursor = readout->cursor;
    QRegion region;
    if (readout->guideMode == 1)
        region += squareAround(cursor, 6.0);
    if (readout->guideMode == 2) {
        const QRect clip = readout->clipRect.toAlignedRect();
        // Five rows centred on the cursor row: y = 100.7 gives rows 98 to 102. floor keeps the
        // band centred for negative positions too, where a plain cast would round towards zero.
        region += QRect(clip.left(), int(std::floor(cursor.y())) - 2, clip.width(), 5);
        region += QRect(int(std::floor(cursor.x())) - 2, clip.top(), 5, clip.height());
    }
    if (readout->showCoordinates)
        region += grownRect(cursorReadoutBox(*readout, QFontMetricsF(font())), 2.0);
    return region;
}

QRegion CADCanvas::traceDraftPreviewRegion() {
    if (m_editor.tool() != PCBDrawingToolTrace || m_editor.traceDraftPoints().isEmpty() || m_layerPixmap.isNull())
        return QRegion();
    const ProjectImage *layer = activeLayer();
    const QTransform view = viewTransform();
    const double scale = canvasMillimetersPerPixel(layer);
    const double half = traceWidgetWidth(m_editor.selectedTraceWidth(), scale, m_zoom) / 2.0;
    QRegion region;
    const QList<QPointF> points = m_editor.tracePreviewSegment();
    if (!points.isEmpty()) {
        QPolygonF mapped;
        for (const QPointF &point : points)
            mapped.append(view.map(point));
        double reach = half + 2.0;
        // On a directional calibration the preview is the true outline, which may be wider than the pen: its
        // half width in layer pixels, times the most the view can stretch (the root of the squared entries).
        const double stretch = smallestStretch(layer ? layer->directionalCalibrationTransform() : QTransform());
        if (scale > 0.0 && stretch > 0.0) {
            const double viewStretch = std::sqrt(view.m11() * view.m11() + view.m12() * view.m12() +
                                                 view.m21() * view.m21() + view.m22() * view.m22());
            // For example, 0.5 mm at 0.05 mm per pixel is a half width of 5 pixels. A smallest
            // stretch of 0.5 makes it 10, and a view scaling by 2 on both axes has viewStretch
            // 2.83, so the reach is about 30.3.
            reach = std::max(reach, m_editor.selectedTraceWidth() / scale / 2.0 / stretch * viewStretch + 2.0);
        }
        // The cap keeps a very small stretch from growing the rectangle without bound.
        region += grownRect(mapped.boundingRect(), std::min(reach, 4096.0));
    }
    // The snap mark: a ring of 6 and a cross of 9 pixels at the point the cursor would snap to.
    if (m_cursorInside) {
        bool invertible = false;
        const QTransform inverse = view.inverted(&invertible);
        if (invertible) {
            const QPointF point = inverse.map(m_cursorPosition);
            if (layerImageRect().contains(point)) {
                const CopperSnapResult snap = snapDrawingPoint(point);
                if (snap.kind != CopperSnapNone)
                    region += squareAround(view.map(snap.point), 12.0);
            }
        }
    }
    return region;
}

QRegion CADCanvas::toolPreviewRegion() const {
    const int tool = m_editor.tool();
    if (m_layerPixmap.isNull())
        return QRegion();
    if (tool == PCBDrawingToolVia) {
        // Distance guides run from the cursor to the nearest VIAs wherever they are.
        return m_cursorInside ? QRegion(rect()) : QRegion();
    }
    if (tool < PCBDrawingToolRectPad || tool > PCBDrawingToolRoundPad)
        return QRegion();
    const ProjectImage *layer = activeLayer();
    const double scale = canvasMillimetersPerPixel(layer);
    // Without a usable scale the pad is sized at 10 layer pixels per millimetre.
    const double perMillimeter = scale > 0.0 ? 1.0 / scale : 10.0;
    const SmdPadToolSettings settings = m_editor.smdPadToolSettings();
    // The diagonal covers the pad at whatever angle it is turned: 3 by 4 mm gives 5 mm, which is
    // 50 pixels at 0.1 mm per pixel.
    const double diagonal = std::hypot(settings.widthMillimeters, settings.heightMillimeters) * perMillimeter;
    const QTransform view = viewTransform();
    // This is the editor's cursor point, not m_cursorPosition. The second region of a mouse move
    // is right because drawingToolMove has updated the editor by then.
    const QPointF centre = QPointF(m_editor.cursorPoint());
    const QRectF box =
        transformedRectBounds(view, QRectF(centre.x() - diagonal / 2.0 - 1.0, centre.y() - diagonal / 2.0 - 1.0,
                                           diagonal + 2.0, diagonal + 2.0));
    QRegion region(grownRect(box, 3.0));
    if (!settings.pinNumber.isEmpty()) {
        // The offset is added after mapping, so it stays 6 widget pixels at every zoom. The point
        // is the text baseline, hence the ascent subtracted below.
        const QPointF origin = view.map(centre) + QPointF(6.0, -6.0);
        const QFontMetrics metrics = fontMetrics();
        region += grownRect(QRectF(origin.x(), origin.y() - metrics.ascent(),
                                   metrics.horizontalAdvance(settings.pinNumber), metrics.height()),
                            2.0);
    }
    return region;
}

QRegion CADCanvas::loupeRegion() const {
    const QRectF panel = loupePanelRect();
    if (panel.isEmpty())
        return QRegion();
    QRegion region(grownRect(panel, 2.0));
    if (m_cursorInside)
        region += squareAround(m_cursorPosition, 18.0);
    return region;
}
