#pragma once

#include "workerguard.h"
#include "workerpool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

// Why a background job gave no value.
enum class JobFailure {
    None,
    OutOfMemory, // an allocation failed
    Exception,   // the work threw; JobResult::error holds what it said
    Failed,      // the work said it could not be done; JobResult::error holds why
};

// How a newer start meets the job still running.
enum class JobOverlap {
    // The newer job starts at once; the older one is asked to stop and runs to its end beside it.
    Supersede,
    // The older one is asked to stop, and the newer job waits until it has left the pool (work too large to run
    // twice at once, or work that uses something of the owner's that only one job may use at a time). Only the
    // newest waiting start runs.
    OneAtATime,
};

// Waits until no work of any JobRunner runs on the pool any longer (msecs < 0: however long it takes). A runner's
// destruction asks its job to stop but does not wait for it, and the pools are never destroyed: the window waits so
// once its runners are gone, since the program ends right after it and a job still returning then would use the
// static objects being destroyed (the perf log, the application object it posts its result to).
bool waitForAllJobs(int msecs = -1);

namespace JobRunnerDetail {
// The work of every runner on the pool, counted for waitForAllJobs.
void jobBegan();
void jobEnded();
} // namespace JobRunnerDetail

// What a job's work is told: whether its result is still wanted. Long work asks now and then and returns early
// once it is not; what it returns then is dropped.
class JobStopToken {
public:
    explicit JobStopToken(std::shared_ptr<const std::atomic_bool> flag) : m_flag(std::move(flag)) {}
    bool stopRequested() const { return m_flag && m_flag->load(std::memory_order_relaxed); }
    // The flag itself, for work that asks it in the form of an atomic.
    const std::atomic_bool &flag() const {
        static const std::atomic_bool never(false);
        return m_flag ? *m_flag : never;
    }

private:
    std::shared_ptr<const std::atomic_bool> m_flag;
};

template <typename Output> struct JobResult {
    std::optional<Output> value; // what the work returned
    JobFailure failure = JobFailure::None;
    QString error;
    bool ok() const { return failure == JobFailure::None; }
    static JobResult succeeded(Output output) {
        JobResult result;
        result.value.emplace(std::move(output));
        return result;
    }
    // The work's own way of saying that it failed, and why: no value then, so that a caller cannot take the
    // default of its result type ("nothing found", "no changes") for an answer.
    static JobResult failed(QString why) {
        JobResult result;
        result.failure = JobFailure::Failed;
        result.error = std::move(why);
        return result;
    }
    // The failure told as WorkerGuard::failureText tells it: what the exception said, the standard text of an
    // allocation failure, else `fallback`.
    QString failureText(const QString &fallback) const {
        if (failure == JobFailure::OutOfMemory)
            return QString::fromUtf8(std::bad_alloc().what());
        return error.isEmpty() ? fallback : error;
    }
};

// One kind of background job of one owner, the way every job of the window runs: the work gets its input as one
// named value (what it reads, copied when the job starts, never a pointer into the document) and runs on the
// program's worker pool; a newer start supersedes the job still running, whose stop token is raised and whose result
// is dropped (JobOverlap says whether the newer one waits for it); stop() and the runner's destruction do the same
// for the running job. An exception or a failed allocation in the work becomes an error result (WorkerGuard's
// reading of it: also an allocation failure the pool passed on wrapped), and work may return a failed result of its
// own. The result reaches the apply callback on the GUI thread, and only while its job is the runner's current one;
// a dropped result is freed off the GUI thread. Used on the GUI thread only.
template <typename Input, typename Output> class JobRunner {
public:
    using Work = std::function<Output(const Input &input, const JobStopToken &stop)>;
    using FallibleWork = std::function<JobResult<Output>(const Input &input, const JobStopToken &stop)>;
    using Apply = std::function<void(JobResult<Output> result)>;

    // `work` returns an Output, or a JobResult<Output> when it can fail on its own.
    template <typename Callable>
    JobRunner(Callable work, Apply apply, JobOverlap overlap = JobOverlap::Supersede)
        : m_state(std::make_shared<State>()), m_tasks(std::make_shared<Tasks>()) {
        m_state->work = fallible(std::move(work));
        m_state->apply = std::move(apply);
        m_state->overlap = overlap;
    }
    ~JobRunner() {
        stop();
        // Work still on the pool ends without reaching the owner.
        m_state->apply = nullptr;
        m_state->idle = nullptr;
    }
    JobRunner(const JobRunner &) = delete;
    JobRunner &operator=(const JobRunner &) = delete;

    // Called on the GUI thread once no work of the runner is on the pool any longer and none waits to start: after
    // the last result was applied or dropped.
    void setIdleCallback(std::function<void()> idle) { m_state->idle = std::move(idle); }

    // The pool the work runs on (the program's worker pool when none is given): a job that must start at once, even
    // while other work holds every thread of the worker pool, is given threads of its own. The pool must outlive
    // every job started on it.
    void setPool(QThreadPool *pool) { m_state->pool = pool; }

    // Starts the work on the input; the job still running, if any, is superseded.
    void start(Input input) {
        stop();
        const quint64 job = ++m_lastJob;
        m_state->current = job;
        if (m_state->overlap == JobOverlap::OneAtATime && m_state->onPool > 0) {
            m_state->waiting.emplace(std::move(input));
            return;
        }
        launch(m_state, m_tasks, job, std::move(input));
    }

    // Raises the running job's stop token and drops its result (and a start still waiting).
    void stop() {
        if (m_state->stop)
            m_state->stop->store(true, std::memory_order_relaxed);
        m_state->stop.reset();
        m_state->waiting.reset();
        m_state->current = 0;
    }

    // A job was started whose result has been neither applied nor dropped yet.
    bool isRunning() const { return m_state->current != 0; }
    // Work of the runner is on the pool (also work whose result will be dropped), as the GUI thread knows it: until
    // its end has been handled here.
    bool isWorking() const { return m_state->onPool > 0; }

    // Waits until no work of this runner runs on the pool any longer (msecs < 0: however long it takes); for the
    // end of the program and for tests. Results still arrive through the event loop.
    bool waitForFinished(int msecs = -1) { return m_tasks->waitForNone(msecs); }

    // The same wait, also once the runner is gone (for tests of an owner that destroys its runners).
    std::function<bool(int msecs)> finishedWaiter() const {
        return [tasks = m_tasks](int msecs) { return tasks->waitForNone(msecs); };
    }

private:
    struct State {
        FallibleWork work;
        Apply apply;
        std::function<void()> idle;
        JobOverlap overlap = JobOverlap::Supersede;
        quint64 current = 0; // 0: no job wanted
        std::shared_ptr<std::atomic_bool> stop;
        std::optional<Input> waiting; // the start that waits for the running work (OneAtATime)
        int onPool = 0;               // jobs launched whose end the GUI thread has not handled yet
        QThreadPool *pool = nullptr;  // null: the worker pool
    };

    // The runner's tasks still on the pool.
    struct Tasks {
        void begin() {
            JobRunnerDetail::jobBegan();
            const QMutexLocker locker(&mutex);
            ++running;
        }
        void end() {
            {
                const QMutexLocker locker(&mutex);
                if (--running == 0)
                    none.wakeAll();
            }
            JobRunnerDetail::jobEnded();
        }
        bool waitForNone(int msecs) {
            QMutexLocker locker(&mutex);
            const QDeadlineTimer deadline =
                msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(msecs));
            while (running > 0) {
                if (!none.wait(&mutex, deadline))
                    return running == 0;
            }
            return true;
        }
        QMutex mutex;
        QWaitCondition none;
        int running = 0;
    };

    template <typename Callable> static FallibleWork fallible(Callable work) {
        using Returned = std::invoke_result_t<Callable &, const Input &, const JobStopToken &>;
        if constexpr (std::is_same_v<std::decay_t<Returned>, JobResult<Output>>) {
            return FallibleWork(std::move(work));
        } else {
            return [work = std::move(work)](const Input &input, const JobStopToken &stop) {
                return JobResult<Output>::succeeded(work(input, stop));
            };
        }
    }

    static void launch(const std::shared_ptr<State> &state, const std::shared_ptr<Tasks> &tasks, quint64 job,
                       Input input) {
        auto flag = std::make_shared<std::atomic_bool>(false);
        state->stop = flag;
        ++state->onPool;
        tasks->begin();
        QThreadPool *const pool = state->pool ? state->pool : workerPool();
        pool->start([work = state->work, input = std::optional<Input>(std::move(input)), flag, job,
                     weak = std::weak_ptr<State>(state), tasks]() mutable {
            {
                std::optional<JobResult<Output>> result(runGuarded(work, *input, JobStopToken(flag)));
                // What the job made when nobody wants it any more, and what it read, are freed here, not on the GUI
                // thread; what it read once the result is on its way, which need not wait for that.
                if (flag->load(std::memory_order_relaxed))
                    result.reset();
                if (QCoreApplication *application = QCoreApplication::instance()) {
                    QMetaObject::invokeMethod(
                        application,
                        [weak, tasks, job, result = std::move(result)]() mutable {
                            deliver(weak, tasks, job, std::move(result));
                        },
                        Qt::QueuedConnection);
                }
            }
            input.reset();
            // Nothing of the job's is left to free once it has ended: the program may end right after.
            work = nullptr;
            tasks->end();
        });
    }

    static JobResult<Output> runGuarded(const FallibleWork &work, const Input &input, const JobStopToken &stop) {
        std::exception_ptr failure;
        try {
            return work(input, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        JobResult<Output> result;
        if (WorkerGuard::isAllocationFailure(failure)) {
            result.failure = JobFailure::OutOfMemory;
        } else {
            result.failure = JobFailure::Exception;
            result.error = WorkerGuard::failureText(failure, QString());
        }
        return result;
    }

    // On the GUI thread: the result of a job that is still current is applied; any other is dropped. Then a start
    // that waited for this work runs.
    static void deliver(const std::weak_ptr<State> &weak, const std::shared_ptr<Tasks> &tasks, quint64 job,
                        std::optional<JobResult<Output>> result) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) {
            releaseOffThread(std::move(result));
            return;
        }
        --state->onPool;
        if (state->current == job && result) {
            state->current = 0;
            state->stop.reset();
            // A copy: applying may start the next job or destroy the runner.
            const Apply apply = state->apply;
            if (apply)
                apply(std::move(*result));
        } else {
            releaseOffThread(std::move(result));
        }
        if (state->onPool > 0)
            return;
        if (state->waiting) {
            Input input = std::move(*state->waiting);
            state->waiting.reset();
            launch(state, tasks, state->current, std::move(input));
            return;
        }
        if (state->current == 0 && state->idle) {
            const std::function<void()> idle = state->idle;
            idle();
        }
    }

    static void releaseOffThread(std::optional<JobResult<Output>> result) {
        if (!result || !result->value)
            return;
        auto held = std::make_shared<JobResult<Output>>(std::move(*result));
        workerPool()->start([held = std::move(held)]() mutable { held.reset(); });
    }

    std::shared_ptr<State> m_state;
    std::shared_ptr<Tasks> m_tasks;
    quint64 m_lastJob = 0;
};
