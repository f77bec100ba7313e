#pragma once

#include "objectkind.h"

#include <QLineF>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>

class ObjectSelection;
class ProjectImage;
class QPainter;

// The multi-selection of the active CAD layer in widget coordinates: the rubber band while it is dragged, the
// selected traces, pads, VIAs and copper areas, and the bounds of the whole selection.
struct SelectionOverlay {
    bool rubberBandShown = false;
    bool rubberBandLeftward = false;
    QRectF rubberBand;
    bool hasSelection = false;
    QList<QLineF> traceSegments;
    QList<QRectF> padRects;
    QList<QPair<QPointF, double>> viaCircles; // centre and radius
    QList<QPolygonF> areaPolygons;
    QRectF bounds;
};

// Nothing unless the layer's kind, trimmed and upper-cased, is "CAD".
SelectionOverlay buildSelectionOverlay(const ProjectImage &layer, const ObjectSelection &selection,
                                       const QTransform &view, double zoom);
void paintSelectionOverlay(QPainter &painter, const SelectionOverlay &overlay);

// One annotation label of a selected object: where it is anchored (widget pixels) and its text.
struct ObjectLabel {
    QPointF anchor;
    QString text;
};

// The labels of the selected objects: the single selected object (kind 1 trace, 2 pad, 3 VIA, 4 copper area)
// while the multi-selection is empty, else every object of the multi-selection; objects without a text give none.
QList<ObjectLabel> buildObjectLabels(const ProjectImage &layer, const ObjectSelection &selection,
                                     std::optional<ObjectKind> selectedKind, int selectedIndex, const QTransform &view);
// A small dark box with the text above the anchor; nothing when the anchor lies more than 20 px outside the
// widget rectangle. Uses the painter's font.
void paintObjectLabel(QPainter &painter, const ObjectLabel &label, const QRect &widgetRect);
