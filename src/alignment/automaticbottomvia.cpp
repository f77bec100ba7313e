/*
 * Copies a MASTER VIA onto the single Bottom Copper layer of its synchronization group, links the
 * pair, and removes such copies once the MASTER VIA of their link is gone.
 * placeAutomaticBottomVia() first checks everything without writing, then keeps the VIA lists and
 * links, adds the VIA from makeAutomaticBottomVia() and runs a ViaAlignmentSession; when a session
 * step fails, it puts the kept state back. The status and comment prefix set at creation are what
 * removeOrphanAutomaticBottomVias() later recognises these VIAs by.
 */
#include "automaticbottomvia.h"

#include "cadproject.h"
#include "objectidentity.h"
#include "pointhelpers.h"
#include "synchronizedviaindex.h"
#include "viaalignmentsession.h"
#include "vialinks.h"
#include "viaprojectionguide.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

bool isFinitePositive(double value) {
    return std::isfinite(value) && value > 0.0;
}

} // namespace

bool isAutomaticBottomCopperLayer(const ProjectImage &layer, const ProjectImage &master) {
    if (layer.id() == master.id() || !isSynchronizedCopperCadLayer(layer) ||
        layer.synchronizationGroupId() != master.synchronizationGroupId())
        return false;
    // Either mark is enough, and both are compared without regard to case or outer blanks, so "
    // bottom " matches.
    return layer.gerberLayerSide().trimmed().toUpper() == QLatin1String("BOTTOM") ||
           layer.slot().trimmed().toUpper() == QLatin1String("BOTTOM");
}

CADVia makeAutomaticBottomVia(const ProjectImage &master, const CADVia &masterVia, const ProjectImage &bottom,
                              const QPointF &centre, const QString &masterLayerId) {
    CADVia via;
    via.id = QStringLiteral("via_auto_bottom_") + makeUuidText();
    via.precise_image_center = centre;
    via.center = roundPointClamped(centre);
    via.drill_diameter_mm = masterVia.drill_diameter_mm;
    // A usable copper diameter is taken over in millimetres; otherwise it is derived from the
    // MASTER's pixel radius: 10 px at 0.02 mm per pixel gives 0.4 mm.
    const double copper = masterVia.copper_diameter_mm.has_value() && isFinitePositive(*masterVia.copper_diameter_mm)
                              ? *masterVia.copper_diameter_mm
                              : masterVia.radius_px * 2.0 * master.millimetersPerPixel();
    via.copper_diameter_mm = copper;
    const double scale = bottom.millimetersPerPixel();
    // Back to pixels, now with the Bottom layer's scale: 0.4 mm at 0.01 mm per pixel is a radius
    // of 20 px. Without a usable scale or diameter the MASTER's pixel radius is used unchanged.
    via.radius_px = scale > 0.0 && isFinitePositive(copper) ? copper / (2.0 * scale) : masterVia.radius_px;
    const double drill = via.drill_diameter_mm;
    // Copper no wider than the drill is widened to the drill plus one Bottom pixel, but at least
    // plus 0.05 mm: a 0.4 mm drill at 0.01 mm per pixel gives (0.05 + 0.4) / 0.02 = 22.5 px.
    if (scale > 0.0 && drill > 0.0 && drill >= via.radius_px * 2.0 * scale)
        via.radius_px = (std::max(scale, 0.05) + drill) / (2.0 * scale);
    via.confidence = 1.0;
    via.status = QString::fromUtf8(kAutomaticBottomViaStatus);
    via.comment = QString::fromUtf8(kAutomaticBottomViaCommentPrefix) + masterLayerId + QLatin1Char(':') + masterVia.id;
    return via;
}

AutomaticBottomViaResult placeAutomaticBottomVia(CADProject &project, const QString &masterLayerId,
                                                 const CADVia &masterVia) {
    AutomaticBottomViaResult result;
    const QString notMaster = QStringLiteral("Automatic Bottom VIA requires a synchronized MASTER VIA.");
    const ProjectImage *master = std::as_const(project).findLayer(masterLayerId);
    if (!master) {
        result.message = notMaster;
        return result;
    }
    const ViaOnLayer masterFound = findViaOnLayer(project, masterLayerId, masterVia.id);
    if (!masterFound.layer || !isSynchronizedCopperCadLayer(*master) || !isMasterLayer(*master)) {
        result.message = notMaster;
        return result;
    }
    // Only the id of the argument decides which VIA is meant; its other values come from the one
    // stored in the project. This is a copy because it is still needed after the layer list has
    // been written to.
    const CADVia storedMaster = master->vias().at(masterFound.index);

    // Positions are collected, not pointers, because the position of the Bottom layer is used
    // again for writing, when a pointer into the list could be stale.
    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < project.layers().size(); ++i) {
        if (isAutomaticBottomCopperLayer(project.layers().at(i), *master))
            candidates.append(i);
    }
    if (candidates.isEmpty()) {
        result.message = QStringLiteral("No synchronized Bottom Copper layer is available.");
        return result;
    }
    if (candidates.size() > 1) {
        result.message = QStringLiteral("Automatic Bottom VIA requires exactly one Bottom Copper layer.");
        return result;
    }
    const qsizetype bottomIndex = candidates.first();
    const ProjectImage &bottom = project.layers().at(bottomIndex);
    result.bottomLayerId = bottom.id();
    if (bottom.isLocked()) {
        result.message = QStringLiteral("Bottom Copper is locked; the projected guide remains available.");
        return result;
    }
    const QString masterLink = storedMaster.inter_layer_link_id.trimmed();
    // An empty link id must not be compared: it would match any Bottom VIA that has no link id
    // either and report it as already linked.
    if (!masterLink.isEmpty()) {
        for (const CADVia &via : bottom.vias()) {
            if (via.inter_layer_link_id == masterLink) {
                result.alreadyLinked = true;
                result.bottomViaId = via.id;
                result.message = QStringLiteral("Bottom Copper VIA is already linked.");
                return result;
            }
        }
    }
    // The projection is the last check that can refuse. It runs before anything is changed, so the
    // returns up to here have nothing to restore.
    ViaProjectionGuide projection;
    QString projectionError;
    if (!projectViaToLayer(*master, masterFound.index, bottom, &projection, &projectionError)) {
        result.message = projectionError;
        return result;
    }

    // The linking step may relabel VIAs on every layer of the group: keep every VIA list and the links.
    QList<QList<CADVia>> viasBefore;
    viasBefore.reserve(project.layers().size());
    for (const ProjectImage &layer : std::as_const(project.layers()))
        viasBefore.append(layer.vias());
    const QList<ViaLinking::Link> linksBefore = project.viaLinks();

    const CADVia created = makeAutomaticBottomVia(*master, storedMaster, bottom, projection.center, masterLayerId);
    const QString bottomLayerId = bottom.id();
    // Writing may detach the layer list: `master` and `bottom` are not used past this point.
    ProjectImage &writableBottom = project.layers()[bottomIndex];
    // The new VIA has to be in the layer before the session starts, since selectTarget() gets only
    // its id and the project.
    QList<CADVia> bottomVias = writableBottom.vias();
    bottomVias.append(created);
    writableBottom.setVias(bottomVias);

    ViaAlignmentSession session;
    QString error;
    // The steps build on each other in this order: choose the MASTER VIA, choose the new VIA,
    // align, accept. The first failure skips the rest, and its text in error becomes the message
    // of the result.
    const bool linked = session.start(project, masterLayerId, storedMaster.id, &error) &&
                        session.selectTarget(project, bottomLayerId, created.id, &error) &&
                        session.snap(project, nullptr, &error) && session.accept(project, &error);
    if (linked) {
        result.created = true;
        result.bottomViaId = created.id;
        result.message = QStringLiteral("Bottom Copper VIA created and linked automatically.");
        return result;
    }
    QList<ProjectImage> &layers = project.layers();
    // Lists go back by layer position. A list that still equals its kept copy is skipped, so
    // setVias() runs only on layers that the attempt changed.
    for (qsizetype i = 0; i < layers.size() && i < viasBefore.size(); ++i) {
        if (!(layers.at(i).vias() == viasBefore.at(i)))
            layers[i].setVias(viasBefore.at(i));
    }
    project.setViaLinks(linksBefore);
    result.message = error.isEmpty() ? QStringLiteral("Automatic Bottom VIA could not be linked.") : error;
    return result;
}

// Works in two passes: the first collects the ids of links whose MASTER layer or MASTER VIA is
// missing, the second takes the matching VIAs out of the layers. Without such links it returns
// before touching a layer.
int removeOrphanAutomaticBottomVias(CADProject &project) {
    const QList<ProjectImage> &layers = std::as_const(project).layers();
    // The layer a MASTER id names: the first layer of that id. Its VIAs are asked for in the order of the links,
    // which is mostly the order the layer holds them in.
    QHash<QString, qsizetype> firstLayerById;
    // Going backwards lets the first layer win when ids repeat, because insert() replaces an
    // earlier entry: if layers 0 and 3 share an id, 0 is stored last and stays.
    for (qsizetype i = layers.size() - 1; i >= 0; --i)
        firstLayerById.insert(layers.at(i).id(), i);
    QHash<qsizetype, ViaIdLookup> masterVias;
    QSet<QString> orphanLinks;
    for (const ViaLinking::Link &link : std::as_const(project).viaLinks()) {
        const auto master = firstLayerById.constFind(link.master_layer_id);
        if (master == firstLayerById.cend()) {
            orphanLinks.insert(link.id);
            continue;
        }
        // The lookup of a MASTER layer is built when the first link names that layer and reused
        // for its other links.
        auto lookup = masterVias.find(*master);
        if (lookup == masterVias.end())
            lookup = masterVias.emplace(*master, layers.at(*master).vias());
        if (!lookup->contains(link.master_via_id))
            orphanLinks.insert(link.id);
    }
    if (orphanLinks.isEmpty())
        return 0;
    const QString status = QString::fromUtf8(kAutomaticBottomViaStatus);
    const QString prefix = QString::fromUtf8(kAutomaticBottomViaCommentPrefix);
    const auto orphan = [&](const CADVia &via) {
        // All three marks must match, so a VIA drawn by hand stays even if it carries the id of an
        // orphaned link.
        return via.status == status && orphanLinks.contains(via.inter_layer_link_id) && via.comment.startsWith(prefix);
    };
    int removed = 0;
    for (qsizetype i = 0; i < layers.size(); ++i) {
        // A locked layer is not edited, also not by this clean-up.
        const ProjectImage &layer = std::as_const(project).layers().at(i);
        const QList<CADVia> &vias = layer.vias();
        if (layer.isLocked() || std::none_of(vias.cbegin(), vias.cend(), orphan))
            continue;
        QList<CADVia> kept;
        kept.reserve(vias.size());
        for (const CADVia &via : vias) {
            if (!orphan(via))
                kept.append(via);
        }
        removed += int(vias.size() - kept.size());
        project.layers()[i].setVias(kept);
    }
    // The links are rebuilt once, after the last layer, from the VIAs that remain. If the orphans
    // sit only on locked layers, nothing was removed and the links stay as they are.
    if (removed > 0)
        project.setViaLinks(rebuildViaLinkIndex(project.layers(), project.viaLinks()));
    return removed;
}
