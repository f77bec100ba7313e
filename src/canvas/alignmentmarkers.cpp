/*
 * Places crosses at a layer's alignment point and near its corners, mapped to widget pixels first
 * and painted in a separate step.
 */
#include "alignmentmarkers.h"

#include "projectimage.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>

QList<AlignmentMarker> buildAlignmentMarkers(const ProjectImage &layer, const QTransform &view) {
    QList<AlignmentMarker> markers;
    if (!layer.hasAlignmentPoint())
        return markers;
    markers.append(AlignmentMarker{view.map(QPointF(layer.alignmentPoint())), 7.0});
    const double w = layer.imageWidth() < 2 ? 1.0 : double(layer.imageWidth());
    const double h = layer.imageHeight() < 2 ? 1.0 : double(layer.imageHeight());
    // The inset is taken per axis: a 1000 by 100 picture gets 50 across and, as 5 is below the
    // minimum, 12 down, so the last point is (950, 88).
    const double mx = std::max(0.05 * w, 12.0);
    const double my = std::max(0.05 * h, 12.0);
    for (const QPointF &point : {QPointF(mx, my), QPointF(w - mx, my), QPointF(mx, h - my), QPointF(w - mx, h - my)})
        markers.append(AlignmentMarker{view.map(point), 5.0});
    return markers;
}

void drawAlignmentMarkers(QPainter &painter, const QList<AlignmentMarker> &markers) {
    painter.save();
    const QColor cyan(0, 245, 255);
    for (const AlignmentMarker &marker : markers) {
        const QPointF c = marker.center;
        // Centres are already in widget pixels, so crosses keep their size at any zoom.
        const double half = marker.halfLength;
        const QLineF cross[] = {QLineF(c.x() - half, c.y(), c.x() + half, c.y()),
                                QLineF(c.x(), c.y() - half, c.x(), c.y() + half)};
        painter.setBrush(Qt::NoBrush);
        // The wide dark stroke goes first and leaves an edge around the cyan one, visible on light
        // pictures.
        painter.setPen(QPen(QColor(5, 10, 14, 220), 4.0));
        painter.drawLines(cross, 2);
        painter.setPen(QPen(cyan, 1.5));
        painter.drawLines(cross, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(cyan);
        painter.drawEllipse(c, 1.8, 1.8);
    }
    painter.restore();
}
