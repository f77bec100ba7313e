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
    void everyThreadRunsAtItsPoolsPriority_data();
    void everyThreadRunsAtItsPoolsPriority();
    void helperPoolFollowsTheWork();
    void tasksWaitingForTheirOwnWorkLetItRun_data();
    void tasksWaitingForTheirOwnWorkLetItRun();
};

void TestModelWorkerPool::everyThreadRunsAtItsPoolsPriority_data() {
    QTest::addColumn<int>("pool"); // 0: the worker pool, 1: a background pool of its own, 2: the foreground pool
    QTest::addColumn<int>("below");
    QTest::newRow("worker pool") << 0 << 10;
    QTest::newRow("a pool of two of its own") << 1 << 10;
    QTest::newRow("foreground pool") << 2 << 0;
}

// The background work gives way to the window's thread: every thread of the pool, held at once so that each task
// gets its own, runs ten nice steps below the thread that started the work. The work the window waits for runs at
// its priority.
void TestModelWorkerPool::everyThreadRunsAtItsPoolsPriority() {
#if !defined(Q_OS_LINUX)
    QSKIP("nice values per thread are Linux's");
#else
    QFETCH(int, pool);
    QFETCH(int, below);
    const auto niceOfThisThread = [] { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); };
    const int window = niceOfThisThread();
    std::unique_ptr<QThreadPool> own(pool == 1 ? makeBackgroundPool(2, QStringLiteral("testBackground")) : nullptr);
    QThreadPool *threadsOf = pool == 1 ? own.get() : pool == 2 ? foregroundPool() : workerPool();
    const int threads = threadsOf->maxThreadCount();
    QSemaphore started;
    QSemaphore gate;
    QSemaphore done;
    QMutex mutex;
    std::set<long> seen;
    QList<int> nices;
    for (int i = 0; i < threads; ++i) {
        threadsOf->start([&] {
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
        QCOMPARE(nice, std::min(19, window + below));
#endif
}

// Side-by-side parts go to the foreground pool from its own threads, and to the worker pool from anywhere else.
void TestModelWorkerPool::helperPoolFollowsTheWork() {
    QCOMPARE(helperPool(), workerPool());
    std::atomic<QThreadPool *> fromForeground = nullptr;
    std::atomic<QThreadPool *> fromWorker = nullptr;
    QSemaphore done;
    foregroundPool()->start([&] {
        fromForeground = helperPool();
        done.release();
    });
    workerPool()->start([&] {
        fromWorker = helperPool();
        done.release();
    });
    QVERIFY(done.tryAcquire(2, 10000));
    QCOMPARE(fromForeground.load(), foregroundPool());
    QCOMPARE(fromWorker.load(), workerPool());
}

void TestModelWorkerPool::tasksWaitingForTheirOwnWorkLetItRun_data() {
    QTest::addColumn<bool>("foreground");
    QTest::newRow("worker pool") << false;
    QTest::newRow("foreground pool") << true;
}

// Every thread of the pool runs a task that queues work on the pool and waits for it: without the place each
// waiting task gives back, the queued work never starts.
void TestModelWorkerPool::tasksWaitingForTheirOwnWorkLetItRun() {
    QFETCH(bool, foreground);
    QThreadPool *pool = foreground ? foregroundPool() : workerPool();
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
