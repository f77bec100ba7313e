#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

class ProjectImage;
class QFontMetricsF;
class QPainter;

// Three small paint layers of the canvas: the cursor readout (a dot or crosshair at the mouse and a box with the
// cursor position), the numbered markers of a running multi-point pick, and the calibration marks stored on a
// photo layer. Each paints from what it is handed and changes nothing.

struct CursorReadout {
    QPointF cursor;    // widget pixels
    QRectF clipRect;   // the layer picture on screen, within the widget
    int guideMode = 1; // 0 nothing, 1 a dot, 2 a crosshair
    bool showCoordinates = true;
    QString text;
    int widgetWidth = 0;
    int widgetHeight = 0;
};

// "X … mm   Y … mm" with three decimals on a calibrated layer, else "X … px   Y … px" with one decimal.
QString cursorReadoutText(const ProjectImage &layer, const QPointF &layerPoint);
// The box of the text: below and right of the cursor, flipped to the cursor's left or above it where it would
// pass the widget's right or bottom edge (4 pixels kept free).
QRectF cursorReadoutBox(const CursorReadout &readout, const QFontMetricsF &metrics);
void paintCursorReadoutBox(QPainter &painter, const CursorReadout &readout);

// Magenta circles with crosses, numbered from 1 in click order, at the given widget points.
void paintPickedPointMarkers(QPainter &painter, const QList<QPointF> &widgetPoints);

// The calibration marks of a photo layer, in widget pixels.
struct CalibrationMarks {
    bool hasWidthLine = false;
    QPointF widthStart;
    QPointF widthEnd;
    QString widthLabel;
    QList<QRectF> viaBoxes;
    QList<QRectF> solderBoxes;
};

// "WIDTH … px", followed by " / … mm" when the layer is calibrated.
QString traceWidthCalibrationLabel(const ProjectImage &layer);
void paintCalibrationMarkItems(QPainter &painter, const CalibrationMarks &marks);
