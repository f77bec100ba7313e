#pragma once

// Gives the memory that large work freed back to the system. The C library keeps the blocks that worker threads
// freed in those threads' arenas, where other threads do not use them again: after a large board is opened, or
// after each edit a background rebuild followed, that is far more than the program still uses.

// At once, on the calling thread.
void releaseFreedMemory();

// On the worker pool, after the work queued before it (the pool frees old results of the program's own work
// there); asked again while one waits, it is still done once.
void releaseFreedMemoryOnPool();

// Few allocator arenas for all of the program's threads, so that what one worker frees another can use again: with
// the C library's default (eight for each core) the window held a fifth more after fifty edits of a large board.
// Called once, early, before the worker threads start.
void limitAllocatorArenas();
