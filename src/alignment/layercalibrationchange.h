#pragma once

#include "componentrecords.h"

#include <QList>
#include <QString>

class ProjectImage;

// A new calibration of one layer reaches every layer that shares its millimetres: the members of its
// synchronization group, or outside a group the Crop and the CAD layers drawn over it, and the technological layers
// that follow them. Like the group operations, these touch only the layers handed in, so they run on the open
// project and, to see what a calibration would change before it is made, on a copy.

// Carries the calibration the layer with this id now has to every layer that shares it.
void propagateLayerCalibration(QList<ProjectImage> &layers, const QString &layerId);

// One layer whose scale differs between two states of the layer list: millimetres per pixel along its own X and Y
// axes before and after, and how many drawn objects it holds (traces, pads, VIAs, copper areas, NPTH holes and
// placed components).
struct LayerScaleChange {
    QString layerId;
    QString layerName;
    double beforeX = 0.0;
    double beforeY = 0.0;
    double afterX = 0.0;
    double afterY = 0.0;
    int objectCount = 0;

    // How far X and Y disagree after the change: max / min - 1 (0 when either is not positive).
    double afterDisagreement() const;
};

// The layers, in the order of `after`, whose scale along X or Y changed (relative difference above 1e-9); the
// layers are matched by id.
QList<LayerScaleChange> layerScaleChanges(const QList<ProjectImage> &before, const QList<ProjectImage> &after,
                                          const QList<ComponentLibrary::ComponentInstance> &components);
