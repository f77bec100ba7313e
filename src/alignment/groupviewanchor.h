#pragma once

#include <QHash>
#include <QPointF>
#include <QString>

class ProjectImage;

// The view of one synchronization group, kept in the MASTER frame so that every member shows the same board spot.
struct GroupViewAnchor {
    QPointF masterPoint;            // the view centre in the MASTER frame
    double zoomPerMasterUnit = 0.0; // canvas pixels per MASTER unit
    bool valid = false;
};

using GroupViewAnchors = QHash<QString, GroupViewAnchor>; // by synchronization group id

// Keeps the view of `layer` (zoom in canvas pixels per layer pixel, centre in layer pixels) under its group;
// nothing for a layer without a group or with a degenerate transform.
void storeGroupViewAnchor(GroupViewAnchors &anchors, const ProjectImage &layer, double zoom, const QPointF &center);

// The kept view of the layer's group seen through the layer's own transform; false (outputs untouched) without a
// group, a kept view or an invertible transform of some scale.
bool restoreGroupViewAnchor(const GroupViewAnchors &anchors, const ProjectImage &layer, double *zoom, QPointF *center);
