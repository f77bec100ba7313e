/*
 * Gathers the guide markers to draw over one CAD layer, and separately rewrites stored board
 * centres and radii throughout the project. Collecting only reads the project and the alignment
 * session, and appends each source of markers to one list. The refresh writes in two passes, links
 * before VIAs, because the VIA pass takes its centres from the results of the link pass. Both jobs
 * measure a VIA from the same point, its precise centre where it has one.
 */
#include "viaprojectionmarkers.h"

#include "cadproject.h"
#include "pendingmasterviaprojection.h"
#include "synchronizedviaindex.h"
#include "throughviamodel.h"
#include "viaalignmentsession.h"

#include <QHash>

#include <cmath>

namespace ViaLinking {

namespace {

QPointF viaPoint(const CADVia &via) {
    return via.precise_image_center.value_or(QPointF(via.center));
}

// Ids are compared exactly. When an id repeats, the lowest index wins; -1 means that no VIA has
// it.
int firstViaWithId(const ProjectImage &layer, const QString &viaId) {
    const QList<CADVia> &vias = layer.vias();
    for (int i = 0; i < vias.size(); ++i) {
        if (vias.at(i).id == viaId)
            return i;
    }
    return -1;
}

} // namespace

// Sizes are copied over in millimetres, with no pixel scale involved. Marker fields not set here
// keep their defaults.
QList<ViaProjectionGuide> passageProjectionMarkers(const QList<ViaStack::PassageMark> &marks) {
    QList<ViaProjectionGuide> markers;
    markers.reserve(marks.size());
    for (const ViaStack::PassageMark &mark : marks) {
        ViaProjectionGuide marker;
        marker.center = mark.centre;
        marker.drillDiameterMillimeters = mark.finishedDrillMillimeters;
        marker.compactMarker = true;
        marker.passage = true;
        marker.passageClearanceMillimeters = mark.passageClearanceMillimeters;
        markers.append(marker);
    }
    return markers;
}

QList<ViaProjectionGuide> collectViaProjectionMarkers(const CADProject &project, const ProjectImage &activeLayer,
                                                      const QSet<QString> &waitingMasterVias,
                                                      const std::optional<PinnedViaMarker> &pinned,
                                                      const ViaAlignmentSession &session,
                                                      bool automaticLinkInProgress) {
    // This check comes before all sources, so a layer of another kind gets no marker even if one
    // is pinned to it.
    if (activeLayer.layerKind() != QLatin1String("CAD"))
        return {};
    QList<ViaProjectionGuide> markers = passageProjectionMarkers(
        ViaStack::projectThroughViaContacts(project.layers(), project.viaLinks(), activeLayer));

    // The MASTER layer holds the waiting VIAs themselves; the other layers show where theirs are missing.
    for (const PendingMasterViaProjection &projection : viaProjectionGuides(project, activeLayer, waitingMasterVias)) {
        if (projection.masterLayerId == activeLayer.id())
            continue;
        ViaProjectionGuide marker = projection.guide;
        marker.compactMarker = true;
        markers.append(marker);
    }

    if (pinned && pinned->layerId == activeLayer.id())
        markers.append(pinned->marker);

    if (session.isActive() && !automaticLinkInProgress) {
        const ProjectImage *source = project.findLayer(session.sourceLayerId());
        // The session names its layers and VIAs by id, so they are looked up anew on each call. A
        // source that no longer exists gives -1 and simply no guide.
        const int sourceVia = source ? firstViaWithId(*source, session.sourceViaId()) : -1;
        if (source && sourceVia >= 0 && source->id() != activeLayer.id()) {
            ViaProjectionGuide marker;
            if (projectViaToLayer(*source, sourceVia, activeLayer, &marker)) {
                // A missing target does not suppress the guide: the source marker is still
                // appended, only without the target details filled in below.
                const int target = activeLayer.id() == session.targetLayerId() && !session.targetViaId().isEmpty()
                                       ? firstViaWithId(activeLayer, session.targetViaId())
                                       : -1;
                if (target >= 0) {
                    marker.hasTargetVia = true;
                    marker.accepted = session.isSnapped();
                    marker.targetViaCenter = viaPoint(activeLayer.vias().at(target));
                    marker.offsetMillimeters = session.targetOffsetMillimeters(project);
                    marker.liveViaId = session.targetViaId();
                    marker.millimetersPerPixel = activeLayer.millimetersPerPixel();
                }
                markers.append(marker);
            }
        }
    }
    return markers;
}

// Reads go through std::as_const so that looking at the implicitly shared lists does not detach
// them. Lists are written back only where something changed.
void refreshViaGeometryAfterSync(CADProject &project) {
    // Layers by id and VIA centres by layer id + U+001F + VIA id; a repeated id: the later entry wins.
    QHash<QString, qsizetype> layerById;
    QHash<QString, QPointF> centres;
    const QList<ProjectImage> &layers = std::as_const(project).layers();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        layerById.insert(layers.at(i).id(), i);
        for (const CADVia &via : layers.at(i).vias())
            centres.insert(joinWithUnitSeparator(layers.at(i).id(), via.id), viaPoint(via));
    }

    QHash<QString, QPointF> linkCentres;
    QList<ViaLinking::Link> links = std::as_const(project).viaLinks();
    bool linksChanged = false;
    for (ViaLinking::Link &link : links) {
        const auto layer = layerById.constFind(link.master_layer_id);
        const auto centre = centres.constFind(joinWithUnitSeparator(link.master_layer_id, link.master_via_id));
        // A link whose MASTER layer or VIA is gone keeps its stored centre. It also stays out of
        // linkCentres, so its member VIAs are treated below like unlinked ones.
        if (layer == layerById.cend() || centre == centres.cend())
            continue;
        const QPointF board = layers.at(*layer).synchronizedOffsetMillimeters(*centre);
        // A link without a stored centre counts as different and receives one. QPointF compares
        // with a small tolerance, so mere rounding noise does not mark the links as changed.
        if (link.board_center_mm != board) {
            link.board_center_mm = board;
            linksChanged = true;
        }
        // Entered even when the link itself was up to date, since its member VIAs may still hold
        // an older centre.
        linkCentres.insert(link.id, board);
    }
    if (linksChanged)
        project.setViaLinks(links);

    for (qsizetype i = 0; i < layers.size(); ++i) {
        // Fetched again in each round, because the write at the end of the previous round can
        // detach the layer list.
        const ProjectImage &layer = std::as_const(project).layers().at(i);
        const double scale = layer.millimetersPerPixel();
        QList<CADVia> vias = layer.vias();
        bool changed = false;
        for (CADVia &via : vias) {
            CADVia updated = via;
            if (via.copper_diameter_mm && std::isfinite(*via.copper_diameter_mm) && *via.copper_diameter_mm > 0.0 &&
                std::isfinite(scale) && scale > 0.0) {
                // Half the diameter divided by the scale: 0.6 mm of copper at 0.01 mm per pixel
                // gives 0.6 / 0.02 = 30 pixels.
                const double radius = *via.copper_diameter_mm / (2.0 * scale);
                // The division can still overflow to infinity or shrink to zero; the old radius is
                // then kept.
                if (std::isfinite(radius) && radius > 0.0)
                    updated.radius_px = radius;
            }
            const auto linked = linkCentres.constFind(via.inter_layer_link_id);
            if (linked != linkCentres.cend())
                updated.board_center_mm = *linked;
            else if (via.board_center_mm)
                updated.board_center_mm = layer.mapPixelToMillimeters(viaPoint(via));
            // Comparing whole VIAs keeps setVias away from layers where nothing moved.
            if (!(updated == via)) {
                via = updated;
                changed = true;
            }
        }
        if (changed)
            project.layers()[i].setVias(vias);
    }
}

} // namespace ViaLinking
