#include "sidebyside.h"

#include <QThread>
#include <QtTest>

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
};

void TestModelSideBySide::forEachVisitsEveryItemOnce_data() {
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<qsizetype>("run");
    QTest::newRow("none") << qsizetype(0) << qsizetype(1);
    QTest::newRow("one") << qsizetype(1) << qsizetype(1);
    QTest::newRow("many") << qsizetype(10000) << qsizetype(1);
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
            ++visits[size_t(i)];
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
            if (i > consumed.load() + ahead)
                tooFarAhead = true;
            // Items take unequal times, so that they finish out of order.
            if (i % 7 == 0)
                QThread::usleep(200);
            return QByteArray::number(i);
        },
        [&](qsizetype i, QByteArray &bytes) {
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
    QVERIFY(consumed <= 300);
}

QTEST_GUILESS_MAIN(TestModelSideBySide)
#include "test_model_sidebyside.moc"
