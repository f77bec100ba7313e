#pragma once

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

// Why a background job gave no value.
enum class JobFailure {
    None,
    OutOfMemory, // an allocation failed
    Exception,   // the work threw; JobResult::error holds what it said
};

// What a job's work is told: whether its result is still wanted. Long work asks now and then and returns early
// once it is not; what it returns then is dropped.
class JobStopToken {
public:
    explicit JobStopToken(std::shared_ptr<const std::atomic_bool> flag) : m_flag(std::move(flag)) {}
    bool stopRequested() const { return m_flag && m_flag->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<const std::atomic_bool> m_flag;
};

template <typename Output> struct JobResult {
    std::optional<Output> value; // what the work returned
    JobFailure failure = JobFailure::None;
    QString error;
    bool ok() const { return failure == JobFailure::None; }
};

// One kind of background job of one owner, the way every job of the window runs: the work gets its input as one
// named value (what it reads, copied when the job starts, never a pointer into the document) and runs on the
// global thread pool; a newer start supersedes the job still running, whose stop token is raised and whose result
// is dropped; stop() and the runner's destruction do the same for the running job; an exception or a failed
// allocation in the work becomes an error result. The result reaches the apply callback on the GUI thread, and
// only while its job is the runner's current one. Used on the GUI thread only.
template <typename Input, typename Output> class JobRunner {
public:
    using Work = std::function<Output(const Input &input, const JobStopToken &stop)>;
    using Apply = std::function<void(JobResult<Output> result)>;

    JobRunner(Work work, Apply apply)
        : m_work(std::move(work)), m_state(std::make_shared<State>()), m_tasks(std::make_shared<Tasks>()) {
        m_state->apply = std::move(apply);
    }
    ~JobRunner() { stop(); }
    JobRunner(const JobRunner &) = delete;
    JobRunner &operator=(const JobRunner &) = delete;

    // Starts the work on the input; the job still running, if any, is superseded.
    void start(Input input) {
        stop();
        const quint64 job = ++m_lastJob;
        auto flag = std::make_shared<std::atomic_bool>(false);
        m_state->current = job;
        m_state->stop = flag;
        m_tasks->begin();
        QThreadPool::globalInstance()->start([work = m_work, input = std::move(input), flag, job,
                                              state = std::weak_ptr<State>(m_state), tasks = m_tasks] {
            JobResult<Output> result = runGuarded(work, input, JobStopToken(flag));
            if (QCoreApplication *application = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    application, [state, job, result = std::move(result)] { deliver(state, job, result); },
                    Qt::QueuedConnection);
            tasks->end();
        });
    }

    // Raises the running job's stop token and drops its result.
    void stop() {
        if (m_state->stop)
            m_state->stop->store(true, std::memory_order_relaxed);
        m_state->stop.reset();
        m_state->current = 0;
    }

    // A job was started whose result has been neither applied nor dropped yet.
    bool isRunning() const { return m_state->current != 0; }

    // Waits until no work of this runner runs on the pool any longer (msecs < 0: however long it takes); for the
    // end of the program and for tests. Results still arrive through the event loop.
    bool waitForFinished(int msecs = -1) { return m_tasks->waitForNone(msecs); }

private:
    struct State {
        quint64 current = 0; // 0: no job wanted
        std::shared_ptr<std::atomic_bool> stop;
        Apply apply;
    };

    // The runner's tasks still on the pool.
    struct Tasks {
        void begin() {
            const QMutexLocker locker(&mutex);
            ++running;
        }
        void end() {
            const QMutexLocker locker(&mutex);
            if (--running == 0)
                none.wakeAll();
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

    static JobResult<Output> runGuarded(const Work &work, const Input &input, const JobStopToken &stop) {
        JobResult<Output> result;
        try {
            result.value.emplace(work(input, stop));
        } catch (const std::bad_alloc &) {
            result.value.reset();
            result.failure = JobFailure::OutOfMemory;
        } catch (const std::exception &exception) {
            result.value.reset();
            result.failure = JobFailure::Exception;
            result.error = QString::fromLocal8Bit(exception.what());
        } catch (...) {
            result.value.reset();
            result.failure = JobFailure::Exception;
        }
        return result;
    }

    // On the GUI thread: the result of a job that is still current is applied; any other is dropped.
    static void deliver(const std::weak_ptr<State> &state, quint64 job, JobResult<Output> result) {
        const std::shared_ptr<State> alive = state.lock();
        if (!alive || alive->current != job)
            return;
        alive->current = 0;
        alive->stop.reset();
        // A copy: applying may start the next job or destroy the runner.
        const Apply apply = alive->apply;
        if (apply)
            apply(std::move(result));
    }

    Work m_work;
    std::shared_ptr<State> m_state;
    std::shared_ptr<Tasks> m_tasks;
    quint64 m_lastJob = 0;
};
