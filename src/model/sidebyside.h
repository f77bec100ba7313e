#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// Independent work on the calling thread's helper pool (the worker pool, or for work the window waits for the
// foreground pool), with the calling thread taking part: a caller never waits for a
// task that has not started, so these may be called from a pool thread, and from inside each other, without
// running out of threads. A pool thread that starts only after the work is done returns at once. The first
// exception (the caller's own before a helper's) ends the work and is rethrown to the caller once every
// running helper has stopped.
namespace SideBySide {

// The helpers a call asks for: the pool's threads but one, at most seven.
int helperCount();

// work(i) for every i below count, in no particular order; a thread takes `run` consecutive items at a time.
void forEach(qsizetype count, const std::function<void(qsizetype)> &work, qsizetype run = 1);

// produce(i) for every i below count, made side by side at most `ahead` items in front of the one consumed
// next, and handed to consume(i, bytes) in order on the calling thread. A false consume stops the work and
// the call returns false.
bool produceInOrder(qsizetype count, qsizetype ahead, const std::function<QByteArray(qsizetype)> &produce,
                    const std::function<bool(qsizetype, QByteArray &)> &consume);

} // namespace SideBySide
