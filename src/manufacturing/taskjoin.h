#pragma once

#include "workerpool.h"

#include <QFuture>

#include <atomic>

namespace Gerber {

// Waits for a task on the thread pool before the function that started it returns, whichever way it returns;
// `stop`, when given, is set first, to end a task whose result is no longer wanted.
class TaskJoin {
public:
    explicit TaskJoin(QFuture<void> future, std::atomic_bool *stop = nullptr)
        : m_future(std::move(future)), m_stop(stop) {}
    ~TaskJoin() {
        if (m_stop)
            *m_stop = true;
        try {
            const WorkerPoolWait waiting;
            m_future.waitForFinished();
        } catch (...) {
        }
    }
    // Waits for the task; an exception it raised is raised here.
    void finish() {
        const WorkerPoolWait waiting;
        m_future.waitForFinished();
    }

    TaskJoin(const TaskJoin &) = delete;
    TaskJoin &operator=(const TaskJoin &) = delete;

private:
    QFuture<void> m_future;
    std::atomic_bool *m_stop = nullptr;
};

} // namespace Gerber
