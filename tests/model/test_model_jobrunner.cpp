#include "jobrunner.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <stdexcept>

// The runner every background job of the window is to go through: whatever the timing, only the result of the job
// still wanted is applied, on the GUI thread, and a failing job reports instead of taking the program down.

namespace {

// What a test job reads: its number, and a gate it waits at (when given) until the test opens it.
struct Request {
    int number = 0;
    std::shared_ptr<QSemaphore> gate;
    std::shared_ptr<std::atomic_bool> sawStop = std::make_shared<std::atomic_bool>(false);
};

enum class Failing { Exception, Allocation, Unknown };

int waitAtGate(const Request &request, const JobStopToken &stop) {
    if (request.gate)
        request.gate->acquire();
    request.sawStop->store(stop.stopRequested());
    return request.number;
}

struct Applied {
    QList<JobResult<int>> results;
    QList<bool> onGuiThread;
};

JobRunner<Request, int>::Apply recordInto(const std::shared_ptr<Applied> &applied) {
    return [applied](JobResult<int> result) {
        applied->onGuiThread.append(QThread::currentThread() == QCoreApplication::instance()->thread());
        applied->results.append(std::move(result));
    };
}

} // namespace

class TestModelJobRunner : public QObject {
    Q_OBJECT

private slots:
    void newerStartSupersedesTheRunningJob();
    void stopAndDestructionDropTheResult();
    void failingWorkBecomesAnErrorResult_data();
    void failingWorkBecomesAnErrorResult();
};

void TestModelJobRunner::newerStartSupersedesTheRunningJob() {
    const auto applied = std::make_shared<Applied>();
    JobRunner<Request, int> runner(waitAtGate, recordInto(applied));
    Request first{1, std::make_shared<QSemaphore>()};
    runner.start(first);
    Request second{2, std::make_shared<QSemaphore>()};
    runner.start(second);
    QVERIFY(runner.isRunning());
    // The older job ends last, after the newer one: still only the newer one's result is applied.
    second.gate->release();
    QTRY_COMPARE(applied->results.size(), 1);
    first.gate->release();
    QVERIFY(runner.waitForFinished(10000));
    QCoreApplication::processEvents();
    QCOMPARE(applied->results.size(), 1);
    QCOMPARE(applied->results.first().value, std::optional<int>(2));
    QVERIFY(applied->results.first().ok());
    QCOMPARE(applied->onGuiThread, QList<bool>{true});
    QVERIFY(first.sawStop->load());
    QVERIFY(!second.sawStop->load());
    QVERIFY(!runner.isRunning());

    // A result applied makes room for the next start.
    Request third;
    third.number = 3;
    runner.start(third);
    QTRY_COMPARE(applied->results.size(), 2);
    QCOMPARE(applied->results.last().value, std::optional<int>(3));
}

void TestModelJobRunner::stopAndDestructionDropTheResult() {
    const auto applied = std::make_shared<Applied>();
    Request stopped{1, std::make_shared<QSemaphore>()};
    Request destroyed{2, std::make_shared<QSemaphore>()};
    {
        JobRunner<Request, int> runner(waitAtGate, recordInto(applied));
        runner.start(stopped);
        runner.stop();
        QVERIFY(!runner.isRunning());
        stopped.gate->release();
        QVERIFY(runner.waitForFinished(10000));
        QCoreApplication::processEvents();
        QVERIFY(stopped.sawStop->load());

        runner.start(destroyed);
    }
    destroyed.gate->release();
    QTRY_VERIFY(destroyed.sawStop->load());
    QTest::qWait(50);
    QCOMPARE(applied->results.size(), 0);
}

void TestModelJobRunner::failingWorkBecomesAnErrorResult_data() {
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<JobFailure>("failure");
    QTest::addColumn<QString>("error");
    QTest::newRow("exception") << Failing::Exception << JobFailure::Exception << QStringLiteral("broken input");
    QTest::newRow("allocation") << Failing::Allocation << JobFailure::OutOfMemory << QString();
    QTest::newRow("anything thrown") << Failing::Unknown << JobFailure::Exception << QString();
}

void TestModelJobRunner::failingWorkBecomesAnErrorResult() {
    QFETCH(Failing, failing);
    QFETCH(JobFailure, failure);
    QFETCH(QString, error);
    const auto applied = std::make_shared<Applied>();
    JobRunner<Failing, int> runner(
        [](const Failing &what, const JobStopToken &) -> int {
            switch (what) {
            case Failing::Exception:
                throw std::runtime_error("broken input");
            case Failing::Allocation:
                throw std::bad_alloc();
            case Failing::Unknown:
                throw 7;
            }
            return 0;
        },
        [applied](JobResult<int> result) { applied->results.append(std::move(result)); });
    runner.start(failing);
    QTRY_COMPARE(applied->results.size(), 1);
    const JobResult<int> &result = applied->results.first();
    QVERIFY(!result.ok());
    QCOMPARE(result.failure, failure);
    QCOMPARE(result.error, error);
    QVERIFY(!result.value);
}

QTEST_GUILESS_MAIN(TestModelJobRunner)
#include "test_model_jobrunner.moc"
