#pragma once

#include "componentrecords.h"
#include "projectimage.h"
#include "vialink.h"

#include <QByteArray>
#include <QList>
#include <QPainterPath>
#include <QSet>
#include <QString>

// The VIA field places a grid of physical through VIAs inside regions drawn on one synchronized CAD copper layer.
// Every length of the field is in millimetres; field positions (regions, grid origin, candidate centres) are
// millimetres of the active layer (its pixel-to-millimetre frame, Y axis downwards).
namespace ViaField {

// The input of the field planner; copied into the background check.
struct Parameters {
    QString activeLayerId;
    QList<QPainterPath> regions; // 1 to 128
    double originX = 0.0;
    double originY = 0.0;
    double pitchX = 1.0; // at least 0.01
    double pitchY = 1.0;
    double angleDegrees = 0.0; // rotation of the grid about its origin
    double margin = 0.15;      // keep-out from the region border beyond half the largest VIA diameter
    double drill = 0.3;        // finished hole of every field VIA
    double copperClearance = 0.2;
    double holeGap = 0.25; // hole to hole, and around NPTH holes
    bool staggered = false;
    // One entry per copper layer of the field's stack, in stack order; its passage clearance and confirmed net.
    ThroughViaStack stack;
    QSet<QString> excludedCells;     // candidate keys "row:column" that never become candidates
    QSet<QString> permittedContacts; // layer id, "/" and obstacle key
};

// The ordered copper layers of the active layer's synchronization group: TOP, the INNER layers by ascending
// copper index, BOTTOM. Empty on failure, with the reason in error (cleared first). Only activeLayerId is read.
// The pointers point into the given list and are valid while it is unchanged.
QList<const ProjectImage *> validateLayerStack(const QList<ProjectImage> &layers, const Parameters &parameters,
                                               QString *error = nullptr);

// SHA-256 over what a checked field depends on: the copper-rules signature of all layers, every layer's id, lock
// and copper index, the canvas rectangle of each copper layer, the NPTH holes, the Board Outline drawing and
// alignment, and the members of every VIA link. A different value means the project changed since the check.
QByteArray layerStackFingerprint(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                 const QList<ComponentLibrary::ComponentInstance> *instances);

} // namespace ViaField
