#include "asyncconnectivityrebuild.h"

#include "perftrace.h"
#include "poolrelease.h"
#include "separatedpaths.h"
#include "workerpool.h"

#include <QScopeGuard>
#include <QThreadPool>

#include <chrono>
#include <utility>

namespace {

constexpr int kDebounceMs = 25;

// The threads the whole rebuilds run on, apart from the worker pool: a rebuild starts at once, also while other work
// (an audit, an export) holds every thread of the pool; its side-by-side parts still go to the pool, where the thread
// that asks takes part. Two, so that a task of a closed project still running does not hold up the next one. Never
// destroyed, like the worker pool: a task may still run at exit. Below the window's priority, like the pool. (A follow
// of an edit, which the window waits for, runs on the foreground pool with its side-by-side parts.)
QThreadPool *rebuildThreads() {
    static QThreadPool *const pool = makeBackgroundPool(2, QStringLiteral("velmoraRebuild"));
    return pool;
}

using Electrical::releaseOnPool;

AsyncConnectivityRebuild::FollowingWorker stoppable(AsyncConnectivityRebuild::Worker worker) {
    return [worker = std::move(worker)](CADProject &project, const std::atomic_bool &) {
        if (worker)
            worker(project);
        return false;
    };
}

AsyncConnectivityRebuild::FollowingWorker rebuilding(AsyncConnectivityRebuild::StoppableWorker worker) {
    return [worker = std::move(worker)](CADProject &project, const std::atomic_bool &stop) {
        if (worker)
            worker(project, stop);
        return false;
    };
}

} // namespace

AsyncConnectivityRebuild::AsyncConnectivityRebuild(QObject *parent, Worker worker)
    : AsyncConnectivityRebuild(parent, stoppable(std::move(worker))) {}

AsyncConnectivityRebuild::AsyncConnectivityRebuild(QObject *parent, StoppableWorker worker)
    : AsyncConnectivityRebuild(parent, rebuilding(std::move(worker))) {}

AsyncConnectivityRebuild::AsyncConnectivityRebuild(QObject *parent, FollowingWorker worker)
    : QObject(parent), m_worker(std::move(worker)),
      m_runner(
          [worker = m_worker](const Job &input, const JobStopToken &stop) {
              const qint64 began = AsyncConnectivityRebuild::now();
              PerfTrace scope("electrical.commit.background", 0.0);
              // The copy's copper-area paths stay shared with the open project: their bounds were made before the
              // copy was handed over, so that neither thread writes into what the other reads (a board's planes take
              // tens of milliseconds to copy apart, which every follow would wait for).
              Result job = input.copy;
              // The fills as the copy came, so that publishing needs not compare the fills the rebuild kept.
              QList<QList<CopperArea>> areas;
              for (const ProjectImage &layer : job.project.layers())
                  areas.append(layer.copperAreas());
              // The list the copy came with is the open project's: what a whole rebuild changed in it is told to
              // the views, which then need not walk the two lists on the GUI thread.
              const QList<ElectricalConnection> connections = std::as_const(job.project).electricalConnections();
              job.followed = worker(job.project, stop.flag());
              if (!stop.stopRequested() || job.followed)
                  job.fillsChanged = layersWithChangedFills(areas, job.project.layers());
              if (!job.followed && !stop.stopRequested()) {
                  PerfTrace difference("electrical.commit.difference", 0.0);
                  job.change = Electrical::connectionListDifference(connections,
                                                                    std::as_const(job.project).electricalConnections());
              }
              job.taskBegan = began;
              job.taskEnded = AsyncConnectivityRebuild::now();
              return job;
          },
          [this](JobResult<Result> finished) { onFinished(std::move(finished)); }, JobOverlap::OneAtATime) {
    m_runner.setPool(rebuildThreads());
    // Its threads are started here, on the window's thread, so that they have its priority.
    foregroundPool();
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { start(); });
    connect(&m_retry, &QTimer::timeout, this, [this] { applyFinishedResult(); });
    // A commit that came while the last task ran (also one whose result was dropped) starts once it has ended.
    m_runner.setIdleCallback([this] {
        if (m_snapshotWaiting && !m_debounce.isActive())
            m_debounce.start();
    });
}

// A task still running finishes on its own copy; its result is lost.
AsyncConnectivityRebuild::~AsyncConnectivityRebuild() = default;

qint64 AsyncConnectivityRebuild::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray AsyncConnectivityRebuild::inputFingerprint(const CADProject &project) {
    return Electrical::inputFingerprint(project);
}

void AsyncConnectivityRebuild::stopRunningTask() {
    m_runner.stop();
}

// The GUI thread only copies the project (its lists stay shared): whether the state is the one already queued is
// told by the lists themselves, not by serialising the board.
void AsyncConnectivityRebuild::enqueueFollow(const CADProject &project) {
    // A rebuild already asked for stays one.
    const bool follow = !m_commitOutstanding || m_followOnly;
    enqueueCommit(project);
    m_followOnly = follow;
    if (follow) {
        m_debounce.stop();
        m_debounce.setInterval(0);
        m_debounce.start();
    }
}

void AsyncConnectivityRebuild::startQueuedFollow() {
    if (!m_followOnly || !m_snapshotWaiting || !m_debounce.isActive() || m_debounce.interval() != 0)
        return;
    m_debounce.stop();
    start();
    // A task still running starts it once it has ended.
    if (m_snapshotWaiting)
        m_debounce.start();
}

void AsyncConnectivityRebuild::enqueueCommit(const CADProject &project) {
    PerfTrace scope("electrical.commit.enqueue", 0.0);
    m_debounce.setInterval(kDebounceMs);
    if (m_commitOutstanding && m_pendingInputs && Electrical::sameElectricalInputs(project, *m_pendingInputs)) {
        m_followOnly = false;
        return;
    }
    m_followOnly = false;
    ++m_generation;
    stopRunningTask();
    releaseOnPool(m_heldResult);
    m_retry.stop();
    m_commitOutstanding = true;
    m_lastError.clear();
    releaseOnPool(m_pendingInputs);
    // The copy for the worker is made when the debounce ends, from these inputs (lists the project shares
    // cannot change): a burst of commits makes one, and none is made within the edit.
    m_pendingInputs = project;
    m_snapshotWaiting = true;
    m_timeline = Timeline();
    m_timeline.queued = now();
    m_debounce.start();
    if (m_queued)
        m_queued();
}

bool AsyncConnectivityRebuild::holdsPendingInputs(const CADProject &open) {
    if (!m_pendingInputs)
        return false;
    if (Electrical::sameElectricalInputs(open, *m_pendingInputs))
        return true;
    // Lists copied without a change (or changed and changed back) still hold the same inputs.
    return m_signatures.fingerprint(open) == m_signatures.fingerprint(*m_pendingInputs);
}

void AsyncConnectivityRebuild::cancel() {
    ++m_generation;
    releaseOnPool(std::exchange(m_lastChange, nullptr));
    stopRunningTask();
    m_debounce.stop();
    m_retry.stop();
    m_snapshotWaiting = false;
    releaseOnPool(m_pendingInputs);
    releaseOnPool(m_heldResult);
    m_commitOutstanding = false;
    m_followOnly = false;
    m_lastError.clear();
}

void AsyncConnectivityRebuild::start() {
    if (m_runner.isWorking() || !m_snapshotWaiting || !m_pendingInputs)
        return;
    Job job;
    job.copy.generation = m_generation;
    {
        // The copy shares the open project's lists and its copper areas' paths. A painter path makes its bounds on
        // first use inside the data its copies share: they are made here, on the thread that holds the project, so
        // that the worker and the window only read them (every other write detaches the path).
        PerfTrace copy("electrical.commit.snapshot", 0.0);
        job.copy.project = *m_pendingInputs;
        for (const ProjectImage &layer : std::as_const(job.copy.project).layers()) {
            for (const CopperArea &area : layer.copperAreas())
                makeSharedPathBounds(area);
        }
    }
    m_snapshotWaiting = false;
    m_timeline.started = now();
    // A follow of an edit is published within the moment: it runs at the window's priority, a rebuild below it.
    m_runner.setPool(m_followOnly ? foregroundPool() : rebuildThreads());
    m_runner.start(std::move(job));
}

void AsyncConnectivityRebuild::onFinished(JobResult<Result> finished) {
    m_timeline.delivered = now();
    releaseOnPool(m_heldResult);
    if (finished.value) {
        m_heldResult = std::move(finished.value);
    } else {
        // The task failed: a result that publishes nothing and tells why.
        Result failed;
        failed.generation = m_generation;
        failed.error = finished.failureText(QStringLiteral("Connectivity rebuild failed"));
        m_heldResult = std::move(failed);
    }
    applyFinishedResult();
}

void AsyncConnectivityRebuild::applyFinishedResult() {
    if (!m_heldResult)
        return;
    if (!m_commitOutstanding || m_heldResult->generation != m_generation) {
        releaseOnPool(m_heldResult);
        return;
    }
    if (m_applyPermission && !m_applyPermission()) {
        m_retry.start();
        return;
    }
    std::optional<Result> held = std::move(m_heldResult);
    m_heldResult.reset();
    // The rebuilt copy and the inputs it was made from are freed on the pool once this returns.
    const auto release = qScopeGuard([&held] { releaseOnPool(held); });
    const Result &result = *held;
    CADProject *open = m_projectProvider ? m_projectProvider() : nullptr;
    if (!open) {
        cancel();
        return;
    }
    std::optional<PerfTrace> scope(std::in_place, "electrical.commit.apply", 0.0);
    if (!holdsPendingInputs(*open)) {
        // The open project changed in a way no queued commit covers: rebuild what it holds now.
        enqueueCommit(*open);
        return;
    }
    if (result.error.isEmpty()) {
        // A layer whose areas are still the list the copy was made from, and whose fills the rebuild kept, holds
        // the rebuilt fills already.
        QList<bool> sameFills;
        const QList<ProjectImage> &layers = open->layers();
        const QList<ProjectImage> &queued = m_pendingInputs->layers();
        for (qsizetype i = 0; i < layers.size(); ++i)
            sameFills.append(i < queued.size() && i < result.fillsChanged.size() && !result.fillsChanged.at(i) &&
                             layers.at(i).copperAreas().isSharedWith(queued.at(i).copperAreas()));
        publishElectricalCommit(*open, result.project, sameFills);
    }
    m_lastTimeline = m_timeline;
    m_lastTimeline.taskBegan = result.taskBegan;
    m_lastTimeline.taskEnded = result.taskEnded;
    m_lastTimeline.published = now();
    releaseOnPool(m_pendingInputs);
    m_commitOutstanding = false;
    m_followOnly = false;
    m_lastFollowed = result.followed;
    m_lastChange = result.error.isEmpty() && !result.followed ? result.change : nullptr;
    m_lastError = result.error;
    scope.reset();
    if (m_completion)
        m_completion(result.error.isEmpty());
}

QList<bool> layersWithChangedFills(const QList<QList<CopperArea>> &before, const QList<ProjectImage> &after) {
    QList<bool> changed;
    for (qsizetype i = 0; i < after.size(); ++i) {
        const QList<CopperArea> &now = after.at(i).copperAreas();
        if (i >= before.size() || before.at(i).size() != now.size()) {
            changed.append(true);
            continue;
        }
        const QList<CopperArea> &was = before.at(i);
        bool differs = false;
        if (!was.isSharedWith(now)) {
            for (qsizetype j = 0; j < now.size() && !differs; ++j)
                differs = !now.at(j).sameFillState(was.at(j));
        }
        changed.append(differs);
    }
    return changed;
}

void publishElectricalCommit(CADProject &open, const CADProject &rebuilt, const QList<bool> &sameFills) {
    PerfTrace scope("electrical.commit.publish", 0.0);
    QList<ProjectImage> &layers = open.layers();
    const QList<ProjectImage> &sources = rebuilt.layers();
    for (qsizetype i = 0; i < layers.size() && i < sources.size(); ++i) {
        if (sameFills.value(i, false))
            continue;
        const QList<CopperArea> &from = sources.at(i).copperAreas();
        const QList<CopperArea> &to = layers.at(i).copperAreas();
        // A layer whose fills came out as they were keeps its list, so that whatever is keyed by its identity
        // stays valid.
        bool same = true;
        {
            PerfTrace compare("electrical.commit.publish.compare", 0.0);
            for (qsizetype j = 0; j < to.size() && j < from.size() && same; ++j)
                same = to.at(j).sameFillState(from.at(j));
        }
        if (same)
            continue;
        QList<CopperArea> areas = to;
        for (qsizetype j = 0; j < areas.size() && j < from.size(); ++j)
            areas[j].copyFillStateFrom(from.at(j));
        // The fills replaced may be held here alone: they are freed on the pool.
        QList<CopperArea> replaced = to;
        layers[i].setCopperAreas(areas);
        releaseOnPool(std::move(replaced));
    }
    // So may the records replaced (a board's list is a hundred thousand records).
    QList<ElectricalConnection> replaced = std::as_const(open).electricalConnections();
    open.setElectricalConnections(rebuilt.electricalConnections());
    releaseOnPool(std::move(replaced));
}
