#include "workerpool.h"

#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

class TestModelWorkerPool : public QObject {
    Q_OBJECT

private slots:
    void everyThreadRunsBelowTheWindow_data();
    void everyThreadRunsBelowTheWindow();
    void tasksWaitingForTheirOwnWorkLetItRun();
};

void TestModelWorkerPool::everyThreadRunsBelowTheWindow_data() {
    QTest::addColumn<bool>("ownPool");
    QTest::newRow("worker pool") << false;
    QTest::newRow("a pool of two of its own") << true;
}

// The background work gives way to the window's thread: every thread of the pool, held at once so that each task
// gets its own, runs ten nice steps below the thread that started the work.
void TestModelWorkerPool::everyThreadRunsBelowTheWindow() {
#if !defined(Q_OS_LINUX)
    QSKIP("nice values per thread are Linux's");
#else
    QFETCH(bool, ownPool);
    const auto niceOfThisThread = [] { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); };
    const int window = niceOfThisThread();
    std::unique_ptr<QThreadPool> own(ownPool ? makeBackgroundPool(2, QStringLiteral("testBackground")) : nullptr);
    QThreadPool *pool = ownPool ? own.get() : workerPool();
    const int threads = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore gate;
    QSemaphore done;
    QMutex mutex;
    std::set<long> seen;
    QList<int> nices;
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            {
                const QMutexLocker lock(&mutex);
                seen.insert(syscall(SYS_gettid));
                nices.append(niceOfThisThread());
            }
            started.release();
            gate.acquire();
            done.release();
        });
    }
    const bool allStarted = started.tryAcquire(threads, 10000);
    gate.release(threads);
    QVERIFY(done.tryAcquire(threads, 10000));
    QVERIFY(allStarted);
    QCOMPARE(int(seen.size()), threads);
    for (const int nice : std::as_const(nices))
        QCOMPARE(nice, std::min(19, window + 10));
#endif
}

// Every thread of the pool runs a task that queues work on the pool and waits for it: without the place each
// waiting task gives back, the queued work never starts.
void TestModelWorkerPool::tasksWaitingForTheirOwnWorkLetItRun() {
    QThreadPool *pool = workerPool();
    const int places = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    QSemaphore outerDone;
    std::atomic_int innerRan = 0;
    std::atomic_int innerMissing = 0;
    for (int task = 0; task < 2; ++task) {
        pool->start([&] {
            QSemaphore innerDone;
            {
                const WorkerPoolWait waiting;
                pool->start([&] {
                    ++innerRan;
                    innerDone.release();
                });
                if (!innerDone.tryAcquire(1, 5000))
                    ++innerMissing;
            }
            outerDone.release();
        });
    }
    const bool finished = outerDone.tryAcquire(2, 15000);
    pool->waitForDone(15000);
    pool->setMaxThreadCount(places);
    QVERIFY(finished);
    QCOMPARE(innerMissing.load(), 0);
    QCOMPARE(innerRan.load(), 2);
}

QTEST_GUILESS_MAIN(TestModelWorkerPool)
#include "test_model_workerpool.moc"
