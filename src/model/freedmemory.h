#pragma once

#include <cstdint>

// Gives the memory that large work freed back to the system. The allocator keeps the blocks that worker threads
// freed (the C library's malloc in those threads' arenas, where other threads do not use them again; tcmalloc in
// its page heap): after a large board is opened, or after each edit a background rebuild followed, that is far
// more than the program still uses.

// At once, on the calling thread.
void releaseFreedMemory();

// On the worker pool, after the work queued before it (the pool frees old results of the program's own work
// there); asked again while one waits, it is still done once.
void releaseFreedMemoryOnPool();

// Keeps what the allocator holds for the threads small. The C library's malloc gets few arenas for all of the
// program's threads, so that what one worker frees another can use again: with its default (eight for each core) the
// window held a fifth more after fifty edits of a large board. tcmalloc gets a smaller bound on its threads' caches.
// Called once, early, before the worker threads start.
void setUpAllocator();

// The bytes the program holds from the allocator (large blocks included); -1 where the allocator does not tell.
std::int64_t allocatorBytesInUse();
