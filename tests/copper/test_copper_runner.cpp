/*
 * Checks how CopperRefillRunner takes a refill off the calling thread and brings the result back
 * into the project. Each test gives the runner a provider for a local project, a worker function
 * and a finished callback, calls request(), and then waits in QTest::qWaitFor, which keeps the
 * event loop running until an outcome arrives. Swapping the worker lets a test note the thread,
 * throw, keep its input or block on a semaphore, so that overlapping requests and mid-run edits
 * happen in a fixed order. The project must outlive the wait, since the provider returns its
 * address.
 */
#include "copperfixtures.h"
#include "copperrefillrunner.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <limits>
#include <stdexcept>

using namespace fixtures;

namespace {

// A project whose inner layer holds one plane and one through VIA that passes it.
CADProject project() {
    CADProject p;
    p.layers() = {copperLayer("top", "TOP"), copperLayer("inner"), copperLayer("bottom", "BOTTOM")};
    p.layers()[1].setCopperAreas({plane("A", QRect(0, 0, 200, 100), "GND")});
    QList<ViaLinking::Link> links;
    links.append(
        throughVia(p.layers(), "v1", QPointF(50, 50), 0.3,
                   {recipe("top", ThroughViaStackLayer::Contact), recipe("inner", ThroughViaStackLayer::Passage),
                    recipe("bottom", ThroughViaStackLayer::Contact)}));
    p.setViaLinks(links);
    return p;
}

// Returns a copy of the inner layer's plane as it is at the moment of the call, so a test must
// call it again after a refill to see the new fill.
CopperArea planeOf(const CADProject &p) {
    return p.layers().at(1).copperAreas().first();
}

// Adds a VIA to a live project: the link list is copied out, extended and set back whole. The
// inner layer's recipe is Passage, so a later refill has to keep the VIA's centre clear.
void addPassage(CADProject &p, const QString &id, const QPointF &centre) {
    QList<ViaLinking::Link> links = p.viaLinks();
    links.append(
        throughVia(p.layers(), id, centre, 0.3,
                   {recipe("top", ThroughViaStackLayer::Contact), recipe("inner", ThroughViaStackLayer::Passage),
                    recipe("bottom", ThroughViaStackLayer::Contact)}));
    p.setViaLinks(links);
}

// Two copies of this path compare equal only while they share one path data: apart, the NaN point differs.
QPainterPath sharingProbe() {
    QPainterPath path(QPointF(0, 0));
    path.lineTo(1, 0);
    path.lineTo(1, 1);
    // Set by index because QPainterPath::lineTo ignores coordinates that are not finite. A NaN
    // compares equal to nothing, itself included, so an element-by-element comparison fails here.
    path.setElementPositionAt(1, std::numeric_limits<double>::quiet_NaN(), 0);
    return path;
}

} // namespace

class TestCopperRunner : public QObject {
    Q_OBJECT

private slots:
    void refillsOnAWorkerAndPublishes();
    void newerRequestSupersedesTheOlder();
    void exceptionBecomesAnError();
    void changedProjectIsFilledAgain();
    void workerSharesNoPathWithTheProject();
};

// Follows one request from start to end: busy and unfilled right after request(), then exactly one
// good outcome, a valid fill and an idle runner.
void TestCopperRunner::refillsOnAWorkerAndPublishes() {
    CADProject p = project();
    CopperRefillRunner runner;
    runner.setProjectProvider([&p] { return &p; });
    // Starts as true so that the later check fails if the worker never runs, not only if it runs
    // on this thread.
    std::atomic<bool> onMainThread{true};
    QThread *main = QThread::currentThread();
    runner.setWorker([&](const CopperRefillRunner::Snapshot &snapshot) {
        onMainThread = QThread::currentThread() == main;
        return CopperRefillRunner::runRefill(snapshot);
    });
    QList<CopperRefillRunner::Outcome> outcomes;
    runner.setFinished([&outcomes](const CopperRefillRunner::Outcome &o) { outcomes.append(o); });
    runner.request();
    QVERIFY(runner.isBusy());
    QVERIFY(!planeOf(p).fill_valid); // nothing is filled on this thread
    QVERIFY(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, 10000));
    QVERIFY(!onMainThread);
    QCOMPARE(outcomes.size(), 1);
    QVERIFY(outcomes.first().ok);
    QCOMPARE(outcomes.first().problems, QString());
    QVERIFY(planeOf(p).fill_valid);
    // The VIA at (50, 50) passes the inner layer, so a real fill has a hole at its centre.
    QVERIFY(!copperAreaPath(planeOf(p)).contains(QPointF(50, 50)));
    QVERIFY(!runner.isBusy());
}

void TestCopperRunner::newerRequestSupersedesTheOlder() {
    CADProject p = project();
    CopperRefillRunner runner;
    runner.setProjectProvider([&p] { return &p; });
    // Starts with no permits, so the first run blocks in acquire() until the test releases it. A
    // release that comes before the acquire is kept, so either order works.
    QSemaphore gate;
    std::atomic<int> runs{0};
    runner.setWorker([&](const CopperRefillRunner::Snapshot &snapshot) {
        // The post-increment yields 0 for the first run only; later runs skip the gate, for which
        // a single permit is released.
        if (runs++ == 0)
            gate.acquire();
        return CopperRefillRunner::runRefill(snapshot);
    });
    QList<CopperRefillRunner::Outcome> outcomes;
    runner.setFinished([&outcomes](const CopperRefillRunner::Outcome &o) { outcomes.append(o); });
    runner.request(false, false);
    runner.request(true, true); // while the first still runs
    gate.release();
    QVERIFY(QTest::qWaitFor([&] { return !outcomes.isEmpty() && !runner.isBusy(); }, 10000));
    // Keeps the event loop turning a little longer, so that a late second outcome would show up in
    // the counts below.
    QTest::qWait(50);
    QCOMPARE(runs.load(), 2);
    QCOMPARE(outcomes.size(), 1); // the first result was dropped
    QVERIFY(outcomes.first().ok);
    QVERIFY(planeOf(p).fill_valid);
}

void TestCopperRunner::exceptionBecomesAnError() {
    CADProject p = project();
    CopperRefillRunner runner;
    runner.setProjectProvider([&p] { return &p; });
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    runner.setWorker(
        [](const CopperRefillRunner::Snapshot &) -> CopperRefillRunner::Result { throw std::runtime_error("boom"); });
    QList<CopperRefillRunner::Outcome> outcomes;
    runner.setFinished([&outcomes](const CopperRefillRunner::Outcome &o) { outcomes.append(o); });
    runner.request();
    QVERIFY(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, 10000));
    QVERIFY(!outcomes.first().ok);
    // The text of what() follows a fixed prefix, and the plane stays unfilled.
    QCOMPARE(outcomes.first().error, QString("Copper refill failed: boom"));
    QVERIFY(!planeOf(p).fill_valid);
}

void TestCopperRunner::changedProjectIsFilledAgain() {
    CADProject p = project();
    CopperRefillRunner runner;
    runner.setProjectProvider([&p] { return &p; });
    QSemaphore started, gate;
    std::atomic<int> runs{0};
    runner.setWorker([&](const CopperRefillRunner::Snapshot &snapshot) {
        if (runs++ == 0) {
            started.release();
            gate.acquire();
        }
        return CopperRefillRunner::runRefill(snapshot);
    });
    QList<CopperRefillRunner::Outcome> outcomes;
    runner.setFinished([&outcomes](const CopperRefillRunner::Outcome &o) { outcomes.append(o); });
    runner.request();
    // Once this permit arrives the first run already holds its snapshot, so the VIA added next
    // cannot be part of it.
    QVERIFY(started.tryAcquire(1, 10000));
    // The project changes while its copy is filled; nobody asks again.
    addPassage(p, "v2", QPointF(150, 50));
    gate.release();
    QVERIFY(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, 10000));
    // One request led to two runs. The wait ended at the first outcome, so the result for the
    // outdated copy was not reported before the second run began.
    QCOMPARE(runs.load(), 2);
    const CopperArea filled = planeOf(p);
    QVERIFY(filled.fill_valid);
    QVERIFY(!copperAreaPath(filled).contains(QPointF(150, 50)));
    QVERIFY(!copperAreaPath(filled).contains(QPointF(50, 50)));
}

void TestCopperRunner::workerSharesNoPathWithTheProject() {
    // The GUI thread reads the project's paths (bounds, hit tests, painting) while the worker reads its copy:
    // the two must not share the data in which a path keeps what it computed.
    CADProject p = project();
    QList<CopperArea> areas = p.layers().at(1).copperAreas();
    areas[0].fill_path = sharingProbe();
    areas[0].precise_outline_path = sharingProbe();
    p.layers()[1].setCopperAreas(areas);
    CopperRefillRunner runner;
    runner.setProjectProvider([&p] { return &p; });
    // Keeps the worker's copy beyond the run. Copying a QPainterPath shares its data, so any
    // sharing between snapshot and project would still show in the comparisons below.
    std::optional<CopperArea> seen;
    runner.setWorker([&seen](const CopperRefillRunner::Snapshot &snapshot) {
        seen = snapshot.layers.at(1).copperAreas().first();
        return CopperRefillRunner::Result();
    });
    bool done = false;
    runner.setFinished([&done](const CopperRefillRunner::Outcome &) { done = true; });
    runner.request();
    QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
    QVERIFY(seen);
    QVERIFY(seen->fill_path != planeOf(p).fill_path);
    QVERIFY(seen->precise_outline_path != planeOf(p).precise_outline_path);
    // Equal element counts show that the paths differ through the NaN point and not because the
    // snapshot lost its elements.
    QCOMPARE(seen->fill_path.elementCount(), planeOf(p).fill_path.elementCount());
}

// The runner's outcomes need a running event loop, which QCoreApplication provides without any
// GUI.
QTEST_GUILESS_MAIN(TestCopperRunner)
#include "test_copper_runner.moc"
