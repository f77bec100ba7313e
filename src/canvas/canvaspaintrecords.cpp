/*
 * Paints the small overlays of a canvas frame from plain records whose positions are already in
 * widget coordinates. Each function brackets its work with save() and restore(), so pens, brushes,
 * fonts and transforms do not leak into the next one. Within a function the order of calls decides
 * what lies on top. The label offsets are fixed widget distances, so they do not grow with the
 * canvas zoom.
 */
#include "canvaspaintrecords.h"

#include "phrasepairs.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

const QColor kYellow(255, 220, 0);

void drawCross(QPainter &painter, const QPointF &centre, double halfLength) {
    painter.drawLine(QLineF(centre.x() - halfLength, centre.y(), centre.x() + halfLength, centre.y()));
    painter.drawLine(QLineF(centre.x(), centre.y() - halfLength, centre.x(), centre.y() + halfLength));
}

} // namespace

void drawCalibrationMarker(QPainter &painter, const CalibrationMarker &marker) {
    painter.save();
    painter.setPen(QPen(QColor(0, 220, 255), 2, Qt::SolidLine));
    painter.drawLine(QLineF(marker.start, marker.end));
    painter.setPen(Qt::white);
    const QPointF middle = (marker.start + marker.end) / 2.0;
    // The label starts 8 to the right of the line's middle and 8 above it, as y grows downwards.
    painter.drawText(middle + QPointF(8.0, -8.0), QString::number(marker.millimeters, 'f', 3) + QStringLiteral(" mm"));
    painter.restore();
}

void drawOriginMarker(QPainter &painter, const QPointF &origin) {
    painter.save();
    painter.setPen(QPen(kYellow, 2, Qt::SolidLine));
    drawCross(painter, origin, 8.0);
    painter.drawText(origin + QPointF(10.0, -10.0), QStringLiteral("0,0"));
    painter.restore();
}

void drawCropPreview(QPainter &painter, const CropPreview &preview) {
    painter.save();
    if (preview.hasEndCorner) {
        const QRectF image = preview.imageRect;
        const QRectF crop = preview.cropRect;
        const QColor shade(0, 0, 0, 145);
        // A crop edge beyond the picture makes a difference negative; clamping it to 0 leaves that
        // band empty instead of painting a flipped one.
        auto band = [&painter, &shade](double x, double y, double width, double height) {
            painter.fillRect(QRectF(x, y, std::max(0.0, width), std::max(0.0, height)), shade);
        };
        // Four bands shade all but the crop. Those above and below take the full picture width,
        // those at the sides only the crop's height, so no corner is darkened twice by the
        // translucent colour. For a picture of 100 x 80 at 0,0 and a crop of 30 x 40 at 20,10 they
        // measure 100 x 10, 100 x 30, 20 x 40 and 50 x 40.
        band(image.left(), image.top(), image.width(), crop.top() - image.top());
        band(image.left(), crop.bottom(), image.width(), image.bottom() - crop.bottom());
        band(image.left(), crop.top(), crop.left() - image.left(), crop.height());
        band(crop.right(), crop.top(), image.right() - crop.right(), crop.height());
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kYellow, 2, Qt::DashLine));
        painter.drawRect(crop);
        // Shows the size in layer pixels from the record; the width of cropRect would be a screen
        // size that changes with the zoom.
        painter.drawText(crop.topLeft() + QPointF(10.0, 22.0),
                         Localization::interfaceText(QStringLiteral("Crop preview: %1 x %2 px"))
                             .arg(preview.cropWidth)
                             .arg(preview.cropHeight));
    }
    // Replaces the dashed pen of the crop frame, so both corner crosses are solid. They are drawn
    // after the shading to stay bright.
    painter.setPen(QPen(kYellow, 2, Qt::SolidLine));
    drawCross(painter, preview.startCorner, 8.0);
    painter.drawText(preview.startCorner + QPointF(10.0, -10.0),
                     Localization::interfaceText(QStringLiteral("START 0,0")));
    if (preview.hasEndCorner) {
        drawCross(painter, preview.endCorner, 8.0);
        painter.drawText(preview.endCorner + QPointF(-95.0, -10.0),
                         Localization::interfaceText(QStringLiteral("END CORNER")));
    }
    painter.restore();
}

void drawPreciseFitOverlay(QPainter &painter, const PreciseFitOverlay &overlay) {
    // Without a picture the anchor and the angle are left out too.
    if (overlay.image.isNull())
        return;
    painter.save();
    // The inner save confines the opacity, the smoothing and the picture's transform to the image.
    // After its restore the anchor and the text are placed in widget coordinates again.
    painter.save();
    painter.setOpacity(0.48);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The true argument combines the transform with the painter's current one rather than
    // replacing it.
    painter.setWorldTransform(overlay.transform, true);
    painter.drawImage(QPointF(0.0, 0.0), overlay.image);
    painter.restore();
    // Set explicitly, since the restore brings back whatever opacity the caller had.
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 145, 0), 3, Qt::SolidLine));
    painter.drawEllipse(overlay.anchor, 14.0, 14.0);
    drawCross(painter, overlay.anchor, 22.0);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(overlay.anchor + QPointF(26.0, -18.0), formatRotationAngle(overlay.angle));
    painter.restore();
}

void drawDragFeedback(QPainter &painter, const DragFeedback &feedback) {
    if (!feedback.hasLine && !feedback.hasFrame)
        return;
    painter.save();
    if (feedback.hasLine) {
        painter.setPen(QPen(Qt::red, 2, Qt::SolidLine));
        painter.drawLine(feedback.line);
    }
    // Independent of the line: when both are present, the translucent frame is painted over it.
    if (feedback.hasFrame) {
        painter.setPen(QPen(kYellow, 3, Qt::DashLine));
        painter.setBrush(QColor(255, 220, 0, 45));
        painter.drawRect(feedback.frame);
    }
    painter.restore();
}

QString formatRotationAngle(double degrees) {
    if (degrees == 0.0)
        degrees = 0.0; // no "-0.000" for a negative zero
    // Only the plus has to be added, as QString::number() writes the minus itself. Sign and arrow
    // follow the angle before it is rounded to three decimals.
    const QString sign = degrees > 0.0 ? QStringLiteral("+") : QString();
    QString arrow;
    if (degrees > 0.0)
        arrow = QStringLiteral(" ↻");
    else if (degrees < 0.0)
        arrow = QStringLiteral(" ↺");
    // The multi-argument arg() fills all the places in one pass, so inserted text is not searched
    // for place markers.
    return QStringLiteral("%1%2°%3").arg(sign, QString::number(degrees, 'f', 3), arrow);
}
