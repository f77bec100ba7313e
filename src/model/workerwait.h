#pragma once

#include "workerpool.h"

#include <QtConcurrent/QtConcurrentMap>

#include <utility>

// QtConcurrent's blocking maps on the worker pool, waiting as WorkerPoolWait does.
namespace Workers {

template <typename Sequence, typename Map> void blockingMap(Sequence &&sequence, Map &&map) {
    const WorkerPoolWait waiting;
    QtConcurrent::blockingMap(workerPool(), std::forward<Sequence>(sequence), std::forward<Map>(map));
}

template <typename Sequence, typename Map> auto blockingMapped(Sequence &&sequence, Map &&map) {
    const WorkerPoolWait waiting;
    return QtConcurrent::blockingMapped(workerPool(), std::forward<Sequence>(sequence), std::forward<Map>(map));
}

} // namespace Workers
