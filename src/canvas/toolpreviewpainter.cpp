/*
 * Builds and paints the previews of the trace, SMD pad and VIA tools. Each has a make function,
 * which reads the editor and the paint frame, and a paint function, which needs nothing but the
 * resulting struct and a painter. Geometry is worked out in layer pixels and mapped through the
 * frame's view, while pen widths, marker sizes and text offsets are in widget pixels and so keep
 * their size at any zoom. A make function that finds its tool or cursor unsuitable returns the
 * struct with active false, and the paint function then draws nothing.
 */
#include "toolpreviewpainter.h"

#include "cadlayereditor.h"
#include "calibratedgeometry.h"
#include "pcbdrawingtool.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "smdpadtool.h"
#include "viaplacementguides.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kDraftColor(0x39, 0xf5, 0xff);
const QColor kShadow(5, 8, 12);
const QColor kGuideCyan(0, 235, 255);
const QColor kGuideAmber(255, 190, 0);
// One colour for each VIA that makeViaToolPreview asks for; asking for more needs more colours
// here, as the index is not checked.
const QColor kNeighbourColors[] = {QColor(0, 225, 255), QColor(125, 255, 120), QColor(220, 145, 255)};
constexpr double kMaximumPreviewWidth = 200.0;
// How close, in screen pixels, the cursor must come to a VIA's row or column for the axis guide.
constexpr double kAxisGuideScreenPixels = 8.0;

QPolygonF mappedPolygon(const QTransform &view, const QList<QPointF> &points) {
    QPolygonF polygon;
    polygon.reserve(points.size());
    for (const QPointF &point : points)
        polygon.append(view.map(point));
    return polygon;
}

void drawCross(QPainter &painter, const QPointF &centre, double half) {
    const QLineF lines[] = {QLineF(centre.x() - half, centre.y(), centre.x() + half, centre.y()),
                            QLineF(centre.x(), centre.y() - half, centre.x(), centre.y() + half)};
    painter.drawLines(lines, 2);
}

// Text over a dark copy of itself, so that it stays readable over any photo.
void drawShadowedText(QPainter &painter, const QPointF &origin, const QString &text, const QColor &shadow,
                      const QColor &color) {
    painter.setPen(QPen(shadow, 4.0));
    painter.drawText(origin, text);
    painter.setPen(QPen(color, 4.0));
    painter.drawText(origin, text);
}

// Relies on the pad tools having consecutive values in the enum, from the rectangular to the round
// one.
bool isPadTool(int tool) {
    return tool >= PCBDrawingToolRectPad && tool <= PCBDrawingToolRoundPad;
}

} // namespace

TraceDraftPreview makeTraceDraftPreview(const CADLayerEditor &editor, const CanvasPaintFrame &frame,
                                        const DrawingSnapFunction &snap) {
    TraceDraftPreview preview;
    const ProjectImage *layer = editor.activeLayer();
    if (!layer || editor.tool() != PCBDrawingToolTrace || editor.traceDraftPoints().isEmpty())
        return preview;
    preview.active = true;
    const double millimetersPerPixel = usableMillimetersPerPixel(*layer);
    const double widthMillimeters = editor.selectedTraceWidth();
    // Millimetres become layer pixels, then widget pixels: 0.5 mm at 0.02 mm per pixel is 25 layer
    // pixels, and 50 on screen at zoom 2. At zoom 10 it would be 250 and is cut to 200 below.
    double width = millimetersPerPixel > 0.0 ? widthMillimeters / millimetersPerPixel * frame.zoom : 2.0;
    // A tiny scale can make the division overflow; the widest preview then stands in for infinity,
    // before the limits are applied.
    if (!std::isfinite(width))
        width = millimetersPerPixel > 0.0 ? kMaximumPreviewWidth : 2.0;
    width = std::max(std::min(width, kMaximumPreviewWidth), 1.0);
    preview.width = width;
    // A faint layer still gets a visible draft: opacity 0.3 is raised to 0.7, while 0.9 stays.
    preview.color = withAlphaF(kDraftColor, std::max(layer->opacity(), 0.7));

    const QList<QPointF> points = editor.tracePreviewSegment();
    // With a directional calibration a single pen width cannot stand for the trace, so its outline
    // is computed in the layer and mapped as a filled shape. The outline uses the width in
    // millimetres, so the 200 pixel limit does not apply to it.
    if (millimetersPerPixel > 0.0 && !layer->directionalCalibrationTransform().isIdentity()) {
        preview.filledOutline = true;
        preview.outline = frame.view.map(strokedPolylineOutline(*layer, points, widthMillimeters));
    } else {
        preview.line = mappedPolygon(frame.view, points);
    }

    const QPointF cursor = frame.cursorInLayer();
    // An empty snap function is allowed and just leaves out the marker; calling it would throw.
    if (frame.cursorInside && frame.layerImageRect.contains(cursor) && snap) {
        const CopperSnapResult result = snap(cursor);
        if (result.kind != CopperSnapNone) {
            preview.hasSnapMarker = true;
            preview.gridSnap = result.kind == CopperSnapGrid;
            preview.snapPoint = frame.view.map(result.point);
        }
    }
    return preview;
}

void paintTraceDraftPreview(QPainter &painter, const TraceDraftPreview &preview) {
    if (!preview.active)
        return;
    painter.save();
    QPen pen(preview.color, preview.width, Qt::SolidLine);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    if (preview.filledOutline) {
        // fillPath takes only the colour, so the pen set above plays no part in this branch.
        painter.fillPath(preview.outline, preview.color);
    } else {
        // Segments are drawn one by one, and their round caps close the corners between them.
        // Fewer than two points draw nothing.
        for (qsizetype i = 1; i < preview.line.size(); ++i)
            painter.drawLine(preview.line.at(i - 1), preview.line.at(i));
    }
    if (preview.hasSnapMarker) {
        const QColor color = preview.gridSnap ? QColor(210, 220, 225) : QColor(0, 235, 255);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(withAlpha(color, 65));
        painter.setPen(QPen(color, 2.0));
        painter.drawEllipse(preview.snapPoint, 6.0, 6.0);
        drawCross(painter, preview.snapPoint, 9.0);
    }
    painter.restore();
}

SmdPadPreview makeSmdPadPreview(const CADLayerEditor &editor, const CanvasPaintFrame &frame) {
    SmdPadPreview preview;
    const ProjectImage *layer = editor.activeLayer();
    const QPoint c = editor.cursorPoint();
    // The pad follows the editor's whole-pixel cursor point, not the frame's cursor as the trace
    // and VIA previews do.
    if (!layer || !isPadTool(editor.tool()) || !frame.layerImageRect.contains(QPointF(c)))
        return preview;
    const double millimetersPerPixel = usableMillimetersPerPixel(*layer);
    const double pixelsPerMillimeter =
        millimetersPerPixel > 0.0 ? 1.0 / millimetersPerPixel : kUncalibratedPixelsPerMillimeter;
    const SmdPadToolSettings settings = editor.smdPadToolSettings();
    // Whole pixels, rounded half away from zero, at least 2; the size is clamped before the conversion to int.
    const auto pixels = [&](double millimeters) {
        // At 0.05 mm per pixel, 1.27 mm gives 25.4 and so 25 pixels, while 0.01 mm rounds to 0 and
        // is raised to 2. A value that is not finite also gives 2, as converting it to int would
        // be undefined.
        const double value = std::round(millimeters * pixelsPerMillimeter);
        return std::isfinite(value) ? int(std::clamp(value, 2.0, 1.0e9)) : 2;
    };
    const int w = pixels(settings.widthMillimeters);
    const int h = pixels(settings.heightMillimeters);

    CADPad pad;
    // Integer halves keep an odd size centred: with the cursor at x = 100 and w = 25 the pad
    // covers columns 88 to 112. An even 24 covers 88 to 111, half a pixel to the left of the
    // cursor column.
    pad.rect = QRect(c.x() - w / 2, c.y() - h / 2, w, h);
    pad.shape = padShapeName(settings.shape);
    pad.width_mm = settings.widthMillimeters;
    pad.height_mm = settings.heightMillimeters;
    pad.corner_radius_mm = settings.cornerRadiusMillimeters;
    pad.rotation_degrees = editor.storedPadRotation(settings.rotationDegrees);
    pad.pin_number = settings.pinNumber;
    pad.status = QStringLiteral("AI");

    const QColor base = layerPaintColor(*layer);
    preview.active = true;
    preview.path = frame.view.map(smdPadOutlinePath(*layer, pad));
    preview.fill = withAlpha(base, 70);
    preview.outline = base;
    preview.pinNumber = settings.pinNumber;
    // The offset is added after mapping, so the number stays 6 pixels right of the cursor and 6
    // above it at any zoom.
    preview.pinOrigin = frame.view.map(QPointF(c)) + QPointF(6.0, -6.0);
    return preview;
}

void paintSmdPadPreview(QPainter &painter, const SmdPadPreview &preview) {
    if (!preview.active)
        return;
    painter.save();
    painter.setBrush(preview.fill);
    painter.setPen(QPen(preview.outline, 2.0, Qt::DashLine));
    painter.drawPath(preview.path);
    if (!preview.pinNumber.isEmpty()) {
        // Text is drawn in the pen's colour, so the outline pen has to be replaced first.
        painter.setPen(QPen(Qt::white, 1.0));
        painter.drawText(preview.pinOrigin, preview.pinNumber);
    }
    painter.restore();
}

ViaToolPreview makeViaToolPreview(const CADLayerEditor &editor, const CanvasPaintFrame &frame) {
    ViaToolPreview preview;
    const ProjectImage *layer = editor.activeLayer();
    if (!layer || editor.tool() != PCBDrawingToolVia || !editor.isEditableLayerActive() || !frame.cursorInside)
        return preview;
    const QPointF p = frame.cursorInLayer();
    if (!frame.layerImageRect.contains(p))
        return preview;
    preview.active = true;
    preview.cursor = frame.view.map(p);
    const double millimetersPerPixel = usableMillimetersPerPixel(*layer);
    LayerSpatialIndex &index = editor.spatialIndex();

    // Returns at most as many VIAs as asked for here, which keeps k within kNeighbourColors.
    const QList<NearbyVia> nearest = nearestVias(layer, p, 3, index);
    for (qsizetype k = 0; k < nearest.size(); ++k) {
        ViaToolPreview::Neighbour neighbour;
        neighbour.center = frame.view.map(nearest.at(k).center);
        neighbour.color = kNeighbourColors[k];
        // With a scale the distance is measured again in millimetres by the layer; without one the
        // search's own pixel distance is shown.
        if (millimetersPerPixel > 0.0)
            neighbour.label = Localization::pick("D%1  %2 mm", "D%1  %2 мм")
                                  .arg(k + 1)
                                  .arg(QString::number(layer->distanceMillimeters(nearest.at(k).center, p), 'f', 3));
        else
            neighbour.label =
                QStringLiteral("D%1  %2 px").arg(k + 1).arg(QString::number(nearest.at(k).distance, 'f', 2));
        // Each label sits near the middle of its line, raised by 15 pixels more than the one
        // before: 7, 22 and 37 pixels up. VIAs lying in the same direction thus keep their labels
        // apart.
        neighbour.labelOrigin = (neighbour.center + preview.cursor) / 2.0 + QPointF(7.0, -7.0 - 15.0 * double(k));
        preview.neighbours.append(neighbour);
    }

    // The screen tolerance is turned into layer pixels: 4 at zoom 2, 16 at zoom 0.5. The floor of
    // 0.05 caps it at 160 and prevents a division by zero.
    const ViaAxisGuide guide = findViaAxisGuide(layer, p, kAxisGuideScreenPixels / std::max(frame.zoom, 0.05), index);
    if (guide.found) {
        preview.hasGuide = true;
        preview.guideVia = frame.view.map(guide.viaCenter);
        preview.guidePoint = frame.view.map(guide.guidePoint);
        // Within half a widget pixel of the guide the line to the cursor would be a mere dot, so
        // it is left out.
        preview.showCursorLine = QLineF(preview.guidePoint, preview.cursor).length() > 0.5;
        const QString axis = guide.axis == 1 ? QStringLiteral("V") : QStringLiteral("H");
        // Δ is how far the cursor is off the row or column, L the distance from the VIA to the
        // guide point along it.
        if (millimetersPerPixel > 0.0)
            preview.guideLabel =
                Localization::pick("%1  Δ %2 mm   L %3 mm", "%1  Δ %2 мм   L %3 мм")
                    .arg(axis, QString::number(layer->distanceMillimeters(p, guide.guidePoint), 'f', 3),
                         QString::number(layer->distanceMillimeters(guide.viaCenter, guide.guidePoint), 'f', 3));
        else
            preview.guideLabel =
                QStringLiteral("%1  Δ %2 px   L %3 px")
                    .arg(axis, QString::number(guide.axisError, 'f', 2), QString::number(guide.span, 'f', 2));
        preview.guideLabelOrigin = preview.guideVia + QPointF(22.0, -18.0);
    }

    const QColor base = layerPaintColor(*layer);
    preview.fill = withAlpha(base, 90);
    preview.outline = base;
    preview.copper = frame.view.map(calibratedCirclePath(*layer, p, editor.viaPreviewRadiusPixels()));
    // The drill is known only in millimetres, so it needs a scale. The diameter is halved in the
    // same step: 0.3 mm at 0.02 mm per pixel gives a radius of 7.5 pixels.
    if (millimetersPerPixel > 0.0) {
        preview.hasDrill = true;
        preview.drill =
            frame.view.map(calibratedCirclePath(*layer, p, editor.viaDrillDiameter() / (2.0 * millimetersPerPixel)));
    }
    return preview;
}

// Layers go from back to front: neighbour lines, axis guide, then the new VIA, so that the guides
// never cover what the click would place.
void paintViaToolPreview(QPainter &painter, const ViaToolPreview &preview) {
    if (!preview.active)
        return;
    if (!preview.neighbours.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const ViaToolPreview::Neighbour &neighbour : preview.neighbours) {
            const QLineF line(neighbour.center, preview.cursor);
            painter.setBrush(Qt::NoBrush);
            // A wide dark line goes under the thin coloured one, to keep it visible on bright
            // photos.
            painter.setPen(QPen(withAlpha(kShadow, 185), 4.0, Qt::DashLine));
            painter.drawLine(line);
            painter.setPen(QPen(neighbour.color, 1.25, Qt::DashLine));
            painter.drawLine(line);
            // The circle comes after the line and covers its end at the VIA's centre.
            painter.setBrush(withAlpha(kShadow, 210));
            painter.setPen(QPen(neighbour.color, 1.5));
            painter.drawEllipse(neighbour.center, 5.0, 5.0);
            drawShadowedText(painter, neighbour.labelOrigin, neighbour.label, withAlpha(kShadow, 235), neighbour.color);
        }
        painter.restore();
    }
    if (preview.hasGuide) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        const QLineF toGuide(preview.guideVia, preview.guidePoint);
        painter.setPen(QPen(withAlpha(kShadow, 220), 5.0, Qt::SolidLine));
        painter.drawLine(toGuide);
        painter.setPen(QPen(kGuideCyan, 2.0, Qt::DashLine));
        painter.drawLine(toGuide);
        if (preview.showCursorLine) {
            painter.setPen(QPen(QColor(255, 95, 70), 1.5));
            painter.drawLine(preview.guidePoint, preview.cursor);
        }
        painter.setPen(QPen(withAlpha(kShadow, 230), 6.0));
        drawCross(painter, preview.guideVia, 18.0);
        painter.setPen(QPen(kGuideAmber, 2.5));
        drawCross(painter, preview.guideVia, 18.0);
        // Without a pen the dot is a plain filled disc, keeping the 4 pixel radius exact.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kGuideAmber);
        painter.drawEllipse(preview.guideVia, 4.0, 4.0);
        drawShadowedText(painter, preview.guideLabelOrigin, preview.guideLabel, withAlpha(kShadow, 235), kGuideCyan);
        painter.restore();
    }
    painter.save();
    painter.setBrush(preview.fill);
    const QPen pen(preview.outline, 2.0, Qt::DashLine);
    painter.setPen(pen);
    painter.drawPath(preview.copper);
    if (preview.hasDrill) {
        // Only the brush changes, so the drill gets the same dashed outline as the copper.
        painter.setBrush(QColor(8, 12, 14, 190));
        painter.drawPath(preview.drill);
    }
    painter.restore();
}
