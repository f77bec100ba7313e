#include "backgroundscene.h"

#include <QColor>
#include <QPainter>

QSize backgroundLayerSize(const BackgroundScene &scene) {
    return scene.layerPictureSize.isEmpty() ? scene.layerPicture.size() : scene.layerPictureSize;
}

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
}
