#pragma once

#include "canvaspaintframe.h"
#include "hittesting.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <functional>

class CADLayerEditor;
class QPainter;

// What the next click of a drawing tool would create, painted from the layer editor's values without changing
// them: the rubber band of the trace being drawn with the point it would snap to, the SMD pad at the cursor, and
// the VIA at the cursor with its distances to the nearest VIAs and the row or column guide of a VIA in line.

// The canvas's drawing snap: the point a layer point snaps to and what it snapped to. The preview asks it with no
// trace left out, so that the end of the trace being drawn can be a target too.
using DrawingSnapFunction = std::function<CopperSnapResult(const QPointF &layerPoint)>;

struct TraceDraftPreview {
    bool active = false;
    bool filledOutline = false; // a calibrated outline (directional calibration) instead of a stroked line
    QPainterPath outline;       // widget pixels
    QPolygonF line;             // widget pixels
    QColor color;
    double width = 2.0; // pen width in widget pixels
    bool hasSnapMarker = false;
    bool gridSnap = false;
    QPointF snapPoint; // widget pixels
};

struct SmdPadPreview {
    bool active = false;
    QPainterPath path; // widget pixels
    QColor fill;
    QColor outline;
    QString pinNumber;
    QPointF pinOrigin; // text baseline origin, widget pixels
};

struct ViaToolPreview {
    struct Neighbour {
        QPointF center; // widget pixels
        QColor color;
        QString label;
        QPointF labelOrigin;
    };

    bool active = false;
    QPointF cursor; // widget pixels
    QList<Neighbour> neighbours;
    bool hasGuide = false;
    QPointF guideVia;   // widget pixels
    QPointF guidePoint; // widget pixels
    bool showCursorLine = false;
    QString guideLabel;
    QPointF guideLabelOrigin;
    QPainterPath copper; // widget pixels
    QColor fill;
    QColor outline;
    bool hasDrill = false;
    QPainterPath drill;
};

// The trace tool's preview while a trace is being drawn (tool 1 with a draft point): the route to the cursor at
// the trace width (2 pixels uncalibrated, at most 200), and the snap mark of the cursor when it is over the
// layer picture.
TraceDraftPreview makeTraceDraftPreview(const CADLayerEditor &editor, const CanvasPaintFrame &frame,
                                        const DrawingSnapFunction &snap);
void paintTraceDraftPreview(QPainter &painter, const TraceDraftPreview &preview);

// The SMD pad tools' preview (tools 2 to 5) at the editor's cursor point over the layer picture.
SmdPadPreview makeSmdPadPreview(const CADLayerEditor &editor, const CanvasPaintFrame &frame);
void paintSmdPadPreview(QPainter &painter, const SmdPadPreview &preview);

// The VIA tool's preview (tool 6) on an editable layer with the cursor over the layer picture. The nearest VIAs
// and the axis guide are searched through the editor's spatial index.
ViaToolPreview makeViaToolPreview(const CADLayerEditor &editor, const CanvasPaintFrame &frame);
void paintViaToolPreview(QPainter &painter, const ViaToolPreview &preview);
