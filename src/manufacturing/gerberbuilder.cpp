#include "gerberbuilder.h"

#include "copperrefill.h"
#include "copperregions.h"
#include "electricalrebuild.h"
#include "exportnets.h"
#include "gerbergeometry.h"
#include "gerberprimitives.h"
#include "gerberwriter.h"
#include "manufacturinglayers.h"
#include "perftrace.h"
#include "poolrelease.h"
#include "sidebyside.h"
#include "taskjoin.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <numeric>
#include <optional>

namespace Gerber {

namespace {

// Two CAD layers describe one board when their board sizes agree this closely (millimetres).
constexpr double kBoardSizeTolerance = 1e-6;

// How much copper the layer's areas hold, in path elements: what their clearance costs grows with it.
qsizetype copperAreaPathElements(const ProjectImage &cadLayer) {
    qsizetype elements = 0;
    for (const CopperArea &area : cadLayer.copperAreas())
        elements += area.copper_void ? 0 : copperAreaPath(area).elementCount();
    return elements;
}

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

QString layerType(const ProjectImage &layer) {
    return layer.gerberLayerType().trimmed().toUpper();
}

// Objects per piece of work when a layer's objects are mapped side by side.
constexpr qsizetype kObjectsPerPart = 512;

// Maps a run of one layer's objects into a layer and document of its own; false with the error at the first that
// fails.
using ObjectPart = std::function<bool(Layer &, MappedDocument &, QString *)>;

// Traces, pads, VIAs and the copper areas of one CAD layer, in drawing order, as parts that can be mapped side by
// side: joined in order (joinObjectPart), they make what one loop over the objects in that order makes. On a layer
// with copper contact rules the areas' regions, which come first, are left to addContactRulesAreaRegions.
QList<ObjectPart> layerObjectParts(const ProjectImage &cadLayer, const BoardCoordinateSystem &coordinates,
                                   const CoordinateContext &context) {
    QList<ObjectPart> parts;
    const bool contactRules = hasCopperContactRules(cadLayer);
    const auto areasWhere = [&cadLayer, &coordinates](bool explicitRules) -> ObjectPart {
        return [&cadLayer, &coordinates, explicitRules](Layer &layer, MappedDocument &mapped, QString *error) {
            for (const CopperArea &area : cadLayer.copperAreas()) {
                if (area.explicit_copper_rules == explicitRules &&
                    !addCopperAreaRegions(cadLayer, area, coordinates, layer, mapped, error))
                    return false;
            }
            return true;
        };
    };
    const auto inParts = [&parts](qsizetype count, const auto &mapOne) {
        for (qsizetype from = 0; from < count; from += kObjectsPerPart) {
            const qsizetype to = std::min(count, from + kObjectsPerPart);
            parts.append([from, to, mapOne](Layer &layer, MappedDocument &mapped, QString *error) {
                for (qsizetype i = from; i < to; ++i) {
                    if (!mapOne(i, layer, mapped, error))
                        return false;
                }
                return true;
            });
        }
    };
    if (!contactRules)
        parts.append(areasWhere(true));
    inParts(cadLayer.traces().size(),
            [&cadLayer, &coordinates](qsizetype i, Layer &layer, MappedDocument &mapped, QString *error) {
                return addTraceDraws(cadLayer, cadLayer.traces().at(i), coordinates, layer, mapped, error);
            });
    inParts(cadLayer.pads().size(),
            [&cadLayer, &coordinates](qsizetype i, Layer &layer, MappedDocument &mapped, QString *error) {
                return addPadFlashes(cadLayer, cadLayer.pads().at(i), coordinates, layer, mapped, error);
            });
    inParts(cadLayer.vias().size(), [&cadLayer, &coordinates, &context](qsizetype i, Layer &layer,
                                                                        MappedDocument &mapped, QString *error) {
        return addViaFlashes(cadLayer, cadLayer.vias().at(i), coordinates, context.linkCenters, layer, mapped, error);
    });
    // Plain areas and legacy GND planes come last, so their antipads clear whatever lies under them.
    if (!contactRules)
        parts.append(areasWhere(false));
    return parts;
}

// A part's primitives appended to the layer, and the apertures it used that the layer lacks, in the order of their
// first use.
void joinObjectPart(Layer &into, Layer &part) {
    for (Aperture &aperture : part.apertures) {
        const bool present = std::any_of(into.apertures.cbegin(), into.apertures.cend(),
                                         [&](const Aperture &known) { return known.id == aperture.id; });
        if (!present)
            into.apertures.append(std::move(aperture));
    }
    into.primitives.append(std::move(part.primitives));
}

// The counters of one part of the mapping added to the whole.
void addStatistics(MappingStatistics &into, const MappingStatistics &from) {
    into.mappedLayerCount += from.mappedLayerCount;
    into.traceDrawCount += from.traceDrawCount;
    into.padFlashCount += from.padFlashCount;
    into.viaFlashCount += from.viaFlashCount;
    into.copperAreaCount += from.copperAreaCount;
    into.footprintPadFlashCount += from.footprintPadFlashCount;
    into.skippedUnfinishedTraceCount += from.skippedUnfinishedTraceCount;
}

} // namespace

void computeSharedPathBounds(const CADProject &project) {
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            area.fill_path.boundingRect();
            area.fill_path.controlPointRect();
            area.precise_outline_path.boundingRect();
            area.precise_outline_path.controlPointRect();
        }
    }
}

BoardCoordinateSystem coordinateSystemForLayer(const CoordinateContext &context, const QString &cadLayerId) {
    const auto found = context.coordinateSystems.constFind(cadLayerId);
    return found != context.coordinateSystems.cend() ? *found : BoardCoordinateSystem();
}

int copperLayerCount(const CADProject &project) {
    int largest = 0;
    bool inner = false;
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD") || layerType(layer) != QLatin1String("COPPER") ||
            layer.gerberLayerSide().trimmed().toUpper() != QLatin1String("INNER"))
            continue;
        inner = true;
        largest = std::max(largest, std::max(layer.gerberLayerIndex(), 1));
    }
    return inner ? 2 + largest : 2;
}

bool gerberLayerForCadLayer(const ProjectImage &cadLayer, int copperLayerCount, qint64 sourceRevision,
                            Layer &gerberLayer, QString *error) {
    using namespace ManufacturingLayers;
    const QString type = layerType(cadLayer);
    const QString side = cadLayer.gerberLayerSide().trimmed().toUpper();
    const std::optional<Type> knownType = typeFromText(type);
    const std::optional<Side> knownSide = sideFromText(side);
    gerberLayer.id = QStringLiteral("gerber_layer_") + cadLayer.id();
    gerberLayer.side = side;
    gerberLayer.sourceRevision = sourceRevision;
    gerberLayer.attributes.insert(QStringLiteral("SourceLayerId"), cadLayer.id());
    gerberLayer.attributes.insert(QStringLiteral("SourceLayerName"), cadLayer.name());
    gerberLayer.attributes.insert(QStringLiteral("FilePolarity"),
                                  knownType ? polarityText(*knownType) : polarityText(Polarity::Positive));

    // The board outline is one layer of the board whatever side the CAD layer names.
    const RoleRow *role = !knownType ? nullptr : onlyRoleOf(*knownType);
    if (knownType && !role && knownSide)
        role = roleFor(*knownType, *knownSide);
    if (!role) {
        if (knownType == Type::Copper)
            return fail(error, QStringLiteral("Copper CAD layer '") + cadLayer.id() +
                                   QStringLiteral("' has an unsupported side: ") + side);
        return fail(error, QStringLiteral("CAD layer '") + cadLayer.id() +
                               QStringLiteral("' has unsupported Gerber metadata: type='") + type +
                               QStringLiteral("', side='") + side + QStringLiteral("'."));
    }
    int number = 0;
    if (role->type == Type::Copper) {
        switch (role->side) {
        case Side::Top:
            number = 1;
            break;
        case Side::Bottom:
            number = copperLayerCount;
            break;
        case Side::Inner:
            number = std::max(cadLayer.gerberLayerIndex(), 1) + 1;
            break;
        case Side::Board:
            break;
        }
        gerberLayer.copperLayerNumber = number;
    }
    gerberLayer.side = text(role->side);
    gerberLayer.fileFunction = fileFunction(*role, number);
    return true;
}

struct ContactRulesAreasAhead::Started {
    ContactRulesAreas made;
    std::optional<TaskJoin> task;
};

ContactRulesAreasAhead::ContactRulesAreasAhead(const QList<ProjectImage> &layers, const CoordinateContext &context)
    : m_layers(layers), m_started(size_t(layers.size())) {
    std::vector<qsizetype> order;
    std::vector<qsizetype> weights(size_t(m_layers.size()), 0);
    for (qsizetype i = 0; i < m_layers.size(); ++i) {
        const ProjectImage &layer = m_layers.at(i);
        if (layer.layerKind() != QLatin1String("CAD") || !hasCopperContactRules(layer) ||
            !context.coordinateSystems.contains(layer.id()))
            continue;
        order.push_back(i);
        weights[size_t(i)] = copperAreaPathElements(layer);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&weights](qsizetype a, qsizetype b) { return weights[size_t(a)] > weights[size_t(b)]; });
    for (const qsizetype i : order) {
        auto started = std::make_unique<Started>();
        ContactRulesAreas *made = &started->made;
        const ProjectImage *layer = &std::as_const(m_layers).at(i);
        const BoardCoordinateSystem coordinates = context.coordinateSystems.value(layer->id());
        started->task.emplace(QtConcurrent::run(workerPool(), [made, layer, coordinates] {
            made->ok = addContactRulesAreaRegions(*layer, coordinates, made->regions, made->part, &made->error);
        }));
        m_started[size_t(i)] = std::move(started);
    }
}

ContactRulesAreasAhead::~ContactRulesAreasAhead() = default;

bool ContactRulesAreasAhead::has(qsizetype layerIndex) const {
    return layerIndex >= 0 && layerIndex < qsizetype(m_started.size()) && m_started[size_t(layerIndex)];
}

ContactRulesAreas &ContactRulesAreasAhead::take(qsizetype layerIndex) {
    Started &started = *m_started[size_t(layerIndex)];
    started.task->finish();
    return started.made;
}

namespace {

// The stretch written ahead of a layer's own primitives begins at `begin` of the finished layer.
void placeWrittenAhead(PrimitivesWrittenAhead *ahead, qsizetype begin) {
    if (ahead && !ahead->stretches.isEmpty())
        ahead->stretches.first().begin = begin;
}

} // namespace

std::optional<MappedDocument> buildGerberDocument(const CADProject &project, const CoordinateContext &context,
                                                  QString *error, bool refilled, bool connectionsCurrent,
                                                  const std::function<void(const Document &)> &beforeNetNames,
                                                  ContactRulesAreasAhead *areasAhead) {
    PerfTrace scope("manufacturing.gerber.build", 0.0);
    if (error)
        error->clear();
    CADProject copy = project;

    if (!refilled) {
        PerfTrace refill("manufacturing.gerber.refill", 0.0);
        const QString problems = refillCopperAreas(copy.layers(), copy.viaLinks(), &copy.componentInstances(), true);
        if (!problems.isEmpty()) {
            fail(error, problems);
            return std::nullopt;
        }
    }
    // The connections are rebuilt unless the caller knows them current: connections stored before the last edits
    // would name the copper wrongly. The rebuild runs on a copy of its own beside the mapping of the layers, which
    // reads no connection; the export nets read its result.
    computeSharedPathBounds(copy);
    CADProject connected = copy;
    std::atomic_bool stopConnectivity = false;
    std::optional<TaskJoin> connectivity;
    const auto startConnectivity = [&] {
        connectivity.emplace(connectionsCurrent
                                 ? QFuture<void>()
                                 : QtConcurrent::run(workerPool(),
                                                     [&connected, &stopConnectivity] {
                                                         PerfTrace rebuild("manufacturing.gerber.connectivity", 0.0);
                                                         Electrical::rebuildAllRefilled(connected, &stopConnectivity);
                                                     }),
                             &stopConnectivity);
    };

    MappedDocument mapped;
    mapped.document.projectName = copy.name();
    mapped.document.sourceRevision = context.sourceRevision;
    mapped.document.attributes.insert(QStringLiteral("Source"), QStringLiteral("CADProject"));
    const int copperLayers = copperLayerCount(copy);
    const QHash<QString, QString> designators = resolveReferenceDesignators(copy.componentInstances());

    PerfTrace layersScope("manufacturing.gerber.layers", 0.0);
    const QList<ProjectImage> &layers = std::as_const(copy).layers();
    QHash<QString, qsizetype> cadLayers; // id as stored -> index in `layers`
    std::optional<QSizeF> boardSize;
    // The layers are checked here in order up to the first that fails; those before it are mapped side by side,
    // each into a part of its own, and joined in order, so that the result and the first error are those of one
    // loop over the layers.
    struct LayerJob {
        qsizetype index = 0;
        BoardCoordinateSystem coordinates;
        Layer gerberLayer;
        // The layer's objects in parts mapped side by side, each into a layer and document of its own.
        struct Part {
            ObjectPart map;
            Layer layer;
            MappedDocument mapped;
            QString error;
            bool ok = false;
        };
        std::vector<Part> parts;
        // A layer with copper contact rules: its areas' regions (the clearance is the longest piece of work of the
        // mapping) are mapped beside the rest of the layer and put before it.
        bool contactRules = false;
        bool areasMadeAhead = false;
        Layer areaRegions;
        MappedDocument areaPart;
        QString areaError;
        bool areaOk = false;
        // With current connections the layer's own primitives are named beside the clearance and written as Gerber
        // text from `writtenFrom` on (after the first of them on a layer whose areas are put in front, as the
        // polarity the areas leave is not known yet); each naming's first failure is kept for the place it is
        // reported.
        QString namingFailure;
        QString areaNamingFailure;
        std::shared_ptr<PrimitivesWrittenAhead> writtenAhead;
        qsizetype writtenFrom = 0;
        // Areas made ahead are named and written as their clearance ends, beside the longer clearances.
        bool areasNamed = false;
        std::shared_ptr<PrimitivesWrittenAhead> areasWrittenAhead;
    };
    QList<LayerJob> jobs;
    QString stopError;
    bool stopped = false;
    const auto stopAt = [&](const QString &message) {
        stopError = message;
        stopped = true;
    };
    for (qsizetype i = 0; i < layers.size() && !stopped; ++i) {
        const ProjectImage &cadLayer = layers.at(i);
        if (cadLayer.layerKind() != QLatin1String("CAD"))
            continue;
        const QString id = cadLayer.id();
        if (id.trimmed().isEmpty()) {
            stopAt(QStringLiteral("A CAD layer has an empty ID."));
            break;
        }
        if (cadLayers.contains(id)) {
            stopAt(QStringLiteral("Duplicate CAD layer ID: ") + id);
            break;
        }
        cadLayers.insert(id, i);

        const auto stored = context.coordinateSystems.constFind(id);
        if (stored == context.coordinateSystems.cend()) {
            stopAt(QStringLiteral("No board coordinate configuration for CAD layer '") + id + QStringLiteral("'."));
            break;
        }
        const BoardCoordinateSystem &coordinates = *stored;
        QString reason;
        if (!coordinates.isValid(&reason)) {
            stopAt(QStringLiteral("Invalid coordinate configuration for CAD layer '") + id + QStringLiteral("': ") +
                   reason);
            break;
        }
        if (!boardSize) {
            boardSize = coordinates.boardSize;
        } else if (!(std::abs(coordinates.boardSize.width() - boardSize->width()) <= kBoardSizeTolerance) ||
                   !(std::abs(coordinates.boardSize.height() - boardSize->height()) <= kBoardSizeTolerance)) {
            stopAt(QStringLiteral("CAD layer '") + id + QStringLiteral("' uses a different physical board size."));
            break;
        }

        LayerJob job;
        job.index = i;
        job.coordinates = coordinates;
        if (!gerberLayerForCadLayer(cadLayer, copperLayers, context.sourceRevision, job.gerberLayer, &reason)) {
            stopAt(reason);
            break;
        }
        jobs.append(job);
    }
    // The areas of the layers with contact rules are the longest pieces of work (their clearance): each starts on a
    // thread of its own, the largest first, before the connectivity rebuild fills the pool, rather than waiting in
    // one map with the rest for a thread to come free.
    std::vector<LayerJob *> areaJobs;
    for (LayerJob &job : jobs) {
        job.contactRules = hasCopperContactRules(layers.at(job.index));
        if (job.contactRules)
            areaJobs.push_back(&job);
    }
    std::vector<qsizetype> areaWeights;
    for (const LayerJob *job : areaJobs)
        areaWeights.push_back(copperAreaPathElements(layers.at(job->index)));
    std::vector<size_t> areaOrder(areaJobs.size());
    std::iota(areaOrder.begin(), areaOrder.end(), size_t(0));
    std::stable_sort(areaOrder.begin(), areaOrder.end(),
                     [&areaWeights](size_t a, size_t b) { return areaWeights[a] > areaWeights[b]; });
    std::deque<TaskJoin> areaTasks;
    for (const size_t k : areaOrder) {
        LayerJob &job = *areaJobs[k];
        if (areasAhead && areasAhead->has(job.index)) {
            job.areasMadeAhead = true;
            continue;
        }
        areaTasks.emplace_back(QtConcurrent::run(workerPool(), [&job, &layers] {
            job.areaOk = addContactRulesAreaRegions(layers.at(job.index), job.coordinates, job.areaRegions,
                                                    job.areaPart, &job.areaError);
        }));
    }
    // The VIAs each GND plane touches are read only by the export nets, which wait for the connectivity too: they
    // are worked out beside the rest and waited for there.
    // With current connections, what the naming reads of them is worked out in the same task, beside the clearance.
    QList<QStringList> planeLinks;
    std::optional<ExportNetNames> netNames;
    TaskJoin planeLinksTask(
        QtConcurrent::run(workerPool(), [&planeLinks, &netNames, &copy, &connected, connectionsCurrent] {
            {
                PerfTrace links("manufacturing.gerber.plane_links", 0.0);
                planeLinks = groundPlaneLinks(copy);
            }
            if (connectionsCurrent) {
                PerfTrace names("manufacturing.gerber.net_names", 0.0);
                netNames.emplace(connected, &planeLinks);
            }
        }));
    startConnectivity();
    // The other pieces of work: the objects of each layer.
    std::vector<std::function<void()>> tasks;
    for (LayerJob &job : jobs) {
        for (ObjectPart &map : layerObjectParts(layers.at(job.index), job.coordinates, context))
            job.parts.push_back(LayerJob::Part{std::move(map), {}, {}, {}, false});
        for (LayerJob::Part &part : job.parts)
            tasks.emplace_back([&part] { part.ok = part.map(part.layer, part.mapped, &part.error); });
    }
    // The placed components' pads in parts side by side with the layers' objects, each part of one layer, joined
    // after them as one loop over the components in list order would append them; the first failure in that order
    // is the one reported, after those of the layers. Every CAD layer checked above has its Gerber layer unless
    // the checks stopped, and then no pad is mapped.
    const QList<ComponentLibrary::ComponentInstance> &instances = std::as_const(copy).componentInstances();
    struct PadPart {
        qsizetype job = -1; // the layer's job, whose Gerber layer receives the part
        const ProjectImage *cadLayer = nullptr;
        QList<qsizetype> instances;
        qsizetype pads = 0;
        Layer layer;
        MappedDocument mapped;
        qsizetype failedAt = -1;
        QString error;
    };
    std::vector<PadPart> padParts;
    qsizetype firstPadFailure = instances.size();
    QString padFailure;
    if (!stopped) {
        QHash<qsizetype, qsizetype> jobOfLayer; // index in `layers` -> index in `jobs`
        for (qsizetype j = 0; j < jobs.size(); ++j)
            jobOfLayer.insert(jobs.at(j).index, j);
        QHash<qsizetype, size_t> partOfJob;
        for (qsizetype k = 0; k < instances.size(); ++k) {
            const ComponentLibrary::ComponentInstance &instance = instances.at(k);
            const auto remembered = cadLayers.constFind(instance.layer_id);
            QString problem;
            qsizetype job = -1;
            if (remembered == cadLayers.cend()) {
                problem = QStringLiteral("Component instance '") + instance.id +
                          QStringLiteral("' references missing CAD layer '") + instance.layer_id + QStringLiteral("'.");
            } else if (layerType(layers.at(*remembered)) != QLatin1String("COPPER")) {
                problem = QStringLiteral("Component instance '") + instance.id +
                          QStringLiteral("' must be placed on a copper CAD layer.");
            } else if ((job = jobOfLayer.value(*remembered, -1)) < 0) {
                problem = QStringLiteral("Internal Gerber layer mapping failure for '") + instance.layer_id +
                          QStringLiteral("'.");
            }
            if (!problem.isEmpty()) {
                firstPadFailure = k;
                padFailure = problem;
                break;
            }
            // A layer's components in parts of about kObjectsPerPart pads, in list order.
            auto part = partOfJob.find(job);
            if (part == partOfJob.end() || padParts[*part].pads >= kObjectsPerPart) {
                part = partOfJob.insert(job, padParts.size());
                padParts.push_back(PadPart{job, &layers.at(*remembered), {}, 0, {}, {}, -1, {}});
            }
            padParts[*part].instances.append(k);
            padParts[*part].pads += instance.definition_snapshot.footprint.pads.size();
        }
    }
    for (PadPart &part : padParts) {
        tasks.emplace_back([&part, &instances, &designators, &context] {
            const BoardCoordinateSystem coordinates = coordinateSystemForLayer(context, part.cadLayer->id());
            for (const qsizetype k : std::as_const(part.instances)) {
                const ComponentLibrary::ComponentInstance &instance = instances.at(k);
                const QString designator = designators.value(instance.id, instance.reference_designator.trimmed());
                for (const ComponentLibrary::FootprintPad &pad : instance.definition_snapshot.footprint.pads) {
                    if (!addFootprintPadFlashes(*part.cadLayer, instance, pad, designator, coordinates, part.layer,
                                                part.mapped, &part.error)) {
                        part.failedAt = k;
                        return;
                    }
                }
            }
        });
    }
    // Side by side rather than through a blocking map: the areas' clearances and the checks keep the pool busy by
    // now, and a blocking map then leaves nearly every part to this thread, while helpers queued on the pool take
    // parts up as its threads come free.
    SideBySide::forEach(qsizetype(tasks.size()), [&tasks](qsizetype k) { tasks[size_t(k)](); });
    tasks.clear();

    // Each layer's objects, then its footprint pads, then its copper voids are joined while the areas of the layers
    // with copper contact rules may still be worked out (their clearance is the longest work of the mapping); those
    // areas, which come first in their layer, are put in front of the rest once they are done. The first failure
    // reported is still the one a join of the layers in order, then of the pads, then of the voids meets.
    std::vector<qsizetype> padPrimitives(size_t(jobs.size()), 0);
    for (const PadPart &part : padParts)
        padPrimitives[size_t(part.job)] += part.layer.primitives.size();
    std::vector<QStringList> partNotes(size_t(jobs.size()));
    qsizetype failedJob = jobs.size(); // the first layer one of whose parts failed
    QString partFailure;
    for (qsizetype j = 0; j < jobs.size() && failedJob == jobs.size(); ++j) {
        LayerJob &job = jobs[j];
        qsizetype room = job.gerberLayer.primitives.size() + padPrimitives[size_t(j)];
        for (const LayerJob::Part &part : job.parts)
            room += part.layer.primitives.size();
        job.gerberLayer.primitives.reserve(room);
        for (LayerJob::Part &part : job.parts) {
            if (!part.ok) {
                failedJob = j;
                partFailure = part.error;
                break;
            }
            joinObjectPart(job.gerberLayer, part.layer);
            addStatistics(mapped.statistics, part.mapped.statistics);
            partNotes[size_t(j)].append(part.mapped.notes);
        }
    }
    for (const PadPart &part : padParts) {
        if (part.failedAt >= 0 && part.failedAt < firstPadFailure) {
            firstPadFailure = part.failedAt;
            padFailure = part.error;
        }
    }
    QStringList padNotes;
    QString voidFailure;
    bool voidFailed = false;
    if (failedJob == jobs.size() && !stopped && firstPadFailure == instances.size()) {
        for (PadPart &part : padParts) {
            joinObjectPart(jobs[part.job].gerberLayer, part.layer);
            addStatistics(mapped.statistics, part.mapped.statistics);
            padNotes.append(part.mapped.notes);
        }
        padParts.clear();
        // Copper voids clear everything else on their layer, footprint pads included: each project layer's voids go
        // to the Gerber layer of its id, in project order.
        QHash<QString, qsizetype> jobOfLayerId;
        for (qsizetype j = 0; j < jobs.size(); ++j)
            jobOfLayerId.insert(layers.at(jobs.at(j).index).id(), j);
        for (const ProjectImage &layer : layers) {
            const auto found = jobOfLayerId.constFind(layer.id());
            if (found != jobOfLayerId.cend() &&
                !addCopperVoidRegions(layer, coordinateSystemForLayer(context, layer.id()), jobs[*found].gerberLayer,
                                      &voidFailure)) {
                voidFailed = true;
                break;
            }
        }
    }

    // What reads the document before its net names reads no region of the areas of a copper layer with contact
    // rules (their clearance is still being worked out): it starts now, on a copy of the layers without them. Where
    // such areas lie on a layer of another kind, it waits for the whole document.
    std::optional<TaskJoin> beforeNames;
    const bool joinedAll = failedJob == jobs.size() && !stopped && firstPadFailure == instances.size() && !voidFailed;
    if (beforeNetNames && joinedAll && std::all_of(jobs.cbegin(), jobs.cend(), [](const LayerJob &job) {
            return !job.contactRules || isCopperLayer(job.gerberLayer);
        })) {
        Document withoutAreas = mapped.document;
        for (const LayerJob &job : std::as_const(jobs))
            withoutAreas.layers.append(job.gerberLayer);
        beforeNames.emplace(QtConcurrent::run(
            workerPool(), [&beforeNetNames, withoutAreas = std::move(withoutAreas)] { beforeNetNames(withoutAreas); }));
    }

    // With current connections the names are known once the plane links are: the primitives joined so far are named
    // now, beside the clearance (what reads the unnamed document has its copy), and written as Gerber text for the
    // package; the regions of the areas put in front are named when they come. The failures are reported where the
    // naming of the whole document reports them.
    bool namedAhead = false;
    std::optional<TaskJoin> nameAhead;
    if (connectionsCurrent && joinedAll && (!beforeNetNames || beforeNames)) {
        nameAhead.emplace(QtConcurrent::run(workerPool(), [&namedAhead, &planeLinksTask, &netNames, &jobs, &areaJobs,
                                                           &areaOrder, areasAhead] {
            planeLinksTask.finish();
            if (!netNames || !netNames->ok())
                return;
            PerfTrace ahead("manufacturing.gerber.named_ahead", 0.0);
            // The layers' own primitives and the areas of each layer made ahead are named and written side by side:
            // each names and writes lists of its own, and an area is taken up as soon as its clearance ends rather
            // than after the layers and the areas before it. The areas are started the smallest first (their
            // clearances end in about that order). What the areas read of their layer (its id, file function and
            // apertures) is taken here, before the layers' naming writes into them.
            struct AreaNaming {
                LayerJob *job = nullptr;
                QString layerId;
                QString fileFunction;
                QList<Aperture> apertures;
            };
            std::vector<AreaNaming> areaNamings;
            for (auto k = areaOrder.crbegin(); k != areaOrder.crend(); ++k) {
                LayerJob &job = *areaJobs[*k];
                if (job.areasMadeAhead)
                    areaNamings.push_back({&job, job.gerberLayer.attributes.value(QStringLiteral("SourceLayerId")),
                                           job.gerberLayer.fileFunction, job.gerberLayer.apertures});
            }
            const auto nameLayers = [&] {
                QList<Layer *> named;
                QStringList layerIds;
                for (LayerJob &job : jobs) {
                    named.append(&job.gerberLayer);
                    layerIds.append(job.gerberLayer.attributes.value(QStringLiteral("SourceLayerId")));
                }
                const QStringList failures = netNames->nameLayers(named, layerIds);
                std::vector<LayerJob *> written;
                for (qsizetype j = 0; j < jobs.size(); ++j) {
                    jobs[j].namingFailure = failures.at(j);
                    if (failures.at(j).isEmpty())
                        written.push_back(&jobs[j]);
                }
                Workers::blockingMap(written, [](LayerJob *job) {
                    job->writtenFrom = job->contactRules ? 1 : 0;
                    job->writtenAhead = writePrimitivesAhead(job->gerberLayer, job->writtenFrom);
                });
            };
            const auto nameAreas = [&](AreaNaming &naming) {
                LayerJob &job = *naming.job;
                ContactRulesAreas &made = areasAhead->take(job.index);
                if (!made.ok)
                    return;
                job.areaNamingFailure = netNames->nameLayers({&made.regions}, {naming.layerId}).constFirst();
                job.areasNamed = true;
                if (job.areaNamingFailure.isEmpty()) {
                    // Written as in the finished layer: its file function and apertures.
                    made.regions.fileFunction = naming.fileFunction;
                    made.regions.apertures = naming.apertures;
                    job.areasWrittenAhead = writePrimitivesAhead(made.regions, 0);
                }
            };
            SideBySide::forEach(qsizetype(areaNamings.size()) + 1, [&](qsizetype part) {
                if (part == 0)
                    nameLayers();
                else
                    nameAreas(areaNamings[size_t(part - 1)]);
            });
            namedAhead = true;
        }));
    }

    for (TaskJoin &task : areaTasks)
        task.finish();
    areaTasks.clear();
    if (nameAhead)
        nameAhead->finish();
    QStringList namingFailures; // with the names given ahead: each layer's areas, then the rest of it, in order
    for (qsizetype j = 0; j < jobs.size(); ++j) {
        LayerJob &job = jobs[j];
        if (job.contactRules) {
            if (job.areasMadeAhead) {
                ContactRulesAreas &made = areasAhead->take(job.index);
                job.areaRegions = std::move(made.regions);
                job.areaPart = std::move(made.part);
                job.areaError = std::move(made.error);
                job.areaOk = made.ok;
            }
            if (!job.areaOk) {
                fail(error, job.areaError);
                return std::nullopt;
            }
            if (namedAhead && !job.areasNamed)
                job.areaNamingFailure =
                    netNames
                        ->nameLayers({&job.areaRegions},
                                     {job.gerberLayer.attributes.value(QStringLiteral("SourceLayerId"))})
                        .constFirst();
            placeWrittenAhead(job.writtenAhead.get(), job.areaRegions.primitives.size() + job.writtenFrom);
            if (job.areasWrittenAhead) {
                if (job.writtenAhead)
                    job.areasWrittenAhead->stretches.append(job.writtenAhead->stretches);
                job.writtenAhead = std::move(job.areasWrittenAhead);
            }
            job.areaRegions.primitives.reserve(job.areaRegions.primitives.size() + job.gerberLayer.primitives.size());
            job.areaRegions.primitives.append(std::move(job.gerberLayer.primitives));
            job.gerberLayer.primitives = std::move(job.areaRegions.primitives);
            addStatistics(mapped.statistics, job.areaPart.statistics);
            mapped.notes.append(job.areaPart.notes);
        }
        if (j == failedJob) {
            fail(error, partFailure);
            return std::nullopt;
        }
        mapped.notes.append(partNotes[size_t(j)]);
        if (namedAhead) {
            namingFailures.append(job.areaNamingFailure);
            namingFailures.append(job.namingFailure);
        }
        if (!job.contactRules)
            placeWrittenAhead(job.writtenAhead.get(), job.writtenFrom);
        job.gerberLayer.writtenAhead = std::move(job.writtenAhead);
        mapped.document.layers.append(std::move(job.gerberLayer));
        ++mapped.statistics.mappedLayerCount;
    }
    jobs.clear();
    if (stopped) {
        fail(error, stopError);
        return std::nullopt;
    }
    if (firstPadFailure < instances.size()) {
        fail(error, padFailure);
        return std::nullopt;
    }
    mapped.notes.append(padNotes);
    if (voidFailed) {
        fail(error, voidFailure);
        return std::nullopt;
    }

    // The net names change no part of the document that is validated (with current connections most are given by
    // now), so a copy of it without them is validated
    // beside the wait for the connectivity and the naming; a failure is reported after those of the net names, as
    // before. The copy goes with the task, so that the naming writes into lists of its own once it is done. What
    // reads the unnamed document runs beside its validation.
    QString invalid;
    bool valid = false;
    const bool beforeNamesNow = beforeNetNames && !beforeNames;
    TaskJoin validation(QtConcurrent::run(
        workerPool(), [&valid, &invalid, &beforeNetNames, beforeNamesNow, unnamed = std::as_const(mapped.document)] {
            SideBySide::forEach(beforeNamesNow ? 2 : 1, [&](qsizetype part) {
                if (part == 0) {
                    PerfTrace validating("manufacturing.gerber.validation", 0.0);
                    valid = validateGerberDocument(unnamed, &invalid);
                } else {
                    beforeNetNames(unnamed);
                }
            });
        }));
    {
        PerfTrace wait("manufacturing.gerber.connectivity_wait", 0.0);
        if (connectivity)
            connectivity->finish();
    }
    {
        PerfTrace nets("manufacturing.gerber.nets", 0.0);
        planeLinksTask.finish();
        if (!netNames)
            netNames.emplace(connected, &planeLinks);
        mapped.notes.append(netNames->notes());
        if (!netNames->ok()) {
            fail(error, netNames->error());
            return std::nullopt;
        }
        if (namedAhead) {
            for (const QString &failure : std::as_const(namingFailures)) {
                if (!failure.isEmpty()) {
                    fail(error, failure);
                    return std::nullopt;
                }
            }
        } else if (!netNames->name(mapped.document, error)) {
            return std::nullopt;
        }
    }
    validation.finish();
    if (beforeNames)
        beforeNames->finish();
    if (!valid) {
        fail(error, QStringLiteral("Generated Gerber document is invalid: ") + invalid);
        return std::nullopt;
    }
    // The rebuilt copy's records are many small allocations: they are freed on the pool, not on the way out.
    Electrical::releaseOnPool(std::move(connected));
    return mapped;
}

} // namespace Gerber
