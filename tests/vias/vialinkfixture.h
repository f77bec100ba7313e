/*
 * Builds small projects for linking tests and offers helpers to place a VIA on a layer and read it
 * back. board() assembles the layers, via() makes a VIA that belongs to no layer yet, and addVia()
 * stores a copy of it. Only the link id is written into a VIA; no link record is added to the
 * project, so a test that needs one must create it.
 */
#pragma once

// A synchronization group "grp" of copper CAD layers TOP (the MASTER), INNER and BOTTOM with identity
// synchronization transforms, 1000 x 800 pixels at a scale given per board, for the VIA linking tests.

#include "cadproject.h"

#include <QBuffer>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

namespace ViaLinkFixture {

// Encodes a plain grey image as PNG in memory. The buffer writes into the byte array and must be
// open before the image is saved.
inline QByteArray picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(30, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline ProjectImage copperLayer(const QString &id, const QString &side, double millimetersPerPixel,
                                bool withPicture = false) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id.toUpper());
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(side);
    layer.setSynchronizationGroupId(QStringLiteral("grp"));
    layer.setSynchronizationReferenceLayerId(QStringLiteral("top"));
    layer.setImageWidth(1000);
    layer.setImageHeight(800);
    layer.setCalibrationPixels(100.0);
    // At 0.02 mm per pixel, 100 pixels span 2.0 mm.
    layer.setCalibrationMillimeters(100.0 * millimetersPerPixel);
    // The picture has the same size as the width and height set above, which are set even without
    // a picture.
    if (withPicture)
        layer.setImageData(picture(1000, 800));
    return layer;
}

// TOP, INNER and BOTTOM (or only TOP and BOTTOM).
inline CADProject board(double millimetersPerPixel = 0.02, bool withInner = true, bool withPictures = false) {
    CADProject project;
    project.layers().append(
        copperLayer(QStringLiteral("top"), QStringLiteral("TOP"), millimetersPerPixel, withPictures));
    if (withInner)
        project.layers().append(
            copperLayer(QStringLiteral("inner"), QStringLiteral("INNER"), millimetersPerPixel, withPictures));
    project.layers().append(
        copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"), millimetersPerPixel, withPictures));
    return project;
}

inline CADVia via(const QString &id, const QPointF &centre, const QString &link = QString()) {
    CADVia v;
    v.id = id;
    v.inter_layer_link_id = link;
    v.center = centre.toPoint();
    v.precise_image_center = centre;
    // Fits the 0.8 mm copper only at the default scale of board(): 20 pixels * 0.02 mm = 0.4 mm.
    v.radius_px = 20.0;
    v.drill_diameter_mm = 0.3;
    v.copper_diameter_mm = 0.8;
    v.status = QStringLiteral("Manual");
    return v;
}

// Changes a copy of the list and sets it back. The layer must exist, as the lookup is not checked.
inline void addVia(CADProject &project, const QString &layerId, const CADVia &v) {
    ProjectImage &layer = *project.findLayer(layerId);
    QList<CADVia> vias = layer.vias();
    vias.append(v);
    layer.setVias(vias);
}

// Gives null for an unknown layer as well as an unknown VIA, and the first match if ids repeat. Do
// not keep the pointer once the layer's VIAs change.
inline const CADVia *findVia(const CADProject &project, const QString &layerId, const QString &viaId) {
    const ProjectImage *layer = project.findLayer(layerId);
    if (!layer)
        return nullptr;
    for (const CADVia &v : layer->vias()) {
        if (v.id == viaId)
            return &v;
    }
    return nullptr;
}

} // namespace ViaLinkFixture
