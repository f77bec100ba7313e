#pragma once

#include "synchronizationguidemarker.h"

#include <QList>
#include <QMap>
#include <QString>

class ProjectImage;

// What the canvas shows of the temporary guides on the active layer, and the verdict of their comparison.
struct SynchronizationGuideComparison {
    QList<SynchronizationGuideMarker> markers;
    bool hasVerdict = false; // both guides comparable: same shape, valid, on a calibrated layer
    bool match = false;
    double distanceMillimeters = 0.0;
};

namespace SynchronizationGuides {
inline constexpr double kMatchDistanceMillimeters = 0.05;
inline constexpr double kMatchSizeDifferenceMillimeters = 0.01;
QColor masterColor();
QColor targetColor();
QColor matchColor();
QColor mismatchColor();
} // namespace SynchronizationGuides

// Compares the guide of the group's MASTER, projected into `active`, with the guide placed on `active` itself.
// `layers` are the project's derived layers; `guides` holds at most one guide per layer id. Nothing without a
// synchronized Crop or CAD layer.
SynchronizationGuideComparison compareGuidesOnLayer(const QList<ProjectImage> &layers,
                                                    const QMap<QString, SynchronizationGuide> &guides,
                                                    const ProjectImage *active);
