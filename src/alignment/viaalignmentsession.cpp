/*
 * Lines up a VIA on one synchronized CAD layer with its partner on another and joins them through
 * a common link id and board centre. The session moves from start to selectTarget, snap and
 * accept, with m_state guarding the order; a successful accept returns it to Idle. It holds layer
 * and VIA ids rather than pointers and looks the VIAs up again at each step, because the project
 * may change in between. Snap and accept write straight into the project, so undoing them depends
 * on the VIA copies and the link list that the session keeps.
 */
#include "viaalignmentsession.h"

#include "boardcoordinatesystem.h"
#include "cadproject.h"
#include "objectidentity.h"
#include "pointhelpers.h"
#include "vialinks.h"
#include "viaprojectionguide.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

// Returns false so that a caller can report and leave in one statement; a null error pointer just
// drops the message.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// Literals are decoded as UTF-8, which the Cyrillic message in start needs.
bool fail(QString *error, const char *message) {
    return fail(error, QString::fromUtf8(message));
}

// Clears text left by an earlier failure, so a reused error string does not outlive a success.
bool succeed(QString *error) {
    if (error)
        error->clear();
    return true;
}

bool isFinitePositive(double value) {
    return std::isfinite(value) && value > 0.0;
}

// Prefers the sub-pixel centre; the integer centre is the fallback and may be up to half a pixel
// off on each axis after rounding.
QPointF viaPoint(const CADVia &via) {
    return via.precise_image_center.value_or(QPointF(via.center));
}

int indexOfVia(const QList<CADVia> &vias, const QString &viaId) {
    for (int i = 0; i < vias.size(); ++i) {
        if (vias.at(i).id == viaId)
            return i;
    }
    return -1;
}

QString layerDisplayName(const ProjectImage &layer) {
    return layer.name().isEmpty() ? layer.id() : layer.name();
}

// Millimetres from the source layer's control point in the MASTER frame for a point already in that frame.
std::optional<QPointF> offsetInMasterFrame(const ProjectImage &reference, const QPointF &synchronizedPoint) {
    // The calibration is per layer pixel, while the offset is in MASTER frame pixels, so it is
    // divided by the layer's scale. At scale 2 and 0.01 mm per pixel, 100 frame pixels are 50
    // layer pixels, or 0.5 mm.
    const double scale = transformScale(reference.synchronizationTransform());
    const double millimetersPerPixel = reference.millimetersPerPixel();
    // A zero or non-finite scale would make the division meaningless, so the result is empty and
    // callers must handle that.
    if (!isFinitePositive(scale) || !isFinitePositive(millimetersPerPixel))
        return std::nullopt;
    // Without a control point, offsets are measured from the layer's pixel (0,0).
    const QPointF anchor = reference.hasControlPoint() ? QPointF(reference.controlPoint()) : QPointF(0.0, 0.0);
    // The anchor goes through the same transform as the layer's pixels, so both points are in one
    // frame before they are subtracted.
    const QPointF delta = synchronizedPoint - reference.synchronizationTransform().map(anchor);
    return reference.synchronizedDirectionalCalibration().map(delta) * (millimetersPerPixel / scale);
}

} // namespace

// A null layer in the result means that either the layer or the VIA was not found. The index
// refers to the current VIA list and goes stale once VIAs are added or removed.
ViaOnLayer findViaOnLayer(const CADProject &project, const QString &layerId, const QString &viaId) {
    const ProjectImage *layer = project.findLayer(layerId);
    if (!layer)
        return {};
    const int index = indexOfVia(layer->vias(), viaId);
    return index < 0 ? ViaOnLayer{} : ViaOnLayer{layer, index};
}

// The writable counterpart of findViaOnLayer. Callers copy the VIA list, change the entry at the
// index and hand the list back through setVias.
ViaOnLayerForEdit findViaOnLayerForEdit(CADProject &project, const QString &layerId, const QString &viaId) {
    ProjectImage *layer = project.findLayer(layerId);
    if (!layer)
        return {};
    const int index = indexOfVia(layer->vias(), viaId);
    return index < 0 ? ViaOnLayerForEdit{} : ViaOnLayerForEdit{layer, index};
}

// Both ids must match, so a link with the same id in another synchronization group is not taken.
// The link is returned by value; changing it does not change the project.
std::optional<ViaLinking::Link> findViaLink(const CADProject &project, const QString &synchronizationGroupId,
                                            const QString &linkId) {
    for (const ViaLinking::Link &link : project.viaLinks()) {
        if (link.synchronization_group_id == synchronizationGroupId && link.id == linkId)
            return link;
    }
    return std::nullopt;
}

// A layer counts as MASTER when its synchronization reference names the layer itself or the layer
// it was processed from. An empty reference is never MASTER, which also keeps two empty ids from
// matching.
bool isMasterLayer(const ProjectImage &layer) {
    const QString reference = layer.synchronizationReferenceLayerId().trimmed();
    return !reference.isEmpty() && (reference == layer.id() || reference == layer.processingSourceLayerId());
}

// Takes a pixel of the layer itself and brings it into the MASTER frame first. Empty when the
// layer has no usable scale or calibration.
std::optional<QPointF> viaBoardCenterMillimeters(const ProjectImage &layer, const QPointF &layerPixel) {
    return offsetInMasterFrame(layer, layer.synchronizationTransform().map(layerPixel));
}

// Forgets the session without touching the project. The kept copies are lost here, so anything to
// be undone must be restored before this call.
void ViaAlignmentSession::reset() {
    m_state = Idle;
    m_sourceLayerId.clear();
    m_sourceViaId.clear();
    m_targetLayerId.clear();
    m_targetViaId.clear();
    m_synchronizationGroupId.clear();
    m_linkId.clear();
    m_masterCenterMillimeters.reset();
    m_capturedTargetVia = CADVia();
    m_hasCapturedTargetVia = false;
    m_movedVias.clear();
    m_linksAtStart.clear();
}

// Puts the selected target back as it was when chosen. The captured flag is cleared even if the
// VIA has since disappeared, so a second call does nothing; state and target ids stay for the
// caller to settle.
void ViaAlignmentSession::restoreTargetVia(CADProject &project) {
    if (!m_hasCapturedTargetVia)
        return;
    const ViaOnLayerForEdit target = findViaOnLayerForEdit(project, m_targetLayerId, m_targetViaId);
    if (target.layer) {
        QList<CADVia> vias = target.layer->vias();
        vias[target.index] = m_capturedTargetVia;
        target.layer->setVias(vias);
    }
    m_hasCapturedTargetVia = false;
}

// The first copy wins. If accept runs again after a failure, the VIA in the project is already
// relabelled, and storing it would overwrite the real original.
void ViaAlignmentSession::rememberOriginalVia(const QString &layerId, const CADVia &via) {
    for (const MovedVia &moved : std::as_const(m_movedVias)) {
        if (moved.layerId == layerId && moved.viaId == via.id)
            return;
    }
    m_movedVias.append(MovedVia{layerId, via.id, via});
}

// Undoes an unfinished session first, then rebuilds the link index so that the lookups below see
// current links. A failure leaves the session Idle.
bool ViaAlignmentSession::start(CADProject &project, const QString &layerId, const QString &viaId, QString *error) {
    restoreMovedVias(project);
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
    // Taken after the rebuild, because this is the list restoreMovedVias writes back.
    m_linksAtStart = project.viaLinks();

    const ViaOnLayer chosen = findViaOnLayer(project, layerId, viaId);
    if (!chosen.layer) {
        reset();
        return fail(error, "Select an existing VIA on a CAD layer.");
    }
    if (chosen.layer->layerKind() != QLatin1String("CAD") || !chosen.layer->hasSynchronizationGroup()) {
        reset();
        return fail(error, "Exact VIA alignment requires a synchronized CAD layer.");
    }

    ViaOnLayer starting = chosen;
    QString linkId;
    std::optional<QPointF> masterCenter;
    // An id that matches no link in the index is treated as no link, so the VIA then has to be on
    // the MASTER layer.
    const QString chosenLink = chosen.layer->vias().at(chosen.index).inter_layer_link_id.trimmed();
    if (!chosenLink.isEmpty()) {
        if (const auto link = findViaLink(project, chosen.layer->synchronizationGroupId(), chosenLink)) {
            // A link with a through stack is refused, as its VIA already has one common centre.
            if (link->through_stack.has_value()) {
                reset();
                return fail(error, "Сквозная VIA уже имеет общий центр. Используйте Move для всей VIA или установку "
                                   "контакта на INNER.");
            }
            linkId = link->id;
            masterCenter = link->board_center_mm;
            // Whichever member was picked, the link's master VIA becomes the source. If that VIA
            // cannot be found, the picked one stays the source.
            const ViaOnLayer master = findViaOnLayer(project, link->master_layer_id, link->master_via_id);
            if (master.layer)
                starting = master;
        }
    }
    if (linkId.isEmpty() && !isMasterLayer(*starting.layer)) {
        reset();
        return fail(error, "For a new VIA link, select the source VIA on the MASTER layer.");
    }
    const CADVia &startingVia = starting.layer->vias().at(starting.index);
    // The centre comes from the link if it has one, then from the VIA's stored value, and is
    // computed from pixels only as a last resort. Keeping this order stops an established centre
    // from drifting through recalculation.
    if (!masterCenter.has_value()) {
        masterCenter = startingVia.board_center_mm.has_value()
                           ? startingVia.board_center_mm
                           : viaBoardCenterMillimeters(*starting.layer, viaPoint(startingVia));
        if (!masterCenter.has_value()) {
            reset();
            return fail(error, "The MASTER layer must have a valid physical calibration.");
        }
    }

    m_sourceLayerId = starting.layer->id();
    m_sourceViaId = startingVia.id;
    m_synchronizationGroupId = starting.layer->synchronizationGroupId();
    m_linkId = linkId;
    m_masterCenterMillimeters = masterCenter;
    m_state = SourceChosen;
    return succeed(error);
}

// Allowed in any state but Idle, so the target can be changed even after a snap. The checks come
// before the first write, and a refused choice leaves the previous target and its position as they
// were.
bool ViaAlignmentSession::selectTarget(CADProject &project, const QString &layerId, const QString &viaId,
                                       QString *error) {
    if (m_state == Idle)
        return fail(error, "Start exact VIA alignment first.");
    if (layerId == m_sourceLayerId)
        return fail(error, "Switch to another synchronized CAD layer and select its VIA.");
    const ViaOnLayerForEdit target = findViaOnLayerForEdit(project, layerId, viaId);
    const ViaOnLayer source = findViaOnLayer(project, m_sourceLayerId, m_sourceViaId);
    if (!target.layer || !source.layer)
        return fail(error, "The source or target VIA no longer exists.");
    if (target.layer->layerKind() != QLatin1String("CAD") || !target.layer->hasSynchronizationGroup() ||
        target.layer->synchronizationGroupId() != m_synchronizationGroupId)
        return fail(error, "The target VIA must be on another CAD layer in the same synchronization group.");
    if (target.layer->isLocked())
        return fail(error, "Unlock the target CAD layer first.");
    const QString targetLink = target.layer->vias().at(target.index).inter_layer_link_id.trimmed();
    // A target with no link, or already in this session's link, is accepted; one from another link
    // would otherwise be pulled out of it.
    if (!targetLink.isEmpty() && targetLink != m_linkId)
        return fail(error, "Cross-link warning: the selected target VIA belongs to another VIA link.");
    if (!m_linkId.isEmpty()) {
        if (const auto link = findViaLink(project, m_synchronizationGroupId, m_linkId)) {
            // A link may hold one VIA per layer here. Choosing the member already listed for this
            // layer is fine, a different one is not.
            for (const ViaLinking::Member &member : link->members) {
                if (member.layer_id == layerId && member.via_id != viaId)
                    return fail(error, "Cross-link warning: this layer already contains a different VIA for the "
                                       "physical link.");
            }
        }
    }

    // The previous target goes back before the new one is captured. If the same VIA is chosen
    // again after a snap, the copy then holds its original position, not the snapped one; hence
    // the second lookup.
    restoreTargetVia(project);
    const ViaOnLayerForEdit again = findViaOnLayerForEdit(project, layerId, viaId);
    if (!again.layer)
        return fail(error, "The selected target VIA no longer exists.");
    m_targetLayerId = layerId;
    m_targetViaId = viaId;
    m_capturedTargetVia = again.layer->vias().at(again.index);
    m_hasCapturedTargetVia = true;
    m_state = TargetChosen;
    return succeed(error);
}

// Writes the source's projected position and hole size into the target and moves on to Snapped. It
// can be repeated, since the captured original is not replaced. No link id is assigned yet; accept
// does that.
bool ViaAlignmentSession::snap(CADProject &project, SnapResult *result, QString *error) {
    if (!hasTarget())
        return fail(error, "Select the target VIA on another synchronized CAD layer.");
    const ViaOnLayerForEdit source = findViaOnLayerForEdit(project, m_sourceLayerId, m_sourceViaId);
    const ViaOnLayerForEdit target = findViaOnLayerForEdit(project, m_targetLayerId, m_targetViaId);
    if (!source.layer || !target.layer)
        return fail(error, "The source or target VIA no longer exists.");
    if (target.layer->isLocked())
        return fail(error, "Unlock the target CAD layer first.");
    ViaProjectionGuide projection;
    // The projection runs before any change, so a failure leaves the target as it was. The error
    // pointer is passed on instead of setting a message here.
    if (!projectViaToLayer(*source.layer, source.index, *target.layer, &projection, error))
        return false;
    // Must be measured before the target is overwritten, as it reports how far the VIA was off.
    const double offsetBefore = targetOffsetMillimeters(project);

    const CADVia sourceVia = source.layer->vias().at(source.index);
    const double sourceScale = source.layer->millimetersPerPixel();
    const double targetScale = target.layer->millimetersPerPixel();
    QList<CADVia> vias = target.layer->vias();
    CADVia &via = vias[target.index];
    via.precise_image_center = projection.center;
    // Both centres are set together, so code that reads the integer one sees the same place to the
    // nearest pixel.
    via.center = roundPointClamped(projection.center);
    via.board_center_mm = m_masterCenterMillimeters;
    bool enlarged = false;
    const double drill = sourceVia.drill_diameter_mm;
    // Without a usable drill size on the source, the target keeps its own drill, copper diameter
    // and radius.
    if (isFinitePositive(drill)) {
        via.drill_diameter_mm = drill;
        // When the source has no usable copper diameter, its drawn size is converted instead: a 10
        // px radius at 0.02 mm per pixel gives 0.4 mm.
        via.copper_diameter_mm =
            sourceVia.copper_diameter_mm.has_value() && isFinitePositive(*sourceVia.copper_diameter_mm)
                ? *sourceVia.copper_diameter_mm
                : 2.0 * sourceVia.radius_px * sourceScale;
        // The drawn copper must stay wider than the hole: by 0.05 mm, or by one pixel where a pixel is larger.
        if (targetScale > 0.0 && 2.0 * via.radius_px * targetScale <= drill) {
            // With a 0.3 mm drill, 0.02 mm per pixel and a 5 px radius, the copper is 0.2 mm wide
            // and too small; the radius becomes 0.35 / 0.04 = 8.75 px, or 0.35 mm across. At 0.1
            // mm per pixel the margin is one pixel, giving 2 px and 0.4 mm.
            via.radius_px = (std::max(targetScale, 0.05) + drill) / (2.0 * targetScale);
            enlarged = true;
        }
    }
    target.layer->setVias(vias);
    m_state = Snapped;
    if (result)
        *result = SnapResult{offsetBefore, enlarged};
    return succeed(error);
}

// Requires a snap, then gives the source, the target and the link's other members the same id,
// board centre and drill. It works in two passes, a check for locked layers and then the writes,
// so a locked layer cannot leave the link half updated.
bool ViaAlignmentSession::accept(CADProject &project, QString *error) {
    if (m_state != Snapped)
        return fail(error, "Use Snap before accepting the VIA alignment.");
    const ViaOnLayerForEdit source = findViaOnLayerForEdit(project, m_sourceLayerId, m_sourceViaId);
    const ViaOnLayerForEdit target = findViaOnLayerForEdit(project, m_targetLayerId, m_targetViaId);
    if (!source.layer || !target.layer || !m_masterCenterMillimeters.has_value())
        return fail(error, "The VIA alignment session is incomplete.");
    // A new link gets a fresh id, held locally until the lock check has passed; a refusal
    // therefore leaves m_linkId empty and the session can be retried.
    const QString linkId = m_linkId.isEmpty() ? QStringLiteral("via_link_") + makeUuidText() : m_linkId;
    const double drill = source.layer->vias().at(source.index).drill_diameter_mm;

    // Matching by link id brings in members on further layers, not just the two VIAs of this
    // session.
    auto takesPart = [&](const ProjectImage &layer, const CADVia &via) {
        return (layer.id() == m_sourceLayerId && via.id == m_sourceViaId) ||
               (layer.id() == m_targetLayerId && via.id == m_targetViaId) || via.inter_layer_link_id == linkId;
    };
    // Takes a copy, so the lock check can ask what would change without changing it.
    auto relabelled = [&](CADVia via) {
        via.inter_layer_link_id = linkId;
        via.board_center_mm = m_masterCenterMillimeters;
        if (isFinitePositive(drill))
            via.drill_diameter_mm = drill;
        return via;
    };
    auto isGroupLayer = [&](const ProjectImage &layer) {
        return layer.layerKind() == QLatin1String("CAD") && layer.synchronizationGroupId() == m_synchronizationGroupId;
    };

    // A locked layer keeps its VIAs: refuse before anything changes.
    for (const ProjectImage &layer : std::as_const(project.layers())) {
        if (!isGroupLayer(layer) || !layer.isLocked())
            continue;
        for (const CADVia &via : layer.vias()) {
            // A locked layer is no obstacle when its VIA already has the final values, because
            // relabelling it would change nothing.
            if (takesPart(layer, via) && !(relabelled(via) == via))
                return fail(error, QStringLiteral("The linked CAD layer \"%1\" is locked. Unlock it before accepting "
                                                  "the VIA alignment.")
                                       .arg(layerDisplayName(layer)));
        }
    }

    m_linkId = linkId;
    for (ProjectImage &layer : project.layers()) {
        if (!isGroupLayer(layer))
            continue;
        QList<CADVia> vias = layer.vias();
        bool changed = false;
        for (CADVia &via : vias) {
            if (!takesPart(layer, via))
                continue;
            const bool isTarget = layer.id() == m_targetLayerId && via.id == m_targetViaId;
            // By now the target holds its snapped position, so the copy captured on selection is
            // remembered instead. Other VIAs have not been changed yet and are remembered as they
            // stand.
            rememberOriginalVia(layer.id(), isTarget && m_hasCapturedTargetVia ? m_capturedTargetVia : via);
            via = relabelled(via);
            changed = true;
        }
        if (changed)
            layer.setVias(vias);
    }

    // Has to follow the relabelling, since the index is rebuilt from the layers and the new link
    // exists only through the ids just written to their VIAs.
    QList<ViaLinking::Link> links = rebuildViaLinkIndex(project.layers(), project.viaLinks());
    ViaLinking::Link *accepted = nullptr;
    for (ViaLinking::Link &link : links) {
        if (link.id == m_linkId && link.synchronization_group_id == m_synchronizationGroupId) {
            accepted = &link;
            break;
        }
    }
    // The session stays open here with m_movedVias filled, so restoreMovedVias can still put back
    // the relabelled VIAs.
    if (!accepted) {
        restoreTargetVia(project);
        return fail(error, "The accepted VIA link could not be added to the project.");
    }
    // The source is recorded as the link's master, so a later start from any member begins at this
    // VIA again.
    accepted->master_layer_id = m_sourceLayerId;
    accepted->master_via_id = m_sourceViaId;
    accepted->board_center_mm = m_masterCenterMillimeters;
    accepted->finished_drill_diameter_mm = drill;
    project.setViaLinks(links);
    // Drops the kept originals as well, so a later restore does not undo the accepted alignment.
    reset();
    return succeed(error);
}

// The target is restored before the index is rebuilt, so the links reflect the VIA as it was
// before the snap.
void ViaAlignmentSession::cancel(CADProject &project) {
    restoreTargetVia(project);
    project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
    reset();
}

// Steps back to the choice of a target while keeping the source, link id and board centre. An Idle
// session stays Idle, as it has no source to return to.
void ViaAlignmentSession::clearTarget(CADProject &project) {
    restoreTargetVia(project);
    m_targetLayerId.clear();
    m_targetViaId.clear();
    m_capturedTargetVia = CADVia();
    if (m_state != Idle)
        m_state = SourceChosen;
}

// Undoes the session's VIA changes and the link list together. VIAs or layers that no longer exist
// are skipped.
void ViaAlignmentSession::restoreMovedVias(CADProject &project) {
    restoreTargetVia(project);
    for (const MovedVia &moved : std::as_const(m_movedVias)) {
        const ViaOnLayerForEdit found = findViaOnLayerForEdit(project, moved.layerId, moved.viaId);
        if (!found.layer)
            continue;
        QList<CADVia> vias = found.layer->vias();
        vias[found.index] = moved.via;
        found.layer->setVias(vias);
    }
    // In an Idle session with nothing moved, m_linksAtStart is empty, and writing it back would
    // wipe the project's links.
    if (m_state != Idle || !m_movedVias.isEmpty())
        project.setViaLinks(m_linksAtStart);
    reset();
}

// Distance between the target VIA and the link's centre. It returns 0 both for a perfect match and
// when nothing can be measured, so 0 alone does not prove alignment.
double ViaAlignmentSession::targetOffsetMillimeters(const CADProject &project) const {
    if (!hasTarget() || !m_masterCenterMillimeters.has_value())
        return 0.0;
    const ViaOnLayer source = findViaOnLayer(project, m_sourceLayerId, m_sourceViaId);
    const ViaOnLayer target = findViaOnLayer(project, m_targetLayerId, m_targetViaId);
    if (!source.layer || !target.layer)
        return 0.0;
    const CADVia &targetVia = target.layer->vias().at(target.index);
    // Right after a snap the target carries the link's centre exactly.
    if (m_state == Snapped && targetVia.board_center_mm.has_value() &&
        *targetVia.board_center_mm == *m_masterCenterMillimeters)
        return 0.0;
    // The target's pixel goes through its own layer's transform into the MASTER frame, but the
    // millimetres come from the source layer's calibration, the same basis used when the centre is
    // computed from pixels.
    const QPointF synchronized = target.layer->synchronizationTransform().map(viaPoint(targetVia));
    const std::optional<QPointF> offset = offsetInMasterFrame(*source.layer, synchronized);
    if (!offset.has_value())
        return 0.0;
    return QLineF(*m_masterCenterMillimeters, *offset).length();
}
