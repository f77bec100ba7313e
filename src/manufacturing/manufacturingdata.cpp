#include "manufacturingdata.h"

#include "boardlevelling.h"
#include "boardoutlinecontours.h"
#include "boardoutlinematerial.h"
#include "copperrefill.h"
#include "derivedlayers.h"
#include "gerberbuilder.h"
#include "gerberwriter.h"
#include "nearlyequal.h"
#include "npthcopper.h"
#include "perftrace.h"
#include "poolrelease.h"
#include "taskjoin.h"
#include "throughviastacks.h"
#include "vialinks.h"
#include "workerpool.h"

#include <QLineF>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>

namespace Gerber {

namespace {

template <typename T> std::optional<T> fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return std::nullopt;
}

bool isBoardOutline(const ProjectImage &layer) {
    return layer.layerKind() == QLatin1String("CAD") &&
           layer.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE");
}

QPointF viaPixel(const CADVia &via) {
    return via.precise_image_center ? *via.precise_image_center : QPointF(via.center);
}

void storeSystem(CoordinateContext &gerber, CoordinateContext &drill, const QString &layerId,
                 const BoardCoordinateSystem &system) {
    gerber.coordinateSystems.insert(layerId, system);
    drill.coordinateSystems.insert(layerId, system);
}

} // namespace

std::optional<ManufacturingData> mapProjectToManufacturing(const CADProject &project, qint64 sourceRevision,
                                                           QString *error, DrillOverlapList *drillOverlaps,
                                                           QList<ManufacturingRules::Issue> *viaIssues,
                                                           QList<ManufacturingRules::Issue> *traceIssues,
                                                           bool connectionsCurrent) {
    PerfTrace scope("manufacturing.mapping", 0.0);
    if (error)
        error->clear();
    if (drillOverlaps)
        *drillOverlaps = DrillOverlapList();
    if (viaIssues)
        viaIssues->clear();
    if (traceIssues)
        traceIssues->clear();

    CADProject copy = project;
    {
        PerfTrace refill("manufacturing.mapping.refill", 0.0);
        const QString problems = refillCopperAreas(copy.layers(), copy.viaLinks(), &copy.componentInstances(), true);
        if (!problems.isEmpty())
            return fail<ManufacturingData>(error, problems);
    }
    const QList<ProjectImage> &layers = std::as_const(copy).layers();

    const ProjectImage *outline = nullptr;
    for (const ProjectImage &layer : layers) {
        if (!isBoardOutline(layer))
            continue;
        if (outline)
            return fail<ManufacturingData>(
                error, QStringLiteral("Exactly one Board Outline CAD layer is required before Gerber generation."));
        outline = &layer;
    }
    if (!outline)
        return fail<ManufacturingData>(error,
                                       QStringLiteral("Create one Board Outline CAD layer before Gerber generation."));

    // Millimetres per unit of the synchronized frame, fixed by the Board Outline.
    const QTransform outlineTransform =
        outline->hasSynchronizationGroup() ? outline->synchronizationTransform() : QTransform();
    const double outlineScale = transformScale(outlineTransform);
    const double outlineMillimeters = outline->millimetersPerPixel();
    const double unit = outlineScale > 0.0 ? outlineMillimeters / outlineScale : 0.0;
    if (!std::isfinite(unit) || unit <= 0.0)
        return fail<ManufacturingData>(
            error, QStringLiteral("Calibrate the Board Outline CAD layer before Gerber generation."));

    // The turn the user gave the board's picture on screen levels the board frame; it follows each layer's
    // directional calibration, and without one the frame is that of the pixels.
    const QTransform levelling = boardLevelling(layers);
    const QTransform outlineCalibration = outline->synchronizedDirectionalCalibration() * levelling;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    bool seen = false;
    for (const CADTrace &trace : outline->traces()) {
        if (trace.unfinished)
            continue;
        for (const QPointF &point : tracePolygon(trace)) {
            const QPointF q = outlineCalibration.map(outlineTransform.map(point));
            minX = std::min(minX, q.x());
            minY = std::min(minY, q.y());
            maxX = std::max(maxX, q.x());
            maxY = std::max(maxY, q.y());
            seen = true;
        }
    }
    // Written so that a NaN extent fails too.
    if (!seen || !(maxX > minX) || !(maxY > minY))
        return fail<ManufacturingData>(
            error, QStringLiteral("Board Outline must contain accepted geometry with a non-zero width and height."));
    const QSizeF boardSize((maxX - minX) * unit, (maxY - minY) * unit);
    const QPointF imageOrigin(minX, minY);

    CoordinateContext gerberContext;
    CoordinateContext drillContext;
    gerberContext.sourceRevision = sourceRevision;
    drillContext.sourceRevision = sourceRevision;
    for (const ProjectImage &layer : layers) {
        if (layer.layerKind() != QLatin1String("CAD"))
            continue;
        const QString id = layer.id();
        const double millimeters = layer.millimetersPerPixel();
        if (!std::isfinite(millimeters) || millimeters <= 0.0)
            return fail<ManufacturingData>(error, QStringLiteral("Calibrate CAD layer '") + id +
                                                      QStringLiteral("' before Gerber generation."));
        QTransform transform;
        if (outline->hasSynchronizationGroup()) {
            if (layer.synchronizationGroupId() != outline->synchronizationGroupId())
                return fail<ManufacturingData>(error, QStringLiteral("CAD layer '") + id +
                                                          QStringLiteral("' is not part of the Board Outline "
                                                                         "synchronization group."));
            transform = layer.synchronizationTransform();
        } else if (layer.hasSynchronizationGroup()) {
            return fail<ManufacturingData>(error,
                                           QStringLiteral("The Board Outline must use the same synchronization group "
                                                          "as CAD layer '") +
                                               id + QStringLiteral("'."));
        } else if (!nearlyEqual(millimeters, outlineMillimeters)) {
            return fail<ManufacturingData>(error, QStringLiteral("CAD layer '") + id +
                                                      QStringLiteral("' does not use the common calibration."));
        }
        const double scale = transformScale(transform);
        if (!std::isfinite(scale) || scale <= 0.0)
            return fail<ManufacturingData>(error, QStringLiteral("CAD layer '") + id +
                                                      QStringLiteral("' has an invalid synchronization transform."));
        BoardCoordinateSystem system;
        system.synchronizedTransform = transform;
        system.directionalCalibration = layer.synchronizedDirectionalCalibration() * levelling;
        system.imageOrigin = imageOrigin;
        system.calibrationScale = scale * unit;
        system.boardSize = boardSize;
        storeSystem(gerberContext, drillContext, id, system);
    }

    // The areas of the layers with copper contact rules start as soon as the layers' coordinates are known, beside
    // the checks below; the build takes them for the layers it maps. Their paths' bounds are made first, as every
    // reader on another thread needs.
    computeSharedPathBounds(copy);
    ContactRulesAreasAhead areasAhead(layers, gerberContext);

    const BoardCoordinateSystem outlineSystem = coordinateSystemForLayer(gerberContext, outline->id());
    QString reason;
    const BoardOutlineContours contours = buildBoardOutlineContours(*outline, outlineSystem, &reason);
    if (!contours)
        return fail<ManufacturingData>(error, reason);

    if (!outline->mechanicalHoles().isEmpty()) {
        const BoardOutlineMaterial material(*contours);
        for (const MechanicalHole &hole : outline->mechanicalHoles()) {
            const std::optional<QPointF> center = outlineSystem.toBoard(hole.center);
            reason.clear();
            if (!center || !material.checkViaInside(*center, hole.diameter_mm * 0.5, &reason))
                return fail<ManufacturingData>(error, QStringLiteral("Mechanical NPTH hole '") + hole.id +
                                                          QStringLiteral("' is outside board material: ") + reason);
        }
    }

    // The checks of the VIA stacks and the manufacturer rules read the project only: they run beside the mapping
    // of the layers and the drill, and their failure, when there is one, is the one reported, as it comes first.
    computeSharedPathBounds(copy);
    QString checkReason;
    bool checksPass = false;
    TaskJoin checks(QtConcurrent::run(workerPool(), [&] {
        PerfTrace scope("manufacturing.mapping.checks", 0.0);
        checksPass =
            validateThroughViaStacks(copy, gerberContext, contours, &checkReason) &&
            ManufacturingRules::checkVias(copy, &gerberContext.coordinateSystems, contours, &checkReason, viaIssues) &&
            ManufacturingRules::checkTraces(copy, &gerberContext.coordinateSystems, contours, &checkReason,
                                            traceIssues);
    }));
    const auto checksFailed = [&] {
        checks.finish();
        return !checksPass;
    };

    // The first VIA of each id on each MASTER layer, looked up once per layer. The checks read the coordinate
    // systems of the context, never its link centres.
    QHash<QString, QPointF> linkCenters;
    QHash<const ProjectImage *, QHash<QString, const CADVia *>> viasById;
    for (const ViaLinking::Link &link : rebuildViaLinkIndex(layers, copy.viaLinks())) {
        if (link.id.trimmed().isEmpty())
            continue;
        const QString unresolved = QStringLiteral("Cannot resolve MASTER geometry for synchronized VIA link '") +
                                   link.id + QStringLiteral("'.");
        const ProjectImage *master = std::as_const(copy).findLayer(link.master_layer_id);
        if (!master || !gerberContext.coordinateSystems.contains(master->id()))
            return fail<ManufacturingData>(error, checksFailed() ? checkReason : unresolved);
        auto vias = viasById.find(master);
        if (vias == viasById.end()) {
            vias = viasById.insert(master, {});
            for (const CADVia &via : master->vias()) {
                if (!vias->contains(via.id))
                    vias->insert(via.id, &via);
            }
        }
        const CADVia *masterVia = vias->value(link.master_via_id);
        if (!masterVia)
            return fail<ManufacturingData>(error, checksFailed() ? checkReason : unresolved);
        const std::optional<QPointF> center =
            coordinateSystemForLayer(gerberContext, master->id()).toBoardYUp(viaPixel(*masterVia));
        if (!center)
            return fail<ManufacturingData>(
                error, checksFailed() ? checkReason
                                      : QStringLiteral("Cannot transform MASTER geometry for synchronized VIA link '") +
                                            link.id + QStringLiteral("'."));
        const auto known = linkCenters.constFind(link.id);
        if (known != linkCenters.cend() && !(QLineF(*known, *center).length() <= 1e-6))
            return fail<ManufacturingData>(
                error, checksFailed() ? checkReason
                                      : QStringLiteral("Duplicate synchronized VIA link ID '") + link.id +
                                            QStringLiteral("' resolves to different MASTER "
                                                           "centers."));
        linkCenters.insert(link.id, *center);
    }
    gerberContext.linkCenters = linkCenters;
    drillContext.linkCenters = std::move(linkCenters);

    // The drill beside the layers.
    // The drill beside the layers; its overlaps are told only when the layers were mapped, as it comes after them.
    std::optional<DrillBuildResult> drills;
    QString drillReason;
    DrillOverlapList overlaps;
    TaskJoin drilling(QtConcurrent::run(workerPool(), [&] {
        PerfTrace drillScope("manufacturing.mapping.drill", 0.0);
        drills = buildDrillDocument(copy, drillContext, &drillReason, drillOverlaps ? &overlaps : nullptr);
    }));
    // The derived layers read no net name but through the copies of the through-hole pads, and of the copper only its
    // flashes: they are worked out on the unnamed document (without the regions of the areas of contact-rules
    // layers, beside their clearance) and put into the named document after.
    std::optional<DerivedLayersAhead> derivedAhead;
    const SolderMaskSettings maskSettings = copy.solderMaskSettings();
    std::optional<MappedDocument> mapped = buildGerberDocument(
        copy, gerberContext, &reason, true, connectionsCurrent,
        [&](const Document &unnamed) {
            PerfTrace derived("manufacturing.gerber.derived_ahead", 0.0);
            derivedAhead = deriveLayersAhead(unnamed, maskSettings);
        },
        &areasAhead);
    if (checksFailed())
        return fail<ManufacturingData>(error, checkReason);
    if (!mapped)
        return fail<ManufacturingData>(error, QStringLiteral("CAD to Gerber mapping failed: ") + reason);
    drilling.finish();
    if (drillOverlaps)
        *drillOverlaps = std::move(overlaps);
    if (!drills)
        return fail<ManufacturingData>(error, QStringLiteral("CAD to Drill mapping failed: ") + drillReason);
    if (!checkNpthAgainstCopper(mapped->document, drills->document, outline->id(), &reason))
        return fail<ManufacturingData>(error, reason);

    ManufacturingData data;
    data.document = std::move(mapped->document);
    data.statistics = mapped->statistics;
    data.notes = mapped->notes;
    {
        PerfTrace derived("manufacturing.mapping.derived", 0.0);
        const bool derivedOk = derivedAhead
                                   ? putDerivedLayers(data.document, std::move(*derivedAhead), &data.notes, &reason)
                                   : buildDerivedLayers(data.document, maskSettings, &data.notes, &reason);
        if (!derivedOk)
            return fail<ManufacturingData>(error, reason);
    }
    // The layers are finished: the Gerber text the build wrote of them ahead is bound to them.
    for (Layer &layer : data.document.layers)
        bindPrimitivesWrittenAhead(layer);
    data.drill = std::move(drills->document);
    data.viaHoleCount = drills->viaHoleCount;
    data.componentHoleCount = drills->componentHoleCount;
    data.nonPlatedHoleCount = drills->nonPlatedHoleCount;
    data.mergedViaMemberCount = drills->mergedViaMemberCount;
    data.drillWarnings = drills->warnings;
    data.imageOrigin = imageOrigin;
    data.boardSize = boardSize;
    // The refilled copy holds the fills of every area: they are freed on the pool, not on the way out.
    Electrical::releaseOnPool(std::move(copy));
    return data;
}

void setSourceRevision(ManufacturingData &data, qint64 sourceRevision) {
    data.document.sourceRevision = sourceRevision;
    for (Layer &layer : data.document.layers)
        layer.sourceRevision = sourceRevision;
    data.drill.sourceRevision = sourceRevision;
}

} // namespace Gerber
