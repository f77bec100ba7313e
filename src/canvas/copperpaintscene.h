#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>

class QPainter;

// What is painted of the copper of one layer, in widget coordinates, by the CAD canvas and the clean PCB view
// alike; paintCopperScene draws it and CopperRasterCache may draw its items from an earlier raster.

// A square vertex handle.
struct CopperPaintHandle {
    QPointF center;
    double halfSize = 4.0;
    bool highlighted = false;
};

// One painted copper region.
struct CopperPaintItem {
    // The region in widget coordinates. When it is empty the region is painted from sourcePath under the scene's
    // source transform, mapped only when it reaches the painted area.
    QPainterPath path;
    // The same region in the caller's own coordinates (layer pixels on the canvas).
    QPainterPath sourcePath;
    // A cheap key of what sourcePath was made from; when both items carry one, two items show the same region when
    // their keys are equal, and their paths are not compared.
    QByteArray sourceKey;
    QColor fillColor;
    QColor outlineColor; // transparent: no outline
    double outlineWidth = 1.5;
    QList<CopperPaintHandle> handles;
    // Fill the path in one call and outline its polygons one by one, skipping those outside the clip.
    bool clippedStroke = false;
    bool dashed = false;
};

struct CopperPaintScene {
    QList<CopperPaintItem> items;
    // The caller's coordinates to the widget, for items painted from their source path.
    QTransform sourceTransform;
    bool hasDraft = false; // the area being drawn
    QPainterPath draftPath;
    QColor draftFill;
    QColor draftOutline;
    bool hasPreview = false; // a pending fill or move
    QPainterPath previewPath;
    QColor previewFill;
    QColor previewOutline;
    QList<CopperPaintHandle> previewHandles;
};

// A copy of the scene that shares no path with the original: what a worker thread may paint while the GUI thread
// goes on using the original (a path caches its bounds in its shared data without a lock).
CopperPaintScene detachedCopperScene(const CopperPaintScene &scene);

// Whether two items show the same region in the same colours and style.
bool sameCopperPaintItem(const CopperPaintItem &a, const CopperPaintItem &b);

// The item's region in widget coordinates.
QPainterPath copperItemWidgetPath(const CopperPaintItem &item, const QTransform &sourceTransform);
// The widget bounds of the item's region (its control points), grown by its outline width and 2 pixels.
QRectF copperItemWidgetBounds(const CopperPaintItem &item, const QTransform &sourceTransform);

// Antialiased: every item (filled, outlined, then its handles), then the draft, then the preview. Items outside
// the painter's clip (or device) are skipped.
void paintCopperScene(QPainter &painter, const CopperPaintScene &scene);
