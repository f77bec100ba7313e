#pragma once

#include "canvaspaintframe.h"

#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

class ProjectImage;
class QPainter;

// The CURSOR LOUPE: a floating panel on a CAD layer that shows the picture under the cursor magnified four times
// (a 60 x 60 pixel square into 240 x 240, nearest neighbour) with a crosshair and the cursor position in layer
// pixels and board millimetres. It draws only from pictures already decoded: the layer picture, or the
// replacement photo shown under the layer.

constexpr double kCursorLoupePanelWidth = 280.0;
constexpr double kCursorLoupePanelHeight = 346.0;
constexpr double kCursorLoupeMargin = 16.0;

// The panel with its top-left corner kept 16 pixels inside the widget.
QRectF cursorLoupePanelRect(const QPointF &wanted, const QRect &widgetRect);
// The panel at its default place: at the top left when the anchor lies right of the widget's centre, else at the
// top right.
QRectF defaultCursorLoupePanelRect(const QPointF &anchor, const QRect &widgetRect);

// Where the canvas shows the panel: nowhere unless the loupe is visible on a CAD layer; at the place the user
// dragged it to; otherwise, while the cursor is over the canvas, at the default place on the right.
struct CursorLoupePlacement {
    bool visible = false;
    bool panelMoved = false;
    QPointF panelPosition; // top-left corner of a dragged panel
};
QRectF canvasLoupePanelRect(const CursorLoupePlacement &placement, bool cadLayer, bool cursorInside,
                            const QRect &widgetRect);

// The source square (layer pixels) of the picture magnified into the target (widget), clipped to the target; a
// picture that is not the layer's own comes with its transform into layer pixels, and only the part of it under
// the source square is drawn.
void drawLoupeMagnifiedPixmap(QPainter &painter, const QRectF &target, const QPixmap &pixmap, const QRectF &source,
                              const QTransform &pixmapToLayer);

// The cross at the cursor and the panel with its magnifier and texts, when the cursor lies on the layer picture.
void drawCursorLoupe(QPainter &painter, const ProjectImage &layer, const QPixmap &pixmap, const QPointF &cursor,
                     const QTransform &view, const QRect &widgetRect, const QRectF &panel,
                     const QTransform &pixmapToLayer);

// What the canvas hands the loupe each paint.
struct CursorLoupeScene {
    const ProjectImage *layer = nullptr;
    bool loupeVisible = false;
    bool overlayLoading = false; // a replacement photo is being decoded
    QRectF panelRect;
    QPixmap layerPixmap;
    QTransform layerPixmapTransform; // into layer pixels: a scale for a picture held reduced
    QPixmap overlayPixmap;           // the replacement photo under the layer, or null
    QTransform overlayTransform;
};

// The loupe pass of the canvas: nothing while a replacement photo loads, without a CAD layer, with the loupe
// hidden or without a panel; the replacement photo when one is shown, else the layer picture.
void paintLoupe(QPainter &painter, const CursorLoupeScene &scene, const CanvasPaintFrame &frame);
