#pragma once

#include "gridrulers.h"

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <optional>

class QPainter;

// Everything the base picture of a canvas frame is made of: the widget background, the layer picture (or the
// replacement photo under a CAD layer) and the overlay of the synchronized layers, under the view transform, and
// the grid over them when nothing is drawn between the two.
struct BackgroundScene {
    QRect rectangle;
    int backgroundMode = 0; // 0 circuit picture, 1 black, 2 gray
    QPixmap backgroundPicture;
    QTransform viewTransform;
    QPixmap layerPicture;
    // The layer's own size in pixels; the layer picture is stretched over it when it is held reduced. An empty
    // size stands for the picture's own.
    QSize layerPictureSize;
    // A sharper picture of part of the layer (layer pixels), drawn over the reduced layer picture.
    QPixmap layerDetail;
    QRectF layerDetailRect;
    QPixmap overlayPixmap;
    QTransform overlayTransform; // overlay pixels to layer pixels
    QImage synchronizedOverlay;
    bool drawBase = true;
    bool overlayLoading = false;
    bool cadLayer = false;
    bool showingOriginal = false;
    bool fitMode = true;
    std::optional<GridLines> grid;
};

// The layer's own size: the given one, else the layer picture's.
QSize backgroundLayerSize(const BackgroundScene &scene);

// The widget bounds of what the scene shows under its view beyond the widget background: the layer picture, the
// replacement photo and the grid. Empty when they show nothing.
QRectF backgroundContentRect(const BackgroundScene &scene);

// Paints the scene directly, without any cache. Leaves smooth pixmap transformation on in mode 0.
void paintBackgroundScene(QPainter &painter, const BackgroundScene &scene);
