#pragma once

#include <QList>
#include <QPointF>
#include <QTransform>

class ProjectImage;
class QPainter;

// The alignment point of a layer and the four reference points near its corners, as crosses on the canvas.
struct AlignmentMarker {
    QPointF center; // widget pixels
    double halfLength = 5.0;
};

// None without an alignment point; else the point (half-length 7) and the four reference points (half-length 5)
// at 5 % of the picture size, at least 12 pixels, inside each corner.
QList<AlignmentMarker> buildAlignmentMarkers(const ProjectImage &layer, const QTransform &view);
void drawAlignmentMarkers(QPainter &painter, const QList<AlignmentMarker> &markers);
