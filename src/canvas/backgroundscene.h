#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QTransform>

class QPainter;

// Everything the base picture of a canvas frame is made of: the widget background, the layer picture (or the
// replacement photo under a CAD layer) and the overlay of the synchronized layers, under the view transform.
struct BackgroundScene {
    QRect rectangle;
    int backgroundMode = 0; // 0 circuit picture, 1 black, 2 gray
    QPixmap backgroundPicture;
    QTransform viewTransform;
    QPixmap layerPicture;
    QPixmap overlayPixmap;
    QTransform overlayTransform; // overlay pixels to layer pixels
    QImage synchronizedOverlay;
    bool drawBase = true;
    bool overlayLoading = false;
    bool cadLayer = false;
    bool showingOriginal = false;
    bool fitMode = true;
};

// Paints the scene directly, without any cache. Leaves smooth pixmap transformation on in mode 0.
void paintBackgroundScene(QPainter &painter, const BackgroundScene &scene);
