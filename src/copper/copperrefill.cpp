#include "copperrefill.h"
#include "coppercrowding.h"

#include "areacontacts.h"
#include "copperlayerhelpers.h"
#include "copperrulesfill.h"
#include "coppersignatures.h"
#include "coppervoids.h"
#include "groundplanefill.h"
#include "layercontacts.h"
#include "layercontactsahead.h"
#include "perftrace.h"
#include "rulesfillstate.h"
#include "workerwait.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <vector>

namespace {

const QString kNoAreaContact = QStringLiteral("Нет контакта между областями / No area contact: ");
const QString kPointAreaContact = QStringLiteral("Касание в точке, нет медной перемычки / Point-only area contact: ");

// A stored fill key is the layer digest (32 bytes) followed by the area's own key (32 bytes).
constexpr qsizetype kDigestSize = 32;

bool isPlane(const CopperArea &area) {
    return area.ground_plane && !area.copper_void;
}

// Digests of lists that the copies of a project share, remembered by the list data they were taken from. An
// entry holds a copy of its list: that data stays alive, and a list shared with it detaches before any write.
// So a list still shared with an entry holds exactly what the entry digested. Safe from several threads.
template <typename T> class ListDigests {
public:
    explicit ListDigests(qsizetype capacity) : m_capacity(capacity) {}

    QByteArray of(const QList<T> &list, QByteArray (*digest)(const QList<T> &)) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const Entry &entry : std::as_const(m_entries)) {
                if (entry.list.isSharedWith(list))
                    return entry.digest;
            }
        }
        QByteArray result = digest(list);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.prepend({list, result});
        if (m_entries.size() > m_capacity)
            m_entries.removeLast();
        return result;
    }

private:
    struct Entry {
        QList<T> list;
        QByteArray digest;
    };
    const qsizetype m_capacity;
    std::mutex m_mutex;
    QList<Entry> m_entries;
};

// copperSharedInputsDigest, remembered like ListDigests by the layers' frames and the lists it reads.
class SharedInputDigests {
public:
    QByteArray of(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                  const QList<ComponentLibrary::ComponentInstance> *componentInstances) {
        Entry key;
        key.frames = copperLayerFramesKey(layers);
        key.vias.reserve(layers.size());
        for (const ProjectImage &layer : layers)
            key.vias.append(layer.vias());
        key.links = viaLinks;
        key.hasInstances = componentInstances != nullptr;
        if (componentInstances)
            key.instances = *componentInstances;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (const Entry &entry : std::as_const(m_entries)) {
                if (entry.holds(key))
                    return entry.digest;
            }
        }
        key.digest = copperSharedInputsDigest(layers, viaLinks, componentInstances);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.prepend(key);
        if (m_entries.size() > kCapacity)
            m_entries.removeLast();
        return key.digest;
    }

private:
    static constexpr qsizetype kCapacity = 4;
    struct Entry {
        QByteArray frames;
        QList<QList<CADVia>> vias;
        QList<ViaLinking::Link> links;
        bool hasInstances = false;
        QList<ComponentLibrary::ComponentInstance> instances;
        QByteArray digest;

        bool holds(const Entry &key) const {
            if (frames != key.frames || vias.size() != key.vias.size() || !links.isSharedWith(key.links) ||
                hasInstances != key.hasInstances || !instances.isSharedWith(key.instances))
                return false;
            for (qsizetype i = 0; i < vias.size(); ++i) {
                if (!vias.at(i).isSharedWith(key.vias.at(i)))
                    return false;
            }
            return true;
        }
    };
    std::mutex m_mutex;
    QList<Entry> m_entries;
};

SharedInputDigests &sharedInputDigests() {
    static SharedInputDigests digests;
    return digests;
}

// A few versions of every layer of a few projects.
ListDigests<CADTrace> &traceDigests() {
    static ListDigests<CADTrace> digests(64);
    return digests;
}

ListDigests<CADPad> &padDigests() {
    static ListDigests<CADPad> digests(64);
    return digests;
}

// Everything any fill of the layer reads: the inputs every layer shares, the layer's own traces, pads and areas
// with their rules, and what the shared part leaves out (the scale and directional calibration apart from their
// product, the MASTER VIAs of its through VIAs on layers that are not copper layers). Equal digests mean every
// area of the layer is current.
QByteArray layerDigest(const QByteArray &shared, const QList<ProjectImage> &layers,
                       const QList<ViaLinking::Link> &viaLinks, const ProjectImage &layer) {
    SignatureStream digest;
    QDataStream &s = digest.stream();
    s << shared << traceDigests().of(layer.traces(), copperTracesDigest)
      << padDigests().of(layer.pads(), copperPadsDigest) << copperAreasDigest(layer.copperAreas())
      << layer.millimetersPerPixel() << layer.directionalCalibrationTransform();
    QHash<QString, const ProjectImage *> byId;
    for (const ProjectImage &entry : layers) {
        if (!byId.contains(entry.id()))
            byId.insert(entry.id(), &entry);
    }
    // Each master layer's VIAs by id (the first of a repeated id), made once rather than searched per link.
    QHash<const ProjectImage *, QHash<QString, qsizetype>> viaIndex;
    for (const ViaLinking::Link &link : viaLinks) {
        if (!link.through_stack || link.synchronization_group_id != layer.synchronizationGroupId())
            continue;
        const ProjectImage *master = byId.value(link.master_layer_id);
        if (!master)
            continue;
        s << master->synchronizationTransform();
        auto index = viaIndex.find(master);
        if (index == viaIndex.end()) {
            index = viaIndex.insert(master, {});
            const QList<CADVia> &vias = master->vias();
            index->reserve(vias.size());
            for (qsizetype i = 0; i < vias.size(); ++i) {
                if (!index->contains(vias.at(i).id))
                    index->insert(vias.at(i).id, i);
            }
        }
        const auto at = index->constFind(link.master_via_id);
        if (at != index->constEnd())
            s << viaPixelCenter(master->vias().at(at.value()));
    }
    return digest.digest();
}

QString problemOf(const CopperArea &area, const QString &layerId) {
    // Legacy plane errors already name the layer ("GND [layer / area]: ...").
    if (area.fill_error.startsWith(QLatin1String("GND [")))
        return area.fill_error;
    return layerId + QStringLiteral(": ") + area.fill_error;
}

void markStale(CopperArea &area) {
    area.refill_required = true;
    area.fill_valid = false;
    area.has_precise_outline = false;
    area.fill_error = copperRefillRequiredText();
}

void failFill(CopperArea &area, const QString &what) {
    area.fill_valid = false;
    area.fill_path = QPainterPath();
    area.fill_polygons.clear();
    area.fill_signature.clear();
    area.refill_required = false;
    area.fill_error = QStringLiteral("Copper fill failed: ") + what;
}

void failFill(CopperArea &area, const std::exception &error) {
    failFill(area, QString::fromLocal8Bit(error.what()));
}

void clearFill(CopperArea &area) {
    area.fill_valid = false;
    area.fill_path = QPainterPath();
    area.fill_polygons.clear();
    area.fill_error.clear();
    area.refill_required = false;
}

// Declared area-to-area contacts that the poured copper does not deliver; true when a warning changed.
bool checkAreaContacts(QList<CopperArea> &areas) {
    QList<QStringList> before;
    for (CopperArea &area : areas) {
        before.append(area.fill_warnings);
        for (qsizetype i = area.fill_warnings.size() - 1; i >= 0; --i) {
            const QString &warning = area.fill_warnings.at(i);
            if (warning.startsWith(kNoAreaContact) || warning.startsWith(kPointAreaContact))
                area.fill_warnings.removeAt(i);
        }
    }
    for (CopperArea &area : areas) {
        if (!area.has_copper_contact_rules || !area.fill_valid || area.refill_required)
            continue;
        for (const CopperArea &other : std::as_const(areas)) {
            if (other.id == area.id || other.copper_void)
                continue;
            const bool declared =
                areaContactMode(area, other) == ContactMode::Connect ||
                (other.has_copper_contact_rules && areaContactMode(other, area) == ContactMode::Connect);
            if (!declared)
                continue;
            const QPainterPath a = copperAreaPath(area);
            const QPainterPath b = copperAreaPath(other);
            if (areaPathsShareCopper(a, b))
                continue;
            area.fill_warnings.append((areaPathsTouchAtPoint(a, b) ? kPointAreaContact : kNoAreaContact) + other.id);
        }
    }
    for (qsizetype i = 0; i < areas.size(); ++i) {
        if (areas.at(i).fill_warnings != before.at(i))
            return true;
    }
    return false;
}

// What the planes filled by their copper rules read besides their own records: per layer (by index) its contacts,
// collected once from the contacts its areas read last, and its NPTH holes.
struct RulesInputs {
    QList<int> layers; // the layers holding such a plane
    std::vector<std::shared_ptr<const LayerContacts>> contacts;
    std::vector<QList<NpthHole>> holes;
};

RulesInputs collectRulesInputs(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                               const QList<ComponentLibrary::ComponentInstance> *componentInstances,
                               const QList<int> &planeLayers, const QList<QList<CopperArea>> &updated,
                               const LayerContactsAhead *ahead) {
    RulesInputs inputs;
    for (const int l : planeLayers) {
        const QList<CopperArea> &areas = updated.at(l);
        if (std::any_of(areas.cbegin(), areas.cend(),
                        [](const CopperArea &a) { return isPlane(a) && a.explicit_copper_rules; }))
            inputs.layers.append(l);
    }
    if (inputs.layers.isEmpty())
        return inputs;
    PerfTrace phase("copper.refill.collect", 0.0);
    inputs.contacts.resize(size_t(layers.size()));
    inputs.holes.resize(size_t(layers.size()));
    Workers::blockingMap(inputs.layers, [&](int l) {
        const ProjectImage &layer = layers.at(l);
        std::shared_ptr<const LayerContacts> previous;
        for (const CopperArea &area : updated.at(l)) {
            if (area.fill_cache && area.fill_cache->layerId == layer.id() && area.fill_cache->contacts) {
                previous = area.fill_cache->contacts;
                break;
            }
        }
        // A layer none of whose areas has filled yet (its first plane) follows the collection made ahead for it.
        if (!previous && ahead)
            previous = ahead->of(layer.id());
        inputs.contacts[size_t(l)] = LayerContacts::collect(layer, layers, viaLinks, componentInstances, previous);
        inputs.holes[size_t(l)] = npthHolesOnLayer(layer, layers);
    });
    return inputs;
}

// The planes filled by their copper rules, each from its layer's collected inputs at the cost of what changed since
// its last fill (fill_cache). With `ahead`, a new fill is taken less its layer's voids as soon as it is made.
void fillRulesPlanes(const QList<ProjectImage> &layers, const RulesInputs &inputs, bool force,
                     QList<QList<CopperArea>> &updated, QList<bool> &changed, const std::atomic_bool *stop,
                     CopperVoidsAhead *ahead) {
    const QList<int> &rulesLayers = inputs.layers;
    if (rulesLayers.isEmpty())
        return;
    const std::vector<std::shared_ptr<const LayerContacts>> &contacts = inputs.contacts;
    const std::vector<QList<NpthHole>> &holes = inputs.holes;
    PerfTrace phase("copper.refill.planes", 0.0);
    struct Job {
        int layer = -1;
        qsizetype area = -1;
        CopperArea result;
        bool changed = false;
    };
    std::vector<Job> jobs;
    for (const int l : std::as_const(rulesLayers)) {
        for (qsizetype i = 0; i < updated.at(l).size(); ++i) {
            const CopperArea &area = updated.at(l).at(i);
            if (isPlane(area) && area.explicit_copper_rules)
                jobs.push_back({l, i, area, false});
        }
    }
    // The planes are filled side by side, and each builds its groups of cut-outs side by side too: a large plane is
    // usually the last one left, and its groups then take the threads the others have left (the maps wait as
    // WorkerPoolWait does, so a pool thread waiting on its own map gives its place up).
    const auto run = [&](Job &job) {
        if (stop && stop->load())
            return;
        CopperArea &area = job.result;
        const std::shared_ptr<const LayerContacts> &layerContacts = contacts[size_t(job.layer)];
        const std::shared_ptr<const CopperFillCache> cacheBefore = area.fill_cache;
        try {
            const bool staleIfChanged = area.has_copper_contact_rules && !area.auto_refill && !force;
            const auto madeFill = [ahead, &job](const CopperArea &made) { ahead->workPlane(job.layer, made); };
            const RulesFillOutcome outcome =
                fillWithCopperRules(layers.at(job.layer), area, layerContacts, holes[size_t(job.layer)], staleIfChanged,
                                    true, ahead ? madeFill : std::function<void(const CopperArea &)>());
            if (outcome.stale) {
                markStale(area);
                job.changed = true;
                return;
            }
            if (!outcome.current)
                area.fill_error = outcome.error;
            if (area.fill_cache) {
                SignatureStream identity;
                identity.stream() << layerContacts->serial();
                area.fill_signature = identity.digest() + area.fill_cache->key;
            }
            job.changed = !outcome.current || area.fill_cache != cacheBefore;
        } catch (const std::exception &error) {
            failFill(area, error);
            job.changed = true;
        }
    };
    if (jobs.size() == 1)
        run(jobs.front());
    else
        Workers::blockingMap(jobs, run);
    for (const Job &job : jobs) {
        if (!job.changed)
            continue;
        updated[job.layer][job.area] = job.result;
        changed[job.layer] = true;
    }
}

// The legacy GND planes (no copper rules): each is refilled whole when its fill key changed, and taken less its
// layer's voids at once when `ahead` is given.
void fillLegacyPlanes(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                      const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force,
                      const QList<int> &planeLayers, QList<QList<CopperArea>> &updated, QList<bool> &changed,
                      const std::atomic_bool *stop, CopperVoidsAhead *ahead) {
    const auto isLegacy = [](const CopperArea &area) { return isPlane(area) && !area.explicit_copper_rules; };
    QList<int> legacyLayers;
    for (const int l : planeLayers) {
        const QList<CopperArea> &areas = updated.at(l);
        if (std::any_of(areas.cbegin(), areas.cend(), isLegacy))
            legacyLayers.append(l);
    }
    if (legacyLayers.isEmpty())
        return;
    // First every plane is checked in order (cheap: signatures and fill keys); the fills that must run are
    // independent of one another and run side by side; the results go back in order.
    const QByteArray shared = sharedInputDigests().of(layers, viaLinks, componentInstances);
    std::vector<QByteArray> digests(size_t(layers.size()));
    Workers::blockingMap(legacyLayers,
                         [&](int l) { digests[size_t(l)] = layerDigest(shared, layers, viaLinks, layers.at(l)); });
    struct Candidate {
        int layer = -1;
        qsizetype area = -1;
        GroundPlaneFillPlan plan;
        QByteArray key;
        CopperGeometryCache cache;
        QString failure; // what an exception said
        bool failed = false;
    };
    std::vector<Candidate> candidates;
    for (const int l : std::as_const(legacyLayers)) {
        const QByteArray &digest = digests[size_t(l)];
        for (qsizetype i = 0; i < updated.at(l).size(); ++i) {
            const CopperArea &area = updated.at(l).at(i);
            if (!isLegacy(area))
                continue;
            const QByteArray &stored = area.fill_signature;
            if (stored.size() == 2 * kDigestSize && stored.left(kDigestSize) == digest && isSettledFill(area))
                continue;
            changed[l] = true;
            Candidate candidate;
            candidate.layer = l;
            candidate.area = i;
            candidate.cache.transform = layers.at(l).pixelToMillimeterTransform();
            candidates.push_back(std::move(candidate));
        }
    }
    Workers::blockingMap(candidates, [&](Candidate &candidate) {
        if (stop && stop->load())
            return;
        const ProjectImage &layer = layers.at(candidate.layer);
        const CopperArea &area = updated.at(candidate.layer).at(candidate.area);
        try {
            candidate.plan = planGroundPlaneFill(layer, area, layers, viaLinks, componentInstances, candidate.cache);
            candidate.key = groundPlaneFillKey(candidate.plan);
        } catch (const std::exception &error) {
            candidate.failed = true;
            candidate.failure = QString::fromLocal8Bit(error.what());
        }
    });
    struct Job {
        int layer = -1;
        qsizetype area = -1;
        CopperArea result;
        GroundPlaneFillPlan plan;
    };
    QList<Job> jobs;
    for (Candidate &candidate : candidates) {
        CopperArea &area = updated[candidate.layer][candidate.area];
        if (candidate.failed) {
            failFill(area, candidate.failure);
            continue;
        }
        const QByteArray &digest = digests[size_t(candidate.layer)];
        const QByteArray stored = area.fill_signature;
        if (stored.size() == 2 * kDigestSize && stored.mid(kDigestSize) == candidate.key && isSettledFill(area)) {
            area.fill_signature = digest + candidate.key;
            continue;
        }
        if (area.has_copper_contact_rules && !area.auto_refill && !force) {
            markStale(area);
            continue;
        }
        clearFill(area);
        area.fill_signature = digest + candidate.key;
        jobs.append({candidate.layer, candidate.area, area, std::move(candidate.plan)});
    }
    candidates.clear();
    const auto run = [&layers, stop, ahead](Job &job) {
        if (stop && stop->load())
            return;
        try {
            fillFromGroundPlanePlan(job.plan, layers.at(job.layer), job.result);
        } catch (const std::exception &error) {
            failFill(job.result, error);
        }
        if (ahead)
            ahead->workPlane(job.layer, job.result);
    };
    if (jobs.size() == 1)
        run(jobs.first());
    else if (jobs.size() > 1)
        Workers::blockingMap(jobs, run);
    for (const Job &job : std::as_const(jobs))
        updated[job.layer][job.area] = job.result;
}
} // namespace

QString copperRefillRequiredText() {
    return QStringLiteral("Заливка устарела — примените настройки области для пересчёта / Refill required.");
}

namespace {

// The crowding check that may refuse the refill (empty: none) and what it found. With `besideFills`, the plane fills
// run beside the check too (an edit's refill from copper found uncrowded before, whose fills cost what the edit
// changed): a refusal then drops what they made and skips the fills not yet begun.
struct CrowdingGate {
    std::function<QString()> check;
    QString refused;
    bool besideFills = false;
    std::atomic_bool refusing{false};
};

// The plane step; with a gate, its check runs beside the collection of the planes' contacts (both only read the
// layers), and a refusal leaves every fill as it was.
QString fillGatedCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                             const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force,
                             CrowdingGate *gate, CopperVoidsAhead *ahead,
                             const LayerContactsAhead *contactsAhead = nullptr) {
    const auto hasPlane = [](const ProjectImage &layer) {
        const QList<CopperArea> &areas = layer.copperAreas();
        return std::any_of(areas.cbegin(), areas.cend(), isPlane);
    };
    if (std::none_of(layers.cbegin(), layers.cend(), hasPlane)) {
        if (gate)
            gate->refused = gate->check();
        return QString();
    }

    QList<int> planeLayers;
    for (int l = 0; l < layers.size(); ++l) {
        if (hasPlane(layers.at(l)))
            planeLayers.append(l);
    }
    QList<QList<CopperArea>> updated(layers.size());
    QList<bool> changed(layers.size(), false);
    for (const int l : std::as_const(planeLayers))
        updated[l] = layers.at(l).copperAreas();
    RulesInputs inputs;
    const QList<ProjectImage> &read = layers; // the fills only read the layers until their results are stored
    const auto collect = [&] {
        inputs = collectRulesInputs(read, viaLinks, componentInstances, planeLayers, updated, contactsAhead);
    };
    const std::atomic_bool *stop = gate && gate->besideFills ? &gate->refusing : nullptr;
    const auto fill = [&] {
        fillRulesPlanes(read, inputs, force, updated, changed, stop, ahead);
        if (!stop || !stop->load())
            fillLegacyPlanes(read, viaLinks, componentInstances, force, planeLayers, updated, changed, stop, ahead);
    };
    if (gate) {
        SideBySide::forEach(2, [&](qsizetype k) {
            if (k == 0) {
                gate->refused = gate->check();
                gate->refusing = !gate->refused.isEmpty();
            } else {
                collect();
                if (gate->besideFills && !gate->refusing.load())
                    fill();
            }
        });
        if (!gate->refused.isEmpty())
            return QString();
        if (!gate->besideFills)
            fill();
    } else {
        collect();
        fill();
    }

    QStringList problems;
    for (int l = 0; l < layers.size(); ++l) {
        if (!hasPlane(layers.at(l)))
            continue;
        const QList<CopperArea> &areas = changed.at(l) ? updated.at(l) : layers.at(l).copperAreas();
        for (const CopperArea &area : areas) {
            if (isPlane(area) && !area.refill_required && !area.fill_error.isEmpty())
                problems.append(problemOf(area, layers.at(l).id()));
        }
        if (changed.at(l))
            layers[l].setCopperAreas(areas);
    }
    return problems.join(QLatin1Char('\n'));
}

QString refillCheckedCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                 const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force,
                                 QHash<QString, QString> *voidErrors, CrowdingGate *gate,
                                 const LayerContactsAhead *contactsAhead = nullptr) {
    if (voidErrors)
        voidErrors->clear();
    QStringList problems;
    // The voids' work that needs no fill (their union, the areas whose copper is their outline) runs beside the
    // plane step, and each plane's copper less the voids right after its fill.
    CopperVoidsAhead ahead(layers);
    QString fillProblems;
    SideBySide::forEach(2, [&](qsizetype k) {
        if (k == 0)
            fillProblems =
                fillGatedCopperAreas(layers, viaLinks, componentInstances, force, gate, &ahead, contactsAhead);
        else
            ahead.workOutlines(gate ? &gate->refusing : nullptr);
    });
    if (gate && !gate->refused.isEmpty())
        return gate->refused;
    if (!fillProblems.isEmpty())
        problems.append(fillProblems);
    PerfTrace after("copper.refill.voids_and_contacts", 0.0);
    // Each layer's voids and area contacts read that layer alone: the layers are worked side by side, their problems
    // told in layer order.
    struct LayerWork {
        QString voidError;
        std::exception_ptr failure;
    };
    std::vector<LayerWork> work(size_t(layers.size()));
    QList<int> indexes(layers.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    ProjectImage *const layerData = layers.data(); // detached here, not on the pool
    Workers::blockingMap(indexes, [layerData, &work, &ahead](int l) {
        try {
            ProjectImage &layer = layerData[l];
            work[size_t(l)].voidError = refillCopperVoids(layer, &ahead);
            QList<CopperArea> areas = layer.copperAreas();
            if (checkAreaContacts(areas))
                layer.setCopperAreas(areas);
        } catch (...) {
            work[size_t(l)].failure = std::current_exception();
        }
    });
    for (qsizetype l = 0; l < layers.size(); ++l) {
        if (work[size_t(l)].failure)
            std::rethrow_exception(work[size_t(l)].failure);
        const QString &voidError = work[size_t(l)].voidError;
        if (!voidError.isEmpty()) {
            problems.append(layers.at(l).id() + QStringLiteral(": ") + voidError);
            if (voidErrors)
                voidErrors->insert(layers.at(l).id(), voidError);
        }
    }
    return problems.join(QLatin1Char('\n'));
}

// The crowding check of the layers as they stand when it runs.
std::function<QString()> crowdingCheck(const QList<ProjectImage> &layers,
                                       const QList<ComponentLibrary::ComponentInstance> *componentInstances) {
    return [&layers, componentInstances] {
        PerfTrace trace("copper.refill.crowding", 0.0);
        return CopperCrowding::problem(layers, componentInstances ? *componentInstances
                                                                  : QList<ComponentLibrary::ComponentInstance>());
    };
}

} // namespace

QString fillCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                        const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force) {
    return fillGatedCopperAreas(layers, viaLinks, componentInstances, force, nullptr, nullptr);
}

QString refillCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                          const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force,
                          QHash<QString, QString> *voidErrors, const LayerContactsAhead *ahead) {
    // Copper too crowded to fill in reasonable time keeps the fills it has, and says which object it is. The check
    // runs beside the collection of the planes' contacts, which changes nothing; a refusal comes before any fill.
    CrowdingGate gate;
    gate.check = crowdingCheck(layers, componentInstances);
    return refillCheckedCopperAreas(layers, viaLinks, componentInstances, force, voidErrors, &gate, ahead);
}

QString refillFollowingCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                   const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force,
                                   const LayerContactsAhead *ahead) {
    CrowdingGate gate;
    gate.besideFills = true;
    gate.check = crowdingCheck(layers, componentInstances);
    return refillCheckedCopperAreas(layers, viaLinks, componentInstances, force, nullptr, &gate, ahead);
}

QString refillUncrowdedCopperAreas(QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                   const QList<ComponentLibrary::ComponentInstance> *componentInstances, bool force,
                                   QHash<QString, QString> *voidErrors) {
    return refillCheckedCopperAreas(layers, viaLinks, componentInstances, force, voidErrors, nullptr);
}
