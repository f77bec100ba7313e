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
    QString objectId; // a footprint pad: the reference designator, ":" and the pin number
    QString linkId;   // a VIA's inter-layer link id; empty for other objects
    QPainterPath path;
};

// The copper of the given layers that are calibrated CAD copper layers, layer by layer in list order and within a
// layer: finished traces, SMD pads, copper areas other than GND planes, VIAs, then the pads of the placed
// components on that layer. A GND plane is no obstacle: its refill cuts an antipad around every passage.
QList<CopperShape> layerCopperGeometry(const QList<ProjectImage> &layers,
                                       const QList<ComponentLibrary::ComponentInstance> *instances);

// Checks every passage of the through VIAs in the change's after state: the hole plus the passage clearance
// must stay clear of the other copper of the passage layer (the link's own contacts never count). One line per
// conflict or unusable passage; at most 30 and then "Показаны первые 30 конфликтов."; empty when all are clear.
// A change with an error yields just that error.
QStringList checkPassageClearance(const QList<ProjectImage> &layers, const ThroughViaChange &change,
                                  const QList<CopperShape> &geometry);

// The same lines as checkPassageClearance(layers, change, layerCopperGeometry(copperLayers, instances)), for an edit
// of a few passages: only the copper whose box can meet a passage's disc is built, in the same order. Where the lines
// reach their limit (whose last line can depend on copper far away), the whole geometry is checked instead.
QStringList checkPassageClearanceNear(const QList<ProjectImage> &layers, const ThroughViaChange &change,
                                      const QList<ProjectImage> &copperLayers,
                                      const QList<ComponentLibrary::ComponentInstance> *instances);

} // namespace ViaStack
