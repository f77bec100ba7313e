#include "workerpool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

QThreadPool *workerPool() {
    static QThreadPool *const pool = [] {
        // Never destroyed: tasks may still be queued while static objects go away at exit.
        auto *created = new QThreadPool;
        // Two at least: on one core, a task of the pool that waits for work of its own queued on the pool (as the
        // export does for the copper refill) would wait for ever.
        created->setMaxThreadCount(std::max(QThread::idealThreadCount(), 2));
        created->setObjectName(QStringLiteral("velmoraWorkers"));
        return created;
    }();
    return pool;
}

WorkerPoolWait::WorkerPoolWait() {
    QThreadPool *pool = workerPool();
    if (QThread::currentThread()->objectName() != pool->objectName())
        return;
    pool->releaseThread();
    m_released = true;
}

WorkerPoolWait::~WorkerPoolWait() {
    if (m_released)
        workerPool()->reserveThread();
}
