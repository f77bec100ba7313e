#pragma once

#include "viaprojectionguide.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <optional>

class CADProject;
class ProjectImage;

// One pending MASTER VIA projected onto one layer.
struct PendingMasterViaProjection {
    QString key; // pending MASTER VIA key: MASTER layer id + U+001F + MASTER VIA id
    QString masterLayerId;
    QString masterViaId;
    ViaProjectionGuide guide;   // the MASTER VIA projected onto the layer
    bool linkedOnLayer = false; // a VIA of the layer already carries the MASTER VIA's link id
    double distance = 0.0;      // from a query point to the guide's centre; set by nearestViaProjectionGuide
};

// Every pending MASTER VIA of the target layer's group whose link does not yet reach every copper layer,
// projected onto the target layer, in ascending key order. Empty when the target is not a synchronized copper
// CAD layer; a MASTER VIA that cannot be projected is left out.
QList<PendingMasterViaProjection> viaProjectionGuides(const CADProject &project, const ProjectImage &target,
                                                      const QSet<QString> &pending);

// The projection nearest to a point of the target layer among those not yet linked on it and not from the
// target layer itself, with its distance (millimetres on a calibrated layer, else pixels); of equal distances
// the earlier projection wins. Empty when none qualifies.
std::optional<PendingMasterViaProjection> nearestViaProjectionGuide(const CADProject &project,
                                                                    const ProjectImage &target,
                                                                    const QPointF &layerPixel,
                                                                    const QSet<QString> &pending);
