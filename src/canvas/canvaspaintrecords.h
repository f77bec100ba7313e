#pragma once

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

class QPainter;

// The small layers of a canvas frame that belong to no painter of their own: plain records in widget
// coordinates, each drawn by a free function that saves and restores the painter.

// The layer's calibration line and its length.
struct CalibrationMarker {
    QPointF start;
    QPointF end;
    double millimeters = 0.0;
};

// The Crop being picked: the START corner, and once the END corner is set the shaded outside and the size.
struct CropPreview {
    bool hasEndCorner = false;
    QRectF imageRect;  // the layer picture on screen
    QRectF cropRect;   // the crop on screen
    int cropWidth = 0; // layer pixels, both corner pixels included
    int cropHeight = 0;
    QPointF startCorner;
    QPointF endCorner;
};

// The precise fit preview: its picture under its transform to the widget, the anchor and the angle.
struct PreciseFitOverlay {
    QImage image;
    QTransform transform; // overlay pixels to widget pixels
    QPointF anchor;
    double angle = 0.0; // degrees
};

// A calibration line or a component frame being dragged.
struct DragFeedback {
    bool hasLine = false;
    QLineF line;
    bool hasFrame = false;
    QRectF frame; // normalised
};

void drawCalibrationMarker(QPainter &painter, const CalibrationMarker &marker);
void drawOriginMarker(QPainter &painter, const QPointF &origin);
void drawCropPreview(QPainter &painter, const CropPreview &preview);
void drawPreciseFitOverlay(QPainter &painter, const PreciseFitOverlay &overlay);
void drawDragFeedback(QPainter &painter, const DragFeedback &feedback);

// "+1.500° ↻", "-1.500° ↺", "0.000°".
QString formatRotationAngle(double degrees);
