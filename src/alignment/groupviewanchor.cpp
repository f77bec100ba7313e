/*
 * Remembers where a group is being looked at, so that switching between its members keeps the view
 * on the same spot. Storing converts a layer's centre and zoom into MASTER units, and restoring
 * converts them back through the transform of whichever member is shown. A later store for the
 * same group replaces the earlier one.
 */
#include "groupviewanchor.h"

#include "projectimage.h"

#include <QLineF>
#include <QTransform>

namespace {

constexpr double kLeastScale = 1e-6;

// Length of the mapped unit step along X; subtracting the two mapped points cancels the
// translation.
double transformScale(const QTransform &transform) {
    return QLineF(transform.map(QPointF(0, 0)), transform.map(QPointF(1, 0))).length();
}

} // namespace

void storeGroupViewAnchor(GroupViewAnchors &anchors, const ProjectImage &layer, double zoom, const QPointF &center) {
    const QString group = layer.synchronizationGroupId();
    if (group.isEmpty())
        return;
    const QTransform transform = layer.synchronizationTransform();
    const double scale = transformScale(transform);
    // Written as a negated comparison so that a NaN scale is refused as well, before it becomes a
    // divisor.
    if (!(scale > kLeastScale))
        return;
    // Zoom 3 on a layer of scale 2 is kept as 1.5 per MASTER unit; a member of scale 0.5 then gets
    // zoom 0.75, which shows the board at the same size.
    anchors.insert(group, GroupViewAnchor{transform.map(center), zoom / scale, true});
}

bool restoreGroupViewAnchor(const GroupViewAnchors &anchors, const ProjectImage &layer, double *zoom, QPointF *center) {
    if (!zoom || !center)
        return false;
    const QString group = layer.synchronizationGroupId();
    if (group.isEmpty())
        return false;
    const auto anchor = anchors.constFind(group);
    if (anchor == anchors.cend() || !anchor->valid)
        return false;
    const QTransform transform = layer.synchronizationTransform();
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    const double scale = transformScale(transform);
    if (!invertible || !(scale > kLeastScale))
        return false;
    *zoom = anchor->zoomPerMasterUnit * scale;
    *center = inverse.map(anchor->masterPoint);
    return true;
}
