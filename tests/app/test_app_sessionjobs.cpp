#include "../model/projectfixtures.h"
#include "../vias/vialinkfixture.h"
#include "asyncconnectivityrebuild.h"
#include "asyncelectricalaudit.h"
#include "boardcanvas.h"
#include "boardsnapshotjob.h"
#include "electricalrebuild.h"
#include "mainwindowfixture.h"
#include "pcbboardviewpanel.h"
#include "projectcommands.h"
#include "projectsession.h"

#include <QApplication>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

// The connectivity rebuild and the clean view's build are jobs of the open project's session. Once that project is
// closed or replaced, nothing they made for it may land, not even in a project opened right after with the very
// same contents. Once the window is gone, none of them may still run: the program ends right after.

namespace {

// One CAD copper layer with two traces that meet.
CADProject board() {
    CADProject project;
    ProjectImage layer = ViaLinkFixture::copperLayer(QStringLiteral("cad"), QStringLiteral("TOP"), 0.1, true);
    layer.setSynchronizationGroupId(QString());
    layer.setSynchronizationReferenceLayerId(QString());
    layer.setTraces({ProjectFixtures::trace(QStringLiteral("t1"), {QPoint(100, 100), QPoint(200, 100)}),
                     ProjectFixtures::trace(QStringLiteral("t2"), {QPoint(200, 100), QPoint(300, 100)})});
    project.layers().append(layer);
    return project;
}

// Work held at a gate on the worker until the test opens it.
struct Gate {
    std::shared_ptr<QSemaphore> open = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic_bool> entered = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<std::atomic_bool> left = std::make_shared<std::atomic_bool>(false);
    void pass() const {
        entered->store(true);
        open->acquire();
    }
};

enum class Leave { EndSession, Close };

enum class SessionJob { Rebuild, Audit };

// Work that runs until it is asked to stop and then takes a while to return, as a rebuild between two detectors
// or an audit between two checks does.
struct SlowToStop {
    std::shared_ptr<std::atomic_bool> entered = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<std::atomic_bool> left = std::make_shared<std::atomic_bool>(false);
    void run(const std::atomic_bool &stop) const {
        entered->store(true);
        while (!stop.load())
            QThread::msleep(1);
        QThread::msleep(200);
        left->store(true);
    }
};

} // namespace

class AppSessionJobsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rebuildOfAClosedProjectNeverLands_data();
    void rebuildOfAClosedProjectNeverLands();
    void cleanViewOfAClosedProjectNeverLands_data();
    void cleanViewOfAClosedProjectNeverLands();
    void closedWindowLeavesNoJobRunning_data();
    void closedWindowLeavesNoJobRunning();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    void leave(Leave how);

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void AppSessionJobsTest::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
}

void AppSessionJobsTest::cleanup() {
    m_fixture.reset();
}

void AppSessionJobsTest::leave(Leave how) {
    switch (how) {
    case Leave::EndSession:
        endProjectSession(context());
        break;
    case Leave::Close:
        resetWorkspaceToNoProject(context());
        break;
    }
    QVERIFY(!context().session);
}

void AppSessionJobsTest::rebuildOfAClosedProjectNeverLands_data() {
    QTest::addColumn<Leave>("how");
    QTest::newRow("session ended") << Leave::EndSession;
    QTest::newRow("project closed") << Leave::Close;
}

void AppSessionJobsTest::rebuildOfAClosedProjectNeverLands() {
    QFETCH(Leave, how);
    const CADProject contents = board();
    beginProjectSession(context(), QString(), contents);
    QVERIFY(context().project->electricalConnections().isEmpty());

    // The session's rebuild, held on the worker, hooked up as the session hooks up its own.
    const Gate gate;
    ProjectSession &session = *context().session;
    session.connectivityRebuild = std::make_unique<AsyncConnectivityRebuild>(
        nullptr, AsyncConnectivityRebuild::Worker([gate](CADProject &project) {
            gate.pass();
            Electrical::rebuildAll(project);
            gate.left->store(true);
        }));
    session.connectivityRebuild->setProjectProvider([document = session.document.get()] { return document; });
    int finished = 0;
    session.connectivityRebuild->setCompletion([&finished](bool) { ++finished; });

    context().connectivityRebuild->enqueueCommit(*context().project);
    QTRY_VERIFY(gate.entered->load());
    leave(how);
    QVERIFY(!context().connectivityRebuild);
    // The same contents open again: a result of the closed project would fit them.
    beginProjectSession(context(), QString(), contents);
    gate.open->release();
    QTRY_VERIFY(gate.left->load());
    QTest::qWait(100);
    QCOMPARE(finished, 0);
    QVERIFY(context().project->electricalConnections().isEmpty());
}

void AppSessionJobsTest::cleanViewOfAClosedProjectNeverLands_data() {
    rebuildOfAClosedProjectNeverLands_data();
}

void AppSessionJobsTest::cleanViewOfAClosedProjectNeverLands() {
    QFETCH(Leave, how);
    const CADProject contents = board();
    beginProjectSession(context(), QString(), contents);
    PcbBoardView::Panel *panel = context().cleanPcbPanel;
    QVERIFY(panel);
    const Gate gate;
    // A picture of the board (an empty one will do): whichever lands shows on the panel's canvas.
    panel->setSnapshotBuilder([gate](const CADProject &) {
        gate.pass();
        PcbBoardView::BoardSnapshotResult built;
        built.ok = true;
        gate.left->store(true);
        return built;
    });
    panel->refreshIssues();
    QTRY_VERIFY(gate.entered->load());
    leave(how);
    beginProjectSession(context(), QString(), contents);
    gate.open->release();
    QTRY_VERIFY(gate.left->load());
    QTRY_VERIFY(!panel->isBuilding());
    QTest::qWait(100);
    QVERIFY(!panel->canvas()->snapshot());

    // The panel builds for the project open now.
    panel->refreshIssues();
    gate.open->release();
    QTRY_VERIFY(panel->canvas()->snapshot().has_value());
}

void AppSessionJobsTest::closedWindowLeavesNoJobRunning_data() {
    QTest::addColumn<SessionJob>("job");
    QTest::newRow("connectivity rebuild") << SessionJob::Rebuild;
    QTest::newRow("electrical audit") << SessionJob::Audit;
}

void AppSessionJobsTest::closedWindowLeavesNoJobRunning() {
    QFETCH(SessionJob, job);
    beginProjectSession(context(), QString(), board());
    ProjectSession &session = *context().session;
    const SlowToStop work;
    switch (job) {
    case SessionJob::Rebuild:
        session.electricalAudit->setHoldCallback({});
        session.connectivityRebuild = std::make_unique<AsyncConnectivityRebuild>(
            nullptr, AsyncConnectivityRebuild::StoppableWorker(
                         [work](CADProject &, const std::atomic_bool &stop) { work.run(stop); }));
        session.connectivityRebuild->setProjectProvider([document = session.document.get()] { return document; });
        session.connectivityRebuild->enqueueCommit(*session.document);
        break;
    case SessionJob::Audit:
        session.connectivityRebuild->setQueuedCallback({});
        session.electricalAudit = std::make_unique<AsyncElectricalAudit>(
            nullptr,
            AsyncElectricalAudit::StoppableAuditFunction([work](const CADProject &, const std::atomic_bool &stop) {
                work.run(stop);
                return ElectricalConnectivityAuditReport();
            }));
        QVERIFY(!session.electricalAudit->requestAudit(*session.document));
        break;
    }
    QTRY_VERIFY(work.entered->load());
    m_fixture->context.reset();
    QVERIFY(work.left->load());
}

QTEST_MAIN(AppSessionJobsTest)
#include "test_app_sessionjobs.moc"
