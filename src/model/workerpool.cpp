#include "workerpool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// How far below the window's threads the background work runs, in nice steps: at 10 a busy worker gets about a tenth
// of a processor that the GUI thread wants, so that a paint during a refill or a connectivity rebuild still takes
// about what it takes on an idle machine, and the work takes every processor the window leaves.
constexpr int kNiceSteps = 10;

// Linux keeps a nice value per thread, and Qt's thread priorities leave it alone for ordinary threads (only the
// idle priority changes anything there, and work at idle priority stops whenever any other program runs).
void lowerThisThread() {
#if defined(Q_OS_LINUX)
    const auto thread = id_t(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, std::min(19, current + kNiceSteps));
#endif
}

constexpr const char *kForegroundName = "velmoraForeground";

// Set on a thread of the foreground pool once it is known to be one.
thread_local bool t_foreground = false;

// Starts every thread of the pool at once, each lowering its own priority (`lowered`); they never expire, so that the
// pool keeps only threads so made. (A thread started later, for a place that a waiting task gave back, is started by
// that task's thread and takes its priority.) Each task waits for the others, so that each gets its own thread; if the
// pool cannot start them all (its size was cut meanwhile), they all go a second after the first started.
void startThreads(QThreadPool *pool, bool lowered) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        int missing = 0;
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    };
    auto gate = std::make_shared<Gate>();
    gate->missing = pool->maxThreadCount();
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        pool->start([gate, lowered] {
            if (lowered)
                lowerThisThread();
            std::unique_lock<std::mutex> lock(gate->mutex);
            if (--gate->missing <= 0)
                gate->opened.notify_all();
            else
                gate->opened.wait_until(lock, gate->deadline, [&] { return gate->missing <= 0; });
        });
    }
}

} // namespace

QThreadPool *makeBackgroundPool(int threads, const QString &name) {
    auto *created = new QThreadPool;
    created->setMaxThreadCount(threads);
    created->setObjectName(name);
#if defined(Q_OS_LINUX)
    created->setExpiryTimeout(-1);
    startThreads(created, true);
#else
    created->setThreadPriority(QThread::LowPriority);
#endif
    return created;
}

QThreadPool *workerPool() {
    // Never destroyed: tasks may still be queued while static objects go away at exit. Two threads at least: on one
    // core, a task of the pool that waits for work of its own queued on the pool (as the export does for the copper
    // refill) would wait for ever.
    static QThreadPool *const pool =
        makeBackgroundPool(std::max(QThread::idealThreadCount(), 2), QStringLiteral("velmoraWorkers"));
    return pool;
}

QThreadPool *foregroundPool() {
    // Never destroyed, like the worker pool. Its threads take the priority of the thread that makes them.
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(workerPool()->maxThreadCount());
        created->setObjectName(QLatin1String(kForegroundName));
        created->setExpiryTimeout(-1);
        startThreads(created, false);
        return created;
    }();
    return pool;
}

QThreadPool *helperPool() {
    if (!t_foreground && QThread::currentThread()->objectName() == QLatin1String(kForegroundName))
        t_foreground = true;
    return t_foreground ? foregroundPool() : workerPool();
}

WorkerPoolWait::WorkerPoolWait() {
    const QString &thread = QThread::currentThread()->objectName();
    QThreadPool *pool = thread == QLatin1String(kForegroundName) ? foregroundPool() : workerPool();
    if (thread != pool->objectName())
        return;
    pool->releaseThread();
    m_released = pool;
}

WorkerPoolWait::~WorkerPoolWait() {
    if (m_released)
        m_released->reserveThread();
}
