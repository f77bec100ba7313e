#include "backgroundscene.h"

#include <QColor>
#include <QPainter>

QSize backgroundLayerSize(const BackgroundScene &scene) {
    return scene.layerPictureSize.isEmpty() ? scene.layerPicture.size() : scene.layerPictureSize;
}

namespace {

// Whether an opaque detail hides every pixel the reduced layer picture would paint: the detail covers the whole
// part of the layer on screen (a pixel of margin inside the layer), and the edges the two share are drawn
// without antialiasing, so that each such edge pixel is either the detail's or untouched by both.
bool detailHidesThePicture(const QPainter &painter, const BackgroundScene &scene, const QSize &layerSize) {
    if (scene.layerDetail.isNull() || scene.layerDetailRect.isEmpty() || scene.layerDetail.hasAlphaChannel() ||
        painter.testRenderHint(QPainter::Antialiasing) || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform view = scene.viewTransform;
    if (!view.isAffine() || (view.type() > QTransform::TxScale && !(view.m11() == 0.0 && view.m22() == 0.0)))
        return false;
    bool invertible = false;
    const QTransform inverse = view.inverted(&invertible);
    if (!invertible)
        return false;
    // The part of the layer that can reach a pixel of the frame, a pixel wider on every side.
    const QRectF shown = inverse.mapRect(QRectF(scene.rectangle).adjusted(-1.0, -1.0, 1.0, 1.0));
    const QRectF layer(QPointF(0.0, 0.0), QSizeF(layerSize));
    const QRectF needed = shown.intersected(layer);
    return needed.isEmpty() || scene.layerDetailRect.contains(needed);
}

} // namespace

void paintBackgroundScene(QPainter &painter, const BackgroundScene &scene) {
    if (scene.backgroundMode == 1) {
        painter.fillRect(scene.rectangle, Qt::black);
    } else if (scene.backgroundMode == 2) {
        painter.fillRect(scene.rectangle, QColor(QStringLiteral("#555555")));
    } else if (!scene.backgroundPicture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(scene.rectangle, scene.backgroundPicture);
    } else {
        painter.fillRect(scene.rectangle, QColor(7, 16, 20));
    }

    painter.save();
    painter.setWorldTransform(scene.viewTransform, false);
    if (scene.drawBase && !scene.fitMode) {
        if (!scene.overlayPixmap.isNull()) {
            // The replacement photo takes the place of the layer picture, positioned by its own transform.
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.setWorldTransform(scene.overlayTransform * scene.viewTransform, false);
            painter.drawPixmap(QPointF(0.0, 0.0), scene.overlayPixmap);
            painter.restore();
        } else if (!scene.overlayLoading && !scene.layerPicture.isNull()) {
            const QSize size = backgroundLayerSize(scene);
            if (size == scene.layerPicture.size()) {
                painter.drawPixmap(QPointF(0.0, 0.0), scene.layerPicture);
            } else {
                // Zoomed in, the sharper detail usually covers the whole view: what lies under it is not drawn.
                if (!detailHidesThePicture(painter, scene, size))
                    painter.drawPixmap(QRectF(QPointF(0.0, 0.0), size), scene.layerPicture,
                                       QRectF(scene.layerPicture.rect()));
                if (!scene.layerDetail.isNull() && !scene.layerDetailRect.isEmpty())
                    painter.drawPixmap(scene.layerDetailRect, scene.layerDetail, QRectF(scene.layerDetail.rect()));
            }
        }
    }
    if ((scene.drawBase || scene.cadLayer) && !scene.showingOriginal && !scene.synchronizedOverlay.isNull()) {
        const QRectF target(QPointF(0.0, 0.0), backgroundLayerSize(scene));
        painter.drawImage(target, scene.synchronizedOverlay);
    }
    painter.restore();
    if (scene.grid)
        drawGridLines(painter, *scene.grid);
}

QRectF backgroundContentRect(const BackgroundScene &scene) {
    QRectF layer;
    const QSize size = backgroundLayerSize(scene);
    if (!size.isEmpty())
        layer = QRectF(QPointF(0.0, 0.0), QSizeF(size));
    if (!scene.overlayPixmap.isNull())
        layer |= scene.overlayTransform.mapRect(QRectF(scene.overlayPixmap.rect()));
    QRectF content = layer.isEmpty() ? QRectF() : scene.viewTransform.mapRect(layer);
    if (scene.grid)
        content |= scene.grid->clip;
    return content;
}
