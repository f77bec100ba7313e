#include "asyncconnectivityrebuild.h"
#include "asyncelectricalaudit.h"
#include "electricalfixtures.h"
#include "sidebyside.h"
#include "workerpool.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <stdexcept>

namespace {

// A project whose state is told apart by its number of traces.
CADProject stateWith(int traces) {
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("L1"));
    QList<CADTrace> list;
    for (int i = 0; i < traces; ++i)
        list.append(fixtures::trace(QStringLiteral("t%1").arg(i), {{0, 10.0 * i}, {50, 10.0 * i}}));
    layer.setTraces(list);
    layer.setCopperAreas({fixtures::copperArea(QStringLiteral("a"), {fixtures::box(0, 0, 10, 10)})});
    return fixtures::projectWith({layer});
}

int traceCount(const CADProject &project) {
    return int(project.layers().first().traces().size());
}

// Records what the rebuild worker saw and marks its result: the one connection names the state it was made
// from, and the area's fill error carries it too.
struct RebuildProbe {
    QMutex mutex;
    QList<int> seen;
    QSemaphore gate{1000};
    std::atomic_bool sawStop = false;
    std::atomic_int failWith = -1;

    void run(CADProject &project, const std::atomic_bool &stop) {
        const int state = traceCount(project);
        {
            QMutexLocker lock(&mutex);
            seen.append(state);
        }
        gate.acquire();
        if (stop.load())
            sawStop = true;
        if (failWith.load() == state)
            throw std::runtime_error("rebuild of state failed");
        ElectricalConnection c;
        c.id = QStringLiteral("made_from_%1").arg(state);
        c.network_id = QStringLiteral("n");
        project.setElectricalConnections({c});
        QList<CopperArea> areas = project.layers().first().copperAreas();
        areas[0].fill_error = QStringLiteral("filled %1").arg(state);
        project.layers()[0].setCopperAreas(areas);
    }
    QList<int> seenSoFar() {
        QMutexLocker lock(&mutex);
        return seen;
    }
};

QString published(const CADProject &project) {
    return project.electricalConnections().isEmpty() ? QString() : project.electricalConnections().first().id;
}

ElectricalConnectivityAuditReport reportOf(const CADProject &project) {
    ElectricalConnectivityAuditReport report;
    report.finishedTraces = traceCount(project);
    return report;
}

} // namespace

class BackgroundTest : public QObject {
    Q_OBJECT

private slots:
    void commitsWithinTheDebounceMakeOneTask();
    void sameStateIsNotQueuedAgain();
    void commitWhileATaskRunsSupersedesIt();
    void modalDialogHoldsTheResult();
    void changeThatWasNotQueuedMakesTheResultStale();
    void cancelPublishesNothing();
    void followStartsWhileThePoolIsHeld();
    void failingWorker();
    void publishTakesTheFillsTheRebuildChanged_data();
    void publishTakesTheFillsTheRebuildChanged();
    void auditAnswersForItsStateOnly();
    void auditOfAStateAskedForAgainAnswersAtOnce();
    void auditOfAStateRequestedAgainWhileItRuns();
    void auditOfANewerStateWaitsForTheRunningOne();
    void auditOfTheSameInputsIsNotRunAgain();
    void failingAudit();
    void auditWaitsWhileHeld();
    void interruptedAuditEndsWithTheLastState_data();
    void interruptedAuditEndsWithTheLastState();
    void newStateQueuedTellsTheQueuedCallbackAndAFollowStartsAtOnce();
    void followRunsWithItsHelpersAtTheWindowsPriority_data();
    void followRunsWithItsHelpersAtTheWindowsPriority();
    void interruptedAuditLeavesBeforeTheNextBegins();
};

void BackgroundTest::commitsWithinTheDebounceMakeOneTask() {
    RebuildProbe probe;
    CADProject open = stateWith(1);
    QList<bool> completions;
    AsyncConnectivityRebuild rebuild(nullptr,
                                     [&probe](CADProject &p, const std::atomic_bool &stop) { probe.run(p, stop); });
    rebuild.setProjectProvider([&open] { return &open; });
    rebuild.setCompletion([&completions](bool ok) { completions.append(ok); });
    for (int state = 1; state <= 3; ++state) {
        open = stateWith(state);
        rebuild.enqueueCommit(open);
    }
    QVERIFY(rebuild.commitOutstanding());
    QTRY_COMPARE(completions, QList<bool>{true});
    QCOMPARE(probe.seenSoFar(), QList<int>{3});
    QCOMPARE(published(open), QStringLiteral("made_from_3"));
    // Only the results are taken: the fill state of the area and the connections.
    QCOMPARE(open.layers().first().copperAreas().first().fill_error, QStringLiteral("filled 3"));
    QVERIFY(!rebuild.commitOutstanding());
    QVERIFY(rebuild.lastError().isEmpty());
}

void BackgroundTest::sameStateIsNotQueuedAgain() {
    RebuildProbe probe;
    CADProject open = stateWith(2);
    AsyncConnectivityRebuild rebuild(nullptr,
                                     [&probe](CADProject &p, const std::atomic_bool &stop) { probe.run(p, stop); });
    rebuild.setProjectProvider([&open] { return &open; });
    rebuild.enqueueCommit(open);
    const qint64 generation = rebuild.generation();
    rebuild.enqueueCommit(stateWith(2));
    QCOMPARE(rebuild.generation(), generation);
    QTRY_VERIFY(!rebuild.commitOutstanding());
    QCOMPARE(probe.seenSoFar(), QList<int>{2});
}

void BackgroundTest::commitWhileATaskRunsSupersedesIt() {
    RebuildProbe probe;
    probe.gate.acquire(1000); // the first task waits inside the worker
    CADProject open = stateWith(1);
    QStringList publishedStates;
    AsyncConnectivityRebuild rebuild(nullptr,
                                     [&probe](CADProject &p, const std::atomic_bool &stop) { probe.run(p, stop); });
    rebuild.setProjectProvider([&open] { return &open; });
    rebuild.setCompletion([&](bool) { publishedStates.append(published(open)); });
    rebuild.enqueueCommit(open);
    QTRY_COMPARE(probe.seenSoFar(), QList<int>{1});
    open = stateWith(4);
    rebuild.enqueueCommit(open);
    QTest::qWait(60); // the newer state waits while the task runs
    QCOMPARE(probe.seenSoFar(), QList<int>{1});
    probe.gate.release(1000);
    QTRY_COMPARE(publishedStates, QStringList{"made_from_4"});
    QCOMPARE(probe.seenSoFar(), (QList<int>{1, 4}));
    // The superseded task was told to stop.
    QVERIFY(probe.sawStop);
}

void BackgroundTest::modalDialogHoldsTheResult() {
    RebuildProbe probe;
    CADProject open = stateWith(1);
    bool dialogOpen = true;
    int permissionAsked = 0;
    QList<bool> completions;
    AsyncConnectivityRebuild rebuild(nullptr,
                                     [&probe](CADProject &p, const std::atomic_bool &stop) { probe.run(p, stop); });
    rebuild.setProjectProvider([&open] { return &open; });
    rebuild.setApplyPermission([&] {
        ++permissionAsked;
        return !dialogOpen;
    });
    rebuild.setCompletion([&completions](bool ok) { completions.append(ok); });
    rebuild.enqueueCommit(open);
    QTRY_VERIFY(permissionAsked >= 3); // retried every 25 ms
    QVERIFY(completions.isEmpty());
    QVERIFY(published(open).isEmpty());
    dialogOpen = false;
    QTRY_COMPARE(completions, QList<bool>{true});
    QCOMPARE(published(open), QStringLiteral("made_from_1"));

    // A newer commit while the result is held: the held one is dropped, only the newer state is published.
    dialogOpen = true;
    permissionAsked = 0;
    open = stateWith(2);
    rebuild.enqueueCommit(open);
    QTRY_VERIFY(permissionAsked >= 1);
    open = stateWith(5);
    rebuild.enqueueCommit(open);
    dialogOpen = false;
    QTRY_COMPARE(completions, (QList<bool>{true, true}));
    QCOMPARE(published(open), QStringLiteral("made_from_5"));
}

void BackgroundTest::changeThatWasNotQueuedMakesTheResultStale() {
    RebuildProbe probe;
    probe.gate.acquire(1000);
    CADProject open = stateWith(1);
    QList<bool> completions;
    AsyncConnectivityRebuild rebuild(nullptr,
                                     [&probe](CADProject &p, const std::atomic_bool &stop) { probe.run(p, stop); });
    rebuild.setProjectProvider([&open] { return &open; });
    rebuild.setCompletion([&completions](bool ok) { completions.append(ok); });
    rebuild.enqueueCommit(open);
    QTRY_COMPARE(probe.seenSoFar(), QList<int>{1});
    open = stateWith(6); // changed behind the rebuild's back (another command rebuilt synchronously)
    probe.gate.release(1000);
    QTRY_COMPARE(completions, QList<bool>{true});
    QCOMPARE(probe.seenSoFar(), (QList<int>{1, 6}));
    QCOMPARE(published(open), QStringLiteral("made_from_6"));
}

void BackgroundTest::cancelPublishesNothing() {
    RebuildProbe probe;
    probe.gate.acquire(1000);
    CADProject open = stateWith(1);
    int completions = 0;
    AsyncConnectivityRebuild rebuild(nullptr,
                                     [&probe](CADProject &p, const std::atomic_bool &stop) { probe.run(p, stop); });
    rebuild.setProjectProvider([&open] { return &open; });
    rebuild.setCompletion([&completions](bool) { ++completions; });
    rebuild.enqueueCommit(open);
    QTRY_COMPARE(probe.seenSoFar(), QList<int>{1});
    rebuild.cancel();
    QVERIFY(!rebuild.commitOutstanding());
    probe.gate.release(1000);
    // A queued commit that had not started is forgotten too.
    open = stateWith(2);
    rebuild.enqueueCommit(open);
    rebuild.cancel();
    QTest::qWait(150);
    QCOMPARE(completions, 0);
    QVERIFY(published(open).isEmpty());
    QCOMPARE(probe.seenSoFar(), QList<int>{1});
    QVERIFY(probe.sawStop);
}

// Other work holding every thread of the worker pool (an audit, an export) does not hold up the follow of an edit:
// it is published while that work still runs.
void BackgroundTest::followStartsWhileThePoolIsHeld() {
    QThreadPool *pool = workerPool();
    QSemaphore release;
    QSemaphore started;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            started.release();
            release.acquire();
        });
    }
    QVERIFY(started.tryAcquire(threads, 10000));
    // Whatever the test finds, the pool is let go before the semaphores go.
    const auto letGo = qScopeGuard([&] {
        release.release(threads);
        pool->waitForDone();
    });
    RebuildProbe probe;
    CADProject open = stateWith(4);
    QList<bool> completions;
    AsyncConnectivityRebuild rebuild(
        nullptr, AsyncConnectivityRebuild::FollowingWorker([&probe](CADProject &p, const std::atomic_bool &stop) {
            probe.run(p, stop);
            return true;
        }));
    rebuild.setProjectProvider([&open] { return &open; });
    rebuild.setCompletion([&completions](bool ok) { completions.append(ok); });
    rebuild.enqueueFollow(open);
    QTRY_COMPARE_WITH_TIMEOUT(completions, QList<bool>{true}, 10000);
    QCOMPARE(published(open), QStringLiteral("made_from_4"));
    QVERIFY(rebuild.lastFollowed());
    QCOMPARE(pool->activeThreadCount(), threads);
}

void BackgroundTest::failingWorker() {
    RebuildProbe probe;
    probe.failWith = 1;
    CADProject open = stateWith(1);
    QList<bool> completions;
    AsyncConnectivityRebuild rebuild(nullptr,
                                     [&probe](CADProject &p, const std::atomic_bool &stop) { probe.run(p, stop); });
    rebuild.setProjectProvider([&open] { return &open; });
    rebuild.setCompletion([&completions](bool ok) { completions.append(ok); });
    rebuild.enqueueCommit(open);
    QTRY_COMPARE(completions, QList<bool>{false});
    QCOMPARE(rebuild.lastError(), QStringLiteral("rebuild of state failed"));
    QVERIFY(published(open).isEmpty());
    QVERIFY(!rebuild.commitOutstanding());

    // Anything else thrown gives the fixed text; the next success clears the error.
    AsyncConnectivityRebuild odd(nullptr, AsyncConnectivityRebuild::Worker([](CADProject &) { throw 42; }));
    odd.setProjectProvider([&open] { return &open; });
    bool oddOk = true;
    odd.setCompletion([&oddOk](bool ok) { oddOk = ok; });
    odd.enqueueCommit(open);
    QTRY_COMPARE(odd.lastError(), QStringLiteral("Connectivity rebuild failed"));
    QVERIFY(!oddOk);

    open = stateWith(2);
    rebuild.enqueueCommit(open);
    QVERIFY(rebuild.lastError().isEmpty());
    QTRY_COMPARE(completions, (QList<bool>{false, true}));
    QVERIFY(rebuild.lastError().isEmpty());
}

void BackgroundTest::publishTakesTheFillsTheRebuildChanged_data() {
    QTest::addColumn<QList<bool>>("refilled");
    QTest::newRow("no fill changes") << QList<bool>{false, false};
    QTest::newRow("the first layer's fill") << QList<bool>{true, false};
    QTest::newRow("the second layer's fill") << QList<bool>{false, true};
    QTest::newRow("both") << QList<bool>{true, true};
}

void BackgroundTest::publishTakesTheFillsTheRebuildChanged() {
    // A fill the rebuild changed is published even when only its path differs; a layer whose fills the rebuild
    // kept keeps its very area list.
    QFETCH(QList<bool>, refilled);
    QList<ProjectImage> layers;
    for (const QString &id : {QStringLiteral("L1"), QStringLiteral("L2")}) {
        ProjectImage layer = fixtures::cadLayer(id);
        CopperArea area = fixtures::copperArea(id + QStringLiteral("_area"), {fixtures::box(0, 0, 10, 10)});
        area.fill_path.addRect(0, 0, 10, 10);
        area.fill_valid = true;
        layer.setCopperAreas({area});
        layers.append(layer);
    }
    CADProject open = fixtures::projectWith(layers);
    QPainterPath refill;
    refill.addRect(0, 0, 10, 10);
    refill.addRect(2, 2, 3, 3);
    AsyncConnectivityRebuild rebuild(nullptr, [&refilled, refill](CADProject &project) {
        for (int i = 0; i < refilled.size(); ++i) {
            if (!refilled.at(i))
                continue;
            QList<CopperArea> areas = project.layers().at(i).copperAreas();
            areas[0].fill_path = refill;
            project.layers()[i].setCopperAreas(areas);
        }
        ElectricalConnection c;
        c.id = QStringLiteral("rebuilt");
        project.setElectricalConnections({c});
    });
    rebuild.setProjectProvider([&open] { return &open; });
    QList<QList<CopperArea>> before;
    for (const ProjectImage &layer : open.layers())
        before.append(layer.copperAreas());
    rebuild.enqueueCommit(open);
    QTRY_VERIFY(!rebuild.commitOutstanding());
    QCOMPARE(published(open), QStringLiteral("rebuilt"));
    for (int i = 0; i < refilled.size(); ++i) {
        const QList<CopperArea> &areas = open.layers().at(i).copperAreas();
        QCOMPARE(areas.first().fill_path == refill, refilled.at(i));
        QCOMPARE(areas.isSharedWith(before.at(i)), !refilled.at(i));
    }
}

void BackgroundTest::auditAnswersForItsStateOnly() {
    std::atomic_int audits = 0;
    AsyncElectricalAudit audit(nullptr, [&audits](const CADProject &p) {
        ++audits;
        return reportOf(p);
    });
    int ready = 0;
    audit.setReportReadyCallback([&ready] { ++ready; });
    const CADProject a = stateWith(1);
    const CADProject b = stateWith(2);
    QVERIFY(!audit.requestAudit(a));
    QVERIFY(!audit.requestAudit(a)); // identical requests start nothing more
    QTRY_COMPARE(ready, 1);
    const ElectricalConnectivityAuditReport *report = audit.requestAudit(a);
    QVERIFY(report);
    QCOMPARE(report->finishedTraces, 1);
    QCOMPARE(audits.load(), 1);
    // A report for A is never returned for B, not even before B's audit.
    QVERIFY(!audit.requestAudit(b));
    QTRY_COMPARE(ready, 2);
    QCOMPARE(audit.requestAudit(b)->finishedTraces, 2);
    QVERIFY(!audit.requestAudit(a));
}

void BackgroundTest::auditOfAStateAskedForAgainAnswersAtOnce() {
    // A reported, then B asked for, then A again (lists of its own, equal): A's report stands at once, unaudited.
    std::atomic_int audits = 0;
    AsyncElectricalAudit audit(nullptr, [&audits](const CADProject &p) {
        ++audits;
        return reportOf(p);
    });
    const CADProject a = stateWith(3);
    QTRY_VERIFY(audit.requestAudit(a));
    QVERIFY(!audit.requestAudit(stateWith(2)));
    CADProject again = a;
    const QList<CADTrace> &traces = a.layers().first().traces();
    again.layers()[0].setTraces(QList<CADTrace>(traces.cbegin(), traces.cend()));
    const ElectricalConnectivityAuditReport *report = audit.requestAudit(again);
    QVERIFY(report);
    QCOMPARE(report->finishedTraces, 3);
    // And B, asked for once more, is still not A.
    QVERIFY(!audit.requestAudit(stateWith(2)));
    QTRY_COMPARE(audits.load(), 2);
    // The count goes up as the audit begins: its report is in a moment later.
    const ElectricalConnectivityAuditReport *second = nullptr;
    QTRY_VERIFY((second = audit.requestAudit(stateWith(2))) != nullptr);
    QCOMPARE(second->finishedTraces, 2);
}

void BackgroundTest::auditOfAStateRequestedAgainWhileItRuns() {
    // A, B, A while A is audited: B's snapshot is dropped and A's report is accepted.
    QSemaphore gate;
    std::atomic_int audits = 0;
    AsyncElectricalAudit audit(nullptr, [&](const CADProject &p) {
        ++audits;
        gate.acquire();
        return reportOf(p);
    });
    int ready = 0;
    audit.setReportReadyCallback([&ready] { ++ready; });
    const CADProject a = stateWith(1);
    QVERIFY(!audit.requestAudit(a));
    QTRY_COMPARE(audits.load(), 1);
    QVERIFY(!audit.requestAudit(stateWith(2)));
    QVERIFY(!audit.requestAudit(a));
    gate.release();
    QTRY_COMPARE(ready, 1);
    QVERIFY(audit.requestAudit(a));
    QTest::qWait(150);
    QCOMPARE(audits.load(), 1);
}

void BackgroundTest::auditOfANewerStateWaitsForTheRunningOne() {
    QSemaphore gate;
    QMutex mutex;
    QList<int> audited;
    AsyncElectricalAudit audit(nullptr, [&](const CADProject &p) {
        {
            QMutexLocker lock(&mutex);
            audited.append(traceCount(p));
        }
        gate.acquire();
        return reportOf(p);
    });
    // The worker appends under the mutex; the test reads under it too.
    const auto auditedSoFar = [&] {
        QMutexLocker lock(&mutex);
        return audited;
    };
    int ready = 0;
    audit.setReportReadyCallback([&ready] { ++ready; });
    QVERIFY(!audit.requestAudit(stateWith(1)));
    QTRY_COMPARE(auditedSoFar().size(), 1);
    QVERIFY(!audit.requestAudit(stateWith(2)));
    QTest::qWait(150); // B waits for A's task
    QCOMPARE(auditedSoFar().size(), 1);
    gate.release(2);
    QTRY_COMPARE(ready, 1); // A's result was dropped; B's was accepted
    QCOMPARE(auditedSoFar(), (QList<int>{1, 2}));
    QCOMPARE(audit.requestAudit(stateWith(2))->finishedTraces, 2);
}

void BackgroundTest::auditOfTheSameInputsIsNotRunAgain() {
    // A change that connectivity does not read (a trace's comment) keeps the report of the state before it.
    std::atomic_int audits = 0;
    AsyncElectricalAudit audit(nullptr, [&audits](const CADProject &p) {
        ++audits;
        return reportOf(p);
    });
    const CADProject a = stateWith(3);
    QTRY_VERIFY(audit.requestAudit(a));
    CADProject commented = a;
    QList<CADTrace> traces = commented.layers().first().traces();
    traces[1].comment = QStringLiteral("checked");
    commented.layers()[0].setTraces(traces);
    QTRY_VERIFY(audit.requestAudit(commented));
    QCOMPARE(audit.requestAudit(commented)->finishedTraces, 3);
    QCOMPARE(audits.load(), 1);
    // The report is not one of any state: a real change is audited.
    traces[1].width_mm *= 2.0;
    commented.layers()[0].setTraces(traces);
    QVERIFY(!audit.requestAudit(commented));
    QTRY_COMPARE(audits.load(), 2);
}

void BackgroundTest::failingAudit() {
    std::atomic_int audits = 0;
    AsyncElectricalAudit audit(nullptr, [&audits](const CADProject &p) -> ElectricalConnectivityAuditReport {
        ++audits;
        if (traceCount(p) == 1)
            throw std::runtime_error("audit failed");
        return reportOf(p);
    });
    int ready = 0;
    audit.setReportReadyCallback([&ready] { ++ready; });
    QVERIFY(!audit.requestAudit(stateWith(1)));
    QTRY_COMPARE(ready, 1);
    QCOMPARE(audit.lastError(), QStringLiteral("audit failed"));
    // No report for that state and no second run until the state changes.
    QVERIFY(!audit.requestAudit(stateWith(1)));
    QTest::qWait(150);
    QCOMPARE(audits.load(), 1);
    QVERIFY(!audit.requestAudit(stateWith(2)));
    QVERIFY(audit.lastError().isEmpty());
    QTRY_COMPARE(ready, 2);
    QCOMPARE(audit.requestAudit(stateWith(2))->finishedTraces, 2);
}

void BackgroundTest::auditWaitsWhileHeld() {
    // A held audit does not start, however long the hold lasts; once it is let go the latest state is audited.
    std::atomic_int audits = 0;
    AsyncElectricalAudit audit(nullptr, [&audits](const CADProject &p) {
        ++audits;
        return reportOf(p);
    });
    bool held = true;
    audit.setHoldCallback([&held] { return held; });
    int ready = 0;
    audit.setReportReadyCallback([&ready] { ++ready; });
    QVERIFY(!audit.requestAudit(stateWith(1)));
    QTest::qWait(250);
    QCOMPARE(audits.load(), 0);
    QVERIFY(!audit.requestAudit(stateWith(2)));
    held = false;
    QTRY_COMPARE(ready, 1);
    QCOMPARE(audits.load(), 1);
    QCOMPARE(audit.requestAudit(stateWith(2))->finishedTraces, 2);
}

void BackgroundTest::interruptedAuditEndsWithTheLastState_data() {
    QTest::addColumn<int>("lastState");
    QTest::newRow("a newer state requested during the edit") << 2;
    QTest::newRow("the edit came back to the interrupted state") << 1;
}

void BackgroundTest::interruptedAuditEndsWithTheLastState() {
    // An audit interrupted by an edit stops at once, reports nothing, and the state requested last is audited once
    // the edit lets go, also when that is the state whose audit was interrupted.
    QFETCH(int, lastState);
    std::atomic_int audits = 0;
    std::atomic_int stoppedAudits = 0;
    std::atomic_bool blockFirst = true;
    AsyncElectricalAudit audit(
        nullptr, AsyncElectricalAudit::StoppableAuditFunction([&](const CADProject &p, const std::atomic_bool &stop) {
            ++audits;
            // The first audit runs until it is told to stop.
            while (blockFirst.load() && !stop.load())
                QThread::msleep(1);
            if (stop.load())
                ++stoppedAudits;
            return reportOf(p);
        }));
    bool held = false;
    audit.setHoldCallback([&held] { return held; });
    int ready = 0;
    audit.setReportReadyCallback([&ready] { ++ready; });
    const CADProject first = stateWith(1);
    QVERIFY(!audit.requestAudit(first));
    QTRY_COMPARE(audits.load(), 1);
    QVERIFY(audit.auditRunning());
    held = true; // the edit's connectivity is on its way
    audit.interrupt();
    QVERIFY(!audit.auditRunning());
    QTRY_COMPARE(stoppedAudits.load(), 1);
    blockFirst = false;
    const CADProject last = stateWith(lastState);
    QVERIFY(!audit.requestAudit(last));
    QTest::qWait(150);
    QCOMPARE(audits.load(), 1);
    QCOMPARE(ready, 0);
    held = false;
    QTRY_COMPARE(ready, 1);
    QCOMPARE(audits.load(), 2);
    QCOMPARE(audit.requestAudit(last)->finishedTraces, lastState);
    // Interrupting with no audit running changes nothing.
    audit.interrupt();
    QCOMPARE(audit.requestAudit(last)->finishedTraces, lastState);
}

void BackgroundTest::newStateQueuedTellsTheQueuedCallbackAndAFollowStartsAtOnce() {
    RebuildProbe probe;
    AsyncConnectivityRebuild rebuild(nullptr,
                                     [&probe](CADProject &p, const std::atomic_bool &stop) { probe.run(p, stop); });
    CADProject open = stateWith(1);
    rebuild.setProjectProvider([&open] { return &open; });
    int queued = 0;
    rebuild.setQueuedCallback([&queued] { ++queued; });
    rebuild.enqueueCommit(open);
    rebuild.enqueueCommit(open); // the same state: nothing new is queued
    QCOMPARE(queued, 1);
    QTRY_VERIFY(!rebuild.commitOutstanding());
    open = stateWith(2);
    rebuild.enqueueFollow(open);
    QCOMPARE(queued, 2);
    // A follow started by its caller is on its thread before the event loop runs again.
    QVERIFY(!rebuild.taskRunning());
    rebuild.startQueuedFollow();
    QVERIFY(rebuild.taskRunning());
    QTRY_VERIFY(!rebuild.commitOutstanding());
    QCOMPARE(published(open), QStringLiteral("made_from_2"));
}

void BackgroundTest::followRunsWithItsHelpersAtTheWindowsPriority_data() {
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QString>("thread");
    QTest::addColumn<QString>("helpers");
    QTest::newRow("follow of an edit") << true << foregroundPool()->objectName() << foregroundPool()->objectName();
    QTest::newRow("rebuild") << false << QStringLiteral("velmoraRebuild") << workerPool()->objectName();
}

// The follow of an edit, which the window waits for, runs on the foreground pool and its side-by-side parts do too;
// a whole rebuild runs below the window with its parts on the worker pool.
void BackgroundTest::followRunsWithItsHelpersAtTheWindowsPriority() {
    QFETCH(bool, follow);
    QFETCH(QString, thread);
    QFETCH(QString, helpers);
    QString ranOn;
    QString helpersFrom;
    AsyncConnectivityRebuild rebuild(
        nullptr, AsyncConnectivityRebuild::FollowingWorker([&](CADProject &, const std::atomic_bool &) {
            ranOn = QThread::currentThread()->objectName();
            helpersFrom = helperPool()->objectName();
            return follow;
        }));
    CADProject open = stateWith(1);
    rebuild.setProjectProvider([&open] { return &open; });
    if (follow)
        rebuild.enqueueFollow(open);
    else
        rebuild.enqueueCommit(open);
    QTRY_VERIFY_WITH_TIMEOUT(!rebuild.commitOutstanding(), 10000);
    QCOMPARE(ranOn, thread);
    QCOMPARE(helpersFrom, helpers);
    QCOMPARE(rebuild.lastFollowed(), follow);
}

// An interrupted audit that is slow to stop keeps the next one waiting rather than running beside it: two audits
// of a large board at once took twice the processor time from the edits' connectivity.
void BackgroundTest::interruptedAuditLeavesBeforeTheNextBegins() {
    std::atomic_int running = 0;
    std::atomic_int most = 0;
    std::atomic_int audits = 0;
    QSemaphore leave;
    AsyncElectricalAudit audit(
        nullptr, AsyncElectricalAudit::StoppableAuditFunction([&](const CADProject &p, const std::atomic_bool &stop) {
            const int now = ++running;
            most = std::max(most.load(), now);
            if (++audits == 1) {
                while (!stop.load())
                    QThread::msleep(1);
                // It takes its time to leave.
                leave.tryAcquire(1, 10000);
            }
            --running;
            return reportOf(p);
        }));
    int ready = 0;
    audit.setReportReadyCallback([&ready] { ++ready; });
    QVERIFY(!audit.requestAudit(stateWith(1)));
    QTRY_COMPARE(audits.load(), 1);
    audit.interrupt();
    const CADProject next = stateWith(2);
    QVERIFY(!audit.requestAudit(next));
    QTest::qWait(300);
    QCOMPARE(audits.load(), 1);
    leave.release();
    QTRY_COMPARE_WITH_TIMEOUT(ready, 1, 10000);
    QCOMPARE(audits.load(), 2);
    QCOMPARE(most.load(), 1);
    QCOMPARE(audit.requestAudit(next)->finishedTraces, 2);
}

QTEST_GUILESS_MAIN(BackgroundTest)
#include "test_electrical_background.moc"
