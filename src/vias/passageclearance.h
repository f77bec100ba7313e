#pragma once

#include "componentrecords.h"
#include "projectimage.h"
#include "viastackundo.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>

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

// The boxes the near check kept, per passage layer id. Each layer's entry holds the trace and the VIA list its boxes
// were made from: a list that is still held is unchanged, so the same data at the same length is the same list.
// When the layer holds another list, a record at the same place made from the same values keeps its box (a trace's
// point lists are shared with the kept copy's); under another calibration every box is made again.
// Kept by one caller on one thread (the layer editor); it keeps one older trace and VIA list of each passage layer
// alive until that layer is checked again.
struct PassageBoxes {
    // How the check takes one object: left out (a trace that is unfinished or has no segment), built when its box
    // meets a disc, or built whatever its box (its box is not known beforehand).
    enum class Test : quint8 { Skip, Box, Build };
    struct ObjectBox {
        QRectF box;
        Test test = Test::Build;
    };
    struct Layer {
        QList<CADTrace> traces;
        QList<CADVia> vias;
        std::array<double, 9> calibration{};
        double millimetersPerPixel = 0.0;
        QList<ObjectBox> traceBoxes;
        QList<ObjectBox> viaBoxes;
    };
    QHash<QString, Layer> layers;
};

// The shapes of layerCopperGeometry(copperLayers, instances) whose box can meet the disc of a passage of the change's
// after state on their layer, in the same order (`boxes` as for checkPassageClearanceNear). For the change, or a change
// of any of its links alone, checkPassageClearance gives the same lines with these shapes as with the whole geometry
// while the lines stay below their limit (passageLinesBelowLimit).
QList<CopperShape> passageCopperGeometry(const QList<ProjectImage> &layers, const ThroughViaChange &change,
                                         const QList<ProjectImage> &copperLayers,
                                         const QList<ComponentLibrary::ComponentInstance> *instances,
                                         PassageBoxes *boxes = nullptr);
// Whether lines of checkPassageClearance stayed below their limit: where they reach it, the last line can depend on
// copper far from every passage.
bool passageLinesBelowLimit(const QStringList &lines);

// The same lines as checkPassageClearance(layers, change, layerCopperGeometry(copperLayers, instances)), for an edit
// of a few passages: only the copper whose box can meet a passage's disc is built, in the same order. Where the lines
// reach their limit (whose last line can depend on copper far away), the whole geometry is checked instead.
//
// With `boxes`, the boxes of each passage layer's traces and VIAs that the check tests against its discs are kept
// there and used again by the next check of a layer that still holds the same lists under the same calibration.
QStringList checkPassageClearanceNear(const QList<ProjectImage> &layers, const ThroughViaChange &change,
                                      const QList<ProjectImage> &copperLayers,
                                      const QList<ComponentLibrary::ComponentInstance> *instances,
                                      PassageBoxes *boxes = nullptr);

} // namespace ViaStack
