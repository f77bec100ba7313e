#pragma once

#include "workerpool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace PoolRelease {

inline void start(std::vector<std::shared_ptr<void>> held) {
    workerPool()->start([held = std::move(held)]() mutable { held.clear(); });
}

// What the GUI thread gives up within one event, handed to the pool together once the event is done: each task
// started wakes a worker, which on a busy machine takes the core from the GUI thread there and then.
struct Batch {
    std::vector<std::shared_ptr<void>> held;
    bool posted = false;
};

inline Batch &guiBatch() {
    static Batch batch;
    return batch;
}

// A few at most wait, so that a loop that never returns to the event loop does not hold large lists.
constexpr size_t kBatchLimit = 16;

inline void release(std::shared_ptr<void> held) {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        std::vector<std::shared_ptr<void>> one;
        one.push_back(std::move(held));
        start(std::move(one));
        return;
    }
    Batch &batch = guiBatch();
    batch.held.push_back(std::move(held));
    if (batch.held.size() >= kBatchLimit) {
        start(std::exchange(batch.held, {}));
        return;
    }
    if (batch.posted)
        return;
    batch.posted = true;
    // What still waits when the application ends is freed there, before the rest of it is taken down.
    static const bool freedAtExit = [] {
        qAddPostRoutine([] { guiBatch().held.clear(); });
        return true;
    }();
    Q_UNUSED(freedAtExit);
    QMetaObject::invokeMethod(
        application,
        [] {
            Batch &waiting = guiBatch();
            waiting.posted = false;
            if (!waiting.held.empty())
                start(std::exchange(waiting.held, {}));
        },
        Qt::QueuedConnection);
}

} // namespace PoolRelease

// Frees the value on the thread pool. A board's lists held here alone take milliseconds to free, which the GUI
// thread should not spend; lists still shared with the open project only lose a reference (counts are atomic).
// On the GUI thread the values given up within one event go to the pool together after it.
template <typename T> void releaseOnPool(T &&value) {
    PoolRelease::release(std::make_shared<std::remove_cvref_t<T>>(std::forward<T>(value)));
}

// Empties the slot; what it held is freed on the pool.
template <typename T> void releaseOnPool(std::optional<T> &slot) {
    if (!slot)
        return;
    releaseOnPool(std::move(*slot));
    slot.reset();
}
