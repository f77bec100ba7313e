#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>

class ProjectImage;
class QPainter;

// The component frames recognised on a photograph or drawn by hand, coloured by status, with the hovered frame
// emphasised and a details box for the inspected one.
struct DetectedComponentFrame {
    QRectF rectangle; // widget bounding rectangle of the component's box
    QColor color;     // status colour
    bool hovered = false;
    QString label; // value or marking
    bool hasDetails = false;
    QString details;
};

// "Accepted" green, "Recognized" blue (exact spelling), anything else amber.
QColor detectedComponentStatusColor(const QString &status);

// One frame per detected component of the layer, in list order; the indices are -1 for none.
QList<DetectedComponentFrame> buildDetectedComponentFrames(const ProjectImage &layer, const QTransform &view,
                                                           int hoveredIndex, int inspectedIndex);

// The frames in order, each with its label box; a details box sits below its frame, moved inside the widget.
void drawDetectedComponentFrames(QPainter &painter, const QList<DetectedComponentFrame> &frames, int widgetWidth,
                                 int widgetHeight);

// The canvas's pass over the detected components under its performance scope.
void paintDetectedComponents(QPainter &painter, const ProjectImage &layer, const QTransform &view, int hoveredIndex,
                             int inspectedIndex, int widgetWidth, int widgetHeight);
