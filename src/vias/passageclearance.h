#pragma once

#include "componentrecords.h"
#include "projectimage.h"
#include "viastackundo.h"

#include <QList>
#include <QPainterPath>
#include <QString>
#include <QStringList>

namespace ViaStack {

// One copper object of one layer, as its outline in layer pixels.
struct CopperShape {
    QString layerId;
    QString objectId;
    QString linkId; // a VIA's inter-layer link id; empty for other objects
    QPainterPath path;
};

// The copper of the given copper layers, layer by layer: traces, SMD pads, copper areas, VIAs, footprint pads.
// This build returns no shapes yet.
QList<CopperShape> layerCopperGeometry(const QList<ProjectImage> &layers,
                                       const QList<ComponentLibrary::ComponentInstance> *instances);

// One line per passage of the change whose hole plus clearance touches other copper; empty when every passage
// is clear. This build finds no conflicts yet.
QStringList checkPassageClearance(const QList<ProjectImage> &layers, const ThroughViaChange &change,
                                  const QList<CopperShape> &geometry);

} // namespace ViaStack
