/*
 * Tests the two parallel loops of SideBySide. forEach calls a function for a range of indexes;
 * produceInOrder makes pieces ahead of time and hands them to a consumer in index order. Item
 * functions can run on several threads at once, so what they share is atomic or guarded by a
 * mutex, while the consumers fill plain variables and rely on their calls not overlapping.
 * Exceptions from an item have to reach the caller with their type and text, and the last test
 * checks which pool the helping threads come from.
 */
#include "sidebyside.h"
#include "workerpool.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <functional>

#include <atomic>
#include <stdexcept>
#include <vector>

class TestModelSideBySide : public QObject {
    Q_OBJECT

private slots:
    void forEachVisitsEveryItemOnce_data();
    void forEachVisitsEveryItemOnce();
    void forEachRethrows();
    void producedInOrder();
    void refusedConsumeStops();
    void produceRethrows();
    void helpersComeFromTheCallersPool_data();
    void helpersComeFromTheCallersPool();
};

void TestModelSideBySide::forEachVisitsEveryItemOnce_data() {
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<qsizetype>("run");
    QTest::newRow("none") << qsizetype(0) << qsizetype(1);
    QTest::newRow("one") << qsizetype(1) << qsizetype(1);
    QTest::newRow("many") << qsizetype(10000) << qsizetype(1);
    // 10001 is 156 runs of 64 and a rest of 17, so the last run is a short one.
    QTest::newRow("runs not dividing the count") << qsizetype(10001) << qsizetype(64);
}

void TestModelSideBySide::forEachVisitsEveryItemOnce() {
    QFETCH(qsizetype, count);
    QFETCH(qsizetype, run);
    // Each item also runs a small loop of its own on the pool, as the document writer does inside a record.
    std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
    std::atomic<qsizetype> inner = 0;
    SideBySide::forEach(
        count,
        [&](qsizetype i) {
            // Counts visits instead of setting a flag, so an item visited twice shows as well as
            // one left out.
            ++visits[size_t(i)];
            // The inner call blocks an item of the outer one, so it has to finish even while the
            // pool's threads are busy with other outer items.
            SideBySide::forEach(3, [&](qsizetype) { ++inner; });
        },
        run);
    for (qsizetype i = 0; i < count; ++i)
        QCOMPARE(visits[size_t(i)].load(), 1);
    QCOMPARE(inner.load(), 3 * count);
}

void TestModelSideBySide::forEachRethrows() {
    try {
        SideBySide::forEach(5000, [&](qsizetype i) {
            // A single item throws, so there is no doubt which exception should arrive.
            if (i == 77)
                throw std::runtime_error("item 77");
        });
        QFAIL("no exception");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("item 77"));
    }
}

void TestModelSideBySide::producedInOrder() {
    const qsizetype count = 500;
    const qsizetype ahead = 6;
    std::atomic<qsizetype> consumed = 0;
    std::atomic<bool> tooFarAhead = false;
    QList<qsizetype> order;
    const bool completed = SideBySide::produceInOrder(
        count, ahead,
        [&](qsizetype i) {
            // With ahead 6 and 10 items consumed, item 16 may be started and item 17 may not. The
            // consumer raises the count before it returns, so this check cannot raise a false
            // alarm.
            if (i > consumed.load() + ahead)
                tooFarAhead = true;
            // Items take unequal times, so that they finish out of order.
            if (i % 7 == 0)
                QThread::usleep(200);
            return QByteArray::number(i);
        },
        [&](qsizetype i, QByteArray &bytes) {
            // The index is read back from the bytes, so the list shows the order of the pieces
            // themselves and not just of the index argument.
            order.append(bytes.toLongLong());
            consumed = i + 1;
            return true;
        });
    QVERIFY(completed);
    QVERIFY(!tooFarAhead);
    QCOMPARE(order.size(), count);
    for (qsizetype i = 0; i < count; ++i)
        QCOMPARE(order.at(i), i);
}

void TestModelSideBySide::refusedConsumeStops() {
    QList<qsizetype> consumed;
    const bool completed = SideBySide::produceInOrder(
        1000, 8, [](qsizetype i) { return QByteArray::number(i); },
        [&](qsizetype i, QByteArray &) {
            consumed.append(i);
            // Accepts items 0 to 9 and refuses 10. That makes 11 calls, and no further one may
            // follow the refusal.
            return i < 10;
        });
    QVERIFY(!completed);
    QCOMPARE(consumed.size(), 11);
    QCOMPARE(consumed.last(), 10);
}

void TestModelSideBySide::produceRethrows() {
    qsizetype consumed = 0;
    try {
        SideBySide::produceInOrder(
            1000, 8,
            [](qsizetype i) {
                if (i == 300)
                    throw std::runtime_error("piece 300");
                return QByteArray::number(i);
            },
            [&](qsizetype, QByteArray &) {
                ++consumed;
                return true;
            });
        QFAIL("no exception");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("piece 300"));
    }
    // How many of the pieces 0 to 299 were consumed before the exception arrived depends on
    // timing, so only the upper limit is fixed.
    QVERIFY(consumed <= 300);
}

// The helpers of work the window waits for (on the foreground pool) are the foreground pool's threads, and of any
// other work the worker pool's, also for a call made inside another call's item.
void TestModelSideBySide::helpersComeFromTheCallersPool_data() {
    QTest::addColumn<bool>("foreground"); // called on a thread of the foreground pool, else on this one
    QTest::addColumn<QString>("helpers");
    // The rows rely on a pool's threads bearing the object name of their pool, so the two pools
    // need different names for the test to tell them apart.
    QTest::newRow("plain work") << false << workerPool()->objectName();
    QTest::newRow("work on the foreground pool") << true << foregroundPool()->objectName();
}

void TestModelSideBySide::helpersComeFromTheCallersPool() {
    QFETCH(bool, foreground);
    QFETCH(QString, helpers);
    QMutex mutex;
    QSet<QString> threads;
    // Holds the calling thread too, so more than one entry means that a helper has joined in.
    QSet<QThread *> distinct;
    const auto call = [&] {
        // Remembered so that the caller's own name stays out of threads, which collects the names
        // of helpers alone.
        const QThread *const calling = QThread::currentThread();
        // Every item waits (a while at most) until a helper has taken one, so that one certainly does.
        const auto item = [&](qsizetype) {
            {
                const QMutexLocker lock(&mutex);
                distinct.insert(QThread::currentThread());
                if (QThread::currentThread() != calling)
                    threads.insert(QThread::currentThread()->objectName());
            }
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 5000) {
                {
                    // The lock is taken anew on each round and dropped before the sleep, so that a
                    // helper can enter itself meanwhile. Once two threads are known, later items
                    // pass without waiting.
                    const QMutexLocker lock(&mutex);
                    if (distinct.size() > 1)
                        break;
                }
                QThread::msleep(1);
            }
        };
        SideBySide::forEach(8, [&](qsizetype i) {
            item(i);
            // A call inside an item gets its helpers from the same pool.
            SideBySide::forEach(4, item);
        });
    };
    if (!foreground) {
        call();
    } else {
        QSemaphore done;
        foregroundPool()->start([&] {
            call();
            done.release();
        });
        // Waits until call() has finished on the pool thread, after which the sets can be read
        // here without the mutex.
        QVERIFY(done.tryAcquire(1, 30000));
    }
    QVERIFY(distinct.size() > 1);
    // The set must hold exactly one name: a helper from the other pool, in the outer or the inner
    // call, would add a second.
    QCOMPARE(threads, QSet<QString>{helpers});
}

QTEST_GUILESS_MAIN(TestModelSideBySide)
#include "test_model_sidebyside.moc"
