#pragma once

class QThreadPool;

// The thread pool the program's own background work runs on: fills, connectivity, the manufacturing export, open and
// save, rasters of the canvas, everything started with QtConcurrent or a runnable. Qt's raster engine splits large
// fills, blends and smooth scaling of the GUI thread's paints over QThreadPool::globalInstance() and waits for the
// pieces; with the program's long tasks on that pool too, a paint of the window waited until one of them ended (a
// second and more during an export of a large board). So the global pool is left to Qt, and this one, of the same
// size, holds everything else. It lives until the program ends. (The canvas's rasters are the one exception: they
// are painted on Qt's pool, whose threads fill on their own instead of splitting each fill over the pool.)
QThreadPool *workerPool();
