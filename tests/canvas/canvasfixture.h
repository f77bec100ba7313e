/*
 * Builds small test objects in memory: a PNG of one colour, a CAD layer that carries such a PNG as
 * its image data, and traces, pads and vias to go with it. Each helper fills a fresh object and
 * returns it by value, so tests share no state through them.
 */
#pragma once

#include "cadobjects.h"
#include "projectimage.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

// Small layers for canvas tests: a plain picture and CAD layers with traces, pads and VIAs in layer pixels.
namespace CanvasFixture {

inline QByteArray plainPng(int width, int height, QRgb colour = qRgb(40, 40, 40)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline ProjectImage cadLayer(const QString &id, int width, int height, double millimetersPerPixel) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(QStringLiteral("TOP"));
    layer.setColor(QStringLiteral("#ff0000"));
    layer.setImageData(plainPng(width, height));
    layer.setImageWidth(width);
    layer.setImageHeight(height);
    // A scale of zero or less leaves the layer uncalibrated; otherwise the identity transform goes
    // with it.
    if (millimetersPerPixel > 0.0)
        layer.setDirectionalCalibration(millimetersPerPixel, QTransform());
    return layer;
}

// Points are in pixels but the width is in millimetres: at 0.05 mm per pixel, 0.5 mm spans 10
// pixels.
inline CADTrace trace(const QString &id, const QList<QPoint> &points, double widthMillimeters) {
    CADTrace result;
    result.id = id;
    result.points = points;
    result.width_mm = widthMillimeters;
    return result;
}

inline CADPad pad(const QString &id, const QRect &rect) {
    CADPad result;
    result.id = id;
    result.rect = rect;
    result.shape = QStringLiteral("RECT");
    return result;
}

inline CADVia via(const QString &id, const QPoint &centre, double radius) {
    CADVia result;
    result.id = id;
    result.center = centre;
    result.radius_px = radius;
    return result;
}

} // namespace CanvasFixture
