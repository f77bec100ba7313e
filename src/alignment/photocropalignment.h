#pragma once

#include "projectimage.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QTransform>

// Aligning a new Crop to a CAD layer that is already synchronized makes the Crop usable as a replacement photo
// under that layer, without touching the CAD group itself.

namespace PhotoUnderlay {

// Empty when reference (a synchronized CAD layer) and crop (a new, unsynchronized Crop without a drawing of its
// own) may be aligned; else the reason.
QString chooseCropToAlign(const ProjectImage &reference, const ProjectImage &crop, const QList<ProjectImage> &layers);

// Writes the alignment into crop's synchronization (group and reference of the CAD layer). Nothing is written
// on failure.
bool applyCropAlignment(const ProjectImage &reference, ProjectImage &crop, const QList<ProjectImage> &layers,
                        const QTransform &alignment, const QList<QPoint> &points, int inlierCount,
                        QString *error = nullptr);

// Whether layer is the Crop of a synchronized CAD drawing that it is not (or no longer) aligned with as that
// drawing is.
bool cropBelongsToSynchronizedDrawing(const ProjectImage &layer, const QList<ProjectImage> &layers);

} // namespace PhotoUnderlay
