#include "electricalrebuild.h"

#include "cadproject.h"
#include "commonvias.h"
#include "connectionmodel.h"
#include "coppercrowding.h"
#include "copperlayerhelpers.h"
#include "copperrefill.h"
#include "detectorscans.h"
#include "heldbylayer.h"
#include "layerislands.h"
#include "networks.h"
#include "perftrace.h"
#include "rebuildpass.h"
#include "sidebyside.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <unordered_set>

namespace Electrical {

namespace {

// The rebuilds pass -1: each layer's default contact tolerance.
constexpr double kDefaultTolerance = -1.0;

// Called right after refusedAsCrowded let the project through, so the copper is not checked twice.
void refill(CADProject &project) {
    refillUncrowdedCopperAreas(project.layers(), project.viaLinks(), &project.componentInstances(), false);
}

void finishTotals(RebuildStats &stats, const QList<ElectricalConnection> &after,
                  const QList<ElectricalConnection> &before) {
    stats.connectionCount = int(after.size());
    // The records of one network mostly share its id's text: each text is looked at once.
    struct TextHash {
        size_t operator()(const std::pair<const QChar *, qsizetype> &text) const noexcept {
            return std::hash<const QChar *>()(text.first) ^ size_t(text.second);
        }
    };
    std::unordered_set<std::pair<const QChar *, qsizetype>, TextHash> texts;
    QSet<QString> networks;
    for (const ElectricalConnection &connection : after) {
        const QString &network = connection.network_id;
        if (!network.isEmpty() && texts.emplace(network.constData(), network.size()).second)
            networks.insert(network);
    }
    stats.networkCount = int(networks.size());
    stats.changed = after != before;
}

// Copper too crowded to rebuild in reasonable time and memory: nothing is filled or searched, and the records the
// detectors own go (a save writes no contact it could not find); the rest keep their networks.
bool refusedAsCrowded(CADProject &project, RebuildStats &stats) {
    stats.crowding = CopperCrowding::problem(project);
    if (stats.crowding.isEmpty())
        return false;
    PerfTrace trace("electrical.rebuild.crowded", 0.0);
    const QList<ElectricalConnection> before = project.electricalConnections();
    const QList<ConnectionKind> kinds = connectionKinds();
    QList<ElectricalConnection> kept;
    for (const ElectricalConnection &connection : before) {
        if (!kinds.contains(connection.kind))
            kept.append(connection);
    }
    assignNetworks(kept);
    project.setElectricalConnections(kept);
    finishTotals(stats, kept, before);
    return true;
}

bool stopped(const std::atomic_bool *stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

// The map on at most `lanes` threads (the calling one among them), each taking the next item as it is done with one;
// on one lane, the calling thread alone. Up to the helpers SideBySide lends, exactly the lanes' threads are woken
// (a blocking map of QtConcurrent wakes every idle thread of the pool, whatever the number of items); more lanes
// than that go through the pool's blocking map.
template <typename Sequence, typename Map> void mapInLanes(Sequence &sequence, Map &&map, int lanes) {
    const size_t count = size_t(sequence.size());
    if (lanes <= 1 || count < 2) {
        std::for_each(sequence.begin(), sequence.end(), map);
        return;
    }
    std::atomic<size_t> next = 0;
    const auto lane = [&](auto) {
        for (size_t i = next++; i < count; i = next++)
            map(sequence[i]);
    };
    const qsizetype wanted = qsizetype(std::min<size_t>(size_t(lanes), count));
    if (wanted - 1 <= SideBySide::helperCount()) {
        SideBySide::forEach(wanted, lane);
        return;
    }
    std::vector<int> lanesOfPool(static_cast<size_t>(wanted));
    Workers::blockingMap(lanesOfPool, lane);
}

// Below this many objects a layer's scans are prepared on the calling thread, and below this many records the
// detectors' findings are put together there: waking the pool costs more than the work.
constexpr qsizetype kSmallLayerObjects = 400;
constexpr qsizetype kSmallFindings = 4000;

std::atomic<qsizetype> &objectsPerLane() {
    static std::atomic<qsizetype> objects = 400;
    return objects;
}

int lanesFor(const CADProject &project) {
    qsizetype objects = 0;
    for (const ProjectImage &layer : project.layers()) {
        if (!isCopperCadLayer(layer))
            continue;
        objects += layer.traces().size() + layer.vias().size() + layer.pads().size() + layer.copperAreas().size();
    }
    for (const ComponentLibrary::ComponentInstance &instance : project.componentInstances())
        objects += instance.definition_snapshot.footprint.pads.size();
    const int threads = std::max(1, workerPool()->maxThreadCount());
    return int(std::clamp<qsizetype>(objects / std::max<qsizetype>(1, objectsPerLane().load()), 1, threads));
}

// The seven detectors in the order of a full rebuild, each under its scope when `scoped`, carrying the list in
// the pass; the caller stores the pass's final list.
void runDetectors(CADProject &project, RebuildPass &pass, RebuildStats &stats, bool scoped,
                  const std::atomic_bool *stop) {
    const auto step = [&](const char *scope, const auto &run) {
        if (stopped(stop))
            return;
        if (!scoped) {
            run();
            return;
        }
        PerfTrace trace(scope, 0.0);
        run();
    };
    step("electrical.full.trace_via", [&] { stats.traceVia = detectTraceVia(project, kDefaultTolerance, &pass); });
    step("electrical.full.trace_pad", [&] { stats.tracePad = detectTracePad(project, kDefaultTolerance, &pass); });
    step("electrical.full.trace_trace",
         [&] { stats.traceTrace = detectTraceTrace(project, kDefaultTolerance, &pass); });
    step("electrical.full.trace_area",
         [&] { stats.traceCopperArea = detectTraceCopperArea(project, kDefaultTolerance, &pass); });
    step("electrical.full.area_contacts",
         [&] { stats.areaContacts = detectAreaContacts(project, kDefaultTolerance, &pass); });
    step("electrical.full.component_pads", [&] {
        stats.traceComponentPad = detectTraceComponentPad(project, kDefaultTolerance, &pass);
        if (!stopped(stop))
            stats.viaComponentPad = detectViaComponentPad(project, &pass);
    });
}

} // namespace

namespace {

// The islands the last full rebuilds split, by layer id. They hold the area list they were split from, so a layer
// whose list shares its data with that one has the very same areas (any change to a list detaches it).
HeldByLayer<LayerIslands> &heldIslands() {
    static HeldByLayer<LayerIslands> islands;
    return islands;
}

std::shared_ptr<const LayerIslands> heldIslands(const ProjectImage &layer) {
    return islandsOfLastFullRebuild(layer.id(), layer.copperAreas());
}

} // namespace

namespace {

// The detector of each record of a stored list, where every record is of a detector's kind and the ids ascend
// strictly: then the list holds exactly what the detectors found when each detector's findings, sorted by id, are
// its records in the list's order.
struct StoredByDetector {
    bool usable = false;
    std::vector<qint8> detectorOf;

    bool matches(const QList<ElectricalConnection> &stored, int detector,
                 const QList<ElectricalConnection> &found) const {
        if (!usable)
            return false;
        qsizetype next = 0;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (detectorOf[size_t(i)] != detector)
                continue;
            if (next == found.size() || !sameRecordFields(found.at(next), stored.at(i)))
                return false;
            ++next;
        }
        return next == found.size();
    }
};

StoredByDetector storedByDetector(const QList<ElectricalConnection> &stored) {
    StoredByDetector result;
    result.detectorOf.resize(size_t(stored.size()));
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const ElectricalConnection &record = stored.at(i);
        const int d = detectorOfKind(record.kind);
        if (d < 0 || (i > 0 && !(stored.at(i - 1).id < record.id)))
            return {};
        result.detectorOf[size_t(i)] = qint8(d);
    }
    result.usable = true;
    return result;
}

} // namespace

std::shared_ptr<const LayerIslands> islandsOfLastFullRebuild(const QString &layerId, const QList<CopperArea> &areas) {
    return heldIslands().find(layerId, [&areas](const LayerIslands &islands) {
        return islands.areas.isSharedWith(areas) && islands.areas.size() == areas.size();
    });
}

qsizetype objectsPerRebuildThread() {
    return objectsPerLane().load();
}

void setObjectsPerRebuildThread(qsizetype objects) {
    objectsPerLane() = std::max<qsizetype>(1, objects);
}

DetectorFindings findAllContacts(const CADProject &project, const std::atomic_bool *stop,
                                 const QList<ElectricalConnection> *stored) {
    DetectorFindings findings;
    const QList<ProjectImage> &layers = project.layers();
    RebuildStats &stats = findings.stats;
    std::optional<PerfTrace> phase;
    phase.emplace("electrical.full.prepare", 0.0);

    // The islands of every area of every CAD layer are split side by side with everything else that can start
    // at once: the common VIAs, the counts and the scans that take no islands. The scans of the islands are
    // prepared when all islands are there.
    // A layer whose area list is still the very list of the last rebuild keeps the islands split then.
    std::vector<std::shared_ptr<const LayerIslands>> islands(size_t(layers.size()));
    std::vector<std::shared_ptr<LayerIslands>> fresh(size_t(layers.size()));
    std::vector<std::pair<qsizetype, qsizetype>> areaJobs;
    for (qsizetype l = 0; l < layers.size(); ++l) {
        const ProjectImage &layer = layers.at(l);
        if (!isCopperCadLayer(layer))
            continue;
        if ((islands[size_t(l)] = heldIslands(layer)))
            continue;
        fresh[size_t(l)] = unsplitLayerIslands(layer.copperAreas());
        islands[size_t(l)] = fresh[size_t(l)];
        for (qsizetype a = 0; a < layer.copperAreas().size(); ++a) {
            if (isContactArea(layer.copperAreas().at(a)))
                areaJobs.emplace_back(l, a);
        }
    }
    const int lanes = lanesFor(project);
    const auto split = [&fresh](const std::pair<qsizetype, qsizetype> &job) {
        splitAreaIslands(*fresh[size_t(job.first)], job.second);
    };

    const CommonViaKeys common = commonViaKeys(layers);
    ScanInputs inputs;
    inputs.tolerance = kDefaultTolerance;
    inputs.commonViaKeys = common.keys;
    inputs.instances = &project.componentInstances();
    stats.traceVia.synchronizedCadLayers = common.synchronizedCadLayers;
    stats.traceVia.commonVias = qint32(common.keys.size());
    for (const ProjectImage &layer : layers) {
        if (!isCopperCadLayer(layer))
            continue;
        stats.traceCopperArea.areas += nonVoidAreaCount(layer.copperAreas());
        stats.traceCopperArea.traces += usableTraceCount(layer.traces());
        stats.areaContacts.areas += contactAreaCount(layer.copperAreas());
        stats.traceComponentPad.componentPads += componentPadCount(layer, project.componentInstances());
    }

    struct Unit {
        int detector = 0;
        qsizetype layer = 0;
        std::unique_ptr<LayerScan> scan;
    };
    const auto takesIslands = [](int detector) {
        return detector == int(Detector::TraceArea) || detector == int(Detector::AreaContacts);
    };
    std::vector<Unit> units;
    for (int d = 0; d < kDetectorCount; ++d) {
        for (qsizetype l = 0; l < layers.size(); ++l)
            units.push_back(Unit{d, l, nullptr});
    }
    const auto prepare = [&](Unit &unit) {
        const ProjectImage &layer = layers.at(unit.layer);
        const std::shared_ptr<const LayerIslands> layerIslands = islands[size_t(unit.layer)];
        switch (Detector(unit.detector)) {
        case Detector::TraceVia:
            unit.scan = traceViaScan(layer, inputs);
            break;
        case Detector::TracePad:
            unit.scan = tracePadScan(layer, inputs);
            break;
        case Detector::TraceTrace:
            unit.scan = traceTraceScan(layer, inputs);
            break;
        case Detector::TraceArea:
            if (layerIslands)
                unit.scan = traceAreaScan(layer, inputs, layerIslands);
            break;
        case Detector::AreaContacts:
            if (layerIslands)
                unit.scan = areaContactScan(layer, inputs, layerIslands);
            break;
        case Detector::TraceComponentPad:
            unit.scan = traceComponentPadScan(layer, inputs);
            break;
        case Detector::ViaComponentPad:
            unit.scan = viaComponentPadScan(layer, inputs);
            break;
        }
    };
    // A layer this small is not worth a thread of its own.
    const auto small = [&layers](const Unit &unit) {
        const ProjectImage &layer = layers.at(unit.layer);
        return layer.traces().size() + layer.vias().size() + layer.pads().size() + layer.copperAreas().size() <
               kSmallLayerObjects;
    };
    // The areas are split first, side by side with the scans that take no islands, on the rebuild's lanes only.
    std::vector<Unit *> ofIslands;
    struct FirstJob {
        const std::pair<qsizetype, qsizetype> *area = nullptr;
        Unit *unit = nullptr;
    };
    std::vector<FirstJob> first;
    first.reserve(areaJobs.size() + units.size() + 1);
    // The stored list's records are sorted out by detector beside the first jobs, so that each detector's findings
    // are compared with them as soon as they are put together.
    StoredByDetector storedOf;
    if (stored)
        first.push_back(FirstJob{});
    for (const std::pair<qsizetype, qsizetype> &job : areaJobs)
        first.push_back(FirstJob{&job, nullptr});
    // With every layer's islands kept from the last rebuild, their scans are prepared among the first jobs too.
    const bool islandsFirst = !areaJobs.empty() || lanes == 1;
    for (Unit &unit : units) {
        if (takesIslands(unit.detector)) {
            if (islandsFirst)
                ofIslands.push_back(&unit);
            else
                first.push_back(FirstJob{nullptr, &unit});
        } else if (lanes > 1 && !small(unit)) {
            first.push_back(FirstJob{nullptr, &unit});
        }
    }
    mapInLanes(
        first,
        [&](const FirstJob &job) {
            if (job.area)
                split(*job.area);
            else if (job.unit)
                prepare(*job.unit);
            else
                storedOf = storedByDetector(*stored);
        },
        lanes);
    // The small layers' scans (every layer's, on one lane) are prepared here, in order.
    for (Unit &unit : units) {
        if (!takesIslands(unit.detector) && (lanes == 1 || small(unit)))
            prepare(unit);
    }
    for (qsizetype l = 0; l < layers.size(); ++l) {
        if (fresh[size_t(l)])
            heldIslands().hold(layers.at(l).id(), fresh[size_t(l)]);
    }
    if (stopped(stop))
        return findings;
    mapInLanes(
        ofIslands, [&prepare](Unit *unit) { prepare(*unit); }, lanes);
    if (stopped(stop))
        return findings;

    struct Part {
        const Unit *unit = nullptr;
        int begin = 0;
        int end = 0;
        FoundRecords found;
        double milliseconds = 0.0;
    };
    std::vector<Part> parts;
    for (const Unit &unit : units) {
        if (!unit.scan)
            continue;
        if (unit.detector == int(Detector::TraceTrace))
            stats.traceTrace.traces += qint32(unit.scan->probeCount());
        const int probes = unit.scan->probeCount();
        // Parts small enough to spread a large layer over every lane; an island's probes are few and heavy. On one
        // lane a layer's scan is one part.
        const int size = lanes == 1                                     ? std::max(1, probes)
                         : unit.detector == int(Detector::AreaContacts) ? 1
                                                                        : std::max(64, probes / (4 * lanes) + 1);
        for (int begin = 0; begin < probes; begin += size)
            parts.push_back(Part{&unit, begin, std::min(probes, begin + size), {}});
    }
    // A scan is let go by the part that finishes it last: its objects and indexes are not held while the other scans
    // run and the records are put together.
    std::vector<std::atomic<int>> partsLeft(units.size());
    for (const Part &part : parts)
        partsLeft[size_t(part.unit - units.data())].fetch_add(1, std::memory_order_relaxed);
    const auto finishPart = [&units, &partsLeft](const Part &part) {
        const size_t unit = size_t(part.unit - units.data());
        if (partsLeft[unit].fetch_sub(1, std::memory_order_acq_rel) == 1)
            units[unit].scan.reset();
    };
    // Each detector's records are put together, and compared with the stored list's, by the thread that finishes
    // its last part, while the other detectors' parts still run; the parts' records are let go there too.
    std::array<std::vector<Part *>, kDetectorCount> partsOf;
    for (Part &part : parts)
        partsOf[size_t(part.unit->detector)].push_back(&part);
    std::array<std::atomic<int>, kDetectorCount> detectorPartsLeft{};
    for (int d = 0; d < kDetectorCount; ++d)
        detectorPartsLeft[size_t(d)] = int(partsOf[size_t(d)].size());
    std::array<char, kDetectorCount> matchesStored{};
    const auto collect = [&](int d) {
        ConnectionCollector &collector = findings.found[size_t(d)];
        // Room for all of the detector's records at once: grown part by part it would come to up to twice theirs.
        qsizetype found = 0;
        for (const Part *part : partsOf[size_t(d)])
            found += part->found.records.size();
        collector.reserve(found);
        for (Part *part : partsOf[size_t(d)]) {
            switch (Detector(d)) {
            case Detector::TraceVia:
                collectFound(std::move(part->found), collector, &stats.traceVia.ambiguousTerminals);
                break;
            case Detector::TracePad:
                collectFound(std::move(part->found), collector, &stats.tracePad.ambiguousTerminals);
                break;
            case Detector::TraceTrace:
                collectFound(std::move(part->found), collector, nullptr, [&stats](const ElectricalConnection &record) {
                    if (isSegmentToSegmentRecord(record))
                        ++stats.traceTrace.segmentContacts;
                });
                break;
            case Detector::TraceArea:
                collectFound(std::move(part->found), collector, &stats.traceCopperArea.ambiguousTerminals);
                break;
            case Detector::AreaContacts:
                collectFound(std::move(part->found), collector, nullptr, [&stats](const ElectricalConnection &record) {
                    countAreaContact(record, stats.areaContacts);
                });
                break;
            case Detector::TraceComponentPad:
                collectFound(std::move(part->found), collector, &stats.traceComponentPad.ambiguousTerminals);
                break;
            case Detector::ViaComponentPad:
                collectFound(std::move(part->found), collector, nullptr);
                break;
            }
        }
        collector.sortById();
        if (stored)
            matchesStored[size_t(d)] = storedOf.matches(*stored, d, collector.records());
    };
    // The heavy parts of the islands start first; the records are put together in the order of `parts`.
    std::vector<Part *> running;
    running.reserve(parts.size());
    for (Part &part : parts) {
        if (takesIslands(part.unit->detector))
            running.push_back(&part);
    }
    for (Part &part : parts) {
        if (!takesIslands(part.unit->detector))
            running.push_back(&part);
    }
    phase.emplace("electrical.full.scan", 0.0);
    mapInLanes(
        running,
        [stop, &finishPart, &detectorPartsLeft, &collect](Part *part) {
            if (!stopped(stop)) {
                QElapsedTimer timer;
                timer.start();
                part->unit->scan->run(part->begin, part->end, part->found);
                part->milliseconds = double(timer.nsecsElapsed()) / 1e6;
            }
            finishPart(*part);
            const int d = part->unit->detector;
            if (detectorPartsLeft[size_t(d)].fetch_sub(1, std::memory_order_acq_rel) == 1 && !stopped(stop))
                collect(d);
        },
        lanes);
    if (stopped(stop))
        return findings;
    // Each detector's scope reports the time its parts took, added up over the threads.
    std::array<double, kDetectorCount> work{};
    for (Part &part : parts)
        work[size_t(part.unit->detector)] += part.milliseconds;
    PerfTrace::report("electrical.full.trace_via", work[size_t(Detector::TraceVia)], 0.0);
    PerfTrace::report("electrical.full.trace_pad", work[size_t(Detector::TracePad)], 0.0);
    PerfTrace::report("electrical.full.trace_trace", work[size_t(Detector::TraceTrace)], 0.0);
    PerfTrace::report("electrical.full.trace_area", work[size_t(Detector::TraceArea)], 0.0);
    PerfTrace::report("electrical.full.area_contacts", work[size_t(Detector::AreaContacts)], 0.0);
    PerfTrace::report("electrical.full.component_pads",
                      work[size_t(Detector::TraceComponentPad)] + work[size_t(Detector::ViaComponentPad)], 0.0);

    // What is left: the detectors that had no part to run.
    phase.emplace("electrical.full.collect", 0.0);
    for (int d = 0; d < kDetectorCount; ++d) {
        if (partsOf[size_t(d)].empty())
            collect(d);
    }
    findings.stored = stored && storedOf.usable &&
                      std::all_of(matchesStored.begin(), matchesStored.end(), [](char match) { return match != 0; });
    // Nothing waits for a large board's scans' memory: they are let go on the pool. A small board's go here, at less
    // than waking a thread costs.
    if (lanes > 1) {
        auto scans = std::make_shared<std::vector<Unit>>(std::move(units));
        workerPool()->start([scans = std::move(scans)]() mutable { scans.reset(); });
    }
    findings.lanes = lanes;
    findings.complete = true;
    return findings;
}

namespace {

// The statistics the findings give before any list takes them: the counts of what each detector found.
RebuildStats findingStats(const DetectorFindings &findings) {
    RebuildStats stats = findings.stats;
    stats.traceVia.connections = qint32(findings.found[size_t(Detector::TraceVia)].size());
    stats.tracePad.connections = qint32(findings.found[size_t(Detector::TracePad)].size());
    stats.traceTrace.connections = qint32(findings.found[size_t(Detector::TraceTrace)].size());
    stats.traceCopperArea.connections = qint32(findings.found[size_t(Detector::TraceArea)].size());
    stats.traceComponentPad.connections = qint32(findings.found[size_t(Detector::TraceComponentPad)].size());
    stats.viaComponentPad.connections = qint32(findings.found[size_t(Detector::ViaComponentPad)].size());
    return stats;
}

// Puts the findings in place detector by detector, as the detectors one after another would: each detector's
// records replace those of its kinds with its network count and changed flag.
void replaceInOrder(DetectorFindings &findings, RebuildPass &pass, RebuildStats &stats) {
    const auto replace = [&](Detector d, auto &detectorStats) {
        const ConnectionReplacement replaced =
            pass.connections.replace(detectorKinds(d), findings.found[size_t(d)].records());
        detectorStats.networks = replaced.networks;
        detectorStats.changed = replaced.changed;
    };
    stats = findingStats(findings);
    replace(Detector::TraceVia, stats.traceVia);
    replace(Detector::TracePad, stats.tracePad);
    replace(Detector::TraceTrace, stats.traceTrace);
    replace(Detector::TraceArea, stats.traceCopperArea);
    replace(Detector::AreaContacts, stats.areaContacts);
    replace(Detector::TraceComponentPad, stats.traceComponentPad);
    replace(Detector::ViaComponentPad, stats.viaComponentPad);
}

// The statistics of a rebuild that found what the list holds: every detector's pass leaves it, the first one
// names its networks.
void settleStoredFindings(const DetectorFindings &findings, RebuildStats &stats, int networks, bool renamed) {
    stats = findingStats(findings);
    for (qint32 *count : {&stats.traceVia.networks, &stats.tracePad.networks, &stats.traceTrace.networks,
                          &stats.traceCopperArea.networks, &stats.areaContacts.networks,
                          &stats.traceComponentPad.networks, &stats.viaComponentPad.networks})
        *count = networks;
    stats.traceVia.changed = renamed;
}

// The list the last full rebuild stored, with its networks named, and their number: a list that still shares its data
// with it is that very list, whose network ids need no second check. Only the last one is kept.
class NamedList {
public:
    bool current(const QList<ElectricalConnection> &list, int *networks) {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (list.isEmpty() || !list.isSharedWith(m_list) || list.size() != m_list.size())
            return false;
        *networks = m_networks;
        return true;
    }
    void hold(const QList<ElectricalConnection> &list, int networks) {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_list = list;
        m_networks = networks;
    }

private:
    std::mutex m_lock;
    QList<ElectricalConnection> m_list;
    int m_networks = 0;
};

NamedList &namedList() {
    static NamedList list;
    return list;
}

bool hasPlaneOrVoid(const CADProject &project) {
    for (const ProjectImage &layer : project.layers()) {
        for (const CopperArea &area : layer.copperAreas()) {
            if (area.ground_plane || area.copper_void)
                return true;
        }
    }
    return false;
}

} // namespace

namespace {

RebuildStats rebuildEverything(CADProject &project, const std::atomic_bool *stop, bool refilled) {
    PerfTrace scope("electrical.rebuild.full", 0.0);
    RebuildStats stats;
    if (refusedAsCrowded(project, stats))
        return stats;
    if (!refilled)
        refill(project);
    const QList<ElectricalConnection> before = project.electricalConnections();
    DetectorFindings findings;
    {
        PerfTrace trace("electrical.full.detectors", 0.0);
        findings = findAllContacts(project, stop, &before);
    }
    if (!findings.complete)
        return stats;
    {
        PerfTrace trace("electrical.full.networks", 0.0);
        int networks = 0;
        if (findings.stored) {
            const bool current = namedList().current(before, &networks) || networkIdsCurrent(before, &networks);
            QList<ElectricalConnection> named = before;
            if (!current)
                networks = assignNetworks(named);
            settleStoredFindings(findings, stats, networks, !current);
            project.setElectricalConnections(named);
        } else {
            RebuildPass pass(before);
            replaceInOrder(findings, pass, stats);
            project.setElectricalConnections(pass.connections.finish());
            networks = stats.viaComponentPad.networks;
        }
        namedList().hold(project.electricalConnections(), networks);
    }
    // Nothing waits for the findings' memory either on a board spread over threads (most of it when the stored list
    // already held them): it is let go on the pool.
    if (findings.lanes > 1) {
        auto found = std::make_shared<std::array<ConnectionCollector, kDetectorCount>>(std::move(findings.found));
        workerPool()->start([found = std::move(found)]() mutable { found.reset(); });
    }
    finishTotals(stats, project.electricalConnections(), before);
    return stats;
}

} // namespace

RebuildStats rebuildAll(CADProject &project, const std::atomic_bool *stop) {
    return rebuildEverything(project, stop, false);
}

RebuildStats rebuildAllRefilled(CADProject &project, const std::atomic_bool *stop) {
    return rebuildEverything(project, stop, true);
}

RebuildStats rebuildVias(CADProject &project) {
    PerfTrace scope("electrical.rebuild.via", 0.0);
    RebuildStats stats;
    if (refusedAsCrowded(project, stats))
        return stats;
    refill(project);
    const QList<ElectricalConnection> before = project.electricalConnections();
    RebuildPass pass(before);
    if (hasPlaneOrVoid(project))
        stats.traceCopperArea = detectTraceCopperArea(project, kDefaultTolerance, &pass);
    {
        PerfTrace trace("electrical.via.trace_contacts", 0.0);
        stats.traceVia = detectTraceVia(project, kDefaultTolerance, &pass);
    }
    {
        PerfTrace trace("electrical.via.area_contacts", 0.0);
        stats.areaContacts = detectAreaContacts(project, kDefaultTolerance, &pass);
    }
    stats.viaComponentPad = detectViaComponentPad(project, &pass);
    project.setElectricalConnections(pass.connections.finish());
    finishTotals(stats, project.electricalConnections(), before);
    return stats;
}

RebuildStats rebuildTraceLayer(CADProject &project, const QString &layerId) {
    PerfTrace scope("electrical.rebuild.trace_layer", 0.0);
    bool isCadLayer = false;
    for (const ProjectImage &layer : project.layers())
        isCadLayer = isCadLayer || (layer.id() == layerId && layer.layerKind() == QLatin1String("CAD"));
    if (!isCadLayer)
        return rebuildAll(project);

    RebuildStats stats;
    if (refusedAsCrowded(project, stats))
        return stats;
    refill(project);
    const QList<ElectricalConnection> before = project.electricalConnections();

    // The detectors run on a copy that holds only this layer's traces, pads and areas.
    CADProject copy = project;
    copy.setElectricalConnections({});
    for (ProjectImage &layer : copy.layers()) {
        if (layer.id() == layerId)
            continue;
        layer.setTraces({});
        layer.setPads({});
        layer.setCopperAreas({});
    }
    RebuildPass pass(copy.electricalConnections());
    runDetectors(copy, pass, stats, false, nullptr);
    copy.setElectricalConnections(pass.connections.finish());

    const QList<ConnectionKind> kinds = connectionKinds();
    QList<ElectricalConnection> merged;
    QSet<QString> retainedIds;
    for (const ElectricalConnection &c : before) {
        const bool onLayer = c.first.layerId == layerId || c.second.layerId == layerId;
        if (!onLayer || !kinds.contains(c.kind)) {
            merged.append(c);
            retainedIds.insert(c.id);
        }
    }
    for (const ElectricalConnection &c : copy.electricalConnections()) {
        if (!retainedIds.contains(c.id))
            merged.append(c);
    }
    stats.networkCount = assignNetworks(merged);
    stats.connectionCount = int(merged.size());
    stats.changed = merged != before;
    project.setElectricalConnections(merged);
    return stats;
}

} // namespace Electrical
