#pragma once

// A synchronized copper group TOP, INNER 2, INNER 1, BOTTOM (listed in that order) whose layers have different
// pixel grids: TOP is the MASTER at 0.05 mm per pixel; INNER 2 has half-size pixels moved by 250 px; INNER 1 is
// turned by a quarter turn; BOTTOM is mirrored. All four share one group scale of 0.05 mm per MASTER pixel.

#include "projectimage.h"
#include "throughviamodel.h"
#include "vialink.h"

#include <QList>
#include <QString>
#include <QTransform>

namespace fixtures {

inline ProjectImage copperLayer(const QString &id, const QString &side, int index, double millimetersPerPixel,
                                const QTransform &toMaster) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id.toUpper());
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(side);
    layer.setGerberLayerIndex(index);
    layer.setSynchronizationGroupId(QStringLiteral("group"));
    layer.setSynchronizationReferenceLayerId(QStringLiteral("top"));
    layer.setSynchronizationTransform(toMaster);
    layer.setImageWidth(1000);
    layer.setImageHeight(1000);
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(100.0 * millimetersPerPixel);
    return layer;
}

struct ThroughViaBoard {
    QList<ProjectImage> layers;
    QList<ViaLinking::Link> links;

    ThroughViaBoard() {
        layers.append(copperLayer(QStringLiteral("top"), QStringLiteral("TOP"), 0, 0.05, QTransform()));
        layers.append(copperLayer(QStringLiteral("inner2"), QStringLiteral("INNER"), 2, 0.025,
                                  QTransform(0.5, 0, 0, 0.5, 250, 250)));
        layers.append(
            copperLayer(QStringLiteral("inner1"), QStringLiteral("INNER"), 1, 0.05, QTransform(0, 1, -1, 0, 1000, 0)));
        layers.append(
            copperLayer(QStringLiteral("bottom"), QStringLiteral("BOTTOM"), 0, 0.05, QTransform(-1, 0, 0, 1, 1000, 0)));
    }

    ProjectImage &layer(const QString &id) { return *ViaStack::findLayerById(layers, id); }

    // A MASTER point carried to a layer's own pixels.
    QPointF onLayer(const QString &id, const QPointF &masterPixel) {
        return layer(id).synchronizationTransform().inverted().map(masterPixel);
    }
};

} // namespace fixtures
