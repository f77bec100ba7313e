#include "freedmemory.h"

#include "perftrace.h"
#include "workerpool.h"

#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace {

#if defined(__GLIBC__)
// After each published edit, what the allocator keeps free is given back only once it has grown by this much since
// the last time it was given back. Giving it back drops the pages of every free block, and the next edit's copies
// (a large board's VIA and link lists, a few MB each) then fault each of their pages in again on the window's
// thread; below this, the next edits use the blocks again as they are.
constexpr std::int64_t kKeptFreeBytes = std::int64_t(128) << 20;

// The process's resident bytes beyond what the allocator has handed out (the free blocks it keeps, besides the
// program's code and the memory not taken through the allocator); -1 when it cannot be read.
std::int64_t residentBeyondUse() {
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    long long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lld %lld", &size, &resident) == 2;
    std::fclose(statm);
    if (!read)
        return -1;
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(resident) * std::int64_t(sysconf(_SC_PAGESIZE)) - std::int64_t(info.uordblks) -
           std::int64_t(info.hblkhd);
}

// residentBeyondUse() right after the last time the freed memory was given back.
std::atomic<std::int64_t> g_beyondUseAfterRelease{-1};

void releaseAndNote() {
    PerfTrace trace("memory.freed.released", 0.0);
    malloc_trim(0);
    g_beyondUseAfterRelease = residentBeyondUse();
}
#endif

} // namespace

void releaseFreedMemory() {
#if defined(__GLIBC__)
    releaseAndNote();
#endif
}

void limitAllocatorArenas() {
#if defined(__GLIBC__)
    // Eight: with four, the many small allocations of the polygon booleans (one per vertex of a result) on every
    // worker kept a third of an export's work waiting on the arenas' locks; eight hold about a tenth more.
    constexpr int kArenas = 8;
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
#if defined(__GLIBC__)
            const std::int64_t before = g_beyondUseAfterRelease;
            const std::int64_t now = residentBeyondUse();
            if (before < 0 || now < 0 || now - before > kKeptFreeBytes)
                releaseAndNote();
#endif
        });
    } catch (...) {
        // Without room for the task, the memory stays with the library until the next time.
        waiting = false;
    }
}
