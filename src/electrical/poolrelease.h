#pragma once

#include "workerpool.h"

#include <QThreadPool>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Electrical {

// Frees the value on the thread pool. A board's lists held here alone take milliseconds to free, which the GUI
// thread should not spend; lists still shared with the open project only lose a reference (counts are atomic).
template <typename T> void releaseOnPool(T &&value) {
    auto held = std::make_shared<std::remove_cvref_t<T>>(std::forward<T>(value));
    workerPool()->start([held = std::move(held)]() mutable { held.reset(); });
}

// Empties the slot; what it held is freed on the pool.
template <typename T> void releaseOnPool(std::optional<T> &slot) {
    if (!slot)
        return;
    releaseOnPool(std::move(*slot));
    slot.reset();
}

} // namespace Electrical
