/*
 * Makes the coordinate and width texts from a layer, and paints the marks that lie over the
 * canvas: the cursor guide with its text box, numbered points and calibration marks. The painting
 * functions take ready texts and positions rather than a layer, so choosing between millimetres
 * and pixels is done entirely in the text functions. Each of them restores the painter's state.
 */
#include "cursorreadout.h"

#include "canvasscale.h"
#include "phrasepairs.h"
#include "projectimage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

// Without a usable scale the position is given in layer pixels with one decimal, else in
// millimetres with three.
QString cursorReadoutText(const ProjectImage &layer, const QPointF &layerPoint) {
    if (usableMillimetersPerPixel(layer) > 0.0) {
        const QPointF millimeters = layer.mapPixelToMillimeters(layerPoint);
        return Localization::pick("X %1 mm   Y %2 mm", "X %1 мм   Y %2 мм")
            .arg(millimeters.x(), 0, 'f', 3)
            .arg(millimeters.y(), 0, 'f', 3);
    }
    return QStringLiteral("X %1 px   Y %2 px").arg(layerPoint.x(), 0, 'f', 1).arg(layerPoint.y(), 0, 'f', 1);
}

QRectF cursorReadoutBox(const CursorReadout &readout, const QFontMetricsF &metrics) {
    // The additions are the padding, 6 pixels on either side and 4 above and below, which
    // paintCursorReadoutBox takes off again for the text; change both together.
    const double width = metrics.horizontalAdvance(readout.text) + 12.0;
    const double height = metrics.height() + 8.0;
    double x = readout.cursor.x() + 14.0;
    double y = readout.cursor.y() + 14.0;
    // A box that would come within 4 pixels of the edge flips to the other side of the cursor.
    // With cursor x 760, width 100 and a widget 800 wide, 874 exceeds 796, so x becomes 646. Each
    // axis flips by itself.
    if (x + width > readout.widgetWidth - 4)
        x = readout.cursor.x() - width - 14.0;
    if (y + height > readout.widgetHeight - 4)
        y = readout.cursor.y() - height - 14.0;
    return QRectF(x, y, width, height);
}

void paintCursorReadoutBox(QPainter &painter, const CursorReadout &readout) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor guide(0, 220, 255, 210);
    painter.setPen(QPen(guide, 1.0));
    painter.setBrush(guide);
    const QPointF c = readout.cursor;
    // Mode 1 draws a dot and mode 2 draws guide lines; other values draw neither. The coordinate
    // box does not depend on the mode.
    if (readout.guideMode == 1) {
        painter.drawEllipse(c, 3.5, 3.5);
    } else if (readout.guideMode == 2) {
        const QRectF clip = readout.clipRect;
        painter.setClipRect(clip);
        // The four lines stop 5 pixels short of the cursor, leaving the spot under it open.
        painter.drawLine(QPointF(clip.left(), c.y()), QPointF(c.x() - 5.0, c.y()));
        painter.drawLine(QPointF(c.x() + 5.0, c.y()), QPointF(clip.right(), c.y()));
        painter.drawLine(QPointF(c.x(), clip.top()), QPointF(c.x(), c.y() - 5.0));
        painter.drawLine(QPointF(c.x(), c.y() + 5.0), QPointF(c.x(), clip.bottom()));
        // Clipping ends here so that the coordinate box is not cut at the guide's clip rectangle.
        painter.setClipping(false);
    }
    if (readout.showCoordinates) {
        // Measured with the font the text is drawn in, so the box fits it.
        const QRectF box = cursorReadoutBox(readout, QFontMetricsF(painter.font()));
        painter.setPen(QPen(QColor(100, 220, 235), 1.0));
        painter.setBrush(QColor(18, 24, 29, 225));
        painter.drawRoundedRect(box, 3.0, 3.0);
        painter.setPen(QColor(230, 245, 248));
        painter.drawText(box.adjusted(6.0, 4.0, -6.0, -4.0), Qt::AlignLeft | Qt::AlignVCenter, readout.text);
    }
    painter.restore();
}

void paintPickedPointMarkers(QPainter &painter, const QList<QPointF> &widgetPoints) {
    if (widgetPoints.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(255, 0, 210), 2.0));
    painter.setBrush(QColor(255, 0, 210, 70));
    for (int k = 0; k < widgetPoints.size(); ++k) {
        const QPointF p = widgetPoints.at(k);
        painter.drawEllipse(p, 7.0, 7.0);
        painter.drawLine(p - QPointF(10.0, 0.0), p + QPointF(10.0, 0.0));
        painter.drawLine(p - QPointF(0.0, 10.0), p + QPointF(0.0, 10.0));
        // Numbers follow the list order from 1, so reordering the points relabels them.
        painter.drawText(p + QPointF(10.0, -10.0), QString::number(k + 1));
    }
    painter.restore();
}

QString traceWidthCalibrationLabel(const ProjectImage &layer) {
    const double pixels = layer.traceWidthCalibrationPixels();
    QString label = Localization::pick("WIDTH %1 px", "ШИРИНА %1 px").arg(pixels, 0, 'f', 1);
    const double scale = usableMillimetersPerPixel(layer);
    // Millimetres need both the calibrated state and a positive scale: 12 pixels at 0.05 give
    // "WIDTH 12.0 px / 0.600 mm".
    if (layer.isCalibrated() && scale > 0.0)
        label += Localization::pick(" / %1 mm", " / %1 мм").arg(scale * pixels, 0, 'f', 3);
    return label;
}

void paintCalibrationMarkItems(QPainter &painter, const CalibrationMarks &marks) {
    painter.save();
    // Unfilled, so the picture stays visible inside the marks.
    painter.setBrush(Qt::NoBrush);
    if (marks.hasWidthLine) {
        painter.setPen(QPen(QColor(0, 235, 255), 3.0, Qt::SolidLine));
        painter.drawLine(marks.widthStart, marks.widthEnd);
        // The label sits 8 pixels right of and above the middle of the line, clear of the stroke.
        painter.drawText((marks.widthStart + marks.widthEnd) / 2.0 + QPointF(8.0, -8.0), marks.widthLabel);
    }
    painter.setPen(QPen(QColor(255, 190, 0), 2.0, Qt::SolidLine));
    for (const QRectF &box : marks.viaBoxes) {
        painter.drawEllipse(box);
        painter.drawText(box.center() + QPointF(8.0, -8.0), QStringLiteral("VIA"));
    }
    painter.setPen(QPen(QColor(80, 255, 120), 2.0, Qt::SolidLine));
    for (const QRectF &box : marks.solderBoxes) {
        painter.drawRect(box);
        painter.drawText(box.center() + QPointF(8.0, -8.0), QStringLiteral("PAD"));
    }
    painter.restore();
}
