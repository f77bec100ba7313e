#include "electricalfixtures.h"
#include "electricalrebuild.h"
#include "incrementalconnectivity.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using namespace Electrical;

// The spare copy of the connection list that an update asks for is begun once the event loop runs again. What the
// engine hands to the pool meanwhile (an older request among it) may outlive the engine while the pool is busy, and
// the pending start must then find nothing to call. Built with AddressSanitizer, a call into the freed engine is a
// heap-use-after-free report here.
class SpareListTest : public QObject {
    Q_OBJECT

private slots:
    void engineEndedWhileThePoolIsBusyIsNeverCalled();
};

namespace {

// Holds every thread of the global pool until released, so that what is handed to the pool waits in its queue.
class BusyPool {
public:
    BusyPool() {
        QThreadPool *pool = QThreadPool::globalInstance();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        m_started.acquire(m_threads);
    }
    ~BusyPool() {
        m_gate.release(m_threads);
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    int m_threads = 0;
    QSemaphore m_started;
    QSemaphore m_gate;
};

// A trace joined to the long one at a point of its segment: an update that adds a record.
void addBranch(CADProject &project, const QString &id, double x) {
    ProjectImage &layer = project.layers()[0];
    QList<CADTrace> traces = layer.traces();
    traces.append(fixtures::trace(id, {QPointF(x, 0.0), QPointF(x, 300.0)}));
    layer.setTraces(traces);
}

} // namespace

void SpareListTest::engineEndedWhileThePoolIsBusyIsNeverCalled() {
    CADProject project;
    ProjectImage layer = fixtures::cadLayer(QStringLiteral("cad_layer_1"), 0.01);
    layer.setTraces({fixtures::trace(QStringLiteral("t_long"), {QPointF(0.0, 0.0), QPointF(1000.0, 0.0)})});
    project.layers().append(layer);
    rebuildAll(project);

    auto engine = std::make_unique<IncrementalConnectivity>();
    engine->adopt(project);
    QVERIFY(engine->hasReference());
    {
        const BusyPool busy;
        // Two updates and the end of the session in one pass of the event loop.
        const QString layerId = project.layers().at(0).id();
        const qsizetype before = project.electricalConnections().size();
        addBranch(project, QStringLiteral("t_a"), 300.0);
        engine->markLayerDirty(layerId);
        QCOMPARE(engine->update(project), IncrementalConnectivity::Outcome::Updated);
        addBranch(project, QStringLiteral("t_b"), 600.0);
        engine->markLayerDirty(layerId);
        QCOMPARE(engine->update(project), IncrementalConnectivity::Outcome::Updated);
        QCOMPARE(project.electricalConnections().size(), before + 2);
        engine.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QTest::qWait(20);
    }
    // The pool has run what it was handed; a late start would run now.
    QCoreApplication::processEvents();
}

QTEST_GUILESS_MAIN(SpareListTest)
#include "test_electrical_sparelist.moc"
