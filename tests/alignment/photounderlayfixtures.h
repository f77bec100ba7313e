#pragma once

#include "photofitsolver.h"
#include "projectimage.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTransform>

// Layers of one board for the photo-underlay tests: a CAD layer drawn on its own Crop and further Crops that
// may lie under it. Everything lives in memory.
namespace UnderlayFixture {

inline const QString kGroup = QStringLiteral("group_a");

inline QPointF mapProjective(const QTransform &t, const QPointF &p) {
    const double w = t.m13() * p.x() + t.m23() * p.y() + t.m33();
    return QPointF((t.m11() * p.x() + t.m21() * p.y() + t.m31()) / w,
                   (t.m12() * p.x() + t.m22() * p.y() + t.m32()) / w);
}

inline QByteArray pngBytes(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture with a dark background and one bright square of 5 x 5 pixels centred on feature.
inline QImage featureImage(const QSize &size, const QPoint &feature, const QColor &background = QColor(20, 40, 60)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.fillRect(QRect(feature - QPoint(2, 2), QSize(5, 5)), QColor(250, 30, 30));
    painter.end();
    return image;
}

inline ProjectImage cropLayer(const QString &id, const QSize &size, const QString &group = kGroup,
                              const QTransform &synchronization = QTransform(), const QByteArray &bytes = "image") {
    ProjectImage crop;
    crop.setId(id);
    crop.setName(id);
    crop.setLayerKind(QStringLiteral("CROP"));
    crop.setImageWidth(size.width());
    crop.setImageHeight(size.height());
    crop.setImageData(bytes);
    crop.setSynchronizationGroupId(group);
    crop.setSynchronizationTransform(synchronization);
    return crop;
}

inline ProjectImage cadLayer(const QString &id, const QSize &size, const QString &sourceCropId,
                             const QString &group = kGroup, const QTransform &synchronization = QTransform()) {
    ProjectImage cad;
    cad.setId(id);
    cad.setName(id);
    cad.setLayerKind(QStringLiteral("CAD"));
    cad.setImageWidth(size.width());
    cad.setImageHeight(size.height());
    cad.setProcessingSourceLayerId(sourceCropId);
    cad.setSynchronizationGroupId(group);
    cad.setSynchronizationTransform(synchronization);
    return cad;
}

// Pairs through an exact photo-to-CAD mapping at the given photo points.
inline QList<PhotoUnderlay::FitPair> pairsThrough(const QTransform &t, const QList<QPointF> &photoPoints) {
    QList<PhotoUnderlay::FitPair> pairs;
    for (const QPointF &p : photoPoints) {
        const QPointF c = mapProjective(t, p);
        pairs.append(PhotoUnderlay::FitPair{p.x(), p.y(), c.x(), c.y()});
    }
    return pairs;
}

} // namespace UnderlayFixture
