#pragma once

#include "componentrecords.h"
#include "projectimage.h"
#include "vialink.h"
#include "viastackundo.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

// What the layer editor reads of a checked VIA field. The VIA field planner and its dialog fill it; until they
// exist a plan is only ever made by hand.
namespace ViaField {

// One grid point of the field.
struct Candidate {
    QString key;
    QPointF position; // active-layer millimetres
    QString conflict;
    QString conflictLayerId;
    QString conflictObjectKey;
    bool permissible = false;
};

struct Plan {
    QString activeLayerId;
    ViaStack::ThroughViaChange change; // before: the field layers' VIA lists as checked; after: with the field
    QByteArray fingerprint;            // layerStackFingerprint of the inputs the plan was checked on
    QList<Candidate> candidates;
    QString error;
};

// SHA-256 over what a checked field depends on: the copper-rules signature of all layers, every layer's id, lock
// and copper index, the canvas rectangle of each copper layer, the NPTH holes, the Board Outline drawing and
// alignment, and the members of every VIA link. A different value means the project changed since the check.
QByteArray layerStackFingerprint(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                 const QList<ComponentLibrary::ComponentInstance> *instances);

} // namespace ViaField
