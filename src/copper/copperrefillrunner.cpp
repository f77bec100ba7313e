#include "copperrefillrunner.h"

#include "copperfillstreams.h"
#include "copperlayerhelpers.h"
#include "copperrefill.h"
#include "coppersignatures.h"
#include "separatedpaths.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

struct Job {
    CopperRefillRunner::Result result;
    QByteArray inputs;
};

} // namespace

QByteArray copperFillInputsDigest(const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &viaLinks,
                                  const QList<ComponentLibrary::ComponentInstance> *componentInstances) {
    SignatureStream digest;
    QDataStream &s = digest.stream();
    s << copperRulesSignature(layers, viaLinks, componentInstances, QString());
    // What the rules signature leaves out: the scale apart from the calibration product, and the VIAs and
    // areas of layers that are not copper layers (MASTER VIAs, misplaced voids).
    for (const ProjectImage &layer : layers) {
        s << layer.id() << layer.millimetersPerPixel() << layer.directionalCalibrationTransform()
          << layer.synchronizationTransform() << qint64(layer.vias().size());
        for (const CADVia &via : layer.vias())
            s << via.id << via.inter_layer_link_id << viaPixelCenter(via);
        s << qint64(layer.copperAreas().size());
        for (const CopperArea &area : layer.copperAreas())
            streamAreaInputs(s, area);
    }
    return digest.digest();
}

void applyCopperFillResults(QList<ProjectImage> &layers, const QList<ProjectImage> &filled) {
    QHash<QString, const ProjectImage *> byId;
    for (const ProjectImage &layer : filled)
        byId.insert(layer.id(), &layer);
    for (ProjectImage &layer : layers) {
        const ProjectImage *source = byId.value(layer.id());
        if (!source)
            continue;
        QHash<QString, const CopperArea *> sourceAreas;
        for (const CopperArea &area : source->copperAreas())
            sourceAreas.insert(area.id, &area);
        QList<CopperArea> areas = layer.copperAreas();
        bool changed = false;
        for (CopperArea &area : areas) {
            const CopperArea *from = sourceAreas.value(area.id);
            if (!from)
                continue;
            area.copyFillStateFrom(*from);
            changed = true;
        }
        if (changed)
            layer.setCopperAreas(areas);
    }
}

struct CopperRefillRunner::State {
    std::function<CADProject *()> provider;
    std::function<void(const Outcome &)> finished;
    Worker worker = &CopperRefillRunner::runRefill;
    QFutureWatcher<Job> *watcher = nullptr;
    bool busy = false;
    bool pending = false;
    bool pendingForce = false;
    bool pendingVoidErrors = false;
    bool runningForce = false;
    bool runningVoidErrors = false;
    Snapshot running; // the copy the running refill started from, still sharing the project's lists
};

CopperRefillRunner::CopperRefillRunner() : m_state(std::make_shared<State>()) {}

// The watcher goes with the runner; a refill still running finishes on its own copy and is forgotten.
CopperRefillRunner::~CopperRefillRunner() {
    if (m_state->watcher) {
        m_state->watcher->disconnect();
        delete m_state->watcher;
    }
}

void CopperRefillRunner::setProjectProvider(std::function<CADProject *()> provider) {
    m_state->provider = std::move(provider);
}

void CopperRefillRunner::setFinished(std::function<void(const Outcome &)> finished) {
    m_state->finished = std::move(finished);
}

void CopperRefillRunner::setWorker(Worker worker) {
    m_state->worker = std::move(worker);
}

bool CopperRefillRunner::isBusy() const {
    return m_state->busy || m_state->pending;
}

void CopperRefillRunner::request(bool force, bool collectVoidErrors) {
    m_state->pending = true;
    m_state->pendingForce = m_state->pendingForce || force;
    m_state->pendingVoidErrors = m_state->pendingVoidErrors || collectVoidErrors;
    if (!m_state->busy)
        start();
}

CopperRefillRunner::Result CopperRefillRunner::runRefill(const Snapshot &snapshot) {
    Result result;
    result.layers = snapshot.layers;
    const QList<ComponentLibrary::ComponentInstance> *instances =
        snapshot.componentInstances ? &*snapshot.componentInstances : nullptr;
    result.problems = refillCopperAreas(result.layers, snapshot.viaLinks, instances, snapshot.force,
                                        snapshot.collectVoidErrors ? &result.voidErrors : nullptr);
    result.ok = true;
    return result;
}

void CopperRefillRunner::start() {
    State &state = *m_state;
    CADProject *project = state.provider ? state.provider() : nullptr;
    if (!project) {
        state.pending = false;
        state.pendingForce = false;
        state.pendingVoidErrors = false;
        return;
    }
    Snapshot snapshot;
    snapshot.layers = project->layers();
    snapshot.viaLinks = project->viaLinks();
    snapshot.componentInstances = project->componentInstances();
    snapshot.force = state.pendingForce;
    snapshot.collectVoidErrors = state.pendingVoidErrors;
    state.running = snapshot;
    // The worker's copy shares no painter path with the project, which the GUI thread keeps drawing and
    // hit-testing meanwhile; the lists of state.running still share the project's for the check on return.
    separateCopperAreaPaths(snapshot.layers);
    state.runningForce = state.pendingForce;
    state.runningVoidErrors = state.pendingVoidErrors;
    state.pending = false;
    state.pendingForce = false;
    state.pendingVoidErrors = false;
    state.busy = true;

    const Worker worker = state.worker;
    // start() may run inside the previous watcher's signal: that watcher is released later.
    if (state.watcher) {
        state.watcher->disconnect();
        state.watcher->deleteLater();
    }
    state.watcher = new QFutureWatcher<Job>();
    QObject::connect(state.watcher, &QFutureWatcher<Job>::finished, state.watcher, [this] { onFinished(); });
    state.watcher->setFuture(QtConcurrent::run(workerPool(), [worker, snapshot]() {
        Job job;
        WorkerGuard::run(
            [&] {
                job.inputs =
                    copperFillInputsDigest(snapshot.layers, snapshot.viaLinks,
                                           snapshot.componentInstances ? &*snapshot.componentInstances : nullptr);
                job.result = worker(snapshot);
            },
            QStringLiteral("Copper refill failed."),
            [&job](const QString &reason) {
                job.result = Result();
                job.result.error = QStringLiteral("Copper refill failed: ") + reason;
            });
        return job;
    }));
}

void CopperRefillRunner::onFinished() {
    State &state = *m_state;
    const Job job = state.watcher->result();
    state.busy = false;
    const Snapshot started = std::exchange(state.running, Snapshot());
    if (state.pending) {
        // A newer request supersedes this result; what it was asked for is still owed.
        state.pendingForce = state.pendingForce || state.runningForce;
        state.pendingVoidErrors = state.pendingVoidErrors || state.runningVoidErrors;
        start();
        return;
    }
    if (!job.result.ok) {
        if (state.finished)
            state.finished({false, job.result.error, QString(), {}, {}});
        return;
    }
    CADProject *project = state.provider ? state.provider() : nullptr;
    if (!project)
        return;
    // Lists that still share their data with the copy are unchanged; others are compared by their inputs.
    const bool untouched = project->layers().constData() == started.layers.constData() &&
                           project->viaLinks().constData() == started.viaLinks.constData() &&
                           started.componentInstances &&
                           project->componentInstances().constData() == started.componentInstances->constData();
    if (!untouched &&
        copperFillInputsDigest(project->layers(), project->viaLinks(), &project->componentInstances()) != job.inputs) {
        // The project changed while the copy was filled: fill the present state instead.
        request(state.runningForce, state.runningVoidErrors);
        return;
    }
    applyCopperFillResults(project->layers(), job.result.layers);
    if (state.finished)
        state.finished({true, QString(), job.result.problems, job.result.voidErrors, job.result.layers});
}
