#pragma once

class QString;
class QThreadPool;

// The thread pool the program's own background work runs on: fills, connectivity, the manufacturing export, open and
// save, rasters of the canvas, everything started with QtConcurrent or a runnable. Qt's raster engine splits large
// fills, blends and smooth scaling of the GUI thread's paints over QThreadPool::globalInstance() and waits for the
// pieces; with the program's long tasks on that pool too, a paint of the window waited until one of them ended (a
// second and more during an export of a large board). So the global pool is left to Qt, and this one, of the same
// size, holds everything else. It lives until the program ends. (The canvas's rasters are the one exception: they
// are painted on Qt's pool, whose threads fill on their own instead of splitting each fill over the pool.)
// Its threads run at a lower priority than the window's: a paint made while a refill or a connectivity rebuild keeps
// every processor busy would otherwise share its processor with a worker and take twice its time or more.
QThreadPool *workerPool();

// A new pool of `threads` threads named `name` for background work that must not wait behind the worker pool's,
// at the worker pool's lower priority. The caller keeps it.
QThreadPool *makeBackgroundPool(int threads, const QString &name);

// The threads of the work the window waits for as it happens (the follow of an edit, which is published within the
// moment) and of that work's side-by-side parts, apart from the worker pool and at the window's priority: on a busy
// machine a thread ten nice steps down gets a tenth of a processor that anything else wants, and a follow of 50 ms of
// processor time was published after 300 ms and more, most of it spent waiting for a core, its helpers on the worker
// pool waited for the same way, and behind the pool's other work. As large as the worker pool. Its threads are
// started by the first call, which must come from the window's thread (a thread takes the priority of the thread
// that starts it, and none may later rise above it), and never expire. It lives until the program ends.
QThreadPool *foregroundPool();

// The pool the calling thread's side-by-side parts go to: the foreground pool from its own threads (work the window
// waits for), else the worker pool.
QThreadPool *helperPool();

// Held by a thread while it waits for work it handed to its helper pool. A waiting thread of the pool keeps its
// place in it, and the pool starts no more threads than it has places: with every one of its threads waiting for
// work queued behind them, nothing ran again (the export of a board with planes hung so on a machine of four
// cores). While a thread of the worker pool or of the foreground pool holds this, its pool has one place more; the
// place is taken back when the wait ends. On any other thread it does nothing.
class WorkerPoolWait {
public:
    WorkerPoolWait();
    ~WorkerPoolWait();
    WorkerPoolWait(const WorkerPoolWait &) = delete;
    WorkerPoolWait &operator=(const WorkerPoolWait &) = delete;

private:
    QThreadPool *m_released = nullptr;
};
