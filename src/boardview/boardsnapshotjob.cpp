#include "boardsnapshotjob.h"

#include "cadproject.h"
#include "separatedpaths.h"

namespace PcbBoardView {

namespace {

const QString kUnexpectedError = QStringLiteral("Unexpected error while building the clean PCB view.");

// What the build threw, as the clean view tells it.
BoardSnapshotResult failedBuild(const QString &reason) {
    BoardSnapshotResult failed;
    failed.errorText = reason.isEmpty() ? kUnexpectedError : kUnexpectedError + QLatin1Char(' ') + reason;
    return failed;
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

BoardSnapshotJob::BoardSnapshotJob()
    : m_builder(buildBoardSnapshotResult),
      m_runner([](const Build &build, const JobStopToken &) { return build.builder(build.project); },
               [this](JobResult<BoardSnapshotResult> built) {
                   BoardSnapshotResult result =
                       built.value ? std::move(*built.value) : failedBuild(built.failureText(QString()));
                   if (!result.ok && result.errorText.isEmpty())
                       result.errorText = kUnexpectedError;
                   if (m_finished)
                       m_finished(result);
               },
               JobOverlap::OneAtATime) {}

// The worker owns its copy of the project; what it returns after this is simply not delivered.
BoardSnapshotJob::~BoardSnapshotJob() = default;

void BoardSnapshotJob::setBuilder(BoardSnapshotBuilder builder) {
    m_builder = builder ? std::move(builder) : BoardSnapshotBuilder(buildBoardSnapshotResult);
}

void BoardSnapshotJob::setFinishedCallback(std::function<void(const BoardSnapshotResult &)> callback) {
    m_finished = std::move(callback);
}

void BoardSnapshotJob::request(const CADProject &project) {
    // The GUI thread keeps drawing the project while the copy is built on: they share no painter path.
    m_runner.start(Build{m_builder, workerSnapshot(project)});
}

void BoardSnapshotJob::cancel() {
    m_runner.stop();
}

bool BoardSnapshotJob::isBuilding() const {
    return m_runner.isRunning() || m_runner.isWorking();
}

} // namespace PcbBoardView
