#pragma once

#include <QList>
#include <QString>

class ProjectImage;

// The records that tie the layers of one board into one frame. Every member of a synchronization group stores
// the transform from its own pixels into the pixels of the group's MASTER layer, the MASTER's id and the group
// id. These operations keep those records consistent; they touch only the layers handed in, so they run on the
// open project and on a project copy in a worker alike.
//
// A layer handed in by pointer is read once, at the start, before the list is written: writing a list that is
// still shared with a copy detaches it and moves every record, so such a pointer is never read afterwards.

// The target takes over the source's synchronization: group id, reference layer id, transform, points, point and
// inlier counts, the source's effective millimetres per pixel as its synchronized scale, and the source's
// directional calibration (kept as it was when the validating setter refuses the source's values). Neither the
// calibration segment nor the control point is copied.
void copyLayerSynchronization(ProjectImage &target, const ProjectImage &source);

// Makes the selected layer the MASTER of its group: every member's transform is re-expressed in the selected
// layer's frame and names it as reference. False, with the reason, when nothing is selected, the selected layer
// is not synchronized, its transform is not invertible, or no layer of the list is in its group.
bool checkLayerSynchronization(QList<ProjectImage> &layers, const ProjectImage *selected, QString *error = nullptr);

// Carries the millimetre calibration of one member into every member of its group through the MASTER frame. The
// source is the given layer when it is calibrated, else the first calibrated member in list order. A member whose
// transform cannot be inverted or has no scale keeps its calibration.
void propagateCalibrationInGroup(QList<ProjectImage> &layers, const ProjectImage *layer);
// The same from the layer at this index of the list (nothing for an index outside it).
void propagateCalibrationInGroupAt(QList<ProjectImage> &layers, qsizetype index);

// Whether the two layers of a synchronization swap roles: the first is to stay fixed and the second to be aligned,
// but the second is the one already synchronized (the first is not), or both are in one group and only the second
// is its MASTER.
bool shouldSwapFixedReference(const ProjectImage &first, const ProjectImage &second);

// The layer is the MASTER of its group: synchronized, and its own reference.
bool isSynchronizationMaster(const ProjectImage &layer);
