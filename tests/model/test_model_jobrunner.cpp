#include "jobrunner.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QUnhandledException>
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

enum class Failing { Exception, Allocation, WrappedAllocation, Unknown };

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
    void rapidRequestsApplyOnlyTheLast();
    void failingWorkBecomesAnErrorResult_data();
    void failingWorkBecomesAnErrorResult();
    void workCanReportItsOwnFailure();
    void oneAtATimeWaitsForTheRunningWork();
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

// Requests, stops and requests again in a burst, with the results of stopped and superseded jobs arriving in between:
// the one result applied is the last request's.
void TestModelJobRunner::rapidRequestsApplyOnlyTheLast() {
    const auto applied = std::make_shared<Applied>();
    JobRunner<Request, int> runner(
        [](const Request &request, const JobStopToken &stop) {
            // Work of varying length that gives up once it is not wanted.
            for (int step = 0; step < request.number % 7 && !stop.stopRequested(); ++step)
                QThread::usleep(200);
            return request.number;
        },
        recordInto(applied));
    constexpr int kRequests = 301; // the last of the burst is superseded by the request after it, not stopped
    for (int number = 1; number <= kRequests; ++number) {
        Request request;
        request.number = number;
        runner.start(request);
        if (number % 3 != 0)
            continue;
        runner.stop();
        // Results of the jobs superseded and stopped so far arrive now and then: none may be applied.
        if (number % 2 == 0) {
            QThread::usleep(500);
            QCoreApplication::processEvents();
        }
    }
    QCOMPARE(applied->results.size(), 0);
    Request last;
    last.number = kRequests + 1;
    runner.start(last);
    QTRY_COMPARE(applied->results.size(), 1);
    QVERIFY(runner.waitForFinished(10000));
    QCoreApplication::processEvents();
    QCOMPARE(applied->results.size(), 1);
    QCOMPARE(applied->results.first().value, std::optional<int>(kRequests + 1));
    QCOMPARE(applied->onGuiThread, QList<bool>{true});
}

void TestModelJobRunner::failingWorkBecomesAnErrorResult_data() {
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<JobFailure>("failure");
    QTest::addColumn<QString>("error");
    QTest::newRow("exception") << Failing::Exception << JobFailure::Exception << QStringLiteral("broken input");
    QTest::newRow("allocation") << Failing::Allocation << JobFailure::OutOfMemory << QString();
    // Work spread over the pool passes an allocation failure on wrapped.
    QTest::newRow("wrapped allocation") << Failing::WrappedAllocation << JobFailure::OutOfMemory << QString();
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
            case Failing::WrappedAllocation:
                throw QUnhandledException(std::make_exception_ptr(std::bad_alloc()));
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

// A failure the work reports itself carries no value, so that the default of the result type (say "no changes") is
// never taken for the answer.
void TestModelJobRunner::workCanReportItsOwnFailure() {
    const auto applied = std::make_shared<Applied>();
    JobRunner<Request, int> runner(
        [](const Request &request, const JobStopToken &) {
            return request.number < 0 ? JobResult<int>::failed(QStringLiteral("cannot read the file"))
                                      : JobResult<int>::succeeded(request.number);
        },
        recordInto(applied));
    Request failing;
    failing.number = -1;
    runner.start(failing);
    QTRY_COMPARE(applied->results.size(), 1);
    QCOMPARE(applied->results.first().failure, JobFailure::Failed);
    QCOMPARE(applied->results.first().failureText(QStringLiteral("fallback")), QStringLiteral("cannot read the file"));
    QVERIFY(!applied->results.first().value);
    Request fine;
    fine.number = 4;
    runner.start(fine);
    QTRY_COMPARE(applied->results.size(), 2);
    QVERIFY(applied->results.last().ok());
    QCOMPARE(applied->results.last().value, std::optional<int>(4));
}

// Work that must not run twice at once: a newer start asks the running job to stop and waits for it; of the starts
// that waited, only the newest runs; the owner hears when nothing is left on the pool.
void TestModelJobRunner::oneAtATimeWaitsForTheRunningWork() {
    const auto applied = std::make_shared<Applied>();
    const auto concurrent = std::make_shared<std::atomic_int>(0);
    const auto most = std::make_shared<std::atomic_int>(0);
    const auto ran = std::make_shared<QList<int>>();
    const auto ranLock = std::make_shared<QMutex>();
    JobRunner<Request, int> runner(
        [=](const Request &request, const JobStopToken &stop) {
            const int now = ++*concurrent;
            int seen = most->load();
            while (now > seen && !most->compare_exchange_weak(seen, now)) {
            }
            {
                const QMutexLocker locker(ranLock.get());
                ran->append(request.number);
            }
            const int number = waitAtGate(request, stop);
            --*concurrent;
            return number;
        },
        recordInto(applied), JobOverlap::OneAtATime);
    int idle = 0;
    runner.setIdleCallback([&idle] { ++idle; });

    Request first{1, std::make_shared<QSemaphore>()};
    runner.start(first);
    QTRY_COMPARE(concurrent->load(), 1);
    Request second;
    second.number = 2;
    Request third{3, std::make_shared<QSemaphore>()};
    runner.start(second);
    runner.start(third);
    QVERIFY(runner.isRunning());
    QVERIFY(runner.isWorking());
    QTest::qWait(50);
    QCOMPARE(concurrent->load(), 1);
    const auto started = [&] {
        const QMutexLocker locker(ranLock.get());
        return ran->size();
    };
    first.gate->release();
    QTRY_COMPARE(started(), qsizetype(2)); // the third runs now, once the first has left
    third.gate->release();
    QTRY_COMPARE(applied->results.size(), 1);
    QCOMPARE(applied->results.first().value, std::optional<int>(3));
    QTRY_COMPARE(idle, 1);
    QVERIFY(!runner.isRunning());
    QVERIFY(!runner.isWorking());
    QCOMPARE(most->load(), 1);
    QVERIFY(first.sawStop->load());
    {
        const QMutexLocker locker(ranLock.get());
        QCOMPARE(*ran, (QList<int>{1, 3}));
    }

    // A stop while a start waits drops both.
    Request fourth{4, std::make_shared<QSemaphore>()};
    runner.start(fourth);
    QTRY_COMPARE(started(), qsizetype(3));
    Request fifth;
    fifth.number = 5;
    runner.start(fifth);
    runner.stop();
    fourth.gate->release();
    QTRY_COMPARE(idle, 2);
    QCOMPARE(applied->results.size(), 1);
    const QMutexLocker locker(ranLock.get());
    QCOMPARE(*ran, (QList<int>{1, 3, 4}));
}

QTEST_GUILESS_MAIN(TestModelJobRunner)
#include "test_model_jobrunner.moc"
