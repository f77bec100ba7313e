#pragma once

#include "projectimage.h"

#include <QList>

// Stand-ins for the synchronization-group functions of the derived-layer work, with the least behaviour the
// Board Outline creation needs; the work that builds synchronization groups replaces them here.

// Gives the new layer the source's synchronization: group, MASTER layer, transform to the MASTER, point and
// inlier counts, synchronization points, the source's effective millimetres per pixel and its directional
// calibration.
void copyLayerSynchronization(ProjectImage &newLayer, const ProjectImage &source);

// Meant to give every silkscreen, solder-mask and paste CAD layer the transform and calibration of its copper
// layer. Leaves the layers as they are for now: the only caller, the Board Outline creation, adds no such layer.
void synchronizeTechnologicalLayers(QList<ProjectImage> &layers);
