#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QTransform>

class QPainter;

// One trace of the active layer as the canvas draws it, in widget coordinates.
struct TraceRenderItem {
    int traceIndex = -1;
    // The body: a filled calibrated outline (path) or a stroked centre line (polyline, or for a trace of two points
    // the segment `line` when `segment` is set).
    bool filled = false;
    QPainterPath path;
    QPolygonF polyline;
    bool segment = false;
    QLineF line;
    QColor color;
    double width = 1.0; // pen width of the body in widget pixels
    bool selected = false;
    QPolygonF selectionPath; // centre line under the selection halo
    double selectionWidth = 7.0;
    bool hasPreview = false; // the corner-edit preview
    QPolygonF previewPath;
    double previewWidth = 4.0;
    bool showVertices = false; // vertex handles while the vertex tool edits the trace
    QList<QPointF> vertices;
    int activeVertex = -1;
    bool showEnd = false; // marker at the end of an unfinished trace
    QPointF endPoint;
    QColor endColor;
};

// The width in widget pixels of a trace body or draft: width / scale x zoom on a calibrated layer, else 2; at
// most 200 (extreme zoom must not make huge strokes), at least 1.
double traceWidgetWidth(double widthMillimeters, double millimetersPerPixel, double zoom);

// Paints the items in list order, each completely before the next. Runs of plain opaque centre lines of one
// colour are stroked together, a call per pen width: without transparency they cover the same pixels as when
// drawn one by one.
void paintTraceRenderItems(QPainter &painter, const QList<TraceRenderItem> &items);

// Red rings and crosses at trace ends without a connection (layer pixels, mapped by the view).
void paintDanglingTraceEnds(QPainter &painter, const QList<QPoint> &ends, const QTransform &view);
