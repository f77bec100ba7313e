#pragma once

#include "throughviamodel.h"
#include "viaprojectionguide.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class CADProject;
class ProjectImage;
class ViaAlignmentSession;

// The VIA overlay of the active CAD layer and the stored VIA geometry after a synchronization or calibration.
namespace ViaLinking {

// A marker that the VIA manufacturing preflight pins on one layer.
struct PinnedViaMarker {
    QString layerId;
    ViaProjectionGuide marker;
};

// The markers of VIAs that belong to the active layer but are drawn on other layers of its group, in this order:
// through VIAs passing the layer, waiting MASTER VIAs projected onto it (compact "VIA WAIT"/"VIA OK" markers), the
// pinned marker when it belongs to the layer, and the source VIA of a running alignment that is not driven
// automatically (guide lines, with the target VIA of this layer when it is the session's target layer). Empty
// unless the active layer is a CAD layer.
QList<ViaProjectionGuide> collectViaProjectionMarkers(const CADProject &project, const ProjectImage &activeLayer,
                                                      const QSet<QString> &waitingMasterVias,
                                                      const std::optional<PinnedViaMarker> &pinned,
                                                      const ViaAlignmentSession &session, bool automaticLinkInProgress);

// The compact markers of the through VIAs that pass the layer, one per mark in its order: the first markers
// collectViaProjectionMarkers gives.
QList<ViaProjectionGuide> passageProjectionMarkers(const QList<ViaStack::PassageMark> &marks);

// Brings the board centres (millimetres) and the pixel radii of all VIAs of the derived layers up to date after a
// layer's synchronization or calibration changed: a link takes the board centre of its MASTER VIA, every member
// VIA takes the centre of its link, other VIAs with a board centre recompute it from their own centre, and a VIA
// with a copper diameter gets the radius that diameter has at its layer's scale. Locked layers are updated too:
// their stored millimetres must follow the calibration they are measured with.
void refreshViaGeometryAfterSync(CADProject &project);

} // namespace ViaLinking
