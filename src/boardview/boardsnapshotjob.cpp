#include "boardsnapshotjob.h"

#include "cadproject.h"
#include "separatedpaths.h"
#include "workerguard.h"
#include "workerpool.h"

#include <QtConcurrent/QtConcurrentRun>

namespace PcbBoardView {

namespace {

const QString kUnexpectedError = QStringLiteral("Unexpected error while building the clean PCB view.");

BoardSnapshotResult runGuarded(const BoardSnapshotBuilder &builder, const CADProject &project) {
    BoardSnapshotResult result =
        WorkerGuard::run([&] { return builder(project); }, QString(),
                         [](const QString &reason) {
                             BoardSnapshotResult failed;
                             failed.errorText =
                                 reason.isEmpty() ? kUnexpectedError : kUnexpectedError + QLatin1Char(' ') + reason;
                             return failed;
                         });
    if (!result.ok && result.errorText.isEmpty())
        result.errorText = kUnexpectedError;
    return result;
}

} // namespace

BoardSnapshotResult buildBoardSnapshotResult(const CADProject &project) {
    BoardSnapshotResult result;
    std::optional<BoardSnapshot> snapshot = buildBoardSnapshot(project, &result.errorText);
    result.ok = snapshot.has_value();
    if (snapshot)
        result.snapshot = std::move(*snapshot);
    return result;
}

BoardSnapshotJob::BoardSnapshotJob(QObject *owner)
    : m_watcher(std::make_unique<QFutureWatcher<BoardSnapshotResult>>()), m_builder(buildBoardSnapshotResult) {
    QObject::connect(m_watcher.get(), &QFutureWatcher<BoardSnapshotResult>::finished, owner, [this] { onFinished(); });
}

BoardSnapshotJob::~BoardSnapshotJob() {
    // The worker owns its copy of the project; what it returns after this is simply not delivered.
    m_watcher->disconnect();
}

void BoardSnapshotJob::setBuilder(BoardSnapshotBuilder builder) {
    m_builder = builder ? std::move(builder) : BoardSnapshotBuilder(buildBoardSnapshotResult);
}

void BoardSnapshotJob::setFinishedCallback(std::function<void(const BoardSnapshotResult &)> callback) {
    m_finished = std::move(callback);
}

void BoardSnapshotJob::request(const CADProject &project) {
    ++m_generation;
    // The GUI thread keeps drawing the project while the copy is built on: they share no painter path.
    m_queued = workerSnapshot(project);
    if (!m_running)
        startQueued();
}

void BoardSnapshotJob::cancel() {
    ++m_generation;
    m_queued.reset();
}

bool BoardSnapshotJob::isBuilding() const {
    return m_running || m_queued.has_value();
}

void BoardSnapshotJob::startQueued() {
    if (!m_queued)
        return;
    CADProject project = std::move(*m_queued);
    m_queued.reset();
    m_running = true;
    m_runningGeneration = m_generation;
    m_watcher->setFuture(QtConcurrent::run(
        workerPool(), [builder = m_builder, project = std::move(project)] { return runGuarded(builder, project); }));
}

void BoardSnapshotJob::onFinished() {
    m_running = false;
    if (m_queued) {
        startQueued();
        return;
    }
    if (m_runningGeneration == m_generation && m_finished)
        m_finished(m_watcher->future().result());
}

} // namespace PcbBoardView
