#include "sidebyside.h"

#include "workerpool.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace SideBySide {

namespace {

constexpr int kMaximumHelpers = 7;

// What the helpers of one call share with it. It lives as long as the last helper holds it, so that a helper the
// pool starts late finds the call closed instead of a dangling stack.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false; // no helper may start work any more
    int running = 0;
    std::exception_ptr failure;

    // Called by a helper before anything else: false when the call no longer wants it.
    bool enter() {
        const std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return false;
        ++running;
        return true;
    }

    void leave() {
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_all();
    }

    // Called by the caller last: afterwards no helper touches anything of the call.
    void closeAndWait() {
        std::unique_lock<std::mutex> lock(mutex);
        closed = true;
        changed.notify_all();
        changed.wait(lock, [this] { return running == 0; });
    }
};

template <typename State> void startHelpers(const std::shared_ptr<State> &state, qsizetype wanted) {
    const qsizetype helpers = std::min<qsizetype>(wanted, helperCount());
    QThreadPool *const pool = helperPool();
    for (qsizetype h = 0; h < helpers; ++h) {
        pool->start([state] {
            if (!state->enter())
                return;
            state->help();
            state->leave();
        });
    }
}

struct ForEachState : Shared {
    std::atomic<qsizetype> next = 0;
    qsizetype count = 0;
    qsizetype run = 1;
    const std::function<void(qsizetype)> *task = nullptr;

    // Takes runs of items until none is left; an exception takes the rest away from everyone.
    void runItems() {
        for (qsizetype begin = next.fetch_add(run); begin < count; begin = next.fetch_add(run)) {
            const qsizetype end = std::min(count, begin + run);
            try {
                for (qsizetype i = begin; i < end; ++i)
                    (*task)(i);
            } catch (...) {
                next = count;
                throw;
            }
        }
    }

    void help() {
        try {
            runItems();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
        }
    }
};

struct OrderedState : Shared {
    qsizetype count = 0;
    qsizetype ahead = 1;
    qsizetype nextClaim = 0;
    qsizetype consumed = 0;
    qsizetype awaited = -1; // the item the consumer waits for
    bool stopped = false;
    std::vector<QByteArray> results;
    std::vector<char> ready;
    const std::function<QByteArray(qsizetype)> *produce = nullptr;
    // Each wakes only whom it concerns: a made item the consumer, a consumed item one maker.
    std::condition_variable itemReady;
    std::condition_variable roomFreed;

    // Under the lock: the next item to make, when one is due and there is room in front of the consumer.
    bool claim(qsizetype *item) {
        if (stopped || nextClaim >= count || nextClaim >= consumed + ahead)
            return false;
        *item = nextClaim++;
        return true;
    }

    void stop() {
        stopped = true;
        itemReady.notify_all();
        roomFreed.notify_all();
    }

    // Makes the item with the lock released; an exception stops the work and is kept for the caller.
    void make(std::unique_lock<std::mutex> &lock, qsizetype item, std::exception_ptr *thrown) {
        lock.unlock();
        QByteArray bytes;
        std::exception_ptr error;
        try {
            bytes = (*produce)(item);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) {
            if (!*thrown)
                *thrown = error;
            stop();
            return;
        }
        results[size_t(item)] = std::move(bytes);
        ready[size_t(item)] = 1;
        if (item == awaited)
            itemReady.notify_one();
    }

    void help() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            qsizetype item = 0;
            if (claim(&item)) {
                make(lock, item, &failure);
                continue;
            }
            if (stopped || nextClaim >= count)
                return;
            roomFreed.wait(lock);
        }
    }
};

} // namespace

int helperCount() {
    return std::clamp(workerPool()->maxThreadCount() - 1, 0, kMaximumHelpers);
}

void forEach(qsizetype count, const std::function<void(qsizetype)> &work, qsizetype run) {
    run = std::max<qsizetype>(run, 1);
    if (count <= run || helperCount() == 0) {
        for (qsizetype i = 0; i < count; ++i)
            work(i);
        return;
    }
    auto state = std::make_shared<ForEachState>();
    state->count = count;
    state->run = run;
    state->task = &work;
    startHelpers(state, (count + run - 1) / run - 1);
    std::exception_ptr own;
    try {
        state->runItems();
    } catch (...) {
        own = std::current_exception();
    }
    state->closeAndWait();
    if (own)
        std::rethrow_exception(own);
    if (state->failure)
        std::rethrow_exception(state->failure);
}

bool produceInOrder(qsizetype count, qsizetype ahead, const std::function<QByteArray(qsizetype)> &produce,
                    const std::function<bool(qsizetype, QByteArray &)> &consume) {
    auto state = std::make_shared<OrderedState>();
    state->count = count;
    state->ahead = std::max<qsizetype>(ahead, 1);
    state->results.resize(size_t(std::max<qsizetype>(count, 0)));
    state->ready.resize(size_t(std::max<qsizetype>(count, 0)), 0);
    state->produce = &produce;
    if (count > 1)
        startHelpers(state, std::min(count, state->ahead) - 1);

    bool completed = true;
    std::exception_ptr own;
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray bytes;
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            while (!state->ready[size_t(i)] && !state->stopped) {
                qsizetype item = 0;
                if (state->claim(&item)) {
                    state->make(lock, item, &own);
                } else {
                    state->awaited = i;
                    state->itemReady.wait(lock);
                    state->awaited = -1;
                }
            }
            if (!state->ready[size_t(i)]) {
                completed = false;
                break;
            }
            bytes = std::move(state->results[size_t(i)]);
            state->consumed = i + 1;
            state->roomFreed.notify_one();
        }
        bool accepted = false;
        try {
            accepted = consume(i, bytes);
        } catch (...) {
            own = std::current_exception();
        }
        if (!accepted) {
            completed = false;
            break;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->stop();
    }
    state->closeAndWait();
    if (own)
        std::rethrow_exception(own);
    if (state->failure)
        std::rethrow_exception(state->failure);
    return completed;
}

} // namespace SideBySide
