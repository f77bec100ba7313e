#pragma once

#include "sidebyside.h"
#include "workerpool.h"

#include <QtConcurrent/QtConcurrentMap>

#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>

// QtConcurrent's blocking maps on the calling thread's helper pool, waiting as WorkerPoolWait does.
namespace Workers {

// A map over a few items (no more than SideBySide lends helpers for) wakes only as many threads as there are items
// but one, the calling thread taking part: a blocking map of QtConcurrent wakes every idle thread of the pool, however
// few the items, which costs more than a small map's work. More items go through QtConcurrent's map.
template <typename Sequence, typename Map> void blockingMap(Sequence &&sequence, Map &&map) {
    using std::begin;
    using std::end;
    using Iterator = std::remove_cvref_t<decltype(begin(sequence))>;
    if constexpr (std::random_access_iterator<Iterator>) {
        const Iterator first = begin(sequence);
        const qsizetype count = qsizetype(end(sequence) - first);
        if (count - 1 <= SideBySide::helperCount()) {
            SideBySide::forEach(count, [&](qsizetype i) { std::invoke(map, first[i]); });
            return;
        }
    }
    const WorkerPoolWait waiting;
    QtConcurrent::blockingMap(helperPool(), std::forward<Sequence>(sequence), std::forward<Map>(map));
}

template <typename Sequence, typename Map> auto blockingMapped(Sequence &&sequence, Map &&map) {
    const WorkerPoolWait waiting;
    return QtConcurrent::blockingMapped(helperPool(), std::forward<Sequence>(sequence), std::forward<Map>(map));
}

} // namespace Workers
