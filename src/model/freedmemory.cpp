#include "freedmemory.h"

#include "perftrace.h"
#include "workerpool.h"

#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <cstdio>

#if defined(VELMORA_TCMALLOC)
#include <gperftools/malloc_extension_c.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace {

#if defined(VELMORA_TCMALLOC) || defined(__GLIBC__)
#define VELMORA_RELEASES_FREED_MEMORY 1
// After each published edit, what the allocator keeps free is given back only once it has grown by this much since
// the last time it was given back. Giving it back drops the pages of every free block, and the next edit's copies
// (a large board's VIA and link lists, a few MB each) then fault each of their pages in again on the window's
// thread; below this, the next edits use the blocks again as they are.
constexpr std::int64_t kKeptFreeBytes = std::int64_t(128) << 20;

#if defined(VELMORA_TCMALLOC)
std::int64_t tcmallocProperty(const char *name) {
    size_t value = 0;
    return MallocExtension_GetNumericProperty(name, &value) ? std::int64_t(value) : -1;
}

// The free pages the allocator keeps mapped: what giving freed memory back returns. Its thread and size-class
// caches stay, as they are small and in use again at once.
std::int64_t keptFreeBytes() {
    return tcmallocProperty("tcmalloc.pageheap_free_bytes");
}

void giveFreedMemoryBack() {
    // In steps: tcmalloc holds its page heap's lock while it gives pages back, and every thread that needs pages
    // waits for it. All at once, after an edit of a large board, that was up to 150 ms of the next worker task.
    constexpr std::int64_t kStepBytes = std::int64_t(16) << 20;
    const std::int64_t first = keptFreeBytes();
    std::int64_t kept = first;
    for (std::int64_t given = 0; kept > 0 && given < first; given += kStepBytes) {
        MallocExtension_ReleaseToSystem(size_t(kStepBytes));
        const std::int64_t now = keptFreeBytes();
        if (now >= kept)
            break;
        kept = now;
    }
}
#else
// The process's resident bytes beyond what the allocator has handed out (the free blocks it keeps, besides the
// program's code and the memory not taken through the allocator); -1 when it cannot be read.
std::int64_t keptFreeBytes() {
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    long long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lld %lld", &size, &resident) == 2;
    std::fclose(statm);
    if (!read)
        return -1;
    return std::int64_t(resident) * std::int64_t(sysconf(_SC_PAGESIZE)) - allocatorBytesInUse();
}

void giveFreedMemoryBack() {
    malloc_trim(0);
}
#endif

// keptFreeBytes() right after the last time the freed memory was given back.
std::atomic<std::int64_t> g_keptAfterRelease{-1};

void releaseAndNote() {
    PerfTrace trace("memory.freed.released", 0.0);
    giveFreedMemoryBack();
    g_keptAfterRelease = keptFreeBytes();
}
#endif

} // namespace

std::int64_t allocatorBytesInUse() {
#if defined(VELMORA_TCMALLOC)
    return tcmallocProperty("generic.current_allocated_bytes");
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(info.uordblks) + std::int64_t(info.hblkhd);
#else
    return -1;
#endif
}

void releaseFreedMemory() {
#if defined(VELMORA_RELEASES_FREED_MEMORY)
    releaseAndNote();
#endif
}

void setUpAllocator() {
#if defined(VELMORA_TCMALLOC)
    // A quarter of tcmalloc's default for the caches of all threads together: with its default each of the fifteen
    // or so workers kept its own few MB of free blocks, and an export's peak was a fifth higher than with the C
    // library; with this it is about the same, and the export nearly as fast.
    constexpr size_t kThreadCacheBytes = size_t(8) << 20;
    MallocExtension_SetNumericProperty("tcmalloc.max_total_thread_cache_bytes", kThreadCacheBytes);
#elif defined(__GLIBC__)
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
#if defined(VELMORA_RELEASES_FREED_MEMORY)
            const std::int64_t before = g_keptAfterRelease;
            const std::int64_t now = keptFreeBytes();
            if (before < 0 || now < 0 || now - before > kKeptFreeBytes)
                releaseAndNote();
#endif
        });
    } catch (...) {
        // Without room for the task, the memory stays with the library until the next time.
        waiting = false;
    }
}
