#pragma once

#include <QList>
#include <QString>

class ProjectImage;

// A Crop and the CAD layers drawn over it show one picture: a CAD layer has the Crop's size and its pixels are the
// Crop's pixels. Outside a synchronization group nothing else ties their millimetres together, so they share one
// calibration: calibrating any of them calibrates all of them, and a later CAD layer starts with it. Layers that
// belong to a synchronization group are left to the group, which carries the calibration between its members.
//
// Like the group operations, these touch only the layers handed in, so they run on the open project and on a copy.

// The target takes over the source's calibration as it is stored: the calibration line (start, end, pixels and
// millimetres), the directional calibration and the synchronized scale, so that both give the same millimetres for
// every pixel. The control point and the synchronization are not copied.
void copyLayerCalibration(ProjectImage &target, const ProjectImage &source);

// The id of the Crop whose calibration the layer shares: a Crop's own id, a CAD layer's processing source; empty
// for any other layer and for a layer in a synchronization group.
QString calibrationCropId(const ProjectImage &layer);

// Copies the calibration of the layer at this index to every other layer that shares it (same Crop, same pixel
// size, no synchronization group). Returns the ids of the layers changed, in list order; none when the layer is
// synchronized, belongs to no Crop, or the index is outside the list.
QStringList shareCropCalibration(QList<ProjectImage> &layers, qsizetype index);

// The layer whose calibration a CAD layer made over the Crop at this index starts with: the Crop when it has a
// scale, else the first CAD layer over it that shares its calibration and has one (a project calibrated before
// the Crop took part); null when none has a scale or the Crop is in a synchronization group.
const ProjectImage *sharedCropCalibration(const QList<ProjectImage> &layers, qsizetype cropIndex);
