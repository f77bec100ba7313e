// The projected VIA marks of the canvas: where a VIA of another layer of the synchronization group lies on the
// shown layer, with a status colour, labels and circles of the VIA's real copper and drill.

#include "cadcanvas.h"
#include "calibratedgeometry.h"
#include "phrasepairs.h"
#include "projectimage.h"
#include "viaprojectionguide.h"

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

namespace {

// The first four follow the status. The drill and passage colours are fixed, so those circles look
// the same whatever the status is.
const QColor kRed(255, 55, 45);
const QColor kAmber(255, 190, 0);
const QColor kGreen(70, 255, 120);
const QColor kCyan(0, 229, 255);
const QColor kDrill(255, 245, 80);
const QColor kPassageRing(255, 190, 40);

enum class MarkStatus { Red, Amber, Green, Cyan };

// The limits are tested from the largest down, and an offset exactly on a limit gets the milder
// status. With an allowance of 0.02, a warning offset of 0.05 and a maximum of 0.10 mm, 0.13 is
// Red, 0.09 is Amber and 0.06 is Green. Acceptance overrides any distance, and Cyan remains for a
// guide that has no target VIA and is not accepted.
MarkStatus markStatus(const ViaProjectionGuide &guide, double offsetMillimeters) {
    if (guide.hasTargetVia && !guide.accepted &&
        offsetMillimeters > guide.offsetAllowanceMillimeters + guide.maximumOffsetMillimeters)
        return MarkStatus::Red;
    if (guide.hasTargetVia && !guide.accepted &&
        offsetMillimeters > guide.warningOffsetMillimeters + guide.offsetAllowanceMillimeters)
        return MarkStatus::Amber;
    if (guide.accepted || guide.hasTargetVia)
        return MarkStatus::Green;
    return MarkStatus::Cyan;
}

QColor statusColor(MarkStatus status) {
    switch (status) {
    case MarkStatus::Red:
        return kRed;
    case MarkStatus::Amber:
        return kAmber;
    case MarkStatus::Green:
        return kGreen;
    case MarkStatus::Cyan:
        break;
    }
    return kCyan;
}

// Round caps carry a line half its width past its end points.
QPen pen(const QColor &color, double width, Qt::PenStyle style = Qt::SolidLine) {
    QPen result(color, width, style);
    result.setCapStyle(Qt::RoundCap);
    return result;
}

// A dark underlay first, then the colour: the mark stays readable over any photo.
void drawCrosshair(QPainter &painter, const QPointF &centre, double arm, const QColor &shadow, const QColor &color) {
    // Sizes are in widget pixels, so the cross does not grow with the zoom. The 6 wide underlay
    // shows (6 - 2.5) / 2 = 1.75 pixels on each side of the coloured line.
    const QLineF lines[] = {QLineF(centre.x() - arm, centre.y(), centre.x() + arm, centre.y()),
                            QLineF(centre.x(), centre.y() - arm, centre.x(), centre.y() + arm)};
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(shadow, 6.0));
    painter.drawLines(lines, 2);
    painter.setPen(pen(color, 2.5));
    painter.drawLines(lines, 2);
    // Without a pen the centre dot keeps its radius of exactly 4.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, 4.0, 4.0);
}

// A circle of a real size on the layer: round in millimetres also where the calibration differs by direction.
void drawPhysicalCircle(QPainter &painter, const ProjectImage &layer, const QPointF &layerCentre, double radiusPixels,
                        const QTransform &view, const QPen &circlePen) {
    painter.setPen(circlePen);
    painter.setBrush(Qt::NoBrush);
    // The path is mapped rather than the painter transformed, so the circle scales with the view
    // while its line width stays the same.
    painter.drawPath(view.map(calibratedCirclePath(layer, layerCentre, radiusPixels)));
}

QFont boldFont(const QFont &base, int pixelSize) {
    QFont font = base;
    font.setWeight(QFont::Bold);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// The pixmap only supplies the size of the layer picture; its pixels are not read.
void CADCanvas::drawViaAlignmentMarks(QPainter &painter, const ProjectImage &layer, const QPixmap &layerPixmap,
                                      const ViaProjectionGuide &guide, const QTransform &view, const QRect &clip) {
    if (layerPixmap.isNull())
        return;
    drawViaAlignmentMarks(painter, layer, layerPixmap.size(), guide, view, clip);
}

void CADCanvas::drawViaAlignmentMarks(QPainter &painter, const ProjectImage &layer, const QSize &layerPictureSize,
                                      const ViaProjectionGuide &guide, const QTransform &view, const QRect &clip) {
    if (layerPictureSize.isEmpty() || clip.isEmpty())
        return;
    double offset = guide.offsetMillimeters;
    QPointF paired = guide.targetViaCenter;
    // A live VIA is looked up on each call, so the mark follows its present position instead of
    // the one stored in the guide.
    if (guide.hasTargetVia && !guide.liveViaId.isEmpty()) {
        const CADVia *live = nullptr;
        for (const CADVia &via : layer.vias()) {
            if (via.id == guide.liveViaId) {
                live = &via;
                break;
            }
        }
        // When the VIA is no longer on the layer, the whole mark is dropped, the crosshair
        // included.
        if (!live)
            return;
        paired = live->precise_image_center.value_or(QPointF(live->center));
        // A VIA 3 pixels across and 4 down from the guide is 5 pixels away, which at 0.02 mm per
        // pixel is 0.1 mm. Without a scale the offset stored in the guide stands.
        if (guide.millimetersPerPixel > 0.0)
            offset = QLineF(guide.center, paired).length() * guide.millimetersPerPixel;
    }
    // Has to come after the live lookup, which may have replaced the offset.
    const MarkStatus status = markStatus(guide, offset);
    const QColor color = statusColor(status);
    const double scale = layer.millimetersPerPixel();

    // Both ways out below must restore the painter, as the pen, font and clip are changed.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre = view.map(guide.center);

    // The compact form leaves out the guide lines, the target mark and the offset text, and keeps
    // the painter's own clip.
    if (guide.compactMarker) {
        drawCrosshair(painter, centre, 16.0, QColor(5, 8, 12, 230), color);
        // Dividing a diameter in millimetres by twice the scale gives a radius in layer pixels:
        // 0.3 / (2 * 0.02) = 7.5.
        if (guide.drillDiameterMillimeters > 0.0 && scale > 0.0)
            drawPhysicalCircle(painter, layer, guide.center, guide.drillDiameterMillimeters / (2.0 * scale), view,
                               pen(kDrill, 2.0));
        painter.setFont(boldFont(painter.font(), 11));
        QString label;
        if (guide.passage) {
            // The ring lies at the drill's radius plus the clearance: (0.3 * 0.5 + 0.15) / 0.02 =
            // 15 layer pixels.
            if (guide.passageClearanceMillimeters > 0.0 && scale > 0.0)
                drawPhysicalCircle(painter, layer, guide.center,
                                   (guide.drillDiameterMillimeters * 0.5 + guide.passageClearanceMillimeters) / scale,
                                   view, pen(kPassageRing, 1.0, Qt::DashLine));
            label = QStringLiteral("VIA PASS");
        } else {
            // The label tells only whether the guide is accepted; how far off the VIA is shows in
            // the colour.
            label = guide.accepted ? QStringLiteral("VIA OK") : QStringLiteral("VIA WAIT");
        }
        const QPointF baseline(centre.x() + 20.0, centre.y() - 12.0);
        painter.setPen(pen(QColor(5, 8, 12, 235), 4.0));
        painter.drawText(baseline, label);
        painter.setPen(pen(color, 4.0));
        painter.drawText(baseline, label);
        painter.restore();
        return;
    }

    // Guide lines across the whole layer picture, so that the place can be found at any zoom.
    const QLineF guideLines[] = {
        QLineF(view.map(QPointF(0.0, guide.center.y())), view.map(QPointF(layerPictureSize.width(), guide.center.y()))),
        QLineF(view.map(QPointF(guide.center.x(), 0.0)),
               view.map(QPointF(guide.center.x(), layerPictureSize.height())))};
    // Replaces any clip set before, until the restore at the end. Everything from here on, the
    // text included, is cut to this rectangle.
    painter.setClipRect(clip, Qt::ReplaceClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(5, 8, 12, 210), 5.0, Qt::DashLine));
    painter.drawLines(guideLines, 2);
    painter.setPen(QPen(color, 2.0, Qt::DashLine));
    painter.drawLines(guideLines, 2);

    drawCrosshair(painter, centre, 26.0, QColor(7, 12, 16, 235), color);
    // Without a scale real sizes cannot be turned into pixels, so only the crosshair marks the
    // place.
    if (scale > 0.0) {
        if (guide.copperDiameterMillimeters > 0.0)
            drawPhysicalCircle(painter, layer, guide.center, guide.copperDiameterMillimeters / (2.0 * scale), view,
                               pen(color, 2.5));
        if (guide.drillDiameterMillimeters > 0.0)
            drawPhysicalCircle(painter, layer, guide.center, guide.drillDiameterMillimeters / (2.0 * scale), view,
                               pen(kDrill, 2.5));
    }

    if (guide.hasTargetVia) {
        const QPointF target = view.map(paired);
        // Cyan cannot occur here, because a guide with a target VIA is at least Green. Green
        // therefore covers both an accepted guide and an offset within the limits.
        QColor targetColor = kGreen;
        if (!guide.accepted && status == MarkStatus::Red)
            targetColor = QColor(255, 82, 82);
        else if (!guide.accepted && status == MarkStatus::Amber)
            targetColor = kAmber;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen(targetColor, 2.5));
        // The ring and cross have a fixed widget size and say nothing about the copper of the
        // target VIA.
        painter.drawEllipse(target, 9.0, 9.0);
        const QLineF cross[] = {QLineF(target.x() - 15.0, target.y(), target.x() + 15.0, target.y()),
                                QLineF(target.x(), target.y() - 15.0, target.x(), target.y() + 15.0)};
        painter.drawLines(cross, 2);
        painter.setPen(pen(targetColor, 2.0, Qt::DashLine));
        // The dashed line joins the projected centre to the paired VIA, making the offset visible
        // as a length.
        painter.drawLine(QLineF(centre, target));
    }

    // The coordinates are in layer pixels. The source VIA's id stands in when the layer has no
    // name.
    QString text = QStringLiteral("MASTER VIA  %1\nX %2  Y %3 px")
                       .arg(guide.sourceLayerName.isEmpty() ? guide.sourceViaId : guide.sourceLayerName)
                       .arg(guide.center.x(), 0, 'f', 2)
                       .arg(guide.center.y(), 0, 'f', 2);
    if (guide.hasTargetVia) {
        text += QLatin1Char('\n');
        // The numbers are filled into the offset text only, as the arg() calls bind to the second
        // choice. The maximum shown leaves out the allowance that markStatus() adds: with a
        // maximum of 0.100 and an allowance of 0.020, 0.110 mm is not Red yet.
        text += guide.accepted ? Localization::pick("SNAPPED — canonical coordinate accepted",
                                                    "ПРИВЯЗАНО — каноническая координата принята")
                               : Localization::pick("OFFSET %1 mm  (max %2 mm)", "СМЕЩЕНИЕ %1 мм  (макс. %2 мм)")
                                     .arg(offset, 0, 'f', 3)
                                     .arg(guide.maximumOffsetMillimeters, 0, 'f', 3);
    }
    painter.setFont(boldFont(painter.font(), 13));
    // The height has to follow the number of lines, three with a target VIA and two without, since
    // text beyond the rectangle is clipped.
    const QRectF textRect(centre.x() + 30.0, centre.y() + 18.0, 300.0, guide.hasTargetVia ? 66.0 : 46.0);
    painter.setPen(pen(QColor(5, 8, 12, 235), 4.0));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
    painter.setPen(pen(color, 4.0));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}
