#include "freedmemory.h"

#include "workerpool.h"

#include <QThreadPool>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void limitAllocatorArenas() {
#if defined(__GLIBC__)
    constexpr int kArenas = 4;
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void releaseFreedMemoryOnPool() {
    static std::atomic_bool waiting = false;
    if (waiting.exchange(true))
        return;
    try {
        workerPool()->start([] {
            waiting = false;
            releaseFreedMemory();
        });
    } catch (...) {
        // Without room for the task, the memory stays with the library until the next time.
        waiting = false;
    }
}
