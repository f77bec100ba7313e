#include "workerpool.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

class TestModelWorkerPool : public QObject {
    Q_OBJECT

private slots:
    void tasksWaitingForTheirOwnWorkLetItRun();
};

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
