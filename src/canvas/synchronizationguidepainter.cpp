/*
 * Draws guide markers, given as a centre in layer pixels and a size in millimetres, over the
 * canvas. Each size is turned into layer pixels by the layer's scale, the outline is mapped
 * through the view, and the cross and the text are then placed in view coordinates, so the outline
 * follows the zoom while line widths, cross and text keep their size. Dark strokes go under the
 * coloured ones to keep a marker readable on any picture.
 */
#include "synchronizationguidepainter.h"

#include "canvaspaintframe.h"
#include "phrasepairs.h"
#include "projectimage.h"

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace {

// A cosmetic pen keeps its width in device pixels whatever transform the painter has.
QPen cosmeticPen(const QColor &color, double width) {
    QPen pen(color, width, Qt::SolidLine);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

void drawSynchronizationGuides(QPainter &painter, const QTransform &view, const ProjectImage &layer,
                               const QList<SynchronizationGuideMarker> &markers) {
    // The same guard as every painter that divides by the scale: a near-zero scale is no calibration.
    const double millimetersPerPixel = usableMillimetersPerPixel(layer);
    // Written as a negated comparison so that NaN is turned away as well; the same form guards the
    // marker sizes below.
    if (markers.isEmpty() || !(millimetersPerPixel > 0.0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(13);
    painter.setFont(font);
    for (const SynchronizationGuideMarker &marker : markers) {
        if (marker.layerId.isEmpty() || !std::isfinite(marker.center.x()) || !std::isfinite(marker.center.y()) ||
            !(marker.widthMillimeters > 0.0) || !(marker.heightMillimeters > 0.0))
            continue;
        // With 0.05 mm per pixel, a 5 mm guide becomes 100 layer pixels wide.
        const double width = marker.widthMillimeters / millimetersPerPixel;
        const double height = marker.heightMillimeters / millimetersPerPixel;
        const QRectF rect(marker.center.x() - width / 2.0, marker.center.y() - height / 2.0, width, height);
        const bool rectangle = marker.shape == SynchronizationGuides::Rectangle;
        QPainterPath outline;
        if (rectangle)
            outline.addRect(rect);
        else
            outline.addEllipse(rect);
        // Maps the path instead of setting the view on the painter, which would scale the text and
        // the cross too.
        const QPainterPath mapped = view.map(outline);
        painter.setBrush(Qt::NoBrush);
        // The 6 px dark stroke under the 3 px coloured one leaves a rim of 1.5 px on either side.
        painter.setPen(cosmeticPen(QColor(0, 0, 0, 210), 6.0));
        painter.drawPath(mapped);
        painter.setPen(cosmeticPen(marker.color, 3.0));
        painter.drawPath(mapped);

        const QPointF c = view.map(marker.center);
        // The arms are added after mapping, so they reach 15 units from the centre at any zoom and
        // stay upright in a rotated view.
        const QLineF cross[] = {QLineF(c - QPointF(15.0, 0.0), c + QPointF(15.0, 0.0)),
                                QLineF(c - QPointF(0.0, 15.0), c + QPointF(0.0, 15.0))};
        painter.setPen(QPen(QColor(0, 0, 0, 220), 6.0));
        painter.drawLines(cross, 2);
        painter.setPen(QPen(marker.color, 2.5));
        painter.drawLines(cross, 2);

        const QString size = QString::number(marker.widthMillimeters, 'f', 3);
        // A rectangle of 1.5 by 0.8 mm reads "1.500 x 0.800 mm"; other shapes state their width as
        // the diameter.
        QString text = rectangle ? size + QStringLiteral(" x ") + QString::number(marker.heightMillimeters, 'f', 3) +
                                       Localization::pick(" mm", " мм")
                                 : Localization::pick("D %1 mm", "D %1 мм").arg(size);
        if (!marker.label.isEmpty())
            text = marker.label + QStringLiteral(" | ") + text;
        const QPointF origin = c + QPointF(20.0, -18.0);
        painter.setPen(Qt::black);
        painter.drawText(origin, text);
        painter.setPen(marker.color);
        painter.drawText(origin, text);
    }
    painter.restore();
}
