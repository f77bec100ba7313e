#pragma once

#include "cadproject.h"
#include "connectionlistchange.h"
#include "inputsignature.h"
#include "jobrunner.h"
#include "separatedpaths.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Keeps the connectivity of the open project current in the background after edits: a commit keeps the
// project's state (its lists shared), a burst of commits is merged by a 25 ms debounce, a copy of the last state
// is rebuilt on the global thread pool, and only its copper fill results and connection list are published into
// the open project, and only while the open project still has exactly the electrical inputs the copy was made
// from (the same lists, or else an equal input fingerprint). A newer commit or a cancel makes a running task's
// result stale; the task is asked to stop at its next detector boundary.
class AsyncConnectivityRebuild : public QObject {
    Q_OBJECT

public:
    // The rebuild run on the copy. The second form is told when its result is no longer wanted.
    using Worker = std::function<void(CADProject &)>;
    using StoppableWorker = std::function<void(CADProject &, const std::atomic_bool &stop)>;
    // One that tells whether it followed the edits at their cost (true) or rebuilt the copy whole.
    using FollowingWorker = std::function<bool(CADProject &, const std::atomic_bool &stop)>;

    // What the copy was made from is kept beside it (the pending inputs), not as a fingerprint.
    struct Result {
        qint64 generation = 0;
        CADProject project;
        QString error;
        // Per layer: the rebuild changed the fill state of one of its copper areas (told on the worker).
        QList<bool> fillsChanged;
        bool followed = false; // the worker followed the edits rather than rebuilding
        // What a whole rebuild did to the connection list the copy came with (made on the worker).
        std::shared_ptr<const Electrical::ConnectionListChange> change;
        // When the task began and ended its work (steady clock, nanoseconds).
        qint64 taskBegan = 0;
        qint64 taskEnded = 0;
    };

    // When the last published result went through each step (steady clock, nanoseconds; 0: not reached), so that
    // the wait around the task can be told apart from the task.
    struct Timeline {
        qint64 queued = 0;    // the commit of the state it was made from
        qint64 started = 0;   // its task handed to a thread
        qint64 taskBegan = 0; // the task's work began on that thread
        qint64 taskEnded = 0;
        qint64 delivered = 0; // its result reached the window's thread
        qint64 published = 0; // its results were in the open project (the completion follows)
    };
    // The steady clock the timeline is read on.
    static qint64 now();

    AsyncConnectivityRebuild(QObject *parent, Worker worker);
    AsyncConnectivityRebuild(QObject *parent, StoppableWorker worker);
    AsyncConnectivityRebuild(QObject *parent, FollowingWorker worker);
    ~AsyncConnectivityRebuild() override;

    AsyncConnectivityRebuild(const AsyncConnectivityRebuild &) = delete;
    AsyncConnectivityRebuild &operator=(const AsyncConnectivityRebuild &) = delete;

    // The open project; asked again before a result is published.
    void setProjectProvider(std::function<CADProject *()> provider) { m_projectProvider = std::move(provider); }
    // False while results must wait (a modal dialog is open); the apply step is then retried every 25 ms.
    void setApplyPermission(std::function<bool()> permission) { m_applyPermission = std::move(permission); }
    // Called after a result was published (true) or the rebuild failed (false, lastError() holds why).
    void setCompletion(std::function<void(bool)> completion) { m_completion = std::move(completion); }
    // Called when a commit of a new state was queued, before its task starts: background work about the state
    // before it can give way.
    void setQueuedCallback(std::function<void()> queued) { m_queued = std::move(queued); }

    const std::function<CADProject *()> &projectProvider() const { return m_projectProvider; }
    const std::function<bool()> &applyPermission() const { return m_applyPermission; }

    // Queues a rebuild of the project's current state.
    void enqueueCommit(const CADProject &project);
    // The same for an edit the worker is expected to follow at its cost: it starts once the event loop runs again
    // (no debounce; when a task still runs, as soon as it has ended), or at startQueuedFollow, and it counts as
    // outstanding only for the views that wait for a rebuild (rebuildOutstanding stays false), since the result
    // lands within the moment.
    void enqueueFollow(const CADProject &project);
    // Starts the queued follow now rather than after the events already waiting (the canvas's repaint of the edit):
    // for the caller that has refreshed its views of the edit and returns to the event loop.
    void startQueuedFollow();
    // Forgets all queued and finished work.
    void cancel();

    // A queued commit has neither been published, nor failed, nor been cancelled.
    bool commitOutstanding() const { return m_commitOutstanding; }
    // An outstanding commit that is a rebuild (not a follow expected to land at once).
    bool rebuildOutstanding() const { return m_commitOutstanding && !m_followOnly; }
    // A task is in flight (also one whose result will be dropped): whatever it reads must not be touched.
    bool taskRunning() const { return m_runner.isWorking(); }
    // The last published result was a follow.
    bool lastFollowed() const { return m_lastFollowed; }
    // What the last published rebuild (not a follow) did to the connection list, taken once; null when it was not
    // told.
    std::shared_ptr<const Electrical::ConnectionListChange> takePublishedChange() {
        return std::exchange(m_lastChange, nullptr);
    }
    // The steps of the last published result.
    const Timeline &lastTimeline() const { return m_lastTimeline; }
    // The error of the last applied result; empty on success and after a new commit or a cancel.
    QString lastError() const { return m_lastError; }
    qint64 generation() const { return m_generation; }

    // The project electrical signature followed by the geometry a rebuild also reads.
    static QByteArray inputFingerprint(const CADProject &project);

private:
    // What a rebuild task reads: the copy with its generation.
    struct Job {
        Result copy;
    };

    void start();
    void onFinished(JobResult<Result> finished);
    void applyFinishedResult();
    void stopRunningTask();
    // The open project still has the electrical inputs of the last queued commit.
    bool holdsPendingInputs(const CADProject &open);

    FollowingWorker m_worker;
    std::function<CADProject *()> m_projectProvider;
    std::function<bool()> m_applyPermission;
    std::function<void(bool)> m_completion;
    std::function<void()> m_queued;
    QTimer m_debounce;
    QTimer m_retry;
    // A commit waits for the debounce; its copy is made from the pending inputs when the task starts.
    bool m_snapshotWaiting = false;
    std::optional<Result> m_heldResult;
    // The project as the last queued commit gave it (its lists shared with that state, so they cannot change).
    std::optional<CADProject> m_pendingInputs;
    qint64 m_generation = 0;
    bool m_commitOutstanding = false;
    bool m_followOnly = false;
    bool m_lastFollowed = false;
    std::shared_ptr<const Electrical::ConnectionListChange> m_lastChange;
    QString m_lastError;
    Timeline m_timeline; // of the state queued last
    Timeline m_lastTimeline;
    Electrical::InputSignatureCache m_signatures;
    // One rebuild at a time: the follow of an edit works on the session's incremental connectivity.
    JobRunner<Job, Result> m_runner;
};

// Copies the results of a rebuild into the open project: the fill state of every copper area (by position,
// which the equal fingerprint guarantees to match) and the connection list. The layers marked in `sameFills`
// are known to hold the rebuilt fill state already and are not compared.
void publishElectricalCommit(CADProject &open, const CADProject &rebuilt, const QList<bool> &sameFills = {});

// The layers of `after` whose copper areas' fill state differs from the area lists of `before`, by position.
QList<bool> layersWithChangedFills(const QList<QList<CopperArea>> &before, const QList<ProjectImage> &after);
